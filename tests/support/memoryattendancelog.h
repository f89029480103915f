#pragma once

#include "dialogue/attendancelog.h"

#include <QStringList>

// An attendance log that keeps its entries for the test to read.
class MemoryAttendanceLog : public AttendanceLog
{
public:
    void Add(const QString &entry) override { entries.append(entry); }
    QStringList entries;
};

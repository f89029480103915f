#pragma once

#include <QString>

// Where the dialogue records every interaction for the shop's staff: the main window's log,
// and a file beside it.
class AttendanceLog
{
public:
    virtual ~AttendanceLog() = default;

    // Appends one entry; an entry may hold a line break.
    virtual void Add(const QString &entry) = 0;
};

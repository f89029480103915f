#pragma once

#include "dialogue/attendancelog.h"

#include <QDateTime>

#include <functional>

// Keeps every attendance log entry in a daily file "Atendimentos" + yyyymmdd + ".log" in the
// given folder, so that nothing is lost however long the bot runs. A file that cannot be
// written is reported once per day and the service goes on.
class AttendanceLogFile : public AttendanceLog
{
public:
    using Clock = std::function<QDateTime()>;

    explicit AttendanceLogFile(QString folder, Clock clock = {});

    void Add(const QString &entry) override;
    QString currentFileName() const;

private:
    QString m_folder;
    Clock m_clock;
    QString m_failedFile;
};

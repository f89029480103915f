#pragma once

#include "common/logretention.h"
#include "dialogue/attendancelog.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

#include <functional>

// Keeps every attendance log entry in a daily file "Atendimentos" + yyyymmdd + ".log" in the
// given folder, created owner-only (it holds customers' names and phones). Files older than
// `days` days are removed when a day's file is opened. A file that cannot be written is
// reported once per day and the service goes on.
class AttendanceLogFile : public AttendanceLog
{
public:
    using Clock = std::function<QDateTime()>;

    explicit AttendanceLogFile(QString folder, Clock clock = {}, int days = kDefaultLogDays);

    void Add(const QString &entry) override;
    QString currentFileName() const;

private:
    QString fileNameFor(QDate day) const;
    bool append(QDate day, const QString &entry);

    QString m_folder;
    Clock m_clock;
    int m_days;
    QString m_failedFile;
    // The day's file stays open between entries: opening and closing it for each one cost the
    // dialogue more than its answer's query. Each entry is handed to the system at once.
    QFile m_file;
    QDate m_day;
};

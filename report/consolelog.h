#pragma once

#include "common/logretention.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The console log's settings as the runtime configuration holds them when an entry is written.
struct ConsoleLogSettings
{
    bool active = false;
    // Folder of the log files, with a trailing separator.
    QString folder;
    bool bodies = false;
    int days = kDefaultLogDays;
    QDateTime now;
};

// Where the console log reads its settings, asked afresh for every entry; nothing when there
// is no runtime configuration. The runtime configuration (browser/cefconfig) installs it, so
// this layer needs nothing from the browser's. Until one is installed the log writes nothing.
using ConsoleLogSettingsSource = std::optional<ConsoleLogSettings> (*)();
void SetConsoleLogSettingsSource(ConsoleLogSettingsSource source);

// The most the console log writes in one day, over all of that day's hourly files: whatever a
// page's frames print, the disk keeps room for the rest of the computer.
inline constexpr qint64 kConsoleLogDailyLimit = qint64(64) * 1024 * 1024;

// Writes the console log's entries and holds each day to its byte budget. When an entry does not
// fit, one line says that the day's limit was reached, and nothing more is written until the
// next day; the day's files never grow past the limit. The budget counts what the day's files
// already hold, so a restart does not open a new one.
class ConsoleLogWriter
{
public:
    explicit ConsoleLogWriter(qint64 dailyLimit = kConsoleLogDailyLimit);

    void add(const ConsoleLogSettings &settings, const QString &PValor, const QString &PCab);

private:
    // Takes up the budget of the folder's day, from the files it already has.
    void startDay(const QString &folder, QDate day);
    // The entry, or the limit's notice when the entry does not fit; empty once the day is full.
    QByteArray admit(const QDateTime &now, QByteArray entry);
    QByteArray limitNotice(const QDateTime &now) const;
    QString limitText() const;

    qint64 m_dailyLimit;
    QString m_folder;
    QDate m_day;
    qint64 m_written = 0;
    bool m_full = false;
    QString m_openedFile;
};

// Appends one entry to the console log: the hourly file "ConsoleMessage" + yymmdd_HH + ".log"
// in the runtime configuration's LogConsole folder, ASCII only, created owner-only. Unless the
// configuration asks for message bodies, JSON entries keep their shape, identifiers and the
// lengths of texts, and raw console lines that are not JSON their length only. Files older than
// the configuration's LogDays are removed when a new hour's file is started. Writes nothing
// unless the installed source gives settings with LogConsoleActive and a folder; never throws.
// The program's one ConsoleLogWriter keeps the day's budget.
void LogAdd(const QString &PValor, const QString &PCab = {});

// Whether LogAdd writes anything now; an entry that is costly to compose is composed only then.
bool ConsoleLogActive();

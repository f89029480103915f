#pragma once

#include "common/logretention.h"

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

// Appends one entry to the console log: the hourly file "ConsoleMessage" + yymmdd_HH + ".log"
// in the runtime configuration's LogConsole folder, ASCII only, created owner-only. Unless the
// configuration asks for message bodies, JSON entries keep their shape, identifiers and the
// lengths of texts, and raw console lines that are not JSON their length only. Files older than
// the configuration's LogDays are removed when a new hour's file is started. Writes nothing
// unless the installed source gives settings with LogConsoleActive and a folder; never throws.
void LogAdd(const QString &PValor, const QString &PCab = {});

// Whether LogAdd writes anything now; an entry that is costly to compose is composed only then.
bool ConsoleLogActive();

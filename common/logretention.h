#pragma once

#include <QDate>
#include <QString>

// How many days the attendance and console logs keep unless the settings say otherwise.
inline constexpr int kDefaultLogDays = 90;

// Removes the log files of `folder` named `prefix` + a date (yyyyMMdd, or yyMMdd followed by
// "_HH") + ".log" whose date lies more than `days` days before `today`. Other files are never
// touched; `days` below 1 keeps everything.
void PurgeOldLogs(const QString &folder, const QString &prefix, int days, QDate today);

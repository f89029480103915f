#pragma once

#include <QString>
#include <QStringList>

// The crash reports the program leaves in its folder (Falhas, beside the logs) and which of
// them the shop has been told of: each is told once, at the start after the crash.
namespace CrashReports {

// The folder of the reports; created when missing. Empty when it cannot be.
QString folder(const QString &installationFolder);

// Reports written since the last start, oldest first; each becomes told.
QStringList takeUntold(const QString &reportFolder);

// The line the window shows for one report.
QString notice(const QString &reportPath);

} // namespace CrashReports

#pragma once

#include <QByteArray>
#include <QString>

// The few calls that differ between operating systems, behind one small interface; this build
// has the POSIX implementation (platform_posix.cpp).
namespace Platform {

// The folder of the running executable, before QCoreApplication exists.
QString executableFolder(const char *argv0);

// From here on a crash (a bad memory access, an abort, an illegal instruction, a division by
// zero) writes a short report into the folder before the process ends: the signal, the time,
// the version, the process and a stack trace. The folder must exist.
void installCrashReport(const QString &folder, const QByteArray &version);

// For a program the session or the package's service started: the calling process stays as
// a supervisor that starts the program again each time it crashes (a few times at most in a
// short while), hands termination signals on and ends with the program's status. Returns
// -1 in the program's own process, which goes on; the supervisor's exit status otherwise.
int superviseRestarts();

} // namespace Platform

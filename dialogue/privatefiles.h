#pragma once

#include <QString>
#include <QStringList>

// The files in which the program keeps secrets or customers' data (Pontuaro.ini, the server
// profiles' .CFG, the attendance and console logs) that the group or other users of the
// computer may read: the program creates them owner-only, but older copies or copies made by
// hand may not be.
QStringList ExposedPrivateFiles(const QString &folder, const QString &consoleLogFolder);

// The warning for the start of the attendance log; empty when no file is exposed.
QString ExposedPrivateFilesWarning(const QStringList &files);

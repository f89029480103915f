#pragma once

#include <QString>

// "Iniciar com a sessão": an entry in the user's autostart folder (the desktop's standard for
// programs started at login) that starts the program serving, and again after a crash. Off
// unless the shop chooses it.
namespace SessionAutostart {

// The entry's path: autostart/pontuaro.desktop in the user's configuration folder.
QString entryPath();
bool enabled();
// Writes or removes the entry for the program at that path; a text for people when it could
// not, empty otherwise.
QString setEnabled(bool on, const QString &executable);

} // namespace SessionAutostart

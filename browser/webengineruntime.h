#pragma once

#include <QStringList>

class QWebEngineProfile;
class TCEFConfig;

// The Chromium switches that carry the runtime settings: GPU off, log file, verbose log.
QStringList WebEngineChromiumSwitches(const TCEFConfig &config);

// Whether a switch opens the browser to remote debugging (port, pipe, address).
bool IsRemoteDebuggingSwitch(const QString &argument);

// Hands the runtime settings to Qt WebEngine through its environment: the switches (after any
// already there) and the locales and resources folders when they are set. Inherited
// remote-debugging switches and QTWEBENGINE_REMOTE_DEBUGGING are dropped unless the settings
// allow remote debugging; returns what was dropped, for the log. Qt WebEngine reads its
// environment once, when it starts, so this runs before the QApplication exists.
QStringList ApplyWebEngineEnvironment(const TCEFConfig &config);

// Puts the configured cache and user data folders, when set, on the profile the browser
// console works with; the profile's own folders stay otherwise.
void ApplyWebEngineProfilePaths(const TCEFConfig &config, QWebEngineProfile &profile);

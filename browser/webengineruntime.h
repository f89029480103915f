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

// The default folder of one part of the browser's data (Perfil, Cache, Downloads): under the
// installation, so that two installations of one user keep two chat sessions.
QString InstallationBrowserFolder(const TCEFConfig &config, const QString &part);

// Moves the session kept in the user's shared folder into the installation's own folder once:
// when the own folder does not exist yet and the shared one holds something. Moved, not
// copied, so that no second installation takes the same session. What was done, for the log;
// empty when nothing was.
QString CarryOverSharedProfile(const QString &shared, const QString &own);

// Puts the cache, user data and downloads folders on the profile the browser console works
// with: the configured ones, or the installation's own (the user's shared session carried
// over). An off-the-record profile takes only configured folders. Returns a note for the log.
QString ApplyWebEngineProfilePaths(const TCEFConfig &config, QWebEngineProfile &profile);

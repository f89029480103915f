#pragma once

#include <QStringList>

class QWebEngineProfile;
class TCEFConfig;

// The Chromium switches that carry the runtime settings: GPU off, log file, verbose log.
QStringList WebEngineChromiumSwitches(const TCEFConfig &config);

// Hands the runtime settings to Qt WebEngine through its environment: the switches (after any
// already there) and the locales and resources folders when they are set. Qt WebEngine reads
// its environment once, when it starts, so this runs before the QApplication exists.
void ApplyWebEngineEnvironment(const TCEFConfig &config);

// Puts the configured cache and user data folders, when set, on the profile the browser
// console works with; the profile's own folders stay otherwise.
void ApplyWebEngineProfilePaths(const TCEFConfig &config, QWebEngineProfile &profile);

#pragma once

#include <QString>
#include <QStringList>

// Writes the ERP's server configuration file (a profile's ".CFG"): seven lines whose values
// start after a twelve-character label and are stored scrambled with the installation's key.
// A shop normally gets this file from its ERP; the demo and the tests make their own.
struct ServerProfile
{
    QString database;
    QString host;
    QString user;
    QString password;
    int port = 3306;
};

namespace ServerConfigFile {

// The file's lines for a profile. Throws Failure for a value that the format cannot carry:
// longer than 50 characters, outside the Windows Western code page, or one whose scrambled
// form would hold a line break (or, for the port, blanks at its ends).
QStringList compose(const ServerProfile &profile, quint8 key);

// Writes the lines as Windows-1252 text with CR LF line ends; throws Failure when it cannot.
void write(const QString &path, const ServerProfile &profile, quint8 key);

} // namespace ServerConfigFile

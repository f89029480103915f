#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QSqlDatabase;

// The ERP's server configuration file (a profile's ".CFG"): seven lines whose values start
// after a twelve-character label and are stored scrambled with the installation's key. A shop
// normally gets this file from its ERP; the data module reads it, and the demo and the tests
// write their own.
struct ServerProfile
{
    QString database;
    QString host;
    QString user;
    QString password;
    int port = 3306;

    // Points a connection at this server.
    void applyTo(QSqlDatabase &connection) const;
};

namespace ServerConfigFile {

// ERP.INI beside the executable names the profile in force on this line.
inline const QString kErpIniName = QStringLiteral("ERP.INI");
inline const QString kProfileSection = QStringLiteral("SERVIDOR");
inline const QString kProfileKey = QStringLiteral("SERVIDOR LOGADO");

// The file's lines for a profile. Throws Failure for a value that the format cannot carry:
// longer than 50 characters, outside the Windows Western code page, or one whose scrambled
// form would hold a line break (or, for the port, blanks at its ends).
QStringList compose(const ServerProfile &profile, quint8 key);
// Why the format cannot carry the value under the key (the reasons compose() refuses it for),
// or empty when it can. The port must also keep its ends when scrambled.
QString valueRefusal(const QString &value, quint8 key, bool mustSurviveTrim = false);

// Writes the lines as Windows-1252 text with CR LF line ends, owner-only from the first byte
// (the scramble is no protection); throws Failure when it cannot. An existing file with all
// seven lines keeps its other lines (the heading its ERP wrote, anything after the port) and
// only the value lines change.
void write(const QString &path, const ServerProfile &profile, quint8 key);

// The scramble key from its text: 0 to 255, decimal or "0x" hexadecimal; nothing otherwise.
std::optional<quint8> parseKey(const QString &text);
// A port number from 1 to 65535; nothing otherwise.
std::optional<int> parsePort(const QString &text);

// The lines holding each value, counted from 1.
enum Line { DatabaseLine = 3, HostLine = 4, UserLine = 5, PasswordLine = 6, PortLine = 7 };

// The file's text lines: Windows-1252 unless it starts with a UTF-8 signature; CR LF, LF and a
// last line without a line break are all read.
QStringList lines(const QByteArray &bytes);
// The value of a line, unscrambled as it stands: up to 50 characters from the 13th, blanks
// included. Throws Failure naming `fileName` when the file has no such line.
QString value(const QStringList &lines, Line line, quint8 key, const QString &fileName);
// The port: the value of its line without surrounding blanks, unscrambled, as a number.
// Throws Failure when the line is missing or does not give a number.
int port(const QStringList &lines, quint8 key, const QString &fileName);

// Why the profile cannot name its file beside the program, or empty when it can: "/", "\\" or
// ".." would lead the data module elsewhere, a control character is no part of a name, and a
// name Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case,
// also before an extension, as in "nul.txt") opens the device. Blanks, accents, dots and
// parentheses are shops' own ("LOJA 01", "Filial (centro)").
QString profileRefusal(const QString &profile);
// The file name of a profile ("LOJA 01" gives "LOJA 01.CFG"; empty gives ".CFG"). Throws
// Failure naming the profile and why when profileRefusal() refuses it.
QString fileName(const QString &profile);

} // namespace ServerConfigFile

/*
 * Reads and writes the ERP's server configuration, a text file whose lines each hold a fixed-width
 * label followed by a value, scrambled from the database line to the port line. For reading,
 * fileName() turns a profile into the file's name, lines() splits the bytes, and value() and
 * port() cut out and unscramble one line each. For writing, compose() checks and scrambles a
 * ServerProfile and write() merges the result into the file already there. The same Desencripta
 * serves both directions, so both need the same key. Values that cannot be stored or read end in a
 * Failure with a text for the user.
 */
#include "erp/serverconfigfile.h"

#include "common/ansicodepage.h"
#include "common/failure.h"
#include "common/ownerfile.h"
#include "erp/funcoes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>

#include <algorithm>

namespace ServerConfigFile {
namespace {

// The value starts right after the label's twelve characters and is read for at most fifty, so
// writing must keep to both widths.
constexpr int kLabelWidth = 12;
constexpr int kValueWidth = 50;

// Padded or cut to exactly the label's width: "BANCO" gets seven blanks, "CONFIGURACAO" fills it
// with none.
QString label(const char *text)
{
    return QString::fromLatin1(text).leftJustified(kLabelWidth, QLatin1Char(' '), true);
}

// Blanks and control characters of ASCII only: a scrambled digit may be a no-break space or
// another character that Unicode counts as white space.
QString asciiTrimmed(const QString &text)
{
    const auto isAsciiBlank = [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7F;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isAsciiBlank(text.at(begin)))
        ++begin;
    while (end > begin && isAsciiBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The name is used only in the message of the Failure; the value itself is not repeated there.
QString scrambled(const char *name, const QString &value, quint8 key, bool mustSurviveTrim)
{
    const QString why = valueRefusal(value, key, mustSurviveTrim);
    if (!why.isEmpty())
        throw Failure(
            QStringLiteral("O valor de %1 não pode ser gravado: %2").arg(QLatin1String(name), why));
    return Desencripta(value, key);
}

} // namespace

// Gives the reason a value cannot be stored, worded to follow a colon, or an empty text when it
// can. The answer depends on the key, since the scrambled form is checked as well as the plain
// one.
QString valueRefusal(const QString &value, quint8 key, bool mustSurviveTrim)
{
    if (value.size() > kValueWidth)
        return QStringLiteral("tem mais de %1 caracteres").arg(kValueWidth);
    // A character the code page lacks does not come back the same from the round trip, so it would
    // be stored as something else.
    if (AnsiCodePage::toUnicode(AnsiCodePage::fromUnicode(value)) != value)
        return QStringLiteral("tem caracteres fora da página de código ocidental");
    const QString result = Desencripta(value, key);
    // A line break in the scrambled text would split the line and shift the number of each one
    // after it.
    if (result.contains(QLatin1Char('\r')) || result.contains(QLatin1Char('\n')))
        return QStringLiteral("com esta chave ele conteria uma quebra de linha");
    // Asked for the port alone, because port() trims the scrambled text before it unscrambles it;
    // a blank lost there would lose a digit.
    if (mustSurviveTrim && asciiTrimmed(result) != result)
        return QStringLiteral("com esta chave ele começaria ou terminaria em branco");
    return {};
}

// The position in the list is the line's number less one, which write() and the readers count on,
// so entries must not be reordered.
QStringList compose(const ServerProfile &profile, quint8 key)
{
    return {
        label("CONFIGURACAO") + QStringLiteral("ERP"),
        label("GERADOR") + QStringLiteral("pontuaro-cfg"),
        label("BANCO") + scrambled("banco", profile.database, key, false),
        label("SERVIDOR") + scrambled("servidor", profile.host, key, false),
        label("USUARIO") + scrambled("usuario", profile.user, key, false),
        label("SENHA") + scrambled("senha", profile.password, key, false),
        label("PORTA") + scrambled("porta", QString::number(profile.port), key, true),
    };
}

namespace {

// The lines of the file at the path as they stand, or nothing when there is no readable file
// with all seven lines.
std::optional<QStringList> existingLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList found = lines(file.readAll());
    if (found.size() < PortLine)
        return std::nullopt;
    return found;
}

} // namespace

void write(const QString &path, const ServerProfile &profile, quint8 key)
{
    // Composed before the file is touched: a value that is refused throws here and leaves the old
    // file as it was.
    const QStringList composed = compose(profile, key);
    QStringList result = existingLines(path).value_or(composed);
    // Only the lines from the database to the port are replaced. An existing file keeps what
    // stands before and after them, so one of nine lines still has nine.
    for (int line = DatabaseLine; line <= PortLine; ++line)
        result[line - 1] = composed.at(line - 1);
    const QByteArray bytes =
        AnsiCodePage::fromUnicode(result.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // It holds the database password, and its scramble hides nothing.
    OwnerFile::save(path, bytes);
}

std::optional<quint8> parseKey(const QString &text)
{
    bool ok = false;
    // Base 0 follows the C prefixes: "31" and "0x1F" both give 31, while "017" is octal and gives
    // 15. A sign, other text or a number above 255 gives nothing.
    const uint value = text.trimmed().toUInt(&ok, 0);
    if (!ok || value > 255)
        return std::nullopt;
    return static_cast<quint8>(value);
}

std::optional<int> parsePort(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

QStringList lines(const QByteArray &bytes)
{
    // A UTF-8 byte order mark decides the encoding; without it the bytes are taken in the ANSI
    // code page, the one write() uses.
    const QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3))
                                                          : AnsiCodePage::toUnicode(bytes);
    QStringList result = text.split(QLatin1Char('\n'));
    for (QString &line : result) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // The break that ends the last line leaves an empty piece after it: "a\r\nb\r\n" gives two
    // lines, not three. Only one is removed, so blank lines before it still count, and empty bytes
    // give no lines.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

namespace {

// The line number counts from 1. The text is returned untrimmed, as blanks may belong to the
// scrambled value; a line no longer than its label gives an empty one.
QString scrambledValue(const QStringList &lines, int line, const QString &fileName)
{
    if (line > lines.size())
        throw Failure(QStringLiteral("O arquivo %1 tem %2; falta a linha %3")
                          .arg(fileName, lines.size() == 1
                                             ? QStringLiteral("1 linha")
                                             : QStringLiteral("%1 linhas").arg(lines.size()))
                          .arg(line));
    return lines.at(line - 1).mid(kLabelWidth, kValueWidth);
}

} // namespace

QString value(const QStringList &lines, Line line, quint8 key, const QString &fileName)
{
    return Desencripta(scrambledValue(lines, line, fileName), key);
}

int port(const QStringList &lines, quint8 key, const QString &fileName)
{
    // Trimmed before unscrambling, since padding around the digits would be unscrambled into
    // characters that are no number.
    const QString text = Desencripta(asciiTrimmed(scrambledValue(lines, PortLine, fileName)), key);
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (!isNumber)
        // The port is the first value read as a number: a wrong key shows here first.
        throw Failure(QStringLiteral("O arquivo %1 não pôde ser lido com a chave ChaveCFG de %2 "
                                     "(a porta lida não é um número): confira a chave ou peça "
                                     "ao ERP um arquivo novo")
                          .arg(fileName, QStringLiteral("Pontuaro.ini")));
    return number;
}

namespace {

// Windows opens these devices wherever a file of the name is asked for, whatever follows its
// first dot and whatever blanks end it; superscript digits count as their digits.
bool isReservedDeviceName(const QString &profile)
{
    // Matched against the part before the first dot: "nul.backup" and "COM1 " are refused, while
    // "COM10" passes because one digit alone may follow COM.
    static const QRegularExpression device(
        QRegularExpression::anchoredPattern(
            QStringLiteral("(CON|PRN|AUX|NUL|(COM|LPT)[1-9\u00B9\u00B2\u00B3]) *")),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(profile.section(QLatin1Char('.'), 0, 0)).hasMatch();
}

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

// Gives the reason, worded to end the message in fileName(), or an empty text when the name is
// accepted. Refusing separators and ".." keeps the profile from naming a path through other
// folders.
QString profileRefusal(const QString &profile)
{
    if (profile.contains(QLatin1Char('/')) || profile.contains(QLatin1Char('\\')))
        return QStringLiteral("não pode ter / nem \\");
    if (profile.contains(QLatin1String("..")))
        return QStringLiteral("não pode ter ..");
    if (hasControlCharacter(profile))
        return QStringLiteral("não pode ter caracteres de controle");
    if (isReservedDeviceName(profile))
        return QStringLiteral("é um nome que o Windows reserva a um dispositivo, como CON, NUL "
                              "ou COM1");
    return {};
}

// "LOJA" gives "LOJA.CFG". A refused profile throws, so no name is built from it.
QString fileName(const QString &profile)
{
    const QString why = profileRefusal(profile);
    if (!why.isEmpty())
        throw Failure(QStringLiteral("O perfil \"%1\" (SERVIDOR LOGADO em ERP.INI) não serve de "
                                     "nome de arquivo: %2")
                          .arg(profile, why));
    return profile + QStringLiteral(".CFG");
}

} // namespace ServerConfigFile

// Call it before the connection is opened: Qt does not apply these values to one that is already
// open.
void ServerProfile::applyTo(QSqlDatabase &connection) const
{
    connection.setHostName(host);
    connection.setPort(port);
    connection.setDatabaseName(database);
    connection.setUserName(user);
    connection.setPassword(password);
}

/*
 * Appends time-stamped ASCII entries to one log file per hour, opening it anew for each entry.
 * LogAdd drops the entry silently when logging is off, the file cannot be opened or a
 * std::exception is thrown.
 */
#include "chat/consolelog.h"

#include "browser/cefconfig.h"

#include <QDateTime>
#include <QFile>

#include <exception>

namespace {

const QByteArray kLineBreak("\r\n");

// Every UTF-16 unit outside ASCII becomes "?", as an ASCII encoder writes it.
QByteArray toAscii(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar unit : text)
        bytes.append(unit.unicode() < 0x80 ? static_cast<char>(unit.unicode()) : '?');
    return bytes;
}

QString entryHeader(const QDateTime &now, const QString &PCab)
{
    const QString time = now.toString(QStringLiteral("dd/MM/yy hh:mm:ss"));
    if (PCab.isEmpty())
        return QStringLiteral("[%1]  ").arg(time);
    return QStringLiteral("[%1 - %2]  \r\n").arg(time, PCab);
}

QByteArray entryBytes(const QDateTime &now, const QString &PValor, const QString &PCab)
{
    QByteArray bytes;
    // Raw console lines stand apart from the records around them.
    if (PCab == QLatin1String("CONSOLE"))
        bytes += kLineBreak;
    // The break leads the entry, so the file's last line stays unterminated until the next one.
    bytes += kLineBreak + toAscii(entryHeader(now, PCab) + PValor);
    return bytes;
}

void appendEntry(const QString &PValor, const QString &PCab)
{
    if (!ConsoleLogActive())
        return;
    // One clock reading serves both name and header, so an entry stamped 14:59:59 lands in the
    // "_14" file. The folder is joined without a separator and must end with its own.
    const QDateTime now = GlobalCEFApp->Now();
    QFile file(GlobalCEFApp->LogConsole() + QStringLiteral("ConsoleMessage") +
               now.toString(QStringLiteral("yyMMdd_HH")) + QStringLiteral(".log"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(entryBytes(now, PValor, PCab));
}

} // namespace

bool ConsoleLogActive()
{
    return GlobalCEFApp && GlobalCEFApp->LogConsoleActive() &&
           !GlobalCEFApp->LogConsole().isEmpty();
}

void LogAdd(const QString &PValor, const QString &PCab)
{
    // Logging must never disturb what is being logged.
    try {
        appendEntry(PValor, PCab);
    } catch (const std::exception &) {
    }
}

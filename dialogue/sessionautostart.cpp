/*
 * Turns starting at login on and off by writing or deleting one desktop entry, whose existence is
 * the whole state: enabled() looks for the file at entryPath() and reads nothing in it.
 * setEnabled() quotes the program's path, puts it into the Exec line, makes the folder and saves
 * the entry, and hands a Failure back as text instead of letting it through.
 */
#include "dialogue/sessionautostart.h"

#include "common/failure.h"
#include "common/ownerfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A desktop entry's Exec value quotes an argument with blanks or reserved characters in double
// quotes, where ", `, $ and \ take a backslash.
QString quotedArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument counts as not plain, so it becomes "" rather than vanishing from the
    // command line.
    bool plain = !argument.isEmpty();
    for (const QChar c : argument)
        plain = plain && !reserved.contains(c);
    if (plain)
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace

namespace SessionAutostart {

QString entryPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/pontuaro.desktop"));
}

bool enabled()
{
    return QFileInfo::exists(entryPath());
}

QString setEnabled(bool on, const QString &executable)
{
    const QString path = entryPath();
    if (!on) {
        // Switching off what is already off succeeds: only a file that exists and cannot be
        // removed is a failure.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return QStringLiteral("Não foi possível apagar %1").arg(QDir::toNativeSeparators(path));
        return {};
    }
    // In a desktop entry's Exec value a backslash is itself escaped once more.
    QString exec = quotedArgument(executable);
    // Done after the quoting, so the escapes added there are doubled too: $ becomes \$ and then
    // \\$, and one backslash in the path ends up as four.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Pontuaro\n"
                                         "Comment=Atendimento de fidelidade da loja no WhatsApp\n"
                                         "Exec=%1 --start --restart-on-crash\n"
                                         "Icon=pontuaro\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Não foi possível criar a pasta de %1")
            .arg(QDir::toNativeSeparators(path));
    try {
        OwnerFile::save(path, entry.toUtf8());
    } catch (const Failure &failure) {
        return failure.text();
    }
    return {};
}

} // namespace SessionAutostart

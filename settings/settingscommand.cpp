/*
 * Changes and lists settings for the command line through a SettingsStore. set stages every
 * assignment in the store and saves once at the end, so a refusal on the way leaves the files
 * untouched. Secrets are read from the input stream and masked by printable on output, in both set
 * and show.
 */
#include "settings/settingscommand.h"

#include "common/failure.h"
#include "settings/settingsstore.h"

#include <QTextStream>

namespace SettingsCommand {
namespace {

// A secret shows only whether it is set.
QString printable(const QString &key, const QString &value)
{
    if (!SettingsStore::isSecret(key))
        return value;
    return value.isEmpty() ? QStringLiteral("(vazio)") : QStringLiteral("***");
}

void printProblems(const SettingsStore &store, QTextStream &err)
{
    for (const QString &problem : store.problems())
        err << QStringLiteral("pontuaro: ") << problem << Qt::endl;
}

// The value as given, or for a secret the next line of the input.
QString valueOf(const QString &key, const QString &given, QTextStream &in)
{
    // An unknown name throws here, before a line of the input is used up.
    if (!SettingsStore::isSecret(key))
        return given;
    if (given != QLatin1String("-"))
        throw Failure(QStringLiteral("%1 não vai na linha de comando, onde outros usuários do "
                                     "computador a veem; use %1=- e escreva o valor na entrada "
                                     "padrão. Nada foi gravado.")
                          .arg(key));
    // Several secrets take their lines in the order of the assignments; at the end of the input
    // the value is empty.
    return in.readLine();
}

} // namespace

int set(const QString &folder, const QStringList &assignments, QTextStream &in, QTextStream &out,
        QTextStream &err)
{
    SettingsStore store(folder);
    QStringList changed;
    try {
        for (const QString &assignment : assignments) {
            // Only the first "=" separates, so a Base64 value such as "ab=" keeps its own.
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            if (equals < 0)
                throw Failure(
                    QStringLiteral("\"%1\" não tem a forma Grupo/Chave=valor").arg(assignment));
            const QString key = assignment.left(equals).trimmed();
            store.setValue(key, valueOf(key, assignment.mid(equals + 1), in));
        }
        changed = store.save();
    } catch (const Failure &failure) {
        // Problems met while loading come before the refusal, since an unreadable file may explain
        // it.
        printProblems(store, err);
        err << QStringLiteral("pontuaro: ") << failure.text() << Qt::endl;
        return kRefused;
    }
    if (changed.isEmpty()) {
        out << QStringLiteral("Nada mudou.") << Qt::endl;
        return 0;
    }
    // The value is asked back from the store, so blanks that it trimmed are not shown.
    for (const QString &key : changed)
        out << QStringLiteral("Alterado: %1=%2").arg(key, printable(key, store.value(key)))
            << Qt::endl;
    out << SettingsStore::restartNote() << Qt::endl;
    return 0;
}

int show(const QString &folder, QTextStream &out, QTextStream &err)
{
    const SettingsStore store(folder);
    printProblems(store, err);
    for (const QString &key : SettingsStore::keys())
        out << key << QLatin1Char('=') << printable(key, store.value(key)) << Qt::endl;
    return 0;
}

} // namespace SettingsCommand

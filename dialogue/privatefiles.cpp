/*
 * Finds files with secrets or customer data that others may read and words a warning about them;
 * the caller passes the list from the first function to the second.
 */
#include "dialogue/privatefiles.h"

#include "common/ownerfile.h"

#include <QDir>

namespace {

void addExposed(const QDir &dir, const QString &pattern, QStringList &exposed)
{
    if (dir.path().isEmpty() || !dir.exists())
        return;
    // Name filters ignore case unless told otherwise, so "*.CFG" finds "shop.cfg" too.
    const QStringList names = dir.entryList({pattern}, QDir::Files);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (OwnerFile::readableByOthers(path))
            exposed << QDir::toNativeSeparators(path);
    }
}

} // namespace

QStringList ExposedPrivateFiles(const QString &folder, const QString &consoleLogFolder)
{
    QStringList exposed;
    const QDir dir(folder);
    addExposed(dir, QStringLiteral("Pontuaro.ini"), exposed);
    addExposed(dir, QStringLiteral("*.CFG"), exposed);
    addExposed(dir, QStringLiteral("Atendimentos*.log"), exposed);
    // QDir takes an empty path as the working directory, which would then be searched by mistake.
    if (!consoleLogFolder.isEmpty())
        addExposed(QDir(consoleLogFolder), QStringLiteral("ConsoleMessage*.log"), exposed);
    return exposed;
}

QString ExposedPrivateFilesWarning(const QStringList &files)
{
    if (files.isEmpty())
        return {};
    // The paths go in last, so a "%1" inside a file name is not taken for a placeholder.
    return QStringLiteral("ATENÇÃO: outros usuários deste computador podem ler %1 arquivo(s) com "
                          "senhas ou dados de clientes; deixe-os só para o dono (chmod 600): %2")
        .arg(files.size())
        .arg(files.join(QStringLiteral(", ")));
}

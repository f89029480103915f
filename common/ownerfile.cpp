#include "common/ownerfile.h"

#include "common/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace OwnerFile {

void save(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The bytes go into a file beside the target that is owner-only before the first of them
    // is written; the commit renames it over the target with that mode.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
}

bool openForAppend(QFile &file, QIODevice::OpenMode extra)
{
    return file.open(QIODevice::WriteOnly | QIODevice::Append | extra, kOwnerOnly);
}

bool readableByOthers(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() &&
           (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) != 0;
}

} // namespace OwnerFile

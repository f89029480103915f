/*
 * Finds files of the source tree and reads or writes whole files, throwing on failure so that a
 * test stops with the path or variable concerned.
 */
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

QString sourceFilePath(const QString &relativePath)
{
    const QByteArray root = qgetenv("PONTUARO_SOURCE_DIR");
    if (root.isEmpty())
        throw std::runtime_error("PONTUARO_SOURCE_DIR is not set; run the tests through ctest");
    return QDir(QString::fromLocal8Bit(root)).filePath(relativePath);
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Writing fewer bytes than given counts as a failure, as does a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

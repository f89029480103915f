#pragma once

#include <QByteArray>
#include <QString>

// A file of the source tree, found through PONTUARO_SOURCE_DIR (set by CTest).
QString sourceFilePath(const QString &relativePath);

QByteArray readWholeFile(const QString &path);
void writeWholeFile(const QString &path, const QByteArray &bytes);

#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: the input as text, and the one application object that Qt's
// timers, files and events need.
namespace FuzzInput {

// The input as text. An odd first byte reads the rest as raw UTF-16 units (lone surrogates
// included, as the browser can hand them over); any other reads it as UTF-8.
inline QString text(const uint8_t *data, size_t size)
{
    if (size == 0)
        return {};
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    if (data[0] & 1)
        return QString(reinterpret_cast<const QChar *>(QByteArray(bytes, length).constData()),
                       length / 2);
    return QString::fromUtf8(bytes, length);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Created on first use and kept for the whole run.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "pontuaro-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace FuzzInput

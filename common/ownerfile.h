#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files that hold secrets or customers' data: created readable and writable by their owner
// only, from their first byte (a mode changed after writing leaves a moment, and a failure,
// in which others may read them).
namespace OwnerFile {

inline constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Replaces the whole file at once, owner-only; throws Failure with the path and the reason.
void save(const QString &path, const QByteArray &bytes);

// Opens the file for appending; a new file is created owner-only. An existing file keeps its
// mode (see readableByOthers).
bool openForAppend(QFile &file, QIODevice::OpenMode extra = {});

// Whether the file exists and its group or other users may read it.
bool readableByOthers(const QString &path);

} // namespace OwnerFile

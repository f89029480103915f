/*
 * Reads a picture file within a size limit and decodes it once as a check, throwing Failure at the
 * first step that does not succeed. The decoded image is dropped.
 */
#include "erp/addresspicture.h"

#include "common/failure.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace AddressPicture {

QByteArray Read(const QString &fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível ler %1: %2").arg(shown, file.errorString()));
    // Read one byte past the limit: the size given before reading may change under us.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    // A file of 5242880 bytes passes; one byte more is enough to refuse it, however large the
    // rest.
    if (bytes.size() > kMaxBytes)
        throw Failure(
            QStringLiteral("A imagem %1 passa de %2 MB").arg(shown).arg(kMaxBytes / (1024 * 1024)));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // "Foto.JPG" gives "jpg"; an empty suffix lets the reader detect the format from the content.
    QImageReader reader(&buffer, QFileInfo(fileName).suffix().toLower().toLatin1());
    reader.setAllocationLimit(kAllocationLimitMb);
    if (reader.read().isNull())
        throw Failure(QStringLiteral("%1 não é uma imagem que se possa mostrar: %2")
                          .arg(shown, reader.errorString()));
    return bytes;
}

} // namespace AddressPicture

#include "common/failure.h"
#include "erp/addresspicture.h"
#include "tests/support/testfiles.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage colourful(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    return image;
}

// The header of a 5000 x 5000 BMP and a few bytes: 100 MB once decoded, under Qt's own
// allocation limit but over the one for address pictures.
QByteArray hugeBmp()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + 64) << quint32(0) << quint32(54);
    out << quint32(40) << qint32(5000) << qint32(5000) << quint16(1) << quint16(24) << quint32(0)
        << quint32(0) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    bytes.append(64, '\0');
    return bytes;
}

// A GIF of one white pixel: Qt reads GIFs but does not write them.
const QByteArray kGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");

// The picture goes out as the shop chose it: a re-encoding changed a JPEG's bytes and made
// GIFs fail.
TEST(AddressPictureTest, APictureIsTakenByteForByte)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray bytes;
    } rows[] = {{"casa.jpg", encoded(colourful(300, 200), "JPEG")},
                {"casa.png", encoded(colourful(64, 48), "PNG")},
                {"casa.gif", kGif},
                {"sem-extensao", encoded(colourful(8, 8), "PNG")}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.bytes.isEmpty());
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        writeWholeFile(path, row.bytes);
        EXPECT_EQ(AddressPicture::Read(path), row.bytes);
    }
}

TEST(AddressPictureTest, AnythingElseIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    QByteArray tooLarge = encoded(colourful(8, 8), "PNG");
    tooLarge.append(AddressPicture::kMaxBytes, '\0');
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } rows[] = {{"texto.png", "Rua das Flores, 100", "não é uma imagem"},
                {"grande.png", tooLarge, "passa de 5 MB"},
                {"enorme.bmp", hugeBmp(), "não é uma imagem"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        writeWholeFile(path, row.bytes);
        try {
            AddressPicture::Read(path);
            ADD_FAILURE() << "taken";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.text().contains(QString::fromUtf8(row.reason))) << failure.what();
        }
    }
    EXPECT_THROW(AddressPicture::Read(dir.filePath(QStringLiteral("nenhum.png"))), Failure);
}

} // namespace

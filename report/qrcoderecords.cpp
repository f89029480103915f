/*
 * Turns a console line carrying a pairing code into a decoded picture. Create tags the line by the
 * text at a fixed place, fills the record through the field tables and then has the inner result
 * decode its Base64. FUltimoQrCode is shared by the whole process, so a repeated code is skipped
 * until ClearLastQrcodeCtr empties it.
 */
#include "report/qrcoderecords.h"

namespace {

// The last pairing-code text decoded in this process.
QString FUltimoQrCode;

// A data URI's prefix ("data:image/png;base64,") is this long.
constexpr int kDataUriPrefixLength = 22;
// Codes whose Base64 text (with its line break) is this short cannot be a real picture.
constexpr int kShortestCode = 3000;

} // namespace

void ClearLastQrcodeCtr()
{
    FUltimoQrCode.clear();
}

const RecordFields &TResultQRCodeClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TResultQRCodeClass>(baseFields()).add("AQrCode", &TResultQRCodeClass::AQrCode);
    return table;
}

void TResultQRCodeClass::ProcessQRCodeImage()
{
    // A repeat leaves the stream, picture and success flag as they were, so AImageDif must be read
    // before them.
    if (AQrCode == FUltimoQrCode) {
        AImageDif = false;
        return;
    }
    // Remembered before decoding, so a code that fails is not tried again while it repeats.
    FUltimoQrCode = AQrCode;
    AQrCodeImageStream.clear();
    AQrCodeSucess = false;

    // The added line break counts towards the limit: 3000 Base64 characters give 3001 and are
    // decoded, 2999 give 3000 and are not.
    const QByteArray encoded = AQrCode.mid(kDataUriPrefixLength).toLatin1() + '\n';
    if (encoded.size() > kShortestCode) {
        AQrCodeImageStream = QByteArray::fromBase64(encoded);
        AQrCodeSucess = CreateImage();
    }
    AImageDif = true;
}

bool TResultQRCodeClass::CreateImage()
{
    if (AQrCodeImageStream.isEmpty())
        return false;
    QImage picture;
    if (!picture.loadFromData(AQrCodeImageStream))
        return false;
    AQrCodeImage = picture;
    return true;
}

const RecordFields &TQrCodeClass::fields() const
{
    static const RecordFields table =
        FieldsOf<TQrCodeClass>(baseFields()).add("result", &TQrCodeClass::result);
    return table;
}

std::unique_ptr<TQrCodeClass> TQrCodeClass::Create(const QString &pAJsonString)
{
    auto record = std::make_unique<TQrCodeClass>();
    // A line too short for this position gives an empty text, which matches no case and leaves the
    // tags empty.
    const QString start = pAJsonString.mid(41, 4);
    if (start.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        record->tags.insert(TQR_Http);
    else if (start.compare(QLatin1String("/img"), Qt::CaseInsensitive) == 0)
        record->tags.insert(TQR_Img);
    else if (start.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        record->tags.insert(TQR_Data);
    record->build(pAJsonString);
    if (record->result)
        record->result->ProcessQRCodeImage();
    return record;
}

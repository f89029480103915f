#pragma once

#include "report/classpadrao.h"

#include <QByteArray>
#include <QImage>

#include <set>

// What a pairing code's text starts with.
enum TQrCodeRet { TQR_Http, TQR_Img, TQR_Data };

// The pairing code as the page reports it (a PNG data URI) and its decoded picture. A code is
// decoded only when it differs from the last one decoded in this process.
class TResultQRCodeClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TResultQRCodeClass"); }

    // Decodes AQrCode into the image buffer and picture when it is new; never throws.
    void ProcessQRCodeImage();
    // Loads the picture from the image buffer; false when it is empty or not a picture.
    bool CreateImage();

    QString AQrCode;
    QByteArray AQrCodeImageStream;
    QImage AQrCodeImage;
    bool AQrCodeSucess = false;
    bool AImageDif = false;

protected:
    const RecordFields &fields() const override;
};

class TQrCodeClass : public TClassPadrao
{
public:
    QString className() const override { return QStringLiteral("TQrCodeClass"); }

    // Builds the record from a whole console line of the pairing-code capture and decodes it.
    static std::unique_ptr<TQrCodeClass> Create(const QString &pAJsonString);

    std::unique_ptr<TResultQRCodeClass> result;
    std::set<TQrCodeRet> tags;

protected:
    const RecordFields &fields() const override;
};

// Forgets the last decoded pairing code, so that the next one is decoded even when equal.
void ClearLastQrcodeCtr();

/*
 * Helpers for waiting with events flowing, comparing versions, building data URI prefixes,
 * indenting JSON and extracting digits.
 */
#include "chat/diversos.h"

#include "chat/constants.h"
#include "common/digits.h"
#include "common/failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <nlohmann/json.hpp>

void SleepNoFreeze(int PTimeOut)
{
    // Handlers run inside this wait and may re-enter the caller. Events are processed at once,
    // then after every 11 sleeps; even a zero timeout sleeps once, and a slow handler prolongs the
    // wait.
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    int sleeps = 0;
    do {
        QThread::msleep(1);
        if (++sleeps % 11 == 0)
            QCoreApplication::processEvents();
    } while (clock.elapsed() < PTimeOut);
}

namespace {

qint64 versionNumber(QString version)
{
    version.replace(QLatin1Char(','), QLatin1Char('.'));
    QString digits;
    const QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Each part is padded right or cut to three digits: "2.14,3" gives 200, 140, 300, hence
    // 200140300. Empty, non-numeric or overflowing text counts as 0.
    for (const QString &part : parts)
        digits += (part + QStringLiteral("00000000")).left(3);
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

bool VerificaCompatibilidadeVersao(const QString &PVersaoExterna, const QString &PversaoInterna)
{
    return versionNumber(PversaoInterna) >= versionNumber(PVersaoExterna);
}

QString StrExtFile_Base64Type(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix().left(50).toLower();
    bool isPicture = false;
    // Every string contains the empty one, so without this check a file without extension would
    // pass as a picture.
    if (!extension.isEmpty()) {
        for (const char *name : kSendFileImageNames) {
            if (QString::fromLatin1(name).mid(2).toLower().contains(extension))
                isPicture = true;
        }
    }
    return (isPicture ? QStringLiteral("data:image/") : QStringLiteral("data:application/")) +
           extension + QStringLiteral(";base64,");
}

QString PrettyJSON(const QString &JsonString)
{
    // With exceptions off, malformed text yields a discarded value, which fails the object check
    // just as an array does. The ordered type keeps the keys in their given order.
    const auto value = nlohmann::ordered_json::parse(JsonString.toStdString(), nullptr, false);
    if (!value.is_object())
        throw Failure(QStringLiteral("O texto não é um objeto JSON"));
    return QString::fromStdString(
        value.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString TrazApenasNumeros(const QString &text)
{
    return keepDecimalDigits(text);
}

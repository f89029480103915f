/*
 * Holds independent helpers for waiting while events run, comparing version texts, choosing a
 * data-URI prefix, and cleaning up JSON and digit texts. The one link between them is that JSON
 * indenting first passes its text through the surrogate repair, because the parser rejects a text
 * with a lone surrogate escape.
 */
#include "report/diversos.h"

#include "common/digits.h"
#include "common/failure.h"
#include "report/constants.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <nlohmann/json.hpp>

// Handlers run inside this call, so a caller's state may have changed, or the caller may have been
// entered again, by the time it returns.
void SleepNoFreeze(int PTimeOut)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzz target runs what the waits surround thousands of times a second; only the events
    // that a wait lets through are kept.
    Q_UNUSED(PTimeOut)
#else
    int sleeps = 0;
    // Sleeps at least once, even for a zero or negative wait; events are handled at every eleventh
    // sleep, so a shorter wait handles them only at its start.
    do {
        QThread::msleep(1);
        if (++sleeps % 11 == 0)
            QCoreApplication::processEvents();
    } while (clock.elapsed() < PTimeOut);
#endif
}

namespace {

// Pads each part on the right and cuts it to three characters before joining: "2.15,3" becomes
// "200" + "150" + "300", that is 200150300.
qint64 versionNumber(QString version)
{
    version.replace(QLatin1Char(','), QLatin1Char('.'));
    QString digits;
    const QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        digits += (part + QStringLiteral("00000000")).left(3);
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // Letters, an empty text or more digits than 64 bits hold count as version 0.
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
    // An empty extension is contained in every name and would otherwise pass as a picture.
    if (!extension.isEmpty()) {
        for (const char *name : kSendFileImageNames) {
            // "photo.JPG" gives "jpg", which is found in "f_jpg", so the prefix becomes
            // "data:image/jpg;base64,".
            if (QString::fromLatin1(name).mid(2).toLower().contains(extension))
                isPicture = true;
        }
    }
    return (isPicture ? QStringLiteral("data:image/") : QStringLiteral("data:application/")) +
           extension + QStringLiteral(";base64,");
}

QString PrettyJSON(const QString &JsonString)
{
    const auto value = nlohmann::ordered_json::parse(
        ReplaceLoneSurrogateEscapes(JsonString).toStdString(), nullptr, false);
    // With exceptions off, invalid JSON yields a discarded value, which is no object either, so
    // both cases end in this Failure.
    if (!value.is_object())
        throw Failure(QStringLiteral("O texto não é um objeto JSON"));
    return QString::fromStdString(
        value.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {

constexpr int kUnicodeEscapeLength = 6; // backslash, "u" and four hexadecimal digits

int hexDigitValue(QChar c)
{
    const char16_t code = c.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    return -1;
}

// The UTF-16 unit of a "\\uXXXX" escape at `at`, or -1 when there is none.
int unicodeEscapeAt(const QString &text, qsizetype at)
{
    // The length test comes first, so a caller may ask about a position past the end and simply
    // gets -1.
    if (at + kUnicodeEscapeLength > text.size() || text.at(at) != QLatin1Char('\\') ||
        text.at(at + 1) != QLatin1Char('u'))
        return -1;
    int unit = 0;
    for (const QChar digit : QStringView(text).mid(at + 2, 4)) {
        const int value = hexDigitValue(digit);
        if (value < 0)
            return -1;
        unit = unit * 16 + value;
    }
    return unit;
}

bool isHighSurrogateUnit(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogateUnit(int unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

QString ReplaceLoneSurrogateEscapes(const QString &JsonString)
{
    static const QString replacement = QStringLiteral("\\ufffd");
    QString repaired;
    repaired.reserve(JsonString.size());
    qsizetype at = 0;
    while (at < JsonString.size()) {
        const QChar c = JsonString.at(at);
        if (c != QLatin1Char('\\') || at + 1 >= JsonString.size()) {
            repaired.append(c);
            ++at;
            continue;
        }
        const int unit = unicodeEscapeAt(JsonString, at);
        if (isHighSurrogateUnit(unit) &&
            isLowSurrogateUnit(unicodeEscapeAt(JsonString, at + kUnicodeEscapeLength))) {
            repaired.append(JsonString.mid(at, 2 * kUnicodeEscapeLength));
            at += 2 * kUnicodeEscapeLength;
        } else if (isHighSurrogateUnit(unit) || isLowSurrogateUnit(unit)) {
            repaired.append(replacement);
            at += kUnicodeEscapeLength;
        } else {
            // Any other escape, "\\" included, stays as it is, both characters at once.
            repaired.append(JsonString.mid(at, 2));
            at += 2;
        }
    }
    return repaired;
}

QString TrazApenasNumeros(const QString &text)
{
    return keepDecimalDigits(text);
}

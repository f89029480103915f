#include "chat/adjustnumber.h"

#include "browser/translatorparlo.h"
#include "common/failure.h"
#include "report/diversos.h"

namespace {

const QString kPersonSuffix = QStringLiteral("@c.us");

// Puts the digits into the mask's "0" positions from the left. A literal is written only when
// digits follow it; digits beyond the mask are appended, so nothing is lost.
QString fillMask(QStringView mask, QStringView digits)
{
    QString filled;
    qsizetype next = 0;
    for (const QChar position : mask) {
        if (next >= digits.size())
            break;
        filled += position == QLatin1Char('0') ? digits[next++] : position;
    }
    filled += digits.mid(next);
    return filled;
}

} // namespace

QString TParloAdjusteNumber::FormatIn(const QString &PNum) const
{
    QString result = PNum;
    if (AutoAdjust) {
        const QString digits = TrazApenasNumeros(PNum);
        const qsizetype localDigits = LengthDDD + LengthPhone;
        const qsizetype withoutCountry = localDigits + (AllowOneDigitMore ? 1 : 0);
        if (digits.size() < localDigits)
            result.clear();
        else if (digits.size() <= withoutCountry)
            // No room for a country code: digits that look like one are the area code (55 is
            // an area code in Brazil too), so the country code is always put in front.
            result = QString::number(DDIDefault) + digits + kPersonSuffix;
    }
    if (result.isEmpty())
        throw Failure(ParloText(Text_InvalidNumber));
    return result;
}

QString TParloAdjusteNumber::FormatOut(const QString &PNum) const
{
    const QString country = PNum.left(LengthDDI);
    const QString area = PNum.mid(LengthDDI, LengthDDD);
    const QString local = PNum.mid(LengthDDI + LengthDDD);
    const QString mask =
        local.size() > 8 ? QStringLiteral("0.0000-0000") : QStringLiteral("0000-0000");
    return QStringLiteral("+%1 (%2) %3").arg(country, area, fillMask(mask, local));
}

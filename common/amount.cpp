#include "common/amount.h"

#include <QRegularExpression>

#include <cmath>

namespace Amount {
namespace {

// Thousands separated by dots, from the right.
QString grouped(qint64 whole)
{
    QString digits = QString::number(whole);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return digits;
}

} // namespace

std::optional<qint64> centsOf(const QString &written)
{
    // ASCII digits only: a digit of another script is no figure a till would print.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:R\\$[\\s\\x{00A0}]*)?([0-9]{1,3}(?:\\.[0-9]{3})+|[0-9]+)(?:,([0-9]{1,"
                       "2}))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(written.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString whole = match.captured(1);
    whole.remove(QLatin1Char('.'));
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // More whole reais than the largest amount has digits for: refused before they overflow.
    if (whole.size() > 7)
        return std::nullopt;
    const QString fraction = match.captured(2).leftJustified(2, QLatin1Char('0'));
    const qint64 cents = whole.toLongLong() * 100 + fraction.toLongLong();
    if (cents <= 0 || cents > kLargestCents)
        return std::nullopt;
    return cents;
}

QString reais(qint64 cents)
{
    return QStringLiteral("R$ %1,%2")
        .arg(grouped(cents / 100))
        .arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString points(double points)
{
    const qint64 hundredths = std::llround(points * 100);
    QString text = grouped(hundredths / 100);
    const qint64 fraction = hundredths % 100;
    if (fraction == 0)
        return text;
    QString decimals = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
    if (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    return text + QLatin1Char(',') + decimals;
}

} // namespace Amount

#pragma once

#include <QString>

// The ASCII digits "0" to "9" of a text, in order; everything else dropped.
inline QString keepDecimalDigits(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

#pragma once

#include <QString>

// Phone numbers to chat identifiers and the account's own number to a readable text.
class TParloAdjusteNumber
{
public:
    // The chat identifier for a phone number or identifier: an area code and local number
    // (10 or 11 digits with the default lengths) get the default country code and "@c.us";
    // anything longer is returned exactly as given. Throws Failure (Text_InvalidNumber) for a
    // number with too few digits, and for an empty one.
    QString FormatIn(const QString &PNum) const;
    // "+55 (11) 9.8765-4321" for the digits 5511987654321.
    QString FormatOut(const QString &PNum) const;

    // FormatIn rewrites numbers; when off it returns them unchanged.
    bool AutoAdjust = true;
    int LengthDDI = 2;
    int LengthDDD = 2;
    int LengthPhone = 8;
    // Mobile numbers have one local digit more.
    bool AllowOneDigitMore = true;
    int DDIDefault = 55;
};

/*
 * Converts text to and from Windows-1252 one unit at a time; the string overloads loop over the
 * single-character ones. Bytes 0x80 to 0x9F go through a table, searched by value when encoding
 * and indexed when decoding, and other bytes keep their number.
 */
#include "common/ansicodepage.h"

#include <array>

namespace AnsiCodePage {
namespace {

// Bytes 0x80 to 0x9F; the rest of the code page coincides with Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char fromUnicode(QChar unit)
{
    const char16_t code = unit.unicode();
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        // The position gives the byte: 0x201A is at index 2 and becomes 0x82.
        if (kHighControls[i] == code)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

QChar toUnicode(char byte)
{
    // Where char is signed, bytes from 0x80 up would be negative and miss the range test without
    // this cast.
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80 && value <= 0x9F)
        return QChar(kHighControls[value - 0x80]);
    return QChar(value);
}

QByteArray fromUnicode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar unit : text)
        bytes.append(fromUnicode(unit));
    return bytes;
}

QString toUnicode(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text.append(toUnicode(byte));
    return text;
}

} // namespace AnsiCodePage

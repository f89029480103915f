/*
 * Text helpers for the ERP's values: one keeps digits, the others go through single bytes of the
 * Windows Western code page, changing each byte and turning it back into text.
 */
#include "erp/funcoes.h"

#include "common/ansicodepage.h"
#include "common/digits.h"

namespace {

// Replacement of one Windows-1252 byte, or 0 when the byte is kept.
char accentReplacement(unsigned char byte)
{
    // Only the listed letters change: Ñ (0xD1) or Ö (0xD6) falls to the default and stays. Zero
    // can mean "keep" because no replacement is a NUL.
    switch (byte) {
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC0:
        return 'A';
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE0:
        return 'a';
    case 0xC7:
        return 'C';
    case 0xE7:
        return 'c';
    case 0xC9:
    case 0xCA:
    case 0xC8:
        return 'E';
    case 0xE9:
    case 0xEA:
    case 0xE8:
        return 'e';
    case 0xCD:
    case 0xCE:
    case 0xCC:
        return 'I';
    case 0xED:
    case 0xEE:
    case 0xEC:
        return 'i';
    case 0xD3:
    case 0xD4:
    case 0xD5:
    case 0xD2:
        return 'O';
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0xF2:
        return 'o';
    case 0xDA:
    case 0xDB:
    case 0xD9:
    case 0xDC:
        return 'U';
    case 0xFA:
    case 0xFB:
    case 0xF9:
    case 0xFC:
        return 'u';
    case '\'':
    case '"':
        return ' ';
    case 0xBA:
    case 0xAA:
        return '.';
    default:
        return 0;
    }
}

constexpr int kShortStringLength = 255;

} // namespace

QString SoNumero(const QString &txt)
{
    return keepDecimalDigits(txt);
}

QString Acentos(const QString &text)
{
    // "João's" becomes "Joao s": one character out for each UTF-16 unit in, so the reserved size
    // is exact.
    QString plain;
    plain.reserve(text.size());
    for (const QChar unit : text) {
        const char byte = AnsiCodePage::fromUnicode(unit);
        const char replacement = accentReplacement(static_cast<unsigned char>(byte));
        plain.append(replacement ? QChar::fromLatin1(replacement) : AnsiCodePage::toUnicode(byte));
    }
    return plain;
}

QString Desencripta(const QString &value, quint8 key)
{
    // Bytes beyond the limit are dropped, not passed through. With key 5, "A" (0x41) becomes "D"
    // (0x44), and the same key turns it back; key 0 changes nothing.
    QByteArray bytes = AnsiCodePage::fromUnicode(value).left(kShortStringLength);
    for (char &byte : bytes)
        byte = static_cast<char>(static_cast<quint8>(byte) ^ key);
    return AnsiCodePage::toUnicode(bytes);
}

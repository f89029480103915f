#pragma once

#include <QString>

// The characters "0" to "9" of the text, in order.
QString SoNumero(const QString &txt);

// The text with accented letters replaced by plain ones, apostrophes and double quotes by a
// blank and the ordinal signs by a full stop. Works on the Windows Western code page: a
// character it cannot hold becomes "?" (an emoji, two UTF-16 units, becomes "??").
QString Acentos(const QString &text);

// Unscrambles a value of the ERP's server configuration file: each byte of its first 255
// Windows-1252 bytes combined with the key by exclusive or. The same call scrambles.
QString Desencripta(const QString &value, quint8 key);

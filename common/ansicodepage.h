#pragma once

#include <QByteArray>
#include <QString>

// The Windows Western code page (Windows-1252), which the shop's ERP files and the scrambled
// server configuration use. One byte per UTF-16 unit: a unit the code page cannot hold, and each
// half of a character outside the basic plane, becomes "?".
namespace AnsiCodePage {

char fromUnicode(QChar unit);
QChar toUnicode(char byte);

QByteArray fromUnicode(const QString &text);
QString toUnicode(const QByteArray &bytes);

} // namespace AnsiCodePage

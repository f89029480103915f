#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Page scripts made up for tests: the two header lines, the markers the program looks for, and
// plausible page code up to the line count asked for.
namespace PageScriptFactory {

inline const QString kColumnsLine =
    QStringLiteral("//Version_JS;Version_TParloMin;Version_CEF4Min");
inline const QString kValuesLine = QStringLiteral("//1.0;3.2.0.0;78.3.0");

// A script of exactly `lineCount` lines (at least 8) with the given header lines.
QStringList makeScript(int lineCount, const QString &columnsLine = kColumnsLine,
                       const QString &valuesLine = kValuesLine);

enum class Encoding { Utf8WithSignature, Utf8, Utf16LeWithSignature, Windows1252 };

// The script's file content: lines ended by CR LF, in the given encoding.
QByteArray scriptBytes(const QStringList &lines, Encoding encoding = Encoding::Utf8WithSignature);

} // namespace PageScriptFactory

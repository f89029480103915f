#pragma once

#include <QStringView>

// The world's country calling codes and how many digits a national number has after each, as the
// numbering plans publish them: what tells a foreign line from digits that only look like one.
namespace CallingCodes {

// The length of the calling code the digits start with (1 to 3), 0 when they start with none.
// The codes are prefix-free, so at most one fits.
qsizetype codeLengthOf(QStringView digits);
// Whether the digits are a calling code and a national number of a length its plan has.
bool isPossibleNumber(QStringView digits);

} // namespace CallingCodes

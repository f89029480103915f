#pragma once

#include <QString>

#include <optional>

// Money and points as the shop's staff write and read them: "1.200,50", "R$ 45,90". Amounts
// are whole cents, so that no sum of them is ever rounded.
namespace Amount {

// The largest amount staff may type, R$ 9.999.999,99: anything larger is a typing slip.
constexpr qint64 kLargestCents = 999999999;

// The cents of an amount written the Brazilian way: digits, optionally grouped by thousands
// with dots ("1.200"), optionally one or two decimals after a comma, optionally after "R$".
// None for zero, a negative amount, three decimals, the English way ("1,200.00"), anything
// larger than kLargestCents or anything else.
std::optional<qint64> centsOf(const QString &written);

// "R$ 1.200,00".
QString reais(qint64 cents);
// Points grouped by thousands, with up to two decimals when they have any: "1.200", "120,5".
QString points(double points);

} // namespace Amount

/*
 * Checks two directions of money text: parsing what a person types into whole cents, and writing
 * cents and points back in Brazilian notation, with a dot between thousands and a comma before
 * decimals.
 */
#include "common/amount.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct WrittenAmount
{
    const char *written;
    // Whole cents, so 120,50 is 12050; nullopt means that the text must be refused.
    std::optional<qint64> cents;
};

TEST(AmountTest, ReadsAmountsAsBraziliansWriteThem)
{
    // A dot counts only as a thousands separator before three digits, so 1.200 is 120000 cents
    // while 1.20 is refused. One decimal means tenths: 120,5 gives 12050. Twenty digits with
    // leading zeros still read as 1 real, but twenty nines exceed 64 bits and must be refused, not
    // wrapped.
    const WrittenAmount rows[] = {
        {"120", 12000},
        {"120,50", 12050},
        {"120,5", 12050},
        {"1.200,00", 120000},
        {"1.200", 120000},
        {"1200", 120000},
        {"12.345.678,9", std::nullopt}, // above the largest amount
        {"9.999.999,99", 999999999},
        {"R$ 45,90", 4590},
        {"r$45,90", 4590},
        {"R$\u00a045,90", 4590},
        {"  0,01 ", 1},
        {"007", 700},
        // Refused: nothing to credit, a negative or signed amount, three decimals, the English
        // way, dots that are no thousands, words, other scripts' digits.
        {"0", std::nullopt},
        {"0,00", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1,234", std::nullopt},
        {"1,200.00", std::nullopt},
        {"1200.50", std::nullopt},
        {"1.20", std::nullopt},
        {"12.00.000", std::nullopt},
        {"1.2345", std::nullopt},
        {".200", std::nullopt},
        {"120,", std::nullopt},
        {",50", std::nullopt},
        {"1 200", std::nullopt},
        {"cem", std::nullopt},
        {"R$", std::nullopt},
        {"", std::nullopt},
        {"١٢٠", std::nullopt},
        {"00000000000000000001", 100},
        {"99999999999999999999", std::nullopt},
    };
    for (const WrittenAmount &row : rows)
        EXPECT_EQ(Amount::centsOf(QString::fromUtf8(row.written)), row.cents) << row.written;
}

TEST(AmountTest, WritesReaisAndPointsGroupedByThousands)
{
    EXPECT_EQ(Amount::reais(1), QStringLiteral("R$ 0,01"));
    EXPECT_EQ(Amount::reais(6000), QStringLiteral("R$ 60,00"));
    EXPECT_EQ(Amount::reais(120050), QStringLiteral("R$ 1.200,50"));
    EXPECT_EQ(Amount::reais(999999999), QStringLiteral("R$ 9.999.999,99"));
    EXPECT_EQ(Amount::points(0), QStringLiteral("0"));
    EXPECT_EQ(Amount::points(1200), QStringLiteral("1.200"));
    EXPECT_EQ(Amount::points(120.5), QStringLiteral("120,5"));
    EXPECT_EQ(Amount::points(1199.8), QStringLiteral("1.199,8"));
    // Points are rounded to two decimals and trailing zeros dropped: a third of 1000 becomes
    // 333,33, and 1234567.004 loses its decimals.
    EXPECT_EQ(Amount::points(1000.0 / 3), QStringLiteral("333,33"));
    EXPECT_EQ(Amount::points(1234567.004), QStringLiteral("1.234.567"));
}

} // namespace

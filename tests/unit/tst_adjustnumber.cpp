/*
 * Checks how TParloAdjusteNumber turns typed phone numbers into chat identifiers and shows stored
 * numbers readably. Two tables drive it, and one row becomes one test case; FormatIn rows carry
 * their own settings, while FormatOut runs with the defaults. A FormatIn row without an expected
 * identifier passes only when a Failure with the Portuguese text is thrown, so the language is
 * chosen before the first case runs.
 */
#include "browser/translatorparlo.h"
#include "chat/adjustnumber.h"
#include "common/failure.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct FormatInCase
{
    std::string number;
    // Without a result FormatIn must refuse the number.
    std::optional<std::string> identifier;
    // Rows that leave this out run with the default settings.
    TParloAdjusteNumber settings = {};
};

// The chat identifier of a person: the digits and the individual-chat suffix.
std::string person(const char *digits)
{
    return std::string(digits) + "@c.us";
}

// GoogleTest finds this overload through the namespace of the row type and prints the typed number
// instead of raw bytes.
void PrintTo(const FormatInCase &row, std::ostream *out)
{
    *out << '"' << row.number << '"';
}

class FormatInTest : public ::testing::TestWithParam<FormatInCase>
{
protected:
    // Runs once before the first case; the refusal text compared below depends on this language.
    static void SetUpTestSuite() { TTranslatorParlo().SetTranslator(TL_Portugues_BR); }
};

TEST_P(FormatInTest, MakesTheChatIdentifierOrRefusesTheNumber)
{
    const FormatInCase &row = GetParam();
    const QString number = QString::fromStdString(row.number);
    if (row.identifier) {
        EXPECT_EQ(row.settings.FormatIn(number), QString::fromStdString(*row.identifier));
        return;
    }
    // Only a Failure counts as a refusal: a normal return is recorded as an error, and another
    // exception type leaves the body and fails the case.
    try {
        const QString accepted = row.settings.FormatIn(number);
        ADD_FAILURE() << "accepted as " << accepted.toStdString();
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("Número inválido"));
    }
}

TParloAdjusteNumber withoutAdjusting()
{
    TParloAdjusteNumber settings;
    settings.AutoAdjust = false;
    return settings;
}

// Country code 1, area code 3 digits, local number 7 digits, no extra mobile digit.
TParloAdjusteNumber northAmerican()
{
    TParloAdjusteNumber settings;
    settings.LengthDDI = 1;
    settings.LengthDDD = 3;
    settings.LengthPhone = 7;
    settings.AllowOneDigitMore = false;
    settings.DDIDefault = 1;
    return settings;
}

// With the defaults, (11) 98765-4321 has 11 digits, so 55 goes in front and the suffix is added.
// Thirteen digits already hold a country code, and the text comes back as typed, without suffix.
// Nine digits lack an area code and are refused. In the northAmerican rows 3 + 7 = 10 digits gain
// the 1, and 11 digits pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatInTest,
    ::testing::Values(FormatInCase{"(11) 98765-4321", person("5511987654321")},
                      FormatInCase{"1187654321", person("551187654321")},
                      FormatInCase{person("5511987654321"), person("5511987654321")},
                      FormatInCase{"+55 11 98765-4321", "+55 11 98765-4321"},
                      FormatInCase{"551187654321", "551187654321"},
                      // 55 is an area code too; with no room for a country code it still gets one.
                      FormatInCase{"55987654321", person("5555987654321")},
                      FormatInCase{"5587654321", person("555587654321")},
                      FormatInCase{"98765-4321", std::nullopt}, FormatInCase{"oi", std::nullopt},
                      FormatInCase{"", std::nullopt},
                      FormatInCase{"", std::nullopt, withoutAdjusting()},
                      FormatInCase{"oi", "oi", withoutAdjusting()},
                      FormatInCase{"1187654321", "1187654321", withoutAdjusting()},
                      FormatInCase{"(212) 555-0123", person("12125550123"), northAmerican()},
                      FormatInCase{"212 555 01234", "212 555 01234", northAmerican()},
                      FormatInCase{"555-0123", std::nullopt, northAmerican()}));

struct FormatOutCase
{
    const char *number;
    const char *text;
};

void PrintTo(const FormatOutCase &row, std::ostream *out)
{
    *out << '"' << row.number << '"';
}

class FormatOutTest : public ::testing::TestWithParam<FormatOutCase>
{
};

TEST_P(FormatOutTest, ShowsTheOwnNumberReadably)
{
    EXPECT_EQ(TParloAdjusteNumber().FormatOut(QString::fromUtf8(GetParam().number)),
              QString::fromUtf8(GetParam().text));
}

// 5511987654321 splits into 55, 11, 9, 8765 and 4321. A fourteenth digit stays in the last group,
// and empty input leaves just the fixed characters of the mask.
INSTANTIATE_TEST_SUITE_P(Rows, FormatOutTest,
                         ::testing::Values(FormatOutCase{"551187654321", "+55 (11) 8765-4321"},
                                           FormatOutCase{"5511987654321", "+55 (11) 9.8765-4321"},
                                           // Other lengths fill the mask as far as they go
                                           // and lose no digit.
                                           FormatOutCase{"55111234567", "+55 (11) 1234-567"},
                                           FormatOutCase{"55119876543210", "+55 (11) 9.8765-43210"},
                                           FormatOutCase{"5511", "+55 (11) "},
                                           FormatOutCase{"", "+ () "}));

} // namespace

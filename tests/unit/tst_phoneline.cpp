#include "common/phoneline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = PhoneLine::Kind;

// One chat identifier with the phone reported for it, and the line expected from the two. Parts
// that the line does not have are empty strings.
struct ChatCase
{
    const char *chatId;
    const char *phoneNumber;
    Kind kind;
    // For a Brazilian line this is 55, the area and the local digits joined: 55, 11 and 987654321
    // give 5511987654321.
    const char *international;
    const char *area;
    const char *local;
};

// Shows the inputs of a failing row in the test output instead of the raw contents of the struct.
void PrintTo(const ChatCase &row, std::ostream *out)
{
    *out << row.chatId << " / " << row.phoneNumber;
}

class PhoneLineFromChatTest : public ::testing::TestWithParam<ChatCase>
{
};

// Checks all parts and not just the kind, so a number cut at the wrong place fails even when its
// kind is right.
TEST_P(PhoneLineFromChatTest, ReadsTheLineOrNone)
{
    const ChatCase &row = GetParam();
    const PhoneLine line =
        PhoneLine::fromChat(QString::fromLatin1(row.chatId), QString::fromLatin1(row.phoneNumber));
    EXPECT_EQ(line.kind(), row.kind);
    EXPECT_EQ(line.international(), QString::fromLatin1(row.international));
    EXPECT_EQ(line.area(), QString::fromLatin1(row.area));
    EXPECT_EQ(line.local(), QString::fromLatin1(row.local));
}

// A Brazilian number here has 12 or 13 digits: 55, two for the area, and eight or nine local ones.
// The rows also mark the ends of the accepted length, as 15 digits are still a foreign number
// while 7 and 16 are no phone at all. The form is strict: a space among the digits, text after
// "@c.us" or a reported phone without that ending gives an unknown line instead of a partial
// reading.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, PhoneLineFromChatTest,
    ::testing::Values(
        ChatCase{"5511987654321@c.us", "", Kind::Brazilian, "5511987654321", "11", "987654321"},
        ChatCase{"551187654321@c.us", "", Kind::Brazilian, "551187654321", "11", "87654321"},
        // Other countries are kept whole, also when their digits end like a Brazilian number.
        ChatCase{"442033334444@c.us", "", Kind::Foreign, "442033334444", "", ""},
        ChatCase{"491598765432199@c.us", "", Kind::Foreign, "491598765432199", "", ""},
        // 55 with a length that no Brazilian number has is no Brazilian line either.
        ChatCase{"55119876543@c.us", "", Kind::Foreign, "55119876543", "", ""},
        // A hidden identifier carries no phone; the phone the page reports is used.
        ChatCase{"123456789012345@lid", "", Kind::Unknown, "", "", ""},
        ChatCase{"123456789012345@lid", "5521987654321@c.us", Kind::Brazilian, "5521987654321",
                 "21", "987654321"},
        ChatCase{"123456789012345@lid", "123456789012345@lid", Kind::Unknown, "", "", ""},
        ChatCase{"123456789012345@lid", "5521987654321", Kind::Unknown, "", "", ""},
        // The chat identifier wins over a report that says something else.
        ChatCase{"5511987654321@c.us", "5521987654321@c.us", Kind::Brazilian, "5511987654321", "11",
                 "987654321"},
        ChatCase{"120363012345678901@g.us", "", Kind::Unknown, "", "", ""},
        ChatCase{"status@broadcast", "", Kind::Unknown, "", "", ""},
        ChatCase{"", "", Kind::Unknown, "", "", ""},
        ChatCase{"@c.us", "", Kind::Unknown, "", "", ""},
        ChatCase{"55119876 54321@c.us", "", Kind::Unknown, "", "", ""},
        ChatCase{"5511987654321@c.us.evil", "", Kind::Unknown, "", "", ""},
        ChatCase{"1234567@c.us", "", Kind::Unknown, "", "", ""},
        ChatCase{"5511987654321000@c.us", "", Kind::Unknown, "", "", ""}));

// One number as somebody typed it, with the line expected from it.
struct WrittenCase
{
    const char *text;
    Kind kind;
    const char *area;
    const char *local;
};

void PrintTo(const WrittenCase &row, std::ostream *out)
{
    *out << '"' << row.text << '"';
}

class PhoneLineFromWrittenTest : public ::testing::TestWithParam<WrittenCase>
{
};

// Here the text is free, so the reader has to work out from punctuation, length and area codes
// what the digits mean, unlike with chat identifiers.
TEST_P(PhoneLineFromWrittenTest, RecognisesTheWaysAnErpWritesNumbers)
{
    // The text is decoded as UTF-8 because some rows have digits outside ASCII; the expected
    // values are plain ASCII digits.
    const WrittenCase &row = GetParam();
    const PhoneLine line = PhoneLine::fromWritten(QString::fromUtf8(row.text));
    EXPECT_EQ(line.kind(), row.kind);
    EXPECT_EQ(line.area(), QString::fromLatin1(row.area));
    // Picks the part that carries the digits for this kind, so one column of the table serves
    // both.
    const QString number = row.kind == Kind::Foreign ? line.country() : line.local();
    EXPECT_EQ(number, QString::fromLatin1(row.local));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PhoneLineFromWrittenTest,
    ::testing::Values(WrittenCase{"98123-4567", Kind::LocalOnly, "", "981234567"},
                      WrittenCase{"8123-4567", Kind::LocalOnly, "", "81234567"},
                      WrittenCase{" 3222 1100 ", Kind::LocalOnly, "", "32221100"},
                      WrittenCase{"(17) 98123-4567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"17 98123-4567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"17981234567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"(17) 3222-1100", Kind::Brazilian, "17", "32221100"},
                      WrittenCase{"(017) 98123-4567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"+55 17 98123-4567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"5517981234567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"551732221100", Kind::Brazilian, "17", "32221100"},
                      WrittenCase{"+44 20 3333 4444", Kind::Foreign, "", "442033334444"},
                      WrittenCase{"442033334444", Kind::Foreign, "", "442033334444"},
                      // Ten or eleven digits that are no area code and local number: the
                      // international number of another country written without "+".
                      WrittenCase{"12025550123", Kind::Foreign, "", "12025550123"},
                      // A leading 1 is North America's code, whose numbers have ten digits
                      // after it: nine are no line.
                      WrittenCase{"1098123456", Kind::Unknown, "", ""},
                      WrittenCase{"", Kind::Unknown, "", ""},
                      WrittenCase{"ramal 12", Kind::Unknown, "", ""},
                      WrittenCase{"1234567", Kind::Unknown, "", ""},
                      // An extension is no part of the line; read whole, these digits are
                      // another subscriber's: (32) 2211-0021.
                      WrittenCase{"3222-1100 ramal 21", Kind::LocalOnly, "", "32221100"},
                      WrittenCase{"(17) 3222-1100 r. 21", Kind::Brazilian, "17", "32221100"},
                      WrittenCase{"3222-1100 Ext. 4321", Kind::LocalOnly, "", "32221100"},
                      WrittenCase{"3222-1100x21", Kind::LocalOnly, "", "32221100"},
                      WrittenCase{"3222-1100 #21", Kind::LocalOnly, "", "32221100"},
                      WrittenCase{"3222-1100-21", Kind::LocalOnly, "", "32221100"},
                      WrittenCase{"17 98123-4567-123", Kind::Brazilian, "17", "981234567"},
                      // A hyphen before the last four digits is how numbers are written.
                      WrittenCase{"17-3222-1100", Kind::Brazilian, "17", "32221100"},
                      WrittenCase{"+44 20 3333-4444", Kind::Foreign, "", "442033334444"},
                      WrittenCase{"+44 (0) 20 3333 4444", Kind::Foreign, "", "442033334444"},
                      // Trunk and carrier codes are dialling, not the line.
                      WrittenCase{"0 15 17 98123-4567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"015 17 3222-1100", Kind::Brazilian, "17", "32221100"},
                      WrittenCase{"0xx17 98123-4567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"0xx15 17 3222-1100", Kind::Brazilian, "17", "32221100"},
                      WrittenCase{"+55 (017) 98123-4567", Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"0021 44 20 3333 4444", Kind::Foreign, "", "442033334444"},
                      WrittenCase{"00 21 55 17 98123-4567", Kind::Brazilian, "17", "981234567"},
                      // Digits of any script.
                      WrittenCase{"\xef\xbc\x88\xef\xbc\x91\xef\xbc\x97\xef\xbc\x89"
                                  "\xef\xbc\x99\xef\xbc\x98\xef\xbc\x91\xef\xbc\x92"
                                  "\xef\xbc\x93-\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96"
                                  "\xef\xbc\x97",
                                  Kind::Brazilian, "17", "981234567"},
                      WrittenCase{"\xd9\xa9\xd9\xa8\xd9\xa1\xd9\xa2\xd9\xa3-4567", Kind::LocalOnly,
                                  "", "981234567"},
                      // No such area code: another country's number written without "+".
                      WrittenCase{"56912345678", Kind::Foreign, "", "56912345678"},
                      WrittenCase{"36201234567", Kind::Foreign, "", "36201234567"},
                      WrittenCase{"5978123456", Kind::Foreign, "", "5978123456"},
                      WrittenCase{"2389912345", Kind::Foreign, "", "2389912345"},
                      // In parentheses the digits stand where an area code does: one that is
                      // none is mistyped, not a country's code.
                      WrittenCase{"(20) 3222-1100", Kind::Unknown, "", ""},
                      // A valid area code and number is the Brazilian line.
                      WrittenCase{"6591234567", Kind::Brazilian, "65", "91234567"}));

// One field that may hold several numbers, with the lines expected in the order in which they are
// written.
struct LinesCase
{
    const char *text;
    std::vector<const char *> international; // each line as international digits
};

void PrintTo(const LinesCase &row, std::ostream *out)
{
    *out << '"' << row.text << '"';
}

class PhoneLineLinesInTest : public ::testing::TestWithParam<LinesCase>
{
};

// Compares whole lists, so a missing, extra or misplaced line fails as well as a wrong one.
TEST_P(PhoneLineLinesInTest, EveryNumberOfAFieldIsALine)
{
    const LinesCase &row = GetParam();
    QStringList read;
    // A line without an area is listed by its local digits behind the word "local", so it cannot
    // be mistaken for a line whose area was found.
    for (const PhoneLine &line : PhoneLine::linesIn(QString::fromUtf8(row.text)))
        read.append(line.kind() == Kind::LocalOnly ? QStringLiteral("local ") + line.local()
                                                   : line.international());
    QStringList expected;
    for (const char *line : row.international)
        expected.append(QString::fromLatin1(line));
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PhoneLineLinesInTest,
    ::testing::Values(
        LinesCase{"(17) 98123-4567 / 3222-1100", {"5517981234567", "551732221100"}},
        LinesCase{"(17) 98123-4567; (21) 3222-1100", {"5517981234567", "552132221100"}},
        LinesCase{"98123-4567, 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"(17) 98123-4567 ou 3222-1100", {"5517981234567", "551732221100"}},
        LinesCase{"98123-4567 E +44 20 3333 4444", {"local 981234567", "442033334444"}},
        LinesCase{"3222-1100, ramal 21", {"local 32221100"}},
        LinesCase{"(17) 3222-1100 ramal 21 / 98123-4567", {"551732221100", "5517981234567"}},
        LinesCase{"sem telefone", {}},
        // Several numbers, however they are joined.
        LinesCase{"98123-4567 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567 - 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567\n3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567\t3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567 & 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567 + 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567. 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567 y 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567 or 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"98123-4567 and 3222-1100", {"local 981234567", "local 32221100"}},
        LinesCase{"(17) 98123-4567 \xe2\x80\x94 (21) 3222-1100 \xe2\x80\x94 3333-4444",
                  {"5517981234567", "552132221100", "552133334444"}},
        // The area before a slash, as some ERPs write it; only a whole local number takes it.
        LinesCase{"48/99933-6092", {"5548999336092"}},
        LinesCase{"(48)/3222-1100 / 3222-1101", {"554832221100", "554832221101"}},
        LinesCase{"20/99933-6092", {}}, LinesCase{"48/1234-5678", {}},
        LinesCase{"48/99933-6092 após 18h", {}}, LinesCase{"12/03/1985", {}},
        LinesCase{"17/+44 20 3333 4444", {}},
        // "00" and a country code, without a carrier's.
        LinesCase{"0055 17 98123-4567", {"5517981234567"}},
        LinesCase{"00598 94 123 456", {"59894123456"}},
        LinesCase{"00351 912 345 678", {"351912345678"}},
        // A labelled extension is no part of the line.
        LinesCase{"3126-2698 (x21)", {"local 31262698"}},
        LinesCase{"(17) 3222-1100 (ramal 21)", {"551732221100"}},
        LinesCase{"3222-1100 R-21", {"local 32221100"}},
        LinesCase{"3222-1100 rml 21", {"local 32221100"}},
        // Words without digits are notes.
        LinesCase{"cel: 98123-4567 (comercial)", {"local 981234567"}},
        LinesCase{"98123-4567 whats, 3222-1100 recado", {"local 981234567", "local 32221100"}},
        // Digits no reading accounts for, and values of other kinds, name nobody: read whole,
        // each would be another person's line.
        LinesCase{"98123-4567 após 18h", {}}, LinesCase{"98123-4567 apto 12", {}},
        LinesCase{"1) 98123-4567", {}}, LinesCase{"3222-1100 21", {}},
        LinesCase{"80.135.431/0001-02", {}}, LinesCase{"123.456.789-09", {}},
        LinesCase{"12345678909", {}}, LinesCase{"15015-100", {}}, LinesCase{"12/03/1985", {}},
        LinesCase{"12/03/85", {}}, LinesCase{"25121985", {}}, LinesCase{"(0341) 15-519-1511", {}},
        LinesCase{"0 85 17 98123-4567", {}}, LinesCase{"98123-456", {}},
        LinesCase{"+55 17 98123-4567 21", {}},
        // Two readings that name different lines: two local numbers, or one with an extension.
        LinesCase{"5517.2813 6757-7018", {}}));

struct SoleCase
{
    const char *text;
    const char *line; // international digits, "local " and the local number, or "" for none
};

void PrintTo(const SoleCase &row, std::ostream *out)
{
    *out << '"' << row.text << '"';
}

class PhoneLineSoleLineTest : public ::testing::TestWithParam<SoleCase>
{
};

TEST_P(PhoneLineSoleLineTest, NamesALineOnlyForAFieldThatIsExactlyOne)
{
    const SoleCase &row = GetParam();
    const PhoneLine line = PhoneLine::soleLine(QString::fromUtf8(row.text));
    const QString read = line.kind() == Kind::LocalOnly ? QStringLiteral("local ") + line.local()
                                                        : line.international();
    EXPECT_EQ(read, QString::fromLatin1(row.line));
}

INSTANTIATE_TEST_SUITE_P(
    StaffFields, PhoneLineSoleLineTest,
    ::testing::Values(
        SoleCase{"(17) 3222-1100", "551732221100"}, SoleCase{"+55 17 98123-4567", "5517981234567"},
        SoleCase{"17.3222.1100", "551732221100"}, SoleCase{"3222-1100", "local 32221100"},
        SoleCase{"+44 20 3333 4444", "442033334444"},
        // Dialling codes are part of how one number is written.
        SoleCase{"0 21 17 3222-1100", "551732221100"},
        SoleCase{"+55 (017) 98123-4567", "5517981234567"},
        SoleCase{"017 98123-4567", "5517981234567"},
        // A note, an extension or a second number: no staff line.
        SoleCase{"(17) 3222-1100 (comercial)", ""}, SoleCase{"3126-2698 (x21)", ""},
        SoleCase{"3222-1100 ramal 21", ""}, SoleCase{"3222-1100-21", ""},
        SoleCase{"(17) 3222-1100 / 3222-1101", ""}, SoleCase{"(17) 3222-1100 3222-1101", ""},
        SoleCase{"cel 98123-4567", ""}, SoleCase{"0xx17 3222-1100", ""},
        SoleCase{"80.135.431/0001-02", ""}, SoleCase{"", ""}));

// A chat partner and a stored number, with the shop's area as the context in which the stored
// number is read.
struct SameLineCase
{
    const char *partner; // a chat identifier
    const char *stored;  // as the ERP wrote it
    // Fills in the area for stored numbers that lack one; an empty string means that the shop's
    // area is not known.
    const char *shopArea;
    bool same;
};

void PrintTo(const SameLineCase &row, std::ostream *out)
{
    *out << row.partner << " vs \"" << row.stored << "\" in area " << row.shopArea;
}

class PhoneLineSameLineTest : public ::testing::TestWithParam<SameLineCase>
{
};

// Compares in both directions, because callers should not have to know which argument came from
// the chat and which from the ERP.
TEST_P(PhoneLineSameLineTest, MatchesOnlyTheSameLine)
{
    const SameLineCase &row = GetParam();
    const PhoneLine partner = PhoneLine::fromChat(QString::fromLatin1(row.partner), {});
    const PhoneLine stored = PhoneLine::fromWritten(QString::fromLatin1(row.stored));
    const QString area = QString::fromLatin1(row.shopArea);
    EXPECT_EQ(PhoneLine::sameLine(partner, stored, area), row.same);
    EXPECT_EQ(PhoneLine::sameLine(stored, partner, area), row.same) << "symmetric";
    // Stored numbers are first looked up by their tail, so a pair that matches but has different
    // tails would never reach the comparison. 5511987654321 and 8765-4321, for example, both need
    // the tail 87654321.
    if (row.same) {
        EXPECT_EQ(partner.tail(), stored.tail()) << "the bound candidate filter keeps the row";
    }
}

// Equal endings are not enough for a match. 93333-4444 without its 9 would equal the landline
// 3333-4444, but only mobiles have the two forms. "+44 21 98765-4321" ends in the same eleven
// digits as 5521987654321 and still differs by country. An unknown shop area relaxes the rule only
// for Brazilian partners and numbers stored without an area; a foreign partner still needs the
// whole number. An unknown line on either side matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, PhoneLineSameLineTest,
    ::testing::Values(
        // Without an area code the stored number is the shop's area's.
        SameLineCase{"5511987654321@c.us", "98765-4321", "11", true},
        SameLineCase{"5521987654321@c.us", "98765-4321", "11", false},
        // Both forms of a mobile are one line, whichever way round.
        SameLineCase{"551187654321@c.us", "98765-4321", "11", true},
        SameLineCase{"5511987654321@c.us", "8765-4321", "11", true},
        // A landline takes no ninth digit.
        SameLineCase{"551133334444@c.us", "93333-4444", "11", false},
        SameLineCase{"551133334444@c.us", "3333-4444", "11", true},
        // A stored area code (and country code) must agree.
        SameLineCase{"5521987654321@c.us", "(21) 98765-4321", "11", true},
        SameLineCase{"5511987654321@c.us", "(21) 98765-4321", "11", false},
        SameLineCase{"5521987654321@c.us", "+55 21 98765-4321", "11", true},
        SameLineCase{"5521987654321@c.us", "5521987654321", "11", true},
        SameLineCase{"5521987654321@c.us", "+44 21 98765-4321", "11", false},
        // Other countries match only the same whole number.
        SameLineCase{"442033334444@c.us", "3333-4444", "11", false},
        SameLineCase{"442033334444@c.us", "3333-4444", "", false},
        SameLineCase{"442033334444@c.us", "+442033334444", "11", true},
        SameLineCase{"491598765432199@c.us", "98765-4321", "11", false},
        // Without the shop's area the local digits decide for numbers stored without one.
        SameLineCase{"5521987654321@c.us", "98765-4321", "", true},
        SameLineCase{"5521987654321@c.us", "(11) 98765-4321", "", false},
        SameLineCase{"5511987654321@c.us", "98765-4322", "11", false},
        SameLineCase{"123456789012345@lid", "98765-4321", "11", false},
        SameLineCase{"5511987654321@c.us", "", "11", false}));

// Two digits are not enough to make an area code, and neither is a last digit other than 0: 23 and
// 36 are rejected. The written-number table depends on this, since 36201234567 is foreign only
// because 36 is no area.
TEST(PhoneLineTest, OnlyAreaCodesInUseAreAreaCodes)
{
    for (const char *area : {"11", "17", "21", "55", "61", "99"})
        EXPECT_TRUE(PhoneLine::isAreaCode(QString::fromLatin1(area))) << area;
    // The last entries are wrong in form. "017" is rejected here although "(017) 98123-4567" is
    // read as area 17, so the leading 0 has to be removed before this question is asked.
    for (const char *area :
         {"10", "20", "23", "25", "26", "29", "30", "36", "39", "40", "50",  "52", "56", "57",
          "58", "59", "60", "70", "72", "76", "78", "80", "90", "1",  "017", "",   "a1"})
        EXPECT_FALSE(PhoneLine::isAreaCode(QString::fromLatin1(area))) << area;
}

// Yields the area that the comparison and the stored form take as the shop's. A phone without an
// area, or no phone, gives an empty string, which those methods treat as an unknown area.
TEST(PhoneLineTest, AreaOfTheShopsPhone)
{
    EXPECT_EQ(PhoneLine::areaOf(QStringLiteral("(17) 3222-1100")), QStringLiteral("17"));
    EXPECT_EQ(PhoneLine::areaOf(QStringLiteral("+55 (11) 3333-4444")), QStringLiteral("11"));
    EXPECT_EQ(PhoneLine::areaOf(QStringLiteral("3222-1100")), QString());
    EXPECT_EQ(PhoneLine::areaOf(QString()), QString());
}

TEST(PhoneLineTest, StoredFormCarriesWhatALocalRowWouldLack)
{
    struct Case
    {
        const char *chatId;
        const char *shopAreas; // the registering shop's first, then the chain's other shops'
        int width;
        const char *stored;
    };
    for (const Case &row : {Case{"5511987654321@c.us", "11", 15, "98765-4321"},
                            Case{"551187654321@c.us", "11", 15, "8765-4321"},
                            // Without the shop's area a local number would be nobody's line.
                            Case{"5521987654321@c.us", "", 15, "(21) 98765-4321"},
                            Case{"5521987654321@c.us", "11", 15, "(21) 98765-4321"},
                            Case{"5521987654321@c.us", "11", 14, "(21)98765-4321"},
                            Case{"5521987654321@c.us", "11", 11, "21987654321"},
                            // The old 8-digit form of the mobile is the same line.
                            Case{"5521987654321@c.us", "11", 10, "2187654321"},
                            Case{"5511987654321@c.us", "11", 8, "87654321"},
                            Case{"552132221100@c.us", "11", 10, "2132221100"},
                            Case{"442033334444@c.us", "11", 15, "+442033334444"},
                            Case{"491598765432199@c.us", "11", 15, "491598765432199"},
                            Case{"491598765432199@c.us", "11", 0, "+491598765432199"},
                            // A shop of another area would read a local number as its own.
                            Case{"5511987654321@c.us", "11,21", 15, "(11) 98765-4321"},
                            Case{"5511987654321@c.us", "11,21", 10, "1187654321"},
                            Case{"5511987654321@c.us", ",21", 15, "(11) 98765-4321"},
                            Case{"5521987654321@c.us", "11,21", 15, "(21) 98765-4321"},
                            Case{"5511987654321@c.us", "11,11", 15, "98765-4321"},
                            Case{"442033334444@c.us", "11,21", 15, "+442033334444"}}) {
        const PhoneLine line = PhoneLine::fromChat(QString::fromLatin1(row.chatId), {});
        const QStringList areas = QString::fromLatin1(row.shopAreas).split(QLatin1Char(','));
        const QString stored = line.storedForm(areas, row.width);
        EXPECT_EQ(stored, QString::fromLatin1(row.stored)) << row.chatId << " " << row.shopAreas;
        for (const QString &area : areas) {
            EXPECT_TRUE(PhoneLine::sameLine(line, PhoneLine::fromWritten(stored), area))
                << row.chatId << " reads back as the same line in area " << area.toStdString();
        }
    }
}

// A form that does not fit, or that would read back as another line, is never stored: a row
// with it would be found by nobody, or answer a stranger.
TEST(PhoneLineTest, NoStoredFormWhenNoneFitsAndReadsBack)
{
    const auto stored = [](const char *chatId, int width) {
        return PhoneLine::fromChat(QString::fromLatin1(chatId), {})
            .storedForm({QStringLiteral("17")}, width);
    };
    EXPECT_EQ(stored("5521987654321@c.us", 9), QString());
    EXPECT_EQ(stored("5521932221100@c.us", 10), QString()) << "no old form: 3222 is no mobile";
    // Bare, these ten digits read as (47) 9123-4567: only the "+" form is this line.
    EXPECT_EQ(stored("4791234567@c.us", 11), QStringLiteral("+4791234567"));
    EXPECT_EQ(stored("4791234567@c.us", 10), QString());
}

TEST(PhoneLineTest, BothFormsOfAMobileShareOneClaim)
{
    const auto lock = [](const char *id) {
        return PhoneLine::fromChat(QString::fromLatin1(id), {}).claimKey();
    };
    EXPECT_EQ(lock("551187654321@c.us"), lock("5511987654321@c.us"));
    EXPECT_NE(lock("5511987654321@c.us"), lock("5521987654321@c.us"));
    EXPECT_NE(lock("442033334444@c.us"), lock("554433334444@c.us"));
    EXPECT_LE(lock("491598765432199@c.us").size(), 20) << "the claims' key column";
}

} // namespace

// One key per line: a mobile's older chat without its ninth digit and its newer one agree.
TEST(PhoneLineFullInternational, IsOneFormForEveryWayOfWritingTheLine)
{
    const struct
    {
        const char *international;
        const char *full;
    } rows[] = {
        {"551987654321", "5519987654321"},
        {"5519987654321", "5519987654321"},
        {"551932221100", "551932221100"},
        {"442033334444", "442033334444"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PhoneLine::fromInternational(QString::fromLatin1(row.international))
                      .fullInternational(),
                  QString::fromLatin1(row.full))
            << row.international;
}

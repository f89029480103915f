#include "common/phoneline.h"

#include <gtest/gtest.h>

namespace {

using Kind = PhoneLine::Kind;

struct ChatCase
{
    const char *chatId;
    const char *phoneNumber;
    Kind kind;
    const char *international;
    const char *area;
    const char *local;
};

void PrintTo(const ChatCase &row, std::ostream *out)
{
    *out << row.chatId << " / " << row.phoneNumber;
}

class PhoneLineFromChatTest : public ::testing::TestWithParam<ChatCase>
{
};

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

TEST_P(PhoneLineFromWrittenTest, RecognisesTheWaysAnErpWritesNumbers)
{
    const WrittenCase &row = GetParam();
    const PhoneLine line = PhoneLine::fromWritten(QString::fromUtf8(row.text));
    EXPECT_EQ(line.kind(), row.kind);
    EXPECT_EQ(line.area(), QString::fromLatin1(row.area));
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
                      WrittenCase{"1098123456", Kind::Foreign, "", "1098123456"},
                      WrittenCase{"", Kind::Unknown, "", ""},
                      WrittenCase{"ramal 12", Kind::Unknown, "", ""},
                      WrittenCase{"1234567", Kind::Unknown, "", ""}));

struct SameLineCase
{
    const char *partner; // a chat identifier
    const char *stored;  // as the ERP wrote it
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

TEST_P(PhoneLineSameLineTest, MatchesOnlyTheSameLine)
{
    const SameLineCase &row = GetParam();
    const PhoneLine partner = PhoneLine::fromChat(QString::fromLatin1(row.partner), {});
    const PhoneLine stored = PhoneLine::fromWritten(QString::fromLatin1(row.stored));
    const QString area = QString::fromLatin1(row.shopArea);
    EXPECT_EQ(PhoneLine::sameLine(partner, stored, area), row.same);
    EXPECT_EQ(PhoneLine::sameLine(stored, partner, area), row.same) << "symmetric";
    if (row.same) {
        EXPECT_EQ(partner.tail(), stored.tail()) << "the bound candidate filter keeps the row";
    }
}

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
        const char *shopArea;
        int width;
        const char *stored;
    };
    for (const Case &row : {Case{"5511987654321@c.us", "11", 15, "98765-4321"},
                            Case{"551187654321@c.us", "11", 15, "8765-4321"},
                            Case{"5521987654321@c.us", "", 15, "98765-4321"},
                            Case{"5521987654321@c.us", "11", 15, "(21) 98765-4321"},
                            Case{"5521987654321@c.us", "11", 14, "21987654321"},
                            Case{"442033334444@c.us", "11", 15, "+442033334444"},
                            Case{"491598765432199@c.us", "11", 15, "491598765432199"},
                            Case{"491598765432199@c.us", "11", 0, "+491598765432199"}}) {
        const PhoneLine line = PhoneLine::fromChat(QString::fromLatin1(row.chatId), {});
        const QString area = QString::fromLatin1(row.shopArea);
        const QString stored = line.storedForm(area, row.width);
        EXPECT_EQ(stored, QString::fromLatin1(row.stored)) << row.chatId;
        EXPECT_TRUE(PhoneLine::sameLine(line, PhoneLine::fromWritten(stored), area))
            << row.chatId << " reads back as the same line";
    }
}

TEST(PhoneLineTest, BothFormsOfAMobileShareOneLockName)
{
    const auto lock = [](const char *id) {
        return PhoneLine::fromChat(QString::fromLatin1(id), {}).lockName();
    };
    EXPECT_EQ(lock("551187654321@c.us"), lock("5511987654321@c.us"));
    EXPECT_NE(lock("5511987654321@c.us"), lock("5521987654321@c.us"));
    EXPECT_NE(lock("442033334444@c.us"), lock("554433334444@c.us"));
    EXPECT_LE(lock("491598765432199@c.us").size(), 64) << "MariaDB's limit for lock names";
}

} // namespace

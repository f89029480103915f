#include "erp/phoneindex.h"

#include <gtest/gtest.h>

namespace {

// A stored phone is a candidate for a tail when one of the lines its field holds ends with it.
TEST(PhoneIndexTest, StoredPhonesAreCandidatesExactlyWhenOneOfTheirLinesEndsWithTheTail)
{
    struct Case
    {
        const char *stored;
        const char *tail;
        bool candidate;
    };
    const Case cases[] = {
        {"98123-4567", "81234567", true},
        {"(17) 98123-4567", "81234567", true},
        {"+55 17 98123-4567", "81234567", true},
        {"8123-4567", "81234567", true},
        {"8123-4568", "81234567", false},
        {"98123-4567 ", "81234567", true},
        {"3222-110", "03222110", false}, // no line at all
        {"", "", false},
        {"sem telefone", "81234567", false},
        {"98123-456\xd9\xa7", "81234567", true}, // an Arabic-Indic seven
        // An extension is no part of the line, and read whole it would be another's.
        {"3222-1100 ramal 21", "32221100", true},
        {"3222-1100 ramal 21", "22110021", false},
        // Each number of a field is a line.
        {"(17) 98123-4567 / 3222-1100", "81234567", true},
        {"(17) 98123-4567 / 3222-1100", "32221100", true},
    };
    for (const Case &row : cases) {
        PhoneIndex index;
        index.add(7, QString::fromUtf8(row.stored));
        index.finish();
        const std::vector<int> expected = row.candidate ? std::vector<int>{7} : std::vector<int>{};
        EXPECT_EQ(index.candidates(QString::fromLatin1(row.tail)), expected)
            << row.stored << " / " << row.tail;
    }
}

TEST(PhoneIndexTest, TailsThatNoStoredPhoneCanEndWithFindNothing)
{
    PhoneIndex index;
    index.add(1, QStringLiteral("98123-4567"));
    index.finish();
    for (const QString &tail : {QStringLiteral("981234567"), QStringLiteral("8123456x"),
                                QString::fromUtf8("8123456\xd9\xa7")})
        EXPECT_TRUE(index.candidates(tail).empty()) << tail.toStdString();
}

TEST(PhoneIndexTest, CandidatesComeLowestCodeFirstAndOnce)
{
    PhoneIndex index;
    index.add(30, QStringLiteral("98765-4321"));
    index.add(30, QStringLiteral("(11) 98765-4321"));
    index.add(4, QStringLiteral("8765-4321"));
    index.add(12, QStringLiteral("1111-2222"));
    index.finish();
    index.add(50, QStringLiteral("+55 21 8765-4321"));
    index.add(2, QStringLiteral("8765-4321"));
    EXPECT_EQ(index.candidates(QStringLiteral("87654321")), (std::vector<int>{2, 4, 30, 50}));
    EXPECT_EQ(index.highestCode(), 50);
}

// A fresh reading replaces the index; the rows read after the old one looked, and which the
// fresh one did not see, stay candidates.
TEST(PhoneIndexTest, AFreshReadingKeepsOnlyTheOlderIndexsNewerRows)
{
    PhoneIndex older;
    older.add(1, QStringLiteral("1111-1111"));
    older.finish();
    older.add(8, QStringLiteral("2222-2222"));
    older.add(9, QStringLiteral("3333-3333"));

    PhoneIndex fresh;
    fresh.add(1, QStringLiteral("4444-4444")); // the phone changed meanwhile
    fresh.add(8, QStringLiteral("2222-2222"));
    fresh.finish();
    fresh.keepNewerRowsOf(older);

    EXPECT_TRUE(fresh.candidates(QStringLiteral("11111111")).empty());
    EXPECT_EQ(fresh.candidates(QStringLiteral("44444444")), std::vector<int>{1});
    EXPECT_EQ(fresh.candidates(QStringLiteral("22222222")), std::vector<int>{8});
    EXPECT_EQ(fresh.candidates(QStringLiteral("33333333")), std::vector<int>{9});
    EXPECT_EQ(fresh.highestCode(), 9);
}

} // namespace

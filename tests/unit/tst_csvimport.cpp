/*
 * Checks the import of semicolon-separated text: the first line gives the columns, the later ones
 * the records. The table test imports each text into a fresh TCSVImport and reads every named
 * field back by record and column. Separate tests cover lookup failures, the state after a failed
 * import and the line splitting.
 */
#include "browser/csvimport.h"
#include "common/failure.h"

#include <gtest/gtest.h>

namespace {

struct ImportCase
{
    const char *name;
    QString text;
    bool ok;
    QStringList columns;
    QList<QStringList> records;
};

// GoogleTest finds this overload through the namespace of ImportCase and prints the row's name
// instead of its raw bytes.
void PrintTo(const ImportCase &row, std::ostream *out)
{
    *out << row.name;
}

class ImportTest : public ::testing::TestWithParam<ImportCase>
{
};

TEST_P(ImportTest, ReadsColumnsAndRecords)
{
    const ImportCase &row = GetParam();
    TCSVImport csv;
    ASSERT_EQ(csv.ImportarCSV_viaTexto(row.text), row.ok);
    EXPECT_EQ(csv.Campos(), row.columns);
    // This must be an ASSERT: with fewer records than expected, the loop below would ask for
    // records that do not exist.
    ASSERT_EQ(csv.RecordCount(), row.records.size());
    for (qsizetype r = 0; r < row.records.size(); ++r) {
        for (qsizetype c = 0; c < row.columns.size(); ++c) {
            // FieldByName refuses an empty name, so a nameless column cannot be read back. For
            // "a;;b" with "1;2;3" only 1 and 3 are compared.
            if (row.columns.at(c).isEmpty())
                continue;
            EXPECT_EQ(csv.FieldByName(r, row.columns.at(c)), row.records.at(r).at(c))
                << "record " << r << ", column " << c;
        }
    }
}

// 150 characters, of which the row using it expects the first 100 back.
const QString kLong = QString(150, QLatin1Char('x'));

// The lambda at the end turns each row's name into part of the test name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ImportTest,
    ::testing::Values(
        ImportCase{"OneRecord", "a;b;c\r\n1;2;3", true, {"a", "b", "c"}, {{"1", "2", "3"}}},
        ImportCase{
            "EmptyFieldInTheMiddle", "a;b;c\r\n1;;3", true, {"a", "b", "c"}, {{"1", "", "3"}}},
        ImportCase{"SeveralEmptyFieldsInARow",
                   "a;b;c;d\n1;;;4",
                   true,
                   {"a", "b", "c", "d"},
                   {{"1", "", "", "4"}}},
        ImportCase{"LeadingBlanksOfNamesSkippedValuesTrimmed",
                   "  a; b;\tc\n 1 ;\t2\t; 3",
                   true,
                   {"a", "b", "c"},
                   {{"1", "2", "3"}}},
        ImportCase{"QuotedNamesHoldTheSeparatorAndQuotes",
                   "\"x;y\";\"say \"\"hi\"\"\";z\n1;2;3",
                   true,
                   {"x;y", "say \"hi\"", "z"},
                   {{"1", "2", "3"}}},
        ImportCase{"ExtraValuesIgnored", "a;b\n1;2;3", true, {"a", "b"}, {{"1", "2"}}},
        ImportCase{"MissingValuesStayEmpty", "a;b;c\n1", true, {"a", "b", "c"}, {{"1", "", ""}}},
        ImportCase{"EveryFurtherLineIsARecord", "a\r1\n2\r\n3", true, {"a"}, {{"1"}, {"2"}, {"3"}}},
        ImportCase{"HeaderOnly", "a;b\r\n", true, {"a", "b"}, {}},
        ImportCase{"LongValuesCutToTheColumnSize", "a\n" + kLong, true, {"a"}, {{kLong.left(100)}}},
        ImportCase{"ColumnWithoutName", "a;;b\n1;2;3", true, {"a", "", "b"}, {{"1", "2", "3"}}},
        ImportCase{"NoLines", "", false, {}, {}},
        ImportCase{"RepeatedColumn", "Version;b;VERSION\n1;2;3", false, {}, {}}),
    [](const ::testing::TestParamInfo<ImportCase> &info) { return info.param.name; });

TEST(ImportTest, ColumnsAreFoundWithoutRegardToCaseAndMissingOnesFail)
{
    TCSVImport csv;
    ASSERT_TRUE(csv.ImportarCSV_viaTexto(QStringLiteral("Version_JS;Other\n1.0;x")));
    EXPECT_EQ(csv.FieldByName(0, QStringLiteral("version_js")), QStringLiteral("1.0"));
    EXPECT_THROW(csv.FieldByName(0, QStringLiteral("Version_CEF4Min")), Failure);
    // The text has one record, so index 1 is the first one out of range.
    EXPECT_THROW(csv.FieldByName(1, QStringLiteral("Other")), Failure);
    EXPECT_THROW(csv.FieldByName(0, QString()), Failure);
}

// The second text fails on its repeated column after a good import, and must clear the columns and
// records of the first.
TEST(ImportTest, AFailedImportLeavesNothingOfTheEarlierOne)
{
    TCSVImport csv;
    ASSERT_TRUE(csv.ImportarCSV_viaTexto(QStringLiteral("a;b\n1;2")));
    EXPECT_FALSE(csv.ImportarCSV_viaTexto(QStringLiteral("a;a\n1;2")));
    EXPECT_TRUE(csv.Campos().isEmpty());
    EXPECT_EQ(csv.RecordCount(), 0);
}

// "\r\n" counts as one break, and a break ends a line rather than starting another: "a\n\n" is "a"
// and an empty line, "\n" is one empty line, and empty text has no line at all.
TEST(SplitTextLinesTest, EndsLinesAtEveryKindOfBreakButNotAfterTheLast)
{
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\n")), QStringList{"a"});
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\n\n")), (QStringList{"a", ""}));
    EXPECT_EQ(SplitTextLines(QStringLiteral("\n")), QStringList{""});
    EXPECT_TRUE(SplitTextLines(QString()).isEmpty());
}

} // namespace

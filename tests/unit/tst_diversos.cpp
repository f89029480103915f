/*
 * Checks a set of independent text helpers and an event-delivering wait. Version comparison and
 * data URI prefixes run from parameter tables, the others from plain tests with their rows inside.
 * The JSON tests belong together: the repair of lone surrogate escapes is tested alone, and then
 * PrettyJSON must show the same replacement character in its output.
 */
#include "common/failure.h"
#include "report/diversos.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

namespace {

struct VersionCase
{
    const char *required;
    const char *own;
    bool compatible;
};

// The quotes keep an empty version visible in a failure message.
void PrintTo(const VersionCase &row, std::ostream *out)
{
    *out << "required \"" << row.required << "\", own \"" << row.own << '"';
}

class VersionTest : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionTest, OwnVersionMustNotBeLowerThanTheRequiredOne)
{
    EXPECT_EQ(VerificaCompatibilidadeVersao(QString::fromUtf8(GetParam().required),
                                            QString::fromUtf8(GetParam().own)),
              GetParam().compatible);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VersionTest,
    ::testing::Values(VersionCase{"3.2.0.0", "3.2.0.0", true},
                      VersionCase{"3.2.0.1", "3.2.0.0", false},
                      VersionCase{"3.1.9.9", "3.2.0.0", true},
                      VersionCase{"78,3,0", "78.3.0", true}, VersionCase{"78,3,1", "78.3.0", false},
                      // Each part counts as its first three digits, padded with zeros.
                      VersionCase{"3.10", "3.9", true}, VersionCase{"3.9", "3.10", false},
                      VersionCase{"1234", "123", true},
                      // Fewer parts give a shorter, smaller number.
                      VersionCase{"4.0", "3.2.0.0", true}, VersionCase{"3..2", "3.2", true},
                      // Unreadable versions count as zero.
                      VersionCase{"", "", true}, VersionCase{"beta", "1.0", true},
                      VersionCase{"1.0", "beta", false},
                      VersionCase{"1.2.3.4.5.6.7", "0.1", true}));

struct PrefixCase
{
    const char *fileName;
    const char *prefix;
};

void PrintTo(const PrefixCase &row, std::ostream *out)
{
    *out << '"' << row.fileName << '"';
}

class DataUriPrefixTest : public ::testing::TestWithParam<PrefixCase>
{
};

TEST_P(DataUriPrefixTest, PicturesAreImagesAndEverythingElseAnApplication)
{
    EXPECT_EQ(StrExtFile_Base64Type(QString::fromUtf8(GetParam().fileName)),
              QString::fromUtf8(GetParam().prefix));
}

// The extension is what follows the last dot, in lower case: "backup.tar.gz" gives gz. A name
// without a dot has an empty extension, which must not match a picture kind even though an empty
// text occurs in every text.
INSTANTIATE_TEST_SUITE_P(
    Rows, DataUriPrefixTest,
    ::testing::Values(PrefixCase{"foto.JPG", "data:image/jpg;base64,"},
                      PrefixCase{"C:/fotos/loja.jpeg", "data:image/jpeg;base64,"},
                      PrefixCase{"mapa.PNG", "data:image/png;base64,"},
                      PrefixCase{"icone.ico", "data:image/ico;base64,"},
                      PrefixCase{"scan.tif", "data:image/tif;base64,"},
                      // "tiff" does not occur in any picture kind's name.
                      PrefixCase{"scan.tiff", "data:application/tiff;base64,"},
                      PrefixCase{"nota.pdf", "data:application/pdf;base64,"},
                      PrefixCase{"backup.tar.gz", "data:application/gz;base64,"},
                      PrefixCase{"semextensao", "data:application/;base64,"}));

// "result" stays before "name"; a QJsonObject would sort its keys and swap them. Letters outside
// ASCII are written as they are, not as escapes.
TEST(PrettyJsonTest, LaysOutAnObjectWithFourBlanksKeepingItsOrder)
{
    EXPECT_EQ(PrettyJSON(QStringLiteral("{\"result\":[1,{\"x\":null}],\"name\":\"ação\"}")),
              QStringLiteral("{\n"
                             "    \"result\": [\n"
                             "        1,\n"
                             "        {\n"
                             "            \"x\": null\n"
                             "        }\n"
                             "    ],\n"
                             "    \"name\": \"ação\"\n"
                             "}"));
    EXPECT_EQ(PrettyJSON(QStringLiteral("{}")), QStringLiteral("{}"));
}

// "{} {}" shows that text after a complete object is refused too, and "{\"a\":" that a truncated
// one is.
TEST(PrettyJsonTest, RefusesAnythingButAnObject)
{
    for (const char *text : {"", "[1,2]", "\"texto\"", "42", "{\"a\":", "{} {}", "CONSOLE"})
        EXPECT_THROW(PrettyJSON(QString::fromUtf8(text)), Failure) << text;
}

TEST(LoneSurrogateTest, EscapedLoneHalvesBecomeTheReplacementCharacterAndNothingElseChanges)
{
    const struct
    {
        const char *json;
        const char *repaired;
    } rows[] = {
        {R"({"a":"x\ud800y"})", R"({"a":"x\ufffdy"})"},
        {R"({"a":"\uDC00"})", R"({"a":"\ufffd"})"},
        // A complete pair, in either letter case, is an emoji and stays.
        {R"({"a":"\ud83d\ude00 \uD83D\uDE00"})", R"({"a":"\ud83d\ude00 \uD83D\uDE00"})"},
        // A high half before a complete pair, and a low half after one.
        {R"({"a":"\ud800\ud83d\ude00\ude00"})", R"({"a":"\ufffd\ud83d\ude00\ufffd"})"},
        // An escaped backslash before "ud800" is text, not an escape.
        {R"({"a":"\\ud800"})", R"({"a":"\\ud800"})"},
        {R"({"a":"\\\ud800"})", R"({"a":"\\\ufffd"})"},
        // Other escapes, broken escapes and a backslash at the very end are not touched.
        {R"({"a":"\u00e9\n\""})", R"({"a":"\u00e9\n\""})"},
        {R"({"a":"\ud8)", R"({"a":"\ud8)"},
        {R"({"a":"\ud80g"})", R"({"a":"\ud80g"})"},
        {"\\", "\\"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ReplaceLoneSurrogateEscapes(QString::fromUtf8(row.json)),
                  QString::fromUtf8(row.repaired))
            << row.json;
}

// The output holds the character U+FFFD itself, not its escape, because the text is decoded before
// it is laid out.
TEST(PrettyJsonTest, LaysOutAnObjectWithALoneSurrogate)
{
    EXPECT_EQ(PrettyJSON(QStringLiteral(R"({"a":"\udc00"})")),
              QStringLiteral("{\n    \"a\": \"\uFFFD\"\n}"));
}

// QChar::isDigit would also accept the Arabic-Indic and full-width threes, so the filter has to
// compare with 0 to 9.
TEST(DigitsTest, KeepsOnlyTheDecimalDigitsInOrder)
{
    const struct
    {
        const char *text;
        const char *digits;
    } rows[] = {
        {"+55 (11) 98765-4321", "5511987654321"},
        {"sem números", ""},
        {"", ""},
        // Digits of other scripts are not phone digits.
        {"٣ and ３ and 7", "7"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TrazApenasNumeros(QString::fromUtf8(row.text)), QString::fromUtf8(row.digits))
            << row.text;
}

// The queued call is posted to the application object and runs only when events are processed, so
// a zero wait must still process them once. The test needs an existing QCoreApplication.
TEST(SleepNoFreezeTest, ZeroWaitReturnsAndStillDeliversPendingEvents)
{
    bool delivered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&delivered] { delivered = true; }, Qt::QueuedConnection);

    SleepNoFreeze(0);

    EXPECT_TRUE(delivered);
}

} // namespace

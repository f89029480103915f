/*
 * Checks the console log byte by byte: the layout of entries, the hourly files, the hiding of
 * message texts, the removal of old files and the daily limit. LogAdd takes its folder, switches
 * and clock from the configuration GlobalCEFApp points to, so ConsoleLogTest sets that pointer
 * before a test and clears it afterwards. The limit tests pass their settings straight to a
 * ConsoleLogWriter instead, which lets them use a small limit and replace the writer as a restart
 * would.
 */
#include "browser/cefconfig.h"
#include "report/consolelog.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace {

class ConsoleLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config.SetClock([this] { return now; });
        // This also creates the folder. LogAdd does not, as MissingFolderIsSwallowed shows, so
        // without this call nothing would be written.
        config.SetLogConsole(logFolder());
        config.SetLogConsoleActive(true);
        // GlobalCEFApp is a plain pointer to a member of this fixture; TearDown must clear it, or
        // it would point to a destroyed object.
        GlobalCEFApp = &config;
    }
    void TearDown() override { GlobalCEFApp = nullptr; }

    // The slash at the end is needed because file names are appended directly.
    QString logFolder() const { return dir.filePath(QStringLiteral("log/")); }
    // The stamp is year, month, day and hour, so 3 May 2024 after 14:00 is "240503_14".
    QByteArray logFile(const char *stamp) const
    {
        return readWholeFile(logFolder() + QStringLiteral("ConsoleMessage%1.log").arg(stamp));
    }
    QStringList logFiles() const
    {
        return QDir(logFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    // Declared after dir because members are built in order and this one needs the folder's path.
    TCEFConfig config{dir.path()};
    QDateTime now{QDate(2024, 5, 3), QTime(14, 5, 9)};
};

TEST_F(ConsoleLogTest, EntryWithHeaderGoesToTheHoursFile)
{
    LogAdd(QStringLiteral("{\n    \"result\": []\n}"), QStringLiteral("TChatList"));

    EXPECT_EQ(logFiles(), QStringList{QStringLiteral("ConsoleMessage240503_14.log")});
    // An entry begins with its line break and ends without one. With a header, the text starts on
    // a line of its own, and line breaks inside it are kept as they are.
    EXPECT_EQ(logFile("240503_14"),
              QByteArray("\r\n[03/05/24 14:05:09 - TChatList]  \r\n{\n    \"result\": []\n}"));
}

TEST_F(ConsoleLogTest, EntryWithoutHeaderKeepsTheTextOnTheTimeLine)
{
    LogAdd(QStringLiteral("Versao TParlo: 3.2.0.0"));
    // Without a header there is no break after the time; the text follows the bracket after two
    // spaces.
    EXPECT_EQ(logFile("240503_14"), QByteArray("\r\n[03/05/24 14:05:09]  Versao TParlo: 3.2.0.0"));
}

TEST_F(ConsoleLogTest, RawConsoleLineStandsApart)
{
    LogAdd(QStringLiteral("{\"name\":\"getMe\"}"), QStringLiteral("CONSOLE"));
    LogAdd(QStringLiteral("x"), QStringLiteral("console"));

    // The header CONSOLE gets a second line break in front. The comparison respects letter case,
    // so "console" is laid out like other headers.
    EXPECT_EQ(logFile("240503_14"), QByteArray("\r\n\r\n[03/05/24 14:05:09 - CONSOLE]  \r\n"
                                               "{\"name\":\"getMe\"}"
                                               "\r\n[03/05/24 14:05:09 - console]  \r\nx"));
}

TEST_F(ConsoleLogTest, EntriesAppendWithinAnHourAndStartANewFileAfterIt)
{
    // One second separates the last two entries, yet hour, day and year all change, so the file
    // name must follow each of them.
    now = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
    LogAdd(QStringLiteral("um"));
    LogAdd(QStringLiteral("dois"));
    now = QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0));
    LogAdd(QStringLiteral("três"));

    EXPECT_EQ(logFile("241231_23"),
              QByteArray("\r\n[31/12/24 23:59:59]  um\r\n[31/12/24 23:59:59]  dois"));
    EXPECT_EQ(logFile("250101_00"), QByteArray("\r\n[01/01/25 00:00:00]  tr?s"));
}

TEST_F(ConsoleLogTest, TextOutsideAsciiBecomesQuestionMarks)
{
    LogAdd(QStringLiteral("Ação 😀 ok"), QStringLiteral("Seção"));
    // One question mark stands for each UTF-16 unit outside ASCII: an accented letter gives one,
    // the emoji two. The header is treated the same way.
    EXPECT_EQ(logFile("240503_14"), QByteArray("\r\n[03/05/24 14:05:09 - Se??o]  \r\nA??o ?? ok"));
}

TEST_F(ConsoleLogTest, WritesNothingWhenSwitchedOff)
{
    // Three independent ways to be off: no configuration, the switch, and an empty folder setting.
    const std::function<void()> switchOff[] = {
        [] { GlobalCEFApp = nullptr; },
        [this] { config.SetLogConsoleActive(false); },
        [this] { config.SetLogConsole({}); },
    };
    for (const auto &off : switchOff) {
        // Undoes the previous round, so that exactly one cause is in effect each time.
        SetUp();
        off();
        LogAdd(QStringLiteral("nada"), QStringLiteral("TChatList"));
        EXPECT_TRUE(logFiles().isEmpty()) << logFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(ConsoleLogTest, MissingFolderIsSwallowed)
{
    ASSERT_TRUE(QDir(logFolder()).removeRecursively());
    // A log that cannot be written must not disturb the caller, and the folder is not brought back
    // either.
    EXPECT_NO_THROW(LogAdd(QStringLiteral("perdido"), QStringLiteral("TChatList")));
    EXPECT_FALSE(QDir(logFolder()).exists());
}

// Without the setting, a report keeps its shape, identifiers and lengths; no message text, no
// pass phrase typed by the shop's administrator.
TEST_F(ConsoleLogTest, MessageBodiesAreLengthsUnlessTheSettingAsksForThem)
{
    // The value of "result" is itself JSON kept as text, which is why its quotes are escaped.
    // Message bodies have to be found inside that inner text too.
    const QString report =
        QStringLiteral(R"({"name":"getUnreadMessages","result":"[{\"id\":\"5511987654321@c.us\",)"
                       R"(\"messages\":[{\"id\":\"m1\",\"body\":\"senha ABC123\",\"t\":5}]}]"})");
    // Lengths count characters, not bytes: "olá" gives 3. Text under a header that is not JSON is
    // replaced as a whole, here 21 characters, while a line without a header is the program's own
    // and stays readable.
    const struct
    {
        QString text;
        QString header;
        QByteArray expected;
    } rows[] = {
        {report, QStringLiteral("CONSOLE"),
         R"({"name":"getUnreadMessages","result":"[{\"id\":\"5511987654321@c.us\",)"
         R"(\"messages\":[{\"id\":\"m1\",\"body\":\"<12 caracteres>\",\"t\":5}]}]"})"},
        {QStringLiteral("{\n    \"body\": \"olá\",\n    \"id\": \"m1\"\n}"),
         QStringLiteral("TChatList"),
         "{\n    \"body\": \"<3 caracteres>\",\n    \"id\": \"m1\"\n}"},
        {QStringLiteral("texto solto da página"), QStringLiteral("CONSOLE IGNORADO"),
         "<21 caracteres>"},
        {QStringLiteral("Versao TParlo: 3.2.0.0"), QString(), "Versao TParlo: 3.2.0.0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        for (const bool bodies : {false, true}) {
            // Removed so that each round's file holds a single entry.
            QFile::remove(logFolder() + QStringLiteral("ConsoleMessage240503_14.log"));
            config.SetLogConsoleBodies(bodies);
            LogAdd(row.text, row.header);
            const QByteArray logged = logFile("240503_14");
            // With bodies switched on the text is logged as it came, apart from "á", the one
            // character in these rows outside ASCII.
            const QByteArray expected =
                bodies ? QString(row.text).replace(QChar(0xE1), QLatin1Char('?')).toLatin1()
                       : row.expected;
            EXPECT_TRUE(logged.endsWith(expected)) << logged.constData();
        }
    }
}

// A customer's message of 20 000 "[" and as many "]" overflowed the stack when the log took
// message texts apart as JSON, and since the message stayed unread the program crashed again
// at every start. Texts are never read as JSON, and nothing deeper than the records is.
TEST_F(ConsoleLogTest, DeeplyNestedTextsAreLoggedWithoutBeingTakenApart)
{
    // 20000 opening and 20000 closing brackets are valid JSON, so nothing but the depth makes this
    // text special. It is 40000 characters long, the number expected below.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const nlohmann::ordered_json chats = nlohmann::ordered_json::array(
        {{{"id", "5511987654321@c.us"},
          {"messages", nlohmann::ordered_json::array({{{"id", "m1"}, {"body", deep}}})}}});
    // dump() turns the chats into text, as in a real report. The deep text then appears at three
    // places: as a message body, as the result, and as the whole line.
    const nlohmann::ordered_json report = {{"name", "getUnreadMessages"}, {"result", chats.dump()}};
    const nlohmann::ordered_json deepResult = {{"name", "getUnreadMessages"}, {"result", deep}};
    const struct
    {
        std::string line;
        QByteArray expected;
    } rows[] = {
        {report.dump(), R"(body\":\"<40000 caracteres>)"},
        {deepResult.dump(), R"("result":"<40000 caracteres>")"},
        {deep, "<40000 caracteres>"},
    };
    config.SetLogConsoleBodies(false);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.expected.constData());
        QFile::remove(logFolder() + QStringLiteral("ConsoleMessage240503_14.log"));
        LogAdd(QString::fromStdString(row.line), QStringLiteral("CONSOLE"));
        const QByteArray logged = logFile("240503_14");
        // The output on failure is cut to 300 bytes, since an unmasked line would be some 40000
        // long.
        EXPECT_TRUE(logged.contains(row.expected)) << logged.left(300).constData();
    }
}

TEST_F(ConsoleLogTest, FilesAreOwnerOnlyAndOldOnesGoAfterTheRetention)
{
    // Ninety days before 3 May 2024 is 3 February. The file of 4 February is 89 days old and
    // stays; that of 2 February is 91 days old and goes.
    config.SetLogDays(90);
    const QString keptLog = logFolder() + QStringLiteral("ConsoleMessage240204_10.log");
    const QString oldLog = logFolder() + QStringLiteral("ConsoleMessage240202_23.log");
    // The name has no date stamp, so the clean-up must leave it alone whatever its age.
    const QString otherFile = logFolder() + QStringLiteral("ConsoleMessage-notas.log");
    for (const QString &path : {keptLog, oldLog, otherFile})
        writeWholeFile(path, "x");

    LogAdd(QStringLiteral("um"));

    const QString current = logFolder() + QStringLiteral("ConsoleMessage240503_14.log");
    // The mask keeps the owner, group and other bits and drops Qt's separate bits for the current
    // user, which would repeat the owner's rights and spoil the comparison.
    EXPECT_EQ(QFile::permissions(current) & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(QFileInfo::exists(keptLog));
    EXPECT_FALSE(QFileInfo::exists(oldLog));
    EXPECT_TRUE(QFileInfo::exists(otherFile));
}

// A writer with a small daily limit, and a clock the test moves.
class ConsoleLogLimitTest : public ::testing::Test
{
protected:
    static constexpr qint64 kLimit = 2000;
    // Must match the writer's text exactly, with kLimit as the number in brackets.
    static constexpr const char *kNotice = "Limite diario do log do console atingido (2000 bytes); "
                                           "as proximas linhas de hoje nao serao gravadas.";

    // The settings are put together at each call, so a test can change folder or time between two
    // lines.
    void write(ConsoleLogWriter &writer, qsizetype length)
    {
        const ConsoleLogSettings settings{true, logFolder, true, 0, now};
        writer.add(settings, QString(length, QLatin1Char('x')), QStringLiteral("CONSOLE"));
    }
    // The bytes of all of the day's hourly files, in their order.
    QByteArray dayBytes(QDate day) const
    {
        // The two wildcards stand for the hour. Hours have two digits, so sorting by name gives
        // the order of writing.
        const QString pattern =
            QStringLiteral("ConsoleMessage%1_??.log").arg(day.toString(QStringLiteral("yyMMdd")));
        QByteArray bytes;
        for (const QString &name : QDir(logFolder).entryList({pattern}, QDir::Files, QDir::Name))
            bytes += readWholeFile(logFolder + name);
        return bytes;
    }

    QTemporaryDir dir;
    QString logFolder = dir.path() + QLatin1Char('/');
    QDateTime now{QDate(2024, 5, 3), QTime(8, 0)};
};

// Line lengths, written in turn, a few minutes apart, until the day is full many times over.
struct LineLengths
{
    const char *name;
    std::vector<qsizetype> lengths;
};

TEST_F(ConsoleLogLimitTest, DayNeverGrowsPastTheLimitAndSaysSoOnce)
{
    // A CONSOLE entry adds 37 bytes to its text, so two lines of 900 take 1874 and leave 126 for
    // the notice. A line of 5000 can never fit, and the short line after it must not be written
    // behind the notice.
    const LineLengths rows[] = {
        {"short lines", {10, 45, 3}},
        {"two lines leave just room for the notice", {900}},
        {"a line longer than the limit", {5000, 10}},
        {"a line longer than what is left", {10, 10, 1900}},
    };
    for (const LineLengths &row : rows) {
        SCOPED_TRACE(row.name);
        // A folder of its own for each row, because the bytes already on disk count towards the
        // day.
        const QTemporaryDir rowDir;
        logFolder = rowDir.path() + QLatin1Char('/');
        ConsoleLogWriter writer(kLimit);
        now = QDateTime(QDate(2024, 5, 3), QTime(8, 0));
        // 200 lines at three-minute steps run from 08:00 to 17:57. They stay within one day but
        // spread over ten hourly files, so a limit kept per file would be exceeded.
        for (int i = 0; i < 200; ++i) {
            write(writer, row.lengths[i % row.lengths.size()]);
            now = now.addSecs(3 * 60);
        }
        const QByteArray day = dayBytes(now.date());
        // The notice is part of the budget: room for it must be held back before the last ordinary
        // line is accepted.
        EXPECT_LE(day.size(), kLimit);
        EXPECT_EQ(day.count(kNotice), 1);
        EXPECT_TRUE(day.endsWith(kNotice)) << day.right(200).constData();
    }
}

TEST_F(ConsoleLogLimitTest, NextDayIsWrittenAgain)
{
    ConsoleLogWriter writer(kLimit);
    // Thirty entries of 137 bytes come to 4110, more than twice the limit.
    for (int i = 0; i < 30; ++i)
        write(writer, 100);
    const QByteArray fullDay = dayBytes(now.date());
    ASSERT_TRUE(fullDay.endsWith(kNotice));

    now = QDateTime(QDate(2024, 5, 4), QTime(0, 0));
    write(writer, 100);

    // Opening the new day must neither add to the full one nor repeat its notice.
    EXPECT_EQ(dayBytes(QDate(2024, 5, 3)), fullDay);
    EXPECT_EQ(dayBytes(QDate(2024, 5, 4)),
              "\r\n\r\n[04/05/24 00:00:00 - CONSOLE]  \r\n" + QByteArray(100, 'x'));
}

TEST_F(ConsoleLogLimitTest, RestartKeepsTheDaysBudget)
{
    {
        // Leaves 937 bytes on disk, then the writer is destroyed as at the end of a run.
        ConsoleLogWriter beforeRestart(kLimit);
        write(beforeRestart, 900);
    }
    {
        // The new writer has to count those bytes: one more line makes 1874, and then the notice
        // follows. Starting from zero, it would accept two lines and pass 2000.
        ConsoleLogWriter afterRestart(kLimit);
        for (int i = 0; i < 5; ++i)
            write(afterRestart, 900);
    }
    const QByteArray fullDay = dayBytes(now.date());
    EXPECT_LE(fullDay.size(), kLimit);
    EXPECT_EQ(fullDay.count(kNotice), 1);

    // A third writer, an hour later, would begin a new hourly file. The day is already closed by
    // its notice, so even a line of ten characters adds nothing.
    ConsoleLogWriter afterAnotherRestart(kLimit);
    now = now.addSecs(60 * 60);
    write(afterAnotherRestart, 10);
    EXPECT_EQ(dayBytes(now.date()), fullDay);
}

} // namespace

#include "browser/cefconfig.h"
#include "chat/consolelog.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ConsoleLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config.SetClock([this] { return now; });
        config.SetLogConsole(logFolder());
        config.SetLogConsoleActive(true);
        GlobalCEFApp = &config;
    }
    void TearDown() override { GlobalCEFApp = nullptr; }

    QString logFolder() const { return dir.filePath(QStringLiteral("log/")); }
    QByteArray logFile(const char *stamp) const
    {
        return readWholeFile(logFolder() + QStringLiteral("ConsoleMessage%1.log").arg(stamp));
    }
    QStringList logFiles() const
    {
        return QDir(logFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    TCEFConfig config{dir.path()};
    QDateTime now{QDate(2024, 5, 3), QTime(14, 5, 9)};
};

TEST_F(ConsoleLogTest, EntryWithHeaderGoesToTheHoursFile)
{
    LogAdd(QStringLiteral("{\n    \"result\": []\n}"), QStringLiteral("TChatList"));

    EXPECT_EQ(logFiles(), QStringList{QStringLiteral("ConsoleMessage240503_14.log")});
    EXPECT_EQ(logFile("240503_14"),
              QByteArray("\r\n[03/05/24 14:05:09 - TChatList]  \r\n{\n    \"result\": []\n}"));
}

TEST_F(ConsoleLogTest, EntryWithoutHeaderKeepsTheTextOnTheTimeLine)
{
    LogAdd(QStringLiteral("Versao TParlo: 3.2.0.0"));
    EXPECT_EQ(logFile("240503_14"), QByteArray("\r\n[03/05/24 14:05:09]  Versao TParlo: 3.2.0.0"));
}

TEST_F(ConsoleLogTest, RawConsoleLineStandsApart)
{
    LogAdd(QStringLiteral("{\"name\":\"getMe\"}"), QStringLiteral("CONSOLE"));
    LogAdd(QStringLiteral("x"), QStringLiteral("console"));

    EXPECT_EQ(logFile("240503_14"), QByteArray("\r\n\r\n[03/05/24 14:05:09 - CONSOLE]  \r\n"
                                               "{\"name\":\"getMe\"}"
                                               "\r\n[03/05/24 14:05:09 - console]  \r\nx"));
}

TEST_F(ConsoleLogTest, EntriesAppendWithinAnHourAndStartANewFileAfterIt)
{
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
    EXPECT_EQ(logFile("240503_14"), QByteArray("\r\n[03/05/24 14:05:09 - Se??o]  \r\nA??o ?? ok"));
}

TEST_F(ConsoleLogTest, WritesNothingWhenSwitchedOff)
{
    const std::function<void()> switchOff[] = {
        [] { GlobalCEFApp = nullptr; },
        [this] { config.SetLogConsoleActive(false); },
        [this] { config.SetLogConsole({}); },
    };
    for (const auto &off : switchOff) {
        SetUp();
        off();
        LogAdd(QStringLiteral("nada"), QStringLiteral("TChatList"));
        EXPECT_TRUE(logFiles().isEmpty()) << logFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(ConsoleLogTest, MissingFolderIsSwallowed)
{
    ASSERT_TRUE(QDir(logFolder()).removeRecursively());
    EXPECT_NO_THROW(LogAdd(QStringLiteral("perdido"), QStringLiteral("TChatList")));
    EXPECT_FALSE(QDir(logFolder()).exists());
}

} // namespace

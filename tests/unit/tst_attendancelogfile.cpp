/*
 * Runs AttendanceLogFile against a temporary folder and a clock that the tests set by hand, then
 * reads the daily files back. The cases cover the change of day, a file or folder that disappears
 * between entries, and the removal of old files. A message handler installed for the length of a
 * test collects the Qt warnings.
 */
#include "dialogue/attendancelogfile.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The daily file with a clock the test moves, and the warnings it gives.
class AttendanceLogFileTest : public ::testing::Test
{
protected:
    // The handler applies to the whole process, so the destructor has to put the former one back.
    AttendanceLogFileTest() { previousHandler = qInstallMessageHandler(recordWarning); }
    ~AttendanceLogFileTest() override { qInstallMessageHandler(previousHandler); }

    static void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg)
            warnings.append(text);
    }

    QString fileOf(const char *day) const
    {
        return QDir(folder.path()).filePath(QStringLiteral("Atendimentos%1.log").arg(day));
    }

    // folder and now are declared before log, which takes the path when it is built and reads the
    // clock through this; log is also destroyed before the folder is.
    QTemporaryDir folder;
    QDateTime now{QDate(2026, 12, 14), QTime(23, 59, 58)};
    AttendanceLogFile log{folder.path(), [this] {
                              return now;
                          }};
    QtMessageHandler previousHandler = nullptr;
    // Static because a Qt message handler is a plain function without an object; texts stay from
    // one test to the next until cleared.
    static inline QStringList warnings;
};

TEST_F(AttendanceLogFileTest, EntriesGoInOrderToTheFileOfTheirDay)
{
    log.Add(QStringLiteral("14/12/2026 23:59:58 - ANA(5511987654321) \nsaNova"));
    log.Add(QStringLiteral("---------------"));
    // 23:59:58 plus 3 seconds is 00:00:01 of the next day, so the following entry belongs in
    // another file.
    now = now.addSecs(3);
    log.Add(QStringLiteral("15/12/2026 00:00:01 - ANA(5511987654321) \nsaEmAtendimento"));

    EXPECT_EQ(readWholeFile(fileOf("20261214")),
              QByteArray("14/12/2026 23:59:58 - ANA(5511987654321) \nsaNova\n---------------\n"));
    EXPECT_EQ(readWholeFile(fileOf("20261215")),
              QByteArray("15/12/2026 00:00:01 - ANA(5511987654321) \nsaEmAtendimento\n"));
    EXPECT_EQ(log.currentFileName(), fileOf("20261215"));
}

TEST_F(AttendanceLogFileTest, EntriesAreInTheFileAtOnceAndAfterItWasTakenAway)
{
    log.Add(QStringLiteral("primeira"));
    EXPECT_EQ(readWholeFile(fileOf("20261214")), QByteArray("primeira\n"))
        << "nothing waits in a buffer";
    // The next entry must create the file anew; on Unix a handle kept open would go on writing to
    // the removed file.
    ASSERT_TRUE(QFile::remove(fileOf("20261214")));
    log.Add(QStringLiteral("segunda"));
    EXPECT_EQ(readWholeFile(fileOf("20261214")), QByteArray("segunda\n"));
}

TEST_F(AttendanceLogFileTest, UnwritableFolderIsReportedOnceAndTheLogGoesOnWhenItIsBack)
{
    const QString folderPath = folder.path();
    ASSERT_TRUE(QDir(folderPath).removeRecursively());
    warnings.clear();
    log.Add(QStringLiteral("perdida 1"));
    log.Add(QStringLiteral("perdida 2"));
    EXPECT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();

    // Entries that failed are lost, not queued: after the folder returns, the file holds the new
    // entry alone.
    ASSERT_TRUE(QDir().mkpath(folderPath));
    log.Add(QStringLiteral("de volta"));
    EXPECT_EQ(readWholeFile(fileOf("20261214")), QByteArray("de volta\n"));
}

// Names and phones: owner-only from the first entry, and kept only for the retention days.
TEST_F(AttendanceLogFileTest, FilesAreOwnerOnlyAndOldOnesGoAfterTheRetention)
{
    // With the clock on the 14th and 10 days of retention, the file of the 4th is exactly at the
    // limit and stays, while that of the 3rd goes.
    AttendanceLogFile shortLog(
        folder.path(), [this] { return now; }, 10);
    for (const char *day : {"20261204", "20261203", "20261130"})
        writeWholeFile(fileOf(day), "x");
    // Shares the prefix and extension of the daily files but has no day in its name, so the
    // cleanup must pass it over.
    const QString notOurs = QDir(folder.path()).filePath(QStringLiteral("Atendimentos-resumo.log"));
    writeWholeFile(notOurs, "x");

    shortLog.Add(QStringLiteral("entrada"));

    // The mask keeps the owner, group and other bits and drops Qt's separate bits for the current
    // user, which would otherwise upset the comparison.
    EXPECT_EQ(QFile::permissions(fileOf("20261214")) & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(QFile::exists(fileOf("20261204")));
    EXPECT_FALSE(QFile::exists(fileOf("20261203")));
    EXPECT_FALSE(QFile::exists(fileOf("20261130")));
    EXPECT_TRUE(QFile::exists(notOurs));
}

} // namespace

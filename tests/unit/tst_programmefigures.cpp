/*
 * Exercises ProgrammeFigures, which counts events into a SQLite file and gives them back as
 * today's totals, interactions per hour, daily figures and CSV. The fixture passes a clock that
 * reads one of its own members, so a test sets the time, fires events and compares the totals.
 * Several tests close the object, change the file or the secret beside it, and open it again to
 * see what is kept. The last suite puts unusable files in place and expects one warning while
 * counting goes on in memory.
 */
#include "dialogue/attendancelog.h"
#include "dialogue/programmefigures.h"
#include "tests/support/memoryattendancelog.h"
#include "tests/support/testfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kMaria = QStringLiteral("5511987654321@c.us");
const QString kJoao = QStringLiteral("5521912345678@c.us");

// The numbers are matched to measures by position alone; all are ints, so a swapped pair still
// compiles and shows up as a wrong expectation. Staff operations default to 0 for tests that fire
// none.
FigureCounts counts(int interactions, int customers, int newcomers, int points, int staff,
                    int errors, int staffOperations = 0)
{
    FigureCounts figures;
    figures.add(Measure::Interactions, interactions);
    figures.add(Measure::Customers, customers);
    figures.add(Measure::Newcomers, newcomers);
    figures.add(Measure::PointsConsulted, points);
    figures.add(Measure::StaffLookups, staff);
    figures.add(Measure::Errors, errors);
    figures.add(Measure::StaffOperations, staffOperations);
    return figures;
}

// The secret's file beside the figures file.
QString secretFile(const QString &figuresFile)
{
    return QFileInfo(figuresFile).dir().filePath(QStringLiteral("Pontuaro-figuras.chave"));
}

// The first column of a statement's rows, read from the figures file as anyone who copies the
// file reads it, without the program.
QStringList rawQuery(const QString &figuresFile, const QString &statement)
{
    const QString connection = QStringLiteral("tst-figuras-sem-programa");
    QStringList values;
    {
        // The database handle and the query live in this inner block so that both are gone before
        // removeDatabase; Qt warns that the connection is still in use when one outlives it. The
        // values are gathered outside the block so that they can be returned.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(figuresFile);
        EXPECT_TRUE(database.open()) << database.lastError().text().toStdString();
        QSqlQuery query(database);
        // A failed statement is recorded and the function goes on, since the ASSERT macros need a
        // function that returns void. UPDATE, DROP and INSERT yield no rows, so the list is then
        // empty; tests also use this helper to alter the file.
        EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        while (query.next())
            values << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(connection);
    return values;
}

QStringList storedCustomerKeys(const QString &figuresFile)
{
    return rawQuery(figuresFile, QStringLiteral("SELECT chave FROM clientes"));
}

// The figures file in a folder of its own, with a clock the test moves.
class ProgrammeFiguresTest : public ::testing::Test
{
protected:
    ProgrammeFiguresTest() { reopen(); }

    void reopen()
    {
        // The old object must let go of the file first. Assigning alone would build the new one
        // while the old still existed, and the test would not show what a fresh start finds on
        // disk.
        figures.reset();
        // The lambda reads now at each call, not a copy of it, so moving the clock also moves it
        // for an object already open.
        figures = std::make_unique<ProgrammeFigures>(path, log, [this] { return now; });
    }

    void at(int day, int hour, int minute = 0, int second = 0)
    {
        now = QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
    }

    // The order matters: path is built from folder, and figures comes last so that it is destroyed
    // first, while the log, the clock and the folder it uses still exist.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(ProgrammeFigures::fileName());
    QDateTime now{QDate(2026, 12, 14), QTime(10, 0)};
    MemoryAttendanceLog log;
    std::unique_ptr<ProgrammeFigures> figures;
};

TEST_F(ProgrammeFiguresTest, EventsMakeTodaysFiguresAndEachCustomerCountsOnce)
{
    figures->interaction(kMaria);
    figures->pointsConsulted();
    at(14, 11, 30);
    figures->interaction(kMaria);
    figures->interaction(kJoao);
    figures->newcomerRegistered();
    figures->staffLookup();
    figures->staffOperation();
    figures->staffOperation();
    figures->failure();

    EXPECT_EQ(figures->today(), counts(3, 2, 1, 1, 1, 1, 2));
    std::array<int, 24> perHour{};
    perHour[10] = 1;
    perHour[11] = 2;
    EXPECT_EQ(figures->interactionsPerHour(), perHour);
    EXPECT_TRUE(figures->stored());
    EXPECT_TRUE(log.entries.isEmpty()) << log.entries.join(u'\n').toStdString();
}

TEST_F(ProgrammeFiguresTest, OccupancyIsTheLastReported)
{
    figures->occupancy(3, 20, 0);
    figures->occupancy(20, 20, 7);
    EXPECT_EQ(figures->occupancy().served, 20);
    EXPECT_EQ(figures->occupancy().limit, 20);
    EXPECT_EQ(figures->occupancy().waiting, 7);
}

// Each event at a moment of the clock, and the day and hour it must be counted in.
struct Moment
{
    int day;
    int hour;
    int minute;
    int second;
};

TEST_F(ProgrammeFiguresTest, DaysAndHoursChangeAtMidnightAndTheLastThirtyDaysEndToday)
{
    const Moment moments[] = {
        {14, 23, 59, 59}, // the last second of the 14th
        {15, 0, 0, 0},    // the first of the 15th, the same customer again
        {15, 0, 59, 59},
        {15, 1, 0, 0},
    };
    // Sets today just to work out the oldest day of the chart; the events below then arrive out of
    // date order. With a chart of 30 days, 15 December minus 29 days is 16 November.
    at(15, 10);
    const QDate oldest = now.date().addDays(-(ProgrammeFigures::kChartDays - 1));
    now = QDateTime(oldest, QTime(12, 0));
    figures->interaction(kJoao);
    now = QDateTime(oldest.addDays(-1), QTime(12, 0)); // one day too old for the chart
    figures->interaction(kJoao);
    for (const Moment &moment : moments) {
        at(moment.day, moment.hour, moment.minute, moment.second);
        figures->interaction(kMaria);
    }

    // The loop leaves the clock at 01:00 on the 15th, so today holds the three moments after
    // midnight: two in hour 0 and one in hour 1. The event of 23:59:59 belongs to the 14th.
    EXPECT_EQ(figures->today(), counts(3, 1, 0, 0, 0, 0)) << "Maria is a customer of the 15th too";
    std::array<int, 24> perHour{};
    perHour[0] = 2;
    perHour[1] = 1;
    EXPECT_EQ(figures->interactionsPerHour(), perHour);

    const QList<ProgrammeFigures::DayFigures> days =
        figures->lastDays(ProgrammeFigures::kChartDays);
    ASSERT_EQ(days.size(), ProgrammeFigures::kChartDays);
    EXPECT_EQ(days.first().day, oldest);
    EXPECT_EQ(days.first().counts, counts(1, 1, 0, 0, 0, 0));
    EXPECT_EQ(days.last().day, QDate(2026, 12, 15));
    EXPECT_EQ(days.last().counts.value(Measure::Interactions), 3);
    EXPECT_EQ(days[days.size() - 2].day, QDate(2026, 12, 14));
    EXPECT_EQ(days[days.size() - 2].counts, counts(1, 1, 0, 0, 0, 0));
    int inBetween = 0;
    for (qsizetype i = 1; i < days.size() - 2; ++i)
        inBetween += days[i].counts.value(Measure::Interactions);
    EXPECT_EQ(inBetween, 0) << "days without events are there, with nothing";
}

TEST_F(ProgrammeFiguresTest, FiguresSurviveReopeningTheFileAndCustomersAreNotCountedTwice)
{
    figures->interaction(kMaria);
    figures->newcomerRegistered();
    at(13, 9);
    figures->interaction(kJoao);
    figures->failure();
    at(14, 15);
    figures->interaction(kJoao);
    figures->staffLookup();
    figures->staffOperation();
    const QByteArray csv = figures->dailyCsv();

    reopen();
    EXPECT_TRUE(figures->stored());
    // João came on the 13th and again on the 14th and counts as a customer of each day, so the
    // 14th has two: Maria at 10:00 and João at 15:00.
    EXPECT_EQ(figures->today(), counts(2, 2, 1, 0, 1, 0, 1));
    EXPECT_EQ(figures->lastDays(2).first().counts, counts(1, 1, 0, 0, 0, 1));
    EXPECT_EQ(figures->interactionsPerHour()[10], 1);
    EXPECT_EQ(figures->interactionsPerHour()[15], 1);
    EXPECT_EQ(figures->dailyCsv(), csv);

    // The reopened object has been given no event yet, so it can know Maria only from the file.
    figures->interaction(kMaria);
    EXPECT_EQ(figures->today().value(Measure::Customers), 2) << "Maria was served today already";
    // The -wal and -shm files are SQLite's companions of a database in write-ahead mode. They
    // exist while it is open and can hold the same rows, so they are checked before the next
    // reopening.
    for (const QString &file :
         {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        EXPECT_FALSE(QFile::permissions(file) &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))
            << file.toStdString() << " is owner-only";
    }
    at(15, 8);
    reopen();
    figures->interaction(kMaria);
    EXPECT_EQ(figures->today(), counts(1, 1, 0, 0, 0, 0)) << "a new day, a new count";
}

TEST_F(ProgrammeFiguresTest, FileReadableByOthersIsMadeOwnerOnly)
{
    for (const QString &file : {path, secretFile(path)}) {
        SCOPED_TRACE(file.toStdString());
        // Closed before the permissions are widened, so that it is the opening that must narrow
        // them again. The first pass does this for the figures file, the second for the secret.
        figures.reset();
        ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadOther));
        reopen();
        EXPECT_TRUE(figures->stored());
        EXPECT_FALSE(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther));
    }
}

TEST_F(ProgrammeFiguresTest, CustomerKeysCannotBeFoundByHashingTelephoneNumbers)
{
    figures->interaction(kMaria);
    const QStringList stored = storedCustomerKeys(path);
    ASSERT_EQ(stored.size(), 1);
    // Compared with the beginning of a digest, so that a shortened hash is found too: 32 stored
    // characters would match the start of a 64-character SHA-256. An empty key would begin any
    // digest and fail the test.
    const QByteArray key = stored.first().toLatin1();

    // Whoever copies the file tries the numbers around Maria's, as written in a chat or alone.
    const char *const forms[] = {"%1@c.us", "%1", "+%1"};
    const QCryptographicHash::Algorithm algorithms[] = {
        QCryptographicHash::Sha256, QCryptographicHash::Sha1, QCryptographicHash::Md5,
        QCryptographicHash::Sha512, QCryptographicHash::Sha3_256};
    // The hundred numbers include Maria's own, 5511987654321. With three spellings and five
    // algorithms that makes 1500 digests.
    for (qint64 number = 5511987654300; number < 5511987654400; ++number) {
        for (const char *form : forms) {
            const QString candidate = QString::fromLatin1(form).arg(number);
            for (const QCryptographicHash::Algorithm algorithm : algorithms) {
                const QByteArray digest =
                    QCryptographicHash::hash(candidate.toUtf8(), algorithm).toHex();
                ASSERT_FALSE(digest.startsWith(key)) << candidate.toStdString();
            }
        }
    }
}

TEST_F(ProgrammeFiguresTest, SecretIsOwnerOnlyAndTheSameAfterReopening)
{
    figures->interaction(kMaria);
    const QString secret = secretFile(path);
    const QByteArray bytes = readWholeFile(secret);
    const QStringList keys = storedCustomerKeys(path);
    EXPECT_EQ(bytes.size(), 32);
    // In Qt's flags the four digits of 0x7077 stand for owner, user, group and other; the mask
    // drops the user digit, which repeats the owner's rights when the owner runs the test.
    EXPECT_EQ(QFile::permissions(secret) & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    reopen();
    figures->interaction(kMaria);

    // The same secret turns Maria into the same key, so her second interaction adds no customer. A
    // new secret at each start would count her twice.
    EXPECT_EQ(readWholeFile(secret), bytes);
    EXPECT_EQ(storedCustomerKeys(path), keys);
    EXPECT_EQ(figures->today().value(Measure::Customers), 1);
    EXPECT_TRUE(log.entries.isEmpty()) << log.entries.join(u'\n').toStdString();
}

TEST_F(ProgrammeFiguresTest, EachFolderHasItsOwnSecret)
{
    QTemporaryDir otherFolder;
    const QString otherPath = QDir(otherFolder.path()).filePath(ProgrammeFigures::fileName());
    ProgrammeFigures other(otherPath, log, [this] { return now; });

    figures->interaction(kMaria);
    other.interaction(kMaria);

    EXPECT_NE(readWholeFile(secretFile(path)), readWholeFile(secretFile(otherPath)));
    EXPECT_NE(storedCustomerKeys(path), storedCustomerKeys(otherPath));
}

TEST_F(ProgrammeFiguresTest, OlderFileKeepsItsFiguresAndLosesItsUnkeyedCustomerKeys)
{
    figures->interaction(kMaria);
    figures.reset();
    // The file as versions without a secret left it.
    const QString unkeyed = QString::fromLatin1(
        QCryptographicHash::hash(kMaria.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    rawQuery(path, QStringLiteral("UPDATE clientes SET chave = '%1'").arg(unkeyed));
    QFile::remove(secretFile(path));

    reopen();
    EXPECT_TRUE(figures->stored());
    // The day's customer count stays at 1 though the stored key behind it is replaced or gone: the
    // total does not depend on that key.
    EXPECT_EQ(figures->today(), counts(1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(storedCustomerKeys(path).contains(unkeyed));

    figures->interaction(kMaria);
    figures->interaction(kMaria);
    // One comes from the kept total and one from Maria again, as her old key is no longer there to
    // match; her second interaction finds the new key and adds none.
    EXPECT_EQ(figures->today().value(Measure::Customers), 2)
        << "counted once more on the day of the upgrade, and once only";
}

TEST_F(ProgrammeFiguresTest, FileWithoutTheStaffOperationsColumnKeepsItsFiguresAndCountsThem)
{
    figures.reset();
    // The hours table as versions before the staff's operations made it, with figures of a day.
    rawQuery(path, QStringLiteral("DROP TABLE horas"));
    rawQuery(path, QStringLiteral("CREATE TABLE horas (dia TEXT NOT NULL, hora INTEGER NOT NULL, "
                                  "interacoes INTEGER NOT NULL DEFAULT 0, clientes INTEGER NOT "
                                  "NULL DEFAULT 0, novos_cadastros INTEGER NOT NULL DEFAULT 0, "
                                  "consultas_pontos INTEGER NOT NULL DEFAULT 0, consultas_lojista "
                                  "INTEGER NOT NULL DEFAULT 0, erros INTEGER NOT NULL DEFAULT 0, "
                                  "PRIMARY KEY (dia, hora))"));
    // The values follow the column order above: hour 9, then 5 interactions, 3 customers, 1
    // newcomer, 2 points queries, 4 staff lookups and 1 error.
    rawQuery(path, QStringLiteral("INSERT INTO horas VALUES ('2026-12-14', 9, 5, 3, 1, 2, 4, 1)"));

    reopen();
    ASSERT_TRUE(figures->stored()) << log.entries.join(u'\n').toStdString();
    EXPECT_EQ(figures->today(), counts(5, 3, 1, 2, 4, 1, 0));
    // The clock stands at 10:00, so this goes to an hour of its own beside the old row of hour 9,
    // and today adds up the two.
    figures->staffOperation();
    reopen();

    EXPECT_TRUE(figures->stored());
    EXPECT_EQ(figures->today(), counts(5, 3, 1, 2, 4, 1, 1));
    EXPECT_EQ(
        rawQuery(path, QStringLiteral("SELECT lancamentos_lojista FROM horas WHERE hora = 10")),
        QStringList{QStringLiteral("1")});
    EXPECT_TRUE(log.entries.isEmpty()) << log.entries.join(u'\n').toStdString();
}

TEST_F(ProgrammeFiguresTest, DailyCsvHasAHeaderAndOneLinePerDayOldestFirst)
{
    at(2, 9);
    figures->interaction(kMaria);
    figures->pointsConsulted();
    // The clock goes back a day and later forward again, so the lines must be ordered by date, not
    // by arrival, and the two batches of the 2nd must join in one line.
    at(1, 18);
    figures->interaction(kJoao);
    figures->interaction(kJoao);
    figures->newcomerRegistered();
    figures->failure();
    at(2, 20);
    figures->staffLookup();
    figures->staffOperation();
    figures->dataDeletionRequested();

    EXPECT_EQ(figures->dailyCsv(),
              QByteArray("data;interacoes;clientes;novos_cadastros;consultas_pontos;"
                         "consultas_lojista;erros;lancamentos_lojista;pedidos_apagar_dados\n"
                         "2026-12-01;2;1;1;0;0;1;0;0\n"
                         "2026-12-02;1;1;0;1;1;0;1;1\n"));
}

TEST_F(ProgrammeFiguresTest, NoFiguresGiveTheHeaderOnly)
{
    // Today gets no line of zeros here, whereas lastDays() does list days without events.
    EXPECT_EQ(figures->dailyCsv(),
              QByteArray("data;interacoes;clientes;novos_cadastros;consultas_pontos;"
                         "consultas_lojista;erros;lancamentos_lojista;pedidos_apagar_dados\n"));
}

// A figures file the program cannot use: what is in the way, made by the test.
struct BadFile
{
    const char *name;
    std::function<void(const QString &path)> make;
    // The file the warning names, and that must stay as it was.
    std::function<QString(const QString &path)> culprit = [](const QString &path) {
        return path;
    };
};

void PrintTo(const BadFile &bad, std::ostream *out)
{
    *out << bad.name;
}

class BadFiguresFileTest : public ::testing::TestWithParam<BadFile>
{
};

TEST_P(BadFiguresFileTest, IsReportedLeftAsItIsAndFiguresAreKeptInMemory)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(ProgrammeFigures::fileName());
    GetParam().make(path);
    const QString culprit = GetParam().culprit(path);
    const QByteArray before = QFileInfo(culprit).isFile() ? readWholeFile(culprit) : QByteArray();
    MemoryAttendanceLog log;

    ProgrammeFigures figures(path, log);
    figures.interaction(kMaria);
    figures.failure();

    EXPECT_FALSE(figures.stored());
    // One line although an interaction and a failure follow: the warning is given once, not for
    // each event.
    ASSERT_EQ(log.entries.size(), 1) << log.entries.join(u'\n').toStdString();
    EXPECT_TRUE(log.entries.first().startsWith(QStringLiteral("AVISO: os números do programa ficam "
                                                              "só na memória")))
        << log.entries.first().toStdString();
    EXPECT_TRUE(log.entries.first().contains(QDir::toNativeSeparators(culprit)));
    EXPECT_EQ(figures.today(), counts(1, 1, 0, 0, 0, 1));
    if (QFileInfo(culprit).isFile()) {
        EXPECT_EQ(readWholeFile(culprit), before) << "nothing of the shop's is lost";
    }
}

// The first three cases spoil the figures file and the last two the secret, so those two pass
// secretFile as culprit. DamagedSecret writes 5 bytes where a good secret has 32.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFiguresFileTest,
    ::testing::Values(
        BadFile{"NotADatabase",
                [](const QString &path) {
                    writeWholeFile(path,
                                   QByteArray("data;interacoes\n2026-12-01;3\n").repeated(80));
                }},
        BadFile{"DamagedDatabase",
                [](const QString &path) {
                    {
                        // This object closes at the end of the block, so the file is complete when
                        // its bytes are read. The 400 different customers give it plenty of rows
                        // to damage.
                        MemoryAttendanceLog log;
                        ProgrammeFigures figures(path, log);
                        for (int i = 0; i < 400; ++i)
                            figures.interaction(QString::number(i));
                    }
                    // The header stays, the pages behind it become noise.
                    QByteArray bytes = readWholeFile(path);
                    // The header of an SQLite file is 100 bytes long, so the file still looks like
                    // a database until its pages are read. The noise depends on the position alone
                    // and repeats in each run: byte 100 becomes 0x19.
                    for (qsizetype i = 100; i < bytes.size(); ++i)
                        bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
                    writeWholeFile(path, bytes);
                }},
        BadFile{"FolderInTheWay",
                [](const QString &path) {
                    QDir().mkpath(path);
                }},
        BadFile{"DamagedSecret",
                [](const QString &path) { writeWholeFile(secretFile(path), "curta"); }, secretFile},
        BadFile{"FolderInTheWayOfTheSecret",
                [](const QString &path) { QDir().mkpath(secretFile(path)); }, secretFile}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

#include "dialogue/attendancelog.h"
#include "dialogue/programmefigures.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class MemoryAttendanceLog : public AttendanceLog
{
public:
    void Add(const QString &entry) override { entries.append(entry); }
    QStringList entries;
};

const QString kMaria = QStringLiteral("5511987654321@c.us");
const QString kJoao = QStringLiteral("5521912345678@c.us");

FigureCounts counts(int interactions, int customers, int newcomers, int points, int staff,
                    int errors)
{
    FigureCounts figures;
    figures.add(Measure::Interactions, interactions);
    figures.add(Measure::Customers, customers);
    figures.add(Measure::Newcomers, newcomers);
    figures.add(Measure::PointsConsulted, points);
    figures.add(Measure::StaffLookups, staff);
    figures.add(Measure::Errors, errors);
    return figures;
}

// The figures file in a folder of its own, with a clock the test moves.
class ProgrammeFiguresTest : public ::testing::Test
{
protected:
    ProgrammeFiguresTest() { reopen(); }

    void reopen()
    {
        figures.reset();
        figures = std::make_unique<ProgrammeFigures>(path, log, [this] { return now; });
    }

    void at(int day, int hour, int minute = 0, int second = 0)
    {
        now = QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
    }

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
    figures->failure();

    EXPECT_EQ(figures->today(), counts(3, 2, 1, 1, 1, 1));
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
    const QByteArray csv = figures->dailyCsv();

    reopen();
    EXPECT_TRUE(figures->stored());
    EXPECT_EQ(figures->today(), counts(2, 2, 1, 0, 1, 0));
    EXPECT_EQ(figures->lastDays(2).first().counts, counts(1, 1, 0, 0, 0, 1));
    EXPECT_EQ(figures->interactionsPerHour()[10], 1);
    EXPECT_EQ(figures->interactionsPerHour()[15], 1);
    EXPECT_EQ(figures->dailyCsv(), csv);

    figures->interaction(kMaria);
    EXPECT_EQ(figures->today().value(Measure::Customers), 2) << "Maria was served today already";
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
    figures.reset();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther));
    reopen();
    EXPECT_TRUE(figures->stored());
    EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther));
}

TEST_F(ProgrammeFiguresTest, DailyCsvHasAHeaderAndOneLinePerDayOldestFirst)
{
    at(2, 9);
    figures->interaction(kMaria);
    figures->pointsConsulted();
    at(1, 18);
    figures->interaction(kJoao);
    figures->interaction(kJoao);
    figures->newcomerRegistered();
    figures->failure();
    at(2, 20);
    figures->staffLookup();

    EXPECT_EQ(figures->dailyCsv(),
              QByteArray("data;interacoes;clientes;novos_cadastros;consultas_pontos;"
                         "consultas_lojista;erros\n"
                         "2026-12-01;2;1;1;0;0;1\n"
                         "2026-12-02;1;1;0;1;1;0\n"));
}

TEST_F(ProgrammeFiguresTest, NoFiguresGiveTheHeaderOnly)
{
    EXPECT_EQ(figures->dailyCsv(), QByteArray("data;interacoes;clientes;novos_cadastros;"
                                              "consultas_pontos;consultas_lojista;erros\n"));
}

// A figures file the program cannot use: what is in the way, made by the test.
struct BadFile
{
    const char *name;
    std::function<void(const QString &path)> make;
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
    const QByteArray before = QFileInfo(path).isFile() ? readWholeFile(path) : QByteArray();
    MemoryAttendanceLog log;

    ProgrammeFigures figures(path, log);
    figures.interaction(kMaria);
    figures.failure();

    EXPECT_FALSE(figures.stored());
    ASSERT_EQ(log.entries.size(), 1) << log.entries.join(u'\n').toStdString();
    EXPECT_TRUE(log.entries.first().startsWith(QStringLiteral("AVISO: os números do programa ficam "
                                                              "só na memória")))
        << log.entries.first().toStdString();
    EXPECT_TRUE(log.entries.first().contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(figures.today(), counts(1, 1, 0, 0, 0, 1));
    if (QFileInfo(path).isFile()) {
        EXPECT_EQ(readWholeFile(path), before) << "nothing of the shop's is lost";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFiguresFileTest,
    ::testing::Values(BadFile{"NotADatabase",
                              [](const QString &path) {
                                  writeWholeFile(
                                      path,
                                      QByteArray("data;interacoes\n2026-12-01;3\n").repeated(80));
                              }},
                      BadFile{"DamagedDatabase",
                              [](const QString &path) {
                                  {
                                      MemoryAttendanceLog log;
                                      ProgrammeFigures figures(path, log);
                                      for (int i = 0; i < 400; ++i)
                                          figures.interaction(QString::number(i));
                                  }
                                  // The header stays, the pages behind it become noise.
                                  QByteArray bytes = readWholeFile(path);
                                  for (qsizetype i = 100; i < bytes.size(); ++i)
                                      bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
                                  writeWholeFile(path, bytes);
                              }},
                      BadFile{"FolderInTheWay",
                              [](const QString &path) {
                                  QDir().mkpath(path);
                              }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

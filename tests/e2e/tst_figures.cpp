// The programme's figures in the main window with everything real behind it (Qt WebEngine on
// the simulator, the demo ERP on MariaDB): customers, a newcomer and the staff talk to the bot,
// and the figures and the charts show them, also after the window is made again on the same
// folder.

#include "chat/parlo.h"
#include "common/ownerfile.h"
#include "dialogue/figurespanel.h"
#include "dialogue/frmprincipal.h"
#include "dialogue/programmefigures.h"
#include "erp/botdao.h"
#include "tests/support/erpfixture.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testfiles.h"
#include "tests/support/testruntimeconfig.h"
#include "tests/support/waiting.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Drives the main window inside the test process while customers write through the simulator, then
// compares the window's labels, chart bars and exported file with the messages sent. The fixture
// opens a window on a temporary ERP and a runtime folder, and closing and reopening it on that
// same folder plays the part of a restart. Phones and texts go in through the simulator; results
// are read back from the widgets by their object names. The second test swaps the figures file for
// a damaged one between two windows.
constexpr int kTimeoutMs = 60000;
const QString kMaria = QStringLiteral("5511987654321");
const QString kNewcomer = QStringLiteral("5511955554444");
const QString kStaff = QStringLiteral("551133335555");
const QString kJoao = QStringLiteral("5521912345678");

class FiguresWindowTest : public ::testing::Test
{
protected:
    FiguresWindowTest()
        : runtime(false, {{QStringLiteral("Tparlo Comp"), QStringLiteral("Endereço Cliente Web"),
                           simulator.url(QStringLiteral("/")).toString()}})
    {
        // The tests destroy their only window and make another, which must not make Qt quit the
        // application in between.
        QApplication::setQuitOnLastWindowClosed(false);
        QFile::copy(sourceFilePath(QStringLiteral("pagescript/js.abr")),
                    QDir(runtime.folder()).filePath(QStringLiteral("js.abr")));
        openWindow();
    }

    // Left to the members' own destruction, dao would go before window, as it is declared after
    // it. Closing explicitly keeps the right order, and does no harm if the window is already
    // closed.
    ~FiguresWindowTest() override { closeWindow(); }

    // Folder and ERP stay the same from one window to the next, so whatever a new window shows of
    // the past comes from what was stored. Three places are enough for Maria, the newcomer and the
    // staff; the next partner has to wait.
    void openWindow()
    {
        InstallationSettings settings = erp.settings();
        settings.SegundosMonitor = 1;
        settings.Simultaneos = 3;
        window = std::make_unique<TfrmPrincipal>(erp.dialogs, settings, runtime.folder());
        dao = erp.createDao();
        window->AttachDataModule(*dao);
        window->show();
    }

    // The window was given a reference to dao, so it goes first. Objects left for later deletion
    // are then cleared, so that nothing of the old window lives on beside the next.
    void closeWindow()
    {
        window.reset();
        dao.reset();
        processDeferredDeletes();
    }

    // A failed ASSERT only leaves this helper, not the test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void startPaired()
    {
        window->SpeedButton1Click();
        ASSERT_EQ(simulator.post(QStringLiteral("/api/pair")).status, 200);
        ASSERT_TRUE(waitUntil([&] { return window->Parlo1().Authenticated(); }, kTimeoutMs));
    }

    // The partner writes and has received `texts` texts in all.
    void writes(const QString &phone, const QString &body, int texts)
    {
        // The count is a running total and must match exactly: the newcomer goes from 1 to 3
        // because her name brings two texts. Waiting for the replies also keeps the conversations
        // in a fixed order.
        ASSERT_EQ(simulator.incoming(phone, body, QStringLiteral("Cliente")).status, 200);
        ASSERT_TRUE(waitUntil([&] { return simulator.textsTo(phone).size() == texts; }, kTimeoutMs))
            << phone.toStdString() << " got " << simulator.textsTo(phone).size();
    }

    QString shown(const char *figure) const
    {
        // A missing label gives a text that no expected figure equals, so the comparison fails
        // readably instead of crashing.
        const auto *label = window->findChild<QLabel *>(QString::fromLatin1(figure));
        return label ? label->text() : QStringLiteral("(no label)");
    }

    // Looked up on each call, since the panel is replaced along with its window.
    FiguresPanel &panel() const { return *window->findChild<FiguresPanel *>(); }

    // The bars of the chart's tab: 0 per hour today, 1 per day.
    QList<qreal> barsOf(int tab) const
    {
        // The panel gives the bars of the chart now chosen, so the tab is switched first, and it
        // stays switched afterwards.
        window->findChild<QTabBar *>(QStringLiteral("chartChoice"))->setCurrentIndex(tab);
        return panel().bars();
    }

    // What the window shows of today: interactions, customers, newcomers, points consulted,
    // staff look-ups, errors.
    QStringList todayShown() const
    {
        // The order is that of the expected lists below and of the first six figures in the
        // exported file.
        return {shown("lblInteracoes"),       shown("lblClientes"),
                shown("lblNovosCadastros"),   shown("lblConsultasPontos"),
                shown("lblConsultasLojista"), shown("lblErros")};
    }

    static qreal sum(const QList<qreal> &values)
    {
        // The start value is a qreal on purpose: with a plain 0 the sum would be kept as an int
        // and lose fractions.
        return std::accumulate(values.begin(), values.end(), qreal(0));
    }

    SimulatorProcess simulator;
    TestRuntimeConfig runtime;
    ErpFixture erp;
    std::unique_ptr<TfrmPrincipal> window;
    std::unique_ptr<TBotDAO> dao;
};

TEST_F(FiguresWindowTest, CustomersAreCountedShownChartedAndKeptAcrossARestart)
{
    const QStringList nothing{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                              QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    EXPECT_EQ(todayShown(), nothing);
    ASSERT_NO_FATAL_FAILURE(startPaired());

    ASSERT_NO_FATAL_FAILURE(writes(kMaria, QStringLiteral("oi"), 1));
    ASSERT_NO_FATAL_FAILURE(writes(kMaria, QStringLiteral("1"), 2)); // her points
    ASSERT_NO_FATAL_FAILURE(writes(kNewcomer, QStringLiteral("olá"), 1));
    ASSERT_NO_FATAL_FAILURE(writes(kNewcomer, QStringLiteral("Ana Paula"), 3)); // registered
    ASSERT_NO_FATAL_FAILURE(writes(kStaff, QStringLiteral("oi"), 1));
    ASSERT_NO_FATAL_FAILURE(writes(kStaff, QStringLiteral("1"), 2));
    ASSERT_NO_FATAL_FAILURE(writes(kStaff, QStringLiteral("8765-4321"), 3)); // Maria's points
    // The fourth partner finds the three places taken.
    ASSERT_EQ(simulator.incoming(kJoao, QStringLiteral("oi"), QStringLiteral("João")).status, 200);
    ASSERT_TRUE(waitUntil([&] { return shown("lblNaFila") == QStringLiteral("1"); }, kTimeoutMs));

    // Eight messages: two from Maria, two from the newcomer, three from the staff and one from
    // João, who counts as an interaction and as the fourth customer although he is still waiting.
    // Registration, points and staff look-up happened once each.
    const QStringList expected{QStringLiteral("8"), QStringLiteral("4"), QStringLiteral("1"),
                               QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")};
    ASSERT_TRUE(waitUntil([&] { return todayShown() == expected; }, kTimeoutMs))
        << todayShown().join(u' ').toStdString();
    EXPECT_EQ(shown("lblEmAtendimento"), QStringLiteral("3 de 3"));
    // Only the sum is checked, not a particular bar, because the messages may fall on both sides
    // of a full hour.
    const QList<qreal> hourly = barsOf(0);
    EXPECT_EQ(hourly.size(), 24);
    EXPECT_EQ(sum(hourly), 8);
    const QList<qreal> daily = barsOf(1);
    ASSERT_EQ(daily.size(), ProgrammeFigures::kChartDays);
    // Today is the last bar; the equal sum shows that all earlier days are empty.
    EXPECT_EQ(daily.last(), 8);
    EXPECT_EQ(sum(daily), 8);
    const QDate today = QDate::currentDate();
    // Today is one of the days shown, so the range starts kChartDays - 1 days back: with 30 bars,
    // 29 days ago.
    EXPECT_EQ(shown("lblIntervalo"),
              QStringLiteral("%1 a %2, um dia por barra")
                  .arg(today.addDays(1 - ProgrammeFigures::kChartDays).toString(u"dd/MM"),
                       today.toString(u"dd/MM")));
    EXPECT_FALSE(window->LogText().contains(QStringLiteral("AVISO: os números")))
        << window->LogText().toStdString();

    closeWindow();
    const QString file = QDir(runtime.folder()).filePath(ProgrammeFigures::fileName());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(OwnerFile::readableByOthers(file));
    openWindow();
    EXPECT_EQ(todayShown(), expected) << "the figures survive the restart";
    EXPECT_EQ(barsOf(0), hourly);
    EXPECT_EQ(barsOf(1), daily);
    // Unlike the day's counts, places and queue describe the present: the new window starts with
    // nobody served, though three were being served when the old one closed.
    EXPECT_EQ(shown("lblEmAtendimento"), QStringLiteral("0 de 3"));
    EXPECT_EQ(shown("lblNaFila"), QStringLiteral("0")) << "nobody is waiting in a new window";

    window->findChild<QPushButton *>(QStringLiteral("btnExportar"))->click();
    const QString csv = QDir(runtime.folder())
                            .filePath(QStringLiteral("Pontuaro-figuras-%1.csv")
                                          .arg(QDate::currentDate().toString(Qt::ISODate)));
    // back() on an empty list is undefined, so the test stops here if no message was shown.
    ASSERT_FALSE(erp.dialogs.messages.empty());
    EXPECT_EQ(erp.dialogs.messages.back().text,
              QStringLiteral("Números de cada dia exportados para ") + csv);
    // The whole file is compared: the heading and a single row for today, with no rows for days
    // without figures. The last two columns, staff postings and deletion requests, have no place
    // in todayShown and are 0 here.
    EXPECT_EQ(readWholeFile(csv),
              "data;interacoes;clientes;novos_cadastros;consultas_pontos;consultas_lojista;erros;"
              "lancamentos_lojista;pedidos_apagar_dados\n" +
                  QDate::currentDate().toString(Qt::ISODate).toUtf8() + ";8;4;1;1;1;0;0;0\n");
}

// A figures file that is not one (copied over, damaged): the shop is told in the attendance log,
// the file is left as it is, and the window counts in memory.
TEST_F(FiguresWindowTest, DamagedFiguresFileIsReportedAndTheWindowCountsInMemory)
{
    // The fixture has already opened a window on this folder; it must be gone before its file is
    // replaced.
    closeWindow();
    const QString file = QDir(runtime.folder()).filePath(ProgrammeFigures::fileName());
    // It begins like an SQLite file but goes on with 4000 filler bytes, so it cannot be opened as
    // a database.
    const QByteArray damaged = QByteArray("SQLite format 3").append(4000, '\x5a');
    writeWholeFile(file, damaged);
    openWindow();
    EXPECT_TRUE(window->LogText().contains(
        QStringLiteral("AVISO: os números do programa ficam só na memória")))
        << window->LogText().toStdString();

    ASSERT_NO_FATAL_FAILURE(startPaired());
    ASSERT_NO_FATAL_FAILURE(writes(kMaria, QStringLiteral("oi"), 1));
    ASSERT_TRUE(
        waitUntil([&] { return shown("lblInteracoes") == QStringLiteral("1"); }, kTimeoutMs));
    EXPECT_EQ(sum(barsOf(0)), 1);
    // Compared only after a message has been counted, so that a write caused by the counting would
    // show as well.
    EXPECT_EQ(readWholeFile(file), damaged) << "the shop's file is not touched";
}

} // namespace

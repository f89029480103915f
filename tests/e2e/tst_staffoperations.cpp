// The staff's credits and redemptions in the real program: switched on in Pontuaro.ini as a shop
// does it, served through the simulated phone, written to the demo ERP and counted in the
// figures file; switched off unless the shop asks, and out of reach of customers and strangers.

#include "dialogue/mensagens.h"
#include "dialogue/programmefigures.h"
#include "tests/support/expectedtexts.h"
#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace Expected;

namespace {

// Upper bound in milliseconds for the waits on the running program: chat replies, the figures
// file, the attendance log and the shop's balance.
constexpr int kReplyTimeoutMs = 60000;
const QString kPassPhrase = QStringLiteral("caixa 7");
const QString kMaria = QStringLiteral("5511987654321");
// The messages are sent under the contact name "Contato", so this name in a reply has to come from
// the ERP's customer record and not from the chat.
const QString kMariaName = QStringLiteral("MARIA DA SILVA");
const QString kNewcomer = QStringLiteral("5511955554444");
const QString kStaff = QStringLiteral("551133335555");

using IniLines = QList<std::tuple<QString, QString, QString>>;

// The pass phrase goes into the settings from the same constant the tests type in the chat, so the
// two cannot drift apart. Both lines belong to section Programa.
const IniLines kSwitchedOn = {
    {QStringLiteral("Programa"), QStringLiteral("LancamentosPeloWhatsApp"), QStringLiteral("1")},
    {QStringLiteral("Programa"), QStringLiteral("SenhaLancamentos"), kPassPhrase}};

// Runs the real program between a test database and a simulated phone. A test first calls
// install() with its settings, then talks through say(), and checks the effects at their source:
// points and ledger rows in the database, counts in the figures file, entries in the attendance
// log. The program is held by pointer because its settings differ between tests and are not known
// when the fixture is built.
class StaffOperationsProgramTest : public ::testing::Test
{
protected:
    // The assertion in here ends this method and not the calling test. Callers therefore wrap the
    // call in ASSERT_NO_FATAL_FAILURE, or the test would go on talking to a program that did not
    // start.
    void install(const IniLines &programme)
    {
        // The settings are filled by position: a field added or moved in
        // ProgramInstallation::Settings shifts the values here.
        program = std::make_unique<ProgramInstallation>(ProgramInstallation::Settings{
            {database.name(), database.server().host, database.server().user,
             database.server().password, database.server().port},
            simulator.url(QStringLiteral("/")).toString(),
            20,
            300000,
            QStringLiteral("s3nh4x"),
            3,
            programme});
        ASSERT_TRUE(program->startOnline(simulator, 90000)) << program->output().toStdString();
    }

    // The texts the phone receives for one message, once as many as expected have arrived;
    // one more arriving later shows up in the next answer and fails it.
    QStringList say(const QString &phone, const QString &text, int replies = 1)
    {
        // The outbox is counted before the message goes in. Counting afterwards could include a
        // quick reply and leave it out of the result.
        const int before = outbox().size();
        EXPECT_EQ(simulator.incoming(phone, text, QStringLiteral("Contato")).status, 200);
        QStringList received;
        // Each poll rebuilds the list from the outbox. On a timeout the expectation fails without
        // stopping the test, and the texts that did arrive are returned, so the caller's
        // comparison shows what is missing. An ASSERT would not compile in a method that returns a
        // value.
        EXPECT_TRUE(waitUntil(
            [&] {
                received = repliesTo(phone, before);
                // A poll may find more texts than asked for. They are all returned, so a
                // comparison with the exact list fails on a surplus reply.
                return received.size() >= replies;
            },
            kReplyTimeoutMs))
            << text.toStdString();
        return received;
    }

    QJsonArray outbox() { return simulator.get(QStringLiteral("/api/outbox")).json().array(); }

    // The start index counts entries for all phones, not just this one: with 5 entries before the
    // message, reading starts at index 5 and skips what went to other numbers. This relies on the
    // outbox growing at its end.
    QStringList repliesTo(const QString &phone, int from)
    {
        QStringList texts;
        const QJsonArray all = outbox();
        for (int i = from; i < all.size(); ++i) {
            const QJsonObject entry = all.at(i).toObject();
            if (entry.value(QStringLiteral("to")).toString() == phone + QStringLiteral("@c.us"))
                texts.append(entry.value(QStringLiteral("body")).toString());
        }
        return texts;
    }

    double mariasPoints()
    {
        return database
            .scalar(
                QStringLiteral("select credito from creditos where cliente = 1 and empresa = 1"))
            .toDouble();
    }

    // The ledger's rows, or none when the program never made its table.
    int ledgerRows()
    {
        // Selecting from a missing table would be an error, so the schema is asked first. The
        // filter on database() keeps a table of the same name in another database on the server
        // out of the count.
        if (database
                .scalar(QStringLiteral("select count(*) from information_schema.tables where "
                                       "table_schema = database() and table_name = "
                                       "'tbl_lancamento'"))
                .toInt() == 0)
            return 0;
        return database.scalar(QStringLiteral("select count(*) from tbl_lancamento")).toInt();
    }

    // Kind, points, reais and staff line of each ledger row, oldest first.
    QStringList ledger()
    {
        QStringList rows;
        // concat_ws turns a row into one string that a test can compare whole. It skips null
        // columns, so a null shows as a missing word and does not blank the row.
        for (const QVariantList &row : database.rows(QStringLiteral(
                 "select concat_ws(' ', lancamento_tipo, lancamento_pontos, lancamento_valor, "
                 "lancamento_lojista) from tbl_lancamento order by lancamento_id")))
            rows << row.value(0).toString();
        return rows;
    }

    // The highest id is the operation just made, because the tests confirm one operation at a
    // time. Call it after the confirming reply has arrived; on an empty table the text is empty.
    QString lastReceipt()
    {
        return database.scalar(QStringLiteral("select max(lancamento_id) from tbl_lancamento"))
            .toString();
    }

    // Today's staff operations as the figures file holds them, read as anyone reads the file.
    int operationsInTheFigures()
    {
        const QString connection = QStringLiteral("tst-figuras-do-programa");
        // Stays -1 when the file cannot be opened or the query fails, which keeps an unreadable
        // file apart from a count of 0. A table without rows gives a null sum, read as 0.
        int operations = -1;
        {
            // The inner block ends the life of the query and the database handle before
            // removeDatabase, which requires that nothing still uses the connection.
            QSqlDatabase figures = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            figures.setDatabaseName(QDir(program->folder()).filePath(ProgrammeFigures::fileName()));
            QSqlQuery query(figures);
            if (figures.open() &&
                query.exec(QStringLiteral("select sum(lancamentos_lojista) from horas")) &&
                query.next())
                operations = query.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(connection);
        return operations;
    }

    // Members are destroyed in reverse order, so the program goes first, while the phone and the
    // database it uses still exist.
    TestDatabase database;
    SimulatorProcess simulator;
    std::unique_ptr<ProgramInstallation> program;
};

TEST_F(StaffOperationsProgramTest, OffByDefaultStaffAreSentToTheTill)
{
    ASSERT_NO_FATAL_FAILURE(install({}));
    EXPECT_EQ(say(kStaff, QStringLiteral("oi")),
              delivered(QStringList{greeting(QStringLiteral("Filial Centro"), kStaffMenu)}));
    for (const QString &choice : {QStringLiteral("2"), QStringLiteral("3")})
        EXPECT_EQ(say(kStaff, choice),
                  delivered(QStringList{Mensagens::LancamentosPeloCaixa(kStaffMenu)}))
            << choice.toStdString();
    // With operations off no confirmation is pending, so SIM is just an unknown choice.
    EXPECT_EQ(say(kStaff, QStringLiteral("SIM")), delivered(QStringList{kInvalid}));
    EXPECT_EQ(mariasPoints(), 1200);
    EXPECT_EQ(ledgerRows(), 0);
}

// One conversation from start to end: the redemption builds on the balance left by the credit, so
// the steps cannot be reordered.
TEST_F(StaffOperationsProgramTest, StaffCreditAndRedeemWithThePassPhraseAskedOnce)
{
    ASSERT_NO_FATAL_FAILURE(install(kSwitchedOn));
    say(kStaff, QStringLiteral("oi"));
    EXPECT_EQ(say(kStaff, QStringLiteral("2")),
              delivered(QStringList{Mensagens::SolicitaSenhaLancamentos()}));
    EXPECT_EQ(say(kStaff, kPassPhrase),
              delivered(QStringList{Mensagens::SolicitaTelefoneLancamento()}));
    // The number is typed without country and area code and still has to find the customer stored
    // under the full number.
    EXPECT_EQ(say(kStaff, QStringLiteral("98765-4321")),
              delivered(QStringList{Mensagens::SolicitaValorCompra(
                  kMariaName, {QStringLiteral("1.200"), QStringLiteral("R$ 60,00")})}));
    // R$ 120,50 earns 120.5 points: 1200 + 120.5 = 1320.5. At R$ 60,00 for 1200 points a point is
    // worth R$ 0,05, which makes R$ 66,025; the expected text shows 66,02, so the half cent is not
    // rounded up.
    EXPECT_EQ(say(kStaff, QStringLiteral("120,50")),
              delivered(QStringList{Mensagens::ConfirmaCompra(
                  kMariaName, QStringLiteral("R$ 120,50"),
                  {QStringLiteral("1.320,5"), QStringLiteral("R$ 66,02")})}));
    EXPECT_EQ(mariasPoints(), 1200) << "nothing before the confirmation";
    // The reply is stored first because lastReceipt() needs the row that this SIM creates. Inside
    // one EXPECT_EQ the order of evaluation is not fixed.
    const QStringList credited = say(kStaff, QStringLiteral("SIM"));
    EXPECT_EQ(credited, delivered(QStringList{Mensagens::CompraLancada(
                            kMariaName, lastReceipt(),
                            {QStringLiteral("1.320,5"), QStringLiteral("R$ 66,02")},
                            Mensagens::ClienteNaoAvisado(), kStaffMenu)}))
        << "Maria did not write to the shop: no receipt in her chat";
    // Comparing doubles for equality works here because a fraction of .5 is exact in binary.
    EXPECT_EQ(mariasPoints(), 1320.5);

    // The pass phrase was given in this conversation: the redemption goes straight on.
    EXPECT_EQ(say(kStaff, QStringLiteral("3")),
              delivered(QStringList{Mensagens::SolicitaTelefoneLancamento()}));
    EXPECT_EQ(say(kStaff, QStringLiteral("98765-4321")),
              delivered(QStringList{Mensagens::SolicitaValorResgate(
                  kMariaName, {QStringLiteral("1.320,5"), QStringLiteral("R$ 66,02")},
                  QStringLiteral("50"), QString())}));
    // R$ 10 at R$ 0,05 a point takes 200 points: 1320.5 - 200 = 1120.5, worth R$ 56,025 and shown
    // as 56,02.
    EXPECT_EQ(say(kStaff, QStringLiteral("R$ 10")),
              delivered(QStringList{Mensagens::ConfirmaResgate(
                  kMariaName, QStringLiteral("R$ 10,00"),
                  {QStringLiteral("1.120,5"), QStringLiteral("R$ 56,02")})}));
    const QStringList redeemed = say(kStaff, QStringLiteral("sim"));
    EXPECT_EQ(redeemed, delivered(QStringList{Mensagens::ResgateLancado(
                            kMariaName, lastReceipt(),
                            {QStringLiteral("1.120,5"), QStringLiteral("R$ 56,02")},
                            Mensagens::ClienteNaoAvisado(), kStaffMenu)}));
    EXPECT_EQ(mariasPoints(), 1120.5);

    // A redemption's points are stored as a positive number; the letter R, not a sign, tells that
    // they were taken.
    EXPECT_EQ(ledger(), (QStringList{QStringLiteral("C 120.5 120.50 551133335555"),
                                     QStringLiteral("R 200 10.00 551133335555")}));
    // Polled because the figures may reach the file after the chat reply. Two stands for the one
    // credit and the one redemption.
    EXPECT_TRUE(waitUntil([&] { return operationsInTheFigures() == 2; }, kReplyTimeoutMs))
        << operationsInTheFigures();
    EXPECT_TRUE(waitUntil(
        [&] {
            return program->attendanceLog().contains(
                QStringLiteral("Lançamento: resgate de R$ 10,00 para MARIA DA SILVA (cliente 1) "
                               "pelo telefone 551133335555: recibo ") +
                lastReceipt());
        },
        kReplyTimeoutMs))
        << program->attendanceLog().toStdString();
    EXPECT_FALSE(program->attendanceLog().contains(kPassPhrase)) << "the pass phrase is no entry";

    // The shop's balance is read in the background: first the notice, then today's operations.
    const QStringList reading = delivered(QStringList{Mensagens::SaldoLojaEmLeitura(kStaffMenu)});
    EXPECT_EQ(say(kStaff, QStringLiteral("4")), reading);
    QStringList balance;
    // Each poll sends the choice again and keeps the latest answer, until one differs from the
    // notice.
    EXPECT_TRUE(waitUntil([&] { return (balance = say(kStaff, QStringLiteral("4"))) != reading; },
                          kReplyTimeoutMs));
    // Fatal on purpose: the lines below read the first element.
    ASSERT_EQ(balance.size(), 1);
    for (const char *figure : {"Compras lançadas pelo WhatsApp: *1* (R$ 120,50)",
                               "Resgates pelo WhatsApp: *1* (R$ 10,00)"})
        EXPECT_TRUE(balance[0].contains(QString::fromUtf8(figure))) << balance[0].toStdString();
    EXPECT_FALSE(balance[0].contains(kMariaName)) << "nobody's name in the shop's balance";
}

// Only a staff line moves points, whatever a customer or a stranger types.
TEST_F(StaffOperationsProgramTest, CustomersAndStrangersGetNoOperation)
{
    // Operations are switched on here, so a refusal comes from who is writing and not from the
    // setting.
    ASSERT_NO_FATAL_FAILURE(install(kSwitchedOn));
    say(kMaria, QStringLiteral("oi"));
    EXPECT_EQ(say(kMaria, QStringLiteral("2")), delivered(QStringList{howItWorks(kCustomerMenu)}));
    // The reply is taken before the code is looked up, so the query sees the table as the program
    // left it after answering.
    const QStringList referralReply = say(kMaria, QStringLiteral("3"));
    const QString code =
        database
            .scalar(QStringLiteral("select codigoIndicacao_codigo from tbl_codigoindicacao where "
                                   "codigoIndicacao_cliente = 1"))
            .toString();
    // The link opens a chat with the shop's own account, as the chat service reports it.
    EXPECT_EQ(referralReply, delivered(QStringList{
                                 referral(code, kCustomerMenu, QStringLiteral("5511999990000"))}));
    EXPECT_EQ(say(kMaria, QStringLiteral("SIM")), delivered(QStringList{kInvalid}));
    // Knowing the pass phrase does not help on a customer's line: it is answered like any unknown
    // text.
    EXPECT_EQ(say(kMaria, kPassPhrase), delivered(QStringList{kInvalid}));

    EXPECT_EQ(say(kNewcomer, QStringLiteral("oi")), delivered(QStringList{kNewcomerGreeting}));
    for (const QString &text : {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("SIM")}) {
        // The newcomer's exact answers are left open; the test requires a reply that contains
        // neither of the two prompts that open an operation.
        const QStringList answer = say(kNewcomer, text);
        EXPECT_FALSE(answer.contains(delivered(Mensagens::SolicitaSenhaLancamentos())))
            << text.toStdString();
        EXPECT_FALSE(answer.contains(delivered(Mensagens::SolicitaTelefoneLancamento())))
            << text.toStdString();
    }
    EXPECT_EQ(mariasPoints(), 1200);
    EXPECT_EQ(ledgerRows(), 0);
    // This also requires a readable figures file, since -1 would fail the comparison.
    EXPECT_EQ(operationsInTheFigures(), 0);
}

} // namespace

// The customers' choices and requests in the real program, through the simulated phone and the
// demo ERP: no more offers at any step, consent only by a typed yes, the data and the request to
// delete them with the window's alarm, a person when asked, and the referral link.

#include "common/phoneline.h"
#include "dialogue/mensagens.h"
#include "tests/support/expectedtexts.h"
#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Expected;

namespace {

constexpr int kReplyTimeoutMs = 60000;
const QString kMaria = QStringLiteral("5511987654321");
const QString kMariaName = QStringLiteral("MARIA DA SILVA");
const QString kJoao = QStringLiteral("551187651111");
const QString kNewcomer = QStringLiteral("5511955554444");
const QString kFriend = QStringLiteral("5511955553333");
const QString kStaff = QStringLiteral("551133335555");
const QString kShopNumber = QStringLiteral("5511999990000");
const QString kPassPhrase = QStringLiteral("caixa 7");

using IniLines = QList<std::tuple<QString, QString, QString>>;

class CustomerRequestsProgramTest : public ::testing::Test
{
protected:
    void install(int places = 20, const IniLines &extra = {})
    {
        IniLines programme = {
            {QStringLiteral("Programa"), QStringLiteral("LancamentosPeloWhatsApp"),
             QStringLiteral("1")},
            {QStringLiteral("Programa"), QStringLiteral("SenhaLancamentos"), kPassPhrase},
            {QStringLiteral("Programa"), QStringLiteral("PontosIndicacao"), QStringLiteral("50")},
            {QStringLiteral("Programa"), QStringLiteral("AtendimentoHumano"),
             QStringLiteral("seg. a sex., 8h às 18h")},
        };
        programme += extra;
        program = std::make_unique<ProgramInstallation>(ProgramInstallation::Settings{
            {database.name(), database.server().host, database.server().user,
             database.server().password, database.server().port},
            simulator.url(QStringLiteral("/")).toString(),
            places,
            300000,
            QStringLiteral("s3nh4x"),
            3,
            programme});
        ASSERT_TRUE(program->startOnline(simulator, 90000)) << program->output().toStdString();
    }

    void write(const QString &phone, const QString &text)
    {
        EXPECT_EQ(simulator.incoming(phone, text, QStringLiteral("Contato")).status, 200);
    }

    // The texts the phone receives for one message, once as many as expected have arrived.
    QStringList say(const QString &phone, const QString &text, int replies = 1)
    {
        const qsizetype before = simulator.textsTo(phone).size();
        write(phone, text);
        QStringList received;
        EXPECT_TRUE(waitUntil(
            [&] {
                received = simulator.textsTo(phone).mid(before);
                return received.size() >= replies;
            },
            kReplyTimeoutMs))
            << text.toStdString();
        return received;
    }

    bool answeredWithin(const QString &phone, int milliseconds)
    {
        const qsizetype before = simulator.textsTo(phone).size();
        return waitUntil([&] { return simulator.textsTo(phone).size() > before; }, milliseconds);
    }

    // A mobile's older chat, without the ninth digit, is kept under the line's full number.
    QString choicesOf(const QString &phone)
    {
        const QString line = PhoneLine::fromInternational(phone).fullInternational();
        QString choices;
        for (const QVariantList &row : database.rows(
                 QStringLiteral("select consentimento_ofertas from tbl_consentimento where "
                                "consentimento_linha = ? order by consentimento_id"),
                 {line}))
            choices += row.value(0).toString();
        return choices;
    }

    TestDatabase database;
    SimulatorProcess simulator;
    std::unique_ptr<ProgramInstallation> program;
};

// Wherever she is in the dialogue, the opt-out is one answer and one row; inside a sentence the
// word is no opt-out.
TEST_F(CustomerRequestsProgramTest, OptOutAtEveryStepAndNotInsideASentence)
{
    ASSERT_NO_FATAL_FAILURE(install());
    const QStringList optedOut = delivered(QStringList{Mensagens::OfertasCanceladas()});
    say(kMaria, QStringLiteral("oi"));
    EXPECT_EQ(say(kMaria, QStringLiteral("vou PARAR aí amanhã")), delivered(QStringList{kInvalid}));
    EXPECT_EQ(choicesOf(kMaria), QString());
    EXPECT_EQ(say(kMaria, QStringLiteral("Sair!")), optedOut) << "at the menu";
    say(kNewcomer, QStringLiteral("oi"));
    EXPECT_EQ(say(kNewcomer, QStringLiteral("não quero promoções")), optedOut)
        << "at the name question";
    say(kStaff, QStringLiteral("oi"));
    say(kStaff, QStringLiteral("1"));
    EXPECT_EQ(say(kStaff, QStringLiteral("STOP")), optedOut) << "at the staff phone question";
    EXPECT_EQ(say(kStaff, QStringLiteral("98765-4321")),
              delivered(QStringList{staffPoints(kMariaName, QStringLiteral("60"))}))
        << "the question stays open";
    for (const QString &line : {kMaria, kNewcomer, kStaff}) {
        EXPECT_EQ(choicesOf(line), QStringLiteral("N")) << line.toStdString();
        EXPECT_EQ(database
                      .scalar(QStringLiteral("select count(*) from tbl_listanegra where "
                                             "listaNegra_fone = ?"),
                              {line})
                      .toInt(),
                  1);
    }
}

// With every place taken, the waiting partner's opt-out is answered and recorded at once.
TEST_F(CustomerRequestsProgramTest, AWaitingPartnersOptOutIsRecordedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(install(1));
    say(kMaria, QStringLiteral("oi"));
    write(kJoao, QStringLiteral("oi"));
    EXPECT_EQ(say(kJoao, QStringLiteral("descadastrar")),
              delivered(QStringList{Mensagens::OfertasCanceladas()}));
    EXPECT_EQ(choicesOf(kJoao), QStringLiteral("N"));
}

TEST_F(CustomerRequestsProgramTest, ConsentOnlyByATypedYesAfterTheRegistration)
{
    ASSERT_NO_FATAL_FAILURE(install());
    struct Case
    {
        QString phone;
        QString answer;
        QString choices;
    };
    const Case rows[] = {
        {QStringLiteral("5511955550001"), QStringLiteral("SIM"), QStringLiteral("S")},
        {QStringLiteral("5511955550002"), QStringLiteral("sim!"), QStringLiteral("S")},
        {QStringLiteral("5511955550003"), QStringLiteral("não"), QStringLiteral("N")},
        {QStringLiteral("5511955550004"), QStringLiteral("1"), QString()},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.answer.toStdString());
        say(row.phone, QStringLiteral("oi"));
        const QStringList registered = say(row.phone, QStringLiteral("Ana Lima"), 3);
        EXPECT_EQ(registered.value(2), delivered(kOffersQuestion));
        say(row.phone, row.answer);
        EXPECT_EQ(choicesOf(row.phone), row.choices);
    }
    // Nothing typed: no consent.
    say(kNewcomer, QStringLiteral("oi"));
    say(kNewcomer, QStringLiteral("Bia Nunes"), 3);
    EXPECT_EQ(choicesOf(kNewcomer), QString());
}

// "MEUS DADOS", then the deletion request: a protocol, offers off at once, a log line, the
// window's request list and nothing of the ERP's deleted.
TEST_F(CustomerRequestsProgramTest, MyDataAndTheDeletionRequestReachTheShop)
{
    ASSERT_NO_FATAL_FAILURE(install());
    say(kMaria, QStringLiteral("oi"));
    const QStringList data = say(kMaria, QStringLiteral("meus dados"));
    ASSERT_EQ(data.size(), 1);
    EXPECT_TRUE(data.at(0).contains(QStringLiteral("Nome: *MARIA DA SILVA*")));
    EXPECT_TRUE(data.at(0).contains(QStringLiteral("Cliente desde: 10/01/2023")));
    EXPECT_EQ(say(kMaria, QStringLiteral("2")),
              delivered(QStringList{Mensagens::AvisoApagarDados()}));
    const QStringList done = say(kMaria, QStringLiteral("apagar"));
    const QString protocol =
        database.scalar(QStringLiteral("select solicitacao_id from tbl_solicitacao")).toString();
    ASSERT_FALSE(protocol.isEmpty());
    EXPECT_EQ(done, delivered(QStringList{Mensagens::PedidoApagarRegistrado(
                        protocol,
                        QDate::currentDate().addDays(15).toString(QStringLiteral("dd/MM/yyyy")))}));
    EXPECT_EQ(choicesOf(kMaria), QStringLiteral("N"));
    EXPECT_TRUE(waitUntil([&] {
        return program->attendanceLog().contains(
            QStringLiteral("Pedido %1: MARIA DA SILVA (5511987654321, cliente 1) pediu que os "
                           "seus dados sejam apagados")
                .arg(protocol));
    }));
    EXPECT_EQ(database.scalar(QStringLiteral("select count(*) from cliente where codigo = 1")), 1);
}

// Asked for a person, the bot answers once, leaves her chat unread and quiet, and gives her place
// to the partner waiting; "VOLTAR" brings the bot back.
TEST_F(CustomerRequestsProgramTest, APersonWhenAskedHoldsNoPlaceAndVoltarEndsThePause)
{
    ASSERT_NO_FATAL_FAILURE(install(1));
    say(kMaria, QStringLiteral("oi"));
    write(kJoao, QStringLiteral("oi"));
    const qsizetype before = simulator.textsTo(kJoao).size();
    EXPECT_EQ(say(kMaria, QStringLiteral("quero falar com um atendente")),
              delivered(QStringList{
                  Mensagens::AtendimentoHumano(QStringLiteral("seg. a sex., 8h às 18h"))}));
    // The waiting partner is greeted in the place she left.
    EXPECT_TRUE(
        waitUntil([&] { return simulator.textsTo(kJoao).size() > before; }, kReplyTimeoutMs));
    write(kMaria, QStringLiteral("1"));
    write(kMaria, QStringLiteral("alguém?"));
    // Two reports go by: nothing is sent, and her messages stay unread for the person.
    EXPECT_FALSE(answeredWithin(kMaria, 8000));
    EXPECT_GE(simulator.unreadCount(kMaria), 3);
    EXPECT_TRUE(
        program->attendanceLog().contains(QStringLiteral("pediu para falar com uma pessoa")));
    // João asks for a person too: the only place is free again for Maria's return.
    say(kJoao, QStringLiteral("HUMANO"));
    EXPECT_EQ(say(kMaria, QStringLiteral("voltar")),
              delivered(QStringList{greeting(kMariaName, kCustomerMenu)}));
    EXPECT_TRUE(waitUntil([&] { return simulator.unreadCount(kMaria) == 0; }));
}

TEST_F(CustomerRequestsProgramTest, ThePauseEndsByTime)
{
    ASSERT_NO_FATAL_FAILURE(
        install(20, {{QStringLiteral("Programa"), QStringLiteral("PausaAtendimentoMin"),
                      QStringLiteral("1")}}));
    say(kMaria, QStringLiteral("oi"));
    say(kMaria, QStringLiteral("ATENDENTE"));
    write(kMaria, QStringLiteral("oi?"));
    EXPECT_FALSE(answeredWithin(kMaria, 65000));
    // Over: what she wrote in it was the person's; her next message is the bot's again.
    EXPECT_EQ(say(kMaria, QStringLiteral("1")),
              delivered(QStringList{greeting(kMariaName, kCustomerMenu)}));
}

// The link opens the shop's own chat with the referrer's code; the friend who comes by it is
// linked, and her first credit from the chat pays the referrer's points once.
TEST_F(CustomerRequestsProgramTest, TheReferralLinkBringsAFriendAndPaysOnce)
{
    ASSERT_NO_FATAL_FAILURE(install());
    say(kMaria, QStringLiteral("oi"));
    const QStringList link = say(kMaria, QStringLiteral("3"));
    const QString code = database
                             .scalar(QStringLiteral("select codigoIndicacao_codigo from "
                                                    "tbl_codigoindicacao where "
                                                    "codigoIndicacao_cliente = 1"))
                             .toString();
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(link, delivered(QStringList{
                        referral(code, kCustomerMenu, kShopNumber, QStringLiteral("50"))}));
    say(kFriend, Mensagens::TextoDaIndicacao(code));
    say(kFriend, QStringLiteral("Bia Nunes"), 3);
    const int friendCode = database
                               .scalar(QStringLiteral("select indicacao_amigo from tbl_indicacao "
                                                      "where indicacao_indicador = 1"))
                               .toInt();
    ASSERT_GT(friendCode, 0);
    const auto maria = [&] {
        return database
            .scalar(QStringLiteral("select sum(credito) from creditos where cliente = 1"))
            .toDouble();
    };
    const double before = maria();
    say(kStaff, QStringLiteral("oi"));
    say(kStaff, QStringLiteral("2"));
    say(kStaff, kPassPhrase);
    say(kStaff, QStringLiteral("95555-3333"));
    say(kStaff, QStringLiteral("80,00"));
    say(kStaff, QStringLiteral("SIM"));
    EXPECT_EQ(maria(), before + 50);
    say(kStaff, QStringLiteral("2"));
    say(kStaff, QStringLiteral("95555-3333"));
    say(kStaff, QStringLiteral("20,00"));
    say(kStaff, QStringLiteral("SIM"));
    EXPECT_EQ(maria(), before + 50) << "paid once";
}

} // namespace

// Who is writing, through the real program and the simulated chat service: a partner is a whole
// telephone line, a chat under a hidden identifier is known only by the phone the web client
// reports for it, and nothing a partner writes reaches the ERP or the attendance log as more
// than one clean line.

#include "tests/support/expectedtexts.h"
#include "tests/support/programinstallation.h"
#include "tests/support/simulatorprocess.h"
#include "tests/support/testdatabase.h"
#include "tests/support/testfiles.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace Expected;

namespace {

constexpr int kTimeoutMs = 60000;
const QString kHidden = QStringLiteral("123456789012345@lid");
const QString kHiddenWithoutPhone = QStringLiteral("987654321098765@lid");

class IdentityTest : public ::testing::Test
{
protected:
    IdentityTest()
        : program({{database.name(), database.server().host, database.server().user,
                    database.server().password, database.server().port},
                   simulator.url(QStringLiteral("/")).toString(),
                   20,
                   300000,
                   QStringLiteral("s3nh4x"),
                   1})
    {}

    void SetUp() override
    {
        ASSERT_TRUE(program.startOnline(simulator, kTimeoutMs)) << program.output().toStdString();
    }

    void TearDown() override
    {
        EXPECT_EQ(program.terminate(), 0) << program.output().toStdString();
    }

    // The texts the chat of `from` (digits or a whole identifier) receives for one message,
    // once it has `replies` new ones, the chat is read and nothing more followed.
    QStringList say(const QString &from, const QString &text, int replies,
                    const QString &phone = {})
    {
        const qsizetype before = simulator.textsTo(from).size();
        EXPECT_EQ(simulator.incoming(from, text, QStringLiteral("Zap"), phone).status, 200);
        QStringList texts;
        waitUntil(
            [&] {
                texts = simulator.textsTo(from).mid(before);
                return texts.size() >= replies && chatRead(chatId(from));
            },
            kTimeoutMs);
        runEventLoopFor(500); // nothing more may follow
        return simulator.textsTo(from).mid(before);
    }

    static QString chatId(const QString &from)
    {
        return from.contains(QLatin1Char('@')) ? from : from + QStringLiteral("@c.us");
    }

    bool chatRead(const QString &id)
    {
        const QJsonArray chats =
            simulator.get(QStringLiteral("/api/state")).json()[QStringLiteral("chats")].toArray();
        for (const QJsonValue &chat : chats) {
            if (chat[QStringLiteral("id")].toString() == id)
                return chat[QStringLiteral("unreadCount")].toInt() == 0;
        }
        return false;
    }

    int customers()
    {
        return database.scalar(QStringLiteral("select count(*) from cliente")).toInt();
    }

    QString attendanceLog() const
    {
        const QStringList logs =
            QDir(program.folder()).entryList({QStringLiteral("Atendimentos*.log")});
        return logs.isEmpty()
                   ? QString()
                   : QString::fromUtf8(readWholeFile(QDir(program.folder()).filePath(logs.last())));
    }

    TestDatabase database;
    SimulatorProcess simulator;
    ProgramInstallation program;
};

TEST_F(IdentityTest, APartnerIsTheWholeTelephoneLine)
{
    // Maria's digits in another area code, and the shop's digits abroad, are newcomers.
    EXPECT_EQ(say(QStringLiteral("5521987654321"), QStringLiteral("oi"), 1),
              delivered(QStringList{kNewcomerGreeting}));
    EXPECT_EQ(say(QStringLiteral("442033334444"), QStringLiteral("oi"), 1),
              delivered(QStringList{kNewcomerGreeting}))
        << "no staff menu for the shop's digits from abroad";

    // A hidden identifier with Maria's phone is Maria, answered in that chat.
    EXPECT_EQ(say(kHidden, QStringLiteral("oi"), 1, QStringLiteral("5511987654321")),
              delivered(QStringList{greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu)}));
    EXPECT_EQ(
        say(kHidden, QStringLiteral("1"), 1, QStringLiteral("5511987654321")),
        delivered(QStringList{points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))}));
    EXPECT_TRUE(simulator.textsTo(QStringLiteral("5511987654321")).isEmpty())
        << "nothing goes to the phone's own chat";
}

// Every chat that received anything from the shop.
QSet<QString> addressees(SimulatorProcess &simulator)
{
    QSet<QString> chats;
    for (const QJsonValue &entry : simulator.get(QStringLiteral("/api/outbox")).json().array())
        chats.insert(entry[QStringLiteral("to")].toString());
    return chats;
}

// Foreign numbers of 10 or 11 digits look like a Brazilian area code and number, and 8 or 9
// digits like a local one: each partner is answered in the chat it wrote from, and nowhere else.
TEST_F(IdentityTest, ForeignPartnersAreAnsweredInTheirOwnChatsOnly)
{
    const QStringList foreign = {QStringLiteral("35312345"),   QStringLiteral("371234567"),
                                 QStringLiteral("4791234567"), QStringLiteral("12125550123"),
                                 QStringLiteral("6591234567"), QStringLiteral("491598765432199")};
    QSet<QString> wrote;
    for (const QString &partner : foreign) {
        EXPECT_EQ(say(partner, QStringLiteral("hello"), 1),
                  delivered(QStringList{kNewcomerGreeting}))
            << partner.toStdString();
        wrote.insert(chatId(partner));
    }
    const QString hidden = QStringLiteral("12345678901@lid");
    EXPECT_EQ(say(hidden, QStringLiteral("hello"), 1, QStringLiteral("4791234568")),
              delivered(QStringList{kNewcomerGreeting}));
    wrote.insert(hidden);
    EXPECT_EQ(
        say(QStringLiteral("4791234567"), QStringLiteral("Ola Nordmann"), 3),
        delivered(QStringList{kRegistered, greeting(QStringLiteral("OLA NORDMANN"), kCustomerMenu),
                              kOffersQuestion}));
    EXPECT_EQ(say(QStringLiteral("4791234567"), QStringLiteral("1"), 1),
              delivered(QStringList{noPoints(QStringLiteral("OLA NORDMANN"))}));
    EXPECT_EQ(addressees(simulator), wrote) << "no text reaches a chat that did not write";
}

// Customers whose ERP field holds an extension, two numbers or a carrier code are greeted by
// name from each of their lines; the digits of the glued reading are somebody else.
TEST_F(IdentityTest, EveryLineAnErpFieldHoldsIsItsCustomers)
{
    database.exec(
        QStringLiteral("alter table cliente modify fone1 varchar(40), modify fone2 varchar(40)"));
    database.exec(
        QStringLiteral("insert into cliente (codigo, razao, fone1, ativo, opcao) values "
                       "(900, 'RAMAL', '3222-1100 ramal 21', 'S', 'CLIENTE'), "
                       "(901, 'DUAS LINHAS', '(17) 98123-4567 / 3222-1100', 'S', 'CLIENTE'), "
                       "(902, 'OPERADORA', '0 15 21 98123-4567', 'S', 'CLIENTE')"));
    struct Case
    {
        const char *partner;
        const char *name;
    };
    for (const Case &row :
         {Case{"551132221100", "RAMAL"}, Case{"5517981234567", "DUAS LINHAS"},
          Case{"551732221100", "DUAS LINHAS"}, Case{"5521981234567", "OPERADORA"}}) {
        EXPECT_EQ(say(QString::fromLatin1(row.partner), QStringLiteral("oi"), 1),
                  delivered(QStringList{greeting(QString::fromLatin1(row.name), kCustomerMenu)}))
            << row.partner;
    }
    // Read whole, "3222-1100 ramal 21" is (32) 2211-0021.
    EXPECT_EQ(say(QStringLiteral("553222110021"), QStringLiteral("oi"), 1),
              delivered(QStringList{kNewcomerGreeting}));
}

// A field whose digits are not all one number's, or that is no phone at all, names nobody: the
// stranger its glued digits would read as is a newcomer, and where the field still reads as one
// line for certain its customer is greeted by name.
TEST_F(IdentityTest, DigitsAFieldCannotAccountForNameNobody)
{
    database.exec(
        QStringLiteral("alter table cliente modify fone1 varchar(40), modify fone2 varchar(40)"));
    database.exec(
        QStringLiteral("insert into cliente (codigo, razao, fone1, ativo, opcao) values "
                       "(910, 'NOTA RAMAL', '(17) 3222-1100 (ramal 21)', 'S', 'CLIENTE'), "
                       "(911, 'RAMAL COM HIFEN', '3222-1100 R-21', 'S', 'CLIENTE'), "
                       "(912, 'AREA NA BARRA', '48/99933-6092', 'S', 'CLIENTE'), "
                       "(913, 'CNPJ', '80.135.431/0001-02', 'S', 'CLIENTE'), "
                       "(914, 'ARGENTINA', '(0341) 15-519-1511', 'S', 'CLIENTE')"));
    struct Case
    {
        const char *partner;
        const char *name; // empty: a newcomer
    };
    for (const Case &row :
         {Case{"551732221100", "NOTA RAMAL"}, Case{"553222110021", ""},
          Case{"551132221100", "RAMAL COM HIFEN"}, Case{"554899933 6092", "AREA NA BARRA"},
          Case{"5511999336092", ""}, Case{"5511980135431", ""}, Case{"5517980135431", ""},
          Case{"551155191511", ""}}) {
        const QString partner = QString::fromLatin1(row.partner).remove(QLatin1Char(' '));
        const QString name = QString::fromLatin1(row.name);
        EXPECT_EQ(say(partner, QStringLiteral("oi"), 1),
                  delivered(QStringList{name.isEmpty() ? kNewcomerGreeting
                                                       : greeting(name, kCustomerMenu)}))
            << row.partner;
    }
}

// A company's phone makes a partner staff only when the field is one line and nothing else: a
// note's digits would hand the staff menu, which reaches every customer's points, to a stranger.
TEST_F(IdentityTest, StaffFieldWithANoteGivesNoStaffMenu)
{
    database.exec(QStringLiteral("update empresa set fone = '3126-2698 (x21)' where codigo = 2"));
    for (const char *partner : {"553126269821", "551131262698"}) {
        EXPECT_EQ(say(QString::fromLatin1(partner), QStringLiteral("oi"), 1),
                  delivered(QStringList{kNewcomerGreeting}))
            << partner;
    }
    EXPECT_EQ(say(QStringLiteral("551133334444"), QStringLiteral("oi"), 1),
              delivered(QStringList{greeting(QStringLiteral("Mercado Bom Preço"), kStaffMenu)}));
    EXPECT_TRUE(attendanceLog().contains(
        QStringLiteral("Atendido como lojista: 551133334444 pelo telefone da empresa 1 (Mercado "
                       "Bom Preço)")))
        << attendanceLog().toStdString();
}

// A chain whose shops lie in two areas: the ERP's number without an area may be a line of
// either, so it names nobody, and the shop is told so at start; a number with its area still
// names its customer.
class ChainAcrossAreasTest : public IdentityTest
{
protected:
    void SetUp() override
    {
        database.exec(
            QStringLiteral("insert into parametros (empresa, fantasia, fone, credito_coeficiente, "
                           "credito_minimo) values (2, 'Filial Rio', '(21) 3333-5555', 0.05, 50)"));
        database.exec(QStringLiteral("insert into cliente (codigo, razao, fone1, ativo, opcao) "
                                     "values (920, 'COM DDD', '(11) 97000-1111', 'S', 'CLIENTE')"));
        IdentityTest::SetUp();
    }
};

TEST_F(ChainAcrossAreasTest, NumbersWithoutTheirAreaNameNobody)
{
    for (const char *partner : {"5511987654321", "5521987654321"}) {
        EXPECT_EQ(say(QString::fromLatin1(partner), QStringLiteral("oi"), 1),
                  delivered(QStringList{kNewcomerGreeting}))
            << partner << ": Maria's row holds 98765-4321, of either area";
    }
    EXPECT_EQ(say(QStringLiteral("5511970001111"), QStringLiteral("oi"), 1),
              delivered(QStringList{greeting(QStringLiteral("COM DDD"), kCustomerMenu)}));
    EXPECT_EQ(say(QStringLiteral("5521970001111"), QStringLiteral("oi"), 1),
              delivered(QStringList{kNewcomerGreeting}));
    EXPECT_TRUE(attendanceLog().contains(QStringLiteral("mais de um DDD (11, 21)")))
        << attendanceLog().toStdString();
}

TEST_F(IdentityTest, HiddenChatWithoutPhoneIsToldOnceAndNotRegistered)
{
    const int before = customers();
    EXPECT_EQ(say(kHiddenWithoutPhone, QStringLiteral("oi"), 1),
              delivered(QStringList{kUnidentified}));
    EXPECT_TRUE(say(kHiddenWithoutPhone, QStringLiteral("Ana Lima"), 0).isEmpty())
        << "once per conversation; the chat is still marked read";
    EXPECT_EQ(customers(), before) << "no cliente row appears";
    EXPECT_TRUE(attendanceLog().contains(QStringLiteral("Telefone não identificado em ") +
                                         kHiddenWithoutPhone))
        << attendanceLog().toStdString();
}

TEST_F(IdentityTest, HostileMultiLineNameIsStoredAndLoggedAsOneCleanLine)
{
    const QString newcomer = QStringLiteral("5511955554444");
    EXPECT_EQ(say(newcomer, QStringLiteral("oi"), 1), delivered(QStringList{kNewcomerGreeting}));
    const QString clean = QStringLiteral("ANA MARIA 14/12/2026 10:05:09 - X(1) SOUZA");
    EXPECT_EQ(say(newcomer,
                  QStringLiteral("ana\nmaria\r\n14/12/2026 10:05:09 - X(1)") + QChar(0x2028) +
                      QStringLiteral("souza"),
                  3),
              delivered(QStringList{kRegistered, greeting(clean, kCustomerMenu), kOffersQuestion}));
    EXPECT_EQ(database.scalar(QStringLiteral("select razao from cliente where fone1 = ?"),
                              {QStringLiteral("95555-4444")}),
              QLatin1Char(' ') + clean);

    EXPECT_EQ(say(newcomer, QStringLiteral("2"), 1),
              delivered(QStringList{howItWorks(kCustomerMenu)}));
    const QStringList lines = attendanceLog().split(QLatin1Char('\n'));
    EXPECT_TRUE(
        lines.filter(QStringLiteral(" - ") + clean + QStringLiteral("(5511955554444) ")).size() ==
        1)
        << attendanceLog().toStdString();
    for (const QString &line : lines)
        EXPECT_FALSE(line.startsWith(QStringLiteral("14/12/2026 10:05:09 - X")))
            << "a forged entry: " << line.toStdString();
}

} // namespace

/*
 * Plays whole chats against the dialogue controller with a demo ERP database behind it. Reports
 * shaped like the page's go in through `ReceberChats`, and the tests then compare what the
 * substitute channel, the memory log, the event recorder and the tables hold. `DialogueTest`
 * carries the plumbing: one message clock and the last bot text of each chat, because a report
 * must show the bot's question before the partner's answer. Its derived fixtures change the
 * settings and add queries. `DialogueOutageTest` stands apart, with a relay before the database
 * that can be cut or stalled.
 */
#include "bot/botmanager.h"
#include "bot/programmeevents.h"
#include "browser/pagecommands.h"
#include "common/amount.h"
#include "common/phoneline.h"
#include "dialogue/attendancelog.h"
#include "dialogue/dialoguecontroller.h"
#include "dialogue/mensagens.h"
#include "dialogue/programmefigures.h"
#include "erp/botdao.h"
#include "erp/referrals.h"
#include "tests/support/chatreports.h"
#include "tests/support/erpfixture.h"
#include "tests/support/expectedtexts.h"
#include "tests/support/memoryattendancelog.h"
#include "tests/support/substitutechannel.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/waiting.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace {

using namespace Expected;

// The events the dialogue reports, by name, with the partner of each interaction.
class EventRecorder : public ProgrammeEvents
{
public:
    void interaction(const QString &partner) override
    {
        events.append(QStringLiteral("interaction ") + partner);
    }
    void interactionCompleted() override { events.append(QStringLiteral("completed")); }
    void newcomerRegistered() override { events.append(QStringLiteral("newcomer")); }
    void pointsConsulted() override { events.append(QStringLiteral("points")); }
    void staffLookup() override { events.append(QStringLiteral("staff")); }
    void failure() override { events.append(QStringLiteral("failure")); }
    // The argument is dropped here, so a test can count refused registrations but not tell them
    // apart. A refused pass phrase is recorded as `refused ` plus the line, and a `filter` on
    // "refused" matches both kinds of entry.
    void registrationRefused(const QString &) override { events.append(QStringLiteral("refused")); }
    void staffOperation() override { events.append(QStringLiteral("operation")); }
    void staffPassPhraseRefused(const QString &line) override
    {
        events.append(QStringLiteral("refused ") + line);
    }
    void customerRequest(const QString &) override { events.append(QStringLiteral("request")); }
    void dataDeletionRequested() override { events.append(QStringLiteral("deletion")); }

    // Hands over the events and leaves the list empty, so the next check sees nothing older than
    // this call. Tests call it just before the step they examine, even when they throw the result
    // away.
    QStringList take() { return std::exchange(events, {}); }

    // Public so that a test can look at the same events more than once; `take` would empty the
    // list at the first look.
    QStringList events;
};

// Expected texts spell this moment out, as "14/12/2026 10:05:09" in the log and "14/12 10:05" in
// the shop's balance, so changing it breaks them. The database does not follow this clock: dates
// written there are compared with the database's own values or with the real current date.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 5, 9));

// Two different phrases are set: one opens the staff operations, the other is the administrator's,
// asked for above the limit of one operation. The first holds a blank, which lets a test show that
// the same phrase typed without it is refused.
InstallationSettings operationsOn()
{
    InstallationSettings settings;
    settings.LancamentosPeloWhatsApp = true;
    settings.SenhaLancamentos = QStringLiteral("caixa 7");
    settings.SenhaADM = QStringLiteral("s3nh4x");
    return settings;
}

// A real demo ERP, the conversation manager and the dialogue; customers write through reports
// built as the page reports them.
class DialogueTest : public ::testing::Test
{
protected:
    DialogueTest()
        : DialogueTest(InstallationSettings())
    {}
    // A derived fixture chooses its settings by passing them through here, because they are moved
    // into the controller as it is built. The clock is a lambda that reads `now` at each call, so
    // a test moves the dialogue's time just by assigning to that field.
    explicit DialogueTest(InstallationSettings settings)
        : controller(
              channel, *dao, log, [this] { return now; }, std::move(settings))
    {
        // Twenty places let several partners talk in one test without queueing. Tests about
        // waiting lower this to 1, so that a second partner has to wait for the first one's place.
        gestor->setSimultaneos(20);
        gestor->setSenhaADM(QStringLiteral("s3nh4x"));
        // Tests of the time-out lower this to 100 or 150 and then wait for the conversation to end
        // by itself.
        gestor->setTempoInatividade(300000);
        controller.Conectar(*gestor);
    }

    // What the partner gets in answer to one message.
    QStringList say(const QString &phone, const QString &text,
                    const QString &pushname = QStringLiteral("Zap"))
    {
        // Each message is one whole unit later than the one before, and `answers` dates the bot's
        // reply half a unit after it. So a message at 1001 is answered at 1001.5 and the next one
        // comes at 1002, which keeps the chat in order however many partners share the clock.
        return answers(afterLastSent(personChat(phone, pushname, text, ++t)));
    }

    // The chat as the page reports it: the newest text the bot sent it before the partner's
    // messages comes first.
    ReportedChat afterLastSent(ReportedChat chat) const
    {
        // A chat with no entry is reported with the partner's messages alone, as at a first
        // contact. When one message drew several replies, only the last of them is shown: after a
        // registration that is the offers question, the one the partner's next text answers.
        const auto sent = lastSent.find(chat.id);
        if (sent != lastSent.end())
            chat.messages.insert(chat.messages.begin(), ownText(sent->second.text, sent->second.t));
        return chat;
    }

    // A text the bot sent, as the chat shows it.
    static IncomingMessage ownText(const QString &text, double at, double ack = 1)
    {
        // The text goes through `TextAsDelivered` because the dialogue compares what the chat
        // shows, not what it sent. The last field is the delivery state: the default 1 stands for
        // a text that reached the service, and a test passes 0 for one still waiting to leave.
        return {kShop, QString(), TextAsDelivered(text), at, true, QString(), ack};
    }

    // The same for a partner under any chat identifier; for a hidden one ("…@lid") the page
    // reports `phoneNumber`, or nothing when it is empty.
    QStringList sayAs(const QString &chatId, const QString &text,
                      const QString &phoneNumber = QString(),
                      const QString &pushname = QStringLiteral("Zap"))
    {
        // Drops the five characters of `@c.us` and goes through `say`, which adds them again. On
        // this path `phoneNumber` is ignored, since the identifier already holds the number.
        if (chatId.endsWith(QStringLiteral("@c.us")))
            return say(chatId.chopped(5), text, pushname);
        return answers(afterLastSent(hiddenChat(chatId, phoneNumber, pushname, text, ++t)));
    }

    // Delivers one report and returns what went back to the same chat during the call. Texts sent
    // later from the event loop, such as a greeting on admission or a time-out notice, are not in
    // the result and do not update `lastSent`; tests look for those in `channel.textsTo`.
    QStringList answers(const ReportedChat &chat)
    {
        const std::size_t before = channel.sent.size();
        controller.ReceberChats(*gestor, *unreadReport({chat}));
        QStringList replies;
        for (std::size_t i = before; i < channel.sent.size(); ++i) {
            // Placed in the helper so that each text sent through it, in whichever test, is also
            // checked to leave without an `etapa`.
            EXPECT_TRUE(channel.sent[i].etapa.isEmpty());
            if (channel.sent[i].to == chat.id)
                replies.append(channel.sent[i].text);
            else
                elsewhere.append({channel.sent[i].to, channel.sent[i].text});
        }
        // The service takes an answer just after the newest message it answers.
        double newest = 0;
        // Own messages are passed over, so the reply is dated from the partner's newest text. With
        // partner texts at 1001 and 1001.2 the reply is recorded at 1001.7.
        for (const IncomingMessage &message : chat.messages)
            newest = message.isMe ? newest : std::max(newest, message.t);
        // A message that gets no reply leaves the earlier entry alone, so the next report still
        // begins with the last text this partner was really sent.
        if (!replies.isEmpty())
            lastSent[chat.id] = {replies.last(), newest + 0.5};
        return replies;
    }

    // Answers go to the chat written from: what went to another chat is taken by the test that
    // expects it.
    void TearDown() override
    {
        // Makes a text to the wrong chat fail a test that never thought of looking for one. A test
        // that causes receipts has to call `takeElsewhere` before it ends, even if it does not
        // care about their content.
        for (const auto &[to, text] : elsewhere)
            ADD_FAILURE() << "sent to " << to.toStdString() << ": " << text.toStdString();
    }
    QList<std::pair<QString, QString>> takeElsewhere() { return std::exchange(elsewhere, {}); }

    // Works for `@c.us` chats, as it adds that ending itself. The result is null once the
    // conversation has ended, which the tests of the lock-out and of the pause check; elsewhere it
    // is dereferenced at once, so the partner must have a running or waiting conversation.
    TBotConversa *conversation(const QString &phone) const
    {
        return gestor->BuscarConversa(phone + QStringLiteral("@c.us"));
    }

    QString referralCodeOf(int cliente)
    {
        return erp.database
            .scalar(QStringLiteral("select codigoIndicacao_codigo from tbl_codigoindicacao where "
                                   "codigoIndicacao_cliente = %1")
                        .arg(cliente))
            .toString();
    }

    // Read by the controller through the lambda given at construction. It moves only when a test
    // assigns to it, so time limits measured with it are reached exactly, without waiting.
    QDateTime now = kNow;
    ErpFixture erp;
    std::unique_ptr<TBotDAO> dao = erp.createDao();
    SubstituteChannel channel;
    MemoryAttendanceLog log;
    // The order of the fields matters. The controller is handed `channel`, `*dao` and `log`, so it
    // must be declared after them to be built later and destroyed earlier.
    DialogueController controller;
    // Held by pointer so that a test can put a new manager in its place, as after a restart, while
    // the database and the controller live on. The new one starts without conversations and needs
    // its number of places and `Conectar` again before it is used.
    std::unique_ptr<TBotManager> gestor = std::make_unique<TBotManager>(nullptr);
    // The time of the newest partner message, shared by all chats. Tests that build a report by
    // hand also advance it, so that later calls of `say` still come after what they wrote.
    double t = 1000;
    struct SentText
    {
        QString text;
        double t;
    };
    // The newest text sent to each chat, with its time in the chat.
    std::map<QString, SentText> lastSent;
    // Texts sent during an interaction to another chat than the one written from: chat, text.
    QList<std::pair<QString, QString>> elsewhere;
    static inline const QString kShop = QStringLiteral("5511999990000");
};

// The same mobile line in its two written forms: 55 11 8765-4321, and 55 11 98765-4321 with the
// ninth digit. Both have to lead to customer 1, but they are two different chats with two
// conversations.
const QString kMaria8 = QStringLiteral("551187654321");
const QString kMaria9 = QStringLiteral("5511987654321");
const QString kJoao = QStringLiteral("551187651111");
const QString kLucas = QStringLiteral("5511966662222");
const QString kStaff = QStringLiteral("551133335555");
const QString kNewcomer = QStringLiteral("5511955554444");

TEST_F(DialogueTest, KnownCustomerIsGreetedAndServedFromTheMenu)
{
    EXPECT_EQ(say(kMaria8, QStringLiteral("boa tarde")),
              QStringList{greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu)});
    EXPECT_EQ(
        log.entries,
        (QStringList{QStringLiteral("14/12/2026 10:05:09 - MARIA DA SILVA(551187654321) \nsaNova"),
                     QStringLiteral("---------------")}));
    EXPECT_EQ(conversation(kMaria8)->Etapa(), 1);

    // The customer hears 60 because her 1,200 points are worth five centavos each: 1,200 × 5 =
    // 6,000 centavos, or R$ 60,00. Staff see both figures in their operations, the points and the
    // amount.
    EXPECT_EQ(say(kMaria8, QStringLiteral("1")),
              QStringList{points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))});
    EXPECT_EQ(say(kMaria8, QStringLiteral("2")), QStringList{howItWorks(kCustomerMenu)});
    // Kept in a statement of its own. C++ leaves open which argument of a call is evaluated first,
    // so with both inside one `EXPECT_EQ` the code could be read from the table before the choice
    // that asks for it was handled.
    const QStringList referralReply = say(kMaria8, QStringLiteral("3"));
    EXPECT_EQ(referralReply, QStringList{referral(referralCodeOf(1), kCustomerMenu)});
    // Each handled message writes two entries, its own line and a separator. Entries 0 and 1
    // belong to the greeting, so index 2 is the first menu choice, logged after the conversation
    // has left `saNova`.
    EXPECT_EQ(
        log.entries.at(2),
        QStringLiteral("14/12/2026 10:05:09 - MARIA DA SILVA(551187654321) \nsaEmAtendimento"));
}

TEST_F(DialogueTest, NineDigitPhoneFindsTheSameCustomer)
{
    EXPECT_EQ(say(kMaria9, QStringLiteral("oi")),
              QStringList{greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu)});
}

TEST_F(DialogueTest, MenuChoiceMustBeExact)
{
    say(kMaria8, QStringLiteral("oi"));
    struct Case
    {
        QString text;
        QStringList replies;
    };
    // The menu does not trim, so a blank before or after is enough to make a choice invalid. An
    // empty text gets no reply at all here, unlike at the name and telephone questions, where it
    // is answered as invalid. None of these texts may move the conversation off step 1.
    for (const Case &row :
         {Case{QStringLiteral(" 1"), {kInvalid}}, Case{QStringLiteral("1."), {kInvalid}},
          Case{QStringLiteral("6"), {kInvalid}}, Case{QString(), {}},
          Case{QStringLiteral("oi "), {kInvalid}}}) {
        EXPECT_EQ(say(kMaria8, row.text), row.replies) << row.text.toStdString();
        EXPECT_EQ(conversation(kMaria8)->Etapa(), 1);
    }
}

TEST_F(DialogueTest, GreetingsAndVoltarBringTheMenuBack)
{
    say(kMaria8, QStringLiteral("oi"));
    // Upper and lower case are equal here, and doubled letters or fragments such as "a" and "tar"
    // bring the menu back too. The tolerance ends at blanks: "oi " is invalid in the test above.
    for (const QString &text :
         {QStringLiteral("oi"), QStringLiteral("Olá"), QStringLiteral("VOLTAR"),
          QStringLiteral("ooi"), QStringLiteral("a"), QStringLiteral("tar"), QStringLiteral("OiI")})
        EXPECT_EQ(say(kMaria8, text),
                  QStringList{greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu)})
            << text.toStdString();
}

TEST_F(DialogueTest, BalanceOfZeroIsABalanceAndNoCreditRowIsNone)
{
    say(kLucas, QStringLiteral("oi"));
    EXPECT_EQ(say(kLucas, QStringLiteral("1")),
              QStringList{points(QStringLiteral("LUCAS ZERADO"), QStringLiteral("0"))});

    // A balance of nought is told as the figure 0, but this customer gets the separate text for
    // having no points. Staff who look the same line up are given the matching distinction.
    say(kJoao, QStringLiteral("oi"));
    EXPECT_EQ(say(kJoao, QStringLiteral("1")),
              QStringList{noPoints(QStringLiteral("JOÃO PEREIRA"))});
}

TEST_F(DialogueTest, NewcomerRegistersWithTheFullName)
{
    EXPECT_EQ(say(kNewcomer, QStringLiteral("oi"), QStringLiteral("Zé")),
              QStringList{kNewcomerGreeting});
    EXPECT_EQ(log.entries.first(), QStringLiteral("14/12/2026 10:05:09 - (5511955554444) \nsaNova"))
        << "an unknown partner is logged without a name";
    // Step 16 is the name question. The two invalid answers below must leave the conversation
    // there, otherwise the real name would be read as a menu choice.
    EXPECT_EQ(conversation(kNewcomer)->Etapa(), 16);

    EXPECT_EQ(say(kNewcomer, QStringLiteral("Jo")), QStringList{kInvalid});
    EXPECT_EQ(say(kNewcomer, QString()), QStringList{kInvalid});
    // One answer brings three texts: the confirmation, the greeting with the menu, and the offers
    // question. The name is put in capitals without its accent, so "José" is greeted as "JOSE".
    EXPECT_EQ(say(kNewcomer, QStringLiteral("José")),
              (QStringList{kRegistered, greeting(QStringLiteral("JOSE"), kCustomerMenu),
                           kOffersQuestion}));

    const auto row = erp.database.rows(QStringLiteral(
        "select codigo, razao, fantasia, fone1, fone2 from cliente where fone2 = '95555-4444'"));
    ASSERT_EQ(row.size(), 1);
    // `razao` is stored with a leading blank and `fantasia` without it, and the greeting quotes
    // the name without the blank. The number goes into both telephone columns in its local form,
    // 95555-4444, because the line has the shop's own area code.
    EXPECT_EQ(row[0][1].toString(), QStringLiteral(" JOSE"));
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("JOSE"));
    EXPECT_EQ(row[0][3].toString(), QStringLiteral("95555-4444"));
    EXPECT_EQ(conversation(kNewcomer)->Cliente(), row[0][0].toInt());

    // A later service recognises the partner.
    gestor = std::make_unique<TBotManager>(nullptr);
    // The new manager knows no conversations, so the partner can be recognised only by the row
    // that the registration wrote.
    gestor->setSimultaneos(20);
    controller.Conectar(*gestor);
    EXPECT_EQ(say(kNewcomer, QStringLiteral("oi")),
              QStringList{greeting(QStringLiteral("JOSE"), kCustomerMenu)});
}

// Who writes, decided by the whole telephone line: the demo ERP plus one customer for each way
// an ERP writes a number, against chat identifiers of every kind. A newcomer registers and the
// row shows what was stored.
TEST_F(DialogueTest, IdentityIsTheWholeTelephoneLine)
{
    // The position in this list gives both the customer code, 100 plus the index, and the name
    // that the rows below expect: "+553197777-6666" is at index 1 and so belongs to "FORMATO 1".
    // The last form has no area code and counts as the shop's area 11, which is why 55 11
    // 3222-1100 finds it and 55 17 3222-1100 does not.
    const QStringList storedForms = {
        QStringLiteral("(21) 98888-7777"), QStringLiteral("+553197777-6666"),
        QStringLiteral("5541966665555"),   QStringLiteral("17 95555-4444"),
        QStringLiteral("+44 2071234567"),  QStringLiteral("3222-1100")};
    for (int i = 0; i < storedForms.size(); ++i)
        erp.database.exec(QStringLiteral("insert into cliente (codigo, razao, fone2, ativo, "
                                         "opcao) values (?, ?, ?, 'S', 'CLIENTE')"),
                          {100 + i, QStringLiteral("FORMATO %1").arg(i), storedForms[i]});

    enum Outcome { Customer, Staff, Newcomer, Unidentified };
    struct Case
    {
        const char *chatId;
        // Used for the hidden chats only, as the number the page reports with them. Empty means
        // that the page gave none, and then nobody can be identified.
        const char *phoneNumber;
        Outcome outcome;
        const char *nameOrStored; // who is greeted, or what registration stores
    };
    // The rows share one database and their order counts. The newcomer 5521987654321 registers as
    // "ANA LIMA", and a later row expects a hidden chat with that number to be greeted by this
    // name. In the same way 5511955554444 must stay a newcomer although 17 95555-4444 is stored:
    // equal local digits in another area are another line.
    const Case rows[] = {
        {"551133334444@c.us", "", Staff, "Mercado Bom Preço"},
        {"552133334444@c.us", "", Newcomer, "(21) 3333-4444"},
        {"442033334444@c.us", "", Newcomer, "+442033334444"},
        {"5521987654321@c.us", "", Newcomer, "(21) 98765-4321"},
        {"491598765432199@c.us", "", Newcomer, "491598765432199"},
        {"123456789012345@lid", "", Unidentified, ""},
        {"123456789012346@lid", "5511987654321@c.us", Customer, "MARIA DA SILVA"},
        {"123456789012347@lid", "5521987654321@c.us", Customer, "ANA LIMA"},
        {"551187654321@c.us", "", Customer, "MARIA DA SILVA"},
        {"5511987651111@c.us", "", Customer, "JOÃO PEREIRA"},
        {"5511955554444@c.us", "", Newcomer, "95555-4444"},
        {"5521988887777@c.us", "", Customer, "FORMATO 0"},
        {"5511988887777@c.us", "", Newcomer, "98888-7777"},
        {"5531977776666@c.us", "", Customer, "FORMATO 1"},
        {"553177776666@c.us", "", Customer, "FORMATO 1"},
        {"5541966665555@c.us", "", Customer, "FORMATO 2"},
        {"5517955554444@c.us", "", Customer, "FORMATO 3"},
        {"442071234567@c.us", "", Customer, "FORMATO 4"},
        {"551132221100@c.us", "", Customer, "FORMATO 5"},
        {"551732221100@c.us", "", Newcomer, "(17) 3222-1100"},
    };
    for (const Case &row : rows) {
        const QString chatId = QString::fromLatin1(row.chatId);
        const QString expected = QString::fromUtf8(row.nameOrStored);
        const QStringList first =
            sayAs(chatId, QStringLiteral("oi"), QString::fromLatin1(row.phoneNumber),
                  QStringLiteral("Ana"));
        // Counted after the first message and before a name is offered, so the unidentified branch
        // notices if that name were registered after all.
        const int before =
            erp.database.scalar(QStringLiteral("select count(*) from cliente")).toInt();
        switch (row.outcome) {
        case Customer:
            EXPECT_EQ(first, QStringList{greeting(expected, kCustomerMenu)}) << row.chatId;
            break;
        case Staff:
            EXPECT_EQ(first, QStringList{greeting(expected, kStaffMenu)}) << row.chatId;
            break;
        case Unidentified:
            EXPECT_EQ(first, QStringList{kUnidentified}) << row.chatId;
            EXPECT_TRUE(sayAs(chatId, QStringLiteral("Ana Lima")).isEmpty())
                << "told once per conversation, and never registered";
            EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from cliente")), before);
            break;
        case Newcomer: {
            EXPECT_EQ(first, QStringList{kNewcomerGreeting}) << row.chatId;
            EXPECT_EQ(
                sayAs(chatId, QStringLiteral("Ana Lima"), QString::fromLatin1(row.phoneNumber)),
                (QStringList{kRegistered, greeting(QStringLiteral("ANA LIMA"), kCustomerMenu),
                             kOffersQuestion}))
                << row.chatId;
            // The conversation itself tells which row was written, through its customer code, so
            // the check does not depend on finding the row by the very number under test.
            const auto stored = erp.database.rows(
                QStringLiteral("select fone1, fone2 from cliente where codigo = ?"),
                {gestor->BuscarConversa(chatId)->Cliente()});
            ASSERT_EQ(stored.size(), 1) << row.chatId;
            EXPECT_EQ(stored[0][0].toString(), expected) << row.chatId;
            EXPECT_EQ(stored[0][1].toString(), expected) << row.chatId;
            break;
        }
        }
    }
}

// The notice to a partner without a number may have gone with a page that was lost: after the
// reload the partner's messages are handled again and tell it again, once.
TEST_F(DialogueTest, UnidentifiedPartnerIsToldAgainAfterTheReload)
{
    const QString chat = QStringLiteral("123456789012345@lid");
    EXPECT_EQ(sayAs(chat, QStringLiteral("bom dia")), QStringList{kUnidentified});
    // Called by the test in place of a page. The manager and its conversation stay as they are, so
    // the second notice can come from nothing but the reload.
    channel.OnPageReloaded();
    EXPECT_EQ(sayAs(chat, QStringLiteral("bom dia")), QStringList{kUnidentified});
    EXPECT_TRUE(sayAs(chat, QStringLiteral("2")).isEmpty()) << "told once again, not per message";
}

// The log line of a partner without a number names the chat, and a name from the chat cannot
// start a line of its own.
TEST_F(DialogueTest, UnidentifiedPartnerIsLoggedOnceWithItsChat)
{
    const QString chat = QStringLiteral("123456789012345@lid");
    sayAs(chat, QStringLiteral("oi"), QString(),
          QStringLiteral("Ana\n14/12/2026 10:05:09 - MARIA DA SILVA(5511987654321) "));
    // The line break inside the chat's name is written as the two characters `\n`, so the forged
    // line stays within the entry of its true chat. The real break before `saNova` is the log's
    // own, between the partner and the situation.
    EXPECT_EQ(
        log.entries,
        (QStringList{QStringLiteral("14/12/2026 10:05:09 - Ana\\n14/12/2026 10:05:09 - MARIA DA "
                                    "SILVA(5511987654321) (123456789012345@lid) \nsaNova"),
                     QStringLiteral("Telefone não identificado em 123456789012345@lid: avisado de "
                                    "que o programa funciona pelo número; nada gravado"),
                     QStringLiteral("---------------")}));
    sayAs(chat, QStringLiteral("oi?"));
    // Three entries came with the first message: its line, the notice and the separator. The
    // second message adds a line and a separator, which makes five; a repeated notice would make
    // six.
    EXPECT_EQ(log.entries.size(), 5) << "later messages are logged without a second notice";
    ASSERT_NE(gestor->BuscarConversa(chat), nullptr);
    EXPECT_EQ(gestor->BuscarConversa(chat)->Cliente(), 0);
}

// Registration takes one clean line of at least three letters, cut to the ERP's columns; the
// conversation and the log keep what was stored.
TEST_F(DialogueTest, RegistrationNameIsOneCleanLine)
{
    say(kNewcomer, QStringLiteral("oi"));
    // Letters are counted, not characters. "J.1!" has four characters but a single letter, and the
    // blanks and line separators around "Jo" or "Zé" do not help them reach three.
    for (const QString &tooShort : {QStringLiteral("  Jo  "), QStringLiteral("J.1!"),
                                    QStringLiteral("\n\r\t"), QString::fromUtf8("\u2028Zé\u2029")})
        EXPECT_EQ(say(kNewcomer, tooShort), QStringList{kInvalid}) << tooShort.toStdString();
    // Letters the ERP's code page cannot hold would be stored as question marks: no name.
    for (const QString &otherScript : {QString::fromUtf8("Иван Петров"),
                                       QString::fromUtf8("李小龍"), QString::fromUtf8("Ωμέγα Jo")})
        EXPECT_EQ(say(kNewcomer, otherScript), QStringList{kInvalid}) << otherScript.toStdString();

    // Traced through the cleaning: the blanks at both ends go, each run of line breaks, including
    // U+2028, becomes one blank, the control character is dropped and the rest is put in capitals.
    // The digits and brackets that imitate a log line stay, harmless once they sit inside one
    // line.
    const QString hostile = QString::fromUtf8("  ana\nmaria\r\n10:05:09 - X(1)\u2028souza\x07 ");
    const QString clean = QStringLiteral("ANA MARIA 10:05:09 - X(1) SOUZA");
    EXPECT_EQ(say(kNewcomer, hostile),
              (QStringList{kRegistered, greeting(clean, kCustomerMenu), kOffersQuestion}));
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select razao from cliente where fone1 = ?"),
                                  {QStringLiteral("95555-4444")}),
              QLatin1Char(' ') + clean);

    const QString longName = QString(80, QLatin1Char('B'));
    say(kLucas.left(4) + QStringLiteral("955556666"), QStringLiteral("oi"));
    say(kLucas.left(4) + QStringLiteral("955556666"), longName);
    EXPECT_EQ(conversation(kLucas.left(4) + QStringLiteral("955556666"))->Nome(), longName.left(59))
        << "the name as stored after its leading blank";
}

// An ERP whose phone columns hold 10 characters cannot store a Norwegian line so that it is
// found again: the newcomer is told once, politely, and no row is written.
TEST_F(DialogueTest, StaffLooksUpACustomersPoints)
{
    EXPECT_EQ(say(kStaff, QStringLiteral("oi")),
              QStringList{greeting(QStringLiteral("Filial Centro"), kStaffMenu)});
    // Choice 1 moves staff to step 8, where the next text is read as a telephone number. An empty
    // text is invalid there but does not leave the step, so the number sent after it is still
    // looked up.
    EXPECT_EQ(say(kStaff, QStringLiteral("1")), QStringList{kAskPhone});
    EXPECT_EQ(conversation(kStaff)->Etapa(), 8);
    EXPECT_EQ(say(kStaff, QString()), QStringList{kInvalid});

    EXPECT_EQ(say(kStaff, QStringLiteral("9999-0000")),
              QStringList{notFound(QStringLiteral("9999-0000"))});
    // A look-up ends at the menu whether or not it finds somebody, which is why "1" is sent again
    // before each further number.
    EXPECT_EQ(conversation(kStaff)->Etapa(), 1);

    say(kStaff, QStringLiteral("1"));
    EXPECT_EQ(say(kStaff, QStringLiteral("8765-4321")),
              QStringList{staffPoints(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))});
    say(kStaff, QStringLiteral("1"));
    EXPECT_EQ(say(kStaff, QStringLiteral("8765-1111")),
              QStringList{staffNoPoints(QStringLiteral("JOÃO PEREIRA"))});

    // Typed with or without area code or +55, in 8 or 9 digits; another area is not found.
    // A name stored after a blank is quoted without it.
    erp.database.exec(
        QStringLiteral("update cliente set razao = ' MARIA DA SILVA' where codigo = 1"));
    for (const QString &typed :
         {QStringLiteral("(11) 98765-4321"), QStringLiteral("+55 11 98765-4321"),
          QStringLiteral("11987654321"), QStringLiteral("1187654321")}) {
        say(kStaff, QStringLiteral("1"));
        EXPECT_EQ(say(kStaff, typed),
                  QStringList{staffPoints(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))})
            << typed.toStdString();
    }
    // Differs from a number found in the loop above in its area code alone, so it shows that typed
    // numbers too are compared with the area included.
    say(kStaff, QStringLiteral("1"));
    EXPECT_EQ(say(kStaff, QStringLiteral("(21) 98765-4321")),
              QStringList{notFound(QStringLiteral("(21) 98765-4321"))});
}

// Staff 4 answers from figures read in the background, with the time they were read: the first
// time that they are being read, then at most one reading every five minutes, however often
// asked. Today's interactions and newcomers are the window's own figures.
TEST_F(DialogueTest, ShopBalanceIsReadInTheBackgroundAndToldWithItsTime)
{
    QTemporaryDir folder;
    ProgrammeFigures figures(QDir(folder.path()).filePath(ProgrammeFigures::fileName()), log,
                             [this] { return now; });
    // The figures listen to the same events as other observers, which is how they count today's
    // interactions and newcomers. The next line hands the counts back to the dialogue for the
    // balance text.
    controller.AdicionarObservador(figures);
    controller.UsarFigurasDoDia([&figures] { return figures.today(); });
    say(kNewcomer, QStringLiteral("oi"));
    say(kNewcomer, QStringLiteral("Ana Paula"));
    say(kStaff, QStringLiteral("oi"));
    // The interaction count is read when the expectation is built, after the answer has come. Each
    // poll below is itself an interaction, so a fixed number would depend on how often `waitUntil`
    // happened to ask.
    const auto balance = [&figures](const QString &lidoEm, const Mensagens::Saldo &pontos) {
        return QStringList{Mensagens::SaldoLoja(
            {lidoEm, QStringLiteral("4"), QStringLiteral("3"), pontos,
             QString::number(figures.today().value(Measure::Interactions)), QStringLiteral("1"),
             QStringLiteral("0"), QStringLiteral("R$ 0,00"), QStringLiteral("0"),
             QStringLiteral("R$ 0,00")},
            kStaffMenu)};
    };
    // 2,699.8 points at five centavos are R$ 134,99. When the 1,200 points of customer 1 are set
    // to zero further down, 1,499.8 remain, worth R$ 74,99, and the figure before the points drops
    // from 3 to 2.
    const Mensagens::Saldo demo{QStringLiteral("2.699,8"), QStringLiteral("R$ 134,99")};
    const QStringList reading{Mensagens::SaldoLojaEmLeitura(kStaffMenu)};

    EXPECT_EQ(say(kStaff, QStringLiteral("4")), reading);
    QStringList answer;
    // Asks again until the answer is no longer the one about reading. `answer` is assigned inside
    // the condition, so after the wait it holds the first balance that was told.
    ASSERT_TRUE(waitUntil([&] { return (answer = say(kStaff, QStringLiteral("4"))) != reading; }));
    EXPECT_EQ(answer, balance(QStringLiteral("14/12 10:05"), demo));
    for (const QString &name : {QStringLiteral("MARIA"), QStringLiteral("ANA"),
                                QStringLiteral("98765"), QStringLiteral("Ana Paula")})
        EXPECT_FALSE(answer.join(QString()).contains(name)) << "nobody's name or phone";

    // Changed in the table behind the dialogue's back, so an answer with the old points proves
    // that it came from the figures in hand and one with the new points that a fresh reading was
    // made.
    erp.database.exec(QStringLiteral("update creditos set credito = 0 where cliente = 1"));
    now = kNow.addSecs(299);
    answer = say(kStaff, QStringLiteral("4"));
    EXPECT_EQ(answer, balance(QStringLiteral("14/12 10:05"), demo))
        << "not read again within five minutes";
    // The five minutes are over at exactly 300 seconds. This question still gets the old figures
    // but sets off the new reading, so the change shows only in a later answer, marked 10:10
    // because the clock now stands at 10:10:09.
    now = kNow.addSecs(300);
    answer = say(kStaff, QStringLiteral("4"));
    EXPECT_EQ(answer, balance(QStringLiteral("14/12 10:05"), demo))
        << "the figures in hand while the new ones are read";
    ASSERT_TRUE(waitUntil([&] {
        answer = say(kStaff, QStringLiteral("4"));
        return !answer.value(0).contains(QStringLiteral("10:05"));
    }));
    EXPECT_EQ(answer, (QStringList{Mensagens::SaldoLoja(
                          {QStringLiteral("14/12 10:10"),
                           QStringLiteral("4"),
                           QStringLiteral("2"),
                           {QStringLiteral("1.499,8"), QStringLiteral("R$ 74,99")},
                           QString::number(figures.today().value(Measure::Interactions)),
                           QStringLiteral("1"),
                           QStringLiteral("0"),
                           QStringLiteral("R$ 0,00"),
                           QStringLiteral("0"),
                           QStringLiteral("R$ 0,00")},
                          kStaffMenu)}));
}

// Off by default: staff are told that credits and redemptions are made at the till, the entries
// still to come say so, and nobody's "2", "3" or "SIM" moves a point.
TEST_F(DialogueTest, MoneyOperationsAreOffByDefaultAndComingEntriesSaySo)
{
    say(kStaff, QStringLiteral("oi"));
    say(kMaria8, QStringLiteral("oi"));
    say(kNewcomer, QStringLiteral("oi"));
    struct Case
    {
        QString phone;
        QString text;
        QString reply;
    };
    // Each row must leave its conversation at step 1, so every text is read as a menu choice and
    // no row depends on the one before. Staff's "4" gets the text about reading because nobody has
    // asked for the balance earlier in this test.
    const Case rows[] = {
        {kStaff, QStringLiteral("2"), Mensagens::LancamentosPeloCaixa(kStaffMenu)},
        {kStaff, QStringLiteral("3"), Mensagens::LancamentosPeloCaixa(kStaffMenu)},
        {kStaff, QStringLiteral("SIM"), kInvalid},
        {kStaff, QStringLiteral("4"), Mensagens::SaldoLojaEmLeitura(kStaffMenu)},
        {kStaff, QStringLiteral("5"), Mensagens::EmBreve(kStaffMenu)},
        {kStaff, QStringLiteral("6"), Mensagens::EmBreve(kStaffMenu)},
        {kStaff, QStringLiteral("7"), Mensagens::EmBreve(kStaffMenu)},
        {kStaff, QStringLiteral("8"), kInvalid},
        {kMaria8, QStringLiteral("2"), howItWorks(kCustomerMenu)},
        {kMaria8, QStringLiteral("SIM"), kInvalid},
        {kMaria8, QStringLiteral("6"), kInvalid},
    };
    for (const Case &row : rows) {
        EXPECT_EQ(say(row.phone, row.text), QStringList{row.reply})
            << row.phone.toStdString() << " " << row.text.toStdString();
        EXPECT_EQ(conversation(row.phone)->Etapa(), 1);
    }
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from tbl_lancamento")), 0);
    // Summed over the whole table, without a filter by customer or company, so a point gained or
    // lost in any row would show.
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select sum(credito) from creditos")).toDouble(),
              1200 + 1199.8 + 300 + 900);
}

// Switched on, with a pass phrase of their own.
class StaffOperationsTest : public DialogueTest
{
protected:
    // The recorder is attached first and staff greeted next, so the tests of this fixture start at
    // the staff menu with the greeting's events already recorded. Those that look for one event
    // empty the recorder before the step that should cause it.
    StaffOperationsTest()
        : DialogueTest(operationsOn())
    {
        controller.AdicionarObservador(events);
        say(kStaff, QStringLiteral("oi"));
    }

    // Adds up the customer's rows in company 1. A customer without a row gives a null sum, which
    // reads as 0, so this cannot tell an empty balance from a missing row.
    double pointsOf(int cliente)
    {
        return erp.database
            .scalar(QStringLiteral("select sum(credito) from creditos where cliente = ? and "
                                   "empresa = 1"),
                    {cliente})
            .toDouble();
    }
    // The highest number in the table, so it is the receipt of the newest operation and must be
    // read before another is made. A referral bonus is written to the same table, so once one is
    // paid the highest number need not be the receipt staff were given.
    int receipt()
    {
        return erp.database.scalar(QStringLiteral("select max(lancamento_id) from tbl_lancamento"))
            .toInt();
    }

    EventRecorder events;
};

const QString kMaria = QStringLiteral("MARIA DA SILVA");

TEST_F(StaffOperationsTest, StaffCreditAndRedeemWithThePassPhraseAskedOnce)
{
    EXPECT_EQ(say(kStaff, QStringLiteral("2")), QStringList{Mensagens::SolicitaSenhaLancamentos()});
    // The blank is part of the phrase, so leaving it out counts as a wrong attempt. The answer
    // tells how many attempts are left, here 2, and the conversation keeps waiting for the phrase.
    EXPECT_EQ(say(kStaff, QStringLiteral("caixa7")), QStringList{Mensagens::SenhaIncorreta(2)});
    EXPECT_EQ(say(kStaff, QStringLiteral("caixa 7")),
              QStringList{Mensagens::SolicitaTelefoneLancamento()});
    EXPECT_EQ(say(kStaff, QStringLiteral("8765-4321")),
              QStringList{Mensagens::SolicitaValorCompra(
                  kMaria, {QStringLiteral("1.200"), QStringLiteral("R$ 60,00")})});
    // A value with the comma and the point in each other's place is not guessed at. The question
    // stays open, so the next text is again read as the value.
    EXPECT_EQ(say(kStaff, QStringLiteral("1,200.00")), QStringList{Mensagens::ValorNaoEntendido()});
    // One real earns one point: 1,200 + 120.5 = 1,320.5. At five centavos a point that is 6,602.5
    // centavos, and the half is cut off, not rounded up, which gives R$ 66,02.
    EXPECT_EQ(say(kStaff, QStringLiteral("120,50")),
              QStringList{Mensagens::ConfirmaCompra(
                  kMaria, QStringLiteral("R$ 120,50"),
                  {QStringLiteral("1.320,5"), QStringLiteral("R$ 66,02")})});
    // Neither yes nor no leaves the confirmation open with nothing written, so the "Sim" below
    // still confirms the same purchase.
    EXPECT_EQ(say(kStaff, QStringLiteral("talvez")), QStringList{Mensagens::RespondaSimOuNao()});
    EXPECT_EQ(pointsOf(1), 1200) << "nothing before the confirmation";
    // Emptied here so that the "operation" event found afterwards can only come from the
    // confirmation.
    events.take();
    const QStringList credited = say(kStaff, QStringLiteral("Sim"));
    EXPECT_EQ(credited, QStringList{Mensagens::CompraLancada(
                            kMaria, QString::number(receipt()),
                            {QStringLiteral("1.320,5"), QStringLiteral("R$ 66,02")},
                            Mensagens::ClienteNaoAvisado(), kStaffMenu)});
    EXPECT_EQ(pointsOf(1), 1320.5);
    EXPECT_TRUE(events.take().contains(QStringLiteral("operation")));
    EXPECT_TRUE(log.entries.contains(
        QStringLiteral(
            "Lançamento: compra de R$ 120,50 para MARIA DA SILVA (cliente 1) pelo "
            "telefone 551133335555: recibo %1; cliente não avisado (sem mensagem dele nas "
            "últimas 24 horas)")
            .arg(receipt())))
        << log.entries.join(QLatin1Char('\n')).toStdString();
    // The entry keeps the chat and the identifier of the staff message that confirmed it. `t` is
    // still the time of that "Sim", since nothing was said in between, so this has to be checked
    // before the next `say`. The table holds a single row at this point, which is why the query
    // needs no condition.
    EXPECT_EQ(erp.database
                  .scalar(QStringLiteral("select concat(lancamento_chat, ' ', "
                                         "lancamento_mensagem) from tbl_lancamento"))
                  .toString(),
              QStringLiteral("551133335555@c.us false_551133335555@c.us_%1").arg(t, 0, 'f', 0));

    // The pass phrase was given in this conversation: not asked again.
    EXPECT_EQ(say(kStaff, QStringLiteral("3")),
              QStringList{Mensagens::SolicitaTelefoneLancamento()});
    EXPECT_EQ(say(kStaff, QStringLiteral("98765-4321")),
              QStringList{Mensagens::SolicitaValorResgate(
                  kMaria, {QStringLiteral("1.320,5"), QStringLiteral("R$ 66,02")},
                  QStringLiteral("50"), QString())});
    // One centavo more than the R$ 66,02 the points are worth. The refusal goes back to the menu,
    // so the redemption has to be started anew with "3".
    EXPECT_EQ(say(kStaff, QStringLiteral("66,03")),
              QStringList{Mensagens::SaldoInsuficiente(
                  {QStringLiteral("1.320,5"), QStringLiteral("R$ 66,02")}, kStaffMenu)});
    say(kStaff, QStringLiteral("3"));
    say(kStaff, QStringLiteral("98765-4321"));
    // R$ 10,00 cost 200 points at five centavos each: 1,320.5 − 200 = 1,120.5 points, worth R$
    // 56,02 after the half centavo is cut off.
    EXPECT_EQ(say(kStaff, QStringLiteral("R$ 10")),
              QStringList{Mensagens::ConfirmaResgate(
                  kMaria, QStringLiteral("R$ 10,00"),
                  {QStringLiteral("1.120,5"), QStringLiteral("R$ 56,02")})});
    EXPECT_EQ(say(kStaff, QStringLiteral("NÃO")),
              QStringList{Mensagens::NadaFoiLancado(kStaffMenu)});
    EXPECT_EQ(pointsOf(1), 1320.5);
    say(kStaff, QStringLiteral("3"));
    say(kStaff, QStringLiteral("98765-4321"));
    say(kStaff, QStringLiteral("10"));
    const QStringList redeemed = say(kStaff, QStringLiteral("SIM"));
    EXPECT_EQ(redeemed, QStringList{Mensagens::ResgateLancado(
                            kMaria, QString::number(receipt()),
                            {QStringLiteral("1.120,5"), QStringLiteral("R$ 56,02")},
                            Mensagens::ClienteNaoAvisado(), kStaffMenu)});
    EXPECT_EQ(pointsOf(1), 1120.5);
    // One credit and one redemption. The attempt above the balance and the one answered "NÃO" left
    // no entry.
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from tbl_lancamento")), 2);
}

// Only staff move points: a customer's and a newcomer's "2", "3" and "SIM" are what they were.
TEST_F(StaffOperationsTest, CustomersAndStrangersGetNoOperation)
{
    say(kMaria8, QStringLiteral("oi"));
    EXPECT_EQ(say(kMaria8, QStringLiteral("2")), QStringList{howItWorks(kCustomerMenu)});
    const QStringList referralReply = say(kMaria8, QStringLiteral("3"));
    EXPECT_EQ(referralReply, QStringList{referral(referralCodeOf(1), kCustomerMenu)});
    EXPECT_EQ(say(kMaria8, QStringLiteral("SIM")), QStringList{kInvalid});
    EXPECT_EQ(say(kNewcomer, QStringLiteral("oi")), QStringList{kNewcomerGreeting});
    // What a newcomer hears at the name question is not fixed here, only that none of these texts
    // opens the pass phrase question. `value(0)` gives an empty string when there was no reply at
    // all.
    for (const QString &text : {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("SIM")})
        EXPECT_NE(say(kNewcomer, text).value(0), Mensagens::SolicitaSenhaLancamentos());
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from tbl_lancamento")), 0);
}

TEST_F(StaffOperationsTest, ThreeWrongPassPhrasesEndTheConversationAndRaiseTheAlarm)
{
    say(kStaff, QStringLiteral("2"));
    say(kStaff, QStringLiteral("senha1"));
    say(kStaff, QStringLiteral("senha2"));
    events.take();
    EXPECT_EQ(say(kStaff, QStringLiteral("senha3")), QStringList{Mensagens::SenhaBloqueada()});
    // The alarm carries the bare telephone number of the line, not its chat identifier. The events
    // were emptied after the second wrong phrase, so it was raised by the third.
    EXPECT_TRUE(events.take().contains(QStringLiteral("refused ") + kStaff));
    EXPECT_EQ(conversation(kStaff), nullptr) << "the conversation ended";
    EXPECT_EQ(say(kStaff, QStringLiteral("oi")),
              QStringList{greeting(QStringLiteral("Filial Centro"), kStaffMenu)});
    // The new conversation inherits no permission from the one that ended: the phrase is asked for
    // again before any operation.
    EXPECT_EQ(say(kStaff, QStringLiteral("3")), QStringList{Mensagens::SolicitaSenhaLancamentos()});
}

// What staff cannot do from the chat is said, and nothing moves.
TEST_F(StaffOperationsTest, RefusalsLeaveThePointsAsTheyWere)
{
    say(kStaff, QStringLiteral("2"));
    say(kStaff, QStringLiteral("caixa 7"));
    // This is the line staff write from, 55 11 3333-5555, typed without its area code. It is
    // compared as a whole line and not as text, so the short form does not slip through. The
    // phrase was accepted just before, so the later operations go straight to the telephone
    // question.
    EXPECT_EQ(say(kStaff, QStringLiteral("3333-5555")),
              QStringList{Mensagens::LinhaDoProprioLojista(kStaffMenu)});
    // Puts a second active customer on the line of customer 1. The two rows may write the number
    // with eight or nine digits and are still the same line, so the dialogue cannot know whose
    // points are meant and refuses.
    erp.database.exec(QStringLiteral(
        "insert into cliente (razao, fone1, ativo, opcao) values ('OUTRA', '8765-4321', 'S', "
        "'CLIENTE')"));
    say(kStaff, QStringLiteral("2"));
    EXPECT_EQ(
        say(kStaff, QStringLiteral("98765-4321")),
        QStringList{Mensagens::ClienteRepetidoNaLinha(QStringLiteral("98765-4321"), kStaffMenu)});
    say(kStaff, QStringLiteral("3"));
    EXPECT_EQ(say(kStaff, QStringLiteral("96666-2222")),
              QStringList{Mensagens::SemSaldoParaResgate(
                  QStringLiteral("LUCAS ZERADO"), {QStringLiteral("0"), QStringLiteral("R$ 0,00")},
                  QStringLiteral("50"), kStaffMenu)});
    // Above the limit of one operation (R$ 500,00 by default) the administrator says yes.
    say(kStaff, QStringLiteral("2"));
    say(kStaff, QStringLiteral("96666-2222"));
    // One centavo above the limit. The administrator's phrase is an extra step and not the
    // confirmation: after it the usual question comes, with 500.01 points worth R$ 25,00, and
    // since the test never answers it nothing is written.
    EXPECT_EQ(say(kStaff, QStringLiteral("500,01")),
              QStringList{Mensagens::AcimaDoLimite(QStringLiteral("R$ 500,00 por lançamento"))});
    EXPECT_EQ(say(kStaff, QStringLiteral("s3nh4x")),
              QStringList{Mensagens::ConfirmaCompra(
                  QStringLiteral("LUCAS ZERADO"), QStringLiteral("R$ 500,01"),
                  {QStringLiteral("500,01"), QStringLiteral("R$ 25,00")})});
    EXPECT_EQ(pointsOf(7), 0);
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from tbl_lancamento")), 0);
}

// After a credit or a redemption the customer gets a receipt in her own chat, the one of the line
// staff typed, only when she wrote to the shop in the last 24 hours; otherwise staff read that
// she was not told. Nobody else's chat gets anything.
TEST_F(StaffOperationsTest, ReceiptGoesOnlyToHerChatWithinTwentyFourHours)
{
    struct Case
    {
        const char *what;
        QString writer; // who writes to the shop first, empty for nobody
        // Added to the clock after the writer's message and before the operation. The clock is
        // never set back, so the seconds of one row also count for those that follow.
        qint64 secondsAfter;
        Ledger::Kind kind;
        QString typed;
        QString receiptTo; // empty: she is not told
    };
    const QString maria8 = kMaria8 + QStringLiteral("@c.us");
    const QString maria9 = kMaria9 + QStringLiteral("@c.us");
    // The order of the rows carries meaning. 86,399 seconds is one short of a day and still allows
    // the receipt, 86,400 does not. The row where another customer writes relies on that day
    // having passed since customer 1 last wrote; placed earlier, it would find her recent message
    // and she would be told.
    const Case rows[] = {
        {"she wrote just now", kMaria8, 0, Ledger::Kind::Credit, QStringLiteral("8765-4321"),
         maria8},
        {"a redemption 23:59 after she wrote", kMaria8, 86399, Ledger::Kind::Redeem,
         QStringLiteral("(11) 98765-4321"), maria8},
        {"24 hours after she wrote", kMaria8, 86400, Ledger::Kind::Credit,
         QStringLiteral("8765-4321"), QString()},
        {"another customer wrote, not she", kLucas, 0, Ledger::Kind::Credit,
         QStringLiteral("8765-4321"), QString()},
        {"she wrote from her line's nine-digit chat", kMaria9, 0, Ledger::Kind::Credit,
         QStringLiteral("8765-4321"), maria9},
        {"a customer who never wrote", QString(), 0, Ledger::Kind::Credit,
         QStringLiteral("8765-1111"), QString()},
    };
    // The phrase is given once for all rows, and "VOLTAR" leaves the telephone question for the
    // menu. Each row can then run the same four steps: choice, telephone, value, confirmation.
    say(kStaff, QStringLiteral("2"));
    say(kStaff, QStringLiteral("caixa 7"));
    say(kStaff, QStringLiteral("VOLTAR"));
    for (const Case &row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.writer.isEmpty())
            say(row.writer, QStringLiteral("oi"));
        now = now.addSecs(row.secondsAfter);
        const bool credit = row.kind == Ledger::Kind::Credit;
        say(kStaff, credit ? QStringLiteral("2") : QStringLiteral("3"));
        say(kStaff, row.typed);
        say(kStaff, QStringLiteral("10"));
        const QString answer = say(kStaff, QStringLiteral("SIM")).value(0);
        // Taken before either branch, so that a receipt sent by mistake is seen in the rows that
        // expect none and those expected do not fail `TearDown`.
        const QList<std::pair<QString, QString>> sent = takeElsewhere();
        if (row.receiptTo.isEmpty()) {
            EXPECT_TRUE(answer.contains(Mensagens::ClienteNaoAvisado())) << answer.toStdString();
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        EXPECT_TRUE(answer.contains(Mensagens::ClienteAvisado())) << answer.toStdString();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].first, row.receiptTo);
        const Mensagens::Loja loja{QStringLiteral("Mercado Bom Preço"), {}, {}, {}};
        const QString recibo = QString::number(receipt());
        // The receipt must show the balance after the operation, so it is worked out from the
        // table: after the first credit of R$ 10,00 there are 1,210 points, 6,050 centavos, R$
        // 60,50. The cast cuts off a half centavo just as the dialogue does.
        const Mensagens::Saldo saldo{Amount::points(pointsOf(1)),
                                     Amount::reais(static_cast<qint64>(pointsOf(1) * 5))};
        EXPECT_EQ(sent[0].second,
                  credit ? Mensagens::ReciboCompra(kMaria, loja, QStringLiteral("R$ 10,00"),
                                                   QStringLiteral("10"), recibo, saldo)
                         : Mensagens::ReciboResgate(kMaria, loja, QStringLiteral("R$ 10,00"),
                                                    QStringLiteral("200"), recibo, saldo));
    }
}

// "EXTRATO" gives a customer her own operations and balance here, after the greeting when it is
// her first message; a newcomer, who is nobody's customer yet, is asked her name, and staff,
// whose line is a company's, get no customer's statement.
TEST_F(StaffOperationsTest, StatementIsHerOwnAndNobodyElseGetsOne)
{
    // Gives customer 1 a single operation, so that her statement has one line to show while the
    // other customer's has none.
    say(kStaff, QStringLiteral("2"));
    say(kStaff, QStringLiteral("caixa 7"));
    say(kStaff, QStringLiteral("8765-4321"));
    say(kStaff, QStringLiteral("120,50"));
    say(kStaff, QStringLiteral("SIM"));
    // Read back from the row itself, because its date comes from there and not from the test's
    // clock.
    const QString quando =
        erp.database
            .scalar(QStringLiteral(
                "select date_format(lancamento_data, '%d/%m %H:%i') from tbl_lancamento"))
            .toString();
    const QString maria = Mensagens::Extrato(
        kMaria, 30, {{quando, true, QStringLiteral("R$ 120,50"), QStringLiteral("120,5")}},
        {QStringLiteral("1.320,5"), QStringLiteral("R$ 66,02")}, kCustomerMenu);
    const QString lucas =
        Mensagens::Extrato(QStringLiteral("LUCAS ZERADO"), 30, {},
                           {QStringLiteral("0"), QStringLiteral("R$ 0,00")}, kCustomerMenu);
    struct Case
    {
        QString phone;
        QString text;
        QStringList replies;
    };
    // Run in order, since the first message of a chat brings the greeting before the statement and
    // the second one the statement alone. The word is accepted with blanks around it and in either
    // case, but it must be the whole message. A newcomer who writes it twice is asked her name
    // twice.
    const Case rows[] = {
        {kMaria8, QStringLiteral("extrato"), {greeting(kMaria, kCustomerMenu), maria}},
        {kMaria8, QStringLiteral(" Extrato "), {maria}},
        {kMaria8, QStringLiteral("EXTRATO por favor"), {kInvalid}},
        {kLucas,
         QStringLiteral("EXTRATO"),
         {greeting(QStringLiteral("LUCAS ZERADO"), kCustomerMenu), lucas}},
        {kNewcomer, QStringLiteral("extrato"), {kNewcomerGreeting}},
        {kNewcomer, QStringLiteral("EXTRATO"), {kNewcomerGreeting}},
        {kStaff, QStringLiteral("EXTRATO"), {kInvalid}},
    };
    for (const Case &row : rows)
        EXPECT_EQ(say(row.phone, row.text), row.replies)
            << row.phone.toStdString() << " " << row.text.toStdString();
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from cliente where razao like "
                                                 "'%EXTRATO%'")),
              0)
        << "the word is never taken for a newcomer's name";
}

TEST_F(DialogueTest, EveryInteractionRegistrationAndLookUpIsReported)
{
    EventRecorder recorder;
    controller.AdicionarObservador(recorder);
    const QString maria = QStringLiteral("interaction ") + kMaria8 + QStringLiteral("@c.us");
    const QString newcomer = QStringLiteral("interaction ") + kNewcomer + QStringLiteral("@c.us");
    const QString staff = QStringLiteral("interaction ") + kStaff + QStringLiteral("@c.us");
    struct Row
    {
        QString phone;
        QString text;
        QStringList events;
    };
    // The rows continue the same conversations, so "8765-4321" is a look-up only because "1" came
    // before it. Each interaction opens with the partner and ends with "completed", with what
    // happened in between. The "staff" event belongs to the typed number, found or not, and not to
    // the menu choice; a name that is too short completes without a newcomer.
    const Row rows[] = {
        {kMaria8, QStringLiteral("oi"), {maria, QStringLiteral("completed")}},
        {kMaria8,
         QStringLiteral("1"),
         {maria, QStringLiteral("points"), QStringLiteral("completed")}},
        {kMaria8, QStringLiteral("2"), {maria, QStringLiteral("completed")}},
        {kNewcomer, QStringLiteral("oi"), {newcomer, QStringLiteral("completed")}},
        {kNewcomer, QStringLiteral("x"), {newcomer, QStringLiteral("completed")}}, // too short
        {kNewcomer,
         QStringLiteral("Ana Paula"),
         {newcomer, QStringLiteral("newcomer"), QStringLiteral("completed")}},
        {kStaff, QStringLiteral("oi"), {staff, QStringLiteral("completed")}},
        {kStaff, QStringLiteral("1"), {staff, QStringLiteral("completed")}},
        {kStaff,
         QStringLiteral("8765-4321"),
         {staff, QStringLiteral("staff"), QStringLiteral("completed")}},
        {kStaff, QStringLiteral("1"), {staff, QStringLiteral("completed")}},
        {kStaff,
         QStringLiteral("9999-0000"),
         {staff, QStringLiteral("staff"), QStringLiteral("completed")}},
    };
    for (const Row &row : rows) {
        say(row.phone, row.text);
        EXPECT_EQ(recorder.take(), row.events)
            << row.phone.toStdString() << ": " << row.text.toStdString();
    }
    // Called from outside any message, so the failure stands alone, without a partner and without
    // "completed".
    controller.RegistrarFalha(QStringLiteral("teste"));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("failure")});
}

TEST_F(DialogueTest, WaitingPartnerIsLoggedSilentlyAndGreetedWhenAdmitted)
{
    gestor->setSimultaneos(1);
    gestor->setTempoInatividade(150);
    say(kMaria8, QStringLiteral("oi"));
    // `answers` finds nothing for a partner in the queue, but the message is logged as
    // `saEmEspera`. The second text shows that writing again neither brings an answer nor a place.
    EXPECT_TRUE(say(kJoao, QStringLiteral("oi")).isEmpty());
    EXPECT_TRUE(say(kJoao, QStringLiteral("tem alguém?")).isEmpty());
    EXPECT_TRUE(log.entries.contains(
        QStringLiteral("14/12/2026 10:05:09 - JOÃO PEREIRA(551187651111) \nsaEmEspera")));

    // The place is freed by the first partner's time-out, in the event loop and not during a
    // `say`. The greeting therefore has to be looked for in the channel.
    ASSERT_TRUE(
        waitUntil([&] { return channel.textsTo(kJoao + QStringLiteral("@c.us")).size() == 1; }));
    EXPECT_EQ(channel.textsTo(kJoao + QStringLiteral("@c.us")),
              QStringList{greeting(QStringLiteral("JOÃO PEREIRA"), kCustomerMenu)});
    EXPECT_TRUE(log.entries.contains(
        QStringLiteral("14/12/2026 10:05:09 - MARIA DA SILVA(551187654321) \nsaInativa")));
    EXPECT_EQ(channel.textsTo(kMaria8 + QStringLiteral("@c.us")).size(), 1)
        << "a time-out without an order is silent";
}

TEST_F(DialogueTest, TimeOutCancelsAPendingOrderAndSaysSo)
{
    gestor->setTempoInatividade(100);
    say(kMaria8, QStringLiteral("oi"));
    // Set by hand to give the conversation an order to cancel. The time-out then does two things
    // that the test checks: it tells the partner and it marks the order "C" in the ERP.
    conversation(kMaria8)->setIDPedido(1);
    ASSERT_TRUE(waitUntil([&] { return gestor->count() == 0; }));
    EXPECT_EQ(channel.textsTo(kMaria8 + QStringLiteral("@c.us")).last(),
              timeOut(QStringLiteral("MARIA DA SILVA")));
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select status from pedido where codigo = 1")),
              QStringLiteral("C"));
}

// Order 0 is nobody's: a conversation without an order must not touch it.
TEST_F(DialogueTest, TimeOutWithoutAnOrderLeavesOrderZeroAlone)
{
    erp.database.exec(QStringLiteral("update pedido set codigo = 0 where codigo = 1"));
    gestor->setTempoInatividade(100);
    say(kMaria8, QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] { return gestor->count() == 0; }));
    EXPECT_EQ(channel.textsTo(kMaria8 + QStringLiteral("@c.us")).size(), 1);
    // The order must keep the status it had; a cancellation would have turned it into "C", as in
    // the test before.
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select status from pedido where codigo = 0")),
              QStringLiteral("Z"));
}

TEST_F(DialogueTest, NameWithSymbolsIsSentAsItIs)
{
    // The percent sign and the asterisks must not be read as a place to fill in or as bold type
    // when the name is put into the greeting.
    erp.database.exec(QStringLiteral("update cliente set razao = '100% *VIP*' where codigo = 1"));
    EXPECT_EQ(say(kMaria8, QStringLiteral("oi")),
              QStringList{greeting(QStringLiteral("100% *VIP*"), kCustomerMenu)});
}

// A registration that fails for a passing reason at every try is given up with one apology; what
// the newcomer writes next answers the apology, not the name question, and is no name until she
// has been asked again.
TEST_F(DialogueTest, TextAfterAGiveUpIsNoName)
{
    // The trigger fails only for rows with this one name, so the second name further down can be
    // stored while it is still in place. A server that refuses to create it for want of a
    // privilege skips the test; any other database error is thrown on and fails it.
    try {
        // Passing, as a lock another transaction held too long: tried again, then given up.
        erp.database.exec(QStringLiteral(
            "create trigger cadastro_demorado before insert on cliente for each row "
            "if new.razao like '%ANA PAULA%' then signal sqlstate 'HY000' set mysql_errno = "
            "1205, message_text = 'Lock wait timeout exceeded'; end if"));
    } catch (const std::runtime_error &refused) {
        // A cluster node logs in binary and lets only its administrator make triggers.
        if (!QString::fromStdString(refused.what()).contains(QStringLiteral("SUPER privilege")))
            throw;
        GTEST_SKIP() << refused.what();
    }
    gestor->setIntervaloReadmissao(20);
    ASSERT_EQ(say(kNewcomer, QStringLiteral("oi")), QStringList{kNewcomerGreeting});
    // Built once and delivered again and again, as the page repeats a chat that is still unread.
    // Calling `say` in the loop would make a new message each time, and the tries would not add up
    // for one.
    const ReportedChat name = afterLastSent(
        personChat(kNewcomer, QStringLiteral("Zap"), QStringLiteral("Ana Paula"), ++t));
    QStringList replies;
    ASSERT_TRUE(waitUntil(
        [&] {
            replies += answers(name);
            return !replies.isEmpty();
        },
        5000));
    EXPECT_EQ(replies, QStringList{Mensagens::NaoFoiPossivelAtender()});
    // One ERRO line for each try, and the apology only after the last, so the count of lines
    // equals `kTentativas`.
    EXPECT_EQ(log.entries.filter(QStringLiteral("ERRO: ")).size(), TBotManager::kTentativas);

    // `answers` has recorded the apology as the last text of the bot, so this message is reported
    // after it and not after the name question. It has enough letters for a name, and would be
    // stored as one if the dialogue looked at the words alone.
    EXPECT_EQ(say(kNewcomer, QStringLiteral("Obrigada, tento depois")),
              QStringList{kNewcomerGreeting});
    EXPECT_EQ(say(kNewcomer, QStringLiteral("Ana Souza")),
              (QStringList{kRegistered, greeting(QStringLiteral("ANA SOUZA"), kCustomerMenu),
                           kOffersQuestion}));
    const auto stored =
        erp.database.rows(QStringLiteral("select razao from cliente where fone1 = ?"),
                          {QStringLiteral("95555-4444")});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral(" ANA SOUZA"));
}

// A name comes only from a message written after the name question reached the chat. Each row
// leaves a newcomer with a text that is no answer to it: the text is not stored, the question
// is asked again, and the answer to that question is stored.
TEST_F(DialogueTest, OnlyAnAnswerToTheDeliveredNameQuestionIsStored)
{
    struct Row
    {
        const char *what;
        // Brings the newcomer's chat to the report whose last text is no answer.
        std::function<ReportedChat(const QString &chatId, const QString &phone)> notAnAnswer;
    };
    const auto partner = [](const QString &phone, const QString &text, double at) {
        return IncomingMessage{phone, QStringLiteral("Zap"), text, at};
    };
    const Row rows[] = {
        {"the page was reloaded and the greeting went with it: the opening words come again",
         [&](const QString &chatId, const QString &phone) {
             const double opening = ++t;
             answers({chatId, {partner(phone, QStringLiteral("Olá, tudo bem?"), opening)}});
             channel.OnPageReloaded();
             return ReportedChat{chatId,
                                 {partner(phone, QStringLiteral("Olá, tudo bem?"), opening)}};
         }},
        {"the page was reloaded after the greeting reached the chat: the opening words come again",
         [&](const QString &chatId, const QString &phone) {
             const double opening = ++t;
             answers({chatId, {partner(phone, QStringLiteral("BOA TARDE"), opening)}});
             channel.OnPageReloaded();
             return ReportedChat{chatId,
                                 {partner(phone, QStringLiteral("BOA TARDE"), opening),
                                  ownText(kNewcomerGreeting, opening + 0.5)}};
         }},
        {"written before the greeting reached the chat, reported after it",
         [&](const QString &chatId, const QString &phone) {
             // The times decide, not the order of arrival. The opening is at `opening`, the stray
             // text at +0.2 and the greeting at +0.5, so the text was written before the question
             // could be read although it is reported after it.
             const double opening = ++t;
             answers({chatId, {partner(phone, QStringLiteral("oi"), opening)}});
             return ReportedChat{chatId,
                                 {partner(phone, QStringLiteral("oi"), opening),
                                  partner(phone, QStringLiteral("quero pizza"), opening + 0.2),
                                  ownText(kNewcomerGreeting, opening + 0.5)}};
         }},
        {"the greeting still waits for the service",
         [&](const QString &chatId, const QString &phone) {
             const double opening = ++t;
             answers({chatId, {partner(phone, QStringLiteral("oi"), opening)}});
             // The text comes after the greeting in time, so its time alone would make it an
             // answer. What rules it out is the 0 given to `ownText` below: the greeting had not
             // yet left for the service.
             t += 1;
             return ReportedChat{chatId,
                                 {ownText(kNewcomerGreeting, opening + 0.5, 0),
                                  partner(phone, QStringLiteral("Menu"), t)}};
         }},
        {"the program was started again after the greeting",
         [&](const QString &chatId, const QString &phone) {
             const double opening = ++t;
             answers({chatId, {partner(phone, QStringLiteral("oi"), opening)}});
             // The chat shows the greeting and a text after it, but the new manager has no
             // conversation in which the name was asked for. The question must come from the
             // present conversation, not just stand in the chat.
             gestor = std::make_unique<TBotManager>(nullptr);
             gestor->setSimultaneos(20);
             controller.Conectar(*gestor);
             return ReportedChat{chatId,
                                 {ownText(kNewcomerGreeting, opening + 0.5),
                                  partner(phone, QStringLiteral("Obrigado"), ++t)}};
         }},
        {"the greeting is not in the chat at all",
         [&](const QString &chatId, const QString &phone) {
             answers({chatId, {partner(phone, QStringLiteral("oi"), ++t)}});
             return ReportedChat{chatId, {partner(phone, QStringLiteral("KKK"), ++t)}};
         }},
    };
    int newcomer = 0;
    for (const Row &row : rows) {
        // A line of its own for each row, so that one row's registration does not make the next
        // partner a customer. The first is 5511954440001, stored as 95444-0001, which is the form
        // `local` rebuilds from the last two digits.
        const QString phone =
            QStringLiteral("55119544400%1").arg(++newcomer, 2, 10, QLatin1Char('0'));
        const QString chatId = phone + QStringLiteral("@c.us");
        const ReportedChat report = row.notAnAnswer(chatId, phone);
        EXPECT_EQ(answers(report), QStringList{kNewcomerGreeting}) << row.what;
        const QString local = QStringLiteral("95444-00") + phone.right(2);
        EXPECT_EQ(
            erp.database
                .scalar(QStringLiteral("select count(*) from cliente where fone1 = ?"), {local})
                .toInt(),
            0)
            << row.what;
        // The call before this one left the repeated question in `lastSent`, so `say` reports the
        // name after a delivered question and it is accepted.
        EXPECT_EQ(say(phone, QStringLiteral("Carla Dias")),
                  (QStringList{kRegistered, greeting(QStringLiteral("CARLA DIAS"), kCustomerMenu),
                               kOffersQuestion}))
            << row.what;
    }
}

// The burst "oi" and the name in one report: the name was written before the question, which
// answers both; the answer to it is the name.
TEST_F(DialogueTest, NameWrittenWithTheGreetingWordIsAskedForAgain)
{
    const QString chatId = kNewcomer + QStringLiteral("@c.us");
    const double first = ++t;
    EXPECT_EQ(
        answers({chatId,
                 {IncomingMessage{kNewcomer, QStringLiteral("Zap"), QStringLiteral("oi"), first},
                  IncomingMessage{kNewcomer, QStringLiteral("Zap"), QStringLiteral("Carla Dias"),
                                  first + 0.2}}}),
        QStringList{kNewcomerGreeting});
    // The second text of the burst would pass as a name, so the table is checked and not just the
    // reply.
    EXPECT_EQ(erp.database
                  .scalar(QStringLiteral("select count(*) from cliente where fone1 = ?"),
                          {QStringLiteral("95555-4444")})
                  .toInt(),
              0);
    t += 1;
    EXPECT_EQ(say(kNewcomer, QStringLiteral("Carla Dias")),
              (QStringList{kRegistered, greeting(QStringLiteral("CARLA DIAS"), kCustomerMenu),
                           kOffersQuestion}));
}

// A registration that cannot be made here: the number does not fit the ERP's phone columns, or
// the ERP refuses the row for a reason that repeats (a rule of its own, a column the program
// does not fill, an inactive customer on the line). The newcomer is told once, at once, and
// nothing is tried again; the shop reads the cause and what to change in one log line; every
// later text, also a name, a menu choice or a greeting, gets a short reminder. Nothing is
// stored.
struct ImpossibleRegistration
{
    const char *what;
    // Run on the demo database before the first message. It alters the customer table or adds a
    // row, so the obstacle lies in the ERP and not in the program.
    const char *erpChange;
    const char *phone;
    // Held by address: the row says which expected text applies, and the string itself is read
    // when the test runs.
    const QString *told;
    // How the one log line starts, and what it names.
    const char *logStart;
    const char *logNames;
    // Tells whether the ERP turned the row down. If so, one "failure" and one "refused" event are
    // expected; a number that does not fit is found out without either and gives a mere AVISO in
    // the log.
    bool refused;
};

// GoogleTest looks for this function in the namespace of the type and uses it to name the
// parameter in its output, where it would otherwise print the bytes of the struct.
void PrintTo(const ImpossibleRegistration &row, std::ostream *out)
{
    *out << row.what;
}

// The customer's choices and requests, at every step they may come.
class CustomerRequestsTest : public DialogueTest
{
protected:
    CustomerRequestsTest()
        : DialogueTest(withReferrals())
    {
        controller.AdicionarObservador(events);
    }

    // Static because it is called to build the argument of the base fixture, before any member
    // exists. It starts from the settings with staff operations switched on, since a referral is
    // paid when staff credit the friend's purchase.
    static InstallationSettings withReferrals()
    {
        InstallationSettings settings = operationsOn();
        settings.PontosIndicacao = 50;
        settings.AtendimentoHumano = QStringLiteral("seg. a sex., 8h às 18h");
        settings.PausaAtendimentoMin = 30;
        return settings;
    }

    // The line's key in the program's tables: a mobile with its ninth digit.
    static QString lineKey(const QString &phone)
    {
        // 551187654321 becomes 5511987654321, the form under which the choices are stored. A text
        // that is no telephone number, such as a hidden chat's identifier, gives an empty result
        // and is used as it stands, so `choicesOf` works for those partners too.
        const QString full = PhoneLine::fromInternational(phone).fullInternational();
        return full.isEmpty() ? phone : full;
    }

    // Every recorded choice of the line, oldest first: 'S' or 'N'.
    QString choicesOf(const QString &phone)
    {
        const QString line = lineKey(phone);
        // One letter is added for each row, so "NSN" reads as out, in, out, and an empty string
        // means that no choice was ever recorded. Comparing the whole string also catches a choice
        // that was recorded twice.
        QString choices;
        for (const QVariantList &row : erp.database.rows(
                 QStringLiteral("select consentimento_ofertas from tbl_consentimento where "
                                "consentimento_linha = ? order by consentimento_id"),
                 {line}))
            choices += row.value(0).toString();
        return choices;
    }
    // Looks under the same key as the choices, so the two tables can be compared for one line.
    bool blocked(const QString &phone)
    {
        const QString line = lineKey(phone);
        return erp.database
                   .scalar(QStringLiteral("select count(*) from tbl_listanegra where "
                                          "listaNegra_fone = ?"),
                           {line})
                   .toInt() > 0;
    }
    QList<QVariantList> requests()
    {
        // The tests read the columns by position: 0 is the type, 2 the customer, 3 the text and 4
        // the days left until the deadline. The days are counted from the database's current date,
        // so they do not depend on the test's clock.
        return erp.database.rows(QStringLiteral(
            "select solicitacao_tipo, solicitacao_linha, solicitacao_cliente, solicitacao_texto, "
            "datediff(solicitacao_prazo, current_date) from tbl_solicitacao order by "
            "solicitacao_id"));
    }

    double pointsOf1()
    {
        return erp.database
            .scalar(QStringLiteral("select sum(credito) from creditos where cliente = 1 and "
                                   "empresa = 1"))
            .toDouble();
    }

    EventRecorder events;
};

// However she gets there, an opt-out is answered once, recorded with its message and mirrored on
// the block list, and her open question stays where it was.
TEST_F(CustomerRequestsTest, AnOptOutIsRecordedAtEveryStep)
{
    struct Case
    {
        const char *step;
        QString phone;
        QStringList before;
        QString optOut;
        int stepAfter;
    };
    // The last column shows that an opt-out does not answer the open question: 16 is still the
    // name question and 8 the staff's telephone question. It is 0 where the opt-out was the very
    // first message, since that conversation has not been greeted yet.
    const Case rows[] = {
        {"menu", kMaria8, {QStringLiteral("oi")}, QStringLiteral("SAIR"), 1},
        {"menu's 4", kMaria8, {QStringLiteral("oi")}, QStringLiteral("4"), 1},
        {"first message", kMaria8, {}, QStringLiteral("Parar!"), 0},
        {"name question",
         kNewcomer,
         {QStringLiteral("oi")},
         QStringLiteral("não quero promoções"),
         16},
        {"staff phone question",
         kStaff,
         {QStringLiteral("oi"), QStringLiteral("1")},
         QStringLiteral("stop"),
         8},
        {"statement asked",
         kMaria8,
         {QStringLiteral("oi"), QStringLiteral("EXTRATO")},
         QStringLiteral("descadastrar"),
         1},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.step);
        // Several rows use the same line, so each starts with a new manager, no remembered bot
        // text and both tables empty. Otherwise the first-message row would meet a running
        // conversation, and the checks for exactly one choice would count those of earlier rows.
        gestor = std::make_unique<TBotManager>(nullptr);
        gestor->setSimultaneos(20);
        gestor->setTempoInatividade(300000);
        controller.Conectar(*gestor);
        lastSent.clear();
        erp.database.exec(QStringLiteral("delete from tbl_consentimento"));
        erp.database.exec(QStringLiteral("delete from tbl_listanegra"));
        for (const QString &text : row.before)
            say(row.phone, text);
        EXPECT_EQ(say(row.phone, row.optOut), QStringList{Mensagens::OfertasCanceladas()});
        EXPECT_EQ(conversation(row.phone)->Etapa(), row.stepAfter);
        EXPECT_EQ(choicesOf(row.phone), QStringLiteral("N"));
        EXPECT_TRUE(blocked(row.phone));
        const auto proof = erp.database.rows(QStringLiteral(
            "select consentimento_chat, consentimento_texto from tbl_consentimento"));
        ASSERT_EQ(proof.size(), 1);
        EXPECT_EQ(proof.at(0).value(0).toString(), row.phone + QStringLiteral("@c.us"));
        // What is kept is the message as she typed it, with its capitals and punctuation, next to
        // the chat it came from.
        EXPECT_EQ(proof.at(0).value(1).toString(), row.optOut);
    }
    // Points are never touched.
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from tbl_lancamento")), 0);
}

// Every request at every step: what the partner hears first. A waiting partner is heard at once
// only for what cannot wait for her place.
TEST_F(CustomerRequestsTest, EveryRequestIsHeardAtEveryStep)
{
    const QString hours = QStringLiteral("seg. a sex., 8h às 18h");
    // The padlock that begins the answer to "meus dados". It lies beyond the 16-bit range, hence
    // the conversion from UCS-4. The rest of that answer depends on the partner, so only this
    // beginning is compared.
    const QString lock = QString::fromUcs4(U"\U0001F512");
    struct Step
    {
        const char *name;
        QString phone;
        QStringList before;
        bool waiting;
    };
    const Step steps[] = {
        {"menu", kMaria8, {QStringLiteral("oi")}, false},
        {"name question", kNewcomer, {QStringLiteral("oi")}, false},
        {"staff phone question", kStaff, {QStringLiteral("oi"), QStringLiteral("1")}, false},
        {"waiting for a place", kJoao, {QStringLiteral("oi")}, true},
    };
    struct Request
    {
        // The answer depends on the step: a partner in the queue is heard at once when she opts
        // out or asks for a person, but gets nothing yet for her data or for the offers.
        QString text;
        // The first reply starts so; empty: none.
        std::function<QString(const Step &)> reply;
    };
    const Request requests[] = {{QStringLiteral("Sair"),
                                 [](const Step &) {
                                     return Mensagens::OfertasCanceladas();
                                 }},
                                {QStringLiteral("atendente"),
                                 [&](const Step &) {
                                     return Mensagens::AtendimentoHumano(hours);
                                 }},
                                {QStringLiteral("meus dados"),
                                 [&](const Step &step) {
                                     return step.waiting ? QString() : lock;
                                 }},
                                {QStringLiteral("quero promoções"), [](const Step &step) {
                                     return step.waiting ? QString() : Mensagens::PerguntaOfertas();
                                 }}};
    for (const Step &step : steps) {
        for (const Request &request : requests) {
            SCOPED_TRACE(std::string(step.name) + ": " + request.text.toStdString());
            gestor = std::make_unique<TBotManager>(nullptr);
            // With a single place, the greeting of the first customer below takes it and the
            // partner under test has to queue. The other steps need no such rival.
            gestor->setSimultaneos(step.waiting ? 1 : 20);
            gestor->setTempoInatividade(300000);
            controller.Conectar(*gestor);
            lastSent.clear();
            if (step.waiting)
                say(kMaria8, QStringLiteral("oi"));
            for (const QString &text : step.before)
                say(step.phone, text);
            const QStringList replies = say(step.phone, request.text);
            const QString expected = request.reply(step);
            // Silence is compared as an empty list, because every string starts with an empty one
            // and `startsWith` would accept any reply.
            if (expected.isEmpty())
                EXPECT_EQ(replies, QStringList());
            else
                EXPECT_TRUE(replies.value(0).startsWith(expected))
                    << replies.value(0).toStdString();
        }
    }
}

TEST_F(CustomerRequestsTest, AKeywordInsideASentenceIsNoChoice)
{
    say(kMaria8, QStringLiteral("oi"));
    // Here the keyword is surrounded by other words, so the menu treats the sentence as an invalid
    // choice and records nothing.
    EXPECT_EQ(say(kMaria8, QStringLiteral("vou PARAR aí amanhã")), QStringList{kInvalid});
    EXPECT_EQ(say(kNewcomer, QStringLiteral("oi")), QStringList{kNewcomerGreeting});
    // A name is a name, even one that holds a keyword's letters.
    EXPECT_EQ(say(kNewcomer, QStringLiteral("Sairo Parada")).value(0), kRegistered);
    EXPECT_EQ(choicesOf(kMaria8), QString());
    EXPECT_EQ(choicesOf(kNewcomer), QString());
}

// A partner whose number cannot be read opts out all the same, under her chat's identifier.
TEST_F(CustomerRequestsTest, AnOptOutWithoutAReadableNumberIsKeptByTheChat)
{
    const QString hidden = QStringLiteral("123456789012345@lid");
    EXPECT_EQ(sayAs(hidden, QStringLiteral("sair")), QStringList{Mensagens::OfertasCanceladas()});
    EXPECT_EQ(choicesOf(hidden), QStringLiteral("N"));
    // The block list is kept by telephone number, so this opt-out appears only among the choices,
    // under the chat's identifier.
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from tbl_listanegra")), 0);
    // The notice for partners without a number is still due: the answer to the opt-out did not use
    // it up.
    EXPECT_EQ(sayAs(hidden, QStringLiteral("oi")), QStringList{kUnidentified});
}

// A partner who waits for a place is heard at once when she opts out, and keeps her place.
TEST_F(CustomerRequestsTest, AWaitingPartnersOptOutIsRecordedAtOnce)
{
    gestor->setSimultaneos(1);
    say(kMaria8, QStringLiteral("oi"));
    EXPECT_EQ(say(kJoao, QStringLiteral("oi")), QStringList());
    ASSERT_EQ(conversation(kJoao)->Situacao(), saEmEspera);
    EXPECT_EQ(say(kJoao, QStringLiteral("SAIR")), QStringList{Mensagens::OfertasCanceladas()});
    EXPECT_EQ(choicesOf(kJoao), QStringLiteral("N"));
    // She was answered without being admitted, so the opt-out neither costs her the place in the
    // queue nor moves her ahead.
    EXPECT_EQ(conversation(kJoao)->Situacao(), saEmEspera);
}

// Only a typed yes to the question is consent; a no is recorded as a no; anything else records
// nothing and is answered as the menu's.
TEST_F(CustomerRequestsTest, OnlyATypedYesAfterTheRegistrationIsConsent)
{
    struct Case
    {
        QString answer;
        QString choices;
        QStringList reply;
    };
    // The typed answer may be in either case and carry punctuation. "2" is neither yes nor no, so
    // it falls through to the menu and leaves no choice behind, which is different from a recorded
    // "N".
    const Case rows[] = {
        {QStringLiteral("SIM"), QStringLiteral("S"), {Mensagens::OfertasAceitas(kCustomerMenu)}},
        {QStringLiteral("sim!"), QStringLiteral("S"), {Mensagens::OfertasAceitas(kCustomerMenu)}},
        {QStringLiteral("não"), QStringLiteral("N"), {Mensagens::OfertasRecusadas(kCustomerMenu)}},
        {QStringLiteral("2"), QString(), {howItWorks(kCustomerMenu)}},
    };
    int n = 0;
    for (const Case &row : rows) {
        SCOPED_TRACE(row.answer.toStdString());
        // A new line for each row, 5511955550001 for the first, because the offers question is
        // reached here by registering and a line registers once.
        const QString phone = QStringLiteral("55119555500%1").arg(++n, 2, 10, QLatin1Char('0'));
        say(phone, QStringLiteral("oi"));
        const QStringList registered = say(phone, QStringLiteral("Ana Lima"));
        ASSERT_EQ(registered.size(), 3);
        EXPECT_EQ(registered.at(2), kOffersQuestion);
        EXPECT_EQ(choicesOf(phone), QString()) << "a registration is no consent";
        EXPECT_EQ(say(phone, row.answer), row.reply);
        EXPECT_EQ(choicesOf(phone), row.choices);
        // Only a recorded no puts the line on the block list. Where nothing was chosen it stays
        // off, although there is no consent either.
        EXPECT_EQ(blocked(phone), row.choices == QLatin1String("N"));
        EXPECT_EQ(conversation(phone)->Etapa(), 1);
    }
    const auto proof = erp.database.scalar(QStringLiteral(
        "select consentimento_texto from tbl_consentimento where consentimento_ofertas = 'S' "
        "limit 1"));
    // For a consent the question is stored, in the form the chat showed it. For an opt-out it is
    // the partner's own words.
    EXPECT_EQ(proof.toString(), TextAsDelivered(kOffersQuestion)) << "what she said yes to";
}

// The newest explicit choice holds: out, in again, out by the menu.
TEST_F(CustomerRequestsTest, TheLatestExplicitChoiceHolds)
{
    say(kMaria8, QStringLiteral("oi"));
    say(kMaria8, QStringLiteral("SAIR"));
    // Asking for the offers is not yet a yes. It brings the question, and the "S" is written only
    // after the "sim", which also takes the line off the block list.
    EXPECT_EQ(say(kMaria8, QStringLiteral("Quero promoções")), QStringList{kOffersQuestion});
    EXPECT_EQ(say(kMaria8, QStringLiteral("sim")),
              QStringList{Mensagens::OfertasAceitas(kCustomerMenu)});
    EXPECT_FALSE(blocked(kMaria8));
    say(kMaria8, QStringLiteral("4"));
    EXPECT_EQ(choicesOf(kMaria8), QStringLiteral("NSN"));
    EXPECT_TRUE(blocked(kMaria8));
}

TEST_F(CustomerRequestsTest, MyDataAndTheRequestToDeleteThem)
{
    const double points = pointsOf1();
    say(kMaria8, QStringLiteral("oi"));
    const QStringList data = say(kMaria8, QStringLiteral("meus dados"));
    ASSERT_EQ(data.size(), 1);
    for (const char *part : {"Nome: *MARIA DA SILVA*", "Telefone: +551187654321",
                             "Cliente desde: 10/01/2023", "Pontos: 60", "Ofertas por aqui: não"})
        EXPECT_TRUE(data.at(0).contains(QString::fromUtf8(part))) << part;
    // After "meus dados" the figures belong to that answer's own choices, so "2" asks for deletion
    // and not for the menu's explanation. A plain "sim" is not enough either: the word APAGAR has
    // to be typed before anything is recorded.
    EXPECT_EQ(say(kMaria8, QStringLiteral("2")), QStringList{Mensagens::AvisoApagarDados()});
    EXPECT_EQ(say(kMaria8, QStringLiteral("sim")), QStringList{Mensagens::DigiteApagar()});
    events.take();
    const QStringList done = say(kMaria8, QStringLiteral("APAGAR"));
    const auto rows = requests();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).value(0).toString(), QStringLiteral("A"));
    EXPECT_EQ(rows.at(0).value(2).toInt(), 1);
    // The deadline is fifteen days from the database's current date, and the answer quotes the
    // same day written out.
    EXPECT_EQ(rows.at(0).value(4).toInt(), 15);
    EXPECT_EQ(done, QStringList{Mensagens::PedidoApagarRegistrado(
                        erp.database
                            .scalar(QStringLiteral("select solicitacao_id from "
                                                   "tbl_solicitacao"))
                            .toString(),
                        QDate::currentDate().addDays(15).toString(QStringLiteral("dd/MM/yyyy")))});
    // Read from the field and not with `take`, because both events are looked for in the same
    // list. One request to delete is reported twice, as a deletion and as a request for the shop.
    EXPECT_TRUE(events.events.contains(QStringLiteral("deletion")));
    EXPECT_TRUE(events.events.contains(QStringLiteral("request")));
    EXPECT_EQ(choicesOf(kMaria8), QStringLiteral("N")) << "offers off at once";
    // Nothing of the ERP's is deleted by the bot.
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from cliente where codigo = 1")),
              1);
    EXPECT_EQ(pointsOf1(), points);
}

TEST_F(CustomerRequestsTest, ACorrectedNameAndAPartnersLeadAreRequestsForTheShop)
{
    say(kMaria8, QStringLiteral("oi"));
    say(kMaria8, QStringLiteral("MEUS DADOS"));
    EXPECT_EQ(say(kMaria8, QStringLiteral("1")), QStringList{Mensagens::SolicitaNomeCorreto()});
    EXPECT_EQ(say(kMaria8, QStringLiteral("M")), QStringList{Mensagens::SolicitaNomeCorreto()});
    // The double blank and the line break each become one blank, as in a registration, but the
    // capitals and small letters stay as typed. The "M" before it was too short and had the
    // question repeated without creating a request.
    const QStringList corrected = say(kMaria8, QStringLiteral("Maria  da Silva\nSantos"));
    EXPECT_EQ(corrected.size(), 1);
    EXPECT_TRUE(corrected.value(0).contains(QStringLiteral("*Maria da Silva Santos*")));
    EXPECT_EQ(say(kMaria8, QStringLiteral("5")), QStringList{Mensagens::PerguntaParceiro()});
    EXPECT_EQ(say(kMaria8, QStringLiteral("Padaria Sol, pães e doces")),
              QStringList{Mensagens::ParceiroRegistrado(kCustomerMenu)});
    say(kMaria8, QStringLiteral("5"));
    // Twelve characters repeated forty times are 480, and 255 of them are kept.
    say(kMaria8, QString(QStringLiteral("Padaria Sol ")).repeated(40));
    const auto rows = requests();
    ASSERT_EQ(rows.size(), 2) << "one open lead per line, updated by the later one";
    EXPECT_EQ(rows.at(0).value(0).toString(), QStringLiteral("N"));
    EXPECT_EQ(rows.at(0).value(3).toString(), QStringLiteral("Maria da Silva Santos"));
    EXPECT_EQ(rows.at(1).value(0).toString(), QStringLiteral("P"));
    EXPECT_EQ(rows.at(1).value(3).toString().size(), 255);
    // Three events for two rows: the corrected name, the lead, and the later lead that replaced
    // the text of the first.
    EXPECT_EQ(events.take().count(QStringLiteral("request")), 3);
}

// Asked for a person, the bot answers once and stays quiet in that chat, holding no place.
TEST_F(CustomerRequestsTest, APersonWhenAskedAndTheBotQuietUntilVoltar)
{
    gestor->setSimultaneos(1);
    say(kMaria8, QStringLiteral("oi"));
    EXPECT_EQ(say(kJoao, QStringLiteral("oi")), QStringList());
    EXPECT_EQ(say(kMaria8, QStringLiteral("quero falar com um atendente")),
              QStringList{Mensagens::AtendimentoHumano(QStringLiteral("seg. a sex., 8h às 18h"))});
    EXPECT_TRUE(events.events.contains(QStringLiteral("request")));
    // Handing over to a person ends the conversation, so the only place is free for the partner in
    // the queue. The silence that follows is kept by the manager's pause on the chat, not by a
    // conversation.
    EXPECT_EQ(conversation(kMaria8), nullptr) << "the pause holds no place";
    EXPECT_TRUE(gestor->EmPausa(kMaria8 + QStringLiteral("@c.us")));
    // The waiting partner gets the place.
    ASSERT_TRUE(waitUntil([&] { return conversation(kJoao)->Situacao() == saEmAtendimento; }));
    EXPECT_EQ(say(kMaria8, QStringLiteral("1")), QStringList());
    EXPECT_EQ(say(kMaria8, QStringLiteral("oi")), QStringList());
    // "oi" does not end the pause, "voltar" does. It gets no answer here only because the single
    // place has been given away meanwhile; with places free the greeting comes at once, as the
    // next test shows.
    EXPECT_EQ(say(kMaria8, QStringLiteral("voltar")), QStringList());
    EXPECT_FALSE(gestor->EmPausa(kMaria8 + QStringLiteral("@c.us")));
    // Her new conversation waits for a place like any other.
    EXPECT_EQ(conversation(kMaria8)->Situacao(), saEmEspera);
}

TEST_F(CustomerRequestsTest, VoltarEndsThePauseWithTheGreeting)
{
    say(kMaria8, QStringLiteral("oi"));
    say(kMaria8, QStringLiteral("ATENDENTE"));
    EXPECT_EQ(say(kMaria8, QStringLiteral("alguém aí?")), QStringList());
    EXPECT_EQ(say(kMaria8, QStringLiteral("VOLTAR")),
              QStringList{greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu)});
    EXPECT_EQ(say(kMaria8, QStringLiteral("1")),
              QStringList{points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60"))});
}

// The friend who came by the link is linked once, and her first credit from the chat pays the
// referrer once.
TEST_F(CustomerRequestsTest, AReferredFriendEarnsHerReferrerPointsOnce)
{
    say(kMaria8, QStringLiteral("oi"));
    const QStringList reply = say(kMaria8, QStringLiteral("3"));
    const QString code = referralCodeOf(1);
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(reply, QStringList{referral(code, kCustomerMenu, QString(), QStringLiteral("50"))});
    EXPECT_EQ(say(kMaria8, QStringLiteral("3")), reply) << "one code per customer";

    // The friend's first message is the text behind the link, with the code in small letters to
    // show that case does not matter. It is read before she is a customer, so it has to be
    // remembered until her name has been registered.
    say(kNewcomer, Mensagens::TextoDaIndicacao(code.toLower()));
    say(kNewcomer, QStringLiteral("Bia Nunes"));
    const int friendCode =
        erp.database
            .scalar(QStringLiteral("select codigo from cliente where trim(razao) "
                                   "= 'BIA NUNES'"))
            .toInt();
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select indicacao_indicador from tbl_indicacao "
                                                 "where indicacao_amigo = ?"),
                                  {friendCode}),
              1);
    // Staff credit the friend's purchase twice: the referral pays once.
    const double before = pointsOf1();
    say(kStaff, QStringLiteral("oi"));
    say(kStaff, QStringLiteral("2"));
    say(kStaff, QStringLiteral("caixa 7"));
    // After the phrase the conversation already stands at the telephone question, so "2" is sent
    // only when the previous credit has led back to the menu. `mid(4)` cuts off "5511" and leaves
    // the number as staff would type it.
    for (const char *value : {"100,00", "30,00"}) {
        if (conversation(kStaff)->Etapa() == 1)
            say(kStaff, QStringLiteral("2"));
        say(kStaff, kNewcomer.mid(4));
        say(kStaff, QString::fromLatin1(value));
        EXPECT_TRUE(say(kStaff, QStringLiteral("SIM")).value(0).contains(QStringLiteral("Recibo")));
    }
    // The operations send receipts to other chats. They are not the subject here and are dropped
    // so that `TearDown` does not count them as strays.
    takeElsewhere();
    // Fifty points for the first purchase and none for the second, which the single entry of type
    // "I" confirms.
    EXPECT_EQ(pointsOf1(), before + 50);
    EXPECT_EQ(
        erp.database.scalar(QStringLiteral("select count(*) from tbl_lancamento where "
                                           "lancamento_tipo = 'I' and lancamento_cliente = 1")),
        1);
}

// Nobody refers herself, an existing customer is nobody's new friend, and a friend has one
// referrer.
TEST_F(CustomerRequestsTest, NoSelfReferralNoExistingCustomerNoSecondReferrer)
{
    say(kMaria8, QStringLiteral("oi"));
    say(kMaria8, QStringLiteral("3"));
    const QString code = referralCodeOf(1);
    // Without the old chat and manager the link's text is each customer's opening message, just as
    // a real friend would send it. The refusal then comes from their being customers already, not
    // from a conversation in progress.
    lastSent.clear();
    gestor = std::make_unique<TBotManager>(nullptr);
    gestor->setSimultaneos(20);
    controller.Conectar(*gestor);
    say(kMaria8, Mensagens::TextoDaIndicacao(code));
    say(kJoao, Mensagens::TextoDaIndicacao(code));
    EXPECT_EQ(erp.database.scalar(QStringLiteral("select count(*) from tbl_indicacao")), 0);
    Referrals referrals(*dao);
    // The friend comes first and the referrer second. The link from 3 to 1 succeeds, so the
    // refusal of 3 to 2 can only be due to the referrer she already has.
    EXPECT_FALSE(referrals.link(1, 1));
    EXPECT_TRUE(referrals.link(3, 1));
    EXPECT_FALSE(referrals.link(3, 2)) << "a friend has one referrer";
}

TEST(ReferralCode, IsReadFromTheFriendsFirstMessage)
{
    const struct
    {
        // The word "indicação" has to come before the code; accents, case and the colon do not
        // matter. Seven characters are refused and not cut to six, a code with "10" where the
        // valid one has "23" is refused too, and no code gives an empty string.
        const char *text;
        const char *code;
    } rows[] = {
        {"Quero participar do Programa de Fidelidade. Código de indicação: AB23CD", "AB23CD"},
        {"codigo de indicacao ab23cd", "AB23CD"},
        {"indicação:AB23CD!", "AB23CD"},
        {"indicação: AB23CDE", ""},
        {"indicação: AB10CD", ""},
        {"AB23CD", ""},
        {"", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Referrals::codeIn(QString::fromUtf8(row.text)), QString::fromLatin1(row.code))
            << row.text;
}

// Takes the parameter interface alone, because `DialogueTest` already derives from
// `::testing::Test` and `TestWithParam` would bring in that base a second time.
class ImpossibleRegistrationTest : public DialogueTest,
                                   public ::testing::WithParamInterface<ImpossibleRegistration>
{
};

TEST_P(ImpossibleRegistrationTest, IsToldOnceWithoutRetriesAndLaterTextsAreReminded)
{
    const ImpossibleRegistration &row = GetParam();
    // Applied after the fixture has built the data module and the controller, so nothing they did
    // at construction can have seen the altered table.
    erp.database.exec(QString::fromUtf8(row.erpChange));
    EventRecorder recorder;
    controller.AdicionarObservador(recorder);
    gestor->setIntervaloReadmissao(20);
    const QString phone = QString::fromLatin1(row.phone);
    const auto rows = [this] {
        return erp.database.scalar(QStringLiteral("select count(*) from cliente")).toInt();
    };
    // Counted after the change, because one of the variants inserts an inactive customer itself.
    const int rowsBefore = rows();

    ASSERT_EQ(say(phone, QStringLiteral("oi")), QStringList{kNewcomerGreeting});
    const ReportedChat name =
        afterLastSent(personChat(phone, QStringLiteral("Zap"), QStringLiteral("Ana Paula"), ++t));
    EXPECT_EQ(answers(name), QStringList{*row.told});
    // Three times the retry interval of 20, so a second try would have fallen due. The same report
    // is then delivered again and must bring neither a text nor, as the count of log lines shows,
    // another error.
    runEventLoopFor(60);
    EXPECT_TRUE(answers(name).isEmpty()) << "done with at once, never tried again";
    // After the refusal neither a greeting nor "voltar" opens the menu or asks for the name again;
    // each text gets the reminder.
    for (const char *later : {"John Smith", "1", "oi", "voltar"})
        EXPECT_EQ(say(phone, QString::fromUtf8(later)), QStringList{kRegistrationReminder})
            << later;

    EXPECT_EQ(rows(), rowsBefore);
    // The expression is tied to the start of the entry, so conversation lines that merely contain
    // such a word are not counted.
    const QStringList logged =
        log.entries.filter(QRegularExpression(QStringLiteral("^(ERRO|AVISO): ")));
    ASSERT_EQ(logged.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logged[0].startsWith(QString::fromUtf8(row.logStart)) &&
                logged[0].contains(QString::fromUtf8(row.logNames)))
        << logged[0].toStdString();
    EXPECT_EQ(recorder.events.filter(QStringLiteral("failure")).size(), row.refused ? 1 : 0);
    EXPECT_EQ(recorder.events.filter(QStringLiteral("refused")).size(), row.refused ? 1 : 0);
    EXPECT_EQ(recorder.events.filter(QStringLiteral("newcomer")).size(), 0);
}

// With its plus sign the foreign number of the first variant takes eleven characters, one more
// than the narrowed columns hold. The other three use a line that would otherwise register without
// trouble, so the refusal comes from the altered table: a check on the name, a required column
// without a default, or an inactive row with the same number.
INSTANTIATE_TEST_SUITE_P(
    ErpVariants, ImpossibleRegistrationTest,
    ::testing::Values(
        ImpossibleRegistration{"number that does not fit",
                               "alter table cliente modify fone1 varchar(10), modify fone2 "
                               "varchar(10)",
                               "4791234567", &kCannotRegister, "AVISO: O telefone 4791234567",
                               "nada foi gravado", false},
        ImpossibleRegistration{"rule of the ERP",
                               "alter table cliente add constraint cadastro_recusado_pelo_ERP "
                               "check (razao not like '%ANA PAULA%')",
                               "5511955554444", &kRegistrationRefused,
                               "ERRO: o cadastro de 5511955554444 não foi feito",
                               "cadastro_recusado_pelo_ERP", true},
        ImpossibleRegistration{
            "column without a default", "alter table cliente add cpf varchar(14) not null",
            "5511955554444", &kRegistrationRefused,
            "ERRO: o cadastro de 5511955554444 não foi feito", "valor padrão (DEFAULT)", true},
        ImpossibleRegistration{"inactive customer on the line",
                               "insert into cliente (razao, fone1, ativo, opcao) values "
                               "(' ANA ANTIGA', '95555-4444', 'N', 'CLIENTE')",
                               "5511955554444", &kRegistrationRefused,
                               "ERRO: o cadastro de 5511955554444 não foi feito",
                               "reative esse cadastro", true}));

TEST(DialogueStartTest, SaysWhenTheShopsAreaIsUnknown)
{
    // A fixture of its own, because the shop's telephone has to lose its area code before the data
    // module is created and the warning is written as the controller is built.
    ErpFixture erp;
    erp.database.exec(QStringLiteral("update parametros set fone = '3333-4444'"));
    const auto dao = erp.createDao();
    SubstituteChannel channel;
    MemoryAttendanceLog log;
    const DialogueController controller(channel, *dao, log);
    ASSERT_EQ(log.entries.size(), 1);
    EXPECT_TRUE(log.entries[0].startsWith(QStringLiteral("AVISO: sem o DDD da loja")))
        << log.entries[0].toStdString();
}

// The ERP behind a relay that can be taken down, as a database server that stops.
class DialogueOutageTest : public ::testing::Test
{
protected:
    DialogueOutageTest()
    {
        // Only the address is replaced, so the program connects to the relay on this machine with
        // the same user and database. The configuration must be written before `startProgram`,
        // which reads it from the folder.
        ServerProfile viaProxy = erp.profile();
        viaProxy.host = QStringLiteral("127.0.0.1");
        viaProxy.port = proxy.port();
        erp.writeConfiguration(viaProxy);
        gestor.setSimultaneos(20);
        gestor.setTempoInatividade(300000);
        gestor.setIntervaloReadmissao(kRetryMs);
        startProgram();
    }

    // The data module and the dialogue as the program's start makes them.
    void startProgram()
    {
        // The controller refers to the data module, so it has to go first; the other way round it
        // would be left holding a destroyed object for a moment. The manager stays, as do the
        // channel and the log, so a test can look at what the new start adds to them.
        controller.reset();
        dao.reset();
        InstallationSettings settings = erp.settings();
        // A short limit on queries, so that the tests with a stalled server wait briefly for their
        // time-out.
        settings.TempoLimiteConsulta = kTempoLimiteConsulta;
        dao = std::make_unique<TBotDAO>(erp.folder(), settings, erp.dialogs);
        controller =
            std::make_unique<DialogueController>(channel, *dao, log, [this] { return now; });
        controller->Conectar(gestor);
    }

    // One new message; answers how many texts went out for it.
    int say(const QString &phone, const QString &text)
    {
        // The report holds the new message alone, without the bot's earlier text. That is enough
        // for greetings and menu choices, the only things asked in these tests.
        return deliver(*unreadReport({personChat(phone, QStringLiteral("X"), text, ++t)}));
    }

    // A report as the page makes it; a chat whose message failed is reported again.
    int deliver(const TChatList &report)
    {
        // Counts the texts to all chats of the report together, so 0 means that nobody was
        // answered. Called again with the same report it plays the page repeating chats that are
        // still unread.
        const std::size_t before = channel.sent.size();
        controller->ReceberChats(gestor, report);
        return static_cast<int>(channel.sent.size() - before);
    }

    int errors() const
    {
        return static_cast<int>(
            log.entries.filter(QRegularExpression(QStringLiteral("^ERRO: "))).size());
    }

    static constexpr int kTempoLimiteConsulta = 2;
    // The pause before a failed message may be tried again. The tests run the event loop for twice
    // this time or more before they deliver the report again, since an earlier delivery could be
    // passed over.
    static constexpr int kRetryMs = 50;

    // The dialogue's clock: while the ERP is out of reach the log has one line a minute.
    QDateTime now = kNow;
    ErpFixture erp;
    // Needs the address of the real server from `erp`, so it must be declared after it.
    TcpProxy proxy{erp.profile().host, erp.profile().port};
    std::unique_ptr<TBotDAO> dao;
    SubstituteChannel channel;
    MemoryAttendanceLog log;
    std::unique_ptr<DialogueController> controller;
    TBotManager gestor{nullptr};
    double t = 1;
};

// Maria asks for her points while the server is gone: the failure is logged, and her question
// is answered once the server is back, from the page's next report of her unread chat.
TEST_F(DialogueOutageTest, QuestionAskedDuringTheOutageIsAnsweredAfterIt)
{
    ASSERT_EQ(say(kMaria8, QStringLiteral("oi")), 1);
    proxy.setDown(true);
    // One report with two chats, delivered three times below: during the outage, after it, and
    // once more when everything has been answered.
    const auto question =
        unreadReport({personChat(kMaria8, QStringLiteral("X"), QStringLiteral("1"), ++t),
                      personChat(kNewcomer, QStringLiteral("X"), QStringLiteral("oi"), ++t)});
    EventRecorder recorder;
    controller->AdicionarObservador(recorder);
    EXPECT_EQ(deliver(*question), 0);
    // The first chat fails and the second is not even tried, which gives one error for two waiting
    // partners. Neither chat may be marked as read, or the page would have no reason to report it
    // again.
    EXPECT_EQ(errors(), 1) << log.entries.join(QLatin1Char('\n')).toStdString()
                           << "the rest of the report waits without asking the server";
    EXPECT_EQ(recorder.events.filter(QStringLiteral("completed")), QStringList());
    EXPECT_EQ(recorder.events.filter(QStringLiteral("failure")).size(), 1);
    EXPECT_EQ(channel.readMarks, QStringList{kMaria8 + QStringLiteral("@c.us")})
        << "only her greeting's chat was marked read; both stay unread now";

    proxy.setDown(false);
    runEventLoopFor(2 * kRetryMs);
    EXPECT_EQ(deliver(*question), 2);
    EXPECT_EQ(channel.textsTo(kMaria8 + QStringLiteral("@c.us")).last(),
              points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60")));
    EXPECT_EQ(channel.textsTo(kNewcomer + QStringLiteral("@c.us")).last(), kNewcomerGreeting);
    EXPECT_EQ(recorder.events.filter(QStringLiteral("completed")).size(), 2);
    // The same messages again bring nothing, so a retry cannot turn into a double answer.
    EXPECT_EQ(deliver(*question), 0) << "answered once";
}

// The server starts after the program: the shop is told at start, and once the server is up
// the texts carry the shop's name and rules (read on the first connection), not blanks.
TEST_F(DialogueOutageTest, ServerThatStartsAfterTheProgramGivesFullTexts)
{
    proxy.setDown(true);
    // The first start has been made by the constructor with the server up. Clearing the messages
    // leaves those of the second start alone to be counted.
    erp.dialogs.messages.clear();
    startProgram();
    ASSERT_EQ(erp.dialogs.messages.size(), 1u);
    EXPECT_TRUE(erp.dialogs.messages[0].text.contains(QStringLiteral("parâmetros da loja")));
    EXPECT_EQ(say(kMaria8, QStringLiteral("oi")), 0);

    proxy.setDown(false);
    runEventLoopFor(2 * kRetryMs);
    EXPECT_EQ(say(kMaria8, QStringLiteral("oi")), 1);
    EXPECT_EQ(channel.sent.back().text, greeting(QStringLiteral("MARIA DA SILVA"), kCustomerMenu));
}

TEST_F(DialogueOutageTest, WithoutTheShopsRowNothingIsSentWithBlanks)
{
    erp.database.exec(QStringLiteral("delete from parametros where empresa = 1"));
    erp.dialogs.messages.clear();
    startProgram();
    ASSERT_EQ(erp.dialogs.messages.size(), 1u);
    EXPECT_TRUE(erp.dialogs.messages[0].text.contains(QStringLiteral("tabela parametros")));
    // The server answers here and only the shop's row is gone. The message fails all the same and
    // the log names the table, so nobody is sent a text with an empty name for the shop.
    EXPECT_EQ(say(kMaria8, QStringLiteral("oi")), 0);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(log.entries.last().contains(QStringLiteral("tabela parametros")));
}

// A server that stops answering: a report of several chats waits for it once, not once per
// chat, and each later attempt waits once too, also while logging in again; every question is
// answered once it answers.
TEST_F(DialogueOutageTest, StalledServerIsWaitedForOncePerReport)
{
    ASSERT_EQ(say(kMaria8, QStringLiteral("oi")), 1);
    // A stalled relay is different from one taken down: the connection stays open and no answer
    // comes, so the program learns of it only when its time limit runs out.
    proxy.setStalled(true);
    std::vector<ReportedChat> chats;
    for (int i = 0; i < 4; ++i)
        chats.push_back(personChat(QStringLiteral("551195555000%1").arg(i), QStringLiteral("X"),
                                   QStringLiteral("oi"), ++t));
    const auto report = unreadReport(chats);
    EXPECT_EQ(deliver(*report), 0);
    EXPECT_EQ(errors(), 1) << log.entries.join(QLatin1Char('\n')).toStdString();
    runEventLoopFor(2 * kRetryMs);
    EXPECT_EQ(deliver(*report), 0);
    EXPECT_EQ(errors(), 1) << "a failure to reach the ERP is written once a minute";
    // Moves the dialogue's clock and not the real one, past the minute in which only one such line
    // is written. The next failure is logged and mentions the one that was held back, hence "mais
    // 1".
    now = now.addSecs(60);
    runEventLoopFor(2 * kRetryMs);
    EXPECT_EQ(deliver(*report), 0);
    EXPECT_EQ(errors(), 2) << "the next attempt logs in to a server that does not answer";
    EXPECT_TRUE(log.entries.last().contains(
        QStringLiteral("(e mais 1 falhas de conexão com o ERP desde a linha anterior)")))
        << log.entries.last().toStdString();

    proxy.setStalled(false);
    runEventLoopFor(4 * kRetryMs);
    // Four greetings for four chats: the attempts that failed have neither used the messages up
    // nor answered one of them twice.
    EXPECT_EQ(deliver(*report), 4);
}

// A server that stops answering in the middle of a statement: the read time-out ends the wait,
// the interaction fails with an ERRO line, and the question is answered once it answers again.
TEST_F(DialogueOutageTest, ServerThatStopsAnsweringTimesOut)
{
    ASSERT_EQ(say(kMaria8, QStringLiteral("oi")), 1);
    proxy.setStalled(true);
    const auto question =
        unreadReport({personChat(kMaria8, QStringLiteral("X"), QStringLiteral("1"), ++t)});
    // The question is lost to the time-out in mid-statement, after the connection had already
    // served the greeting. The same report must be answered on the next delivery, so the broken
    // connection may not be used again as it is.
    EXPECT_EQ(deliver(*question), 0);
    EXPECT_EQ(errors(), 1) << log.entries.join(QLatin1Char('\n')).toStdString();

    proxy.setStalled(false);
    runEventLoopFor(2 * kRetryMs);
    EXPECT_EQ(deliver(*question), 1);
    EXPECT_EQ(channel.sent.back().text,
              points(QStringLiteral("MARIA DA SILVA"), QStringLiteral("60")));
}

} // namespace

/*
 * Exercises the conversation manager without a web page: a test builds a report of unread chats,
 * passes it to AdministrarChatList with a recording channel, and looks at which interactions ran
 * and which chats were marked read. The fixture's OnInteracao plays the part of the bot's dialogue
 * and moves a new partner into service. Time-outs and retry pauses are shortened where a test
 * needs them to elapse, and the event loop must run for them to fire. Failures are simulated by
 * handlers that throw, with ConnectionFailure treated differently from other exceptions.
 */
#include "bot/botmanager.h"
#include "bot/programmeevents.h"
#include "common/failure.h"
#include "tests/support/chatreports.h"
#include "tests/support/substitutechannel.h"
#include "tests/support/waiting.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

const QString kSenha = QStringLiteral("x7k2p9");

// The eight-digit offset keeps the numbers equally long: phone(1) is 5511910000001 and phone(24)
// is 5511910000024.
QString phone(int i)
{
    return QStringLiteral("55119%1").arg(10000000 + i);
}

QString chatId(int i)
{
    return phone(i) + QStringLiteral("@c.us");
}

// Feeds reports into a manager and records every interaction with the situation it had.
class BotManagerTest : public ::testing::Test
{
protected:
    // A copy of the values at the moment of the call, since the conversation object changes
    // afterwards and may be destroyed before the test looks.
    struct Interaction
    {
        QString id;
        TSituacaoConversa situacao;
        QString resposta;
    };

    // Twenty places and a time-out of five minutes are the starting point, so that no conversation
    // ends by itself unless a test shortens the time. A handler set later in a test replaces this
    // one entirely, recording included.
    BotManagerTest()
    {
        manager->setSenhaADM(kSenha);
        manager->setSimultaneos(20);
        manager->setTempoInatividade(300000);
        manager->OnInteracao = [this](TBotConversa *c) {
            // Recorded before the situation changes, so a greeted partner appears as saNova and
            // not as saEmAtendimento.
            interactions.push_back({c->ID(), c->Situacao(), c->Resposta()});
            if (c->Situacao() == saNova)
                c->SetSituacao(saEmAtendimento); // what the greeting does
        };
    }

    // Reports a single chat with one message from partner `who`. The time t matters: the same text
    // with the same t counts as the message already seen, so a test that means a new message
    // passes a later one.
    void write(int who, const QString &body, double t)
    {
        manager->AdministrarChatList(
            channel, *unreadReport({personChat(phone(who), QStringLiteral("P"), body, t)}));
    }

    // Interactions fail for a lost ERP while erpDown is set.
    void failWhileErpDown()
    {
        manager->OnInteracao = [this](TBotConversa *c) {
            // The entry is made before the throw, so failed attempts are in the list as well and
            // tests that count interactions must allow for them.
            interactions.push_back({c->ID(), c->Situacao(), c->Resposta()});
            if (erpDown)
                throw ConnectionFailure(QStringLiteral("ERP fora do ar"));
            if (c->Situacao() == saNova)
                c->SetSituacao(saEmAtendimento);
        };
    }

    int countIn(TSituacaoConversa situacao) const
    {
        int n = 0;
        for (TBotConversa *c : manager->Conversas())
            n += c->Situacao() == situacao;
        return n;
    }

    SubstituteChannel channel;
    std::unique_ptr<TBotManager> manager = std::make_unique<TBotManager>(nullptr);
    std::vector<Interaction> interactions;
    // Has an effect only with a handler that reads it: the one from failWhileErpDown() or a test's
    // own. The constructor's handler ignores it.
    bool erpDown = false;
};

TEST_F(BotManagerTest, NewPartnersAreServedUntilTheLimitThenWaitInOrder)
{
    // Partners 0 to 19 take the twenty places and 20 to 24 queue, so the head of the queue is
    // chatId(20). The rising times make arrival order and message order agree.
    for (int i = 0; i < 25; ++i)
        write(i, QStringLiteral("oi"), 100 + i);
    EXPECT_EQ(countIn(saEmAtendimento), 20);
    EXPECT_EQ(countIn(saEmEspera), 5);
    EXPECT_EQ(manager->BuscarConversaEmEspera()->ID(), chatId(20)) << "the oldest waits first";
    EXPECT_EQ(manager->Conversas().first()->ID(), chatId(0));
    EXPECT_EQ(interactions.back().situacao, saEmEspera) << "waiting partners are handed on too";
}

TEST_F(BotManagerTest, WaitingPartnersCountAgainstTheLimit)
{
    manager->setSimultaneos(3);
    for (int i = 0; i < 3; ++i)
        write(i, QStringLiteral("oi"), 10 + i);
    ASSERT_EQ(countIn(saEmAtendimento), 3);
    write(3, QStringLiteral("oi"), 20);
    EXPECT_EQ(manager->BuscarConversa(chatId(3))->Situacao(), saEmEspera);
}

TEST_F(BotManagerTest, WithNoPlacesEveryoneButTheAdministratorWaits)
{
    // A limit of 0 keeps ordinary partners out, so the place of partner 2 can be put down to the
    // pass phrase. The message of partner 3 has the phrase inside a longer sentence and must fail
    // the comparison.
    manager->setSimultaneos(0);
    write(1, QStringLiteral("oi"), 1);
    write(2, kSenha, 2);
    write(3, QStringLiteral("minha senha é ") + kSenha, 3);
    EXPECT_EQ(manager->BuscarConversa(chatId(1))->Situacao(), saEmEspera);
    EXPECT_EQ(manager->BuscarConversa(chatId(2))->Situacao(), saEmAtendimento);
    EXPECT_EQ(manager->BuscarConversa(chatId(2))->TipoUsuario(), tpAdm);
    EXPECT_EQ(manager->BuscarConversa(chatId(3))->Situacao(), saEmEspera)
        << "a text that merely contains the pass phrase is not it";
}

TEST_F(BotManagerTest, PassPhraseMatchesExactlyAndAnEmptyOneNobody)
{
    manager->setSimultaneos(0);
    struct Case
    {
        QString senha;
        QString body;
        TTipoUsuario expected;
    };
    // Each row writes as a partner of its own, so no row meets a conversation left by the one
    // before it.
    int who = 0;
    // Two rows differ from the phrase in case or by a trailing space, so neither folding nor
    // trimming is allowed. The last row has an empty phrase and an empty message: they are equal,
    // yet must not make the sender an administrator.
    for (const Case &row : {Case{kSenha, kSenha, tpAdm}, Case{kSenha, kSenha.toUpper(), tpCliente},
                            Case{kSenha, kSenha + QLatin1Char(' '), tpCliente},
                            Case{QString(), QString(), tpCliente}}) {
        manager->setSenhaADM(row.senha);
        ++who;
        write(who, row.body, who);
        EXPECT_EQ(manager->BuscarConversa(chatId(who))->TipoUsuario(), row.expected)
            << row.body.toStdString();
    }
}

TEST_F(BotManagerTest, RepeatedMessageIsIgnoredAndDoesNotRestartTheCountdown)
{
    write(1, QStringLiteral("oi"), 500);
    // Same partner, text and time as the line before: a repeat, which must not reach OnInteracao.
    // With time 501 the next one is new.
    write(1, QStringLiteral("oi"), 500);
    EXPECT_EQ(interactions.size(), 1u);
    write(1, QStringLiteral("1"), 501);
    EXPECT_EQ(interactions.size(), 2u);
    EXPECT_EQ(interactions.back().resposta, QStringLiteral("1"));
}

TEST_F(BotManagerTest, GroupsAndOwnMessagesAreLeftAndOtherChatsMarkedReadAfterHandling)
{
    ReportedChat group{QStringLiteral("123-456@g.us"),
                       {{phone(2), QStringLiteral("B"), QStringLiteral("oi"), 4}},
                       true};
    ReportedChat mine{chatId(3),
                      {{phone(3), QStringLiteral("Loja"), QStringLiteral("eu"), 5, true}}};
    ReportedChat empty{chatId(4), {}};
    // This handler leaves the situation alone and looks at the channel while the message is being
    // handled: with a mark made before the handler returned, a failure in it would leave the
    // message read but unanswered.
    manager->OnInteracao = [&](TBotConversa *c) {
        EXPECT_FALSE(channel.readMarks.contains(c->ID())) << "marked read only once handled";
        interactions.push_back({c->ID(), c->Situacao(), c->Resposta()});
    };
    // Of the four chats just the first yields a conversation: the group is passed over altogether,
    // while the shop's own message and the empty chat need no answer but are still marked, in
    // report order.
    manager->AdministrarChatList(
        channel, *unreadReport({personChat(phone(1), QStringLiteral("A"), QStringLiteral("oi"), 1),
                                group, mine, empty}));

    EXPECT_EQ(channel.readMarks, (QStringList{chatId(1), chatId(3), chatId(4)}))
        << "every chat but the group is marked read";
    ASSERT_EQ(interactions.size(), 1u);
    EXPECT_EQ(manager->count(), 1);
}

// A chat reports every unread message, oldest first. A new partner's greeting answers what the
// partner wrote before it; after it, only a valid answer gets its own reply. A partner already
// in service gets a reply to each message.
TEST_F(BotManagerTest, UnreadMessagesOfAChatAreHandledOldestFirst)
{
    struct Case
    {
        const char *why;
        bool alreadyInService;
        QStringList written;
        QStringList handled;
    };
    const auto list = [](std::initializer_list<const char *> texts) {
        QStringList result;
        for (const char *text : texts)
            result.append(QString::fromUtf8(text));
        return result;
    };
    const std::vector<Case> cases = {
        {"greeting, then the menu choice", false, list({"oi", "1"}), list({"oi", "1"})},
        {"one greeting for a backlog", false, list({"oi", "oi?", "alguém?"}), list({"oi"})},
        {"a choice among the backlog", false, list({"oi", "oi?", "2", "oi"}), list({"oi", "2"})},
        {"in service: each message", true, list({"1", "2", "oi"}), list({"1", "2", "oi"})},
    };
    int who = 0;
    for (const Case &row : cases) {
        ++who;
        // Stands for the menu: just the texts 1 and 2 count as valid answers. In the third case
        // the greeting goes to the first oi, 2 gets its own reply, and the two other messages are
        // covered by the greeting.
        manager->OnRespostaEsperada = [](const TBotConversa *, const QString &texto) {
            return texto == QLatin1String("1") || texto == QLatin1String("2");
        };
        // The cases start their times a hundred apart, and the message that puts a partner into
        // service uses up one of them: in the fourth case it is sent at 400 and the report's
        // messages at 401 to 403.
        double t = 100 * who;
        if (row.alreadyInService)
            write(who, QStringLiteral("olá"), t++);
        // Drops the greeting that put the partner into service, so that just the report's messages
        // are compared.
        interactions.clear();
        ReportedChat chat{chatId(who), {}};
        for (const QString &text : row.written)
            chat.messages.push_back({phone(who), QStringLiteral("P"), text, t++});
        manager->AdministrarChatList(channel, *unreadReport({chat}));
        QStringList handled;
        for (const Interaction &interaction : interactions)
            handled.append(interaction.resposta);
        EXPECT_EQ(handled, row.handled) << row.why;
        EXPECT_EQ(channel.readMarks.last(), chatId(who)) << row.why;
    }
}

// Messages are known by their identifier: two written within the same second are two, and the
// first message of a conversation counts even when the page gives it no time.
TEST_F(BotManagerTest, RepeatsAreRecognisedByTheMessageIdentifier)
{
    ReportedChat sameSecond{chatId(1),
                            {{phone(1), QStringLiteral("A"), QStringLiteral("oi"), 0},
                             {phone(1), QStringLiteral("A"), QStringLiteral("1"), 0}}};
    auto report = unreadReport({sameSecond});
    // The two messages share sender and time, so the second gets an identifier of its own to tell
    // it apart. No OnRespostaEsperada is set here, and the second message is still handed on after
    // the greeting.
    report->result.front()->messages[1]->id = QStringLiteral("segunda");
    manager->AdministrarChatList(channel, *report);
    ASSERT_EQ(interactions.size(), 2u);
    EXPECT_EQ(interactions[0].resposta, QStringLiteral("oi"));
    EXPECT_EQ(interactions[1].resposta, QStringLiteral("1"));

    manager->AdministrarChatList(channel, *report);
    EXPECT_EQ(interactions.size(), 2u) << "the same report again changes nothing";
}

// A long chat reported again before its read mark took effect: no message is handled twice,
// however many the report holds.
TEST_F(BotManagerTest, LongChatReportedAgainIsNotHandledAgain)
{
    write(1, QStringLiteral("oi"), 10);
    interactions.clear();
    ReportedChat chat{chatId(1), {}};
    // Times 100 to 399 follow the greeting's 10, so all 300 are new at first. The number is large
    // enough to catch a memory of handled messages that holds just the latest few: on the second
    // pass it would take the oldest for new.
    for (int i = 0; i < 300; ++i)
        chat.messages.push_back(
            {phone(1), QStringLiteral("P"), QStringLiteral("mensagem %1").arg(i), 100.0 + i});
    const auto report = unreadReport({chat});
    manager->AdministrarChatList(channel, *report);
    ASSERT_EQ(interactions.size(), 300u);
    manager->AdministrarChatList(channel, *report);
    EXPECT_EQ(interactions.size(), 300u) << "the same 300 messages reported again";
    write(1, QStringLiteral("nova"), 400);
    EXPECT_EQ(interactions.size(), 301u) << "a newer message is handled";
}

TEST_F(BotManagerTest, MessageWithoutASenderIsSkipped)
{
    auto report =
        unreadReport({personChat(phone(1), QStringLiteral("A"), QStringLiteral("oi"), 1)});
    // Cleared after the report has been built from a phone number. Without a sender there is
    // nobody to open a conversation for.
    report->result.front()->messages.front()->sender->id.clear();
    manager->AdministrarChatList(channel, *report);
    EXPECT_EQ(manager->count(), 0);
    EXPECT_TRUE(interactions.empty());
}

TEST_F(BotManagerTest, ConversationTakesPushnameOrFormattedName)
{
    // Partner 2 has an empty pushname, so the name falls back to the formatted one, which is the
    // number with a plus sign: +5511910000002.
    auto report =
        unreadReport({personChat(phone(1), QStringLiteral("Ana"), QStringLiteral("oi"), 1),
                      personChat(phone(2), QString(), QStringLiteral("oi"), 2)});
    manager->AdministrarChatList(channel, *report);
    EXPECT_EQ(manager->BuscarConversa(chatId(1))->Nome(), QStringLiteral("Ana"));
    EXPECT_EQ(manager->BuscarConversa(chatId(2))->Nome(), QLatin1Char('+') + phone(2));
    EXPECT_EQ(manager->BuscarConversa(chatId(1))->Telefone(), phone(1));
}

// A hidden identifier is no phone: the conversation takes the phone the page reports, or none.
TEST_F(BotManagerTest, ConversationUnderAHiddenIdentifierTakesTheReportedPhone)
{
    // The first chat carries chatId(1) as its known phone, from which phone(1) must come out; the
    // second carries none, and its Telefone stays empty rather than showing the identifier's
    // digits. Read marks go to the identifier in both cases, because the chat is reported under
    // it.
    const QString withPhone = QStringLiteral("123456789012345@lid");
    const QString withoutPhone = QStringLiteral("987654321098765@lid");
    auto report = unreadReport(
        {hiddenChat(withPhone, chatId(1), QStringLiteral("Ana"), QStringLiteral("oi"), 1),
         hiddenChat(withoutPhone, QString(), QStringLiteral("Bia"), QStringLiteral("oi"), 2)});
    manager->AdministrarChatList(channel, *report);
    EXPECT_EQ(manager->BuscarConversa(withPhone)->Telefone(), phone(1));
    EXPECT_TRUE(manager->BuscarConversa(withoutPhone)->Telefone().isEmpty());
    EXPECT_EQ(channel.readMarks, (QStringList{withPhone, withoutPhone}));
}

TEST_F(BotManagerTest, WaitingPartnerWhoWritesAgainStaysWaitingWithTheNewText)
{
    manager->setSimultaneos(1);
    write(1, QStringLiteral("oi"), 1);
    write(2, QStringLiteral("oi"), 2);
    write(2, QStringLiteral("alguém aí?"), 3);
    // Partner 1 holds the single place. The second text replaces the first in the waiting
    // conversation, and the inactivity timer stays off, because a partner in the queue is waiting
    // for the shop and must not be timed out.
    TBotConversa *waiting = manager->BuscarConversa(chatId(2));
    EXPECT_EQ(waiting->Situacao(), saEmEspera);
    EXPECT_EQ(waiting->Resposta(), QStringLiteral("alguém aí?"));
    EXPECT_FALSE(waiting->timerRunning());
    EXPECT_EQ(interactions.back().situacao, saEmEspera);
}

TEST_F(BotManagerTest, TimeOutRunsTheFinalHandlingThenAdmitsTheOldestWaiting)
{
    manager->setSimultaneos(1);
    manager->setTempoInatividade(40);
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QPointer<TBotConversa> first;
    manager->OnInteracao = [&](TBotConversa *c) {
        interactions.push_back({c->ID(), c->Situacao(), c->Resposta()});
        if (c->Situacao() == saInativa) {
            EXPECT_EQ(manager->BuscarConversa(c->ID()), c)
                << "still listed during its final handling";
        }
        if (c->Situacao() == saNova)
            c->SetSituacao(saEmAtendimento);
    };
    write(1, QStringLiteral("oi"), 1);
    first = manager->BuscarConversa(chatId(1));
    write(2, QStringLiteral("segundo"), 2);
    write(3, QStringLiteral("terceiro"), 3);

    ASSERT_TRUE(waitUntil([&] { return manager->BuscarConversa(chatId(1)) == nullptr; }));
    // The conversation leaves the list first and is destroyed later from the event loop, so
    // pending deletions have to be carried out before the pointer is checked.
    processDeferredDeletes();
    EXPECT_TRUE(first.isNull()) << "the ended conversation is destroyed";

    // Partner 1 is greeted, 2 and 3 queue, 1 times out and frees the place, and 2 is greeted in
    // turn. The record may already be longer, because partner 2 has the same 40 ms limit, hence
    // the comparison of just the first five.
    const std::vector<std::pair<QString, TSituacaoConversa>> expected = {{chatId(1), saNova},
                                                                         {chatId(2), saEmEspera},
                                                                         {chatId(3), saEmEspera},
                                                                         {chatId(1), saInativa},
                                                                         {chatId(2), saNova}};
    ASSERT_GE(interactions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(interactions[i].id, expected[i].first) << i;
        EXPECT_EQ(interactions[i].situacao, expected[i].second) << i;
    }
    EXPECT_EQ(manager->BuscarConversa(chatId(3))->Situacao(), saEmEspera)
        << "one admission per conversation that ends";
}

// What the window shows as "in service" and "waiting".
class OccupancyRecorder : public ProgrammeEvents
{
public:
    struct Occupancy
    {
        int served;
        int limit;
        int waiting;
        // Needed to compare whole vectors of reports with EXPECT_EQ.
        bool operator==(const Occupancy &) const = default;
    };

    void occupancy(int served, int limit, int waiting) override
    {
        reported.push_back({served, limit, waiting});
    }

    std::vector<Occupancy> reported;
};

TEST_F(BotManagerTest, OccupancyIsReportedAsPartnersArriveWaitAndAreAdmitted)
{
    OccupancyRecorder recorder;
    manager->setSimultaneos(1);
    manager->setTempoInatividade(40);
    // Setting the observer reports the present state at once, which is the leading {0, 1, 0}
    // below.
    manager->setObservador(&recorder);
    write(1, QStringLiteral("oi"), 1);
    write(2, QStringLiteral("oi"), 2);
    write(3, QStringLiteral("oi"), 3);
    ASSERT_TRUE(waitUntil([&] { return manager->BuscarConversa(chatId(1)) == nullptr; }));

    using O = OccupancyRecorder::Occupancy;
    // At the start, on each arrival, when the first ends and when the next is admitted (whose
    // own time-out may follow).
    const std::vector<O> expected = {{0, 1, 0}, {1, 1, 0}, {1, 1, 1},
                                     {1, 1, 2}, {0, 1, 2}, {1, 1, 1}};
    // Read as served, limit, waiting: {1, 1, 2} has partner 1 in service and 2 and 3 queued, {0,
    // 1, 2} is the instant between the end of 1 and the admission of 2, and {1, 1, 1} follows it.
    // Later reports are cut off from the comparison.
    ASSERT_GE(recorder.reported.size(), expected.size());
    EXPECT_EQ(
        std::vector<O>(recorder.reported.begin(),
                       recorder.reported.begin() + static_cast<std::ptrdiff_t>(expected.size())),
        expected);

    // The recorder is a local and dies before the fixture's manager, so it must be detached before
    // the test returns.
    manager->setObservador(nullptr);
    const std::size_t told = recorder.reported.size();
    write(4, QStringLiteral("oi"), 4);
    EXPECT_EQ(recorder.reported.size(), told) << "nobody is told after that";
}

TEST_F(BotManagerTest, PartnerWhoWritesAfterTheEndStartsOver)
{
    manager->setTempoInatividade(30);
    write(1, QStringLiteral("oi"), 1);
    ASSERT_TRUE(waitUntil([&] { return manager->count() == 0; }));
    write(1, QStringLiteral("voltei"), 2);
    ASSERT_EQ(manager->count(), 1);
    EXPECT_EQ(interactions.back().situacao, saNova);
}

TEST_F(BotManagerTest, FailedFinalHandlingStillRemovesAndAdmitsAndIsReported)
{
    manager->setSimultaneos(1);
    manager->setTempoInatividade(30);
    QStringList failures;
    manager->OnFalha = [&](const QString &text) {
        failures.append(text);
    };
    manager->OnInteracao = [&](TBotConversa *c) {
        interactions.push_back({c->ID(), c->Situacao(), c->Resposta()});
        if (c->Situacao() == saInativa)
            throw std::runtime_error("servidor de banco parado");
        if (c->Situacao() == saNova)
            c->SetSituacao(saEmAtendimento);
    };
    write(1, QStringLiteral("oi"), 1);
    write(2, QStringLiteral("oi"), 2);
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures.first(), QStringLiteral("servidor de banco parado"));
    EXPECT_EQ(manager->BuscarConversa(chatId(1)), nullptr);
    ASSERT_NE(manager->BuscarConversa(chatId(2)), nullptr);
    // The entries are: 0 partner 1 new, 1 partner 2 waiting, 2 partner 1 inactive (recorded, then
    // the throw), 3 partner 2 new. Index 3 therefore shows that the exception did not stop the
    // admission.
    EXPECT_EQ(interactions[3].id, chatId(2));
    EXPECT_EQ(interactions[3].situacao, saNova) << "the waiting partner was admitted";
}

// The ERP is out of reach when a place frees: the partner whose turn it is cannot be greeted.
// The partner keeps the head of the queue and gets the place once the greeting goes out; the
// place is not given twice.
TEST_F(BotManagerTest, PartnerWhoCannotBeGreetedKeepsTheHeadOfTheQueue)
{
    manager->setSimultaneos(1);
    manager->setIntervaloReadmissao(20);
    QStringList failures;
    manager->OnFalha = [&](const QString &text) {
        failures.append(text);
    };
    failWhileErpDown();
    // The short time is set just for partner 1's message and the long one restored before the
    // others write, so that partner 1 is the one who times out and the later partners stay.
    manager->setTempoInatividade(30);
    write(1, QStringLiteral("oi"), 1);
    manager->setTempoInatividade(300000);
    write(2, QStringLiteral("oi"), 2);
    write(3, QStringLiteral("oi"), 3);
    // From here partner 1's final handling and the greetings of partner 2 fail. Three failures are
    // thus one final handling and two greeting attempts.
    erpDown = true;

    ASSERT_TRUE(waitUntil([&] { return failures.size() >= 3; }))
        << "the final handling fails, then each attempt to greet the next partner";
    EXPECT_EQ(manager->BuscarConversa(chatId(1)), nullptr);
    ASSERT_NE(manager->BuscarConversaEmEspera(), nullptr);
    EXPECT_EQ(manager->BuscarConversaEmEspera()->ID(), chatId(2));
    EXPECT_EQ(countIn(saEmEspera), 2);

    erpDown = false;
    ASSERT_TRUE(waitUntil(
        [&] { return manager->BuscarConversa(chatId(2))->Situacao() == saEmAtendimento; }));
    // Five times the retry interval, long enough for a leftover retry to admit partner 3 wrongly
    // if one were still pending.
    runEventLoopFor(100);
    EXPECT_EQ(manager->BuscarConversa(chatId(3))->Situacao(), saEmEspera)
        << "one place freed, one partner admitted";
    EXPECT_EQ(countIn(saEmAtendimento), 1);
}

// An interaction fails while a customer asks for her points (not for want of the ERP): her
// message stays unread and is handled, in order, once it goes through. The other chats of the
// report are answered meanwhile.
TEST_F(BotManagerTest, FailedInteractionLeavesItsMessagePendingAndTheOtherChatsGoOn)
{
    manager->setIntervaloReadmissao(30);
    QStringList failures;
    manager->OnFalha = [&](const QString &text) {
        failures.append(text);
    };
    erpDown = true;
    // The throw comes before the recording here, so a failed attempt leaves no entry. A
    // std::runtime_error concerns one message, unlike ConnectionFailure, so partner 2 in the same
    // report is still handled.
    manager->OnInteracao = [&](TBotConversa *c) {
        if (erpDown && c->ID() == chatId(1))
            throw std::runtime_error("erro no cadastro");
        interactions.push_back({c->ID(), c->Situacao(), c->Resposta()});
    };
    const auto report = [&] {
        ReportedChat first{chatId(1),
                           {{phone(1), QStringLiteral("A"), QStringLiteral("oi"), 1},
                            {phone(1), QStringLiteral("A"), QStringLiteral("1"), 2}}};
        return unreadReport(
            {first, personChat(phone(2), QStringLiteral("B"), QStringLiteral("oi"), 3)});
    };

    manager->AdministrarChatList(channel, *report());
    EXPECT_EQ(failures, QStringList{QStringLiteral("erro no cadastro")});
    EXPECT_EQ(channel.readMarks, QStringList{chatId(2)}) << "the failed chat stays unread";
    EXPECT_FALSE(manager->BuscarConversa(chatId(1))->timerRunning())
        << "a partner waiting for an answer is not silent";
    ASSERT_EQ(interactions.size(), 1u);
    EXPECT_EQ(interactions[0].id, chatId(2));

    manager->AdministrarChatList(channel, *report());
    EXPECT_EQ(failures.size(), 1) << "not tried again at once";

    erpDown = false;
    // Longer than the pause of 30 ms set above, so the third report is allowed to try again. Both
    // messages of partner 1 then go through in their order, behind the existing entry for partner
    // 2.
    runEventLoopFor(40);
    manager->AdministrarChatList(channel, *report());
    ASSERT_EQ(interactions.size(), 3u);
    EXPECT_EQ(interactions[1].resposta, QStringLiteral("oi"));
    EXPECT_EQ(interactions[2].resposta, QStringLiteral("1"));
    EXPECT_EQ(channel.readMarks.count(chatId(1)), 1) << "read once both are answered";
}

TEST_F(BotManagerTest, DestroyingTheManagerStopsEveryConversation)
{
    manager->setTempoInatividade(20);
    write(1, QStringLiteral("oi"), 1);
    manager.reset();
    // Three times the time-out: a timer that outlived its manager would have called the handler by
    // now and added a second interaction.
    runEventLoopFor(60);
    EXPECT_EQ(interactions.size(), 1u);
}

TEST_F(BotManagerTest, DestroyingTheManagerDestroysEveryConversation)
{
    write(1, QStringLiteral("oi"), 1);
    write(2, QStringLiteral("oi"), 2);
    const QPointer<TBotConversa> live = manager->BuscarConversa(chatId(1));
    const QPointer<TBotConversa> ended = manager->BuscarConversa(chatId(2));
    // Ending the conversation by hand leaves the object alive until the event loop runs. The loop
    // is not run here, so destroying the manager has to take care of the ended object as well as
    // the live one.
    ended->SetSituacao(saFinalizada);
    ASSERT_FALSE(ended.isNull()) << "released only once the event loop comes round";
    manager.reset();
    EXPECT_TRUE(live.isNull());
    EXPECT_TRUE(ended.isNull()) << "an ended conversation still waiting for its release goes too";
}

// A chat is marked read up to the last message done with, never past one still to be answered;
// messages of the failed one's second cannot be marked without it.
TEST_F(BotManagerTest, ReadMarksCoverOnlyTheMessagesDoneWith)
{
    struct Case
    {
        const char *why;
        std::vector<IncomingMessage> messages; // "falha" fails
        std::vector<double> marks;             // the times marked, in order
    };
    const QString from = phone(1);
    const auto message = [&](const char *body, double t, bool isMe = false) {
        return IncomingMessage{isMe ? phone(99) : from, QStringLiteral("P"),
                               QString::fromUtf8(body), t, isMe};
    };
    // With 20, 21 and 22 where 21 fails, the mark stops at 20, although 22 exists: it comes after
    // the failed one. With 30 and 30 no mark is possible, since a mark up to 30 would cover the
    // failed message too. An own message at 61 after an answered one at 60 gives a single mark at
    // 61.
    const std::vector<Case> cases = {
        {"all answered", {message("oi", 10), message("2", 11)}, {11}},
        {"the second fails", {message("oi", 20), message("falha", 21), message("3", 22)}, {20}},
        {"fails within the second of the one before",
         {message("oi", 30), message("falha", 30)},
         {}},
        {"the first fails", {message("falha", 40), message("2", 41)}, {}},
        {"only the shop's own", {message("eu", 50, true)}, {50}},
        {"own message after the partner's", {message("oi", 60), message("eu", 61, true)}, {61}},
    };
    for (const Case &row : cases) {
        // A new manager per row: the rows reuse chatId(1) and the identifiers mensagem-1,
        // mensagem-2 and so on, which a manager that had seen them would take for repeats.
        manager = std::make_unique<TBotManager>(nullptr);
        manager->setSimultaneos(20);
        manager->setTempoInatividade(300000);
        manager->OnInteracao = [&](TBotConversa *c) {
            if (c->Resposta() == QLatin1String("falha"))
                throw std::runtime_error("falhou");
            c->SetSituacao(saEmAtendimento);
        };
        channel.readMarksUpTo.clear();
        auto report = unreadReport({{chatId(1), row.messages}});
        int n = 0;
        for (const auto &reported : report->result.front()->messages)
            reported->id = QStringLiteral("mensagem-%1").arg(++n); // two in one second are two
        manager->AdministrarChatList(channel, *report);
        std::vector<double> marks;
        for (const auto &mark : channel.readMarksUpTo)
            marks.push_back(mark.upTo);
        EXPECT_EQ(marks, row.marks) << row.why;
    }
}

// The ERP out of reach: the rest of the report is not asked (each chat would wait for the
// server's time limit), the pauses grow while it lasts, and the partner waits, not silent.
TEST_F(BotManagerTest, ErpOutOfReachDefersTheWholeReportWithGrowingPauses)
{
    // The first pause is 300 ms, long enough that two reports in a row fall within it, so the
    // second one must bring no attempt.
    manager->setIntervaloReadmissao(300);
    QStringList attempts;
    manager->OnInteracao = [&](TBotConversa *c) {
        attempts.append(c->ID());
        if (erpDown)
            throw ConnectionFailure(QStringLiteral("ERP fora do ar"));
        c->SetSituacao(saEmAtendimento);
    };
    QStringList failures;
    manager->OnFalha = [&](const QString &text) {
        failures.append(text);
    };
    const auto report = [&] {
        std::vector<ReportedChat> chats;
        for (int who = 1; who <= 4; ++who)
            chats.push_back(
                personChat(phone(who), QStringLiteral("P"), QStringLiteral("1"), 10 + who));
        return unreadReport(chats);
    };
    // Partner 2 is put into service first, with the timer running, to show later that the failure
    // of partner 1 also stops the timer of a partner whose own message was not even tried.
    write(2, QStringLiteral("oi"), 1);
    ASSERT_TRUE(manager->BuscarConversa(chatId(2))->timerRunning());
    attempts.clear();
    erpDown = true;

    // Partner 1 is tried and throws ConnectionFailure; 2, 3 and 4 are put off without a call.
    // After an ordinary exception the rest of the report would go on.
    manager->AdministrarChatList(channel, *report());
    EXPECT_EQ(attempts, QStringList{chatId(1)}) << "one wait for the whole report";
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(manager->BuscarConversa(chatId(1))->timerRunning());
    EXPECT_FALSE(manager->BuscarConversa(chatId(2))->timerRunning())
        << "a partner whose message waits for the ERP is not silent";
    manager->AdministrarChatList(channel, *report());
    EXPECT_EQ(attempts.size(), 1) << "nobody is tried before the pause";

    // The condition itself passes the report in again, since a message that was put off is tried
    // when a report brings it after the pause.
    ASSERT_TRUE(waitUntil(
        [&] {
            manager->AdministrarChatList(channel, *report());
            return attempts.size() == 2;
        },
        5000));
    EXPECT_EQ(attempts.last(), chatId(1)) << "the oldest first again";
    manager->AdministrarChatList(channel, *report());
    EXPECT_EQ(attempts.size(), 2);
    // 350 ms would be enough for the first pause of 300 but must not be for the second.
    runEventLoopFor(350);
    manager->AdministrarChatList(channel, *report());
    EXPECT_EQ(attempts.size(), 2) << "the second pause is longer than the first";

    erpDown = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            manager->AdministrarChatList(channel, *report());
            return attempts.size() >= 6;
        },
        5000));
    // Entries 0 and 1 are the failed attempts on partner 1, so mid(2) holds what happened once the
    // ERP answered: the four partners in report order.
    EXPECT_EQ(attempts.mid(2), (QStringList{chatId(1), chatId(2), chatId(3), chatId(4)}));
    EXPECT_TRUE(manager->BuscarConversa(chatId(1))->timerRunning());
    EXPECT_TRUE(channel.readMarks.contains(chatId(4)));
}

// A message that fails every time for another reason than the ERP out of reach is tried a few
// times, then given up: the partner is told once, the message is done with, and the partner's
// place goes to the next in the queue when the conversation times out.
TEST_F(BotManagerTest, MessageThatKeepsFailingIsGivenUpAndFreesItsPlace)
{
    manager->setSimultaneos(1);
    manager->setIntervaloReadmissao(20);
    manager->setTempoInatividade(80);
    QStringList givenUp;
    manager->OnDesistencia = [&](TBotConversa *c, const QString &motivo) {
        givenUp.append(c->ID() + QLatin1Char(' ') + motivo);
    };
    int failures = 0;
    manager->OnFalha = [&](const QString &) {
        ++failures;
    };
    manager->OnInteracao = [&](TBotConversa *c) {
        interactions.push_back({c->ID(), c->Situacao(), c->Resposta()});
        // Fails for this one text whatever the attempt, so retries cannot help. The exception is
        // deliberately no ConnectionFailure, which would put off the whole report instead of
        // counting against this message.
        if (c->Resposta() == QLatin1String("Ana Recusada"))
            throw std::runtime_error("o ERP recusou o cadastro");
        if (c->Situacao() == saNova)
            c->SetSituacao(saEmAtendimento);
    };
    write(1, QStringLiteral("oi"), 1);
    write(2, QStringLiteral("oi"), 2);
    ASSERT_EQ(manager->BuscarConversa(chatId(2))->Situacao(), saEmEspera);

    const auto report = unreadReport(
        {personChat(phone(1), QStringLiteral("P"), QStringLiteral("Ana Recusada"), 3)});
    ASSERT_TRUE(waitUntil(
        [&] {
            manager->AdministrarChatList(channel, *report);
            return !givenUp.isEmpty();
        },
        5000));
    EXPECT_EQ(givenUp, QStringList{chatId(1) + QStringLiteral(" o ERP recusou o cadastro")});
    // The last attempt is reported through OnDesistencia instead of OnFalha, hence one failure
    // fewer than kTentativas.
    EXPECT_EQ(failures, TBotManager::kTentativas - 1) << "each attempt before the last";
    ASSERT_FALSE(channel.readMarksUpTo.empty());
    EXPECT_EQ(channel.readMarksUpTo.back().id, chatId(1));
    EXPECT_EQ(channel.readMarksUpTo.back().upTo, 3) << "the given-up message is done with";

    // Waits beyond the 20 ms pause, so that the repeated report would be free to start another
    // attempt if the message were still pending.
    runEventLoopFor(30);
    manager->AdministrarChatList(channel, *report);
    EXPECT_EQ(givenUp.size(), 1) << "told once";
    ASSERT_TRUE(waitUntil([&] { return manager->BuscarConversa(chatId(1)) == nullptr; }));
    EXPECT_EQ(interactions.back().id, chatId(2));
    EXPECT_EQ(interactions.back().situacao, saNova) << "the next partner is admitted";
}

// The queue's head cannot be greeted for another reason than the ERP out of reach (the shop's
// row missing): given up after a few attempts like a message, so that the queue moves on.
TEST_F(BotManagerTest, GreetingThatKeepsFailingIsGivenUpAndTheQueueMovesOn)
{
    manager->setSimultaneos(1);
    manager->setIntervaloReadmissao(20);
    QStringList givenUp;
    manager->OnDesistencia = [&](TBotConversa *c, const QString &) {
        givenUp.append(c->ID());
    };
    manager->OnInteracao = [&](TBotConversa *c) {
        interactions.push_back({c->ID(), c->Situacao(), c->Resposta()});
        // Just the greeting of partner 2 fails; the call with saEmEspera, when the partner joins
        // the queue, goes through.
        if (c->ID() == chatId(2) && c->Situacao() == saNova)
            throw std::runtime_error("a loja não tem linha em parametros");
        if (c->Situacao() == saNova)
            c->SetSituacao(saEmAtendimento);
    };
    // Partner 1 times out after 30 ms and frees the place for partner 2, whose greeting then fails
    // until it is given up. The later partners get 60 ms.
    manager->setTempoInatividade(30);
    write(1, QStringLiteral("oi"), 1);
    manager->setTempoInatividade(60);
    write(2, QStringLiteral("oi"), 2);
    write(3, QStringLiteral("oi"), 3);

    ASSERT_TRUE(waitUntil([&] { return manager->BuscarConversa(chatId(2)) == nullptr; }));
    EXPECT_EQ(givenUp, QStringList{chatId(2)});
    ASSERT_TRUE(waitUntil([&] {
        const TBotConversa *third = manager->BuscarConversa(chatId(3));
        return third && third->Situacao() == saEmAtendimento;
    }));
}

// The page script reports a long backlog a part at a time: the greeting answers all of it, in
// this report and the later ones, except the valid answers among it.
TEST_F(BotManagerTest, GreetingAnswersABacklogReportedInParts)
{
    manager->OnRespostaEsperada = [](const TBotConversa *, const QString &texto) {
        return texto == QLatin1String("2");
    };
    // Builds `count` messages from number `first` on, at times 1000 + i, with the unread count the
    // page claims. A count above the number of messages means that more will follow: 50 of 120,
    // then 50 of 70, then the last 20 of 20. Message 70 alone is the valid answer 2.
    const auto part = [&](int first, int count, int unread) {
        ReportedChat chat{chatId(1), {}};
        for (int i = first; i < first + count; ++i)
            chat.messages.push_back({phone(1), QStringLiteral("P"),
                                     i == 70 ? QStringLiteral("2") : QStringLiteral("oi %1").arg(i),
                                     1000.0 + i});
        auto report = unreadReport({chat});
        report->result.front()->unreadCount = unread;
        return report;
    };
    manager->AdministrarChatList(channel, *part(0, 50, 120));
    manager->AdministrarChatList(channel, *part(50, 50, 70));
    manager->AdministrarChatList(channel, *part(100, 20, 20));
    QStringList handled;
    for (const Interaction &interaction : interactions)
        handled.append(interaction.resposta);
    EXPECT_EQ(handled, (QStringList{QStringLiteral("oi 0"), QStringLiteral("2")}));
    // The last message is number 119, so its time is 1000 + 119 = 1119: the mark reaches the end
    // of the backlog even though just two of its messages were handled.
    EXPECT_EQ(channel.readMarksUpTo.back().upTo, 1119);

    // This text is no valid answer either, but the backlog is over, so it is handled like a
    // message of a partner in service.
    write(1, QStringLiteral("depois"), 2000);
    EXPECT_EQ(interactions.back().resposta, QStringLiteral("depois")) << "after the backlog";
}

// A waiting partner's backlog is not answered before the greeting goes out: none of it is read
// while the partner waits (a program started again must find it all), and the greeting then
// answers every part.
TEST_F(BotManagerTest, WaitingPartnersBacklogStaysUnreadUntilTheGreetingAnswersItAll)
{
    // No text is a valid answer, so an interaction after the greeting would show that a message of
    // the backlog was answered separately.
    manager->OnRespostaEsperada = [](const TBotConversa *, const QString &) {
        return false;
    };
    manager->setSimultaneos(1);
    manager->setTempoInatividade(40);
    write(1, QStringLiteral("oi"), 1);
    manager->setTempoInatividade(300000);
    const auto part = [&](int first, int count, int unread) {
        ReportedChat chat{chatId(2), {}};
        for (int i = first; i < first + count; ++i)
            chat.messages.push_back(
                {phone(2), QStringLiteral("P"), QStringLiteral("oi %1").arg(i), 1000.0 + i});
        auto report = unreadReport({chat});
        report->result.front()->unreadCount = unread;
        return report;
    };
    manager->AdministrarChatList(channel, *part(0, 50, 120));
    ASSERT_EQ(manager->BuscarConversa(chatId(2))->Situacao(), saEmEspera);
    // Reported a second time, as a chat that stays unread would be, to show that repetition does
    // not mark it read either.
    manager->AdministrarChatList(channel, *part(0, 50, 120));
    EXPECT_FALSE(channel.readMarks.contains(chatId(2)));

    ASSERT_TRUE(waitUntil([&] {
        const TBotConversa *admitted = manager->BuscarConversa(chatId(2));
        return admitted && admitted->Situacao() == saEmAtendimento;
    }));
    // Counted after the admission; the three parts that follow must add nothing, though the second
    // and third contain messages that the manager has not seen before.
    const std::size_t greeted = interactions.size();
    EXPECT_EQ(interactions.back().situacao, saNova);
    manager->AdministrarChatList(channel, *part(0, 50, 120));
    manager->AdministrarChatList(channel, *part(50, 50, 70));
    manager->AdministrarChatList(channel, *part(100, 20, 20));
    EXPECT_EQ(interactions.size(), greeted) << "the greeting answered the whole backlog";
    ASSERT_FALSE(channel.readMarksUpTo.empty());
    EXPECT_EQ(channel.readMarksUpTo.back().id, chatId(2));
    EXPECT_EQ(channel.readMarksUpTo.back().upTo, 1119);
}

// A new document of the web client may have taken answers and read marks with it: what is still
// reported unread is handled again.
TEST_F(BotManagerTest, AfterAReloadWhatIsStillUnreadIsHandledAgain)
{
    const auto report =
        unreadReport({personChat(phone(1), QStringLiteral("P"), QStringLiteral("oi"), 10)});
    manager->AdministrarChatList(channel, *report);
    manager->AdministrarChatList(channel, *report);
    ASSERT_EQ(interactions.size(), 1u);
    // Makes the manager forget what it handled so far: the identical report, ignored just before,
    // is taken as new.
    manager->PaginaRecarregada();
    manager->AdministrarChatList(channel, *report);
    EXPECT_EQ(interactions.size(), 2u);
}

// A busy page applies a read mark late: a conversation may end while its chat is still reported
// with what it answered. That starts no second conversation; what the partner writes after does,
// without taking the old messages for answers. A reload, or enough time, forgets it.
TEST_F(BotManagerTest, ChatReportedUnreadAfterItsConversationEndedIsNotAnsweredAgain)
{
    manager->setTempoInatividade(30);
    const auto answered =
        unreadReport({personChat(phone(1), QStringLiteral("P"), QStringLiteral("oi"), 10)});
    const auto endOfConversation = [&] {
        return waitUntil([&] { return manager->BuscarConversa(chatId(1)) == nullptr; });
    };
    manager->AdministrarChatList(channel, *answered);
    ASSERT_TRUE(endOfConversation());
    // Two entries by now, the greeting and the final handling after the time-out. The counts below
    // are relative to this.
    const std::size_t handled = interactions.size();

    channel.readMarksUpTo.clear();
    // The old message opens no conversation, but the chat is marked read once more up to time 10,
    // since the page still reports it unread.
    manager->AdministrarChatList(channel, *answered);
    EXPECT_EQ(interactions.size(), handled);
    EXPECT_EQ(manager->count(), 0);
    ASSERT_EQ(channel.readMarksUpTo.size(), 1u) << "marked read again";
    EXPECT_EQ(channel.readMarksUpTo.back().upTo, 10);

    ReportedChat twoMessages = personChat(phone(1), QStringLiteral("P"), QStringLiteral("oi"), 10);
    twoMessages.messages.push_back({phone(1), QStringLiteral("P"), QStringLiteral("1"), 11});
    const auto withNewer = unreadReport({twoMessages});
    // Holds the answered message at 10 and a new one at 11. Just the second is handled, and as a
    // new partner's, since the earlier conversation is gone.
    manager->AdministrarChatList(channel, *withNewer);
    ASSERT_EQ(interactions.size(), handled + 1);
    EXPECT_EQ(interactions.back().resposta, QStringLiteral("1"));
    EXPECT_EQ(interactions.back().situacao, saNova);
    manager->AdministrarChatList(channel, *withNewer);
    EXPECT_EQ(interactions.size(), handled + 1) << "the new conversation knows the old messages";

    ASSERT_TRUE(endOfConversation());
    manager->PaginaRecarregada();
    manager->AdministrarChatList(channel, *answered);
    // The three entries since `handled` are the new message 1, the time-out of that conversation,
    // and the old message handled again after the reload.
    EXPECT_EQ(interactions.size(), handled + 3) << "after a reload: answered, and timed out";

    ASSERT_TRUE(endOfConversation());
    // With a memory of 0 an ended conversation leaves nothing behind, so the same report opens a
    // conversation again after the one before has ended.
    manager->setLembrancaDasEncerradas(0);
    manager->AdministrarChatList(channel, *withNewer);
    ASSERT_TRUE(endOfConversation());
    manager->AdministrarChatList(channel, *withNewer);
    EXPECT_GT(manager->count(), 0) << "nothing remembered: handled again";
}

// The queue lives in this program only: a waiting partner's messages stay unread until the
// greeting answers them, so that a program started again (after a crash) still finds them.
TEST_F(BotManagerTest, WaitingPartnersMessagesStayUnreadUntilTheGreeting)
{
    manager->setSimultaneos(1);
    manager->setTempoInatividade(40);
    write(1, QStringLiteral("oi"), 1);
    manager->setTempoInatividade(300000);
    const auto waiting =
        unreadReport({personChat(phone(2), QStringLiteral("P"), QStringLiteral("oi"), 2)});
    manager->AdministrarChatList(channel, *waiting);
    ASSERT_EQ(manager->BuscarConversa(chatId(2))->Situacao(), saEmEspera);
    manager->AdministrarChatList(channel, *waiting);
    EXPECT_FALSE(channel.readMarks.contains(chatId(2)));

    // A second manager with empty state plays the restarted program. It borrows the fixture's
    // handler, so its interactions land in the same list, and it greets partner 2 at once because
    // its single place is free.
    TBotManager restarted(nullptr);
    restarted.setSimultaneos(1);
    restarted.OnInteracao = manager->OnInteracao;
    restarted.AdministrarChatList(channel, *waiting);
    EXPECT_EQ(interactions.back().id, chatId(2)) << "a program started again greets the partner";
    EXPECT_EQ(interactions.back().situacao, saNova);

    ASSERT_TRUE(waitUntil([&] {
        const TBotConversa *admitted = manager->BuscarConversa(chatId(2));
        return admitted && admitted->Situacao() == saEmAtendimento;
    }));
    // Taken after both greetings, the restarted manager's and this one's, so the repeated report
    // must leave the number unchanged.
    const std::size_t handled = interactions.size();
    manager->AdministrarChatList(channel, *waiting);
    EXPECT_EQ(interactions.size(), handled) << "the greeting answered it";
    ASSERT_FALSE(channel.readMarksUpTo.empty());
    EXPECT_EQ(channel.readMarksUpTo.back().id, chatId(2));
    EXPECT_EQ(channel.readMarksUpTo.back().upTo, 2);
}

// The ERP was out of reach when a waiting partner wrote: the message failed and waits to be
// tried again. The partner is admitted meanwhile and greeted: the greeting answered that
// message too, which is not answered again.
TEST_F(BotManagerTest, GreetingOfAnAdmittedPartnerAnswersWhatFailedWhileWaiting)
{
    manager->setSimultaneos(1);
    manager->setIntervaloReadmissao(20);
    failWhileErpDown();
    manager->setTempoInatividade(300000);
    write(1, QStringLiteral("oi"), 1);
    const auto waiting =
        unreadReport({personChat(phone(2), QStringLiteral("P"), QStringLiteral("oi"), 2)});
    erpDown = true;
    // The call for the waiting partner throws, so the message is put aside for a retry, but the
    // conversation exists and stays in the queue.
    manager->AdministrarChatList(channel, *waiting);
    ASSERT_EQ(manager->BuscarConversa(chatId(2))->Situacao(), saEmEspera);
    erpDown = false;
    // Ending partner 1 admits partner 2 within the same call; the next line checks it without
    // running the event loop. The ERP has to be back first, or the greeting would fail.
    manager->BuscarConversa(chatId(1))->SetSituacao(saFinalizada);
    ASSERT_EQ(manager->BuscarConversa(chatId(2))->Situacao(), saEmAtendimento);
    interactions.clear();

    // Well past the 20 ms pause, so the message put aside would be due again if the greeting had
    // not covered it.
    runEventLoopFor(60);
    manager->AdministrarChatList(channel, *waiting);
    EXPECT_TRUE(interactions.empty()) << "no second greeting";
    EXPECT_EQ(channel.readMarksUpTo.back().upTo, 2);
}

} // namespace

// The conversation manager at scale: what one incoming message costs with 10, 1 000 and 10 000
// conversations in the list (the first 20 served, the rest waiting), and what the turnover
// costs: a served conversation times out, the oldest waiting partner is admitted and a newcomer
// joins the queue. The cost at 10 is the floor of the cost at 10 000.

#include "bench/sidebyside.h"
#include "bench/unreadreports.h"
#include "bot/botmanager.h"
#include "chat/chatchannel.h"
#include "report/chatrecords.h"

#include <QCoreApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <deque>

namespace {

constexpr int kSimultaneos = 20;
constexpr int kFew = 10;

// What the program's event loop does between two events: deliver what was posted, the
// deferred deletions included.
void deliverPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A channel that only accepts what the manager asks of it.
class IdleChannel : public ChatChannel
{
public:
    bool Auth(bool) override { return true; }
    TFormQrCodeType FormQrCodeType() const override { return Ft_Http; }
    void SetQrCodeStyle(TFormQrCodeType) override {}
    void FormQrCodeStart(bool) override {}
    bool FormQrCodeShowing() const override { return false; }
    void SetFormQrCodeShowing(bool) override {}
    void Send(const QString &, const QString &, const QString &) override {}
    void ReadMessages(const QString &) override {}
    void ReadMessagesUpTo(const QString &, double) override {}
    void ShutDown(bool) override {}
};

// A manager holding `count` conversations, fed one-message reports as the page makes them. The
// dialogue is reduced to what it does to the situation: a greeting puts a conversation in
// service.
class Conversations
{
public:
    explicit Conversations(int count)
    {
        manager.setSimultaneos(kSimultaneos);
        manager.setTempoInatividade(300000);
        manager.OnInteracao = [this](TBotConversa *conversa) {
            if (conversa->Situacao() == saNova) {
                conversa->SetSituacao(saEmAtendimento);
                served.push_back(conversa);
            }
        };
        auto chat = std::make_unique<TChatClass>();
        auto message = std::make_unique<TMessagesClass>();
        message->sender = std::make_unique<TSenderClass>();
        message->body = QStringLiteral("1");
        m_message = message.get();
        m_chat = chat.get();
        chat->messages.push_back(std::move(message));
        m_report.result.push_back(std::move(chat));
        for (int partner = 1; partner <= count; ++partner)
            write(partner);
        m_nextNewcomer = count + 1;
        deliverPostedEvents();
    }

    // One message of the partner, as one chat of one report.
    void write(int partner)
    {
        const QString id = customerChatId(partner);
        m_chat->id = id;
        m_message->sender->id = id;
        m_message->t = ++m_t;
        manager.AdministrarChatList(m_channel, m_report);
    }

    void writeAsNewcomer() { write(m_nextNewcomer++); }

    // The oldest served conversation's time runs out, as its timer would make it.
    void timeOutOldestServed()
    {
        TBotConversa *conversa = served.front();
        served.pop_front();
        conversa->SetSituacao(saInativa);
    }

    TBotManager manager{nullptr};
    std::deque<TBotConversa *> served;

private:
    IdleChannel m_channel;
    TChatList m_report;
    TChatClass *m_chat = nullptr;
    TMessagesClass *m_message = nullptr;
    double m_t = 1718000000;
    int m_nextNewcomer = 0;
};

// Operations are timed in batches: one alone is too short for the clock.
constexpr int kBatch = 64;

// Each benchmark runs its operation on a manager holding as many conversations as the argument
// says, beside the same operation on one holding 10: the floor.
void BM_MessageOfServedPartner(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Conversations few(kFew);
    Conversations many(count);
    int next = 0;
    SideBySide sideBySide(state);
    for (auto _ : state) {
        sideBySide.measure(
            [&] {
                for (int i = 0; i < kBatch; ++i)
                    few.write(1 + (next + i) % kFew);
            },
            [&] {
                for (int i = 0; i < kBatch; ++i)
                    many.write(1 + (next + i) % kSimultaneos);
            });
        next += kBatch;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["batch"] = kBatch;
}

// A waiting partner writes again; with 10 conversations nobody waits, so the floor is a served
// partner's message.
void BM_MessageOfWaitingPartner(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Conversations few(kFew);
    Conversations many(count);
    const int waiting = count - kSimultaneos;
    int next = 0;
    SideBySide sideBySide(state);
    for (auto _ : state) {
        sideBySide.measure(
            [&] {
                for (int i = 0; i < kBatch; ++i)
                    few.write(1 + (next + i) % kFew);
            },
            [&] {
                for (int i = 0; i < kBatch; ++i)
                    many.write(kSimultaneos + 1 + (next + i) % waiting);
            });
        next += kBatch;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["batch"] = kBatch;
}

void BM_Turnover(benchmark::State &state)
{
    Conversations few(kFew);
    Conversations many(static_cast<int>(state.range(0)));
    const auto turnover = [](Conversations &conversations) {
        for (int i = 0; i < kBatch; ++i) {
            conversations.timeOutOldestServed();
            conversations.writeAsNewcomer();
            // The ended conversation goes once its timer's callback has returned.
            deliverPostedEvents();
        }
    };
    SideBySide sideBySide(state);
    for (auto _ : state)
        sideBySide.measure([&] { turnover(few); }, [&] { turnover(many); });
    if (many.manager.count() != state.range(0))
        state.SkipWithError("the number of conversations changed");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["batch"] = kBatch;
}

} // namespace

BENCHMARK(BM_MessageOfServedPartner)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_MessageOfWaitingPartner)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_Turnover)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

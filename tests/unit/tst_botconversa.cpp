/*
 * Exercises one TBotConversa alone: its situation, its inactivity countdown and its callbacks. The
 * fixture records the situation at each change, and the tests let real time pass in the event loop
 * with periods of a few milliseconds. Entering saEmAtendimento starts the countdown,
 * ReiniciarTimer starts it over, and its end moves the conversation to saInativa.
 */
#include "bot/botconversa.h"
#include "tests/support/waiting.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

class BotConversaTest : public ::testing::Test
{
protected:
    BotConversaTest()
    {
        conversa->OnSituacaoAlterada = [this](TBotConversa *c) {
            changes.push_back(c->Situacao());
        };
    }

    // Built without a parent, so this pointer is the owner and a test may reset or release it.
    std::unique_ptr<TBotConversa> conversa = std::make_unique<TBotConversa>(nullptr);
    std::vector<TSituacaoConversa> changes;
};

TEST_F(BotConversaTest, StartsEmptyAndUndefined)
{
    EXPECT_EQ(conversa->Situacao(), saIndefinido);
    EXPECT_EQ(conversa->TipoUsuario(), tpCliente);
    EXPECT_EQ(conversa->Etapa(), 0);
    EXPECT_EQ(conversa->IDMensagem(), 0);
    EXPECT_FALSE(conversa->timerRunning());
}

TEST_F(BotConversaTest, TimerRunsOnlyInServiceAndEverySituationChangeIsReportedOnce)
{
    conversa->SetTempoInatividade(60000);
    struct Step
    {
        TSituacaoConversa to;
        bool restart;
        bool running;
    };
    const Step steps[] = {
        {saEmEspera, true, false},      // a waiting partner never counts down
        {saNova, false, false},         // admitted: the countdown starts with the next restart
        {saNova, true, true},           //
        {saEmAtendimento, false, true}, // the greeting keeps the running countdown
        {saEmAtendimento, false, true}, // no change: no event
        {saFinalizada, true, false},
    };
    for (const Step &step : steps) {
        conversa->SetSituacao(step.to);
        if (step.restart)
            conversa->ReiniciarTimer();
        EXPECT_EQ(conversa->timerRunning(), step.running) << SituacaoName(step.to).toStdString();
    }
    // Six steps give four entries: setting saNova or saEmAtendimento a second time reports
    // nothing.
    EXPECT_EQ(changes,
              (std::vector<TSituacaoConversa>{saEmEspera, saNova, saEmAtendimento, saFinalizada}));
}

TEST_F(BotConversaTest, SilenceEndsTheConversationOnce)
{
    conversa->SetTempoInatividade(30);
    conversa->SetSituacao(saEmAtendimento);
    ASSERT_TRUE(waitUntil([&] { return conversa->Situacao() == saInativa; }));
    // Over three further periods of 30 ms pass, enough for a countdown that started again to show
    // up as another change.
    runEventLoopFor(100);
    EXPECT_EQ(changes, (std::vector<TSituacaoConversa>{saEmAtendimento, saInativa}));
    EXPECT_FALSE(conversa->timerRunning());
}

TEST_F(BotConversaTest, AMessageRestartsTheCountdown)
{
    conversa->SetTempoInatividade(300);
    conversa->SetSituacao(saEmAtendimento);
    // Five rounds of 100 ms exceed the 300 ms period, so without the restarts the conversation
    // would have ended on the way.
    for (int i = 0; i < 5; ++i) {
        runEventLoopFor(100);
        conversa->ReiniciarTimer();
    }
    EXPECT_EQ(conversa->Situacao(), saEmAtendimento) << "500 ms of messages 100 ms apart";
    EXPECT_TRUE(waitUntil([&] { return conversa->Situacao() == saInativa; }));
}

TEST_F(BotConversaTest, ZeroPeriodNeverEnds)
{
    // Zero switches the countdown off; it does not mean an immediate end, even after an explicit
    // restart.
    conversa->SetTempoInatividade(0);
    conversa->SetSituacao(saEmAtendimento);
    conversa->ReiniciarTimer();
    runEventLoopFor(50);
    EXPECT_EQ(conversa->Situacao(), saEmAtendimento);
}

TEST_F(BotConversaTest, DestroyedWhileCountingDownNeverFires)
{
    conversa->SetTempoInatividade(20);
    conversa->SetSituacao(saEmAtendimento);
    // The callback writes to the fixture, which outlives the conversation, so a late firing would
    // appear in changes.
    conversa.reset();
    runEventLoopFor(80);
    EXPECT_EQ(changes, std::vector<TSituacaoConversa>{saEmAtendimento});
}

TEST_F(BotConversaTest, ReleasedFromItsOwnTimeoutWithoutHarm)
{
    // The unique_ptr gives up ownership here, and from then on the callback disposes of the
    // object. It uses deleteLater because the conversation's own timeout code is still running
    // when the callback is called; the QPointer turns null once the object is gone.
    QPointer<TBotConversa> watched = conversa.release();
    watched->SetTempoInatividade(20);
    watched->OnSituacaoAlterada = [](TBotConversa *c) {
        if (c->Situacao() == saInativa) {
            c->Desligar();
            c->deleteLater();
        }
    };
    watched->SetSituacao(saEmAtendimento);
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
}

TEST_F(BotConversaTest, FailureOfTheTimeoutHandlingIsReportedNotThrown)
{
    QString reported;
    // The handler receives the text of the exception. Qt does not support exceptions passing
    // through its event loop, so the timeout has to catch them itself.
    conversa->OnFalha = [&](TBotConversa *, const QString &text) {
        reported = text;
    };
    // Throws for saInativa alone, so the SetSituacao call made by the test goes through normally.
    conversa->OnSituacaoAlterada = [](TBotConversa *c) {
        if (c->Situacao() == saInativa)
            throw std::runtime_error("banco fora do ar");
    };
    conversa->SetTempoInatividade(20);
    conversa->SetSituacao(saEmAtendimento);
    EXPECT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(reported, QStringLiteral("banco fora do ar"));
}

} // namespace

/*
 * Turns a partner's silence into a change of state and tells the owner about it through callbacks.
 * SetSituacao stores the state, sets the timer, then calls OnSituacaoAlterada; the timer's timeout
 * takes the same path with saInativa. The name question needs two steps in order: PerguntarNome
 * stores its text, then TextoEnviadoNoChat records when it appeared in the chat, and
 * RespondePerguntaDoNome compares against that time.
 */
#include "bot/botconversa.h"

#include "common/failure.h"

#include <QTimer>

#include <algorithm>
#include <array>

QString SituacaoName(TSituacaoConversa situacao)
{
    // Indexed by the enum's value, so the order must match TSituacaoConversa; at() throws for a
    // value past the last name.
    static constexpr std::array<const char *, 6> names = {
        "saIndefinido", "saNova", "saEmAtendimento", "saEmEspera", "saInativa", "saFinalizada"};
    return QString::fromLatin1(names.at(situacao));
}

TBotConversa::TBotConversa(QObject *owner)
    : QObject(owner)
    , FTimerSleep(new QTimer(this))
{
    FTimerSleep->setInterval(FTempoInatividade);
    connect(FTimerSleep, &QTimer::timeout, this, &TBotConversa::TimerSleepExecute);
}

TBotConversa::~TBotConversa() = default;

void TBotConversa::SetSituacao(TSituacaoConversa Value)
{
    if (Value == FSituacao)
        return;
    FSituacao = Value;
    // Done before the callback, which therefore sees the new state with the timer already settled.
    setTimerEnabled(Value == saEmAtendimento);
    if (OnSituacaoAlterada)
        OnSituacaoAlterada(this);
}

bool TBotConversa::MensagemTratada(const QString &key, double t) const
{
    return m_tratadas.Contem(key, t);
}

void TBotConversa::RegistrarTratadasAte(double t)
{
    m_tratadas.RegistrarAte(t);
}

void TBotConversa::RegistrarMensagemTratada(const QString &key, double t)
{
    m_tratadas.Registrar(key, t);
}

void TBotConversa::EsquecerMensagensTratadas()
{
    m_tratadas = {};
    m_atrasoDaSaudacao = 0;
}

void TBotConversa::PerguntarNome(const QString &pergunta)
{
    m_perguntaDoNome = pergunta;
    // Clears the time of an earlier question, so a reply to that one does not count for this one.
    m_perguntaDoNomeNoChat = 0;
}

void TBotConversa::EsquecerPerguntaDoNome()
{
    PerguntarNome(QString());
}

void TBotConversa::TextoEnviadoNoChat(const QString &texto, double t, double ack)
{
    // A text still waiting for the service (no acknowledgement) may never reach the partner.
    if (m_perguntaDoNome.isEmpty() || texto != m_perguntaDoNome || ack < 1 || t <= 0)
        return;
    // If the same text shows at 100 and again at 160, 160 stays, and a message of 130 is not taken
    // as the name.
    m_perguntaDoNomeNoChat = std::max(m_perguntaDoNomeNoChat, t);
}

bool TBotConversa::RespondePerguntaDoNome(double t) const
{
    // The service's times are whole seconds: a message of the question's own second was typed
    // before the partner could have read it.
    return m_perguntaDoNomeNoChat > 0 && t > m_perguntaDoNomeNoChat;
}

void TBotConversa::SetTempoInatividade(int Value)
{
    FTempoInatividade = Value;
    FTimerSleep->setInterval(Value);
    if (Value <= 0)
        FTimerSleep->stop();
}

void TBotConversa::ReiniciarTimer()
{
    if (FSituacao != saNova && FSituacao != saEmAtendimento)
        return;
    // Stopping first is what restarts the countdown, since setTimerEnabled(true) leaves a running
    // timer alone.
    setTimerEnabled(false);
    setTimerEnabled(true);
}

void TBotConversa::PausarTimer()
{
    setTimerEnabled(false);
}

bool TBotConversa::timerRunning() const
{
    return FTimerSleep->isActive();
}

void TBotConversa::Desligar()
{
    FTimerSleep->stop();
    OnSituacaoAlterada = nullptr;
}

void TBotConversa::setTimerEnabled(bool enabled)
{
    // A period of zero means "never": a zero-interval timer would fire at once.
    if (!enabled || FTempoInatividade <= 0) {
        FTimerSleep->stop();
        return;
    }
    if (!FTimerSleep->isActive())
        FTimerSleep->start();
}

void TBotConversa::TimerSleepExecute()
{
    try {
        // The timer repeats, but this change stops it before the callback runs, so a failing
        // callback is not tried again at the next period.
        SetSituacao(saInativa);
    } catch (const std::exception &error) {
        // Desligar leaves OnFalha set, so a failure can still be reported after the callback has
        // shut the conversation down.
        if (OnFalha)
            OnFalha(this, failureText(error));
        else
            qWarning("Falha ao encerrar a conversa %s: %s", qPrintable(FID), error.what());
    }
}

#include "bot/botconversa.h"

#include "common/failure.h"

#include <QTimer>

#include <algorithm>
#include <array>

QString SituacaoName(TSituacaoConversa situacao)
{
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
    setTimerEnabled(Value == saEmAtendimento);
    if (OnSituacaoAlterada)
        OnSituacaoAlterada(this);
}

bool TBotConversa::MensagemTratada(const QString &key, double t) const
{
    if (t <= 0)
        return m_tratadasSemHora.contains(key);
    return t <= m_todasAte || t < m_tratadaAte ||
           (t == m_tratadaAte && m_tratadasNoSegundo.contains(key));
}

void TBotConversa::RegistrarTratadasAte(double t)
{
    m_todasAte = std::max(m_todasAte, t);
}

void TBotConversa::RegistrarMensagemTratada(const QString &key, double t)
{
    if (t <= 0) {
        m_tratadasSemHora.insert(key);
    } else if (t > m_tratadaAte) {
        m_tratadaAte = t;
        m_tratadasNoSegundo = {key};
    } else if (t == m_tratadaAte) {
        m_tratadasNoSegundo.insert(key);
    }
}

void TBotConversa::EsquecerMensagensTratadas()
{
    m_tratadaAte = 0;
    m_todasAte = 0;
    m_tratadasNoSegundo.clear();
    m_tratadasSemHora.clear();
    m_atrasoDaSaudacao = 0;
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
        SetSituacao(saInativa);
    } catch (const std::exception &error) {
        if (OnFalha)
            OnFalha(this, failureText(error));
        else
            qWarning("Falha ao encerrar a conversa %s: %s", qPrintable(FID), error.what());
    }
}

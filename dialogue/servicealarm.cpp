/*
 * Turns reported events into alarm texts and holds back repeats while the same offline spell, run
 * of failures or refusal lasts. Status reports only note since when the service is offline; the
 * alarm for that comes from check, which must be called repeatedly for the limit to be noticed.
 * Customer requests and refused pass phrases are passed on every time.
 */
#include "dialogue/servicealarm.h"

#include <utility>

ServiceAlarm::ServiceAlarm(Alarm alarm, Clock clock)
    : m_alarm(std::move(alarm))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{}

void ServiceAlarm::serviceStarted()
{
    m_started = true;
    if (!m_online && m_offlineSince.isNull())
        m_offlineSince = m_clock();
}

void ServiceAlarm::statusChanged(bool online)
{
    m_online = online;
    if (online) {
        m_offlineSince = QDateTime();
        m_offlineAlarmRaised = false;
    } else if (m_started && m_offlineSince.isNull()) {
        // Only the first offline report sets the time: with reports at 0 and 40 seconds, the limit
        // still runs from 0.
        m_offlineSince = m_clock();
    }
}

void ServiceAlarm::check()
{
    if (m_online || m_offlineSince.isNull() || m_offlineAlarmRaised)
        return;
    // Exactly at the limit is still quiet; the alarm needs more than that.
    if (m_offlineSince.msecsTo(m_clock()) <= kOfflineLimitMs)
        return;
    m_offlineAlarmRaised = true;
    m_alarm(QStringLiteral("O serviço está OFFLINE há mais de um minuto: ninguém está sendo "
                           "atendido. Abra o Pontuaro e clique em \"Iniciar serviço\"."));
}

void ServiceAlarm::interactionCompleted()
{
    m_failuresInARow = 0;
}

void ServiceAlarm::failure()
{
    // Only the failure that reaches the limit raises the alarm; later ones stay silent until a
    // completed interaction sets the count back to zero.
    if (++m_failuresInARow != kFailuresInARow)
        return;
    m_alarm(QStringLiteral("Três atendimentos seguidos falharam (ERRO no log de atendimentos): "
                           "verifique o banco de dados do ERP."));
}

void ServiceAlarm::registrationRefused(const QString &cause)
{
    // Sets the flag and tests its old value in one step, so further refusals are silent until a
    // newcomer is registered.
    if (std::exchange(m_refusalAlarmRaised, true))
        return;
    m_alarm(QStringLiteral("O ERP recusou o cadastro de um cliente novo, e vai recusar todos até "
                           "a loja mudar isto: ") +
            cause);
}

void ServiceAlarm::newcomerRegistered()
{
    m_refusalAlarmRaised = false;
}

void ServiceAlarm::customerRequest(const QString &what)
{
    m_alarm(what);
}

void ServiceAlarm::staffPassPhraseRefused(const QString &line)
{
    m_alarm(QStringLiteral("Senha de lançamentos errada três vezes pelo telefone %1: o "
                           "atendimento foi encerrado. Verifique quem está usando esse número.")
                .arg(line));
}

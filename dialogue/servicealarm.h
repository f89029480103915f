#pragma once

#include "bot/programmeevents.h"

#include <QDateTime>
#include <QString>

#include <functional>

// When the shop must be told that nobody is being answered: the service has been off line for
// more than a minute since it was started, or the ERP failed three interactions in a row. Each
// of these alarms is raised once, until the service is back on line or an interaction goes
// through. A registration the ERP refuses for good raises one at once, until a newcomer is
// registered again; a staff line that gave a wrong pass phrase for money operations three times
// raises one at once. Time is read from the clock given; check() is called by a timer.
class ServiceAlarm : public ProgrammeEvents
{
public:
    using Clock = std::function<QDateTime()>;
    using Alarm = std::function<void(const QString &text)>;

    static constexpr qint64 kOfflineLimitMs = 60 * 1000;
    static constexpr int kFailuresInARow = 3;

    explicit ServiceAlarm(Alarm alarm, Clock clock = {});

    // The shop started the service: from now on being off line is a fault.
    void serviceStarted();
    void statusChanged(bool online);
    // Raises the off-line alarm once the limit has passed.
    void check();

    void interactionCompleted() override;
    void failure() override;
    void registrationRefused(const QString &cause) override;
    void newcomerRegistered() override;
    void staffPassPhraseRefused(const QString &line) override;
    // Each customer's request a person must answer is told at once.
    void customerRequest(const QString &what) override;

private:
    Alarm m_alarm;
    Clock m_clock;
    bool m_started = false;
    bool m_online = false;
    // When the service went off line; null while on line or not started.
    QDateTime m_offlineSince;
    bool m_offlineAlarmRaised = false;
    int m_failuresInARow = 0;
    bool m_refusalAlarmRaised = false;
};

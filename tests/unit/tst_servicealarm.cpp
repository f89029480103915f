/*
 * Checks when the service alarm hands out a text, for three causes: a long time off line, failures
 * in a row and a refused registration. The tests report events to the alarm and read the texts it
 * gives back. Being off line also needs time to pass, so those tests move the clock and let the
 * alarm look at it; failures and refusals raise without such a check. After its first text a cause
 * stays silent until the matching good event: on line again, an interaction completed or a
 * newcomer registered.
 */
#include "dialogue/servicealarm.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The alarm with a clock the test moves; what it raised is recorded.
class ServiceAlarmTest : public ::testing::Test
{
protected:
    void after(qint64 milliseconds)
    {
        now = now.addMSecs(milliseconds);
        alarm.check();
    }

    bool raisedOffline() const
    {
        return !raised.isEmpty() && raised.last().contains(QStringLiteral("OFFLINE"));
    }

    QDateTime now{QDate(2026, 12, 14), QTime(10, 0), Qt::UTC};
    QStringList raised;
    // The callbacks use now and raised, so both are declared before the alarm: members are built
    // in this order and destroyed in the reverse one.
    ServiceAlarm alarm{[this](const QString &text) { raised.append(text); },
                       [this] {
                           return now;
                       }};
};

TEST_F(ServiceAlarmTest, OfflineForMoreThanAMinuteAfterTheStartRaisesOnce)
{
    after(5 * ServiceAlarm::kOfflineLimitMs);
    EXPECT_TRUE(raised.isEmpty()) << "not started: being off line is no fault";

    alarm.serviceStarted();
    after(ServiceAlarm::kOfflineLimitMs);
    EXPECT_TRUE(raised.isEmpty()) << "a minute is allowed";
    after(1);
    ASSERT_EQ(raised.size(), 1);
    EXPECT_TRUE(raisedOffline());
    after(10 * ServiceAlarm::kOfflineLimitMs);
    EXPECT_EQ(raised.size(), 1) << "once per outage";
}

TEST_F(ServiceAlarmTest, EachOutageCountsFromItsOwnStartAndOnlineClearsIt)
{
    alarm.serviceStarted();
    after(30000);
    alarm.statusChanged(true);
    after(5 * ServiceAlarm::kOfflineLimitMs);
    EXPECT_TRUE(raised.isEmpty()) << "on line";

    alarm.statusChanged(false);
    after(40000);
    alarm.statusChanged(true);
    alarm.statusChanged(false);
    after(40000);
    EXPECT_TRUE(raised.isEmpty()) << "two short outages are not one long one";
    // Only the running outage counts: its 40000 ms and these 20001 make 60001, one past the limit.
    after(20001);
    EXPECT_EQ(raised.size(), 1);

    alarm.statusChanged(true);
    alarm.statusChanged(false);
    after(ServiceAlarm::kOfflineLimitMs + 1);
    EXPECT_EQ(raised.size(), 2) << "a new outage raises again";
}

TEST_F(ServiceAlarmTest, PressingStartAgainDoesNotRestartTheCount)
{
    alarm.serviceStarted();
    alarm.statusChanged(true);
    alarm.statusChanged(false);
    after(50000);
    alarm.serviceStarted();
    // 50000 + 10001 ms is 60001 since the outage began; a count restarted by the second press
    // would stand at 10001 and raise nothing.
    after(10001);
    EXPECT_TRUE(raisedOffline());
}

TEST_F(ServiceAlarmTest, ThreeFailuresInARowRaiseOnceUntilAnInteractionGoesThrough)
{
    alarm.failure();
    alarm.failure();
    alarm.interactionCompleted();
    alarm.failure();
    alarm.failure();
    EXPECT_TRUE(raised.isEmpty()) << "a success in between resets the count";
    alarm.failure();
    ASSERT_EQ(raised.size(), 1);
    EXPECT_TRUE(raised.first().contains(QStringLiteral("ERP")));
    alarm.failure();
    alarm.failure();
    alarm.failure();
    EXPECT_EQ(raised.size(), 1) << "once per run of failures";

    alarm.interactionCompleted();
    alarm.failure();
    alarm.failure();
    alarm.failure();
    EXPECT_EQ(raised.size(), 2);
}

// A refusal repeats for every newcomer until the shop changes the ERP: the first raises the
// alarm at once, with its cause; a newcomer registered again shows the change was made.
TEST_F(ServiceAlarmTest, RegistrationRefusedForGoodRaisesAtOnceUntilANewcomerIsRegistered)
{
    const QString cause = QStringLiteral("um gatilho (trigger) do ERP recusou a linha");
    alarm.registrationRefused(cause);
    ASSERT_EQ(raised.size(), 1);
    EXPECT_TRUE(raised.first().contains(cause)) << raised.first().toStdString();
    // A completed interaction ends a run of failures but not a refusal: the alarm stays silent
    // here until newcomerRegistered.
    alarm.interactionCompleted();
    alarm.registrationRefused(cause);
    EXPECT_EQ(raised.size(), 1) << "once, however many newcomers are refused";

    alarm.newcomerRegistered();
    alarm.registrationRefused(cause);
    EXPECT_EQ(raised.size(), 2);
}

} // namespace

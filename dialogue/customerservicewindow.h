#pragma once

#include "common/phoneline.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// The chat service lets the shop write to a customer who did not write first only within 24 hours
// of her last message. This is the program's own note of each customer's last message: her
// customer code, the line she wrote from and when. Kept in memory only: after a restart nobody is
// within the window until she writes again, so a receipt is then not sent rather than sent
// outside it.
class CustomerServiceWindow
{
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kSeconds = 24 * 60 * 60;

    explicit CustomerServiceWindow(Clock clock);

    // The customer with this code wrote from the line (international digits); the time is when
    // the program handled her message, a little after she wrote it.
    void wrote(int cliente, const QString &line);
    // The chat to tell the customer in: her line's, "digits@c.us", when she wrote within the
    // window from the line staff typed (read in the shop's area); none otherwise.
    std::optional<QString> chatFor(int cliente, const PhoneLine &typed,
                                   const QString &shopArea) const;

private:
    struct LastMessage
    {
        QString line;
        QDateTime at;
    };

    Clock m_clock;
    QHash<int, LastMessage> m_lastMessages;
};

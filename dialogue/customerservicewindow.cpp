/*
 * Remembers the latest message per customer code and names a chat for her only while it is recent
 * and from the typed line.
 */
#include "dialogue/customerservicewindow.h"

CustomerServiceWindow::CustomerServiceWindow(Clock clock)
    : m_clock(std::move(clock))
{}

void CustomerServiceWindow::wrote(int cliente, const QString &line)
{
    m_lastMessages.insert(cliente, {line, m_clock()});
}

std::optional<QString> CustomerServiceWindow::chatFor(int cliente, const PhoneLine &typed,
                                                      const QString &shopArea) const
{
    const auto last = m_lastMessages.constFind(cliente);
    // Exactly 24 hours is already too late: 86,399 seconds pass, 86,400 do not.
    if (last == m_lastMessages.cend() || last->at.secsTo(m_clock()) >= kSeconds)
        return std::nullopt;
    if (!PhoneLine::sameLine(typed, PhoneLine::fromInternational(last->line), shopArea))
        return std::nullopt;
    return last->line + QStringLiteral("@c.us");
}

/*
 * Passes messages to the sink, or queues them while it is empty.
 */
#include "dialogue/startupnotices.h"

void StartupNotices::setSink(Sink sink)
{
    m_sink = std::move(sink);
    if (!m_sink)
        return;
    // Emptied before delivery, so setting another sink later replays nothing.
    const auto kept = std::exchange(m_kept, {});
    for (const auto &[text, icon] : kept)
        m_sink(text, icon);
}

void StartupNotices::showMessage(const QString &text, Icon icon, const QString &)
{
    if (m_sink)
        m_sink(text, icon);
    else
        m_kept.append({text, icon});
}

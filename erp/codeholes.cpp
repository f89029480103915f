/*
 * Keeps skipped codes in a map ordered by code, each with its own deadline, and offers the span
 * still worth reading again.
 */
#include "erp/codeholes.h"

#include <algorithm>

void CodeHoles::read(int after, const std::vector<int> &found)
{
    int previous = after;
    for (const int code : found) {
        // A jump of the codes makes no more holes than are kept.
        const int first = std::max(previous + 1, code - static_cast<int>(kMostHoles));
        // With after 10, found codes 12 and 15 leave holes 11, 13 and 14. emplace keeps the
        // deadline of a hole already there, so meeting it again gives it no more time.
        for (int hole = first; hole < code; ++hole)
            m_holes.emplace(hole, QDeadlineTimer(kKeepMs));
        previous = std::max(previous, code);
        m_holes.erase(code);
    }
    while (m_holes.size() > kMostHoles)
        m_holes.erase(m_holes.begin());
}

void CodeHoles::filled(int code)
{
    m_holes.erase(code);
}

std::optional<std::pair<int, int>> CodeHoles::open()
{
    std::erase_if(m_holes, [](const auto &hole) { return hole.second.hasExpired(); });
    if (m_holes.empty())
        return std::nullopt;
    // The span can include codes that are no holes; contains() tells them apart.
    return std::make_pair(m_holes.begin()->first, m_holes.rbegin()->first);
}

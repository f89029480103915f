/*
 * Publishes the summed times as counters on destruction, provided a turn ran and the floor took
 * measurable time.
 */
#include "bench/sidebyside.h"

SideBySide::~SideBySide()
{
    if (m_turn == 0 || m_floorSeconds <= 0)
        return;
    m_state.counters["floor_s"] =
        benchmark::Counter(m_floorSeconds, benchmark::Counter::kAvgIterations);
    m_state.counters["ratio"] = m_figureSeconds / m_floorSeconds;
}

#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Times a figure and its floor in the same iterations, taking turns at going first, so that
// whatever else the machine does weighs on both alike. The iteration time (manual time: register
// the benchmark with UseManualTime) is the figure's; the counters give the floor's time per
// iteration in seconds ("floor_s") and the ratio of the two ("ratio").
class SideBySide
{
public:
    explicit SideBySide(benchmark::State &state)
        : m_state(state)
    {}
    SideBySide(const SideBySide &) = delete;
    SideBySide &operator=(const SideBySide &) = delete;
    ~SideBySide();

    template <class Floor, class Figure>
    void measure(Floor &&floor, Figure &&figure)
    {
        double figureSeconds = 0;
        if (m_turn++ % 2 == 0) {
            m_floorSeconds += timed(floor);
            figureSeconds = timed(figure);
        } else {
            figureSeconds = timed(figure);
            m_floorSeconds += timed(floor);
        }
        m_figureSeconds += figureSeconds;
        m_state.SetIterationTime(figureSeconds);
    }

private:
    template <class Work>
    static double timed(Work &&work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    benchmark::State &m_state;
    long long m_turn = 0;
    double m_floorSeconds = 0;
    double m_figureSeconds = 0;
};

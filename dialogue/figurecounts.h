#pragma once

#include <QString>

#include <array>

// One of the programme's daily figures.
// New measures go at the end: the order is the exported table's column order.
enum class Measure {
    Interactions,
    Customers,
    Newcomers,
    PointsConsulted,
    StaffLookups,
    Errors,
    StaffOperations,
    DataDeletions
};

// The figures of one hour or one day. A customer is counted in the hour of her first interaction
// of the day, so that the hours of a day add up to its distinct customers.
class FigureCounts
{
public:
    static constexpr std::array<Measure, 8> kMeasures = {
        Measure::Interactions,    Measure::Customers,    Measure::Newcomers,
        Measure::PointsConsulted, Measure::StaffLookups, Measure::Errors,
        Measure::StaffOperations, Measure::DataDeletions};

    // The measure's column in the figures file and in the exported table.
    static QString columnName(Measure measure);

    int value(Measure measure) const { return m_values[index(measure)]; }
    void add(Measure measure, int amount = 1) { m_values[index(measure)] += amount; }
    FigureCounts &operator+=(const FigureCounts &other);
    bool operator==(const FigureCounts &other) const = default;

private:
    static std::size_t index(Measure measure) { return static_cast<std::size_t>(measure); }

    std::array<int, kMeasures.size()> m_values{};
};

#pragma once

#include <QDeadlineTimer>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// The codes a reading of "the rows above the highest code read" skipped. Codes are handed out
// when a row is inserted, not when it commits: a row of a longer transaction, or of another
// node of a cluster (which hands out interleaved codes), commits after rows of higher codes and
// would be missed for good. Each skipped code is a hole, read again while it is young; a code
// that was never used (a rolled-back insert, another node's share) grows old and is forgotten.
class CodeHoles
{
public:
    // How long a hole is read again: far longer than a registration's transaction.
    static constexpr int kKeepMs = 120000;
    // The most holes kept; the oldest go first.
    static constexpr std::size_t kMostHoles = 10000;

    // The codes a reading found above `after`, lowest first: those between them (and between
    // `after` and the first) that it did not find become holes.
    void read(int after, const std::vector<int> &found);
    // A hole's row was found.
    void filled(int code);
    bool contains(int code) const { return m_holes.count(code) > 0; }
    // The codes to read again, lowest and highest, while any hole is young.
    std::optional<std::pair<int, int>> open();

private:
    std::map<int, QDeadlineTimer> m_holes;
};

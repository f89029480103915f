#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Which ERP rows may hold a telephone line: every line of every phone field of every row
// (PhoneLine::linesIn: two numbers in a field are two lines, an extension is none), kept as the
// line's tail beside the row's code. It answers candidates only; whether a row is still active
// and still on the line is decided against the row itself. Eight bytes per line: a million
// customers with two phones each take 16 MB.
class PhoneIndex
{
public:
    // The key of a line's tail (PhoneLine::tail()), its length part of the key; none when it
    // holds anything but ASCII digits or more than eight of them.
    static bool keyOfTail(const QString &tail, std::uint32_t &key);

    // Adds every line the phone field holds.
    void add(int codigo, const QString &phone);
    // Sorts what was added so far; call once a whole load is in.
    void finish();

    // Codes of the rows with a phone ending in `tail`, lowest first, each once.
    std::vector<int> candidates(const QString &tail) const;
    // The highest code added, 0 when empty: rows above it came after this index was read.
    int highestCode() const { return m_highestCode; }
    std::size_t size() const { return m_sorted.size() + m_recent.size(); }

    // Takes over the rows of `older` that this index did not see (codes above its highest).
    void keepNewerRowsOf(const PhoneIndex &older);

private:
    struct Entry
    {
        std::uint32_t key;
        std::int32_t codigo;
    };

    std::vector<Entry> m_sorted;
    // Rows added after the index was finished, until the next load: few, searched in full.
    std::vector<Entry> m_recent;
    bool m_finished = false;
    int m_highestCode = 0;
};

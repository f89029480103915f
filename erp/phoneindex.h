#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Which ERP rows may hold a telephone line: every phone of every row, kept as the last eight
// digits it ends with (the same narrowing the look-up statement makes with its bound tail),
// beside the row's code. It answers candidates only; whether a row is still active and still
// on the line is decided against the row itself. Eight bytes per phone: a million customers
// with two phones each take 16 MB.
class PhoneIndex
{
public:
    // The key of a phone's last (up to) eight ASCII digits; the length is part of the key, as a
    // shorter tail compares unequal to a longer one in the statement.
    static std::uint32_t keyOfStored(const QString &phone);
    // The key of a line's tail (PhoneLine::tail()); none when it holds anything but ASCII digits
    // (no stored phone can end with it).
    static bool keyOfTail(const QString &tail, std::uint32_t &key);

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

/*
 * Maps a phone tail to row codes through packed integer keys. A load calls add() for each phone
 * and then finish(), which sorts; later additions go to a second, unsorted list. A lookup searches
 * the first list by halves and the second in full, so it is valid only after finish().
 */
#include "erp/phoneindex.h"

#include "common/phoneline.h"

#include <algorithm>

namespace {

constexpr int kTailLength = 8;
constexpr int kLengthShift = 27; // 10^8 < 2^27

// The length above bit 27 keeps leading zeros apart: "12" gives 2·2^27 + 12 and "0012" gives
// 4·2^27 + 12. The longest, 8·2^27, still fits 32 bits.
std::uint32_t encode(std::uint32_t value, int length)
{
    return (static_cast<std::uint32_t>(length) << kLengthShift) | value;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool PhoneIndex::keyOfTail(const QString &tail, std::uint32_t &key)
{
    if (tail.isEmpty() || tail.size() > kTailLength ||
        !std::all_of(tail.cbegin(), tail.cend(), isAsciiDigit))
        return false;
    std::uint32_t value = 0;
    for (const QChar digit : tail)
        value = value * 10 + static_cast<std::uint32_t>(digit.unicode() - u'0');
    key = encode(value, static_cast<int>(tail.size()));
    return true;
}

void PhoneIndex::add(int codigo, const QString &phone)
{
    // Raised before the phone is looked at, so a row without any line also counts as seen.
    m_highestCode = std::max(m_highestCode, codigo);
    for (const QString &tail : PhoneLine::tailsIn(phone)) {
        std::uint32_t key = 0;
        if (keyOfTail(tail, key))
            (m_finished ? m_recent : m_sorted).push_back(Entry{key, codigo});
    }
}

void PhoneIndex::finish()
{
    std::sort(m_sorted.begin(), m_sorted.end(), [](const Entry &a, const Entry &b) {
        return a.key < b.key || (a.key == b.key && a.codigo < b.codigo);
    });
    m_sorted.shrink_to_fit();
    m_finished = true;
}

std::vector<int> PhoneIndex::candidates(const QString &tail) const
{
    std::uint32_t key = 0;
    if (!keyOfTail(tail, key))
        return {};
    std::vector<int> codes;
    const auto first = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), key,
                                        [](const Entry &e, std::uint32_t k) { return e.key < k; });
    for (auto it = first; it != m_sorted.cend() && it->key == key; ++it)
        codes.push_back(it->codigo);
    for (const Entry &entry : m_recent) {
        if (entry.key == key)
            codes.push_back(entry.codigo);
    }
    // A row whose two phones share a tail was collected twice.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

void PhoneIndex::keepNewerRowsOf(const PhoneIndex &older)
{
    // Fixed before copying, because m_highestCode rises meanwhile and the entries come in key
    // order: after code 105, a 103 or the second phone of 105 would otherwise be lost.
    const int seen = m_highestCode;
    const auto keep = [&](const std::vector<Entry> &entries) {
        for (const Entry &entry : entries) {
            if (entry.codigo > seen) {
                m_recent.push_back(entry);
                m_highestCode = std::max(m_highestCode, static_cast<int>(entry.codigo));
            }
        }
    };
    keep(older.m_sorted);
    keep(older.m_recent);
}

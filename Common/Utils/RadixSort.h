// A stable sort of items by a 64-bit key each, for the long lists whose keys
// are numbers or packed characters: a byte at a time from the lowest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// Sorts items by key(item), keeping items of equal keys in their order. A
// byte that every key shares costs no pass. Each pass counts the byte of the
// next while it moves the items, so the items are read once a pass; the
// lowest byte is counted while the shared bytes are found.
template <typename T, typename TKeyOf> void RadixSort(std::vector<T> &items, TKeyOf key)
{
    if (items.size() < 2)
        return;
    using TCounts = std::array<std::size_t, 256>;
    TCounts counts{};
    std::uint64_t all = ~0ULL, any = 0;
    for (const T &item : items) {
        const std::uint64_t k = key(item);
        all &= k;
        any |= k;
        ++counts[k & 255];
    }
    const std::uint64_t varying = all ^ any;
    int shifts[8], passes = 0;
    for (int b = 0; b < 8; ++b)
        if (varying >> 8 * b & 255)
            shifts[passes++] = 8 * b;
    if (passes == 0)
        return;
    if (shifts[0] != 0) {
        counts.fill(0);
        for (const T &item : items)
            ++counts[key(item) >> shifts[0] & 255];
    }
    std::vector<T> buffer(items.size());
    TCounts next;
    for (int p = 0; p < passes; ++p) {
        std::size_t sum = 0;
        for (std::size_t &c : counts) {
            const std::size_t n = c;
            c = sum;
            sum += n;
        }
        const int shift = shifts[p];
        if (p + 1 < passes) {
            const int nextShift = shifts[p + 1];
            next.fill(0);
            for (const T &item : items) {
                const std::uint64_t k = key(item);
                buffer[counts[k >> shift & 255]++] = item;
                ++next[k >> nextShift & 255];
            }
            counts = next;
        } else {
            for (const T &item : items)
                buffer[counts[key(item) >> shift & 255]++] = item;
        }
        items.swap(buffer);
    }
}

} // namespace vorn

// A stable sort of items by a 64-bit key each, for the long lists whose keys
// are numbers or packed characters: a byte at a time from the lowest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorn {

// Sorts items by key(item), keeping items of equal keys in their order. The
// counts of every byte are taken in one pass; a byte that every key shares
// costs no pass.
template <typename T, typename TKeyOf> void RadixSort(std::vector<T> &items, TKeyOf key)
{
    if (items.size() < 2)
        return;
    std::uint64_t all = ~0ULL, any = 0;
    for (const T &item : items) {
        all &= key(item);
        any |= key(item);
    }
    const std::uint64_t varying = all ^ any;
    int bytes[8], passes = 0;
    for (int b = 0; b < 8; ++b)
        if (varying >> 8 * b & 255)
            bytes[passes++] = b;
    std::vector<std::array<std::size_t, 256>> at(std::size_t(passes), std::array<std::size_t, 256>{});
    for (const T &item : items) {
        const std::uint64_t k = key(item);
        for (int p = 0; p < passes; ++p)
            ++at[std::size_t(p)][k >> 8 * bytes[p] & 255];
    }
    std::vector<T> buffer(items.size());
    for (int p = 0; p < passes; ++p) {
        std::array<std::size_t, 256> &starts = at[std::size_t(p)];
        std::size_t sum = 0;
        for (std::size_t &c : starts)
            sum += std::exchange(c, sum);
        const int shift = 8 * bytes[p];
        for (const T &item : items)
            buffer[starts[key(item) >> shift & 255]++] = item;
        items.swap(buffer);
    }
}

} // namespace vorn

#include "RadixSort.h"

#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace vorn;

// Keys whose bytes vary in different places, each item tagged with its place
// in the list: the sort must give the order of a stable comparison sort. The
// lowest byte shared, or every byte, takes the paths that skip a byte.
TEST(RadixSort, AgreesWithAStableSortWhereverTheKeysVary)
{
    struct TCase {
        const char *Name;
        std::function<std::uint64_t(std::mt19937_64 &)> Key;
    };
    const TCase cases[] = {
        {"every bit", [](std::mt19937_64 &r) { return r(); }},
        {"few values, many ties", [](std::mt19937_64 &r) { return r() % 5 * 0x0101010101010101ULL; }},
        {"lowest byte shared", [](std::mt19937_64 &r) { return (r() & 0xFFFF00) | 0x7F; }},
        {"highest byte alone", [](std::mt19937_64 &r) { return (r() % 7) << 56 | 0x1234; }},
        {"one key for all", [](std::mt19937_64 &) { return 42ULL; }},
        {"digits packed as characters",
         [](std::mt19937_64 &r) { return 0x30303030ULL + r() % 10 * 0x01000100ULL; }},
    };
    for (const TCase &c : cases) {
        for (std::size_t size : {0, 1, 2, 3, 300, 5000}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(size));
            std::mt19937_64 random(size);
            std::vector<std::pair<std::uint64_t, std::size_t>> items;
            for (std::size_t i = 0; i < size; ++i)
                items.emplace_back(c.Key(random), i);
            std::vector<std::pair<std::uint64_t, std::size_t>> expected = items;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            RadixSort(items, [](const std::pair<std::uint64_t, std::size_t> &item) { return item.first; });
            EXPECT_EQ(items, expected);
        }
    }
}

// Small helpers of the description's code that read the central data sets.
#pragma once

#include "MemData.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn {

// Silences a data set's controls for the life of the scope.
class TQuietDataSet {
public:
    explicit TQuietDataSet(TdxMemData &dataSet) : FDataSet(dataSet) { FDataSet.DisableControls(); }
    ~TQuietDataSet() { FDataSet.EnableControls(); }
    TQuietDataSet(const TQuietDataSet &) = delete;
    TQuietDataSet &operator=(const TQuietDataSet &) = delete;

private:
    TdxMemData &FDataSet;
};

// Silences a shared data set's controls and puts its current row back at the
// end of the scope, also when an error leaves it, so that the views bound to
// it never see a lookup walk its rows.
class TKeptPlace {
public:
    explicit TKeptPlace(TdxMemData &dataSet)
        : FQuiet(dataSet), FDataSet(dataSet), FBookmark(dataSet.GetBookmark())
    {
    }
    ~TKeptPlace()
    {
        try {
            if (FDataSet.BookmarkValid(FBookmark))
                FDataSet.GotoBookmark(FBookmark);
        } catch (...) {
            // The row is gone; the data set stays where the lookup left it.
        }
    }
    TKeptPlace(const TKeptPlace &) = delete;
    TKeptPlace &operator=(const TKeptPlace &) = delete;

private:
    TQuietDataSet FQuiet;
    TdxMemData &FDataSet;
    TBookmark FBookmark;
};

// Blanks and control characters off both ends, nothing else.
inline QString TrimControls(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

// A float truncated toward zero, kept inside the range of the integer.
inline std::int32_t Truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

} // namespace vorn

// Small helpers of the description's code that read the central data sets.
#pragma once

#include "MemData.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn {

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

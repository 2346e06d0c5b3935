/*
 * Works out pixel positions and sizes for editor rows, and the display format and digit limits of
 * number and text fields. Each function depends only on its arguments and the header's constants,
 * so calls need no order. Results flow through the caller: the largest next-row top gives a page
 * control's height, for instance.
 */
#include "FormGeometry.h"

#include <algorithm>

namespace vorn {

int WrappedLabelHeight(int naturalWidth)
{
    // Integer division makes 119 one row (21) but 120 already two (42); a negative width counts as
    // 0.
    return std::max(RowHeight, (std::max(naturalWidth, 0) / 120 + 1) * RowHeight);
}

int EditorWidth(int rowWidth)
{
    return std::max(80, rowWidth - 140);
}

int EditorTop(int rowHeight)
{
    return rowHeight / 2 - 10;
}

int FitRightEdge(int left, int width, int rowWidth, int scrollWidth)
{
    // With left 135, width 600, row 700 and scroll 17, 752 passes 700, so the width becomes 533.
    // The margin of 15 applies only when shrinking.
    return left + width + scrollWidth > rowWidth ? rowWidth - left - 15 - scrollWidth : width;
}

int RowButtonsAt(int editorLeft, int buttonsWidth, int rowWidth, int scrollWidth)
{
    // The outer max wins over fitting the row, so the buttons always start right of the editor's
    // left edge.
    return std::max(editorLeft + 1,
                    std::min(editorLeft + RowButtonsLeft, rowWidth - 15 - scrollWidth - buttonsWidth));
}

int FitHeight(const std::vector<int> &nextRowTops)
{
    // max_element of an empty list returns end(), which must not be dereferenced.
    if (nextRowTops.empty())
        return 10;
    return *std::max_element(nextRowTops.begin(), nextRowTops.end()) + 35 + 10;
}

int CappedFormHeight(int barsHeight, int bodyHeight, int desktopHeight)
{
    return std::min(barsHeight + bodyHeight, desktopHeight);
}

TNumberDisplay NumberDisplay(const QString &fieldName, int precision, const QString &fieldFormat)
{
    TNumberDisplay display;
    // Any other number shows the decimals it has, as its column in a list
    // does: a tariff of 0,001 is never rounded to 0,00, nor 1 padded to 1,00.
    display.DisplayFormat = QStringLiteral("0.########");
    display.DecimalPlaces = 8;
    // A key (a record's own or a link's, shown as a number where the linked
    // table's reference book is missing) is a whole number.
    if (fieldName.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive)) {
        display.DisplayFormat = QStringLiteral("0");
        display.DecimalPlaces = 0;
    }
    static const char *const moneyWords[] = {"AMOUNT", "PREMIUM", "LIABILITY", "COMMISSION",     "RATE",
                                             "TAX",    "PRICE",   "PERCENT",   "DECLARED_DAMAGE"};
    for (const char *word : moneyWords)
        if (fieldName.contains(QLatin1String(word))) {
            display.DisplayFormat = QStringLiteral(",0.00######");
            display.DecimalPlaces = 8;
            break;
        }
    if (precision > 0) {
        display.DecimalPlaces = precision;
        display.DisplayFormat = precision > 2 ? QStringLiteral(",0.00") + QString(precision, u'#')
                                              : QStringLiteral(",0.") + QString(precision, u'0');
    }
    // Only the text format is replaced; DecimalPlaces keeps the value chosen above.
    if (!fieldFormat.isEmpty())
        display.DisplayFormat = fieldFormat;
    return display;
}

TNumberLimits NumberLimits(int size, int precision)
{
    TNumberLimits limits;
    if (precision > 0)
        limits.Decimals = precision;
    // Size 10 with precision 2 leaves 8 integer digits; a size not above the precision leaves the
    // default limit.
    if (size > std::max(precision, 0))
        limits.IntegerDigits = size - std::max(precision, 0);
    return limits;
}

TTextFormat TextFormat(const QString &fieldFormat)
{
    return {fieldFormat.contains(u'U'), fieldFormat.contains(u'P')};
}

} // namespace vorn

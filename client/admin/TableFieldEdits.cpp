/*
 * Computes what the table designer should store or do from plain values, leaving the controls to
 * its caller. An editor's component name leads to a field id, and the text, number and key
 * functions turn that editor's value into what its column keeps. The naming functions check typed
 * names and derive link, companion and key names from those passed in. The move planner returns a
 * full plan of the row swap, scrolling and pointer step, and carries out none of it.
 */
#include "TableFieldEdits.h"

#include <QRegularExpression>

#include <algorithm>

namespace vorn {

std::optional<TFieldEditorName> FieldOfEditor(const QString &componentName)
{
    // Each prefix ends in "_" and none begins another, so at most one fits and their order does
    // not matter. An added prefix must keep to that.
    static const char *const prefixes[] = {"pnlField_",         "edtFieldCaption_",
                                           "ckNULLable_",       "seUniqueLevelPercent_",
                                           "ckVisible_",        "edFormat_",
                                           "edDefaultValue_",   "ckDefaultValue_",
                                           "ceDefaultValue_",   "lcDefaultValue_",
                                           "beDefaultValue_",   "beExpression_",
                                           "lcTableIDFieldID_", "lcDataTypeIDFieldID_",
                                           "edtFieldName_",     "lON_"};
    for (const char *prefix : prefixes) {
        const QLatin1String p(prefix);
        if (!componentName.startsWith(p))
            continue;
        bool ok = false;
        // A minus sign is written as "_" in component names, so "edFormat__5" gives the suffix
        // "_5" and the id -5. A suffix that is no number, an empty one included, means the name
        // belongs to no field.
        const double id = QString(componentName.mid(p.size())).replace(u'_', u'-').toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return TFieldEditorName{QString(p), id};
    }
    return std::nullopt;
}

// 0.1 itself becomes 0, and so does a negative value; 0.5 stays as it is.
double UniqueLevelValue(const QVariant &spinValue)
{
    const double value = spinValue.isNull() ? 0 : spinValue.toDouble();
    return value > 0.1 ? value : 0;
}

QString DefaultNumberText(double number)
{
    return QString::number(number, 'g', 15).replace(u',', u'.');
}

// Text that does not convert is kept as typed, so an expression such as SYSDATE survives in a
// number field, while "007" is stored as "7".
QString NumberDefaultText(const QVariant &editValue)
{
    if (editValue.isNull() || !editValue.isValid() || editValue.toString().isEmpty())
        return {};
    bool ok = false;
    const double number = editValue.toDouble(&ok);
    return ok ? DefaultNumberText(number) : editValue.toString();
}

// Text that is no number converts to 0 and so counts as no record chosen.
QString LookupDefaultText(const QVariant &editValue)
{
    const double key = editValue.isNull() || !editValue.isValid() ? 0 : editValue.toDouble();
    return key < 1 ? QString() : DefaultNumberText(key);
}

// Each type other than 7 is treated as a date here, so callers should pass only types edited by a
// check box.
QString CheckBoxDefaultText(int dataTypeId, bool checked)
{
    if (!checked)
        return QStringLiteral("0");
    return dataTypeId == 7 ? QStringLiteral("1") : QStringLiteral("SYSDATE");
}

int NullableTypeOf(bool checked)
{
    return checked ? 3 : 2;
}

// The limit differs from LookupDefaultText, which needs a key of at least 1. Negative keys give
// none.
std::optional<double> ChosenFieldKey(const QVariant &editValue)
{
    const double key = editValue.isNull() || !editValue.isValid() ? 0 : editValue.toDouble();
    return key > 0.1 ? std::optional(key) : std::nullopt;
}

// The pattern is anchored, so the whole name has to match and not just a part of it. One letter
// plus up to 29 further characters makes the limit of 30; an empty name fails for want of the
// first letter.
QString FieldNameProblem(const QString &name)
{
    // The server builds the column's DDL from the name: nothing but an
    // identifier may reach it.
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_]{0,29}")));
    if (identifier.match(name).hasMatch())
        return {};
    return QStringLiteral("Имя поля \"%1\" должно начинаться с латинской буквы и состоять из латинских букв, "
                          "цифр и знаков \"_\", не длиннее 30 знаков")
        .arg(name);
}

// The same number goes on name and caption: with CLIENT_ID and CLIENT_ID1 taken, the result is
// CLIENT_ID2 and the caption followed by 2. The list is finite, so the search ends.
TNewLinkName NewLinkFieldName(const QString &keyName, const QString &keyCaption, const QStringList &names)
{
    if (!names.contains(keyName))
        return {keyName, keyCaption};
    for (int n = 1;; ++n) {
        const QString tried = keyName + QString::number(n);
        if (!names.contains(tried))
            return {tried, keyCaption + QString::number(n)};
    }
}

std::optional<QString> CompanionFieldName(const QString &linkName, const QStringList &names)
{
    if (!linkName.endsWith(QLatin1String("_ID")))
        return linkName + QStringLiteral("_Text");
    // Cuts the three characters of "_ID": CLIENT_ID gives CLIENT.
    const QString stem = linkName.left(linkName.size() - 3);
    if (!names.contains(stem))
        return stem;
    const QString text = linkName + QStringLiteral("_Text");
    if (names.contains(text))
        return std::nullopt;
    return text;
}

// Renaming CLIENTS to BUYERS turns CLIENTS_ID into BUYERS_ID, while a key called CODE stays.
std::optional<QString> RenamedKeyField(const QString &oldTable, const QString &newTable,
                                       const QString &keyName)
{
    if (oldTable == newTable || keyName != oldTable + QStringLiteral("_ID"))
        return std::nullopt;
    return newTable + QStringLiteral("_ID");
}

// The edges are inclusive: in a panel 100 wide, x may be 2 to 98. A panel under 4 pixels either
// way holds no such point.
bool InsideRowPanel(QPoint at, QSize panel)
{
    return at.x() >= 2 && at.y() >= 2 && at.x() <= panel.width() - 2 && at.y() <= panel.height() - 2;
}

// The ends of the list are tested before the neighbour, as no row can hold number 0 or rows + 1. A
// gap in the numbering beeps on the way down and is silently ignored on the way up.
TFieldMove PlanFieldMove(bool down, int number, int rows, bool neighbourHeld, int scroll, int scrollMax)
{
    TFieldMove move;
    if (!down && number == 1) {
        move.Outcome = TMoveOutcome::Beep;
        return move;
    }
    if (down && number == rows) {
        move.Outcome = TMoveOutcome::Beep;
        return move;
    }
    if (!neighbourHeld) {
        move.Outcome = down ? TMoveOutcome::Beep : TMoveOutcome::Nothing;
        return move;
    }
    move.Outcome = TMoveOutcome::Swap;
    move.Neighbour = down ? number + 1 : number - 1;
    // The row moves by its height. The view follows it while it can scroll
    // that far; at its end the pointer follows instead, so that the next
    // click hits the same row. Where the platform does not let the pointer
    // move (Wayland), the view goes as far as it can.
    move.ScrollWithoutPointer = std::clamp(down ? scroll + 35 : scroll - 35, 0, std::max(0, scrollMax));
    // Moving down at scroll 100 of 120 leaves 20, less than a row: the view stays at 100, the
    // pointer steps 35, and the fallback position is 120. Exactly 35 left also counts as the end.
    const bool atEnd = down ? scrollMax - scroll < 36 : scroll < 36;
    move.ScrollTo = atEnd ? scroll : (down ? scroll + 35 : scroll - 35);
    move.PointerStep = atEnd ? (down ? 35 : -35) : 0;
    return move;
}

// The number in each pair is the stored code; here it also equals the position, from 0 to 6.
std::vector<std::pair<int, QString>> LinkObjectClasses()
{
    return {
        {0, QStringLiteral("Из формы-родителя")},
        {1, QStringLiteral("Выпадающий список")},
        {2, QStringLiteral("Окно списка")},
        {3, QStringLiteral("Окно поиска")},
        {4, QStringLiteral("Список (своя копия)")},
        {5, QStringLiteral("Список (данные формы)")},
        {6, QStringLiteral("Без редактора")},
    };
}

} // namespace vorn

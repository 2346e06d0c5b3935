/*
 * Works out, from one field's description, the list of controls that make up its row, as plain
 * data with no widget touched. PlanFieldRow fills that list from left to right, picks the default
 * value's editor by data type and then adds the lookups that stand to its right. A control's name
 * is a prefix plus a suffix made from the field's id, so a control can be found again by its
 * prefix and the id read back from its name. The remaining functions supply the first field of a
 * new table and check a table's name.
 */
#include "TableFieldRows.h"

#include <QRegularExpression>

#include <cmath>

namespace vorn {
namespace {

TFieldControlPlan Control(const QString &prefix, const QString &suffix, TFieldControlKind kind, int left,
                          int width)
{
    TFieldControlPlan plan;
    plan.Name = prefix + suffix;
    plan.Kind = kind;
    plan.Left = left;
    plan.Width = width;
    return plan;
}

TCheckState Checked(bool checked)
{
    return checked ? TCheckState::Checked : TCheckState::Unchecked;
}

bool IsEmpty(const QVariant &value)
{
    return value.isNull() || value.toString().isEmpty();
}

// A number field links to another table when its first reference as master
// is a link (types 2 and 3); a sub-table's master field (1, 4) is none.
bool IsLinkReference(int referenceTypeId)
{
    return referenceTypeId == 2 || referenceTypeId == 3;
}

} // namespace

// With the suffix "_17" the prefix "edtFieldName_" finds "edtFieldName__17". The result is null
// when the row has no such control, as for "edFormat_" on a field of type 2. The pointer leads
// into Controls, so it holds only until that vector changes or the plan goes.
const TFieldControlPlan *TFieldRowPlan::Control(const QString &prefix) const
{
    for (const TFieldControlPlan &control : Controls)
        if (control.Name == prefix + Suffix)
            return &control;
    return nullptr;
}

// Whole ids below 1e15 in size are written as plain integers, the rest with up to 15 significant
// digits, so 2.5 stays "2.5". The size is tested before the cast because a double outside the
// range of qint64 has no defined conversion.
QString FieldRowSuffix(double tableFieldId)
{
    const QString text = tableFieldId == std::trunc(tableFieldId) && std::abs(tableFieldId) < 1e15
                             ? QString::number(qint64(tableFieldId))
                             : QString::number(tableFieldId, 'g', 15);
    return QString(text).replace(u'-', u'_');
}

// Undoes FieldRowSuffix: "_17" becomes "-17" and then -17. Text that is no number gives 0, which
// the caller can't tell from a real 0.
double FieldIdFromSuffix(const QString &suffix)
{
    return QString(suffix).replace(u'_', u'-').toDouble();
}

// " 1,5 " gives 1.5, while "1,234.5" turns into "1.234.5" and gives nothing, as empty text does.
// The optional keeps a default of 0 apart from no number at all.
std::optional<double> DefaultNumber(const QString &text)
{
    bool ok = false;
    const double number = QString(text).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

TFieldRowPlan PlanFieldRow(const TFieldRowInput &in)
{
    TFieldRowPlan plan;
    plan.Suffix = FieldRowSuffix(in.Table_Field_ID);
    const QString &s = plan.Suffix;
    auto &controls = plan.Controls;
    // Measures from the control pushed last, so each control must be in the list before the place
    // of the following one is asked for.
    const auto next = [&controls](int gap) { return controls.back().Left + controls.back().Width + gap; };

    TFieldControlPlan panel = Control(QStringLiteral("pnlField_"), s, TFieldControlKind::Panel, 0, in.RowWidth);
    // Order numbers start at 1: under the default header of 24, row 1 stands at 0 * 35 + 24 = 24
    // and row 3 at 2 * 35 + 24 = 94.
    panel.Top = (in.Field_Order_Number - 1) * 35 + in.HeaderHeight;
    panel.Height = 35;
    controls.push_back(panel);

    TFieldControlPlan order = Control(QStringLiteral("lON_"), s, TFieldControlKind::Label, 5, 0);
    order.Caption = QString::number(in.Field_Order_Number);
    controls.push_back(order);

    TFieldControlPlan caption = Control(QStringLiteral("edtFieldCaption_"), s, TFieldControlKind::TextEdit, 20, 150);
    caption.Value = in.Field_Caption;
    caption.MaxLength = 255;
    caption.FontSize = 7;
    controls.push_back(caption);

    // From here the places follow from the widths: the caption ends at 20 + 150 = 170, so the name
    // starts at 180, the next boxes at 390, 460 and 520, and the default editor at 570. Changing
    // one width or gap moves all that follows except the format edit, which is fixed at 1024.
    TFieldControlPlan name = Control(QStringLiteral("edtFieldName_"), s, TFieldControlKind::TextEdit, next(10), 200);
    name.Value = in.Field_Name;
    name.ReadOnly = true;
    name.MaxLength = 30;
    name.Italic = name.ScrollBoxColour = in.Virtual_Bool;
    controls.push_back(name);

    TFieldControlPlan nullable = Control(QStringLiteral("ckNULLable_"), s, TFieldControlKind::CheckBox, next(10), 40);
    const int nullableType = in.Field_NULLable_Type_ID.isNull() ? 0 : in.Field_NULLable_Type_ID.toInt();
    // Type 1 shows as greyed and can't be changed, type 3 as checked, and the rest, null included,
    // as unchecked.
    nullable.State = nullableType == 1 ? TCheckState::Greyed : Checked(nullableType == 3);
    nullable.ReadOnly = nullableType == 1 || in.Virtual_Bool;
    // A virtual field's box is hidden but still put in the list: left out, it would shift the
    // controls after it. The same holds for the unique level below.
    nullable.Visible = !in.Virtual_Bool;
    nullable.RightJustified = true;
    controls.push_back(nullable);

    TFieldControlPlan unique =
        Control(QStringLiteral("seUniqueLevelPercent_"), s, TFieldControlKind::SpinEdit, next(30), 50);
    unique.MaxValue = 99;
    bool converts = false;
    // Text such as " 50 " gives 50; empty text or "50%" does not convert, and the value stays null
    // so that the editor is empty rather than 0.
    const int percent = in.Unique_Level_Percent.trimmed().toInt(&converts);
    if (converts)
        unique.Value = percent;
    unique.Visible = !in.Virtual_Bool;
    controls.push_back(unique);

    TFieldControlPlan visible = Control(QStringLiteral("ckVisible_"), s, TFieldControlKind::CheckBox, next(10), 40);
    visible.State = Checked(in.Visible_Bool);
    visible.RightJustified = true;
    controls.push_back(visible);
    // Taken before the format edit joins the list; after it, next(10) would give 1024 + 50 + 10 =
    // 1084 instead of 570.
    const int editorLeft = next(10);

    // A virtual field ends here with seven controls and no default editor, unless it is of type 9,
    // whose expression button is made below.
    if (in.Virtual_Bool && in.Data_Type_ID != 9)
        return plan;

    // For type 6 the ending "_ID" is compared with case: "ORDER_ID" gets no format edit, "AMOUNT"
    // does.
    if (in.Data_Type_ID == 1 || in.Data_Type_ID == 9 || (in.Data_Type_ID == 6 && !in.Field_Name.endsWith(u"_ID"))) {
        TFieldControlPlan format = Control(QStringLiteral("edFormat_"), s, TFieldControlKind::TextEdit, 1024, 50);
        format.Value = in.Field_Format;
        format.MaxLength = 25;
        controls.push_back(format);
    }

    // The reference points into the vector, so it must be used up before another control is
    // pushed.
    const auto defaultEditor = [&](const char *prefix, TFieldControlKind kind, int width) -> TFieldControlPlan & {
        controls.push_back(Control(QLatin1String(prefix), s, kind, editorLeft, width));
        return controls.back();
    };
    bool linkField = false;
    switch (in.Data_Type_ID) {
    case 1:
    case 2:
        plan.DefaultEditor = TDefaultEditor::Text;
        defaultEditor("edDefaultValue_", TFieldControlKind::TextEdit, 150).Value = in.Default_Value;
        controls.back().MaxLength = 255;
        break;
    case 3:
    case 4: {
        plan.DefaultEditor = TDefaultEditor::DateCheck;
        TFieldControlPlan &check = defaultEditor("ckDefaultValue_", TFieldControlKind::CheckBox, 0);
        check.Caption = QStringLiteral("системная дата");
        // The match is exact: any other default leaves the box unchecked.
        check.State = Checked(in.Default_Value == u"SYSDATE");
        check.RightJustified = true;
        break;
    }
    case 5:
    case 6: {
        const std::optional<double> parsed =
            in.Default_Value.isEmpty() ? std::nullopt : DefaultNumber(in.Default_Value);
        const bool hasNumber = parsed.has_value();
        const double number = parsed.value_or(0);
        // Also read after the switch, where a link field gets no table lookup. It is set before
        // the breaks below so that this holds for a link without a target too.
        linkField = IsLinkReference(in.ReferenceTypeID);
        if (in.ReferenceTypeID != 0 && !linkField)
            break; // the master field of a sub-table: its value is no one's choice
        if (!linkField) {
            plan.DefaultEditor = TDefaultEditor::Number;
            TFieldControlPlan &edit = defaultEditor("ceDefaultValue_", TFieldControlKind::NumberEdit, 150);
            if (hasNumber)
                edit.Value = number;
            break;
        }
        if (!in.Target) {
            // Built from whatever table stood current, the editor would
            // offer another table's records as this field's default.
            plan.Problem = QStringLiteral("Поле %1 ссылается на таблицу, которой нет в описании").arg(in.Field_Name);
            break;
        }
        // Class 1 picks the record from a list keyed by the target's primary key; the other
        // classes get a read-only button, and the default's key travels apart from the button in
        // DefaultRecordKey.
        if (in.Target->Link_Object_Class_ID == 1) {
            plan.DefaultEditor = TDefaultEditor::Lookup;
            plan.ListTable = QStringLiteral("mddir") + in.Target->Table_Name;
            plan.ListKeyField = in.Target->Primary_Key_Field;
            TFieldControlPlan &lookup = defaultEditor("lcDefaultValue_", TFieldControlKind::LookupComboBox, 150);
            if (hasNumber)
                lookup.Value = number;
        } else {
            plan.DefaultEditor = TDefaultEditor::LinkButton;
            TFieldControlPlan &button = defaultEditor("beDefaultValue_", TFieldControlKind::ButtonEdit, 150);
            button.ReadOnly = true;
            button.Value = QString();
            // Record keys are whole: a default of "12,7" is read as 12.7 and kept as 12. Without a
            // number the key stays unset.
            if (hasNumber)
                plan.DefaultRecordKey = std::trunc(number);
        }
        break;
    }
    case 7: {
        plan.DefaultEditor = TDefaultEditor::YesNo;
        TFieldControlPlan &check = defaultEditor("ckDefaultValue_", TFieldControlKind::CheckBox, 30);
        check.Caption = QStringLiteral(" ");
        check.State = Checked(in.Default_Value == u"1");
        break;
    }
    case 9: {
        plan.DefaultEditor = TDefaultEditor::Expression;
        TFieldControlPlan &button = defaultEditor("beExpression_", TFieldControlKind::ButtonEdit, 150);
        button.Value = QStringLiteral("Выражение");
        button.ReadOnly = true;
        button.HideCursor = true;
        break;
    }
    default:
        break;
    }

    // Where the default editor is missing (a sub-table's master field), the
    // lookups keep the places they have beside one of the designed width.
    const int lookupLeft = editorLeft + 150 + 5;
    // With the editor at 570 the lookups stand at 725 and 880; the first ends at 845 or 875, the
    // second at 1020, short of the format edit.
    const int typeLeft = editorLeft + 150 + 160;
    const bool text = in.Data_Type_ID == 1 || in.Data_Type_ID == 2;
    const bool number = in.Data_Type_ID == 5 || in.Data_Type_ID == 6;
    if (text && in.HasDataTypeIDFields) {
        if (in.HasTableIDFields) {
            TFieldControlPlan table =
                Control(QStringLiteral("lcTableIDFieldID_"), s, TFieldControlKind::LookupComboBox, lookupLeft, 120);
            // The table lookup is made even when hidden, so it can be found by its prefix; it
            // shows when a data type field is set.
            table.Visible = !IsEmpty(in.Data_Type_ID_Field_ID);
            if (!IsEmpty(in.Table_ID_Field_ID))
                table.Value = in.Table_ID_Field_ID.toDouble();
            table.Sorted = true;
            controls.push_back(table);
        }
        // Narrower than the designed 150, which ran 6 pixels under the
        // format edit at 1024 and cut its text.
        TFieldControlPlan type =
            Control(QStringLiteral("lcDataTypeIDFieldID_"), s, TFieldControlKind::LookupComboBox, typeLeft, 140);
        if (!IsEmpty(in.Data_Type_ID_Field_ID))
            type.Value = in.Data_Type_ID_Field_ID.toDouble();
        type.Sorted = true;
        controls.push_back(type);
    } else if (number && !linkField && in.HasTableIDFields) {
        // No second lookup stands beside this one, so it can be 150 wide. A sub-table's master
        // field comes here as well, since it is not a link.
        TFieldControlPlan table =
            Control(QStringLiteral("lcTableIDFieldID_"), s, TFieldControlKind::LookupComboBox, lookupLeft, 150);
        if (!IsEmpty(in.Table_ID_Field_ID))
            table.Value = in.Table_ID_Field_ID.toDouble();
        controls.push_back(table);
    }
    return plan;
}

// The table name "orders" gives the field name "ORDERS_ID". Together with type 6 this ending keeps
// the format edit out of the row, and nullable type 1 makes its box greyed and fixed. The name is
// used as given, so TableNameProblem has to be asked beforehand.
std::vector<std::pair<QString, QVariant>> NewTableKeyField(double newFieldId, double tableId,
                                                           const QString &tableName)
{
    return {
        {QStringLiteral("Table_Field_ID"), newFieldId},
        {QStringLiteral("Table_ID"), tableId},
        {QStringLiteral("VISIBLE_BOOL"), true},
        {QStringLiteral("VIRTUAL_BOOL"), false},
        {QStringLiteral("USER_CAN_EDIT_BOOL"), false},
        {QStringLiteral("UNIQUE_LEVEL_PERCENT"), 100},
        {QStringLiteral("DATA_TYPE_ID"), 6},
        {QStringLiteral("FIELD_SIZE"), 11},
        {QStringLiteral("FIELD_PRECISION"), 0},
        {QStringLiteral("FIELD_ORDER_NUMBER"), 1},
        {QStringLiteral("FIELD_NULLABLE_TYPE_ID"), 1},
        {QStringLiteral("FIELD_NAME"), tableName.toUpper() + QStringLiteral("_ID")},
        {QStringLiteral("FIELD_CAPTION"), QStringLiteral("Запись новой таблицы")},
        {QStringLiteral("DEFAULT_VALUE"), QVariant()},
        {QStringLiteral("DATA_TYPE_ID_FIELD_ID"), QVariant()},
        {QStringLiteral("TABLE_ID_FIELD_ID"), QVariant()},
        {QStringLiteral("PRIMARY_KEY_BOOL"), true},
    };
}

QString TableNameProblem(const QString &name)
{
    // The server builds the table's DDL from the name: nothing but an
    // identifier may reach it.
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_]{0,28}")));
    // The pattern is anchored at both ends; otherwise "A B" would pass on the strength of its
    // first letter. One letter plus up to 28 more signs makes the limit of 29, and an empty name
    // fails for want of the first letter.
    if (identifier.match(name).hasMatch())
        return {};
    return QStringLiteral("Имя таблицы должно начинаться с латинской буквы и состоять из латинских букв, цифр и "
                          "знаков \"_\", не длиннее 29 знаков");
}

} // namespace vorn

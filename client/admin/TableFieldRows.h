// The table designer's rules without widgets: how one field row is laid
// out (the names, kinds, places and contents of its controls), what a new
// table starts with, and which table names the server can take.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace vorn {

enum class TFieldControlKind { Panel, Label, TextEdit, SpinEdit, CheckBox, NumberEdit, LookupComboBox, ButtonEdit };

enum class TCheckState { Unchecked, Checked, Greyed };

// One control of a field row as the row's builder creates it.
struct TFieldControlPlan {
    QString Name;
    TFieldControlKind Kind = TFieldControlKind::Label;
    int Left = 0;
    int Top = 5;
    // 0: the control's own width (a label, the date check box).
    int Width = 0;
    int Height = 0; // 0: the control's own height
    bool Visible = true;
    bool ReadOnly = false;
    // Text or number; null leaves the editor empty. Check boxes: State.
    QVariant Value;
    TCheckState State = TCheckState::Unchecked;
    QString Caption;
    int MaxLength = 0;
    int MaxValue = 0;
    bool Italic = false;
    bool RightJustified = false;
    // The virtual field's name stands on the scroll box's colour.
    bool ScrollBoxColour = false;
    int FontSize = 0;
    // A lookup over this designer's fields that lists in sorted order.
    bool Sorted = false;
    bool HideCursor = false;
};

// The table a link field points to, as the description gives it.
struct TLinkTarget {
    double Table_ID = 0;
    QString Table_Name;
    QString Primary_Key_Field;
    int Link_Object_Class_ID = 0;
};

// What a row is built from: the field's row of "Tables_Fields", its first
// reference as master and the designer's lists.
struct TFieldRowInput {
    double Table_Field_ID = 0;
    int Field_Order_Number = 1;
    QString Field_Name;
    QString Field_Caption;
    int Data_Type_ID = 0;
    bool Virtual_Bool = false;
    bool Visible_Bool = false;
    QVariant Field_NULLable_Type_ID;
    QString Unique_Level_Percent;
    QString Default_Value;
    QString Field_Format;
    QVariant Table_ID_Field_ID;
    QVariant Data_Type_ID_Field_ID;
    // Reference_Type_ID of the first reference whose master is this field;
    // 0 when there is none.
    int ReferenceTypeID = 0;
    // The reference's foreign table; none when the description lacks it.
    std::optional<TLinkTarget> Target;
    bool HasTableIDFields = false;
    bool HasDataTypeIDFields = false;
    int HeaderHeight = 24;
    int RowWidth = 1147;
};

enum class TDefaultEditor { None, Text, DateCheck, Number, Lookup, LinkButton, YesNo, Expression };

struct TFieldRowPlan {
    QString Suffix;
    // Controls 0 to 10 in the order they are made; the panel first.
    std::vector<TFieldControlPlan> Controls;
    TDefaultEditor DefaultEditor = TDefaultEditor::None;
    // A lookup's list: the book "mddir" + Table_Name keyed by the target's key.
    QString ListTable;
    QString ListKeyField;
    // A link button's default record, whose preview text the button shows.
    std::optional<double> DefaultRecordKey;
    // Why a link field got no editor, for the log; empty otherwise.
    QString Problem;

    const TFieldControlPlan *Control(const QString &prefix) const;
};

// The row suffix: the id as text with "-" made "_" (-17 gives "_17").
QString FieldRowSuffix(double tableFieldId);
// The id a row suffix stands for.
double FieldIdFromSuffix(const QString &suffix);
// A default value read as a number whatever separator it was typed with.
std::optional<double> DefaultNumber(const QString &text);

TFieldRowPlan PlanFieldRow(const TFieldRowInput &input);

// The header of a new table.
struct TNewTableDefaults {
    QString TableName = QStringLiteral("NEW_TABLE_NAME");
    QString PrimaryKeyField = QStringLiteral("NEW_TABLE_NAME_ID");
    QString TableCaption = QStringLiteral("Новая таблица");
    int LinkObjectClassID = 3;
};

// The columns of a new table's first field, its key, in the order they
// are set.
std::vector<std::pair<QString, QVariant>> NewTableKeyField(double newFieldId, double tableId,
                                                           const QString &tableName);

// Empty when the server can build a table of that name (a Latin letter,
// then Latin letters, digits or "_", at most 29 in all); otherwise what is
// wrong, for the person who typed it.
QString TableNameProblem(const QString &name);

} // namespace vorn

// The table designer's field editing without widgets: which field a row
// editor stands for, what its handlers write, the names of new link fields
// and their companions, how a key field follows the table's new name and
// what moving a row does.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace vorn {

// The field a row editor belongs to: the editor's name prefix and the
// Table_Field_ID its suffix stands for.
struct TFieldEditorName {
    QString Prefix;
    double TableFieldID = 0;
};

// None when the name carries no prefix of a field row.
std::optional<TFieldEditorName> FieldOfEditor(const QString &componentName);

// Unique_Level_Percent of a spin value: levels up to 0.1 (none typed
// included) mean no uniqueness and are stored as 0.
double UniqueLevelValue(const QVariant &spinValue);
// A number as the text column Default_Value keeps it: "." whatever the locale.
QString DefaultNumberText(double number);
// Default_Value of a number editor: "" for no value.
QString NumberDefaultText(const QVariant &editValue);
// Default_Value of a lookup: "" below 1 (no record chosen), else the key.
QString LookupDefaultText(const QVariant &editValue);
// Default_Value of a default check box: yes/no fields (Data_Type_ID 7)
// keep "1"/"0", date fields "SYSDATE"/"0".
QString CheckBoxDefaultText(int dataTypeId, bool checked);
// Field_NULLable_Type_ID of the mandatory check box.
int NullableTypeOf(bool checked);
// A lookup's key when it is one (above 0.1); none clears the column.
std::optional<double> ChosenFieldKey(const QVariant &editValue);

// Empty when the server can build a column of that name (a Latin letter,
// then Latin letters, digits or "_", at most 30 in all); otherwise what is
// wrong, for the person who typed it.
QString FieldNameProblem(const QString &name);

// The name and caption of a new link field to a key field: the key's own,
// or with the first number from 1 that makes the name unused.
struct TNewLinkName {
    QString Name;
    QString Caption;
};
TNewLinkName NewLinkFieldName(const QString &keyName, const QString &keyCaption, const QStringList &names);

// The virtual text field that shows a link field's record: "K" for
// "K_ID", "K_ID_Text" when "K" is taken, none when that is taken too;
// name + "_Text" for a name without "_ID". Names compare exactly.
std::optional<QString> CompanionFieldName(const QString &linkName, const QStringList &names);

// The key field's new name when the table is renamed: only a key that was
// named after the old table follows.
std::optional<QString> RenamedKeyField(const QString &oldTable, const QString &newTable,
                                       const QString &keyName);

// Whether the pointer stands at least 2 pixels inside a row panel.
bool InsideRowPanel(QPoint at, QSize panel);

// What a move of the field numbered N among `rows` fields does.
enum class TMoveOutcome { Beep, Nothing, Swap };
struct TFieldMove {
    TMoveOutcome Outcome = TMoveOutcome::Nothing;
    int Neighbour = 0;   // the order number of the row it changes places with
    int ScrollTo = 0;    // the scroll position that keeps the row under the pointer
    int PointerStep = 0; // how far the pointer follows the row instead, when the view cannot
    // Where the view goes when the platform does not let the pointer move.
    int ScrollWithoutPointer = 0;
};
// `neighbourHeld` says whether a row holds the neighbour's number.
TFieldMove PlanFieldMove(bool down, int number, int rows, bool neighbourHeld, int scroll, int scrollMax);

// The presentations of links to a table ("Способ просмотра",
// Link_Object_Class_ID) with their names, in code order.
std::vector<std::pair<int, QString>> LinkObjectClasses();

} // namespace vorn

/*
 * Holds the decisions behind testing and saving a trigger, as plain functions over an edit record.
 * The type number is first turned into a set of flags, which drive both the panel height and the
 * checks that need a list or a picture. A failed check is a value that two further functions turn
 * into a control name and a message. The packet builders run no checks themselves, so the caller
 * has to ask for the first failed check before it sends a row.
 */
#include "SystemTriggerSave.h"

#include "Packer.h"

namespace vorn {

// Types not named in the conditions, such as 1, show none of the optional parts and only have
// their input-checking rows deleted. Type 10 shows picture, parameters and roles, needs the
// location panel and requires a picture; type 12 shows the same parts but can be saved without
// one.
TSystemTriggerTypeView SystemTriggerTypeView(int type)
{
    TSystemTriggerTypeView view;
    view.InputCheckingFields = type == 2 || type == 5 || type == 6 || type == 8;
    view.List = type == 7 || type == 15;
    view.PictureParametersRoles = type == 10 || type == 12 || type == 14;
    // This flag and those after it are built from the ones above, so they must be set later. A new
    // list or picture type then gets its panel space without another condition.
    view.LocationAndField = view.List || view.PictureParametersRoles;
    view.DeletesInputCheckingRows = !view.InputCheckingFields && !view.List;
    view.ListRequired = view.List;
    view.PictureRequired = type == 10 || type == 14;
    return view;
}

// With the lookup at 120 and 21 high the panel is 151 high; without the location part it ends
// where the list begins, which hides the list and what lies below it.
int SystemTriggerSetHeight(const TSystemTriggerTypeView &view, int childTablesTop, int buttonFieldTop,
                           int buttonFieldHeight)
{
    return view.LocationAndField ? buttonFieldTop + buttonFieldHeight + 10 : childTablesTop;
}

// The first failure wins, so a person is led through the fields one at a time. A type of 0 gives a
// view that requires neither list nor picture, and is caught by its own check before those two are
// asked.
TSystemTriggerCheck FirstFailedSaveCheck(const TSystemTriggerEdit &edit)
{
    const TSystemTriggerTypeView view = SystemTriggerTypeView(int(edit.TypeId));
    if (edit.TableId == 0)
        return TSystemTriggerCheck::Table;
    if (edit.TypeId == 0)
        return TSystemTriggerCheck::Type;
    if (edit.Body.isEmpty())
        return TSystemTriggerCheck::Body;
    // Keys below 1 count as nothing chosen, for the list as for the picture.
    if (view.ListRequired && edit.ListId < 1)
        return TSystemTriggerCheck::List;
    if (view.PictureRequired && edit.PictureId < 1)
        return TSystemTriggerCheck::Picture;
    return TSystemTriggerCheck::None;
}

// None gives an empty name. With no default branch, a compiler can warn when a new check is added
// to the enum but not here; SystemTriggerCheckText needs the same addition.
QString SystemTriggerCheckControl(TSystemTriggerCheck check)
{
    switch (check) {
    case TSystemTriggerCheck::Table:
        return QStringLiteral("dleTABLE_ID");
    case TSystemTriggerCheck::Type:
        return QStringLiteral("dleSYSTEM_TRIGGER_TYPE_ID");
    case TSystemTriggerCheck::Body:
        return QStringLiteral("memSYSTEM_TRIGGER_BODY");
    case TSystemTriggerCheck::List:
        return QStringLiteral("dleChildTables");
    case TSystemTriggerCheck::Picture:
        return QStringLiteral("dleSYSTEM_PICTURE_ID");
    case TSystemTriggerCheck::None:
        break;
    }
    return {};
}

QString SystemTriggerCheckText(TSystemTriggerCheck check)
{
    switch (check) {
    case TSystemTriggerCheck::Table:
        return QStringLiteral("Триггер не сохранен: выберите таблицу в поле «Таблица».");
    case TSystemTriggerCheck::Type:
        return QStringLiteral("Триггер не сохранен: выберите тип в поле «Тип триггера».");
    case TSystemTriggerCheck::Body:
        return QStringLiteral("Триггер не сохранен: текст триггера пуст. Напишите его в поле «Триггер».");
    case TSystemTriggerCheck::List:
        return QStringLiteral(
            "Триггер не сохранен: триггеру списка нужен список. Выберите его в поле «Список».");
    case TSystemTriggerCheck::Picture:
        return QStringLiteral(
            "Триггер не сохранен: кнопке пользователя нужна картинка. Выберите ее в поле «Картинка».");
    case TSystemTriggerCheck::None:
        break;
    }
    return {};
}

// The type is sent twice over, as the value and as the end of the entry's name: type 2 goes out as
// Call_System_Trigger_Type_ID2 with value 2.
void AddSystemTriggerTest(TPacker &packet, const TSystemTriggerEdit &edit)
{
    const QString type = QString::number(edit.TypeId, 'g', 15);
    packet.AddDouble("Allow_String", 1);
    packet.AddString("Call_System_Trigger_Test", edit.Body);
    packet.AddDouble("Call_System_Trigger_Type_ID" + type, edit.TypeId);
    packet.AddDouble("Call_On_Table_ID", edit.TableId);
    packet.AddString("CONTEXT_VALUE", QStringLiteral("some test context"));
    if (!edit.PrimaryKeyField.isEmpty())
        packet.AddDouble(edit.PrimaryKeyField, 0);
    packet.AddString("SUPPORT_ARRAY_PARAMS_BOOL", edit.SupportArrayParams ? "1" : "0");
    int n = 0;
    // Rows are numbered from 1 by position, as Parameter1.Name and Parameter1.Value. The number
    // advances even for a type that gets no value, so names and values stay paired.
    for (const TSystemTriggerParameterRow &parameter : edit.Parameters) {
        const QString prefix = "Parameter" + QString::number(++n);
        packet.AddString(prefix + ".Name", parameter.Name);
        const QString value = prefix + ".Value";
        // The test runs on neutral values matched to the type: empty text for 1 and 2, an empty
        // date for 3 and 4, zero for 5, 6 and 7. Type 8 takes an empty blob and also an empty file
        // name.
        switch (int(parameter.DataTypeId)) {
        case 1:
        case 2:
            packet.AddString(value, QString());
            break;
        case 3:
        case 4:
            packet.AddEmpty(value, ptDateTime);
            break;
        case 5:
        case 7:
            packet.AddInteger(value, 0);
            break;
        case 6:
            packet.AddDouble(value, 0);
            break;
        case 8:
            packet.AddBlob(value, QByteArray());
            packet.AddString(prefix + ".File", QString());
            break;
        default:
            // A type the test cannot give a value of goes without one.
            break;
        }
    }
}

// Holds the trigger's own columns only: the body, the chosen list and the parameters are not added
// here. A change moment of 1 or less is left out, so a bare time such as 0.5 counts as no date.
void AddSystemTriggerRow(TPacker &packet, const TSystemTriggerEdit &edit, double systemTriggersTableId)
{
    packet.AddDouble("Set_In_Table_ID", systemTriggersTableId);
    packet.AddDouble("System_Trigger_ID", edit.Key);
    packet.AddString("System_Trigger", edit.SystemTrigger);
    packet.AddString("System_Trigger_Name", edit.SystemTriggerName);
    packet.AddDouble("System_Trigger_Type_ID", edit.TypeId);
    packet.AddString("System_Trigger_Type", edit.TypeName);
    // An empty date edit holds no moment worth sending.
    if (edit.RecordChangedAt - 1 > 0)
        packet.AddDateTime("RECORD_CHANGED_AT", edit.RecordChangedAt);
    packet.AddString("SUPPORT_ARRAY_PARAMS_BOOL", edit.SupportArrayParams ? "1" : "0");
    packet.AddDouble("Table_ID", edit.TableId);
    packet.AddString("Table", edit.TableCaption);
    packet.AddString("Project_Name", edit.ProjectName);
    // A picture not chosen is left out of the row, while an unset location or button field is
    // still sent, as empty text. The two cases are not interchangeable.
    if (edit.PictureId > 0)
        packet.AddDouble("SYSTEM_PICTURE_ID", edit.PictureId);
    if (edit.ButtonLocation > 0)
        packet.AddDouble("BUTTON_LOCATION", edit.ButtonLocation);
    else
        packet.AddString("BUTTON_LOCATION", QString());
    if (edit.ButtonFieldId > 0)
        packet.AddDouble("BUTTON_FIELD_ID", edit.ButtonFieldId);
    else
        packet.AddString("BUTTON_FIELD_ID", QString());
}

// Only lines with no characters go: "a\n\nb\n\n" becomes "a\n\nb", keeping the inner gap, while a
// last line of spaces stays. A body of line feeds alone becomes empty.
QString CutTrailingEmptyLines(const QString &body)
{
    QStringList lines = body.split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join('\n');
}

} // namespace vorn

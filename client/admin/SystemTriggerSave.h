// What the system-trigger editor shows for each trigger type, the checks of
// its save, and the packets its test and save send: the editor's rules
// apart from its widgets.
#pragma once

#include "DateTime.h"

#include <QList>
#include <QString>

namespace vorn {

class TPacker;

// The parts of the editor that a trigger type shows, and what its save requires.
struct TSystemTriggerTypeView {
    bool InputCheckingFields = false; // pnlInputCheckingFields
    bool List = false;                // dleChildTables and its label
    bool PictureParametersRoles =
        false;                     // dleSYSTEM_PICTURE_ID, lPicture, pnlParameters, grdSystemTriggerRoles
    bool LocationAndField = false; // pnlSet tall enough for dleBUTTON_LOCATION and dleBUTTON_FIELD_ID
    bool DeletesInputCheckingRows = false; // hidden rows go; a list trigger keeps them until a list is chosen
    bool ListRequired = false;
    bool PictureRequired = false;

    bool operator==(const TSystemTriggerTypeView &) const = default;
};

TSystemTriggerTypeView SystemTriggerTypeView(int type);

// The height of pnlSet: down to the bound-field lookup (and 10 pixels)
// when the list or the picture shows, else cut at the list's top.
int SystemTriggerSetHeight(const TSystemTriggerTypeView &view, int childTablesTop, int buttonFieldTop,
                           int buttonFieldHeight);

struct TSystemTriggerParameterRow {
    double DataTypeId = 0;
    QString Name;
};

// What the test and the save read from the editor.
struct TSystemTriggerEdit {
    double Key = 0; // 0 for a new trigger
    QString SystemTrigger;
    QString SystemTriggerName;
    double TypeId = 0;
    QString TypeName;              // what the type lookup shows
    TDateTime RecordChangedAt = 0; // date plus time of the row as loaded; 0 when empty
    bool SupportArrayParams = false;
    double TableId = 0;
    QString TableCaption;
    QString ProjectName;
    double PictureId = 0;
    double ButtonLocation = 0;
    double ButtonFieldId = 0;
    double ListId = 0; // dleChildTables
    QString Body;
    QString PrimaryKeyField; // of the trigger's table
    QList<TSystemTriggerParameterRow> Parameters;
};

// The control a failed check of the save points at, in the order of the
// checks; None when the save may go on.
enum class TSystemTriggerCheck { None, Table, Type, Body, List, Picture };
TSystemTriggerCheck FirstFailedSaveCheck(const TSystemTriggerEdit &edit);
// The control's name on the form.
QString SystemTriggerCheckControl(TSystemTriggerCheck check);
// Why the save was refused, in words that name the field to fill.
QString SystemTriggerCheckText(TSystemTriggerCheck check);

// The request of a test run of the trigger (ExecInputCheckingTriggers).
void AddSystemTriggerTest(TPacker &packet, const TSystemTriggerEdit &edit);
// The trigger's row, as the save sends it (SetTableRecords).
void AddSystemTriggerRow(TPacker &packet, const TSystemTriggerEdit &edit, double systemTriggersTableId);
// The body as stored: without empty lines at its end.
QString CutTrailingEmptyLines(const QString &body);

} // namespace vorn

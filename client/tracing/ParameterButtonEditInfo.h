// Parameters a system trigger asks of the person before it runs, the files
// its reply hands back, the menus of a table's menu triggers under link
// edits, and the link and file edits of the parameter dialogs.
#pragma once

#include "Component.h"
#include "Control.h"
#include "Form.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace vorn {

class TPacker;
class TPopupMenu;
class TcxGridDBTableView;
class TdxMemData;

// What one edit of a parameter dialog, one item of a trigger menu or the
// dependent lists of a dialog need, and the receiver of their events. The
// objects of a dialog's edits are named "ButtonEditInfo" + parameter name.
class TParameterButtonEditInfo : public TComponent {
public:
    TParameterButtonEditInfo(TComponent *owner, int linkKind, double linkTableId);
    // Closes a quick-search popup still open.
    ~TParameterButtonEditInfo() override;

    // The link edit whose quick search is open; not owned.
    QPointer<QObject> SearchEdit;
    // The trigger's parameter rows; not owned.
    TdxMemData *ParameterTable = nullptr;
    // A link edit's chosen key, shared by the edit and its menu items; a
    // file edit's largest file in bytes. May be null.
    std::shared_ptr<double> KeyCell;
    // The linked table; for menu items, the table whose triggers they are.
    double LinkTableID = 0;
    // The dialog's trigger (the dependent lists).
    double TriggerID = 0;
    // Link_Object_Class_ID of the link (1 for a list from an SQL text).
    int LinkKind = 0;
    // A menu item's System_Trigger_ID.
    int TriggerNumber = 0;
    // The edit the object belongs to; not owned.
    TControl *Control = nullptr;
    // The parameters whose list SQL holds ":" (bind parameters).
    QStringList Dependents;

    // ---- dependent lists ----
    // Gives the change handler (OnParameterChange) to the control of every
    // parameter of the trigger.
    void HookParameterChanges(TdxMemData &parameters);
    // Refills the lists whose SQL names the changed parameter, with every
    // parameter's value as a bind parameter.
    void OnParameterChange(TComponent *sender);

    // ---- trigger menus ----
    void ShowLinkMenu(TControl *control);
    // Runs the item's trigger (type 12); a record it hands back fills the
    // edit. Failures are logged only.
    void MenuItemClick(TComponent *item);
    bool ExecuteTriggers(const QByteArray &request, QByteArray &reply);

    // ---- the link and file edits of a parameter dialog ----
    void FileButtonClick(TComponent *sender, int buttonIndex);
    void LinkButtonClick(TComponent *sender, int buttonIndex);
    void EditKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void ShowMoreActions(TComponent *sender);
    void QuickSearchKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    // The row of the view, or no record without a view.
    void PickQuickSearchRow(TcxGridDBTableView *view);
    void QuickSearchExit(TComponent *sender);
    void QuickSearchClose(TComponent *sender, TCloseAction &action);
    // The open quick-search popup, or null.
    TForm *QuickSearchPopup() const { return FPopup; }

private:
    void QuickSearch(TControl *edit);
    QPointer<TForm> FPopup;
};

// The name of the object of a dialog's edit.
inline QString ButtonEditInfoName(const QString &parameterName)
{
    return QStringLiteral("ButtonEditInfo") + parameterName;
}

// Writes the parameter-form packet of the trigger's parameter rows (caption
// from the trigger row, when given). Returns the number of parameters;
// tells whether some link has an SQL list, and which parameters' lists
// depend on other parameters (their SQL holds ":").
int WriteParametersFormPacket(TdxMemData &parameters, double triggerId, const QString &caption,
                              TPacker &packet, bool *hasSqlList = nullptr, QStringList *dependents = nullptr);

// Asks for the parameters of trigger `triggerId` (a row of `triggers`, its
// parameter rows in `parameters`) and writes the entered values into `input`.
// True: go on with the run (OK, or the trigger has no parameters); false: the
// trigger is unknown or the person cancelled.
bool InputTriggerParameters(TdxMemData &triggers, TdxMemData &parameters, TPacker &input, double triggerId);

// The values of the dialog's controls for every parameter row of the
// trigger: "Parameter" N ".Name" / ".Value" from 1, or in query mode the
// bind parameters "Parameter" M, "Type", "ParameterID", "Beg" from 0.
void CollectTriggerParameterValues(TComponent &dialog, double triggerId, TdxMemData &parameters,
                                   TPacker &packet, bool queryMode);

// What is wrong with the dialog's periods: a date parameter that starts a
// period (a name word FROM, BEG or START) later than the one that ends it
// (TILL, TO or END, the rest of the name the same); empty when none is.
QString ReversedTriggerPeriod(const TComponent &dialog, TdxMemData &parameters, double triggerId);

// Writes the result files of a trigger reply; false when one could not be
// written. The person chooses the folder once per reply; a file goes there
// under the base name the server gave, never elsewhere.
bool SaveTriggerResultFiles(TPacker &reply);

// The menu "Menu" + control name of the table's menu triggers (type 12),
// owned by the control's owner; the key cell is shared with the items.
TPopupMenu *CreateTriggerMenu(TControl *control, double tableId, std::shared_ptr<double> keyCell);

} // namespace vorn

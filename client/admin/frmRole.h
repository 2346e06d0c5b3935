// The role editor ("Роль"): the role's name, the actions it allows on
// tables, each action's fields and accept conditions, and each action's row
// condition, entered as standard conditions, with the filter control or as
// SQL. The configured record form of ROLES; the minder saves the role row
// with the three lists, the form stores the filter states after it.
#pragma once

#include "HookedForm.h"
#include "RoleRules.h"

#include <QString>

#include <set>
#include <vector>

class QIODevice;
class QTimer;

namespace vorn {

class TButton;
class TConditionBuilder;
class TDataSource;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TSpeedButton;
class TcxButton;
class TcxGrid;
class TcxGridDBBandedTableView;
class TMemo;
class TcxPageControl;
class TcxTabSheet;
class TcxTextEdit;
class TdxMemData;

class TfrmRole : public THookedForm {
    Q_OBJECT
public:
    // The scroll handlers run only while the actions list's tag holds this.
    static constexpr int ScrollGateOpen = 100;

    explicit TfrmRole(TComponent *owner = nullptr);
    ~TfrmRole() override;

    // Opens the role of that id (0: a new role); an editor of the same role
    // already open is activated and this one closes.
    void ExecuteWithKey(double key) override;
    // Validates, saves and stores the changed filter states; true when saved.
    bool SaveRole();
    // The tables chosen in the list window of "Tables" as actions: each
    // table the role has no action on yet becomes one.
    void AddTables(const std::vector<double> &tableIds);

    double RoleID() const { return FRoleID; }

    // For tests: the kept filter states, one read into the stream (rewound
    // first) when kept, the tool panels' timer, and the controls the tests
    // drive as a person would.
    const std::vector<TConditionSQL> &ConditionSQLs() const { return FConditionStates.Entries(); }
    bool GetConditionFilter(QIODevice *stream, double roleActionId) const;
    void TimerTimer();
    TSpeedButton *btnSave;
    TSpeedButton *btnNew;
    TcxTextEdit *edtROLE;
    TdxMemData *mdRolesActions;
    TdxMemData *mdRolesActionsFields;
    TdxMemData *mdAcceptActionConditions;
    TdxMemData *TmpFields;
    TdxMemData *mdProfFields;
    TcxGridDBBandedTableView *FieldsView;
    TcxGridDBBandedTableView *ConditionsView;
    TPanel *pnlTablesTools;
    TButton *btnAddTable;
    TButton *btnDelTable;
    TPanel *pnlFieldsTools;
    TMenuItem *N1;
    TMenuItem *N2;
    TPanel *pnlConditionsTools;
    TButton *btnAddCondition;
    TcxPageControl *pc;
    TcxTabSheet *tStandart;
    TcxPageControl *pcProf;
    TcxTabSheet *tProf;
    TcxTabSheet *tFilter;
    TcxTabSheet *tSQL;
    TConditionBuilder *dbFilter;
    TMemo *mFilterText;
    TMemo *mSQL;

private:
    // Creates the data sets and places the controls (frmRoleLayout.cpp).
    void PlaceControls();

    void btnSaveClick(TComponent *sender);
    void btnNewClick(TComponent *sender);
    void mdRolesActionsBeforeScroll(TdxMemData &dataSet);
    void mdRolesActionsAfterScroll(TdxMemData &dataSet);
    // The tool panels: shown while the role may be saved, their buttons
    // working as the current action allows.
    void ShowTools();
    void grdTablesExit(TComponent *sender);
    void btnAddTableClick(TComponent *sender);
    void btnAddTablesClick(TComponent *sender);
    void btnDelTableClick(TComponent *sender);
    void mdRolesActionsBeforeDelete(TdxMemData &dataSet);
    void mdRolesActionsBeforePost(TdxMemData &dataSet);
    void mdRolesActionsAfterPost(TdxMemData &dataSet);
    void N1Click(TComponent *sender);
    void N2Click(TComponent *sender);
    void pnlDeleteFieldClick(TComponent *sender);
    void btnAddConditionClick(TComponent *sender);
    void btnDelConditionClick(TComponent *sender);
    void mdRolesActionsFieldsBeforeInsert(TdxMemData &dataSet);
    void mdRolesActionsFieldsAfterInsert(TdxMemData &dataSet);
    void mdRolesActionsFieldsFilterRecord(TdxMemData &dataSet, bool &accept);
    void mdAcceptActionConditionsFilterRecord(TdxMemData &dataSet, bool &accept);
    void btnRefreshClick(TComponent *sender);

    void StoreConditionFilter(double roleActionId);
    bool ScrollGateOpenFor();
    void ShowCurrentAction();
    // The current action's table's fields into the field lists and the
    // filter's data set.
    void FillActionFields();
    void CaptureCurrentAction();
    // The filter state of every action, by row: the kept one, else the one
    // the server holds for an action with conditions; empty for none.
    std::vector<QByteArray> ReadConditionStates();
    // The server's filter state of a saved action; empty when it has none.
    QByteArray ReadStoredConditionState(double roleActionId);
    QString CurrentConditionSql();
    // With the standard page shown while the professional page holds a
    // condition, asks whether to save without it; false (the page that
    // shows it brought forward) when the person says no.
    bool ConfirmStandardPage();
    double CurrentActionID() const;
    double SavedActionID(double roleId, const std::set<double> &savedIds);
    void DeleteActionFields(double roleActionId);
    void DeleteCurrentRow(TdxMemData &rows);
    // Refuses (saying why, with the action made current) a save that would
    // carry an added action nobody has chosen a table and an action for.
    bool AddedActionsChosen();

    TcxButton *btnClose;
    TcxGrid *grdTables;
    TcxGridDBBandedTableView *TablesView;
    TcxGrid *grdFields;
    TcxGrid *grdConditions;
    TButton *btnAddTables;
    TcxButton *pnlAddField;
    TcxButton *pnlDeleteField;
    TPopupMenu *pmField;
    TButton *btnDelCondition;
    TButton *btnRefresh;
    QTimer *Timer;

    double FRoleID = 0;
    // The table whose fields the field lists offer now.
    double FFieldsTableID = 0;
    // Set when the same role's editor is open already: this one goes at once.
    bool FDuplicate = false;
    TConditionStates FConditionStates;
    // The actions "Добавить" made since the last save: each is saved only
    // once its table and its kind of action are chosen.
    std::set<double> FAddedActions;
    TdxMemData *FRoles = nullptr; // not owned: the book of roles on dmMain
};

} // namespace vorn

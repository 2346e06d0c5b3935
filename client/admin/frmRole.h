// The role editor ("Роль"): the role's name, the actions it allows on
// tables, each action's fields and accept conditions, and each action's row
// condition, entered as standard conditions, with the filter control or as
// SQL. The configured record form of ROLES; the minder saves the role row
// with the three lists, the form stores the filter states after it.
#pragma once

#include "TableForm.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QIODevice;
class QTimer;

namespace vorn {

class TButton;
class TChangesTracer;
class TConditionBuilder;
class TDataSource;
class TMenuItem;
class TMinder;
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

// The filter control's saved state of one action, kept from the first time
// the action is shown or left until the role is saved.
struct TConditionSQL {
    double RoleActionID = 0; // negative for an action not saved yet
    double Size = 0;
    QByteArray Bytes;
};

class TfrmRole : public TTableForm {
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
    // One field of the filter control's data set, by the description's
    // data type; a type the control cannot filter adds nothing.
    static void AddFilterField(TdxMemData &dataSet, const QString &fieldName, int dataTypeId,
                               const QString &caption);
    static QString FilterTextToSql(const QString &text);
    // The kept state of the action into the stream (rewound first), when
    // one is kept.
    bool GetConditionFilter(QIODevice *stream, double roleActionId) const;
    void StoreConditionFilter(double roleActionId);

    double RoleID() const { return FRoleID; }
    const std::vector<std::unique_ptr<TConditionSQL>> &ConditionSQLs() const { return FConditionSQLs; }

    TSpeedButton *btnSave;
    TSpeedButton *btnNew;
    TSpeedButton *btnClose;
    TcxTextEdit *edtROLE;
    TdxMemData *mdRolesActions;
    TdxMemData *mdRolesActionsFields;
    TdxMemData *mdAcceptActionConditions;
    TdxMemData *TmpFields;
    TdxMemData *mdProfFields;
    TcxGrid *grdTables;
    TcxGridDBBandedTableView *TablesView;
    TcxGrid *grdFields;
    TcxGridDBBandedTableView *FieldsView;
    TcxGrid *grdConditions;
    TcxGridDBBandedTableView *ConditionsView;
    TPanel *pnlTablesTools;
    TButton *btnAddTable;
    TButton *btnAddTables;
    TButton *btnDelTable;
    TPanel *pnlFieldsTools;
    TcxButton *pnlAddField;
    TcxButton *pnlDeleteField;
    TPopupMenu *pmField;
    TMenuItem *N1;
    TMenuItem *N2;
    TPanel *pnlConditionsTools;
    TButton *btnAddCondition;
    TButton *btnDelCondition;
    TcxPageControl *pc;
    TcxTabSheet *tStandart;
    TcxTabSheet *tProf;
    TcxPageControl *pcProf;
    TcxTabSheet *tFilter;
    TcxTabSheet *tSQL;
    TConditionBuilder *dbFilter;
    TMemo *mFilterText;
    TButton *btnRefresh;
    TMemo *mSQL;
    QTimer *Timer;

    void btnSaveClick(TComponent *sender);
    void btnNewClick(TComponent *sender);
    void mdRolesActionsBeforeScroll(TdxMemData &dataSet);
    void mdRolesActionsAfterScroll(TdxMemData &dataSet);
    void TimerTimer();
    void grdTablesExit(TComponent *sender);
    void btnAddTableClick(TComponent *sender);
    void btnAddTablesClick(TComponent *sender);
    void btnDelTableClick(TComponent *sender);
    void mdRolesActionsBeforeDelete(TdxMemData &dataSet);
    void mdRolesActionsBeforePost(TdxMemData &dataSet);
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

    // The tables chosen in the list window of "Tables" as actions: each
    // table the role has no action on yet becomes one.
    void AddTables(const std::vector<double> &tableIds);
    // Whether the kept state of the action differs from what the server
    // holds for it (a new action's state always does).
    bool IsConditionChanged(double roleActionId) const;

private:
    bool ScrollGateOpenFor();
    void ShowCurrentAction();
    void CaptureCurrentAction();
    QString CurrentConditionSql();
    double CurrentActionID() const;
    double SavedActionID(double roleId, const std::set<double> &savedIds);
    void DeleteActionFields(double roleActionId);
    void DeleteCurrentRow(TdxMemData &rows);

    double FRoleID = 0;
    // Set when the same role's editor is open already: this one goes at once.
    bool FDuplicate = false;
    std::vector<std::unique_ptr<TConditionSQL>> FConditionSQLs;
    // What the server held for each action shown, so that only a changed
    // state is written back: a save must not wipe the state of an action the
    // person never touched.
    std::map<double, QByteArray> FServerStates;
    TdxMemData *FRoles = nullptr; // not owned: the book of roles on dmMain
};

} // namespace vorn

// The editor of one system trigger ("Системный триггер"): the row of
// System_Triggers with its body, the input-checking fields, parameters and
// roles; a test run on the server, the save, the trigger file and find and
// replace in the body. The configured record form of SYSTEM_TRIGGERS.
#pragma once

#include "HookedForm.h"
#include "SystemTriggerFile.h"
#include "SystemTriggerSave.h"

namespace vorn {

class TButton;
class TDataSource;
class TLabel;
class TPanel;
class TReplaceDialog;
class TSpeedButton;
class TSynCompletionProposal;
class TSynEdit;
class TcxCheckBox;
class TcxDateEdit;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxLookupComboBox;
class TcxTextEdit;
class TcxTimeEdit;
class TdxMemData;

class TfrmSystemTrigger : public THookedForm {
    Q_OBJECT
public:
    explicit TfrmSystemTrigger(TComponent *owner = nullptr);

    // Opens the trigger of that System_Trigger_ID, or a new one for a key
    // not above 0; an editor of the same trigger already open is activated
    // and this one closes.
    void ExecuteWithKey(double key) override;

    double TriggerKey() const { return FKey; }
    // What the trigger file holds of the editor.
    TSystemTriggerFileState FileState() const;
    // The body and the names, which the trigger's save sends beside its
    // described fields.
    std::vector<std::pair<QString, QString>> UnsavedTexts() const override;

    // For tests: the file loading as a chosen file, and the editors, lists
    // and commands the tests drive and read as a person would.
    void btnLoadTriggerClick(TComponent *sender);
    TcxTextEdit *edtSYSTEM_TRIGGER;
    TcxTextEdit *edtPROJECT_NAME;
    TcxTextEdit *edtSYSTEM_TRIGGER_NAME;
    TcxLookupComboBox *dleTABLE_ID;
    TcxLookupComboBox *dleSYSTEM_TRIGGER_TYPE_ID;
    TcxLookupComboBox *dleChildTables;
    TcxLookupComboBox *dleSYSTEM_PICTURE_ID;
    TcxLookupComboBox *dleBUTTON_LOCATION;
    TcxLookupComboBox *dleBUTTON_FIELD_ID;
    TLabel *lChildTables;
    TLabel *lPicture;
    TcxCheckBox *chkSUPPORT_ARRAY_PARAMS_BOOL;
    TcxDateEdit *datRECORD_CHANGED_AT;
    TSynEdit *memSYSTEM_TRIGGER_BODY;
    TSynCompletionProposal *memComplete;
    // Panels whose showing depends on the trigger type.
    TPanel *pnlSet;
    TPanel *pnlInputCheckingFields;
    TPanel *pnlParameters;
    TcxGrid *grdSystemTriggerRoles;
    TButton *btnAdd;
    TButton *btnDel;
    TButton *btnAddParameter;
    TButton *btnAddRole;
    TSpeedButton *btnMySave;
    TSpeedButton *btnClose;
    TSpeedButton *btnTest;
    TSpeedButton *btnLoadTrigger;
    TSpeedButton *btnSaveTrigger;
    TdxMemData *mdTableFields;
    TdxMemData *mdInputCheckingFields;
    TdxMemData *mdChildTables;
    TdxMemData *mdParameters;
    TdxMemData *mdSystemTriggerRoles;

private:
    void btnMySaveClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void btnTestClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);
    void dleTABLE_IDPropertiesEditValueChanged(TComponent *sender);
    void dleTABLE_IDExit(TComponent *sender);
    void dleSYSTEM_TRIGGER_TYPE_IDPropertiesChange(TComponent *sender);
    void dleChildTablesPropertiesChange(TComponent *sender);
    void btnAddClick(TComponent *sender);
    void btnDelClick(TComponent *sender);
    void btnAddParameterClick(TComponent *sender);
    void btnDelParameterClick(TComponent *sender);
    void btnAddRoleClick(TComponent *sender);
    void btnDelRoleClick(TComponent *sender);
    void btnSaveTriggerClick(TComponent *sender);
    // What the test and the save read from the editor.
    TSystemTriggerEdit EditState() const;

    TcxTimeEdit *dtiRECORD_CHANGED_AT;
    TReplaceDialog *dlgReplace;
    TcxGrid *grdTableFields;
    TcxGridDBBandedTableView *TableFieldsView;
    TcxGrid *grdICF;
    TcxGridDBBandedTableView *ICFView;
    TcxGrid *grdParameters;
    TcxGridDBBandedTableView *ParametersView;
    TcxGridDBBandedTableView *RolesView;
    TButton *btnDelParameter;
    TButton *btnDelRole;
    TdxMemData *mdButtonLocations;
    TdxMemData *mdButtonFields;

    // The places of pnlSet's lookups: the table and type on top, then the
    // list or the picture, then the location and the bound field.
    static constexpr int RowHeight = 28;
    static constexpr int ChildTablesTop = 8 + 2 * RowHeight;
    static constexpr int ButtonFieldTop = 8 + 4 * RowHeight;
    static constexpr int LookupHeight = 21;

    // Creates the data sets and places the controls (frmSystemTriggerLayout.cpp).
    void PlaceControls();
    // Runs the test; in the save mode nothing is shown and false means the
    // server refused the trigger.
    bool RunTest(bool saveMode);
    // The save's checks, test and requests; true when everything is stored.
    bool Save();
    // Deletes every input-checking row.
    void ClearInputCheckingRows();
    // Moves the current field row into the input-checking list.
    void MoveCurrentFieldToInputChecking();
    void ShowRow();
    // Rows of the child tables count too: closing without a word would lose them.
    std::vector<const TdxMemData *> TracedLists() const override;
    void FlashCheck(TSystemTriggerCheck check);

    double FKey = 0;
    QStringList FBaseCompletion;
    // Set when the same trigger is open in another editor: this one goes at once.
    bool FDuplicate = false;
    // Raised while the editor itself sets the list, whose handler then rests.
    bool FSettingList = false;
    // Raised while the editor opens: its handlers treat it as not shown yet,
    // whatever the work panel already shows.
    bool FOpening = false;
    bool Shown() const;
    TDataSource *dsTableFields;
    TDataSource *dsInputCheckingFields;
    TDataSource *dsChildTables;
    TDataSource *dsParameters;
    TDataSource *dsSystemTriggerRoles;
    TDataSource *dsButtonLocations;
    TDataSource *dsButtonFields;
};

} // namespace vorn

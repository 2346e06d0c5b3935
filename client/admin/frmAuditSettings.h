// The audit settings ("Настройки аудита"): which fields of each described
// table are audited, and whether its insertions and deletions are. Saving
// stores the choices row by row and has the server build the audit triggers
// of the schema again.
#pragma once

#include "Form.h"

namespace vorn {

class TCheckBox;
class TDataSource;
class TPanel;
class TSpeedButton;
class TcxGrid;
class TcxGridDBTableView;
class TdxMemData;

class TfrmAuditSettings : public TForm {
    Q_OBJECT
public:
    // The description comes from the central data module unless a test gives its own.
    explicit TfrmAuditSettings(TComponent *owner = nullptr, TComponent *dataModule = nullptr);
    ~TfrmAuditSettings() override;

    TPanel *pnlTools;
    TSpeedButton *btnMySave;
    TSpeedButton *btnClose;
    TcxGrid *grdTables;
    TcxGridDBTableView *grdTablesDBTableView1;
    TCheckBox *chkLogInsertDelete;
    TcxGrid *grdTablesFields;
    TcxGridDBTableView *grdTablesFieldsDBTableView1;
    // The described tables; the current row is the table being edited.
    TdxMemData *mdTables;
    // The fields of the current table that are not virtual.
    TdxMemData *mdTablesFields;
    // The rows of AUDIT_SETTINGS of every table, with the choices not saved
    // yet: Audit_Setting_ID -1 for a new row, Table_Field_ID -1 for a row to
    // delete, an empty Table_Field_ID for the table's insertions and deletions.
    TdxMemData *mdAuditSettings;

    void FormShow(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);
    void mdTablesAfterScroll(TdxMemData &dataSet);
    void mdTablesFieldsAfterPost(TdxMemData &dataSet);
    void chkLogInsertDeleteClick(TComponent *sender);
    void btnMySaveClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);

    // Whether a choice is not stored yet (a pending tick is taken first):
    // closing asks about it.
    bool HasUnsavedChoices();

    // The block that drops every audit trigger of the schema and creates one
    // for each audited table, as the server is sent it.
    static QString AuditTriggersScript();

private:
    TdxMemData *ModuleTable(const QString &name) const;
    // The Table_ID of AUDIT_SETTINGS in the description; false when it is not described.
    bool AuditSettingsTableID(double &tableId) const;
    // Replaces the rows of mdAuditSettings by the server's; false on failure.
    bool ReadAuditSettings(double auditTableId, bool formMode);
    void FitTablesList();
    void AppendSetting(double tableId, const QVariant &fieldId);

    TComponent *FModule; // not owned
    TDataSource *dsTables;
    TDataSource *dsTablesFields;
};

} // namespace vorn

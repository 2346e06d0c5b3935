// The record form of one print layout of a table ("Отчет таблицы"): its
// name, table, file, layout body and report template, and the conditions
// that say for which records of the table the layout is offered. The
// configured record form of TABLES_REPORTS; the minder saves the row and the
// traced conditions.
#pragma once

#include "TableForm.h"

#include "CxEditors.h"

class QTimer;

namespace vorn {

class TButton;
class TDataSource;
class TMinder;
class TPanel;
class TcxButton;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxLookupComboBox;
class TcxTextEdit;
class TdxMemData;

class TfrmTableReport : public TTableForm {
    Q_OBJECT
public:
    explicit TfrmTableReport(TComponent *owner = nullptr);

    // Opens the layout of that id (0 or less: a new one); a form of the same
    // layout already open is activated and this one closes.
    void ExecuteWithKey(double key) override;
    // The fields of the chosen table a condition may test.
    void LoadTableFields();
    // bdtQB_TEMPLATE_ID shows the linked template's name rather than its key.
    void ShowTemplateName();

    void btnAddConditionClick(TComponent *sender);
    void btnDelConditionClick(TComponent *sender);
    void TimerTimer();
    // Button 1 designs the layout; the others go to the engine's file field.
    void bedTABLE_REPORT_BODYPropertiesButtonClick(TComponent *sender, int buttonIndex);

    double TableReportID() const { return FTableReportID; }
    // The data sets a spreadsheet layout of the table is designed over, put
    // on the module: "FORM" with the table's columns, then one per sub-table
    // shown in its form, named after that table (a second one to the same
    // table takes the first free number after the name). None has rows.
    void CreateXlsDataSets(TComponent &module, double tableId);

    TcxButton *btnSave;
    TcxButton *btnClose;
    TcxTextEdit *edtTABLE_REPORT;
    TcxLookupComboBox *dleTABLE_ID;
    TcxTextEdit *edtFILE_NAME;
    TcxButtonEdit *bedTABLE_REPORT_BODY;
    TcxButtonEdit *bdtQB_TEMPLATE_ID;
    TdxMemData *mdTablesReportsConditions;
    TdxMemData *TmpFields;
    TcxGrid *grdConditions;
    TcxGridDBBandedTableView *ConditionsView;
    TPanel *pnlConditionsTools;
    TButton *btnAddCondition;
    TButton *btnDelCondition;
    QTimer *Timer;

private:
    // The layout file the designer works on: the edit's path when the
    // person picked it, else the stored body downloaded; empty to stop.
    QString LayoutFileToDesign();
    void DesignFr3(const QString &fileName, double tableId);
    void DesignXls(const QString &fileName, double tableId);

    double FTableReportID = 0;
    bool FDuplicate = false;
    TcxEditButtonClickEvent FOldBodyButtonClick;
};

} // namespace vorn

// The editor of a report template's data sets ("Построитель запросов"): the
// template's queries and scripts, its parameters and the roles that may run
// the report, edited where they live, in the TdmQB of the template being
// designed. A frame without a border that its host embeds and drives:
//
//     auto *sql = new TfrmSQL(designer, designer->dmQB); // owned by the designer
//     sql->OnTemplateModified = [designer](bool enableSave) { ... };
//     sql->SetParent(designer->pnlBody);
//     AlignClient(sql);
//     sql->Show();                          // FormShow fills the reference books
//     ...
//     if (!sql->CheckSQLs()) return;        // before saving: keeps the designer open
//     sql->Close();                         // FormClose keeps the column widths
#pragma once

#include "Form.h"
#include "Grid.h"

#include <QVariant>

#include <functional>

class QTimer;

namespace vorn {

class TButton;
class TDataSource;
class TLabel;
class TMemo;
class TPanel;
class TReplaceDialog;
class TSpeedButton;
class TSynEdit;
class TdmQB;
class TdxMemData;

class TfrmSQL : public TForm {
    Q_OBJECT
public:
    // The data module is not owned; it must outlive the editor (the host owns both).
    explicit TfrmSQL(TComponent *owner, TdmQB *dataModule);

    TdmQB *DataModule() const { return FQB; }

    // Runs when an edit changes the template: enableSave also asks the host
    // to enable its save button.
    std::function<void(bool enableSave)> OnTemplateModified;

    // True when every query (scripts left out) passes the server's test and
    // its link fields are among the result columns of it and of its master.
    // On a failure the failing query is current (the master when the master
    // failed) and the SQL editor has the focus; the server's error is the
    // only message.
    bool CheckSQLs();

    // The editor of the current query's text; the host gives it the focus.
    TSynEdit *sedSystemTriggerBody;

    // For tests: the controls the tests drive as a person would.
    TcxGridDBBandedTableView *grdSQLsView;
    TcxGridDBBandedTableView *grdParametersView;
    TcxGridDBColumn *grdParametersViewColumn2; // "Имя"
    TcxGridDBColumn *grdParametersColumn3;     // "Тип"
    TcxGridDBColumn *grdParametersViewDirectory_Lookup;
    TcxGridDBColumn *grdParametersViewSQL_Lookup;
    TcxGridDBColumn *grdParametersViewSQL_Key_Field;
    TcxGridDBColumn *grdParametersViewSQL_Display_Fields;
    TcxGridDBBandedTableView *grdReportRolesView;
    TSpeedButton *btnAddSQL;
    TSpeedButton *btnBumpSQL;
    TSpeedButton *btnSinkSQL;
    TSpeedButton *btnAddParameter;
    TSpeedButton *btnAddReportRole;
    TSpeedButton *btnDelReportRole;
    TSpeedButton *btnCheckSql;
    TReplaceDialog *dlgReplace;

private:
    // Places the controls over the module's data sets (frmSQLLayout.cpp).
    void PlaceControls();

    void FormShow(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);
    void EditBarTimerTimer();
    void btnAddSQLClick(TComponent *sender);
    void btnDeleteSQLClick(TComponent *sender);
    void btnBumpSQLClick(TComponent *sender);
    void btnSinkSQLClick(TComponent *sender);
    void btnAddParameterClick(TComponent *sender);
    void btnDeleteParameterClick(TComponent *sender);
    void btnBumpParameterClick(TComponent *sender);
    void btnSinkParameterClick(TComponent *sender);
    void btnAddReportRoleClick(TComponent *sender);
    void btnDelReportRoleClick(TComponent *sender);
    void btnCheckSqlClick(TComponent *sender);
    void grdSQLsViewColumn1PropertiesValidate(TComponent *sender, QVariant &displayValue, QString &errorText,
                                              bool &error);
    void grdParametersViewColumn2PropertiesValidate(TComponent *sender, QVariant &displayValue,
                                                    QString &errorText, bool &error);
    void grdParametersColumn3Change(TComponent *sender);
    void grdParametersViewFocusedItemChanged();
    void sedSystemTriggerBodyChange(TComponent *sender);
    void sedSystemTriggerBodyLoadData();
    void dlgReplaceReplace(TComponent *sender);

    void Modified(bool enableSave);
    // Refuses a name another row of the table has (letter case aside), else
    // writes it and posts the row at once.
    void ValidateName(TdxMemData &table, const char *keyField, const char *nameField, const QVariant &name,
                      QString &errorText, bool &error);
    void DeleteRow(TdxMemData &table, const char *keyField, const QString &caption);
    void MoveRow(TdxMemData &table, int distance);
    QString SqlText() const;
    QString Prepared(const QString &sql);
    // The parameter columns' editability for the current parameter's type;
    // onFocusMove: the rule of a focus move, which opens "Справочник" to
    // type 13 as well.
    void ApplyParameterType(bool onFocusMove);
    bool Test(const QString &sql, QStringList &columns);

    TPanel *pnlSQLs;
    TcxGrid *grdSQLs;
    TcxGridDBColumn *grdSQLsViewColumn1;       // "Название"
    TcxGridDBColumn *grdSQLsViewSQL_Type;      // "Тип"
    TcxGridDBColumn *grdSQLsViewMaster_Lookup; // "Ссылка"
    TPanel *pnlParameters;
    TcxGrid *grdParameters;
    TcxGridDBColumn *grdParametersViewColumn1; // "Название"
    TcxGrid *grdReportRoles;
    TcxGridDBColumn *grdReportRolesViewRole;
    TMemo *mSQL;
    TPanel *pnlAddDeleteSQL;
    TSpeedButton *btnDeleteSQL;
    TPanel *pnlAddDeleteParameter;
    TSpeedButton *btnDeleteParameter;
    TSpeedButton *btnBumpParameter;
    TSpeedButton *btnSinkParameter;
    TPanel *pnlAddDeleteReportRole;
    TSpeedButton *btnFind;
    QTimer *EditBarTimer;

    TdmQB *FQB; // not owned
    TDataSource *dsTemplateSQLs;
    double FRoleId = 0;
    // The type the parameter columns were last set for: a field change of
    // another value is a change of the type.
    QVariant FShownType;
    // Set while the editor shows a row's text: that is no edit.
    bool FLoading = false;
};

} // namespace vorn

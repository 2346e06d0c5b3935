// The form that asks for the parameter values of one report template before
// it runs: one row per parameter, built at run time from the row plan
// (ReportParameters.h), with the lists of its lookups from the server.
#pragma once

#include "Form.h"
#include "MinderBase.h"
#include "ReportParameters.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <functional>

#include <memory>
#include <vector>

namespace vorn {

class TButton;
class TClientStoreQubrix;
class TLabel;
class TMinder;
class TPacker;
class TPanel;
class TParameterLookups;
class TShape;
class TSpeedButton;
class TcxButtonEdit;
class TcxGridDBTableView;
class TcxLookupComboBox;
class TdmQB;
class TdxMemData;

// One table-pick edit (type 13).
struct TButtonEditValue {
    QString ControlName;
    QString TableName;     // the parameter's Directory
    QString DisplayFields; // its SQL_Display_Fields
    double RecordKey = 0;  // 0 when none is picked
};

class TfrmGetReportParameters : public TForm {
    Q_OBJECT
public:
    // The reference books come from the central data module unless a test
    // or a benchmark gives its own (not owned; may be null: every book is
    // then fetched).
    TfrmGetReportParameters(TComponent *owner, int archiveMode, double templateId,
                            TComponent *dataModule = nullptr);
    ~TfrmGetReportParameters() override;

    // Loads the template through the form's own module; raises, with the
    // module's reason, when it cannot be read.
    void LoadTemplate(const QString &fileName);
    // Builds the rows and runs the report at once when nothing is to be
    // asked or the caller gave the values. The keys are copied. Raises
    // EGivenValuesError for given values that are no XML.
    void BuildParameterControls(const QStringList *recordKeys, const QString &callerTableName,
                                const QString &givenValues);
    // Caller-given values go into the form's copy of the template's saved
    // values, never into the shared settings file.
    void StoreGivenParameterValues(const QString &xml);
    static void PackParameterValues(TPacker &packer, ParameterValues values);
    // The key of the form in the bar of open forms.
    void GetFormKey(QString &key, double &recordId) const;
    void PickEditButtonClick(TComponent *sender, int buttonIndex);
    void btnCloseClick(TComponent *sender);
    // The run: the values read and checked, then one request per record key
    // (or one for the group), each file archived as the form was asked to
    // and opened; the form closes after the runs.
    void OnRunReportEvent(TComponent *sender);
    // Frees a form without owner when it closes.
    void FormClose(TComponent *sender, TCloseAction &action);
    // The values the controls hold now, in row order.
    ParameterValues CurrentValues() const;
    // The values to run with, every one converted and checked: raises, with
    // the parameter named, for an empty date or a key that is no number.
    // Starts ValuesSummary afresh and remembers what was typed.
    ParameterValues ReadParameterValues();
    // Change handler of the parameter controls: re-queries the lists whose
    // query names the changed parameter.
    void RefreshDependentLookups(TComponent *control);

    // The table picks: the keys of their edits, the quick search with its
    // drop-down of found records, and the actions menu of the picked table.
    void TablePickKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void ShowFoundValues(TcxButtonEdit *edit);
    void GetPickedRecordText(TComponent *sender);
    void FoundValuesKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void FoundValuesExit(TComponent *sender);
    void FoundValuesClose(TComponent *sender, TCloseAction &action);
    void MoreActionsClick(TComponent *sender);
    void ShowRecordActionsMenu(TcxButtonEdit *edit, double tableId);
    // -1 when the edit has never had a key.
    double GetLinkKey(const TcxButtonEdit *edit) const;
    void SetLinkKey(TcxButtonEdit *edit, double key);
    void RussianLayoutEnter(TComponent *sender);
    void EnglishLayoutEnter(TComponent *sender);
    // The open drop-down of found records; null when none is open.
    TForm *FoundValuesForm() const { return FFoundValues.data(); }

    // Designed controls.
    TPanel *pnlToolbar;
    TPanel *pnlClose;
    TSpeedButton *btnClose;
    TPanel *pnlHead;
    TLabel *lCaption;
    TPanel *pnlBody;
    TLabel *lblReportTitle;
    TPanel *pnlButtons;
    TLabel *lDescription;
    TPanel *Panel1;
    TShape *sHeaderLined;
    TButton *btnRunReport;
    TButton *btnGetSQLWithParametersValues;

    // Written by the constructor.
    double ReportTemplateID;
    int ArchiveMode;
    // Written while the controls are built.
    bool UsesGivenValues = false;
    bool BuildingControls = false;
    QString CallerTableName;
    std::vector<TButtonEditValue> PickEdits;
    std::unique_ptr<QStringList> RecordKeys; // none when the caller gave none
    // "control name=SQL_ID" of each query lookup whose query names other
    // parameters; none until the first.
    std::unique_ptr<QStringList> DependentLookups;
    QString ValuesSummary;
    std::unique_ptr<TMinder> SearchMinder;
    // The template's temporary file, set by the report entry; then the
    // path of the current run's file, without its extension.
    QString WorkFileName;
    // The time the run's files are stamped with.
    std::function<QDateTime()> Clock;
    TdmQB *TemplateModule; // owned as a component
    TdxMemData *ParametersTable = nullptr;
    // The plan the rows were built from.
    TParameterFormPlan Plan;
    TButtonEditLinks ButtonEditLinks;
    // The pick edit whose drop-down or actions menu opened last.
    QPointer<TcxButtonEdit> ActivePickEdit;

private:
    TButtonEditValue *FindPickEdit(const QString &controlName);
    void ClosePickDropDown(TForm *form);
    void RunOnce(TClientStoreQubrix &store, int format, const ParameterValues &values,
                 const QString &templateName, int runOnceForGroup);
    // Format 5: the prepared report of the reply made a protected PDF.
    void ExportPreparedReport(TClientStoreQubrix &store, const QByteArray &reply, const QString &subject,
                              const QString &file);
    void CreateDesignedControls();
    void BuildRow(const TParameterRowPlan &row);
    void AttachLayoutEnter(TControl &control, TLayoutRequest layout);
    void FillLookup(TcxLookupComboBox *lookup, const TParameterRowPlan &row);
    QString SectionName() const;

    TComponent *FDataModule; // not owned
    std::unique_ptr<TParameterLookups> FLookups;
    TSavedValues FSaved;
    QPointer<TForm> FFoundValues; // frees itself when closed
};

} // namespace vorn

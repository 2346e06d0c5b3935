// The editor of one report template ("Редактирование шаблона"): its
// properties, SQL data sets, parameters and roles, its three layouts with
// test data sets that name the template's columns, the run, and the save to
// the server. It lives in the main window's work area and on the bar of open
// forms under its current template id.
#pragma once

#include "ClientStoreQubrix.h"
#include "TableForm.h"
#include "WindowsPanelManager.h"

#include <QString>

#include <deque>
#include <functional>

namespace vorn {

class TControl;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TSpeedButton;
class TdmQB;
class TdxMemData;
class TfrmPlainTextEditor;
class TfrmReportSettings;
class TfrmSQL;
class TfrxReport;

class TfrmReportDesigner : public TTableForm {
    Q_OBJECT
public:
    explicit TfrmReportDesigner(TComponent *owner = nullptr);
    ~TfrmReportDesigner() override;

    TPanel *pnlToolbar;
    TSpeedButton *btnSave;
    TSpeedButton *btnLoad;
    TSpeedButton *btnDesignTemplate;
    TSpeedButton *btnCreateXLSTemplate;
    TSpeedButton *btnSettings;
    TSpeedButton *btnClose;
    // The data-set editor fills it (EmbedDataSetEditor).
    TPanel *pnlBody;
    TPopupMenu *pmReportKind;
    TMenuItem *miExcelTemplateEdit;
    TMenuItem *miFastReportTemplateEdit;
    TMenuItem *miPlaintextTemplateEdit;
    TMenuItem *Jasper1;
    TdmQB *dmQB;
    TfrmReportSettings *frmReportSettings;
    TfrmSQL *frmSQL; // the data-set editor filling pnlBody
    TfrxReport *frMain;

    // The template being edited: -1 until one is prepared, 0 for a new one
    // until its first save, then the server's id.
    double TemplateID() const { return FTemplateID; }
    double CategoryID() const { return FCategoryID; }
    double Revision() const { return FRevision; }
    int ExportFormat() const { return FExportFormat; }
    int RunOnceForGroup() const { return FRunOnceForGroup; }
    int TemplateVersion2() const { return FTemplateVersion2; }
    const QString &TemplateName() const { return FTemplateName; }
    const QString &Description() const { return FDescription; }
    const QString &BaseFileName() const { return FBaseFileName; }
    // The workbook the spreadsheet layout is edited in.
    const QString &WorkbookFileName() const { return FWorkbookFileName; }
    // Unsaved changes; the save button is enabled exactly while they exist.
    bool Modified() const { return FModified; }
    void SetModified(bool modified);

    // Opened only through NewTemplate and EditTemplate.
    void ExecuteWithKey(double key) override;
    void NewTemplate(const QString &baseFileName);
    void EditTemplate(const QString &baseFileName, double categoryId, double templateId);
    bool LoadTemplate(const QString &baseFileName);
    bool EditSettings();
    // True only when the server took every part of the template; otherwise
    // the designer stays modified, so that closing still asks.
    bool SaveTemplate();
    // The key of the bar of open forms: the class name and the current id.
    void GetFormKey(QString &key, double &recordId) const;

    void RebuildReportDataSets();
    // Raises the naming error for an SQL or column name that cannot name a
    // component; what was made until then stays.
    void PrepareTestData();
    void RegisterReportFunctions(TfrxReport &report);

    void FormCloseQuery(TComponent *sender, bool &canClose);
    void FormClose(TComponent *sender, TCloseAction &action);
    void btnSaveClick(TComponent *sender);
    void btnSettingsClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void btnDesignTemplateClick(TComponent *sender);
    void ExcelTemplateEditClick(TComponent *sender);
    void FastReportTemplateEditClick(TComponent *sender);
    void PlaintextTemplateEditClick(TComponent *sender);
    void Jasper1Click(TComponent *sender);
    void btnLoadClick(TComponent *sender);
    void btnCreateXLSTemplateClick(TComponent *sender);

    // What waits on a person, replaceable so that it can be answered
    // without a modal loop: the properties dialog (returns the modal
    // result) and the plain-text layout editor.
    std::function<int(TfrmReportSettings &dialog)> RunSettingsDialog;
    std::function<void(TfrmPlainTextEditor &editor)> RunPlainTextEditor;
    // The data-set editor's side: the text its SQL editor shows, the posting
    // of its grids, and its check of every SQL text before a save on close.
    // Without the editor the SQL text is the current row's as it would be
    // shown, the grids post through the data sets and every text passes.
    std::function<QString()> SqlEditorText;
    std::function<void()> PostEditorGrids;
    std::function<bool()> CheckSQLs;
    // The columns of an SQL's test run; the server's by default.
    std::function<bool(const QString &sql, std::deque<QueryResultField> &columns)> TestSQL;

private:
    void EmbedDataSetEditor();
    void InstallChangeTracking();
    // Takes what the grids' cells hold and posts their rows; false when a
    // cell refuses its text.
    bool TakeTypedCells();
    void NormaliseSqlBeforePost(TdxMemData &sqls);
    QString CurrentSqlText() const;
    // Writes a layout stream to its file unless the file is there already.
    void WriteLayoutIfAbsent(const QString &fileName, const QByteArray &stream) const;
    void ShowFailure(const std::exception &error) const;

    double FTemplateID = -1;
    double FCategoryID = 0;
    double FRevision = 0;
    int FExportFormat = 0;
    int FRunOnceForGroup = 0;
    int FTemplateVersion2 = 0;
    QString FTemplateName;
    QString FDescription;
    QString FBaseFileName;
    QString FWorkbookFileName;
    bool FModified = false;
};

// Opens the designer of a template (0: a new one) in the work panel and on
// the bar of open forms, as the templates list does; when that template is
// open already, its designer is brought forward and null returned. The
// designer's layout files take baseFileName's name (a fresh temporary one
// when empty).
TfrmReportDesigner *OpenReportDesigner(TControl *workPanel, double categoryId, double templateId,
                                       const QString &baseFileName = QString());

} // namespace vorn

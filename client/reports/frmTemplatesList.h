// The list of report templates ("Отчеты"): run a template, and with the
// design right create, edit, delete, export and import them.
#pragma once

#include "TableForm.h"

#include <QVariant>

namespace vorn {

class TDataSource;
class TLabel;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TcxButton;
class TcxGrid;
class TcxGridDBColumn;
class TcxGridDBTableView;
class TcxTextEdit;
class TdxMemData;
class TField;

class TfrmTemplatesList : public TTableForm {
    Q_OBJECT
public:
    explicit TfrmTemplatesList(TComponent *owner = nullptr);
    ~TfrmTemplatesList() override;

    // The rights gate, then the list already open comes forward and this one
    // closes, or this one takes its place on the bar and loads.
    void Execute() override;
    // Reloads, keeping the focused template and the filter.
    void RefreshTemplates();
    // Into the template targetId (above 0) or a new one (-1); true when one
    // was imported.
    bool ImportTemplate(double targetId);
    // Removes what report previews left in the private temporary folder.
    static void DeleteTempFiles();

    // The archive mode of a run from the setting's value (null: no row):
    // "SAVE" 1, "ASK" 2, anything else 0; Latin letters without case.
    static int ArchiveModeOf(const QVariant &setting);
    // The setting "SAVE_REPORT_TO_ARCHIVE", from the cached book when the
    // central data module holds it, else from the server.
    static int ReportArchiveMode();
    // name + extension, with the characters a file name cannot hold made "_".
    static QString ExportFileName(const QString &templateName, const QString &extension);

    TLabel *lblHeader;
    TPanel *pnlButtons;
    TcxButton *btnReport;
    TPanel *pnlTools;
    TcxButton *btnAdd;
    TcxButton *btnEditTemplate;
    TcxButton *cxButton2;
    TcxButton *btnExportTemplate;
    TcxButton *btnImportTemplate;
    TcxTextEdit *edtFilterText;
    TcxButton *btnRefresh;
    TcxButton *btnClose;
    TPopupMenu *pmExportTemplate;
    TMenuItem *mnuExportBin;
    TMenuItem *mnuExportXml;
    TPopupMenu *pmImportTemplate;
    TMenuItem *mnuImportToNew;
    TMenuItem *mnuImportToExisting;
    TcxGrid *grdTemplates;
    TcxGridDBTableView *grdTemplatesView;
    TcxGridDBColumn *grdTemplatesViewQB_Template_ID;
    TcxGridDBColumn *grdTemplatesViewTemplate_Category;
    TcxGridDBColumn *grdTemplatesViewTemplate_Name;
    TcxGridDBColumn *grdTemplatesViewRECORD_CHANGED_AT;
    TdxMemData *mdTemplates;

    void btnReportClick(TComponent *sender);
    void btnAddTemplateClick(TComponent *sender);
    void btnEditTemplateClick(TComponent *sender);
    void btnDelTemplateClick(TComponent *sender);
    void btnExportTemplateClick(TComponent *sender);
    void btnImportTemplateClick(TComponent *sender);
    void mnuExportBinClick(TComponent *sender);
    void mnuExportXmlClick(TComponent *sender);
    void mnuImportToNewClick(TComponent *sender);
    void mnuImportToExistingClick(TComponent *sender);
    void edtFilterTextPropertiesChange(TComponent *sender);
    void mdTemplatesFilterRecord(TdxMemData &dataSet, bool &accept);
    void btnRefreshClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void grdTemplatesViewDblClick(TComponent *sender);
    void FormShow(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);

private:
    void ApplyRights();
    double FocusedTemplateId() const;
    QString SaveFileName(const QString &extension, const QString &filter);

    TDataSource *dsTemplates;
    // Set by the first reload, by Execute or by the first show, whichever
    // comes first: the list loads once when it opens.
    bool FOpened = false;
    // Set once the templates were read: from then on the list reads them
    // again whenever it is brought forward.
    bool FRead = false;
    // The filter's text and the name column it reads, kept for the filter
    // that runs once per row.
    QString FFilterText;
    const TField *FNameField = nullptr; // not owned
};

} // namespace vorn

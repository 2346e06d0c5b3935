// The tables whose rows go to the exchange folder ("Экспортируемые
// таблицы"): the list of Tables_To_Export, the exchange and archive folders,
// and the exports of the description and of the rows changed since each
// table's last export.
#pragma once

#include "DateTime.h"
#include "TableForm.h"

#include <QDateTime>

#include <functional>

namespace vorn {

class TDataSource;
class TLabel;
class TPanel;
class TSpeedButton;
class TcxButtonEdit;
class TcxGrid;
class TcxGridDBTableView;
class TdxMemData;

class TfrmTablesToExport : public TTableForm {
    Q_OBJECT
public:
    explicit TfrmTablesToExport(TComponent *owner = nullptr);
    ~TfrmTablesToExport() override;

    // Brings forward the list already open and closes this one; otherwise
    // registers this one with the bar of open forms and loads the list.
    void Execute() override;

    TPanel *pnlTools;
    TSpeedButton *btnNew;
    TSpeedButton *btnEdit;
    TSpeedButton *btnDelete;
    TSpeedButton *btnExportTable;
    TSpeedButton *btnExportTables;
    TSpeedButton *btnRefresh;
    TSpeedButton *btnClose;
    TPanel *pnlFolders;
    TLabel *lExchangeFolderPath;
    TcxButtonEdit *bdtExchangeFolderPath;
    TLabel *lArchiveFolderPath;
    TcxButtonEdit *bdtArchiveFolderPath;
    TcxGrid *grdExportData;
    TcxGridDBTableView *grdExportDataDBTableView1;
    TdxMemData *mdTablesToExport;
    TdxMemData *mdTmp;

    // The time the file names are made of; the clock unless a test fixes it.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    void btnNewClick(TComponent *sender);
    void btnExportTableClick(TComponent *sender);
    void btnExportTablesClick(TComponent *sender);
    void btnRefreshClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void bdtExchangeFolderPathPropertiesButtonClick(TComponent *sender, int buttonIndex);
    void FormClose(TComponent *sender, TCloseAction &action);

    // True when the reads are done: the description's tables (true) or the
    // current list row's table (false); false when a folder is missing, a
    // read failed or a file could not be written.
    bool ExportTables(bool description);
    // Writes the rows of the table being exported into the exchange folder
    // (a copy into the archive); the latest change or creation date among
    // them, 0 when none. Raises std::runtime_error when the file cannot be
    // written.
    TDateTime WriteExportFile(const QString &fileName, const QString &changeField, TdxMemData &rows,
                              const QString &createField);

    // The "Additional_Condition" of a table's export: the administrator's
    // stored condition and the rows created or changed after the start, on
    // the two date fields (either may be empty).
    static QString ExportCondition(const QString &whereCondition, const QDateTime &start,
                                   const QString &createField, const QString &changeField);

private:
    bool FoldersExist();
    bool ExportCurrentTable();
    // The name of an export file of the table (or the description's table)
    // that neither folder holds yet.
    QString FreeFileName(const QString &prefix) const;
    // Both folders into the settings, as the editors show them.
    void StoreFolders();
    // A click whose tables wrote nothing leaves no description behind: the
    // description's files of the click are taken out of both folders again.
    void RemoveLoneDescription();

    TDataSource *dsTablesToExport;
    // The table whose rows the next file holds; set by the export before it
    // calls the writer.
    QString FTableName;
    double FTableID = 0;
    // What the click under way wrote: the description's files, and whether
    // a table's rows went too.
    QStringList FDescriptionFiles;
    bool FTableWritten = false;
};

} // namespace vorn

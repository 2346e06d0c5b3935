/*
 * Keeps the list of tables to export and writes their rows as files into an exchange folder and an
 * archive folder. Both export buttons first write the tables that describe the database, then the
 * rows of the current list entry or of every entry in turn. Rows come from the store into mdTmp
 * and go out through WriteExportFile, whose latest date becomes the start of that table's next
 * export. FTableName and FTableID must name the table before each write. FDescriptionFiles and
 * FTableWritten last for one click and tell RemoveLoneDescription whether description files were
 * left without any data beside them.
 */
#include "frmTablesToExport.h"

#include "ClientStoreDynoforms.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataFormEngine.h"
#include "DataSource.h"
#include "ExportFile.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "MemData.h"
#include "Packer.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "SystemSettings.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace vorn {

namespace {

// The list table is found by this name each time its ID is needed. The two setting names are the
// keys the folders are stored under, so changing one makes the stored folder unreachable.
const QString ListTable = QStringLiteral("Tables_To_Export");
const QString ExchangeSetting = QStringLiteral("TablesToExportFolder");
const QString ArchiveSetting = QStringLiteral("TablesToExportArchiveFolder");
const QString ErrorCaption = QStringLiteral("Ошибка");

// The stored value itself, past the store's cache: another window may have
// chosen a folder since the cache was filled.
QString StoredFolder(const QString &name)
{
    // The false asks for a read that does not use the cache. Without a settings object the result
    // is an empty path, which FoldersExist later refuses.
    TSystemSettings *settings = SystemSettings();
    return settings ? ReadSettingOrDefault(*settings, name, false) : QString();
}

// The first of the names that the table's description has; exact names, as
// the database keeps them.
QString FirstField(double tableId, std::initializer_list<const char *> names)
{
    // The order of the names is the order of preference. With {"CHANGED_AT", "CHANGE_DATE"} a
    // table that has both gives CHANGED_AT, and one that has neither gives an empty string.
    for (const char *name : names)
        if (GetFieldInfoByName(QLatin1String(name), tableId))
            return QLatin1String(name);
    return {};
}

} // namespace

// Builds the window and attaches its handlers but reads no rows; Execute does that. The grid has
// no columns until the first successful read, because they are made from the fields that arrive.
TfrmTablesToExport::TfrmTablesToExport(TComponent *owner) : TTableForm(owner)
{
    SetName(QStringLiteral("frmTablesToExport"));
    SetCaption(QStringLiteral("Экспортируемые таблицы"));
    resize(900, 520);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    mdTablesToExport = MakeMemData(this, QStringLiteral("mdTablesToExport"));
    mdTmp = MakeMemData(this, QStringLiteral("mdTmp"));
    dsTablesToExport = MakeDataSource(this, QStringLiteral("dsTablesToExport"), mdTablesToExport);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnNew = MakeTool(this, pnlTools, QStringLiteral("btnNew"), QStringLiteral("Добавить"));
    btnEdit = MakeTool(this, pnlTools, QStringLiteral("btnEdit"), QStringLiteral("Изменить"));
    btnDelete = MakeTool(this, pnlTools, QStringLiteral("btnDelete"), QStringLiteral("Удалить"));
    btnExportTable =
        MakeTool(this, pnlTools, QStringLiteral("btnExportTable"), QStringLiteral("Экспортировать выделенную таблицу"));
    btnExportTables =
        MakeTool(this, pnlTools, QStringLiteral("btnExportTables"), QStringLiteral("Экспортировать все таблицы"));
    btnRefresh = MakeTool(this, pnlTools, QStringLiteral("btnRefresh"), QStringLiteral("Обновить"));
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlTools);

    pnlFolders = MakeControl<TPanel>(this, this, QStringLiteral("pnlFolders"));
    auto *folders = new QGridLayout(pnlFolders);
    folders->setContentsMargins(8, 4, 8, 4);
    // Makes one label and editor pair and returns the editor; the label goes out through the
    // reference. The label's name swaps the first three letters for "l", so bdtArchiveFolderPath
    // gets lArchiveFolderPath. Both editors share one button handler, which tells them apart by
    // the sender.
    const auto folderEdit = [&](int line, const QString &name, const QString &caption, TLabel *&label) {
        label = MakeControl<TLabel>(this, pnlFolders, QStringLiteral("l") + name.mid(3));
        label->SetCaption(caption);
        auto *edit = MakeControl<TcxButtonEdit>(this, pnlFolders, name);
        edit->Properties()->OnButtonClick = [this](TComponent *sender, int index) {
            bdtExchangeFolderPathPropertiesButtonClick(sender, index);
        };
        folders->addWidget(label, line, 0);
        folders->addWidget(edit, line, 1);
        return edit;
    };
    bdtExchangeFolderPath = folderEdit(0, QStringLiteral("bdtExchangeFolderPath"),
                                       QStringLiteral("Путь в папку обмена файлами"), lExchangeFolderPath);
    bdtArchiveFolderPath =
        folderEdit(1, QStringLiteral("bdtArchiveFolderPath"), QStringLiteral("Путь в архив"), lArchiveFolderPath);
    folders->setColumnStretch(1, 1);
    layout->addWidget(pnlFolders);

    grdExportDataDBTableView1 = MakeGrid(this, this, grdExportData, QStringLiteral("grdExportData"),
                                         QStringLiteral("grdExportDataDBTableView1"), dsTablesToExport);
    SetPickListOptions(grdExportDataDBTableView1);
    grdExportDataDBTableView1->OptionsBehavior.IncSearch = true;
    layout->addWidget(grdExportData, 1);

    btnNew->OnClick = [this](TComponent *sender) { btnNewClick(sender); };
    // Adding and editing share a handler that looks only at whether the sender is btnEdit. That is
    // why the double click and Enter below pass btnEdit instead of their own sender, which would
    // open a new record.
    btnEdit->OnClick = [this](TComponent *sender) { btnNewClick(sender); };
    btnExportTable->OnClick = [this](TComponent *sender) { btnExportTableClick(sender); };
    btnExportTables->OnClick = [this](TComponent *sender) { btnExportTablesClick(sender); };
    btnRefresh->OnClick = [this](TComponent *sender) { btnRefreshClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    grdExportDataDBTableView1->OnDblClick = [this](TComponent *) { btnNewClick(btnEdit); };
    grdExportDataDBTableView1->OnKeyDown = [this](TComponent *, std::uint16_t &key, TShiftState) {
        // 13 is the Enter key.
        if (key == 13)
            btnNewClick(btnEdit);
    };

    // Brought forward, the list takes the keys at once: Enter opens the row.
    // Brought forward again (by its menu item or its tab), it reads its rows
    // anew: a table renamed in the designer meanwhile shows by its new
    // caption. Its first read is its opening's.
    OnActivate = [this](TComponent *) {
        if (grdExportDataDBTableView1->ColumnCount() > 0)
            btnRefreshClick(btnRefresh);
        grdExportData->setFocus();
    };

    // The texts are set before the change handlers are attached. StoreFolders writes both folders
    // at once, so a call while the first is being filled would store the second one still empty.
    bdtExchangeFolderPath->SetText(StoredFolder(ExchangeSetting));
    bdtArchiveFolderPath->SetText(StoredFolder(ArchiveSetting));
    // A folder typed is kept as one chosen is, once its editor takes it.
    for (TcxButtonEdit *edit : {bdtExchangeFolderPath, bdtArchiveFolderPath})
        edit->Properties()->OnEditValueChanged = [this](TComponent *) { StoreFolders(); };
}

TfrmTablesToExport::~TfrmTablesToExport() = default;

// Shows the list once: if the panel manager already has such a window, that one is activated and
// this one closes without reading anything. Otherwise the window is registered first and then
// filled. Without a manager it is just filled.
void TfrmTablesToExport::Execute()
{
    if (WindowsPanelManager) {
        if (WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmTablesToExport"), QString(), 0, false)) {
            Close();
            return;
        }
        WindowsPanelManager->AddNewForm(this, true, {}, true, 0, {}, false, true);
    }
    btnRefreshClick(btnRefresh);
}

void TfrmTablesToExport::FormClose(TComponent *, TCloseAction &action)
{
    // A folder still being typed when the list closes is kept too.
    for (TcxButtonEdit *edit : {bdtExchangeFolderPath, bdtArchiveFolderPath})
        if (edit->EditModified())
            edit->PostEditValue();
    action = caFree;
}

// Writes both folders whichever one changed, so both editors must hold their real values by then.
// Without a settings object nothing is kept and nothing is said.
void TfrmTablesToExport::StoreFolders()
{
    if (TSystemSettings *settings = SystemSettings()) {
        settings->SetValue(ExchangeSetting, bdtExchangeFolderPath->Text());
        settings->SetValue(ArchiveSetting, bdtArchiveFolderPath->Text());
    }
}

void TfrmTablesToExport::btnCloseClick(TComponent *)
{
    Close();
}

// Reads the list again from the server. The request is packed into a local buffer and names just
// the table, so every row the store returns is taken. If there is no store or the read fails, it
// returns quietly.
void TfrmTablesToExport::btnRefreshClick(TComponent *)
{
    QByteArray text;
    TPacker search(&text);
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(ListTable));
    const std::shared_ptr<TClientStoreDynoforms> store = TClientStoreDynoforms::CurrentInstance();
    if (!store || !store->GetTableData(search, *mdTablesToExport))
        return;
    // Columns are added on the first successful read only; a repeat would add them again on every
    // refresh.
    if (grdExportDataDBTableView1->ColumnCount() == 0)
        AddFieldsToCXGridView(grdExportDataDBTableView1, mdTablesToExport, true, GetTableIDByName(ListTable));
}

// Opens the record form for a list row. Any sender other than btnEdit means a new record, which is
// asked for with key 0. Editing needs a current row, so on an empty list it beeps and stops.
void TfrmTablesToExport::btnNewClick(TComponent *sender)
{
    const bool edit = sender == btnEdit;
    if (edit && mdTablesToExport->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    const QStringList none;
    TMinderHandle minder = NewMinder();
    TOpenTableArgs open;
    open.TableName = ListTable;
    open.RecordKey = edit ? mdTablesToExport->FieldByName(u"Table_To_Export_ID").AsFloat() : 0;
    open.Container = Parent();
    open.DataModule = dmMain;
    // The record form is told which data set it was opened from.
    open.ParentDataSet = mdTablesToExport;
    open.StyleSheet = dmMain ? dmMain->MainGridStyleScheet : nullptr;
    open.HiddenFields = &none;
    open.ReadOnlyFields = &none;
    minder->OpenTable(open);
    // The handle is moved away, so the minder must not be used here after this line.
    HandOverToForm(std::move(minder));
}

// Serves both folder editors. The dialog opens at the folder already entered and takes its title
// from the matching label. A cancelled dialog returns an empty list and leaves the text and the
// stored value as they were.
void TfrmTablesToExport::bdtExchangeFolderPathPropertiesButtonClick(TComponent *sender, int)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    if (!edit)
        return;
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Folder;
    dialog.Caption = edit == bdtArchiveFolderPath ? lArchiveFolderPath->Caption() : lExchangeFolderPath->Caption();
    dialog.FileName = edit->Text();
    const QStringList chosen = UiPort().FileDialog(dialog);
    if (chosen.isEmpty())
        return;
    edit->SetText(chosen.first());
    // Stored outright, so keeping a chosen folder does not depend on whether SetText raises the
    // change event.
    StoreFolders();
}

// Both paths must be existing folders; a path to a file is refused as well. The exchange folder is
// checked first and the first failure ends the check, so a person sees one message at a time.
bool TfrmTablesToExport::FoldersExist()
{
    const auto exists = [](const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    if (!exists(bdtExchangeFolderPath->Text())) {
        UiPort().MessageBox(QStringLiteral("Путь в папку обмена файлами не найден, укажите правильный путь."),
                            ErrorCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!exists(bdtArchiveFolderPath->Text())) {
        UiPort().MessageBox(QStringLiteral("Путь в архив не найден, укажите правильный путь."), ErrorCaption,
                            MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// The same name is used in both folders, so it has to be unused in both. The first try has no
// number: prefix_stamp.xml, then prefix_stamp_2.xml, prefix_stamp_3.xml and so on until one is
// free.
QString TfrmTablesToExport::FreeFileName(const QString &prefix) const
{
    // Named by the clock's second; an export of the same second has the name
    // already, and its files stay as they are: this one's gets a number.
    const QString stem = prefix + u'_' + Now().toString(QStringLiteral("yyMMddHHmmss"));
    for (int number = 1;; ++number) {
        const QString name =
            stem + (number > 1 ? u'_' + QString::number(number) : QString()) + QStringLiteral(".xml");
        if (!QFileInfo::exists(QDir(bdtExchangeFolderPath->Text()).filePath(name))
            && !QFileInfo::exists(QDir(bdtArchiveFolderPath->Text()).filePath(name)))
            return name;
    }
}

// Fills the target from the folder editors and from FTableName and FTableID, so the caller sets
// those two first. The result is the latest date among the rows written. Failures come as
// exceptions, which both callers catch and show.
TDateTime TfrmTablesToExport::WriteExportFile(const QString &fileName, const QString &changeField, TdxMemData &rows,
                                              const QString &createField)
{
    TExportFileTarget target;
    target.ExchangeFolder = bdtExchangeFolderPath->Text();
    target.ArchiveFolder = bdtArchiveFolderPath->Text();
    target.FileName = fileName;
    target.TableName = FTableName;
    target.TableID = FTableID;
    target.ChangeField = changeField;
    target.CreateField = createField;
    // The namespace is needed: inside the class the plain name finds this method first and hides
    // the free function.
    return vorn::WriteExportFile(target, rows);
}

// Joins the list row's own condition with a limit on dates. With both columns known, the limit
// takes rows created or changed after the start; with one known, it tests just that column; with
// none, only the row's own condition remains. Columns are named through the alias tab99, which the
// query receiving this text has to define.
QString TfrmTablesToExport::ExportCondition(const QString &whereCondition, const QDateTime &start,
                                            const QString &createField, const QString &changeField)
{
    QString condition = whereCondition;
    // No start date means the table has no earlier export to continue from, so no date limit is
    // added.
    if (!start.isValid())
        return condition;
    // The start goes in as digits only, whatever the locale: the text is SQL.
    const QString since = QStringLiteral("TO_DATE('%1','dd.mm.yyyy hh24:mi:ss')")
                              .arg(start.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    QString dates;
    // %2 stands twice for the same start. The comparison is strict, so a row dated exactly at the
    // start is not taken again. A table whose only date column is RECORD_CHANGED_AT has it in both
    // roles, and the two halves are then the same test.
    if (!createField.isEmpty() && !changeField.isEmpty())
        dates = QStringLiteral("(tab99.%1 > %2 OR tab99.%3 > %2)").arg(createField, since, changeField);
    else if (!createField.isEmpty() || !changeField.isEmpty())
        dates = QStringLiteral("tab99.%1 > %2").arg(createField.isEmpty() ? changeField : createField, since);
    if (dates.isEmpty())
        return condition;
    // An empty condition of the row must not leave a leading AND, which would break the SQL.
    return condition.isEmpty() ? dates : condition + QStringLiteral(" AND ") + dates;
}

// With true it writes the three description tables, with false the list's current row. False as a
// result means a failure that should stop the run; having nothing to export still gives true.
bool TfrmTablesToExport::ExportTables(bool description)
{
    if (!FoldersExist())
        return false;
    const std::shared_ptr<TClientStoreDynoforms> store = TClientStoreDynoforms::CurrentInstance();
    if (!store)
        return false;
    if (!description)
        return ExportCurrentTable();
    // The member name and ID are set at the start of each round because both the file name and
    // WriteExportFile depend on them. One failure ends the loop, and files of earlier rounds stay
    // noted in FDescriptionFiles.
    for (const char *name : {"TABLES", "TABLES_FIELDS", "TABLES_REFERENCES"}) {
        FTableName = QLatin1String(name);
        FTableID = GetTableIDByName(FTableName);
        const QString fileName = FreeFileName(FTableName);
        QByteArray text;
        TPacker search(&text);
        search.AddDouble(QStringLiteral("Search_In_Table_ID"), FTableID);
        if (!store->GetTableData(search, *mdTmp))
            return false;
        try {
            // The description goes out whole, with no date columns, and the returned date is not
            // needed since these tables have no start date to move on. A file is noted only after
            // its write succeeded.
            WriteExportFile(fileName, QString(), *mdTmp, QString());
            FDescriptionFiles << fileName;
        } catch (const std::exception &error) {
            UiPort().MessageBox(QString::fromStdString(error.what()), ErrorCaption, MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return true;
}

// Exports the current list row in a fixed order: read the rows, write the file, save the new start
// date on the server, then show it in the list. The date moves only after the file exists; the
// other way round, a failed write would make the next export skip those rows.
bool TfrmTablesToExport::ExportCurrentTable()
{
    if (mdTablesToExport->IsEmpty())
        return true;
    // Taken before anything else runs, as this key identifies the list row both in the update sent
    // to the server and in the later Locate.
    const double listId = mdTablesToExport->FieldByName(u"Table_To_Export_ID").AsFloat();
    const double tableId = mdTablesToExport->FieldByName(u"Table_ID").AsFloat();
    const QVariant from = mdTablesToExport->FieldByName(u"Export_Changes_From_Date").Value();
    // A null date becomes an invalid QDateTime, which ExportCondition reads as no limit.
    const QDateTime start = from.isNull() ? QDateTime() : from.toDateTime();
    const QString changeField = FirstField(tableId, {"RECORD_CHANGED_AT", "CHANGED_AT", "CHANGE_DATE"});
    // RECORD_CHANGED_AT comes last as a fallback, so a table without any creation column can still
    // be limited by date.
    QString createField =
        FirstField(tableId, {"RECORD_CREATED_AT", "CREATED_AT", "CREATE_DATE", "INPUT_DATE", "RECORD_CHANGED_AT"});
    const QString condition = ExportCondition(mdTablesToExport->FieldByName(u"Where_Condition").AsString(), start,
                                              createField, changeField);

    QByteArray text;
    TPacker search(&text);
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    // The condition is sent only when there is one; otherwise the request asks for the whole
    // table.
    if (!condition.isEmpty())
        search.AddString(QStringLiteral("Additional_Condition"), condition);
    const std::shared_ptr<TClientStoreDynoforms> store = TClientStoreDynoforms::CurrentInstance();
    if (!store || !store->GetTableData(search, *mdTmp))
        return false;
    // No matching rows is a normal outcome: no file is written and the start date stays where it
    // was.
    if (mdTmp->IsEmpty())
        return true;

    FTableName = GetTableNameByID(tableId);
    FTableID = tableId;
    // Data files are named by the table's number, while the description files above carry the
    // table's name.
    const QString fileName = FreeFileName(FormatFloatGeneral(tableId));
    TDateTime latest = 0;
    try {
        latest = WriteExportFile(fileName, changeField, *mdTmp, createField);
        // Set right after the first successful write and not cleared until the next click. From
        // here on the description files are kept, even if a later table fails.
        FTableWritten = true;
    } catch (const std::exception &error) {
        UiPort().MessageBox(QString::fromStdString(error.what()), ErrorCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    // The date is a count of days, and a value this close to zero means the rows gave no usable
    // date. The stored start date is then left alone.
    if (latest <= 0.1)
        return true;

    // The server first: a list row showing a date the server never took
    // would hide that the next export repeats these rows.
    QByteArray update;
    {
        // The inner block ends the packer's life before its bytes are sent, so the buffer is
        // complete and no longer being written to when the store gets it.
        TPacker packer(&update);
        packer.AddDouble(QStringLiteral("Set_In_Table_ID"), GetTableIDByName(ListTable));
        packer.AddDouble(QStringLiteral("Table_To_Export_ID"), listId);
        packer.AddDateTime(QStringLiteral("Export_Changes_From_Date"), latest);
        packer.GetPacket();
    }
    if (!store->SetTableRecords(update, false)) {
        UiPort().MessageBox(QStringLiteral("Дата последнего экспорта таблицы %1 не сохранена на сервере: "
                                           "следующий экспорт повторит эти записи.")
                                .arg(FTableName),
                            ErrorCaption, MB_OK | MB_ICONERROR);
        // Still a success for the run: the file is written, so a full export goes on with the next
        // table.
        return true;
    }
    // Updates the row in place, without reading the list again. Locate makes sure the edit lands
    // on the row with this key, and the day count is turned into a date and time for the field.
    if (mdTablesToExport->Locate(QStringLiteral("Table_To_Export_ID"), listId)) {
        mdTablesToExport->Edit();
        mdTablesToExport->FieldByName(u"Export_Changes_From_Date").SetValue(DateTimeFromDays(latest));
        mdTablesToExport->Post();
    }
    return true;
}

// Both exports write into the same two folders: a missing one is said once
// for the click, not once by each export.
void TfrmTablesToExport::btnExportTableClick(TComponent *)
{
    if (!FoldersExist())
        return;
    // Cleared for each click, so files of an earlier export can't be taken for this one's and
    // removed.
    FDescriptionFiles.clear();
    FTableWritten = false;
    // The table is tried only if the description went out. After a failure of either, the
    // description files are taken back unless data was written.
    if (!ExportTables(true) || !ExportTables(false))
        RemoveLoneDescription();
}

void TfrmTablesToExport::btnExportTablesClick(TComponent *)
{
    if (!FoldersExist())
        return;
    FDescriptionFiles.clear();
    FTableWritten = false;
    if (!ExportTables(true)) {
        RemoveLoneDescription();
        return;
    }
    // ExportCurrentTable works on the current row, so each row is made current first. The first
    // failure ends the run: tables already exported keep their files and new dates, and the rest
    // are not tried.
    for (int row = 0; row < mdTablesToExport->RecordCount(); ++row) {
        mdTablesToExport->SetCurrentRow(row);
        if (!ExportTables(false)) {
            RemoveLoneDescription();
            return;
        }
    }
    // Reached only after a full pass; it shows the new start dates as the server holds them.
    btnRefreshClick(btnRefresh);
}

// Takes back the description files of this click when no table's rows were written with them. Each
// name is tried in both folders, and a file that is absent is simply passed over. Once
// FTableWritten is set nothing is removed, because the data files need their description.
void TfrmTablesToExport::RemoveLoneDescription()
{
    if (FTableWritten)
        return;
    for (const QString &folder : {bdtExchangeFolderPath->Text(), bdtArchiveFolderPath->Text()})
        for (const QString &file : std::as_const(FDescriptionFiles))
            QFile::remove(QDir(folder).filePath(file));
    FDescriptionFiles.clear();
}

} // namespace vorn

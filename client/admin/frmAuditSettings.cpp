/*
 * Lets an administrator choose which tables and fields are audited, stores the choices and has the
 * audit triggers generated anew. FormShow loads the settings into mdAuditSettings and a copy of
 * the table list into mdTables; moving through that list refills mdTablesFields with the current
 * table's fields. Ticks change rows of mdAuditSettings alone, and nothing reaches the server
 * before btnMySaveClick. There a row's two ids tell what to do: a setting id of -1 means not
 * stored yet, a field id of -1 means to be deleted, and both together mean nothing to send.
 */
#include "frmAuditSettings.h"

#include "ClientStoreDynoforms.h"
#include "ClientStoreQubrix.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "Grid.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QFile>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace vorn {

namespace {

const QString AuditTable = QStringLiteral("AUDIT_SETTINGS");
const QString TableIdField = QStringLiteral("Table_ID");
const QString FieldIdField = QStringLiteral("Table_Field_ID");
const QString SettingIdField = QStringLiteral("Audit_Setting_ID");
const QString LoggingField = QStringLiteral("Logging_Bool");
// Table_Field_ID and Audit_Setting_ID of a row marked for deletion, and of
// a row not stored yet.
constexpr double Marked = -1;
const QString BlockFailed =
    QStringLiteral("Настройки аудита сохранены, но триггера аудита сгенерировать не удалось!");

// Rows come and go with the tables' descriptions, never by the grid.
TcxGridDBTableView *MakeView(TfrmAuditSettings *form, TcxGrid *&grid, const QString &gridName,
                             const QString &viewName, TDataSource *source)
{
    auto *view = MakeGrid(form, form, grid, gridName, viewName, source);
    view->OptionsData.Inserting = false;
    view->OptionsData.Deleting = false;
    return view;
}

// The row of the settings with that table and field (null: the table's own
// row); -1 when there is none.
int FindSetting(const TdxMemData &settings, double tableId, const QVariant &fieldId)
{
    // Rows are counted from 0 here. Null and a number are matched apart, so a field's id can't hit
    // the table's own row. Given Marked as the field, the search finds the table's first row
    // marked for deletion.
    if (!settings.Active())
        return -1;
    const TField *table = settings.FindField(TableIdField);
    const TField *field = settings.FindField(FieldIdField);
    if (!table || !field)
        return -1;
    for (int row = 0; row < settings.RecordCount(); ++row) {
        if (settings.RowIsNull(row, *table) || settings.RowFloat(row, *table) != tableId)
            continue;
        if (fieldId.isNull()
                ? settings.RowIsNull(row, *field)
                : !settings.RowIsNull(row, *field) && settings.RowFloat(row, *field) == fieldId.toDouble())
            return row;
    }
    return -1;
}

// Sets one value of a row of the settings and posts it.
void SetSettingValue(TdxMemData &settings, int row, const QString &fieldName, const QVariant &value)
{
    // Record numbers start at 1 while the row index starts at 0. The call moves the cursor of the
    // settings and leaves it on this row.
    settings.SetRecNo(row + 1);
    settings.Edit();
    settings.FieldByName(fieldName).SetValue(value);
    settings.Post();
}

} // namespace

TfrmAuditSettings::TfrmAuditSettings(TComponent *owner, TComponent *dataModule)
    : TForm(owner), FModule(dataModule)
{
    SetName(QStringLiteral("frmAuditSettings"));
    SetCaption(QStringLiteral("Настройки аудита"));
    resize(900, 560);
    OnShow = [this](TComponent *sender) { FormShow(sender); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    mdTables = MakeMemData(this, QStringLiteral("mdTables"));
    mdTablesFields = MakeMemData(this, QStringLiteral("mdTablesFields"));
    // These columns are made by hand because the rows are put together in mdTablesAfterScroll. The
    // other two data sets get their columns when they are loaded.
    mdTablesFields->CreateField(QStringLiteral("Field_Name"), ftString, 255);
    mdTablesFields->CreateField(FieldIdField, ftFloat);
    mdTablesFields->CreateField(QStringLiteral("Field_Caption"), ftString, 255);
    mdTablesFields->CreateField(LoggingField, ftSmallint);
    mdTablesFields->CreateField(TableIdField, ftFloat);
    // This is the way a tick gets from the grid into the settings: the toggle posts the row, and
    // the handler carries the change over to mdAuditSettings.
    mdTablesFields->AfterPost = [this](TdxMemData &dataSet) { mdTablesFieldsAfterPost(dataSet); };
    mdAuditSettings = MakeMemData(this, QStringLiteral("mdAuditSettings"));
    dsTables = MakeDataSource(this, QStringLiteral("dsTables"), mdTables);
    dsTablesFields = MakeDataSource(this, QStringLiteral("dsTablesFields"), mdTablesFields);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnMySave = MakeTool(this, pnlTools, QStringLiteral("btnMySave"), QStringLiteral("Сохранить"));
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlTools);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter, 1);

    grdTablesDBTableView1 = MakeView(this, grdTables, QStringLiteral("grdTables"),
                                     QStringLiteral("grdTablesDBTableView1"), dsTables);
    grdTablesDBTableView1->OptionsData.Editing = false;
    grdTablesDBTableView1->OptionsSelection.CellSelect = false;
    AddColumn(grdTablesDBTableView1, QStringLiteral("TABLE_CAPTION"), QStringLiteral("Название"), 170);
    AddColumn(grdTablesDBTableView1, QStringLiteral("TABLE_NAME"), QStringLiteral("Таблица"), 150);
    // The list must be the splitter's first child and the fields its second: FitTablesList reaches
    // the splitter as the grid's parent and takes sizes[0] for the list.
    splitter->addWidget(grdTables);

    auto *fieldsSide = new QWidget(splitter);
    auto *fieldsLayout = new QVBoxLayout(fieldsSide);
    fieldsLayout->setContentsMargins(4, 4, 0, 0);
    chkLogInsertDelete = MakeControl<TCheckBox>(this, this, QStringLiteral("chkLogInsertDelete"));
    chkLogInsertDelete->SetCaption(QStringLiteral("Вести аудит добавления/удаления записей"));
    fieldsLayout->addWidget(chkLogInsertDelete);
    grdTablesFieldsDBTableView1 = MakeView(this, grdTablesFields, QStringLiteral("grdTablesFields"),
                                           QStringLiteral("grdTablesFieldsDBTableView1"), dsTablesFields);
    // The grid edits no text in place: only the check box column changes,
    // and a toggle is posted at once.
    AddColumn(grdTablesFieldsDBTableView1, QStringLiteral("Field_Caption"), QStringLiteral("Название поля"),
              180);
    AddColumn(grdTablesFieldsDBTableView1, QStringLiteral("Field_Name"), QStringLiteral("Поле"), 150);
    // The column holds 1 or 0, worked out from the settings when the rows are filled; it is not
    // stored under this name.
    AddColumn(grdTablesFieldsDBTableView1, LoggingField, QStringLiteral("Аудит"), 90)
        ->SetPropertiesClass<TcxCheckBoxProperties>();
    fieldsLayout->addWidget(grdTablesFields, 1);
    splitter->addWidget(fieldsSide);
    // The table list keeps its width; the fields take what the window gains.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Starting widths only; once the tables are loaded, FitTablesList may widen the list at the
    // cost of the fields.
    splitter->setSizes({340, 460});

    chkLogInsertDelete->OnClick = [this](TComponent *sender) { chkLogInsertDeleteClick(sender); };
    btnMySave->OnClick = [this](TComponent *sender) { btnMySaveClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
}

TfrmAuditSettings::~TfrmAuditSettings()
{
    // The rows go with the form; no handler may run on a half-freed form.
    mdTables->AfterScroll = nullptr;
    mdTablesFields->AfterPost = nullptr;
}

// Returns the whole script as one text, which btnMySaveClick hands over in a single query. The
// path names a resource built into the program, so a failure to open it is thrown as a logic error
// and not reported as a user's mistake.
QString TfrmAuditSettings::AuditTriggersScript()
{
    QFile file(QStringLiteral(":/admin/AuditTriggers.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("The audit trigger block is missing from the program's resources");
    return QString::fromUtf8(file.readAll());
}

// Looks in the module given to the constructor, or in dmMain when none was given. A table that
// exists but is closed also comes back as null, so callers need just one test before reading. The
// table remains the module's.
TdxMemData *TfrmAuditSettings::ModuleTable(const QString &name) const
{
    TComponent *module = FModule ? FModule : dmMain;
    auto *table = module ? module->FindComponent<TdxMemData>(name) : nullptr;
    return table && table->Active() ? table : nullptr;
}

// Finds the id under which the settings table itself is described, since requests to the server
// name their table by id. The name is compared without regard to case. When the result is false,
// tableId is left as it was.
bool TfrmAuditSettings::AuditSettingsTableID(double &tableId) const
{
    TdxMemData *tables = ModuleTable(QStringLiteral("mddirTABLES"));
    const TField *name = tables ? tables->FindField(u"Table_Name") : nullptr;
    const TField *id = tables ? tables->FindField(TableIdField) : nullptr;
    if (!name || !id)
        return false;
    for (int row = 0; row < tables->RecordCount(); ++row)
        if (tables->RowText(row, *name).compare(AuditTable, Qt::CaseInsensitive) == 0) {
            tableId = tables->RowFloat(row, *id);
            return true;
        }
    return false;
}

// Reads into mdAuditSettings, the same rows that hold the user's choices, so it must not be called
// while there are choices still to be saved. The result is false when there is no store or the
// store reports failure.
bool TfrmAuditSettings::ReadAuditSettings(double auditTableId, bool formMode)
{
    QByteArray text;
    TPacker request(&text);
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), auditTableId);
    // Every other reader of the form's rows sends the key as a Double; a
    // server that reads it by type must find it so here too.
    if (formMode)
        request.AddDouble(QStringLiteral("FORM_MODE"), 1);
    const std::shared_ptr<TClientStoreDynoforms> store = TClientStoreDynoforms::CurrentInstance();
    return store && store->GetTableData(request, *mdAuditSettings);
}

void TfrmAuditSettings::FormShow(TComponent *)
{
    // Showing the form again keeps the loaded rows and any choices not saved yet. After a failed
    // load mdTables is still closed, so the next show tries again.
    if (mdTables->Active() && !mdTables->IsEmpty())
        return;
    TdxMemData *tables = ModuleTable(QStringLiteral("mddirTABLES"));
    double auditTableId = 0;
    // The order matters: the second call supplies the id that the third one sends. The settings
    // must also be read before the tables are shown, because mdTablesAfterScroll looks the ticks
    // up in them.
    if (!tables || !AuditSettingsTableID(auditTableId) || !ReadAuditSettings(auditTableId, true)) {
        UiPort().Beep();
        return;
    }
    {
        TQuietDataSet quiet(*mdTables);
        // The columns are copied from the module's table before opening, then the rows. With a
        // copy, scrolling in this form doesn't move the module's own cursor.
        StructToFields(FieldsToStruct(*tables), *mdTables);
        mdTables->Open();
        mdTables->LoadFromDataSet(*tables);
    }
    mdTables->First();
    FitTablesList();
    // Attached after the loading and the move to the first row, so that neither runs the handler.
    mdTables->AfterScroll = [this](TdxMemData &dataSet) { mdTablesAfterScroll(dataSet); };
    // The first table's fields show at once, not only after a move to
    // another table and back.
    mdTablesAfterScroll(*mdTables);
}

// The tables' names are long ("ACCEPT_ACTION_CONDITIONS") and all that
// tells one table from another: the columns fit the rows, and the list
// takes the room they need from the fields beside it.
void TfrmAuditSettings::FitTablesList()
{
    grdTablesDBTableView1->ApplyBestFit(nullptr);
    auto *splitter = qobject_cast<QSplitter *>(grdTables->parentWidget());
    if (!splitter || splitter->count() < 2)
        return;
    QTableView *table = grdTablesDBTableView1->Table();
    // The room needed is the frame on both sides, the scroll bar and a small margin, plus the
    // widths of the visible columns added below.
    int needed = 2 * table->frameWidth() + table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    for (int i = 0; i < grdTablesDBTableView1->ColumnCount(); ++i)
        if (grdTablesDBTableView1->Columns(i)->Visible())
            needed += grdTablesDBTableView1->Columns(i)->Width();
    QList<int> sizes = splitter->sizes();
    const int total = sizes[0] + sizes[1];
    // A list already wide enough is left alone, and so is a splitter that has no width to share
    // out yet.
    if (sizes[0] >= needed || total <= 0)
        return;
    // The fields keep room for their own three columns.
    sizes[0] = std::min(needed, std::max(total - 360, sizes[0]));
    sizes[1] = total - sizes[0];
    splitter->setSizes(sizes);
}

bool TfrmAuditSettings::HasUnsavedChoices()
{
    // A row still being edited is posted first, so that mdTablesFieldsAfterPost carries its tick
    // into the settings; otherwise the search below would miss it. The call can therefore change
    // data, despite its name.
    if (mdTablesFields->Active()
        && (mdTablesFields->State() == dsEdit || mdTablesFields->State() == dsInsert))
        mdTablesFields->Post();
    if (!mdAuditSettings->Active())
        return false;
    const TField &settingId = mdAuditSettings->FieldByName(SettingIdField);
    const TField &fieldId = mdAuditSettings->FieldByName(FieldIdField);
    for (int row = 0; row < mdAuditSettings->RecordCount(); ++row) {
        // Setting id 42 with field 7 is stored and wanted: nothing to do. 42 with -1 is a deletion
        // to send, -1 with 7 a new row to send, and -1 with -1 a new row given up again before any
        // save.
        const bool stored = !mdAuditSettings->RowIsNull(row, settingId)
                            && mdAuditSettings->RowFloat(row, settingId) != Marked;
        const bool marked =
            !mdAuditSettings->RowIsNull(row, fieldId) && mdAuditSettings->RowFloat(row, fieldId) == Marked;
        // A new row, or a stored one to delete: what the save would send.
        if (stored == marked)
            return true;
    }
    return false;
}

void TfrmAuditSettings::FormClose(TComponent *, TCloseAction &action)
{
    // Closing is the answer unless something below changes it: with no unsaved choices, or after
    // No, the form is freed.
    action = caFree;
    if (!HasUnsavedChoices())
        return;
    const int answer =
        UiPort().MessageBox(GetLangText(QStringLiteral("data_changed_can_save"), 0),
                            GetLangText(QStringLiteral("attention"), 0), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        return;
    // Yes saves; choices the server did not take keep the form open.
    if (answer == IDYES)
        btnMySaveClick(btnMySave);
    // Cancel comes here without saving. After Yes the rows are checked again, as btnMySaveClick
    // returns nothing to tell success by.
    if (answer != IDYES || HasUnsavedChoices())
        action = caNone;
}

void TfrmAuditSettings::btnCloseClick(TComponent *)
{
    Close();
}

void TfrmAuditSettings::mdTablesAfterScroll(TdxMemData &)
{
    TdxMemData *fields = ModuleTable(QStringLiteral("mddirTABLES_FIELDS"));
    if (!fields) {
        UiPort().Beep();
        return;
    }
    const QVariant current = mdTables->IsEmpty() ? QVariant() : mdTables->FieldByName(TableIdField).Value();
    const double tableId = current.toDouble();
    const TField &table = fields->FieldByName(TableIdField);
    const auto ofTable = [&](int row) {
        return !current.isNull() && !fields->RowIsNull(row, table) && fields->RowFloat(row, table) == tableId;
    };
    // The description keeps each table's fields together and in order.
    int row = 0;
    // Finds the first field of the table; the second loop goes on from there and stops at the
    // first row of another table. Fields of the same table standing further on would not be shown.
    while (row < fields->RecordCount() && !ofTable(row))
        ++row;

    // Reopening drops the fields of the table shown before, also when the new one has none.
    mdTablesFields->Close();
    mdTablesFields->Open();

    // Showing the table's own row is no click on the box.
    const TNotifyEvent click = chkLogInsertDelete->OnClick;
    chkLogInsertDelete->OnClick = nullptr;
    chkLogInsertDelete->SetChecked(!current.isNull()
                                   && FindSetting(*mdAuditSettings, tableId, QVariant()) >= 0);
    chkLogInsertDelete->OnClick = click;
    if (current.isNull())
        return;

    const TField &fieldId = fields->FieldByName(FieldIdField);
    const TField &name = fields->FieldByName(u"Field_Name");
    const TField &caption = fields->FieldByName(u"Field_Caption");
    const TField *isVirtual = fields->FindField(u"Virtual_Bool");
    TQuietDataSet quiet(*mdTablesFields);
    for (; row < fields->RecordCount() && ofTable(row); ++row) {
        // Virtual fields can't be chosen for auditing here. If the description has no such column,
        // no field is left out.
        if (isVirtual && fields->RowValue(row, *isVirtual).toInt() != 0)
            continue;
        const QVariant id = fields->RowValue(row, fieldId);
        mdTablesFields->Append();
        mdTablesFields->FieldByName(TableIdField).SetAsFloat(tableId);
        mdTablesFields->FieldByName(FieldIdField).SetValue(id);
        mdTablesFields->FieldByName(u"Field_Name").SetAsString(fields->RowText(row, name));
        mdTablesFields->FieldByName(u"Field_Caption").SetAsString(fields->RowText(row, caption));
        // The tick shows whether the settings hold a row for this field. A row marked for deletion
        // has lost its field id and isn't found, so a tick taken off stays off when the user
        // returns to the table.
        mdTablesFields->FieldByName(LoggingField)
            .SetAsInteger(!id.isNull() && FindSetting(*mdAuditSettings, tableId, id) >= 0 ? 1 : 0);
        mdTablesFields->Post();
    }
    mdTablesFields->First();
}

// Adds a row not stored yet; a null fieldId makes it the table's own row, which stands for the
// logging of inserts and deletes.
void TfrmAuditSettings::AppendSetting(double tableId, const QVariant &fieldId)
{
    mdAuditSettings->Append();
    mdAuditSettings->FieldByName(SettingIdField).SetAsFloat(Marked);
    mdAuditSettings->FieldByName(TableIdField).SetAsFloat(tableId);
    mdAuditSettings->FieldByName(FieldIdField).SetValue(fieldId);
    mdAuditSettings->Post();
}

// Brings the settings in line with the tick just posted. Rows filled in by mdTablesAfterScroll
// agree with the settings already, so posting them changes nothing here.
void TfrmAuditSettings::mdTablesFieldsAfterPost(TdxMemData &dataSet)
{
    if (!mdAuditSettings->Active())
        return;
    const double tableId = dataSet.FieldByName(TableIdField).AsFloat();
    const QVariant fieldId = dataSet.FieldByName(FieldIdField).Value();
    if (fieldId.isNull())
        return;
    const int row = FindSetting(*mdAuditSettings, tableId, fieldId);
    // A tick adds a row only when none exists, which keeps a field from being listed twice. Taking
    // the tick off stored row 42 and setting it again leaves 42 marked and adds a new row; the
    // save then deletes the one and stores the other.
    if (dataSet.FieldByName(LoggingField).AsInteger() == 1) {
        if (row < 0)
            AppendSetting(mdTables->FieldByName(TableIdField).AsFloat(), fieldId);
    } else if (row >= 0) {
        // The mark overwrites the field's id, and the row itself stays. A stored row needs its
        // setting id for the deletion; a new one now has -1 in both and is skipped by the save.
        SetSettingValue(*mdAuditSettings, row, FieldIdField, Marked);
    }
}

void TfrmAuditSettings::chkLogInsertDeleteClick(TComponent *)
{
    // The box can be clicked before anything is loaded or when the table list is empty; there is
    // no table to record the choice for then.
    if (!mdAuditSettings->Active() || !mdTables->Active() || mdTables->IsEmpty())
        return;
    const double tableId = mdTables->FieldByName(TableIdField).AsFloat();
    if (chkLogInsertDelete->Checked()) {
        // A row marked for deletion is taken back rather than a new one
        // added: saved, it comes to the same.
        if (const int marked = FindSetting(*mdAuditSettings, tableId, Marked); marked >= 0)
            SetSettingValue(*mdAuditSettings, marked, FieldIdField, QVariant());
        else
            AppendSetting(tableId, QVariant());
    } else if (const int own = FindSetting(*mdAuditSettings, tableId, QVariant()); own >= 0) {
        // Clearing the box marks the table's own row in the same way as a field's row. If no other
        // row of the table is marked, ticking it again puts the null back and leaves the row as it
        // was.
        SetSettingValue(*mdAuditSettings, own, FieldIdField, Marked);
    }
}

void TfrmAuditSettings::btnMySaveClick(TComponent *)
{
    double auditTableId = 0;
    // Nothing is sent unless the settings table's id is known and the settings were loaded.
    if (!AuditSettingsTableID(auditTableId) || !mdAuditSettings->Active()) {
        UiPort().Beep();
        return;
    }
    const std::shared_ptr<TClientStoreDynoforms> store = TClientStoreDynoforms::CurrentInstance();
    if (!store) {
        UiPort().Beep();
        return;
    }
    mdAuditSettings->First();
    const TField &settingId = mdAuditSettings->FieldByName(SettingIdField);
    const TField &tableId = mdAuditSettings->FieldByName(TableIdField);
    const TField &fieldId = mdAuditSettings->FieldByName(FieldIdField);
    // The rows go out one by one, and the first failure ends the save. Rows already accepted are
    // brought up to date in mdAuditSettings at once, so a second try can go over the whole list
    // again. Edits in the loop change values and remove no row, which keeps the index valid.
    for (int row = 0; row < mdAuditSettings->RecordCount(); ++row) {
        const double id =
            mdAuditSettings->RowIsNull(row, settingId) ? Marked : mdAuditSettings->RowFloat(row, settingId);
        const bool marked =
            !mdAuditSettings->RowIsNull(row, fieldId) && mdAuditSettings->RowFloat(row, fieldId) == Marked;
        // A new row given up before it was stored is unknown to the server, so there is nothing to
        // delete.
        if (marked && id == Marked)
            continue;
        QByteArray packet;
        {
            TPacker request(&packet);
            // A deletion needs just the setting's id. Any other row is sent in full, stored rows
            // that haven't changed included, and a new one goes out with -1 as its id.
            if (marked) {
                request.AddDouble(QStringLiteral("Del_In_Table_Id"), auditTableId);
                request.AddDouble(SettingIdField, id);
            } else {
                request.AddDouble(QStringLiteral("Set_In_Table_Id"), auditTableId);
                request.AddDouble(SettingIdField, id);
                request.AddDouble(TableIdField, mdAuditSettings->RowFloat(row, tableId));
                // The table's own row has no field, which is sent as empty text and not as a
                // number that could be taken for a field's id.
                if (mdAuditSettings->RowIsNull(row, fieldId))
                    request.AddString(FieldIdField, QString());
                else
                    request.AddDouble(FieldIdField, mdAuditSettings->RowFloat(row, fieldId));
            }
            request.GetPacket();
        }
        if (marked) {
            if (!store->DelTableRecord(packet)) {
                UiPort().Beep();
                UiPort().ShowMessage(QStringLiteral("Ошибка при удалении поля из настроек аудита"));
                return;
            }
            // Gone on the server: a save after a later failure sends nothing for it.
            SetSettingValue(*mdAuditSettings, row, SettingIdField, Marked);
            continue;
        }
        if (!store->SetTableRecords(packet, false)) {
            UiPort().Beep();
            return;
        }
        // Stored now: a save after a later failure updates the row rather
        // than storing it twice.
        if (id == Marked) {
            // The answer comes back in the same buffer that carried the request. If it holds an ID
            // of 57, the new row gets 57 as its setting id and counts as stored; without a
            // positive ID it stays new.
            TPacker reply(&packet);
            if (reply.HasParameter(QStringLiteral("ID")) && reply.GetDouble(QStringLiteral("ID")) > 0)
                SetSettingValue(*mdAuditSettings, row, SettingIdField, reply.GetDouble(QStringLiteral("ID")));
        }
    }

    // The block drops every audit trigger before it creates any: when it
    // fails the schema may be left with fewer triggers than the settings
    // ask for, which the administrator must know.
    const std::shared_ptr<TClientStoreQubrix> qubrix = TClientStoreQubrix::CurrentInstance();
    // Reached only when every row has gone through, as each failure above returns first. Without a
    // query store the script isn't even read, and the triggers count as not generated.
    const bool generated =
        qubrix && qubrix->GetQueryResult(AuditTriggersScript(), nullptr, QString(), nullptr);
    // Reads the settings back as the server now holds them, this time without FORM_MODE. The field
    // references taken above are not used past this point.
    if (!ReadAuditSettings(auditTableId, false)) {
        UiPort().Beep();
        // If both steps fail, the message about the triggers is still shown, since the beep alone
        // wouldn't tell of them. If only the reading fails, there is just the beep and no word of
        // success.
        if (!generated)
            UiPort().ShowMessage(BlockFailed);
        return;
    }
    UiPort().ShowMessage(generated ? QStringLiteral("Триггера аудита успешно сгенерированы!") : BlockFailed);
}

} // namespace vorn

/*
 * Lets a person design one database table: its name and key, its fields, its references to other
 * tables and the fields that form a record's short text. ExecuteWithKey() reads the rows into
 * in-memory datasets, and BuildFieldEditors() turns each row of mdFields into a panel of editors,
 * whose change handlers write back through WriteFieldColumn(). A control's name ends in a suffix
 * made from Table_Field_ID, and that suffix ties an editor to its row. Posting drives the rest:
 * mdFieldsBeforePost() normalises and checks a row, mdFieldsAfterPost() builds missing editors and
 * completes new links. btnSaveClick() validates, hands the save to the form engine and then
 * rereads the client's description of the database.
 */
#include "frmTable.h"

#include "ChangesTracer.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "Grid.h"
#include "HookedForm.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Minder.h"
#include "Packer.h"
#include "RecordPreview.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPointer>

#include <cmath>

namespace vorn {

namespace {

const QString Warning = QStringLiteral("Внимание");

// Reads from the current row, so the caller must have placed the cursor first. A column the
// dataset lacks gives an invalid QVariant instead of an error, which matters because a failed read
// can leave a dataset without its columns.
QVariant CellValue(const TdxMemData &table, const char16_t *field)
{
    const TField *f = table.FindField(field);
    return f ? f->Value() : QVariant();
}

QString CellText(const TdxMemData &table, const char16_t *field)
{
    const TField *f = table.FindField(field);
    return f ? f->AsString() : QString();
}

// Null and missing values count as false, and so do "0" and "false" in any letter case. compare()
// returns 0 for equal texts, so its non-zero result means "not the word false": "1" and "True"
// both give true.
bool Flag(const TdxMemData &table, const char16_t *field)
{
    const QVariant value = CellValue(table, field);
    return !value.isNull() && value.toString() != u"0" && value.toString().compare(u"false", Qt::CaseInsensitive);
}

// Reads the rows of one search into the table; false when the store failed.
bool ReadRows(TPacker &search, TdxMemData &target)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    // A missing store counts as a failed read, the same as a store that answers with false.
    const bool read = store && store->GetTableData(search, target);
    // The table is opened even after a failure, so that callers can go on to walk, copy or append
    // to it without testing for a closed dataset.
    if (!target.Active())
        target.Open();
    return read;
}

// One condition takes three parameters that share the field's name as their prefix. For "Table_ID"
// these are Table_ID_Search_Type, Table_ID_Search_Data_Type and Table_ID_Search_Value, so two
// conditions on different fields do not collide in one packet.
void SearchBy(TPacker &packer, const QString &field, double value)
{
    packer.AddInteger(field + QStringLiteral("_Search_Type"), 0);
    packer.AddInteger(field + QStringLiteral("_Search_Data_Type"), 6);
    packer.AddDouble(field + QStringLiteral("_Search_Value"), value);
}

// A copy of the source's fields and rows.
void CopyTable(TdxMemData &source, TdxMemData &target)
{
    // The target's earlier structure and rows are dropped first, so a repeated copy does not add
    // columns to the old ones. It is closed while its fields change and opened again before the
    // first Append().
    target.Close();
    target.DeleteFields();
    target.CreateFieldsFromDataSet(source);
    target.Open();
    for (int row = 0; row < source.RowCount(); ++row) {
        // Values are paired by position, which holds because the target's fields were just created
        // from the source. Both loops start at 1 and leave column 0 to the target itself, hence
        // the shift by one: source field 3 is stored in values[2] and written to target field 3.
        QVariantList values;
        for (int i = 1; i < source.FieldCount(); ++i)
            values << source.RowValue(row, source.Fields(i));
        target.Append();
        for (int i = 1; i < target.FieldCount(); ++i)
            target.Fields(i).SetValue(values[i - 1]);
        target.Post();
    }
    // Appending leaves the cursor on the last row, so callers are handed the table back at its
    // start.
    target.First();
}

// Keeps the rows of the fields that the description links to that table.
void KeepFieldsLinkedTo(TdxMemData &fields, double tableId)
{
    // Without the description or one of its two columns both pointers stay null, the inner loop
    // does not run and no row counts as linked: the result is then an empty list, not an
    // unfiltered one.
    TdxMemData *references = dmMain ? dmMain->mddirTABLES_REFERENCES : nullptr;
    const TField *foreign = references ? references->FindField(u"Foreign_Table_ID") : nullptr;
    const TField *master = references ? references->FindField(u"Master_Field_ID") : nullptr;
    fields.First();
    while (!fields.Eof()) {
        const double fieldId = fields.FieldByName(u"Table_Field_ID").AsFloat();
        bool linked = false;
        // A field is kept when one reference row names it as Master_Field_ID and the wanted table
        // as Foreign_Table_ID. With a reference from field 40 to table 7, a call for table 7 keeps
        // field 40 and drops field 41. Null cells are tested first, so that they are not compared
        // as numbers.
        for (int row = 0; foreign && master && row < references->RowCount() && !linked; ++row)
            linked = !references->RowIsNull(row, *foreign) && references->RowFloat(row, *foreign) == tableId
                     && !references->RowIsNull(row, *master) && references->RowFloat(row, *master) == fieldId;
        // Next() follows a kept row alone. Delete() already makes the following row current, and
        // another step after it would leave that row unchecked.
        if (linked)
            fields.Next();
        else
            fields.Delete();
    }
    fields.First();
}

// Turns null, invalid and non-numeric values into 0. Callers rely on this to treat "no key" and
// "no value" alike, as in the tests against 0 for a new table.
double NumberOf(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? 0 : value.toDouble();
}

// Passes the mouse moves over a field row's panel to the designer.
class TRowHover : public QObject {
public:
    // The form is both the parent and the target. As its QObject child the filter is deleted along
    // with the form, so FForm does not have to be cleared anywhere.
    explicit TRowHover(TfrmTable *form) : QObject(form), FForm(form) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove)
            if (auto *panel = dynamic_cast<TPanel *>(watched)) {
                // The position is relative to the watched panel, which is what pnlFieldMouseMove()
                // compares with the panel's width and height.
                const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
                FForm->pnlFieldMouseMove(panel, at.x(), at.y());
            }
        // Returning false lets the event travel on to the panel, so watching the pointer does not
        // swallow it.
        return false;
    }

private:
    TfrmTable *FForm; // not owned
};

// The texts of a field's row and the described columns of TABLES_FIELDS
// that keep them.
struct TFieldText {
    // Compared with the prefix that FieldOfEditor() takes out of a control's name, so it must
    // match the name exactly, with its trailing underscore.
    const char *Prefix;
    const char16_t *Column;
    // Stored as UTF-8 bytes, so it has to go through QString::fromUtf8() before it is shown.
    const char *Caption;
};
// ApplyRowPlan() uses this list to limit typing and TextRefusal() uses it to check before saving.
// An entry added here therefore takes part in both.
const TFieldText FieldTexts[] = {
    {"edtFieldCaption_", u"Field_Caption", "Название поля"},
    {"edFormat_", u"Field_Format", "Формат поля"},
    {"edDefaultValue_", u"Default_Value", "Значение по умолчанию поля"},
};
const QString TableCaptionName = QStringLiteral("Название таблицы");

// A text typed or pasted into the editor is refused in words when the
// described column cannot keep it, as a record form's editor does.
void KeepAsDescribed(TcxTextEdit &edit, const QString &table, QStringView column, const QString &caption)
{
    // The table is looked up by name in the loaded database description. When nothing is described
    // for the column, the editor keeps the limits it already has.
    const std::optional<TDescribedText> keeping =
        DescribedTextKeeping(GetTableIDByName(table), column.toString());
    if (!keeping)
        return;
    edit.Properties()->SetAnsiText(keeping->Ansi);
    // A described length replaces the editor's earlier one only when it is positive; 0 leaves in
    // place whatever limit was set before this call.
    if (keeping->MaxLength > 0)
        edit.Properties()->SetMaxLength(keeping->MaxLength);
    edit.Properties()->SetFieldCaption(caption);
}

} // namespace

// Builds the controls and connects them, but loads no data: that waits for ExecuteWithKey(), which
// knows the table's key. The handlers are lambdas that capture this, so they may run only while
// the form lives.
TfrmTable::TfrmTable(TComponent *owner) : THookedForm(owner)
{
    SetName(QStringLiteral("frmTable"));
    SetCaption(QStringLiteral("Таблица"));
    resize(1180, 640);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    // Has to come before the wiring below, which dereferences the buttons, grids and datasets.
    PlaceControls();

    Timer = new TTimer(this);
    Timer->SetName(QStringLiteral("Timer"));
    // The pointer is looked at about three times a second, which is often enough for the grids'
    // tool panels to seem to follow it.
    Timer->SetInterval(300);
    Timer->OnTimer = [this](TComponent *sender) { TimerTimer(sender); };
    Timer->SetEnabled(true);

    btnSave->OnClick = [this](TComponent *sender) { btnSaveClick(sender); };
    btnNewField->OnClick = [this](TComponent *sender) { btnNewFieldClick(sender); };
    btnNewRefernce->OnClick = [this](TComponent *sender) { btnNewRefernceClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    // Both editors share one pair of handlers, and both handlers look at edtTABLE_NAME. Passing
    // through the key editor finds the table name unchanged, so the exit handler then does
    // nothing.
    for (TcxTextEdit *edit : {edtTABLE_NAME, edtPRIMARY_KEY_FIELD}) {
        edit->OnEnter = [this](TComponent *sender) { edtTABLE_NAMEEnter(sender); };
        edit->OnExit = [this](TComponent *sender) { edtTABLE_NAMEExit(sender); };
    }
    // One handler serves both grids because it finds the dataset through the grid that sent the
    // event.
    grdChildTables->OnExit = [this](TComponent *sender) { grdChildTablesExit(sender); };
    grdRecordPreviewFields->OnExit = [this](TComponent *sender) { grdChildTablesExit(sender); };
    mdChildTables->BeforePost = [this](TdxMemData &dataSet) { mdChildTablesBeforePost(dataSet); };
    // A posted field gets its row (the first field of a new table among them).
    mdFields->AfterInsert = [this](TdxMemData &dataSet) { mdFieldsAfterInsert(dataSet); };
    mdFields->BeforePost = [this](TdxMemData &dataSet) { mdFieldsBeforePost(dataSet); };
    mdFields->AfterPost = [this](TdxMemData &dataSet) { mdFieldsAfterPost(dataSet); };
    btnMoveTop->OnClick = [this](TComponent *sender) { btnMoveTopClick(sender); };
    btnMoveBottom->OnClick = [this](TComponent *sender) { btnMoveBottomClick(sender); };
    // One handler serves both buttons and tells the direction by comparing the sender with
    // btnMoveDownReference.
    for (TSpeedButton *button : {btnMoveUpReference, btnMoveDownReference})
        button->OnClick = [this](TComponent *sender) { btnMoveUpReferenceClick(sender); };
    btnAddRecordPreviewField->OnClick = [this](TComponent *sender) { btnAddRecordPreviewFieldClick(sender); };
    btnDelRecordPreviewField->OnClick = [this](TComponent *sender) { btnDelRecordPreviewFieldClick(sender); };
    btnMoveUpRecordPreviewField->OnClick = [this](TComponent *sender) { btnMoveUpRecordPreviewFieldClick(sender); };
    btnMoveDownRecordPreviewField->OnClick = [this](TComponent *sender) {
        btnMoveDownRecordPreviewFieldClick(sender);
    };
}

// Disconnects what could still call into the form while its parts are being destroyed. The timer
// goes first, since its handler touches the grids and tool panels.
TfrmTable::~TfrmTable()
{
    Timer->SetEnabled(false);
    // The rows' handlers must not run on a half-freed form.
    mdFields->AfterInsert = nullptr;
    mdFields->BeforePost = nullptr;
    mdFields->AfterPost = nullptr;
    mdChildTables->BeforePost = nullptr;
    PendingReferences.clear();
}

// Opens the designer for one table; a key of 0 or less means a table that is still to be created.
// The order matters: references are read before fields, since building a field's row looks its
// link up in them, and the engine is hooked before the editors are filled and the tracer is set
// up.
void TfrmTable::ExecuteWithKey(double key)
{
    // One designer per table: when a form for this key is already open, it is brought forward and
    // this one closes before it has read anything.
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmTable"), QString(), key, true)) {
        Close();
        return;
    }
    TMinder *minder = FindMinder();
    TableID = key;
    {
        QByteArray text;
        TPacker packer(&text);
        packer.AutoUpdate = false;
        // Names the table to be searched, while SearchBy() adds the condition. The packer is then
        // cleared and used again for the preview fields, so that the conditions on the references
        // do not leak into the second search.
        packer.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("Tables_References")));
        SearchBy(packer, QStringLiteral("Master_Table_ID"), TableID);
        ReadRows(packer, *mdTableReferences);
        // The dependent tables start as a copy of the references and are then thinned out by
        // Reference_Type_ID. The two datasets are separate from here on: an edit in one does not
        // show in the other, and each is traced under its own number.
        CopyTable(*mdTableReferences, *mdChildTables);
        if (mdChildTables->FindField(u"Reference_Type_ID"))
            TdmMain::DeleteRowsWhere(*mdChildTables, QStringLiteral("Reference_Type_ID"), QStringLiteral("1"), true);
        mdChildTables->First();
        packer.Clear();
        packer.AddDouble(QStringLiteral("Search_In_Table_ID"),
                         GetTableIDByName(QStringLiteral("Record_Preview_Fields")));
        SearchBy(packer, QStringLiteral("Table_ID"), TableID);
        ReadRows(packer, *mdRecordPreviewFields);
    }
    // An existing table whose fields did not come would be given a new key
    // field and saved so: corrupt. The designer does not open then.
    if (TableID > 0 && !LoadFields()) {
        Close();
        return;
    }
    if (minder)
        minder->HookForm();
    // The engine binds these editors by name but leaves their filling to
    // the form, as with every designed form.
    if (TPacker *row = minder && TableID > 0 ? minder->RecordPacket() : nullptr) {
        // A parameter that the packet lacks reads as an empty string, so each editor below can be
        // filled without a test of its own.
        const auto text = [row](const char *name) {
            return row->HasParameter(QLatin1String(name)) ? row->GetString(QLatin1String(name)) : QString();
        };
        edtTABLE_NAME->SetText(text("TABLE_NAME"));
        edtTABLE_CAPTION->SetText(text("TABLE_CAPTION"));
        // Its tab names the table, as a record form's names its record: two
        // designers open would both read "Таблица".
        if (!text("TABLE_CAPTION").isEmpty())
            SetCaption(QStringLiteral("Таблица: ") + text("TABLE_CAPTION"));
        edtPRIMARY_KEY_FIELD->SetText(text("PRIMARY_KEY_FIELD"));
        const QString mode = text("LINK_OBJECT_CLASS_ID");
        // An empty text becomes an invalid value, which leaves the choice unset; converting it to
        // a number would have turned "not chosen" into 0.
        dleLINK_OBJECT_CLASS_ID->SetEditValue(mode.isEmpty() ? QVariant() : QVariant(mode.toDouble()));
        chkUSER_CAN_UNION_BOOL->SetChecked(text("USER_CAN_UNION_BOOL") == u"1");
    }
    // The engine answers the preview grid's keys as it answers a record
    // form's; the designer's own keys come first.
    const TKeyEvent engineKeys = vRecordPreviewFields->OnKeyDown;
    vRecordPreviewFields->OnKeyDown = [this, engineKeys](TComponent *sender, std::uint16_t &key, TShiftState shift) {
        vRecordPreviewFieldsKeyDown(sender, key, shift);
        // vRecordPreviewFieldsKeyDown() sets the key to 0 when it has used it, so one key press is
        // not answered twice.
        if (engineKeys && key != 0)
            engineKeys(sender, key, shift);
    };
    edtTABLE_NAME->Properties()->SetMaxLength(29);
    KeepAsDescribed(*edtTABLE_CAPTION, QStringLiteral("TABLES"), u"TABLE_CAPTION", TableCaptionName);
    if (minder) {
        minder->AddManualParameter(QStringLiteral("Table1.ParentTableAlias0"), 5, 0);
        minder->AddManualParameter(QStringLiteral("Table3.ParentTableAlias0"), 5, 0);
    }
    if (TChangesTracer *tracer = Tracer()) {
        // The fields' row editors write into mdFields, whose rows are saved;
        // traced as controls they would go as parameters of their own
        // ("FIELDCAPTION_202"), which no table has.
        for (TComponent *component : std::vector<TComponent *>(Components()))
            if (auto *control = dynamic_cast<TControl *>(component);
                control && FieldOfEditor(control->Name()))
                tracer->RemoveControl(control);
        // The four datasets are registered under the numbers 0 to 3. The references and the
        // dependent tables are rows of the same server table, so they share the table's id and
        // differ by that number.
        tracer->AddDataSet(mdFields, QStringLiteral("Table_Field_ID"), GetTableIDByName(QStringLiteral("Tables_Fields")),
                           0, false);
        const double references = GetTableIDByName(QStringLiteral("Tables_References"));
        tracer->AddDataSet(mdTableReferences, QStringLiteral("Table_Reference_ID"), references, 1, true);
        tracer->AddDataSet(mdChildTables, QStringLiteral("Table_Reference_ID"), references, 2, true);
        tracer->AddDataSet(mdRecordPreviewFields, QStringLiteral("Record_Preview_Field_ID"),
                           GetTableIDByName(QStringLiteral("Record_Preview_Fields")), 3, true);
        // The designer renumbers and fills its rows itself: they go whole.
        for (TdxMemData *rows : {mdFields, mdTableReferences, mdChildTables, mdRecordPreviewFields})
            tracer->SendWholeRows(rows);
        // What the opening filled is no change of the person's.
        if (tracer->Tracing()) {
            // Stopping and starting again under the same record id makes the present contents the
            // new starting point for comparison.
            tracer->StopTracing(false);
            tracer->StartTracing(nullptr, tracer->RecordID());
        }
    }
    // The defaults of a new table are filled in after the tracer has been restarted, so they count
    // as data to send. For an existing table everything was filled before that point.
    if (TableID <= 0) {
        const TNewTableDefaults defaults;
        edtTABLE_NAME->Properties()->SetReadOnly(false);
        edtTABLE_NAME->SetText(defaults.TableName);
        edtPRIMARY_KEY_FIELD->SetText(defaults.PrimaryKeyField);
        edtTABLE_CAPTION->SetText(defaults.TableCaption);
        dleLINK_OBJECT_CLASS_ID->SetEditValue(defaults.LinkObjectClassID);
        // Runs after the table name is set, because the first key field is made from the text of
        // edtTABLE_NAME. An existing table has already had its LoadFields() above, so each opening
        // calls it once.
        LoadFields();
        // With the old name emptied, the handler on the next line sees a changed name and brings
        // the key field and edtPRIMARY_KEY_FIELD into line, as if the person had just left the
        // editor.
        OldTableName.clear();
        edtTABLE_NAMEExit(edtTABLE_NAME);
        // What a new table starts with goes with its save, but nobody typed
        // it: the designer closed untouched asks nothing.
        if (TChangesTracer *tracer = Tracer())
            tracer->SetChanged(false);
    }
    // Read last, once either branch has filled the editor. btnSaveClick() compares the mode with
    // it to learn whether the person changed it.
    LoadedLinkObjectClassID = NumberOf(dleLINK_OBJECT_CLASS_ID->EditValue());
}

// Fills mdFields, derives from it the two lists offered by the lookups and builds one panel per
// row. Returns false only for an existing table whose fields could not be read; for a new table a
// failed read is survivable, since its first field is made here.
bool TfrmTable::LoadFields()
{
    bool read = true;
    {
        QByteArray text;
        TPacker packer(&text);
        packer.AutoUpdate = false;
        packer.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("Tables_Fields")));
        SearchBy(packer, QStringLiteral("Table_ID"), TableID);
        read = ReadRows(packer, *mdFields);
        packer.AddDouble(QStringLiteral("Search_In_Table_ID"),
                         GetTableIDByName(QStringLiteral("TABLES_FIELDS_GROUPS")));
        ReadRows(packer, *mdTableGroups);
    }
    if (!read && TableID > 0) {
        UiPort().MessageBox(QStringLiteral("Не удалось загрузить поля таблицы. Конструктор таблицы будет закрыт."),
                            Warning, MB_OK | MB_ICONERROR);
        return false;
    }
    // Both lists must be ready before the rows are built: RowInput() asks whether they are empty,
    // and the lookups made by ApplyRowPlan() show them. They are copies taken at this moment, so a
    // field added later does not appear in them.
    CopyTable(*mdFields, *mdTableIDFields);
    KeepFieldsLinkedTo(*mdTableIDFields, GetTableIDByName(QStringLiteral("Tables")));
    CopyTable(*mdFields, *mdDataTypeIDFields);
    KeepFieldsLinkedTo(*mdDataTypeIDFields, GetTableIDByName(QStringLiteral("Data_Types")));

    // The panel stays hidden while the rows are added, so that it is not laid out and painted
    // again for each new control.
    pnlFields->SetVisible(false);
    for (mdFields->First(); !mdFields->Eof(); mdFields->Next())
        BuildFieldEditors();
    // A table without fields gets its key field at once. For an existing table this point is
    // reached only after a successful read, so an empty list really means no fields and not a lost
    // reply.
    if (mdFields->IsEmpty()) {
        TChangesTracer *tracer = Tracer();
        const double newId = tracer ? tracer->GetNewID() : TChangesTracer::GetNewID();
        // The datasets' loops start at column 1, so a count of 1 or less means that there are no
        // data columns. They are then derived from the names in NewTableKeyField(): names
        // containing NAME or CAPTION become text of size 100, DEFAULT_VALUE becomes text, the rest
        // become numbers.
        if (mdFields->FieldCount() <= 1) {
            // No reply gave the columns: those of the first field.
            for (const auto &[name, value] : NewTableKeyField(0, 0, QString()))
                mdFields->CreateField(name,
                                      name.contains(u"NAME") || name.contains(u"CAPTION") || name == u"DEFAULT_VALUE"
                                          ? ftWideString
                                          : ftFloat,
                                      name.contains(u"NAME") || name.contains(u"CAPTION") ? 100 : 0);
            mdFields->Open();
        }
        mdFields->Append();
        // Columns that the dataset lacks are skipped, and booleans are stored as 1 or 0, the form
        // in which SetCell() writes flags too.
        for (const auto &[name, value] : NewTableKeyField(newId, TableID, edtTABLE_NAME->Text()))
            if (TField *field = mdFields->FindField(name))
                field->SetValue(value.typeId() == QMetaType::Bool ? QVariant(value.toBool() ? 1 : 0) : value);
        if (TMinder *minder = FindMinder())
            minder->AddManualParameter(QStringLiteral("Tree_Bool"), 7, false);
        // Posting is also what builds the editors of this field: the loop above found no rows, and
        // mdFieldsAfterPost() calls BuildFieldEditors().
        mdFields->Post();
    }
    pnlFields->SetBounds(pnlFields->Left(), pnlFields->Top(), pnlFields->Width(), pnlFields->Height() - 1);
    pnlFields->setMinimumHeight(100);
    const int rows = mdFields->RecordCount();
    // Each row takes 35 pixels below the header, with a minimum of 100 in all. With a header of 30
    // pixels, four rows give 30 + 140 = 170, while one row gives 65 and is raised to 100. The same
    // 35 is used in mdFieldsAfterPost() and in MoveHoveredField().
    pnlFields->setFixedHeight(std::max(100, pnlFieldsHeader->Height() + rows * 35));
    pnlFields->SetVisible(true);
    sb->UpdateScrollRange();
    return true;
}

// Collects what PlanFieldRow() needs to know about the current row of mdFields, so that the
// planning can work on plain values. It may move the cursor of the shared table list, which is why
// BuildFieldEditors() guards that cursor.
TFieldRowInput TfrmTable::RowInput()
{
    TFieldRowInput in;
    in.Table_Field_ID = NumberOf(CellValue(*mdFields, u"Table_Field_ID"));
    in.Field_Order_Number = int(NumberOf(CellValue(*mdFields, u"Field_Order_Number")));
    in.Field_Name = CellText(*mdFields, u"Field_Name");
    in.Field_Caption = CellText(*mdFields, u"Field_Caption");
    in.Data_Type_ID = int(NumberOf(CellValue(*mdFields, u"Data_Type_ID")));
    in.Virtual_Bool = Flag(*mdFields, u"Virtual_Bool");
    in.Visible_Bool = Flag(*mdFields, u"Visible_Bool");
    in.Field_NULLable_Type_ID = CellValue(*mdFields, u"Field_NULLable_Type_ID");
    in.Unique_Level_Percent = CellText(*mdFields, u"Unique_Level_Percent");
    in.Default_Value = CellText(*mdFields, u"Default_Value");
    in.Field_Format = CellText(*mdFields, u"Field_Format");
    in.Table_ID_Field_ID = CellValue(*mdFields, u"Table_ID_Field_ID");
    in.Data_Type_ID_Field_ID = CellValue(*mdFields, u"Data_Type_ID_Field_ID");
    in.HasTableIDFields = !mdTableIDFields->IsEmpty();
    in.HasDataTypeIDFields = !mdDataTypeIDFields->IsEmpty();
    in.HeaderHeight = pnlFieldsHeader->Height();
    in.RowWidth = pnlFieldsHeader->Width();

    // The designer's own references are searched rather than the loaded description, so a link
    // that was added here and not saved yet is found as well.
    const TField *master = mdTableReferences->FindField(u"Master_Field_ID");
    for (int row = 0; master && row < mdTableReferences->RowCount(); ++row) {
        // The first reference whose Master_Field_ID is this field decides; the break at the end of
        // the loop ignores later ones.
        if (mdTableReferences->RowIsNull(row, *master) || mdTableReferences->RowFloat(row, *master) != in.Table_Field_ID)
            continue;
        in.ReferenceTypeID =
            int(NumberOf(mdTableReferences->RowValue(row, mdTableReferences->FieldByName(u"Reference_Type_ID"))));
        const QVariant foreign = mdTableReferences->RowValue(row, mdTableReferences->FieldByName(u"Foreign_Table_ID"));
        TdxMemData *tables = dmMain ? dmMain->mddirTABLES : nullptr;
        // Target stays unset when the reference names no table or one that the shared list does
        // not hold. The type of the reference is filled in either way.
        if (tables && !foreign.isNull() && tables->Locate(QStringLiteral("Table_ID"), foreign.toDouble()))
            in.Target = TLinkTarget{tables->FieldByName(u"Table_ID").AsFloat(), CellText(*tables, u"Table_Name"),
                                    CellText(*tables, u"Primary_Key_Field"),
                                    int(NumberOf(CellValue(*tables, u"Link_Object_Class_ID")))};
        break;
    }
    return in;
}

// Builds the editors for the current row of mdFields. LoadFields() calls it while walking the
// rows, mdFieldsAfterPost() after each post.
void TfrmTable::BuildFieldEditors()
{
    if (!mdFields->Active() || mdFields->IsEmpty())
        return;
    const QString suffix = FieldRowSuffix(NumberOf(CellValue(*mdFields, u"Table_Field_ID")));
    // The panel's name shows whether the row already has its editors. Without this test every
    // change typed into an editor would build a second set, since each change ends in a post.
    if (FindComponent(QStringLiteral("pnlField_") + suffix))
        return;
    // Declared outside the if so that it lives until the end of the method and covers the Locate()
    // in RowInput(). It is optional because the shared list may be absent.
    std::optional<TKeptPlace> kept;
    if (dmMain && dmMain->mddirTABLES)
        kept.emplace(*dmMain->mddirTABLES);
    const TFieldRowPlan plan = PlanFieldRow(RowInput());
    // A problem in the plan is logged and the row is still built from what the plan holds, so the
    // field stays visible in the designer.
    if (!plan.Problem.isEmpty())
        WriteLog(QStringLiteral("TfrmTable.BuildFieldEditors"), plan.Problem, llError);
    ApplyRowPlan(plan);
}

// Creates the controls of one row in the order of the plan. The panel has to be the first of them:
// the others take it as their parent, and the pointer is null until it is made. Values are set
// before handlers are attached, so that filling an editor does not write to mdFields while a post
// or a walk over its rows is going on.
void TfrmTable::ApplyRowPlan(const TFieldRowPlan &plan)
{
    TPanel *panel = nullptr;
    for (const TFieldControlPlan &c : plan.Controls) {
        TControl *control = nullptr;
        switch (c.Kind) {
        case TFieldControlKind::Panel: {
            panel = MakeControl<TPanel>(this, pnlFields, c.Name);
            // Without tracking, Qt reports moves over a widget only while a mouse button is held
            // down, and the move buttons would not appear on hovering.
            panel->setMouseTracking(true);
            // One filter object serves all rows; it is made with the first panel and learns from
            // each event which panel is meant.
            if (!FRowHover)
                FRowHover = new TRowHover(this);
            panel->installEventFilter(FRowHover);
            panel->SetCaption(QString());
            panel->setFrameShape(QFrame::NoFrame);
            panel->SetColor(pnlFields->Color());
            control = panel;
            break;
        }
        case TFieldControlKind::Label: {
            auto *label = MakeControl<TLabel>(this, panel, c.Name);
            label->SetCaption(c.Caption);
            label->adjustSize();
            control = label;
            break;
        }
        case TFieldControlKind::TextEdit: {
            auto *edit = MakeControl<TcxTextEdit>(this, panel, c.Name);
            edit->Properties()->SetMaxLength(c.MaxLength);
            // The plan's length is set first, and a described length then replaces it. Editors
            // whose prefix is not in FieldTexts keep the length from the plan.
            if (const std::optional<TFieldEditorName> field = FieldOfEditor(c.Name))
                for (const TFieldText &text : FieldTexts)
                    if (field->Prefix == QLatin1String(text.Prefix))
                        KeepAsDescribed(*edit, QStringLiteral("TABLES_FIELDS"), text.Column,
                                        QString::fromUtf8(text.Caption));
            edit->SetText(c.Value.toString());
            edit->Properties()->SetReadOnly(c.ReadOnly);
            if (c.Italic) {
                QFont font = edit->font();
                font.setItalic(true);
                edit->setFont(font);
            }
            if (c.ScrollBoxColour)
                edit->SetColor(sb->Color());
            if (c.FontSize) {
                QFont font = edit->font();
                font.setPointSize(c.FontSize);
                edit->setFont(font);
            }
            control = edit;
            break;
        }
        case TFieldControlKind::SpinEdit: {
            auto *spin = MakeControl<TcxSpinEdit>(this, panel, c.Name);
            spin->Properties()->SetMaxValue(c.MaxValue);
            spin->SetEditValue(c.Value);
            control = spin;
            break;
        }
        case TFieldControlKind::CheckBox: {
            auto *check = MakeControl<TcxCheckBox>(this, panel, c.Name);
            check->SetCaption(c.Caption);
            if (c.State == TCheckState::Greyed) {
                // A greyed box needs the third state switched on before it can show it.
                // FieldCheckBoxClick() ignores a box in that state, so an undecided value is not
                // written as yes or no.
                check->setTristate(true);
                check->setCheckState(Qt::PartiallyChecked);
            } else {
                check->SetChecked(c.State == TCheckState::Checked);
            }
            check->Properties()->SetReadOnly(c.ReadOnly);
            if (c.RightJustified)
                check->setLayoutDirection(Qt::RightToLeft);
            control = check;
            break;
        }
        case TFieldControlKind::NumberEdit: {
            auto *number = MakeControl<TcxCurrencyEdit>(this, panel, c.Name);
            number->Properties()->SetDisplayFormat(QString());
            number->SetEditValue(c.Value);
            control = number;
            break;
        }
        case TFieldControlKind::LookupComboBox: {
            auto *lookup = MakeControl<TcxLookupComboBox>(this, panel, c.Name);
            auto *properties = lookup->Properties();
            if (c.Name.startsWith(u"lcDefaultValue_")) {
                auto *source = new TDataSource(this);
                // The list is looked up among the components of dmMain by its name. Cutting off
                // the first five characters leaves the table's own name, as "mddirTABLES" leaves
                // "TABLES"; that is the name shown in the message and used to find the table's id.
                TdxMemData *book = dmMain ? dmMain->FindComponent<TdxMemData>(plan.ListTable) : nullptr;
                if (!book) {
                    UiPort().ShowMessage(QStringLiteral("Lookup ссылка на несправочную таблицу \"%1\"")
                                             .arg(plan.ListTable.mid(5)));
                    // An empty table owned by the form stands in, so the lookup still has a source
                    // and the row can be finished.
                    book = new TdxMemData(this);
                }
                source->SetDataSet(book);
                properties->SetListSource(source);
                properties->SetKeyFieldNames(plan.ListKeyField);
                // Cutting three characters takes the "_ID" off the key's name. For CITY_ID the
                // columns CITY, CITY_ID_text and CITY_Name are tried in that order, and the first
                // one that the list has is shown.
                const QString stem = plan.ListKeyField.left(plan.ListKeyField.size() - 3);
                QString list;
                for (const QString &name : {stem, plan.ListKeyField + QStringLiteral("_text"),
                                            stem + QStringLiteral("_Name")})
                    if (list.isEmpty() && book->FindField(name))
                        list = name;
                if (list.isEmpty() && dmMain && dmMain->mdRECORD_PREVIEW_FIELDS && book->FieldCount() > 1) {
                    const QVariant tableId = dmMain->mddirTABLES
                                                 ? dmMain->mddirTABLES->Lookup(QStringLiteral("Table_Name"),
                                                                               plan.ListTable.mid(5),
                                                                               QStringLiteral("Table_ID"))
                                                 : QVariant();
                    list = GetPreviewFieldNames(*dmMain->mdRECORD_PREVIEW_FIELDS, NumberOf(tableId));
                }
                properties->SetListFieldNames(list);
                // Sorting by the first column is switched on only when there is a column to show.
                properties->SetSortedByFirstColumn(!list.isEmpty());
                lookup->SetEditValue(c.Value);
                properties->OnEditValueChanged = [this](TComponent *sender) {
                    lcDefaultValuePropertiesEditValueChanged(sender);
                };
                lookup->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
                    DefaultValueKeyDown(sender, key, shift);
                };
            } else {
                // The two other lookups choose among the fields of this same table and differ in
                // their list: fields linked to Tables in one, fields linked to Data_Types in the
                // other.
                const bool table = c.Name.startsWith(u"lcTableIDFieldID_");
                properties->SetListSource(table ? dsTableIDFields : dsDataTypeIDFields);
                properties->SetKeyFieldNames(QStringLiteral("Table_Field_ID"));
                properties->SetListFieldNames(QStringLiteral("Field_Caption;Field_Name"));
                properties->SetListHeader(false);
                properties->SetSortedByFirstColumn(c.Sorted);
                lookup->SetEditValue(c.Value);
                if (!table)
                    properties->OnChange = [this](TComponent *sender) { lcDataTypeIDFieldIDPropertiesChange(sender); };
                else if (c.Width == 120)
                    properties->OnEditValueChanged = [this](TComponent *sender) {
                        lcTableIDFieldIDPropertiesChange(sender);
                    };
                else
                    properties->OnChange = [this](TComponent *sender) { lcTableIDFieldIDPropertiesChange(sender); };
            }
            control = lookup;
            break;
        }
        case TFieldControlKind::ButtonEdit: {
            auto *button = MakeControl<TcxButtonEdit>(this, panel, c.Name);
            button->Properties()->SetReadOnly(c.ReadOnly);
            button->Properties()->SetHideCursor(c.HideCursor);
            if (c.Name.startsWith(u"beExpression_")) {
                button->SetText(c.Value.toString());
                button->Properties()->OnButtonClick = [this](TComponent *sender, int index) {
                    beExpressionPropertiesButtonClick(sender, index);
                };
            } else {
                if (plan.DefaultRecordKey) {
                    // The key of the default record is kept in the Tag, while the text shows that
                    // record's short description. beDefaultValuePropertiesButtonClick() sets the
                    // same pair when another record is picked.
                    button->SetTag(qint64(*plan.DefaultRecordKey));
                    try {
                        TdxMemData *tables = dmMain ? dmMain->mddirTABLES : nullptr;
                        // Goes from the field to its reference and on to the linked table. The
                        // lookup of Table_ID by Table_ID is a test of existence: a table missing
                        // from the list gives null, which NumberOf() turns into 0.
                        const QVariant tableId =
                            tables ? tables->Lookup(QStringLiteral("Table_ID"),
                                                    NumberOf(mdTableReferences->Lookup(
                                                        QStringLiteral("Master_Field_ID"),
                                                        FieldIdFromSuffix(plan.Suffix), QStringLiteral("Foreign_Table_ID"))),
                                                    QStringLiteral("Table_ID"))
                                   : QVariant();
                        const QString keyField =
                            tables ? tables->Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Primary_Key_Field"))
                                         .toString()
                                   : QString();
                        button->SetText(LoadRecordPreviewFields(NumberOf(tableId), keyField, *plan.DefaultRecordKey));
                    } catch (const std::exception &error) {
                        WriteLog(QStringLiteral("TfrmTable.BuildFieldEditors"), QString::fromUtf8(error.what()),
                                 llError);
                        button->SetText(QString());
                    }
                }
                button->Properties()->OnButtonClick = [this](TComponent *sender, int index) {
                    beDefaultValuePropertiesButtonClick(sender, index);
                };
                button->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
                    DefaultValueKeyDown(sender, key, shift);
                };
            }
            control = button;
            break;
        }
        }
        // The panel alone is anchored on both sides, so that it widens with the field list. For
        // the other controls a width of 0 in the plan means the natural width and a height of 0
        // means 21 pixels.
        if (c.Kind == TFieldControlKind::Panel) {
            panel->SetBounds(c.Left, c.Top, c.Width, c.Height);
            SetAnchors(panel, akLeft | akTop | akRight);
        } else {
            control->SetBounds(c.Left, c.Top, c.Width ? c.Width : control->Widget()->sizeHint().width(),
                               c.Height ? c.Height : 21);
        }
        control->SetVisible(c.Visible);
        // A box the person ticks tells its change, not a click: on a click
        // alone "Обязательность" and "Видимо" stayed out of the field's row,
        // and so out of the question on closing and out of the save.
        if (auto *check = dynamic_cast<TcxCheckBox *>(control))
            check->Properties()->OnChange = [this](TComponent *sender) { FieldCheckBoxClick(sender); };
    }
    // Attaches a handler if this row has an editor with that prefix. The plan decides which
    // editors a row gets, so a missing one is normal and is passed over.
    const auto on = [this, &plan](const char *prefix, auto handler) {
        if (auto *edit = dynamic_cast<TcxCustomEdit *>(FindComponent(QLatin1String(prefix) + plan.Suffix)))
            handler(edit);
    };
    on("edtFieldCaption_", [this](TcxCustomEdit *edit) {
        edit->Properties()->OnChange = [this](TComponent *sender) { edtFieldCaptionPropertiesChange(sender); };
    });
    on("seUniqueLevelPercent_", [this](TcxCustomEdit *edit) {
        edit->Properties()->OnChange = [this](TComponent *sender) { seUniqueLevelPercentPropertiesChange(sender); };
    });
    on("edFormat_", [this](TcxCustomEdit *edit) {
        edit->Properties()->OnChange = [this](TComponent *sender) { edFormatPropertiesChange(sender); };
    });
    on("edDefaultValue_", [this](TcxCustomEdit *edit) {
        edit->Properties()->OnChange = [this](TComponent *sender) { edDefaultValuePropertiesChange(sender); };
    });
    on("ceDefaultValue_", [this](TcxCustomEdit *edit) {
        edit->Properties()->OnEditValueChanged = [this](TComponent *sender) {
            ceDefaultValuePropertiesEditValueChanged(sender);
        };
    });
}

// Gives the readable text of one record of a linked table, which the button editor shows in place
// of the bare key.
QString TfrmTable::LoadRecordPreviewFields(double tableId, const QString &keyFieldName, double keyValue)
{
    return TSowerReaper(dmMain, nullptr).GetLinkedRecordText(tableId, keyFieldName, keyValue);
}

void TfrmTable::FormClose(TComponent *, TCloseAction &action)
{
    // Closing also frees the form. Code that may lead to closing must not touch the form's members
    // afterwards, as btnSaveClick() takes care of.
    action = caFree;
}

void TfrmTable::btnCloseClick(TComponent *)
{
    Close();
}

// ---- dependent tables, preview fields and saving ----

void TfrmTable::TimerTimer(TComponent *)
{
    // A designer opened for viewing has no save: its panels would change
    // what it cannot save.
    if (!btnSave->Visible())
        return;
    // The test uses the grid's rectangle and not the widget under the pointer, so the tools lying
    // over the grid do not hide themselves when the pointer reaches them. The tools are touched
    // only when the state changes. In a grid 600 pixels wide, tools of 100 pixels start at 600 -
    // 100 - 20 = 480.
    const auto follow = [](QWidget *grid, TPanel *tools) {
        const QPoint at = grid->mapFromGlobal(QCursor::pos());
        const bool inside = at.x() >= 0 && at.x() < grid->width() && at.y() >= 0 && at.y() < grid->height();
        if (tools->Visible() != inside) {
            if (inside)
                tools->SetBounds(grid->width() - tools->Width() - 20, 24, tools->Width(), tools->Height());
            tools->SetVisible(inside);
            tools->raise();
        }
    };
    follow(grdRecordPreviewFields, pnlToolsRecordPreviewFields);
    follow(grdChildTables, pnlToolsReferences);
}

// Leaving a grid posts the row that is still being edited, so that a half-finished edit is not
// left out of the save. For the dependent tables this post also runs mdChildTablesBeforePost().
void TfrmTable::grdChildTablesExit(TComponent *sender)
{
    auto *grid = dynamic_cast<TcxGrid *>(sender);
    TcxGridDBTableView *view = grid ? grid->ActiveView() : nullptr;
    TdxMemData *dataSet = view ? view->DataController().DataSet() : nullptr;
    if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
        dataSet->Post();
}

// A dependent table that is not shown in the parent form has no place in it, so the place and the
// group are emptied before the row is stored. A row that is shown keeps both.
void TfrmTable::mdChildTablesBeforePost(TdxMemData &dataSet)
{
    if (Flag(dataSet, u"Show_In_Parent_Form_Bool"))
        return;
    for (const char16_t *name : {u"Show_Before_Field_ID", u"GROUP_ID"})
        if (TField *field = dataSet.FindField(name); field && !field->IsNull())
            field->Clear();
}

// Finds the nearest order number in use above or below n, or returns -1 when there is none. Gaps
// are stepped over: with the numbers 1, 3 and 7, going down from 3 tries 4, 5 and 6 and returns 7,
// while going up from 3 returns 1. Upwards the search ends at 1, downwards at the greatest number
// in the dataset.
int TfrmTable::FindNextOrderNumber(TdxMemData &dataSet, const QString &fieldName, bool down, int n)
{
    const int max = int(TdmMain::AggregateField(dataSet, fieldName, QString(), QString(), 2));
    TKeptPlace kept(dataSet);
    const TField &field = dataSet.FieldByName(fieldName);
    // Compares texts, so a stored number matches only when it reads exactly like the whole number
    // tried. The rows are read by index, which leaves the current row where it is.
    const auto held = [&](int number) {
        for (int row = 0; row < dataSet.RowCount(); ++row)
            if (dataSet.RowText(row, field) == QString::number(number))
                return true;
        return false;
    };
    for (int candidate = down ? n + 1 : n - 1; down ? candidate <= max : candidate >= 1;
         candidate += down ? 1 : -1)
        if (held(candidate))
            return candidate;
    return -1;
}

// Exchanges the order numbers of the current dependent table and its neighbour. For the numbers 3
// and 5, the moved row goes from 3 to 1000, the neighbour from 5 to 3 and the moved row from 1000
// to 5.
void TfrmTable::btnMoveUpReferenceClick(TComponent *sender)
{
    if (!mdChildTables->Active() || mdChildTables->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    const bool down = sender == btnMoveDownReference;
    const QString order = QStringLiteral("Reference_Order_Number");
    const int n = int(mdChildTables->FieldByName(order).AsFloat());
    const int target = FindNextOrderNumber(*mdChildTables, order, down, n);
    if (target == -1) {
        UiPort().Beep();
        return;
    }
    // 1000 stands for the moved row while the two exchange their numbers,
    // so that no two rows ever hold one number.
    TQuietDataSet quiet(*mdChildTables);
    const auto set = [this, &order](int value) {
        mdChildTables->Edit();
        mdChildTables->FieldByName(order).SetAsFloat(value);
        mdChildTables->Post();
    };
    set(1000);
    // Each Locate() makes another row current, and set() writes to whichever row is current, so
    // the two steps cannot change places. The moved row is found again by its temporary number and
    // ends up as the current row.
    if (mdChildTables->Locate(order, target))
        set(n);
    if (mdChildTables->Locate(order, 1000))
        set(target);
}

// Turns keys into clicks on the grid's own tool buttons, so that keyboard and mouse run the same
// handlers. Nothing happens when saving is hidden or disabled, since such a change could not be
// saved.
void TfrmTable::vRecordPreviewFieldsKeyDown(TComponent *, std::uint16_t &key, TShiftState shift)
{
    if (!btnSave->Visible() || !btnSave->Enabled())
        return;
    const QString grid = grdRecordPreviewFields->Name();
    // Drops "grd" at the front and the plural "s" at the end: "grdRecordPreviewFields" has 22
    // characters, and the 18 from position 3 on are "RecordPreviewField". With "btnAdd" in front
    // this is the name of the add button.
    const QString stem = grid.mid(3, grid.size() - 4);
    QString button;
    if (key == VK_INSERT)
        button = QStringLiteral("btnAdd");
    else if (key == VK_RETURN)
        button = QStringLiteral("btnEdit");
    else if (key == VK_DELETE)
        button = QStringLiteral("btnDel");
    else if (key == VK_UP && (shift & ssCtrl))
        button = QStringLiteral("btnMoveUp");
    else if (key == VK_DOWN && (shift & ssCtrl))
        button = QStringLiteral("btnMoveDown");
    if (button.isEmpty())
        return;
    // When the form has no button of that name the key is left as it is, so the engine's handler
    // still receives it.
    if (auto *control = dynamic_cast<TControl *>(FindComponent(button + stem))) {
        control->Click();
        key = 0;
    }
}

// Adds a preview field at the end of the order: 1 in an empty list, otherwise one more than the
// greatest number.
void TfrmTable::btnAddRecordPreviewFieldClick(TComponent *)
{
    const QString order = QStringLiteral("See_By_Order_Number");
    const double max = mdRecordPreviewFields->IsEmpty()
                           ? 0
                           : TdmMain::AggregateField(*mdRecordPreviewFields, order, QString(), QString(), 2);
    QVariant fieldId, caption;
    // Looks for the first field that is not virtual, because btnSaveClick() refuses virtual fields
    // in the preview. The break keeps the key and caption read in that same pass of the loop. The
    // person can then choose another field in the grid.
    for (int row = 0; row < mdFields->RowCount(); ++row) {
        fieldId = mdFields->RowValue(row, mdFields->FieldByName(u"Table_Field_ID"));
        caption = mdFields->RowValue(row, mdFields->FieldByName(u"Field_Caption"));
        if (!mdFields->RowValue(row, mdFields->FieldByName(u"Virtual_Bool")).toBool())
            break;
    }
    mdRecordPreviewFields->Append();
    mdRecordPreviewFields->FieldByName(u"Table_ID").SetAsFloat(TableID);
    mdRecordPreviewFields->FieldByName(u"Table_Field_ID").SetValue(fieldId);
    mdRecordPreviewFields->FieldByName(u"Table_Field").SetValue(caption);
    mdRecordPreviewFields->FieldByName(order).SetAsFloat(max + 1);
    mdRecordPreviewFields->Post();
}

// Deletes the current preview field and closes the gap that it leaves in the order.
void TfrmTable::btnDelRecordPreviewFieldClick(TComponent *)
{
    if (!mdRecordPreviewFields->Active() || mdRecordPreviewFields->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    const QString order = QStringLiteral("See_By_Order_Number");
    const double n = mdRecordPreviewFields->FieldByName(order).AsFloat();
    const double shared = TdmMain::AggregateField(*mdRecordPreviewFields, order, order, QString::number(n), 3);
    TQuietDataSet quiet(*mdRecordPreviewFields);
    const TBookmark current = mdRecordPreviewFields->GetBookmark();
    try {
        // The later rows move up only when no other row has the same number. Deleting 2 from 1, 2,
        // 3 turns 3 into 2; deleting one of the two 2s from 1, 2, 2, 3 leaves no gap, so nothing
        // moves.
        if (shared == 1)
            for (mdRecordPreviewFields->First(); !mdRecordPreviewFields->Eof(); mdRecordPreviewFields->Next()) {
                const double number = mdRecordPreviewFields->FieldByName(order).AsFloat();
                if (number > n) {
                    mdRecordPreviewFields->Edit();
                    mdRecordPreviewFields->FieldByName(order).SetAsFloat(number - 1);
                    mdRecordPreviewFields->Post();
                }
            }
    } catch (...) {
        mdRecordPreviewFields->GotoBookmark(current);
        mdRecordPreviewFields->Delete();
        throw;
    }
    mdRecordPreviewFields->GotoBookmark(current);
    mdRecordPreviewFields->Delete();
}

// Changes the number of the current row alone, by one, and does not touch its neighbour, so rows
// may come to share a number. In 1, 2, 3 moving the last row up gives 1, 2, 2.
void TfrmTable::MovePreviewField(bool down)
{
    if (!mdRecordPreviewFields->Active() || mdRecordPreviewFields->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    const QString order = QStringLiteral("See_By_Order_Number");
    const double number = mdRecordPreviewFields->FieldByName(order).AsFloat();
    if (!down && number == 1) {
        UiPort().Beep();
        return;
    }
    if (down) {
        const double max = TdmMain::AggregateField(*mdRecordPreviewFields, order, QString(), QString(), 2);
        const double shared =
            TdmMain::AggregateField(*mdRecordPreviewFields, order, order, QString::number(number), 3);
        // The last row cannot go further down unless it shares its number. In 1, 2, 3 the 3 is
        // refused, while in 1, 2, 2 one of the 2s may still become 3.
        if (number == max && shared == 1) {
            UiPort().Beep();
            return;
        }
    }
    mdRecordPreviewFields->Edit();
    mdRecordPreviewFields->FieldByName(order).SetAsFloat(number + (down ? 1 : -1));
    mdRecordPreviewFields->Post();
}

void TfrmTable::btnMoveUpRecordPreviewFieldClick(TComponent *)
{
    MovePreviewField(false);
}

void TfrmTable::btnMoveDownRecordPreviewFieldClick(TComponent *)
{
    MovePreviewField(true);
}

// Checks in order the preview fields, the texts and, for a new table, its name, and stops at the
// first problem with nothing sent. After that the engine saves, and the client's copies of the
// description are read again.
void TfrmTable::btnSaveClick(TComponent *)
{
    const auto refuse = [](const QString &text) { UiPort().MessageBox(text, Warning, MB_OK | MB_ICONERROR); };
    // The row still open in the grid is stored first, because the checks below read posted rows by
    // index.
    if (mdRecordPreviewFields->State() == dsEdit || mdRecordPreviewFields->State() == dsInsert)
        mdRecordPreviewFields->Post();
    for (int row = 0; row < mdRecordPreviewFields->RowCount(); ++row) {
        const QVariant fieldId =
            mdRecordPreviewFields->RowValue(row, mdRecordPreviewFields->FieldByName(u"Table_Field_ID"));
        // Counts how often this row's field occurs in the list. The row itself gives 1, so
        // anything above that is a repetition.
        if (TdmMain::AggregateField(*mdRecordPreviewFields, QStringLiteral("Table_Field_ID"),
                                    QStringLiteral("Table_Field_ID"), VariantToText(fieldId), 3)
            > 1) {
            refuse(QStringLiteral("Повторение поля краткого отображения записи"));
            return;
        }
        // A field not found among the designer's rows gives null here and is let through by this
        // check.
        const QVariant isVirtual =
            mdFields->Lookup(QStringLiteral("Table_Field_ID"), fieldId, QStringLiteral("Virtual_Bool"));
        if (!isVirtual.isNull() && isVirtual.toBool()) {
            refuse(QStringLiteral("Поле краткого отображения не может быть виртуальным!"));
            return;
        }
    }
    if (const QString why = TextRefusal(); !why.isEmpty()) {
        refuse(why);
        return;
    }
    // Taken before saving and used for both tests below. For a new table it stays at 0 or less, so
    // the refresh of directories at the end does not run for it.
    const double tableId = TableID;
    if (tableId <= 0) {
        const QString name = edtTABLE_NAME->Text();
        // The server builds the new table's DDL from its name.
        if (const QString problem = TableNameProblem(name); !problem.isEmpty()) {
            refuse(problem);
            return;
        }
        TdxMemData *tables = dmMain ? dmMain->mddirTABLES : nullptr;
        const TField *tableName = tables ? tables->FindField(u"Table_Name") : nullptr;
        // The comparison ignores letter case, so "Clients" is refused when CLIENTS exists. When
        // the shared list is not loaded the loop does not run and the name is not compared.
        for (int row = 0; tableName && row < tables->RowCount(); ++row)
            if (tables->RowText(row, *tableName).compare(name, Qt::CaseInsensitive) == 0) {
                refuse(QStringLiteral("Таблица с таким именем уже существует!"));
                return;
            }
    }
    // The OK action may free the form: what follows uses only these.
    const double mode = NumberOf(dleLINK_OBJECT_CLASS_ID->EditValue());
    const double loadedMode = LoadedLinkObjectClassID;
    // Saves through the engine as its OK button would. From here on only local variables, the
    // shared data module and the store may be used.
    if (TMinder *minder = FindMinder())
        minder->ActionsIsDone(arOK);
    TClientStoreDirectories *books = TClientStoreDirectories::Instance();
    if (!books || !dmMain)
        return;
    // The forms this program opens from now on read the saved captions,
    // defaults and flags, not the ones of the logon.
    if (books->GetDBDescription(*dmMain)) {
        // Saving has already been handed over by now, so trouble with the new description is
        // logged and not reported as a failed save.
        try {
            LoadDBDescriptionFrom(*dmMain);
        } catch (const std::exception &error) {
            WriteLog(QStringLiteral("TfrmTable.btnSaveClick"), QString::fromUtf8(error.what()), llError);
        }
    }
    // The directories are read again only for an existing table that was switched to mode 1 in
    // this session; a table that was opened in mode 1 already does not need it.
    if (tableId > 0 && mode != loadedMode && mode == 1 && dmMain->mddirDIRECTORIES) {
        // The 'f' format with no decimals writes the id in full. By default QString::number()
        // keeps six significant digits, so 12345678 would turn into 1.23457e+07 and match nothing.
        const QVariant directory = dmMain->mddirDIRECTORIES->Lookup(
            QStringLiteral("Table_ID"), QString::number(tableId, 'f', 0), QStringLiteral("Directory_ID"));
        if (!directory.isNull())
            books->GetDirectories(*dmMain, directory.toDouble());
    }
}

// ---- editing the fields ----

namespace {

// The fields a record editor of a new field leaves to the designer.
const QStringList NewFieldHiddenFields{
    QStringLiteral("Table_ID"),           QStringLiteral("Field_NULLable_Type_ID"), QStringLiteral("Primary_Key_Bool"),
    QStringLiteral("Default_Value"),      QStringLiteral("Field_Order_Number"),     QStringLiteral("Table_ID_Field_ID"),
    QStringLiteral("Data_Type_ID_Field_ID"), QStringLiteral("Virtual_Bool"),        QStringLiteral("Visible_Bool"),
    QStringLiteral("User_Can_Edit_Bool")};

// What a field added in the designer starts with.
void AddNewFieldPresets(TDataFormEngine &minder, double tableId)
{
    // The columns set here are among those in NewFieldHiddenFields, so the person does not see
    // them in the record editor and they need a starting value. The order number is hidden as
    // well, but it is given by mdFieldsBeforePost().
    minder.AddManualParameter(QStringLiteral("Field_NULLable_Type_ID"), 6, 2);
    minder.AddManualParameter(QStringLiteral("Table_ID"), 6, tableId);
    minder.AddManualParameter(QStringLiteral("Virtual_Bool"), 7, false);
    minder.AddManualParameter(QStringLiteral("Visible_Bool"), 7, true);
    minder.AddManualParameter(QStringLiteral("User_Can_Edit_Bool"), 7, true);
    minder.AddManualParameter(QStringLiteral("Primary_Key_Bool"), 7, false);
}

// A record editor of a field that works on the designer's rows alone.
TOpenTableArgs FieldEditorArgs(TfrmTable &form, const QStringList &hidden, const QStringList &readOnly)
{
    // The editor takes mdFields as its parent dataset, so a confirmed field arrives there as a
    // posted row. That post is what starts mdFieldsBeforePost() and mdFieldsAfterPost() of the
    // designer.
    TOpenTableArgs open;
    open.TableName = QStringLiteral("TABLES_FIELDS");
    open.TableID = GetTableIDByName(open.TableName);
    open.Container = dynamic_cast<TControl *>(form.Parent());
    open.DataModule = dmMain;
    open.StyleSheet = dmMain ? dmMain->MainGridStyleScheet : nullptr;
    open.FormColors = dmMain ? dmMain->FormColors() : nullptr;
    // Both lists are passed by address and not copied here, so callers must keep them in named
    // variables that outlive the call to OpenTable() or CreateTableForm().
    open.HiddenFields = &hidden;
    open.ReadOnlyFields = &readOnly;
    open.ParentDataSet = form.mdFields;
    open.ChildRecordMode = true;
    // A form of its own beside the designer, not a body sunk into the work
    // area: only a form has the tool bar whose save hands the field over.
    open.Embedded = false;
    return open;
}

// Writes into the row that is being edited, so Edit() or Append() must come first. A missing
// column is skipped without a word, a null value clears the cell, and true or false is stored as 1
// or 0.
void SetCell(TdxMemData &table, const char16_t *field, const QVariant &value)
{
    if (TField *f = table.FindField(field)) {
        if (value.isNull())
            f->Clear();
        else
            f->SetValue(value.typeId() == QMetaType::Bool ? QVariant(value.toBool() ? 1 : 0) : value);
    }
}

// The names of all rows in mdFields as they stand, unsaved ones included. The functions that
// invent a new field name use the list to avoid names already taken.
QStringList FieldNames(const TdxMemData &fields)
{
    QStringList names;
    if (const TField *name = fields.FindField(u"Field_Name"))
        for (int row = 0; row < fields.RowCount(); ++row)
            names << fields.RowText(row, *name);
    return names;
}

} // namespace

// Returns the reason why a typed text cannot be kept, or an empty string when all texts fit. The
// table's caption is checked first, then the row editors listed in FieldTexts; the first problem
// ends the search.
QString TfrmTable::TextRefusal()
{
    const QString caption = edtTABLE_CAPTION->Text();
    if (const QString why = DescribedTextRefusal(GetTableIDByName(QStringLiteral("TABLES")),
                                                 QStringLiteral("TABLE_CAPTION"), TableCaptionName, caption);
        !why.isEmpty())
        return why;
    // The rows' editors, not the rows: a row's 8-bit column already holds
    // "?" where the person typed a letter it lacks.
    const double fieldsTable = GetTableIDByName(QStringLiteral("TABLES_FIELDS"));
    for (TComponent *component : Components()) {
        auto *edit = dynamic_cast<TcxTextEdit *>(component);
        const std::optional<TFieldEditorName> field = edit ? FieldOfEditor(edit->Name()) : std::nullopt;
        if (!field)
            continue;
        for (const TFieldText &text : FieldTexts) {
            if (field->Prefix != QLatin1String(text.Prefix))
                continue;
            // The field's name is added to the caption in the message, so that the person can tell
            // which of many rows is meant.
            const QString name =
                VariantToText(mdFields->Lookup(QStringLiteral("Table_Field_ID"), field->TableFieldID,
                                               QStringLiteral("Field_Name")));
            if (const QString why =
                    DescribedTextRefusal(fieldsTable, QString::fromUtf16(text.Column),
                                         QString::fromUtf8(text.Caption) + u' ' + name, edit->Text());
                !why.isEmpty())
                return why;
        }
    }
    return {};
}

// Finds the row of mdFields to which a control belongs, by the id in the control's name, and makes
// it current. Callers read or edit the current row straight afterwards, so a false result has to
// stop them: the cursor may then be on some other field.
bool TfrmTable::LocateFieldOf(TComponent *sender)
{
    const std::optional<TFieldEditorName> field = sender ? FieldOfEditor(sender->Name()) : std::nullopt;
    return field && mdFields->Active()
           && mdFields->Locate(QStringLiteral("Table_Field_ID"), field->TableFieldID);
}

// The common way from an editor to its row. It posts at once, so mdFields is not left in editing
// between two keystrokes. Each call therefore runs mdFieldsBeforePost() and mdFieldsAfterPost();
// the latter finds the row's panel in place and builds nothing.
void TfrmTable::WriteFieldColumn(TComponent *sender, const char16_t *column, const QVariant &value)
{
    if (!LocateFieldOf(sender))
        return;
    mdFields->Edit();
    SetCell(*mdFields, column, value);
    mdFields->Post();
}

void TfrmTable::edtFieldCaptionPropertiesChange(TComponent *sender)
{
    // While the form is hidden a change does not come from the person, so it is not written.
    if (auto *edit = dynamic_cast<TcxCustomEdit *>(sender); edit && isVisible())
        WriteFieldColumn(sender, u"Field_Caption", edit->Text());
}

void TfrmTable::seUniqueLevelPercentPropertiesChange(TComponent *sender)
{
    auto *edit = dynamic_cast<TcxCustomEdit *>(sender);
    if (!edit || !isVisible())
        return;
    // The change is told before the editor takes its value: its text is
    // already the new one.
    bool typed = false;
    const double level = edit->Text().trimmed().toDouble(&typed);
    // A text that is not a number is passed on as an empty value instead of as 0, so
    // UniqueLevelValue() can tell "nothing entered" from a real zero.
    WriteFieldColumn(sender, u"Unique_Level_Percent", UniqueLevelValue(typed ? QVariant(level) : QVariant()));
}

void TfrmTable::edFormatPropertiesChange(TComponent *sender)
{
    if (auto *edit = dynamic_cast<TcxCustomEdit *>(sender))
        WriteFieldColumn(sender, u"Field_Format", edit->Text());
}

void TfrmTable::edDefaultValuePropertiesChange(TComponent *sender)
{
    if (auto *edit = dynamic_cast<TcxCustomEdit *>(sender))
        WriteFieldColumn(sender, u"Default_Value", edit->Text());
}

void TfrmTable::ceDefaultValuePropertiesEditValueChanged(TComponent *sender)
{
    if (auto *edit = dynamic_cast<TcxCustomEdit *>(sender))
        WriteFieldColumn(sender, u"Default_Value", NumberDefaultText(edit->EditValue()));
}

void TfrmTable::lcDefaultValuePropertiesEditValueChanged(TComponent *sender)
{
    if (auto *edit = dynamic_cast<TcxCustomEdit *>(sender))
        WriteFieldColumn(sender, u"Default_Value", LookupDefaultText(edit->EditValue()));
}

// Stores which field holds the table's id for this one, or empties the column when nothing is
// chosen.
void TfrmTable::lcTableIDFieldIDPropertiesChange(TComponent *sender)
{
    auto *edit = dynamic_cast<TcxCustomEdit *>(sender);
    if (!edit || !isVisible())
        return;
    const std::optional<double> key = ChosenFieldKey(edit->EditValue());
    const QVariant value = key ? QVariant(*key) : QVariant();
    // The row being edited (its type's lookup cleared this one) takes the
    // value with its own post.
    if (mdFields->State() == dsEdit || mdFields->State() == dsInsert) {
        SetCell(*mdFields, u"Table_ID_Field_ID", value);
        return;
    }
    WriteFieldColumn(sender, u"Table_ID_Field_ID", value);
}

// Keeps the two linked lookups in step: the one for the table's field is shown only while a field
// for the data type is chosen.
void TfrmTable::lcDataTypeIDFieldIDPropertiesChange(TComponent *sender)
{
    auto *edit = dynamic_cast<TcxCustomEdit *>(sender);
    const std::optional<TFieldEditorName> field = sender ? FieldOfEditor(sender->Name()) : std::nullopt;
    if (!edit || !field || !isVisible())
        return;
    auto *table = dynamic_cast<TcxCustomEdit *>(
        FindComponent(QStringLiteral("lcTableIDFieldID_") + FieldRowSuffix(field->TableFieldID)));
    const std::optional<double> key = ChosenFieldKey(edit->EditValue());
    if (key) {
        WriteFieldColumn(sender, u"Data_Type_ID_Field_ID", *key);
        if (table && !table->Visible())
            table->SetVisible(true);
        return;
    }
    // The data type column is stored first. Emptying the hidden lookup below then clears
    // Table_ID_Field_ID through that lookup's own handler, which finds the row already posted.
    WriteFieldColumn(sender, u"Data_Type_ID_Field_ID", QVariant());
    if (table) {
        table->SetVisible(false);
        table->SetEditValue(QVariant());
    }
}

void TfrmTable::FieldCheckBoxClick(TComponent *sender)
{
    auto *check = dynamic_cast<TcxCheckBox *>(sender);
    // Read-only and greyed boxes are left out: the first show a value that may not be changed
    // here, the second have no yes or no to store.
    if (!check || check->Properties()->ReadOnly() || check->checkState() == Qt::PartiallyChecked)
        return;
    const QString name = check->Name();
    const bool checked = check->Checked();
    if (name.startsWith(u"ckNULLable_"))
        WriteFieldColumn(sender, u"Field_NULLable_Type_ID", NullableTypeOf(checked));
    else if (name.startsWith(u"ckVisible_"))
        WriteFieldColumn(sender, u"Visible_Bool", checked ? 1 : 0);
    else if (name.startsWith(u"ckDefaultValue_") && LocateFieldOf(sender))
        WriteFieldColumn(sender, u"Default_Value",
                         CheckBoxDefaultText(int(NumberOf(CellValue(*mdFields, u"Data_Type_ID"))), checked));
}

// Delete empties the default value. The row is written last, after the control has been reset:
// changing the lookup may itself write a value for key 0, and the empty text has to be the one
// that stays.
void TfrmTable::DefaultValueKeyDown(TComponent *sender, std::uint16_t &key, TShiftState)
{
    if (key != VK_DELETE)
        return;
    if (auto *button = dynamic_cast<TcxButtonEdit *>(sender)) {
        button->SetText(QString());
        // The Tag holds the key of the chosen record, so it is reset along with the text.
        button->SetTag(0);
    } else if (auto *lookup = dynamic_cast<TcxLookupComboBox *>(sender)) {
        lookup->SetEditValue(0);
    }
    WriteFieldColumn(sender, u"Default_Value", QString());
}

// Lets the person pick a record of the linked table as the field's default value. The key goes
// into the row and the Tag, the record's text into the editor.
void TfrmTable::beDefaultValuePropertiesButtonClick(TComponent *sender, int)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    TMinder *minder = FindMinder();
    if (!edit || !minder || !dmMain || !LocateFieldOf(sender))
        return;
    // The name and id are kept in local variables, because the selection form works while this
    // method waits and the current row of mdFields may be another one afterwards.
    const QString fieldName = CellText(*mdFields, u"Field_Name");
    const double fieldId = NumberOf(CellValue(*mdFields, u"Table_Field_ID"));
    // A link added here and not saved yet is known only to the designer's
    // own references; the description holds the saved ones.
    QVariant foreign = mdTableReferences->Active() && mdTableReferences->FindField(u"Master_Field_ID")
                           ? mdTableReferences->Lookup(QStringLiteral("Master_Field_ID"), fieldId,
                                                       QStringLiteral("Foreign_Table_ID"))
                           : QVariant();
    if (foreign.isNull() && dmMain->mddirTABLES_REFERENCES)
        foreign = dmMain->mddirTABLES_REFERENCES->Lookup(QStringLiteral("Master_Field_ID"), fieldId,
                                                         QStringLiteral("Foreign_Table_ID"));
    if (foreign.isNull() || !dmMain->mddirTABLES)
        return;
    const QVariant linkClass = dmMain->mddirTABLES->Lookup(QStringLiteral("Table_ID"), foreign.toDouble(),
                                                           QStringLiteral("Link_Object_Class_ID"));
    double chosen = 0;
    QString text;
    TSelectRecordArgs args;
    args.Key = &chosen;
    args.DisplayText = &text;
    args.OwnerForm = this;
    args.TableID = foreign.toDouble();
    args.Buttons = {sbkCreate, sbkOpen, sbkDelete, sbkMerge, sbkExportToExcel};
    // A linked table of class 2 is shown as a list to choose from, other tables through a search.
    // When nothing is picked, the old default value stays.
    const bool picked = NumberOf(linkClass) == 2 ? minder->SelectFromList(args) : minder->SelectBySearch(args);
    if (!picked)
        return;
    edit->SetTag(qint64(std::trunc(chosen)));
    edit->SetText(text);
    // The row is found anew by its name before writing, so the value does not depend on where the
    // cursor stands after the selection.
    if (mdFields->Locate(QStringLiteral("Field_Name"), fieldName)) {
        mdFields->Edit();
        SetCell(*mdFields, u"Default_Value", DefaultNumberText(chosen));
        mdFields->Post();
    }
}

// Opens the record editor for one existing field with its expression as the sole column to edit.
void TfrmTable::beExpressionPropertiesButtonClick(TComponent *sender, int)
{
    if (!sender || !sender->Name().startsWith(u"beExpression_") || !LocateFieldOf(sender))
        return;
    const double fieldId = NumberOf(CellValue(*mdFields, u"Table_Field_ID"));
    QStringList hidden;
    const double fieldsTable = GetTableIDByName(QStringLiteral("Tables_Fields"));
    if (TdxMemData *described = dmMain ? dmMain->mddirTABLES_FIELDS : nullptr) {
        const TField &table = described->FieldByName(u"Table_ID");
        const TField &name = described->FieldByName(u"Field_Name");
        // Every column described for Tables_Fields except EXPRESSION is put on the hidden list. It
        // is taken from the description, so a column added to that table later is hidden as well.
        for (int row = 0; row < described->RowCount(); ++row)
            if (described->RowFloat(row, table) == fieldsTable
                && described->RowText(row, name).compare(u"EXPRESSION", Qt::CaseInsensitive) != 0)
                hidden << described->RowText(row, name);
    }
    TMinderHandle minder = NewMinder();
    AddNewFieldPresets(*minder, TableID);
    const QStringList readOnly;
    TOpenTableArgs open = FieldEditorArgs(*this, hidden, readOnly);
    open.RecordKey = fieldId;
    minder->OpenTable(open);
}

// Moves the single pair of move buttons onto the row under the pointer and remembers that row for
// MoveHoveredField(). Outside the row's inner area the buttons are hidden and the row is
// forgotten.
void TfrmTable::pnlFieldMouseMove(TComponent *sender, int x, int y)
{
    auto *panel = dynamic_cast<TPanel *>(sender);
    if (!panel)
        return;
    HoveredFieldPanel = panel;
    if (InsideRowPanel(QPoint(x, y), QSize(panel->Width(), panel->Height()))) {
        // The pointer sends many moves over one row; the buttons are placed again only when they
        // are hidden or sit on another row.
        if (!(pnlMoveOrderNumber->Visible() && pnlMoveOrderNumber->Parent() == panel)) {
            pnlMoveOrderNumber->SetParent(panel);
            pnlMoveOrderNumber->SetBounds(15, 5, pnlMoveOrderNumber->Width(), pnlMoveOrderNumber->Height());
            pnlMoveOrderNumber->SetVisible(true);
            pnlMoveOrderNumber->raise();
        }
        return;
    }
    pnlMoveOrderNumber->SetVisible(false);
    HoveredFieldPanel = nullptr;
}

// Exchanges the hovered field with its neighbour, on the screen and in Field_Order_Number.
// PlanFieldMove() decides whether to swap, beep or do nothing, and how far to scroll.
void TfrmTable::MoveHoveredField(bool down)
{
    TPanel *hovered = HoveredFieldPanel;
    if (!hovered || !LocateFieldOf(hovered))
        return;
    const double fieldId = NumberOf(CellValue(*mdFields, u"Table_Field_ID"));
    const int number = int(NumberOf(CellValue(*mdFields, u"Field_Order_Number")));
    const int neighbourNumber = down ? number + 1 : number - 1;
    // When the neighbour is found it becomes the current row. The code below counts on that: it
    // reads the neighbour's id and later edits the neighbour without locating it again.
    const bool held = neighbourNumber >= 1 && mdFields->Locate(QStringLiteral("Field_Order_Number"), neighbourNumber);
    QScrollBar *bar = sb->verticalScrollBar();
    const TFieldMove move = PlanFieldMove(down, number, mdFields->RecordCount(), held, bar->value(), bar->maximum());
    if (move.Outcome == TMoveOutcome::Beep)
        UiPort().Beep();
    if (move.Outcome != TMoveOutcome::Swap)
        return;
    const QString neighbourSuffix = FieldRowSuffix(NumberOf(CellValue(*mdFields, u"Table_Field_ID")));
    auto *neighbour = dynamic_cast<TPanel *>(FindComponent(QStringLiteral("pnlField_") + neighbourSuffix));
    if (!neighbour)
        return;
    // 35 is the height of a row, so the two panels trade places exactly. Moving down from top 70
    // past a neighbour at 105 puts the neighbour at 70 and the moved row at 105.
    const int step = down ? 35 : -35;
    neighbour->SetBounds(neighbour->Left(), neighbour->Top() - step, neighbour->Width(), neighbour->Height());
    hovered->SetBounds(hovered->Left(), hovered->Top() + step, hovered->Width(), hovered->Height());
    bar->setValue(move.ScrollTo);
    if (move.PointerStep != 0) {
        const QPoint wanted = QCursor::pos() + QPoint(0, move.PointerStep);
        QCursor::setPos(wanted);
        // The platform may refuse to move the pointer. Its position is therefore read back, and if
        // it did not move, the scroll position planned for that case is used.
        if (QCursor::pos() != wanted)
            bar->setValue(move.ScrollWithoutPointer);
    }

    // Still on the neighbour's row, which takes the number of the moved field: when field 3 moves
    // down, the neighbour that held 4 now gets 3. The moved row is located and given its own
    // number further below.
    mdFields->Edit();
    SetCell(*mdFields, u"Field_Order_Number", number);
    mdFields->Post();
    // The number shown in a row is a plain label that does not follow the dataset, so both labels
    // are set by hand.
    const auto label = [this](const QString &suffix, int shown) {
        if (auto *l = dynamic_cast<TLabel *>(FindComponent(QStringLiteral("lON_") + suffix))) {
            l->SetCaption(QString::number(shown));
            l->adjustSize();
        }
    };
    label(neighbourSuffix, number);
    label(FieldRowSuffix(fieldId), move.Neighbour);
    if (mdFields->Locate(QStringLiteral("Table_Field_ID"), fieldId)) {
        mdFields->Edit();
        SetCell(*mdFields, u"Field_Order_Number", move.Neighbour);
        mdFields->Post();
    }
}

void TfrmTable::btnMoveTopClick(TComponent *)
{
    MoveHoveredField(false);
}

void TfrmTable::btnMoveBottomClick(TComponent *)
{
    MoveHoveredField(true);
}

// Opens a record editor for a new field under a key made beforehand. The designer's row comes
// later, when that editor hands the field over to mdFields; closing it without saving adds nothing
// here.
void TfrmTable::btnNewFieldClick(TComponent *)
{
    TChangesTracer *tracer = Tracer();
    TMinderHandle minder = NewMinder();
    AddNewFieldPresets(*minder, TableID);
    const QStringList readOnly;
    TOpenTableArgs open = FieldEditorArgs(*this, NewFieldHiddenFields, readOnly);
    open.RecordKey = tracer ? tracer->GetNewID() : TChangesTracer::GetNewID();
    minder->OpenTable(open);
}

// Starts a new link to another table: the person chooses the table, and a record editor opens with
// a key field filled in to match. The reference row itself is not written here, since the field
// may still be given up.
void TfrmTable::btnNewRefernceClick(TComponent *)
{
    TMinder *minder = FindMinder();
    if (!minder || !dmMain || !dmMain->mddirTABLES || !dmMain->mddirTABLES_FIELDS)
        return;
    double chosen = 0;
    QString text;
    TSelectRecordArgs args;
    args.Key = &chosen;
    args.DisplayText = &text;
    args.OwnerForm = this;
    args.TableID = GetTableIDByName(QStringLiteral("Tables"));
    args.Buttons = {};
    if (!minder->SelectFromList(args) || chosen == 0)
        return;
    const QString keyName = dmMain->mddirTABLES
                                ->Lookup(QStringLiteral("Table_ID"), chosen, QStringLiteral("Primary_Key_Field"))
                                .toString();
    // The key field is found by two columns at once, the table and the field's name, because the
    // same field name may occur in several tables.
    const QVariantList keyOf{chosen, keyName};
    const QString keyCaption =
        dmMain->mddirTABLES_FIELDS->Lookup(QStringLiteral("Table_ID;Field_Name"), keyOf, QStringLiteral("Field_Caption"))
            .toString();
    const double keyFieldId = NumberOf(dmMain->mddirTABLES_FIELDS->Lookup(
        QStringLiteral("Table_ID;Field_Name"), keyOf, QStringLiteral("Table_Field_ID")));
    TChangesTracer *tracer = Tracer();
    const double fieldId = tracer ? tracer->GetNewID() : TChangesTracer::GetNewID();
    // Remembers the link under the new field's id until mdFieldsAfterPost() sees a row with that
    // id and writes the reference. It must be stored before the editor opens, since the post may
    // come while the editor is being used.
    PendingReferences.push_back(TNewLink{chosen, keyFieldId, fieldId});
    const TNewLinkName name = NewLinkFieldName(keyName, keyCaption, FieldNames(*mdFields));

    QByteArray record;
    {
        TPacker packer(&record);
        packer.AddDouble(QStringLiteral("Table_Field_ID"), fieldId);
        packer.AddDouble(QStringLiteral("Data_Type_ID"), 6);
        packer.AddDouble(QStringLiteral("Table_ID"), TableID);
        packer.AddInteger(QStringLiteral("Field_Size"), 11);
        packer.AddDouble(QStringLiteral("Field_Precision"), 0);
        packer.AddString(QStringLiteral("Field_Name"), name.Name);
        packer.AddString(QStringLiteral("Field_Caption"), name.Caption);
        packer.GetPacket();
    }
    TMinderHandle editor = NewMinder();
    AddNewFieldPresets(*editor, TableID);
    // These columns follow from the link and are filled in above, so the person sees them but
    // cannot make the field unfit to hold the other table's key.
    const QStringList readOnly{QStringLiteral("Data_Type_ID"), QStringLiteral("Field_Size"),
                               QStringLiteral("Field_Precision")};
    if (auto *fieldMinder = dynamic_cast<TMinder *>(editor.get()))
        fieldMinder->CreateTableForm(FieldEditorArgs(*this, NewFieldHiddenFields, readOnly), record);
}

// Gives an inserted row its order number at once, so that it is there while the row is still being
// filled.
void TfrmTable::mdFieldsAfterInsert(TdxMemData &)
{
    SetCell(*mdFields, u"Field_Order_Number", mdFields->RecordCount() + 1);
}

void TfrmTable::mdFieldsBeforePost(TdxMemData &)
{
    // The number is set again because filling the row may have overwritten it, as the values of
    // NewTableKeyField() or of a record editor can. Rows that are merely edited keep theirs, so
    // the exchange in MoveHoveredField() is not undone.
    if (mdFields->State() == dsInsert)
        SetCell(*mdFields, u"Field_Order_Number", mdFields->RecordCount() + 1);
    TField *name = mdFields->FindField(u"Field_Name");
    if (name && !name->IsNull()) {
        const QString upper = name->AsString().toUpper();
        if (upper != name->AsString())
            name->SetAsString(upper);
        // The server builds the column's DDL from the name; a stored name is
        // left as it came.
        const bool changed = mdFields->State() == dsInsert || mdFields->CurrentRow() < 0
                             || mdFields->RowText(mdFields->CurrentRow(), *name) != upper;
        if (const QString problem = FieldNameProblem(upper); changed && !problem.isEmpty())
            throw std::runtime_error(problem.toStdString());
    }
    // Fields of data type 9 are made virtual whatever the row said. This has to happen before the
    // post, because mdFieldsAfterPost() decides by that flag whether to look for a waiting link.
    if (NumberOf(CellValue(*mdFields, u"Data_Type_ID")) == 9)
        SetCell(*mdFields, u"Virtual_Bool", 1);
}

// Gives a posted row its editors and, if the row belongs to a link started in
// btnNewRefernceClick(), writes the reference and adds a companion field. Rows without a waiting
// link only get their editors.
void TfrmTable::mdFieldsAfterPost(TdxMemData &)
{
    const auto build = [this] {
        BuildFieldEditors();
        const int height = std::max(100, pnlFieldsHeader->Height() + mdFields->RecordCount() * 35);
        // The field area grows here but does not shrink. With a header of 30 pixels, a fourth row
        // asks for 30 + 4 * 35 = 170.
        if (pnlFields->height() < height) {
            pnlFields->setFixedHeight(height);
            sb->UpdateScrollRange();
        }
    };
    // A virtual field is built at once and not matched with waiting links. This is also where the
    // nested call for the companion field ends, so the chain stops after one step.
    if (Flag(*mdFields, u"Virtual_Bool")) {
        build();
        return;
    }
    const double fieldId = NumberOf(CellValue(*mdFields, u"Table_Field_ID"));
    const auto pending = std::find_if(PendingReferences.begin(), PendingReferences.end(),
                                      [fieldId](const TNewLink &link) { return link.Master_Field_ID == fieldId; });
    if (pending == PendingReferences.end()) {
        build();
        return;
    }
    // Copied, because the entry is removed from the list further below.
    const TNewLink link = *pending;
    TChangesTracer *tracer = Tracer();
    const auto newId = [tracer] { return tracer ? tracer->GetNewID() : TChangesTracer::GetNewID(); };
    if (!mdTableReferences->Active())
        mdTableReferences->Open();
    // The reference must be posted before build(): RowInput() looks for it to choose the editors
    // of the new field, and a row that has been built is not built a second time.
    mdTableReferences->Append();
    SetCell(*mdTableReferences, u"Table_Reference_ID", newId());
    SetCell(*mdTableReferences, u"Master_Table_ID", TableID);
    SetCell(*mdTableReferences, u"Master_Field_ID", link.Master_Field_ID);
    SetCell(*mdTableReferences, u"Foreign_Table_ID", link.Foreign_Table_ID);
    SetCell(*mdTableReferences, u"Foreign_Field_ID", link.Foreign_Field_ID);
    SetCell(*mdTableReferences, u"Reference_Type_ID", 2);
    SetCell(*mdTableReferences, u"Show_In_Parent_Form_Bool", 0);
    SetCell(*mdTableReferences, u"Replicable_Bool", 0);
    SetCell(*mdTableReferences, u"Drop_If_Not_Applicable_Bool", 0);
    mdTableReferences->Post();
    build();
    // Removed before the companion is posted, so that the nested post and later edits of this
    // field do not write the same reference again.
    PendingReferences.erase(pending);

    // Read before Append(), which makes the new, empty row the current one.
    const QString linkName = CellText(*mdFields, u"Field_Name");
    const QString caption = CellText(*mdFields, u"Field_Caption");
    // No name means no companion field. The names already in use are passed along, the new field's
    // own among them.
    const std::optional<QString> companion = CompanionFieldName(linkName, FieldNames(*mdFields));
    if (!companion)
        return;
    // The companion is a virtual text field for the linked record, with the same caption as the
    // key field. Its post runs both post handlers again, which number it, check its name and build
    // its row.
    mdFields->Append();
    SetCell(*mdFields, u"Table_Field_ID", newId());
    SetCell(*mdFields, u"Table_ID", TableID);
    SetCell(*mdFields, u"Visible_Bool", true);
    SetCell(*mdFields, u"Virtual_Bool", true);
    SetCell(*mdFields, u"User_Can_Edit_Bool", false);
    SetCell(*mdFields, u"Unique_Level_Percent", 1);
    SetCell(*mdFields, u"Data_Type_ID", 1);
    SetCell(*mdFields, u"Field_Size", 255);
    SetCell(*mdFields, u"Field_Precision", 0);
    SetCell(*mdFields, u"Field_NULLable_Type_ID", 1);
    SetCell(*mdFields, u"Field_Name", *companion);
    SetCell(*mdFields, u"Field_Caption", caption);
    SetCell(*mdFields, u"Default_Value", QVariant());
    SetCell(*mdFields, u"Data_Type_ID_Field_ID", QVariant());
    SetCell(*mdFields, u"Table_ID_Field_ID", QVariant());
    SetCell(*mdFields, u"Primary_Key_Bool", false);
    mdFields->Post();
}

// Remembers the name before editing. RenamedKeyField() needs the old one to tell whether the key
// field was named after the table.
void TfrmTable::edtTABLE_NAMEEnter(TComponent *)
{
    OldTableName = edtTABLE_NAME->Text();
}

// When the table's name has changed, the key field is renamed along with it, in the dataset, in
// its row editor and in edtPRIMARY_KEY_FIELD. Only the first field marked as primary key is looked
// at.
void TfrmTable::edtTABLE_NAMEExit(TComponent *)
{
    const QString name = edtTABLE_NAME->Text();
    if (name == OldTableName || !mdFields->Active())
        return;
    // The loop moves through mdFields and may post a row, so the dataset is quieted and its place
    // kept for the time of the walk.
    TQuietDataSet quiet(*mdFields);
    TKeptPlace kept(*mdFields);
    for (mdFields->First(); !mdFields->Eof(); mdFields->Next()) {
        if (!Flag(*mdFields, u"Primary_Key_Bool"))
            continue;
        const QString suffix = FieldRowSuffix(NumberOf(CellValue(*mdFields, u"Table_Field_ID")));
        auto *editor = dynamic_cast<TcxTextEdit *>(FindComponent(QStringLiteral("edtFieldName_") + suffix));
        // No result means that the key's name is to stay as it is, or that its row has no name
        // editor; the method then ends without touching anything.
        const std::optional<QString> renamed =
            editor ? RenamedKeyField(OldTableName, name, editor->Text()) : std::nullopt;
        if (!renamed)
            return;
        mdFields->Edit();
        try {
            SetCell(*mdFields, u"Field_Name", *renamed);
            mdFields->Post();
        } catch (const std::exception &error) {
            // A name the server cannot take leaves the key as it was.
            mdFields->Cancel();
            UiPort().MessageBox(QString::fromUtf8(error.what()), Warning, MB_OK | MB_ICONERROR);
            return;
        }
        // The editors are changed only after the post has succeeded, so a refused name does not
        // appear on the screen while the row still holds the old one.
        editor->SetText(*renamed);
        edtPRIMARY_KEY_FIELD->SetText(*renamed);
        return;
    }
}

} // namespace vorn

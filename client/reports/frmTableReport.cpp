/*
 * Builds the record form of one table layout and carries it from opening to design. The
 * constructor sets up two in-memory data sets and binds the controls and the conditions grid to
 * them. ExecuteWithKey then hooks the minder, reads the stored conditions and chains the handler
 * of the body field's buttons. The chosen table is the shared state: LoadTableFields turns it into
 * the fields a condition may name, and it stays locked while conditions exist. A design click gets
 * a local file from LayoutFileToDesign, puts data sets for the table on a temporary module and
 * hands both to DesignLayoutFile.
 */
#include "frmTableReport.h"

#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "CxControls.h"
#include "DBDescription.h"
#include "DataFolder.h"
#include "DataSource.h"
#include "DesignLayoutFile.h"
#include "FormPrinting.h"
#include "Grid.h"
#include "HookedForm.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Minder.h"
#include "Packer.h"
#include "ProgramWrites.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace vorn {

namespace {

// Zero-based index of the second button the constructor adds to bedTABLE_REPORT_BODY; clicks on
// other indices go to the handler saved in FOldBodyButtonClick.
constexpr int DesignButton = 1;

double LookupValue(const TcxLookupComboBox *lookup)
{
    const QVariant value = lookup->EditValue();
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return 0;
    return value.toDouble();
}

// Fills the data set with the table's columns and no rows: a search for the
// key 0, which no record has.
void ReadEmptyTable(TdxMemData &target, double tableId)
{
    QByteArray text;
    TPacker search(&text);
    search.AutoUpdate = false;
    // The key field's name starts the names of the three search parameters: a key field Table_ID
    // gives Table_ID_Search_Type, Table_ID_Search_Data_Type and Table_ID_Search_Value.
    const QString key = GetPrimaryKeyField(tableId);
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    search.AddInteger(key + QStringLiteral("_Search_Type"), 0);
    search.AddInteger(key + QStringLiteral("_Search_Data_Type"), 6);
    search.AddDouble(key + QStringLiteral("_Search_Value"), 0);
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetTableData(search, target);
    // With no store, or after a read that left the set closed, the set is still opened with
    // whatever columns it has, so callers get an open set.
    if (!target.Active())
        target.Open();
}

// The file's bytes; empty for a file that is not there (yet).
QByteArray FileBytes(const QString &fileName)
{
    // A file that exists but cannot be opened reads as empty too, so the comparison around the
    // designer sees no difference if it is unreadable both times.
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Recognises a network path by its two leading backslashes and a drive path by a colon in second
// place, as in C:\a.fr3. QDir::isAbsolutePath does not know these forms on other platforms, so
// this test stands beside it. What precedes the colon is not checked.
bool IsWindowsPath(const QString &text)
{
    return text.startsWith(QLatin1String("\\\\")) || (text.size() > 1 && text.at(1) == u':');
}

} // namespace

// The order matters: fields are created before their data set opens, data sets exist before the
// sources and columns that refer to them, and the timer starts last because its handler touches
// btnSave, the grid and the tools panel.
TfrmTableReport::TfrmTableReport(TComponent *owner) : TTableForm(owner)
{
    SetName(QStringLiteral("frmTableReport"));
    SetCaption(QStringLiteral("Отчет таблицы"));
    resize(720, 520);

    mdTablesReportsConditions = MakeMemData(this, QStringLiteral("mdTablesReportsConditions"));
    mdTablesReportsConditions->CreateField(QStringLiteral("Table_Report_Condition_ID"), ftFloat, 0);
    mdTablesReportsConditions->CreateField(QStringLiteral("Table_Report_ID"), ftFloat, 0);
    mdTablesReportsConditions->CreateField(QStringLiteral("Table_Field_ID"), ftFloat, 0);
    mdTablesReportsConditions->CreateField(QStringLiteral("Comparison_Operator_ID"), ftFloat, 0);
    mdTablesReportsConditions->CreateField(QStringLiteral("Value_Data_Type_ID"), ftFloat, 0);
    mdTablesReportsConditions->CreateField(QStringLiteral("Value"), ftWideString, 255);
    mdTablesReportsConditions->Open();
    // Kept apart from the shared book of all fields so that the conditions' field column offers
    // those of one table; LoadTableFields fills it.
    TmpFields = MakeMemData(this, QStringLiteral("TmpFields"));
    TmpFields->CreateField(QStringLiteral("Table_Field_ID"), ftFloat, 0);
    TmpFields->CreateField(QStringLiteral("Field_Name"), ftWideString, 32);
    TmpFields->CreateField(QStringLiteral("Field_Caption"), ftWideString, 255);
    // The column titles are borrowed from the description's own field list. Without that book, or
    // without one of the two fields in it, TmpFields keeps its own labels.
    if (TdxMemData *fields = MainBook("mddirTABLES_FIELDS")) {
        for (const char *name : {"Field_Name", "Field_Caption"})
            if (TField *source = fields->FindField(QString::fromLatin1(name)))
                TmpFields->FieldByName(QString::fromLatin1(name)).SetDisplayLabel(source->DisplayLabel());
    }
    TmpFields->Open();
    auto *dsConditions =
        MakeDataSource(this, QStringLiteral("dsTablesReportsConditions"), mdTablesReportsConditions);
    auto *dsFields = MakeDataSource(this, QStringLiteral("dsTmpFields"), TmpFields);
    auto *dsOperators =
        MakeDataSource(this, QStringLiteral("dsComparisonOperators"), MainBook("mddirCOMPARISON_OPERATORS"));
    auto *dsDataTypes = MakeDataSource(this, QStringLiteral("dsDataTypes"), MainBook("mddirDATA_TYPES"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    TPanel *tools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnSave = MakeTool<TcxButton>(this, tools, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    AddToolsStretch(tools);
    btnClose = MakeTool<TcxButton>(this, tools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(tools);

    auto *row = MakeControl<TPanel>(this, this, QStringLiteral("pnlTableReport"));
    auto *rowLayout = new QGridLayout(row);
    rowLayout->setContentsMargins(8, 4, 8, 4);
    int line = 0;
    // Each call fills one grid row, label in column 0 and control in column 1, then moves line on,
    // so the order of the calls is the order on the screen.
    const auto place = [&](const QString &labelName, const QString &caption, TControl *control) {
        rowLayout->addWidget(MakeLabel(this, row, labelName, caption), line, 0);
        rowLayout->addWidget(control->Widget(), line, 1);
        ++line;
    };
    edtTABLE_REPORT = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtTABLE_REPORT"));
    place(QStringLiteral("lTableReport"), QStringLiteral("Название отчета"), edtTABLE_REPORT);
    dleTABLE_ID = MakeControl<TcxLookupComboBox>(this, row, QStringLiteral("dleTABLE_ID"));
    // The tables of the description, by caption; the engine keeps a list
    // set here.
    SetLookupList(dleTABLE_ID->Properties(),
                  MakeDataSource(this, QStringLiteral("dsTables"), MainBook("mddirTABLES")),
                  QStringLiteral("Table_ID"), QStringLiteral("Table_Caption"));
    place(QStringLiteral("lTable"), QStringLiteral("Таблица"), dleTABLE_ID);
    edtFILE_NAME = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtFILE_NAME"));
    place(QStringLiteral("lFileName"), QStringLiteral("Имя файла"), edtFILE_NAME);
    bedTABLE_REPORT_BODY = MakeControl<TcxButtonEdit>(this, row, QStringLiteral("bedTABLE_REPORT_BODY"));
    // The engine dresses the first button as its file field's; the second
    // opens the layout's designer.
    bedTABLE_REPORT_BODY->Properties()->AddButton();
    // This button must be the second one added: its index has to equal DesignButton, or its clicks
    // would go to the file field's handler.
    TcxEditButton *design = bedTABLE_REPORT_BODY->Properties()->AddButton();
    design->SetKind(bkEllipsis);
    design->SetHint(QStringLiteral("Открыть макет в дизайнере"));
    place(QStringLiteral("lTableReportBody"), QStringLiteral("Тело отчета"), bedTABLE_REPORT_BODY);
    bdtQB_TEMPLATE_ID = MakeControl<TcxButtonEdit>(this, row, QStringLiteral("bdtQB_TEMPLATE_ID"));
    place(QStringLiteral("lQbTemplate"), QStringLiteral("Отчет Qubrix"), bdtQB_TEMPLATE_ID);
    rowLayout->setColumnStretch(1, 1);
    layout->addWidget(row);

    auto *conditions = MakeControl<TPanel>(this, this, QStringLiteral("pnlConditions"));
    auto *conditionsLayout = new QVBoxLayout(conditions);
    conditionsLayout->setContentsMargins(8, 4, 8, 8);
    // The call also sets grdConditions, which the layout code below and TimerTimer use, so it must
    // come before them.
    ConditionsView =
        MakeBandedGrid(this, conditions, grdConditions, QStringLiteral("grdConditions"),
                       QStringLiteral("ConditionsView"), dsConditions, QStringLiteral("Условия"));
    // The condition stores the field's id, while the cell shows the caption and name found for it
    // in TmpFields. An id missing from TmpFields has no text to show, so that list must match the
    // chosen table.
    AddLookupColumn(ConditionsView, QStringLiteral("Table_Field_ID"), QStringLiteral("Поле"), 220, dsFields,
                    QStringLiteral("Table_Field_ID"), QStringLiteral("Field_Caption;Field_Name"));
    // Column 0 is the field column added just above; a column inserted before it would take over
    // the sorting.
    ConditionsView->Columns(0)->SetSortOrder(soAscending);
    AddLookupColumn(ConditionsView, QStringLiteral("Comparison_Operator_ID"), QStringLiteral("Сравнение"),
                    110, dsOperators, QStringLiteral("Comparison_Operator_ID"),
                    QStringLiteral("Comparison_Operator"));
    AddLookupColumn(ConditionsView, QStringLiteral("Value_Data_Type_ID"), QStringLiteral("Тип данных"), 120,
                    dsDataTypes, QStringLiteral("Data_Type_ID"), QStringLiteral("Data_Type"));
    AddColumn(ConditionsView, QStringLiteral("Value"), QStringLiteral("Значение"), 200);
    pnlConditionsTools = MakeToolBar(this, conditions, QStringLiteral("pnlConditionsTools"), {});
    btnAddCondition = MakeTool<TButton>(this, pnlConditionsTools, QStringLiteral("btnAddCondition"),
                                        QStringLiteral("Добавить"), QStringLiteral("Добавить условие"));
    btnDelCondition = MakeTool<TButton>(this, pnlConditionsTools, QStringLiteral("btnDelCondition"),
                                        QStringLiteral("Удалить"), QStringLiteral("Удалить условие"));
    AddToolsStretch(pnlConditionsTools);
    conditionsLayout->addWidget(grdConditions, 1);
    conditionsLayout->addWidget(pnlConditionsTools);
    layout->addWidget(conditions, 1);

    // The pointer is polled twice a second rather than followed by events. The timer is a child of
    // the form and its slot has the form as context, so neither outlives it.
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    btnAddCondition->OnClick = [this](TComponent *sender) { btnAddConditionClick(sender); };
    btnDelCondition->OnClick = [this](TComponent *sender) { btnDelConditionClick(sender); };
}

// Must run once per form: a second call would save this form's own button handler as the old one,
// and a click on button 0 would then call itself without end.
void TfrmTableReport::ExecuteWithKey(double key)
{
    // A layout already open under this key is brought forward, and this instance closes before it
    // hooks the minder or reads anything.
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmTableReport"), QString(), key, true)) {
        FDuplicate = true;
        Close();
        return;
    }
    FTableReportID = key;
    // HookForm runs before LoadTableFields and ShowTemplateName, since the first reads the table
    // from dleTABLE_ID and the second asks the minder for the template's key.
    TMinder *minder = HookedMinder(*this);
    if (minder)
        minder->HookForm();
    // A new layout has no stored table to list fields for; btnAddConditionClick loads them with
    // its first condition.
    if (key > 0)
        LoadTableFields();
    ShowTemplateName();

    // The same kind of search as in ReadEmptyTable, but on the link field Table_Report_ID and with
    // the layout's key, so the conditions of this layout come back.
    const double conditionsTable = GetTableIDByName(QStringLiteral("Tables_Reports_Conditions"));
    QByteArray text;
    TPacker search(&text);
    search.AutoUpdate = false;
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), conditionsTable);
    search.AddInteger(QStringLiteral("Table_Report_ID_Search_Type"), 0);
    search.AddInteger(QStringLiteral("Table_Report_ID_Search_Data_Type"), 6);
    search.AddDouble(QStringLiteral("Table_Report_ID_Search_Value"), key);
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetTableData(search, *mdTablesReportsConditions);
    // Opened even when the store gave nothing, so that conditions can still be appended.
    if (!mdTablesReportsConditions->Active())
        mdTablesReportsConditions->Open();
    // A layout with conditions keeps its table: they name its fields.
    dleTABLE_ID->Properties()->SetReadOnly(!mdTablesReportsConditions->IsEmpty());

    if (TChangesTracer *tracer = HookedTracer(*this)) {
        // The set is registered after its rows are in, and then tracing is stopped and started
        // again, so the count of changes begins from the loaded state.
        tracer->AddDataSet(mdTablesReportsConditions, QStringLiteral("Table_Report_Condition_ID"), conditionsTable,
                           0, true);
        // What the opening read is no change of the person's.
        tracer->StopTracing(false);
        // The tracer's own record id is passed back to it, so the restart goes on with the same
        // record.
        tracer->StartTracing(nullptr, tracer->RecordID());
    }
    TcxButtonEditProperties *body = bedTABLE_REPORT_BODY->Properties();
    // The handler in place is saved before it is replaced; otherwise the file field's own button
    // would stop working.
    FOldBodyButtonClick = body->OnButtonClick;
    body->OnButtonClick = [this](TComponent *sender, int index) {
        bedTABLE_REPORT_BODYPropertiesButtonClick(sender, index);
    };
    // Registered under its key, by which the search at the top of this method can find the form
    // when the layout is opened again.
    if (WindowsPanelManager)
        WindowsPanelManager->AddNewForm(this, true, {}, true, key, {}, false, true);
    edtTABLE_REPORT->SetFocus();
}

void TfrmTableReport::ShowTemplateName()
{
    const TMinder *minder = HookedMinder(*this);
    // The key comes from the minder and not from the edit's text, because that text is about to
    // become a name. Without a minder the key is 0 and the edit stays as it is.
    const double templateId = minder ? minder->GetButtonEditKey(bdtQB_TEMPLATE_ID) : 0;
    const double templates = GetTableIDByName(QStringLiteral("QB_TEMPLATES"));
    if (templateId == 0 || templates <= 0)
        return;
    // The template shows by its name, as link edits show records: its key
    // alone reads as a count. Showing it is no change of the person's.
    const QString name =
        TSowerReaper(dmMain, nullptr).GetLinkedRecordText(templates, GetPrimaryKeyField(templates), templateId);
    // The guard has a name so that it lasts to the end of the method; an unnamed temporary would
    // be gone before SetText runs.
    const TProgramWrites shown(HookedTracer(*this));
    bdtQB_TEMPLATE_ID->SetText(name);
}

// Relies on the rows of one table standing next to each other in the field list. With table ids 3,
// 3, 7, 7, 9 and table 7 chosen, the first loop stops at row 2, and the second takes rows 2 and 3
// and ends at row 4.
void TfrmTableReport::LoadTableFields()
{
    // Emptied before the checks, so with no table chosen the list is empty rather than left from
    // the table before.
    TmpFields->EmptyTable();
    const double tableId = LookupValue(dleTABLE_ID);
    TdxMemData *fields = MainBook("mddirTABLES_FIELDS");
    if (tableId == 0 || !fields || !fields->Active())
        return;
    const TField &table = fields->FieldByName(u"Table_ID");
    const TField &id = fields->FieldByName(u"Table_Field_ID");
    const TField &name = fields->FieldByName(u"Field_Name");
    const TField &caption = fields->FieldByName(u"Field_Caption");
    // These two columns may be absent from the description, hence FindField and the null tests;
    // without them no field counts as virtual or as a key.
    const TField *isVirtual = fields->FindField(u"Virtual_Bool");
    const TField *isKey = fields->FindField(u"Primary_Key_Bool");
    int row = 0;
    while (row < fields->RecordCount() && fields->RowFloat(row, table) != tableId)
        ++row;
    for (; row < fields->RecordCount() && fields->RowFloat(row, table) == tableId; ++row) {
        // Virtual fields and the primary key are not offered for conditions.
        if ((isVirtual && fields->RowFloat(row, *isVirtual) != 0) || (isKey && fields->RowFloat(row, *isKey) != 0))
            continue;
        // The values stand in the order the constructor created the fields: id, name, caption.
        TmpFields->AppendRecord(
            {fields->RowFloat(row, id), fields->RowValue(row, name).toString(), fields->RowValue(row, caption).toString()});
    }
}

// Does no more than pulse the table's frame when no table is chosen, since a condition has to name
// one of its fields.
void TfrmTableReport::btnAddConditionClick(TComponent *)
{
    if (LookupValue(dleTABLE_ID) == 0) {
        PulseControlFrame(dleTABLE_ID);
        return;
    }
    // The table can change only while there are no conditions, so reloading the fields before the
    // first one is enough; from then on the lock below keeps the list valid.
    if (mdTablesReportsConditions->IsEmpty())
        LoadTableFields();
    // The empty row is posted at once and filled in afterwards in the grid, which gets the focus.
    mdTablesReportsConditions->Append();
    mdTablesReportsConditions->Post();
    grdConditions->SetFocus();
    dleTABLE_ID->Properties()->SetReadOnly(true);
}

void TfrmTableReport::btnDelConditionClick(TComponent *)
{
    if (mdTablesReportsConditions->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    mdTablesReportsConditions->Delete();
    // The last condition gone, nothing names the table's fields any more and the table may be
    // changed again.
    if (mdTablesReportsConditions->IsEmpty())
        dleTABLE_ID->Properties()->SetReadOnly(false);
}

// Shows the condition buttons while the pointer is over the grid or over the buttons themselves.
// The second test keeps them from vanishing as the pointer moves from the grid to click one. While
// btnSave is hidden the panel is left as it is.
void TfrmTableReport::TimerTimer()
{
    if (!btnSave->Visible())
        return;
    const bool over =
        grdConditions->Widget()->rect().contains(grdConditions->Widget()->mapFromGlobal(QCursor::pos()))
        || pnlConditionsTools->Widget()->underMouse();
    // Visibility is set only when it changes, so the layout is not disturbed at each tick.
    if (pnlConditionsTools->Visible() != over)
        pnlConditionsTools->SetVisible(over);
}

// Checks the format, the table and the minder before a file is fetched, so a refused click
// downloads nothing and leaves the edit unchanged.
void TfrmTableReport::bedTABLE_REPORT_BODYPropertiesButtonClick(TComponent *sender, int buttonIndex)
{
    if (buttonIndex != DesignButton) {
        if (FOldBodyButtonClick)
            FOldBodyButtonClick(sender, buttonIndex);
        return;
    }
    // Only the part after the last dot counts, in any case: sales.v2.fr3 gives FR3. An xlsx file
    // is refused, as its suffix is not exactly XLS.
    const QString extension = QFileInfo(bedTABLE_REPORT_BODY->Text()).suffix().toUpper();
    if (extension != QLatin1String("FR3") && extension != QLatin1String("XLS")) {
        UiPort().ShowMessage(QStringLiteral("Неизвестный формат файла."));
        return;
    }
    const double tableId = LookupValue(dleTABLE_ID);
    // Written as a negation so that a value that is not a number is refused together with zero and
    // negative ids.
    if (!(tableId > 0)) {
        UiPort().ShowMessage(QStringLiteral("Не указана таблица отчета."));
        return;
    }
    // DesignFr3 dereferences the hooked minder without a test of its own and depends on this one.
    if (!HookedMinder(*this)) {
        UiPort().ShowMessage(QStringLiteral("На форме не найден Minder."));
        return;
    }
    const QString fileName = LayoutFileToDesign();
    if (fileName.isEmpty())
        return;
    // Read before the designer starts, as the comparison below needs the content from before the
    // edit.
    const QByteArray before = FileBytes(fileName);
    if (extension == QLatin1String("FR3"))
        DesignFr3(fileName, tableId);
    else
        DesignXls(fileName, tableId);
    // The layout is the person's change once the designer changed it; a
    // workbook is edited in another program after this returns, so handing
    // it over counts as one.
    if (extension == QLatin1String("XLS") || FileBytes(fileName) != before)
        if (TChangesTracer *tracer = HookedTracer(*this))
            tracer->MarkChanged(bedTABLE_REPORT_BODY, true);
}

QString TfrmTableReport::LayoutFileToDesign()
{
    // An absolute path names a local file; other text is taken as the name of the layout stored on
    // the server, and then only its suffix is used.
    const QString text = bedTABLE_REPORT_BODY->Text();
    if (QDir::isAbsolutePath(text) || IsWindowsPath(text)) {
        // Only a file the person chose reaches the designer: a typed or
        // stored path could name any file of the user's.
        if (IsPickedFile(text))
            return text;
        UiPort().MessageBox(QStringLiteral("Файл ") + text
                                + QStringLiteral(" не выбран в этом сеансе; выберите его кнопкой поля."),
                            QStringLiteral("Ограничение"), MB_OK | MB_ICONERROR);
        return {};
    }
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return {};
    // One packer serves both ways: it carries the table, key and field name to the store, and the
    // body is read out of it after the call.
    QByteArray request;
    TPacker blob(&request);
    blob.AddDouble(QStringLiteral("Table_ID"), GetTableIDByName(QStringLiteral("Tables_Reports")));
    blob.AddDouble(QStringLiteral("Key_Value"), FTableReportID);
    blob.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("Table_Report_Body"));
    if (!store->GetBlob(blob))
        return {};
    // The name is 17 digits of local time, down to the millisecond, with the suffix of the edit's
    // text, so the copy keeps the type the design step has checked.
    const QString name =
        QDir(PrivateTempFolder())
            .filePath(QDateTime::currentDateTime().toString(QStringLiteral("yyyyddMMhhmmsszzz")) + u'.'
                      + QFileInfo(text).suffix());
    // Created afresh or not at all: a file of that name stays as it is.
    QFile file(name);
    const QByteArray body = blob.GetBlob(QStringLiteral("BLOB"));
    // The flush brings out write errors that buffering would hide until the file was closed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(body) != body.size() || !file.flush()) {
        // An open file here is the half-written one made by this call and is removed. If opening
        // failed, the name may belong to an existing file, which must stay.
        if (file.isOpen())
            file.remove();
        UiPort().MessageBox(QStringLiteral("Файл ") + name
                                + QStringLiteral(" занят другим приложением, закройте его и повторите попытку снова."),
                            QStringLiteral("Ограничение"), MB_OK | MB_ICONERROR);
        return {};
    }
    file.close();
    // The edit will hold this absolute path from now on; remembering it lets the next design click
    // pass the IsPickedFile test and go on with the same copy.
    RememberPickedFile(name);
    // Fetching the stored layout changes nothing of the record's.
    const TProgramWrites downloaded(HookedTracer(*this));
    bedTABLE_REPORT_BODY->SetText(name);
    return name;
}

// The module lives on the stack, so the data sets put on it serve DesignLayoutFile only until that
// call returns.
void TfrmTableReport::DesignFr3(const QString &fileName, double tableId)
{
    TComponent module;
    module.SetName(QStringLiteral("ReportEnvironment"));
    CreateTableReportDataSets(*HookedMinder(*this), module, 0, tableId);
    DesignLayoutFile(fileName, module);
}

void TfrmTableReport::CreateXlsDataSets(TComponent &module, double tableId)
{
    // FORM is named first, so a sub-table that is itself called FORM becomes FORM1.
    auto *form = new TdxMemData(&module);
    form->SetName(QStringLiteral("FORM"));
    ReadEmptyTable(*form, tableId);
    TdxMemData *references = MainBook("mddirTABLES_REFERENCES");
    TdxMemData *tables = MainBook("mddirTABLES");
    if (!references || !references->Active())
        return;
    const TField &master = references->FieldByName(u"Master_Table_ID");
    const TField &type = references->FieldByName(u"Reference_Type_ID");
    const TField &shown = references->FieldByName(u"Show_In_Parent_Form_Bool");
    const TField &foreign = references->FieldByName(u"Foreign_Table_ID");
    for (int row = 0; row < references->RecordCount(); ++row) {
        // Takes references that have this table as master, are of type 1 and are marked as shown
        // in the parent form.
        if (references->RowFloat(row, master) != tableId || references->RowFloat(row, type) != 1
            || references->RowFloat(row, shown) == 0)
            continue;
        const double subTable = references->RowFloat(row, foreign);
        QString name;
        // Locate makes the found row current in the shared book, and FieldValue then reads the
        // name from that row.
        if (tables && tables->Locate(QStringLiteral("Table_ID"), subTable))
            name = tables->FieldValue(u"Table_Name").toString().toUpper();
        // With ORDERS and ORDERS1 already on the module, a third reference to the table tries both
        // names and settles on ORDERS2.
        QString free = name;
        for (int n = 1; module.FindComponent(free); ++n)
            free = name + QString::number(n);
        auto *data = new TdxMemData(&module);
        // Named before the next pass, because the search for a free name sees only components that
        // already have theirs.
        data->SetName(free);
        ReadEmptyTable(*data, subTable);
    }
}

// Needs no minder, unlike DesignFr3: the sets come from CreateXlsDataSets and carry columns
// without rows.
void TfrmTableReport::DesignXls(const QString &fileName, double tableId)
{
    TComponent module;
    module.SetName(QStringLiteral("frmReportFormForDynamicWork"));
    CreateXlsDataSets(module, tableId);
    DesignLayoutFile(fileName, module);
}

} // namespace vorn

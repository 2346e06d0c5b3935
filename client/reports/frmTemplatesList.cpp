/*
 * Lists the report templates under their categories and starts what can be done with the focused
 * one: run, design, delete, export or import. Execute, or the first show when Execute was not
 * called, applies the rights and loads the list through btnRefreshClick and RefreshTemplates. The
 * rows live in mdTemplates, which feeds the grid and is narrowed by a filter callback over
 * FFilterText and FNameField. The actions take their template from its current row through
 * FocusedTemplateId. FOpened keeps the opening from loading twice, and FRead lets a later
 * activation reload only after a first successful read.
 */
#include "frmTemplatesList.h"

#include "ClientStoreDynoforms.h"
#include "ClientStoreQubrix.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DataFolder.h"
#include "DataSource.h"
#include "GenerateReport.h"
#include "Grid.h"
#include "MemData.h"
#include "Menus.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "RoleRights.h"
#include "ShowIds.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TemplateDesignerHook.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"
#include "dmQB.h"

#include <QDir>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QVBoxLayout>

#include <stdexcept>

namespace vorn {

namespace {

// Four of these, the id, name, category and change date, also end the component names of their
// grid columns, so changing one renames its column.
const QString TemplatesTable = QStringLiteral("QB_TEMPLATES");
const QString IdField = QStringLiteral("QB_Template_ID");
const QString NameField = QStringLiteral("Template_Name");
const QString CategoryIdField = QStringLiteral("Template_Category_ID");
const QString CategoryField = QStringLiteral("Template_Category");
const QString ChangedField = QStringLiteral("RECORD_CHANGED_AT");

// Without a caption the hint serves as both, as for btnReport and btnClose.
TcxButton *MakeButton(TfrmTemplatesList *form, TPanel *bar, const QString &name, const QString &hint,
                      const QString &caption = {})
{
    auto *button = MakeTool<TcxButton>(form, bar, name, caption.isEmpty() ? hint : caption, hint);
    // A caption shows whole: the filter gives way instead.
    button->setSizePolicy(QSizePolicy::Minimum, button->sizePolicy().verticalPolicy());
    return button;
}

// Items appear in the menu in the order of the calls.
TMenuItem *MakeItem(TfrmTemplatesList *form, TPopupMenu *menu, const QString &name, const QString &caption)
{
    auto *item = new TMenuItem(form);
    item->SetName(name);
    item->SetCaption(caption);
    menu->Items().Add(item);
    return item;
}

// Tag 1 while an action runs: a second click meanwhile (a remote call pumps
// messages) does nothing. The tag goes back also when an error passes.
class TTagGuard {
public:
    // The guard does not test the tag itself: the handler must return on tag 1 before making one.
    // A second guard on the same control would set the tag back to 0 while the first still runs.
    explicit TTagGuard(TControl &control) : FControl(control) { FControl.SetTag(1); }
    ~TTagGuard() { FControl.SetTag(0); }
    TTagGuard(const TTagGuard &) = delete;
    TTagGuard &operator=(const TTagGuard &) = delete;

private:
    // Held by reference, so the control has to outlive the guard.
    TControl &FControl;
};

// The value of a system setting from its rows; null when there is no row.
QVariant SettingValue(const TdxMemData &settings, const QString &name)
{
    // A set without either column is treated like one without the row.
    const TField *key = settings.FindField(u"SYSTEM_SETTING");
    const TField *value = settings.FindField(u"SYSTEM_SETTING_VALUE");
    if (!key || !value)
        return {};
    // The first row whose name matches, whatever its case, decides. A matching row with a null
    // value gives an empty text; ArchiveModeOf turns that into 0, just as it does for a missing
    // row.
    for (int row = 0; row < settings.RecordCount(); ++row)
        if (QString::compare(settings.RowText(row, *key), name, Qt::CaseInsensitive) == 0)
            return settings.RowIsNull(row, *value) ? QString() : settings.RowText(row, *value);
    return {};
}

} // namespace

// Builds the controls first and wires the handlers last; no templates are read here, that waits
// for Execute or FormShow.
TfrmTemplatesList::TfrmTemplatesList(TComponent *owner) : TTableForm(owner)
{
    SetName(QStringLiteral("frmTemplatesList"));
    SetCaption(QStringLiteral("Отчеты"));
    resize(900, 560);
    DeleteTempFiles();

    mdTemplates = MakeMemData(this, QStringLiteral("mdTemplates"));
    // One field is enough to open the set and bind the grid to it; the other columns come with the
    // first load from the server.
    mdTemplates->CreateField(IdField, ftFloat);
    mdTemplates->Open();
    mdTemplates->OnFilterRecord = [this](TdxMemData &dataSet, bool &accept) {
        mdTemplatesFilterRecord(dataSet, accept);
    };
    dsTemplates = MakeDataSource(this, QStringLiteral("dsTemplates"), mdTemplates);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lblHeader = MakeHeading(this, this, QStringLiteral("lblHeader"), QStringLiteral("Отчеты"));
    layout->addWidget(lblHeader);

    pnlButtons = MakeToolBar(this, this, QStringLiteral("pnlButtons"));
    btnReport =
        MakeButton(this, pnlButtons, QStringLiteral("btnReport"), QStringLiteral("Сформировать отчет"));
    // A panel of its own for the five design buttons, so ApplyRights hides them with one call,
    // while running, filtering, refreshing and closing stay available.
    pnlTools = MakeToolBar(this, pnlButtons, QStringLiteral("pnlTools"), {});
    btnAdd = MakeButton(this, pnlTools, QStringLiteral("btnAdd"), QStringLiteral("Новый шаблон отчета"),
                        QStringLiteral("Новый"));
    btnEditTemplate = MakeButton(this, pnlTools, QStringLiteral("btnEditTemplate"),
                                 QStringLiteral("Редактировать шаблон отчета"), QStringLiteral("Изменить"));
    cxButton2 = MakeButton(this, pnlTools, QStringLiteral("cxButton2"), QStringLiteral("Удалить шаблон"),
                           QStringLiteral("Удалить"));
    btnExportTemplate = MakeButton(this, pnlTools, QStringLiteral("btnExportTemplate"),
                                   QStringLiteral("Экспорт шаблона"), QStringLiteral("Экспорт"));
    btnImportTemplate = MakeButton(this, pnlTools, QStringLiteral("btnImportTemplate"),
                                   QStringLiteral("Импорт шаблона"), QStringLiteral("Импорт"));
    AddToRow(pnlButtons, pnlTools);
    edtFilterText = MakeControl<TcxTextEdit>(this, pnlButtons, QStringLiteral("edtFilterText"));
    edtFilterText->SetHint(QStringLiteral("Фильтр отчетов"));
    edtFilterText->setPlaceholderText(QStringLiteral("Фильтр отчетов"));
    edtFilterText->setMinimumWidth(160);
    AddToRow(pnlButtons, edtFilterText);
    btnRefresh = MakeButton(this, pnlButtons, QStringLiteral("btnRefresh"),
                            QStringLiteral("Обновить список отчетов"), QStringLiteral("Обновить"));
    AddToolsStretch(pnlButtons);
    btnClose = MakeButton(this, pnlButtons, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlButtons);

    // The two menus have no button of their own; the export and import handlers open them under
    // theirs.
    pmExportTemplate = new TPopupMenu(this);
    pmExportTemplate->SetName(QStringLiteral("pmExportTemplate"));
    mnuExportBin = MakeItem(this, pmExportTemplate, QStringLiteral("mnuExportBin"), QStringLiteral("формат bin"));
    mnuExportXml = MakeItem(this, pmExportTemplate, QStringLiteral("mnuExportXml"), QStringLiteral("формат XML"));
    pmImportTemplate = new TPopupMenu(this);
    pmImportTemplate->SetName(QStringLiteral("pmImportTemplate"));
    mnuImportToNew = MakeItem(this, pmImportTemplate, QStringLiteral("mnuImportToNew"), QStringLiteral("Новый"));
    mnuImportToExisting =
        MakeItem(this, pmImportTemplate, QStringLiteral("mnuImportToExisting"), QStringLiteral("Обновить"));

    // The call also sets grdTemplates, which is added to the layout below.
    grdTemplatesView = MakeGrid(this, this, grdTemplates, QStringLiteral("grdTemplates"),
                                QStringLiteral("grdTemplatesView"), dsTemplates);
    SetPickListOptions(grdTemplatesView);
    grdTemplatesView->OptionsView.ColumnAutoWidth = true;
    // Puts the new column into the member passed by reference and names it after its field:
    // Template_Name gives grdTemplatesViewTemplate_Name.
    const auto column = [this](const QString &field, const QString &caption, TcxGridDBColumn *&made) {
        made = AddColumn(grdTemplatesView, field, caption);
        made->SetName(QStringLiteral("grdTemplatesView") + field);
    };
    column(IdField, IdField, grdTemplatesViewQB_Template_ID);
    // Hidden until btnRefreshClick sets its visibility from IsShowIdsEnabled.
    grdTemplatesViewQB_Template_ID->SetVisible(false);
    column(CategoryField, QStringLiteral("Категория"), grdTemplatesViewTemplate_Category);
    // Templates stand under the headings of their categories.
    grdTemplatesViewTemplate_Category->SetGroupIndex(0);
    grdTemplatesViewTemplate_Category->SetSortOrder(soAscending);
    column(NameField, QStringLiteral("Шаблон"), grdTemplatesViewTemplate_Name);
    column(ChangedField, QStringLiteral("Изменен"), grdTemplatesViewRECORD_CHANGED_AT);
    AddFooterCount(grdTemplatesView, NameField, grdTemplatesViewTemplate_Name);
    layout->addWidget(grdTemplates, 1);

    OnShow = [this](TComponent *sender) { FormShow(sender); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };
    // Brought forward again (a designer saved or closed beside it), the list
    // reads its templates anew: one just saved shows at once. Its first read
    // is its opening's.
    OnActivate = [this](TComponent *) {
        if (FRead)
            RefreshTemplates();
    };
    btnReport->OnClick = [this](TComponent *sender) { btnReportClick(sender); };
    btnAdd->OnClick = [this](TComponent *sender) { btnAddTemplateClick(sender); };
    btnEditTemplate->OnClick = [this](TComponent *sender) { btnEditTemplateClick(sender); };
    cxButton2->OnClick = [this](TComponent *sender) { btnDelTemplateClick(sender); };
    btnExportTemplate->OnClick = [this](TComponent *sender) { btnExportTemplateClick(sender); };
    btnImportTemplate->OnClick = [this](TComponent *sender) { btnImportTemplateClick(sender); };
    mnuExportBin->OnClick = [this](TComponent *sender) { mnuExportBinClick(sender); };
    mnuExportXml->OnClick = [this](TComponent *sender) { mnuExportXmlClick(sender); };
    mnuImportToNew->OnClick = [this](TComponent *sender) { mnuImportToNewClick(sender); };
    mnuImportToExisting->OnClick = [this](TComponent *sender) { mnuImportToExistingClick(sender); };
    edtFilterText->Properties()->OnChange = [this](TComponent *sender) { edtFilterTextPropertiesChange(sender); };
    btnRefresh->OnClick = [this](TComponent *sender) { btnRefreshClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    grdTemplatesView->OnDblClick = [this](TComponent *sender) { grdTemplatesViewDblClick(sender); };
    // Enter, key 13, does the same as a double click.
    grdTemplatesView->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState) {
        if (key == 13)
            grdTemplatesViewDblClick(sender);
    };
}

TfrmTemplatesList::~TfrmTemplatesList()
{
    DeleteTempFiles();
}

// Besides hiding the buttons this sets the state btnEditTemplateClick relies on: it reads the
// visibility of pnlTools as the design right, so the panel must not be hidden for other reasons.
void TfrmTemplatesList::ApplyRights()
{
    TdxMemData *roleActions = dmMain ? dmMain->mdUserRolesActions : nullptr;
    TdxMemData *fieldRights =
        dmMain ? dmMain->FindComponent<TdxMemData>(QStringLiteral("mdUserRolesActionsFields")) : nullptr;
    // The tests run from left to right, so a missing data module or a rights set without Table_ID
    // ends in no right before the set is dereferenced.
    const bool mayDesign = roleActions && roleActions->FindField(u"Table_ID")
                           && GetTableActionRights(2, *roleActions, fieldRights,
                                                   GetTableIDByName(TemplatesTable), nullptr);
    pnlTools->SetVisible(mayDesign);
}

void TfrmTemplatesList::Execute()
{
    // Registering shows the window: its first show must not load again.
    FOpened = true;
    ApplyRights();
    if (WindowsPanelManager) {
        // A list that is already open comes forward, and this one closes without registering or
        // loading anything.
        if (WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmTemplatesList"), QString(), 0, false)) {
            Close();
            return;
        }
        WindowsPanelManager->AddNewForm(this, true, {}, true, 0, {}, false, true);
    }
    btnRefreshClick(btnRefresh);
}

void TfrmTemplatesList::FormShow(TComponent *)
{
    // A list placed by an opener that calls no Execute still gets the gate:
    // design buttons never show to a user without the right.
    if (FOpened)
        return;
    FOpened = true;
    ApplyRights();
    btnRefreshClick(btnRefresh);
}

// Closing frees the form, so pointers to it are not to be used afterwards; the destructor then
// clears the temporary files.
void TfrmTemplatesList::FormClose(TComponent *, TCloseAction &action)
{
    action = caFree;
}

void TfrmTemplatesList::btnCloseClick(TComponent *)
{
    Close();
}

void TfrmTemplatesList::DeleteTempFiles()
{
    // Only the program's own private folder: a shared temporary folder holds
    // other people's and other programs' files.
    const QString folder = PrivateTempFolder();
    // An empty path would make QDir mean the current directory, and the removal would run there.
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    // Only names that begin with ~mxtmp are taken, hidden files included. The result of remove is
    // ignored, so a file still held open may simply stay until the next pass.
    for (const QString &name : dir.entryList({QStringLiteral("~mxtmp*")}, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

// Gives -1 for an empty list, a missing id column or a null id. ImportTemplate reads -1 as a new
// template, so callers that need an existing one test for an empty list first.
double TfrmTemplatesList::FocusedTemplateId() const
{
    if (mdTemplates->IsEmpty())
        return -1;
    // Looked up at each call rather than kept, since a load may bring other field objects.
    const TField *id = mdTemplates->FindField(IdField);
    return id && !id->IsNull() ? id->AsFloat() : -1;
}

void TfrmTemplatesList::btnRefreshClick(TComponent *)
{
    if (btnRefresh->Tag() == 1)
        return;
    {
        // The inner block ends the guard as soon as the load is over, before the columns are
        // adjusted.
        TTagGuard busy(*btnRefresh);
        FOpened = true;
        RefreshTemplates();
    }
    // Set after the load, because whether the change date column exists is known only from the
    // columns that came back.
    grdTemplatesViewQB_Template_ID->SetVisible(IsShowIdsEnabled());
    // A server that keeps no change dates gets no empty column for them.
    grdTemplatesViewRECORD_CHANGED_AT->SetVisible(mdTemplates->FindField(ChangedField) != nullptr);
}

// Reloads the rows and keeps both the filter and the focused template. The order is fixed: read
// the focus, switch the filter off, load, find the name field again, switch the filter back, then
// look for the focus.
void TfrmTemplatesList::RefreshTemplates()
{
    // The focused row is read while the filter still holds it in place.
    const double focused = FocusedTemplateId();
    const bool filtered = mdTemplates->Filtered();
    // While the rows are replaced the filter callback must not run over them.
    mdTemplates->SetFiltered(false);

    QByteArray text;
    TPacker request(&text);
    request.AddDouble(QStringLiteral("Search_In_Table_Id"), GetTableIDByName(TemplatesTable));
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    // Cleared before the load, as the field it points to may not survive it. With a null pointer
    // the callback rejects rows instead of reading through an old one.
    FNameField = nullptr;
    const bool loaded = store && store->GetTableData(request, *mdTemplates);
    FNameField = mdTemplates->FindField(NameField);
    // Filtering moves to the first row: the focus is found again after it.
    mdTemplates->SetFiltered(filtered);
    // The key is passed as text. If the template has been deleted meanwhile, nothing is found and
    // the focus stays where the filter left it.
    if (loaded && focused != -1)
        mdTemplates->Locate(IdField, FormatFloatGeneral(focused));
    // Once true it stays true: a later failed read does not stop the reload on activation.
    FRead = FRead || loaded;
}

// Typing a into an empty filter switches filtering on, going on to ab filters again in place, and
// clearing the text switches it off. FFilterText is set first because the callback reads it during
// each of these.
void TfrmTemplatesList::edtFilterTextPropertiesChange(TComponent *)
{
    FFilterText = edtFilterText->Text();
    // One pass over the templates per key stroke; the list goes to its first
    // row as switching the filter on does.
    if (!mdTemplates->Filtered() || FFilterText.isEmpty())
        return mdTemplates->SetFiltered(!FFilterText.isEmpty());
    mdTemplates->Refilter();
    mdTemplates->First();
}

void TfrmTemplatesList::mdTemplatesFilterRecord(TdxMemData &, bool &accept)
{
    // A match at the very start has position 0, hence the comparison with >= 0. An empty filter
    // accepts each row without looking at the name.
    accept = FFilterText.isEmpty() || (FNameField && PosText(FNameField->AsString(), FFilterText, 0, true) >= 0);
}

// Letter case does not matter, so ask gives 2 just as ASK does. Other texts, including one with
// surrounding spaces, give 0, which means no archive.
int TfrmTemplatesList::ArchiveModeOf(const QVariant &setting)
{
    if (setting.isNull())
        return 0;
    const QString value = UpperCaseAscii(setting.toString());
    if (value == QLatin1String("SAVE"))
        return 1;
    if (value == QLatin1String("ASK"))
        return 2;
    return 0;
}

int TfrmTemplatesList::ReportArchiveMode()
{
    const QString name = QStringLiteral("SAVE_REPORT_TO_ARCHIVE");
    // When the data module holds the settings they decide alone: if the name is missing there, the
    // mode is 0 and the server is not asked.
    if (TdxMemData *cached =
            dmMain ? dmMain->FindComponent<TdxMemData>(QStringLiteral("mddirSYSTEM_SETTINGS")) : nullptr)
        return ArchiveModeOf(SettingValue(*cached, name));
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return 0;
    QByteArray text;
    TPacker request(&text);
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("SYSTEM_SETTINGS")));
    // A local set, filled for this one look-up and gone on return.
    TdxMemData settings;
    // A failed request has been logged by the store; no rows: no archive.
    store->GetTableData(request, settings);
    return ArchiveModeOf(SettingValue(settings, name));
}

void TfrmTemplatesList::btnReportClick(TComponent *)
{
    if (mdTemplates->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    const double templateId = FocusedTemplateId();
    // If the parameters window for this template is already open it is brought forward, and no
    // second report is started.
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmGetReportParameters"), QString(),
                                                    templateId, false))
        return;
    if (btnReport->Tag() == 1)
        return;
    TTagGuard busy(*btnReport);
    // The cast gives null when the form has no parent or its parent is no TControl.
    GenerateReport(nullptr, ReportArchiveMode(), templateId, 0, QString(), dynamic_cast<TControl *>(parentWidget()));
}

void TfrmTemplatesList::btnAddTemplateClick(TComponent *)
{
    // Errors thrown while the temporary name is made or the designer opens end in a message here
    // and do not leave the handler. Their text is read as UTF-8.
    try {
        TTemplateDesignerRequest request;
        request.NewTemplate = true;
        request.TempFileName = CreateTempFileName(QStringLiteral(".adtg"));
        request.WorkPanel = Parent();
        // A new template has no id yet, so an open designer is looked for under key 0.
        if (WindowsPanelManager
            && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmReportDesigner"), QString(), 0, false))
            return;
        OpenTemplateDesigner(request);
    } catch (const std::exception &error) {
        UiPort().MessageBox(QStringLiteral("Ошибка: ") + QString::fromUtf8(error.what()), QStringLiteral("Ошибка"),
                            MB_OK | MB_ICONERROR);
    }
}

// Also serves double click and Enter in the grid. These work for users without the design buttons
// as well, which is why the right is tested here again.
void TfrmTemplatesList::btnEditTemplateClick(TComponent *sender)
{
    if (mdTemplates->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    // Without the design right a row is there to be run.
    if (!pnlTools->Visible()) {
        btnReportClick(sender);
        return;
    }
    TTemplateDesignerRequest request;
    request.TemplateId = FocusedTemplateId();
    const TField *category = mdTemplates->FindField(CategoryIdField);
    // A template without a category, or a list without that column, is passed on as category 0.
    request.CategoryId = category && !category->IsNull() ? category->AsFloat() : 0;
    request.TempFileName = CreateTempFileName(QStringLiteral(".adtg"));
    request.WorkPanel = Parent();
    // Searched by the template's id, so one template gets one designer while different templates
    // may be open side by side.
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmReportDesigner"), QString(),
                                                    request.TemplateId, false))
        return;
    OpenTemplateDesigner(request);
}

void TfrmTemplatesList::grdTemplatesViewDblClick(TComponent *sender)
{
    btnEditTemplateClick(sender);
}

void TfrmTemplatesList::btnDelTemplateClick(TComponent *)
{
    if (mdTemplates->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    // The second button, No, is the default of both questions, so pressing Enter by habit deletes
    // nothing.
    const int question = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    if (UiPort().MessageBox(QStringLiteral("Вы действительно хотите удалить шаблон ?"),
                            QStringLiteral("Удаление шаблона"), question)
            != IDYES
        || UiPort().MessageBox(
               QStringLiteral("В случае удаления шаблона, его восстановление будет невозможно.\nВы уверены ?"),
               QStringLiteral("Подтверждение удаления шаблона"), question)
               != IDYES)
        return;
    // Taken once, after both answers, and used for the server and for the list alike.
    const double templateId = FocusedTemplateId();
    TClientStoreQubrix *store = TClientStoreQubrix::Instance();
    // A refused delete has been shown by the store; the template stays in
    // the list, as it stays on the server.
    if (!store || !store->DelTemplate(templateId))
        return;
    // The row is found again by its id, as the focus may have moved while the store was at work.
    // Deleting it here spares a reload.
    if (mdTemplates->Locate(IdField, FormatFloatGeneral(templateId)))
        mdTemplates->Delete();
}

void TfrmTemplatesList::btnExportTemplateClick(TComponent *)
{
    // The point (0, height) is the button's lower left corner, so the menu drops down from it.
    pmExportTemplate->Popup(btnExportTemplate->mapToGlobal(QPoint(0, btnExportTemplate->height())));
}

void TfrmTemplatesList::btnImportTemplateClick(TComponent *)
{
    // With no rows there is no template to import over, which leaves only the import as a new one.
    mnuImportToExisting->SetEnabled(!mdTemplates->IsEmpty());
    pmImportTemplate->Popup(btnImportTemplate->mapToGlobal(QPoint(0, btnImportTemplate->height())));
}

// Replaces the characters Windows forbids in file names, one underscore for each: Stock: in/out
// with .bin becomes Stock_ in_out.bin. The result is a proposal for the dialog, so two templates
// may get the same one.
QString TfrmTemplatesList::ExportFileName(const QString &templateName, const QString &extension)
{
    QString name = templateName;
    for (QChar &c : name)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'_';
    return name + extension;
}

QString TfrmTemplatesList::SaveFileName(const QString &extension, const QString &filter)
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Save;
    dialog.FileName = ExportFileName(FNameField ? FNameField->AsString() : QString(), extension);
    dialog.Filter = filter;
    // A name typed without an extension gets the format's own.
    dialog.DefaultSuffix = QStringLiteral("bin");
    const QStringList files = UiPort().FileDialog(dialog);
    // An empty result means the dialog was cancelled, and the callers then stop without a message.
    return files.isEmpty() ? QString() : files.first();
}

// Writes the focused row's values and its template blob as one packet. Everything is gathered in
// memory first, so a failed request leaves no file behind.
void TfrmTemplatesList::mnuExportBinClick(TComponent *)
{
    if (mdTemplates->IsEmpty())
        return;
    const QString fileName = SaveFileName(QStringLiteral(".bin"), QStringLiteral("Бинарный файл (*.bin)"));
    if (fileName.isEmpty())
        return;

    QByteArray text;
    TPacker packet(&text);
    // With automatic updating off, text holds the finished packet only after UpdatePacket below;
    // writing the file before that call would miss parameters.
    packet.AutoUpdate = false;
    RecordToPacket(*mdTemplates, nullptr, &packet);
    // Only the columns that hold a value: the import takes every parameter
    // as the row's value.
    for (int i = 0; i < mdTemplates->FieldCount(); ++i)
        if (const TField &field = mdTemplates->Fields(i); field.IsNull())
            packet.DeleteParameter(field.FieldName());

    QByteArray requestText;
    TPacker request(&requestText);
    request.AddDouble(QStringLiteral("Table_Id"), GetTableIDByName(TemplatesTable));
    request.AddDouble(QStringLiteral("Key_Value"), FocusedTemplateId());
    request.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("TEMPLATE"));
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    // The store has shown and logged a failure; no file is written then.
    if (!store || !store->GetBlob(request))
        return;
    // The store puts its answer into the packer that carried the request, so the blob is read from
    // there.
    QByteArray blob = request.GetBlob(QStringLiteral("BLOB"));
    // A template kept in rows whose blob the server does not hold runs from
    // its rows: the file carries them in the template blob, as the model
    // reads them, for the import to store them as rows again. A file
    // without them would import a template that cannot run.
    const TField *version = mdTemplates->FindField(u"Template_Version");
    // Rows are asked for only when the blob is empty and the version is exactly 2. In other cases
    // an empty blob goes into the file as it is.
    if (blob.isEmpty() && version && version->AsString() == u"2") {
        // The form owns the model, so it is not deleted here and lasts as long as the form.
        auto *model = new TdmQB(this);
        blob = model->BuildTemplateBlob(FocusedTemplateId());
    }
    packet.AddBlob(QStringLiteral("Template_Blob"), blob);
    packet.UpdatePacket();

    // QSaveFile writes beside the target and replaces it only on commit, so a failure midway
    // leaves an earlier export of that name intact. The exception carries the file name and the
    // system's reason.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Не удается записать файл \"%1\": %2").arg(fileName, file.errorString()).toStdString());
}

void TfrmTemplatesList::mnuExportXmlClick(TComponent *)
{
    if (mdTemplates->IsEmpty())
        return;
    const QString fileName = SaveFileName(QStringLiteral(".xml"), QStringLiteral("XML файл (*.xml)"));
    if (fileName.isEmpty())
        return;
    // The model reads the template and writes the XML itself; no packet is built here as for the
    // binary form.
    auto *model = new TdmQB(this);
    model->ExportTemplate(fileName, FocusedTemplateId());
}

// An id above 0 means overwriting that template, which is asked about first; 0 or less adds a new
// one. False covers a refusal, a cancelled dialog and a failed import alike.
bool TfrmTemplatesList::ImportTemplate(double targetId)
{
    if (targetId > 0
        && UiPort().MessageBox(
               QStringLiteral("Вы собираетесь переписать данные поверх существующего шаблона. Продолжить?"),
               QStringLiteral("Внимание"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return false;
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Open;
    // Both forms the list exports are listed at once: the XML file just
    // exported must not hide behind the binary form's filter.
    dialog.Filter = QStringLiteral("Файлы шаблонов (*.bin *.xml);;Бинарные файлы (*.bin);;XML файлы (*.xml)");
    const QStringList files = UiPort().FileDialog(dialog);
    if (files.isEmpty())
        return false;
    // The category of the focused row goes to the model with the file; from an empty list it gets
    // an empty text.
    const TField *category = mdTemplates->IsEmpty() ? nullptr : mdTemplates->FindField(CategoryIdField);
    const QString categoryText = category ? category->AsString() : QString();
    auto *model = new TdmQB(this);
    if (!model->ImportTemplate(files.first(), categoryText, targetId))
        return false;
    // Reloading through the button's handler also sets the visibility of the id and change date
    // columns again.
    btnRefreshClick(btnRefresh);
    return true;
}

void TfrmTemplatesList::mnuImportToNewClick(TComponent *)
{
    // As -1 is not above 0, no question about overwriting is asked.
    ImportTemplate(-1);
    RefreshTemplates();
}

void TfrmTemplatesList::mnuImportToExistingClick(TComponent *)
{
    // Without this test FocusedTemplateId would give -1 for an empty list, and the import would
    // add a new template instead of updating one.
    if (mdTemplates->IsEmpty())
        return;
    ImportTemplate(FocusedTemplateId());
    RefreshTemplates();
}

} // namespace vorn

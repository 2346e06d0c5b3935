#include "Selector.h"

#include "ClientStoreDynoforms.h"
#include "CxControls.h"
#include "DBDescription.h"
#include "DescriptionDataSets.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "GridStyles.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "ModalForm.h"
#include "Packer.h"
#include "RecordPreview.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QTableView>
#include <QTime>

namespace vorn {
namespace {

TcxButton *AddButton(TForm &window, TControl *parent, const QString &name, const QString &caption,
                     const TNotifyEvent &handler)
{
    auto *button = new TcxButton(&window);
    button->SetName(name);
    button->SetParent(parent);
    button->SetCaption(caption);
    if (handler)
        button->OnClick = [handler](TComponent *sender) { handler(sender); };
    return button;
}

} // namespace

TSelector::TSelector(TdxMemData *fieldsDataSet, TGetTableDataSetEvent onGetTableDataSet,
                     TButtonEditLinks *buttonEditLinks, TImageList *buttonImages, TFormColors *colors,
                     TcxGridTableViewStyleSheet *gridStyleSheet, TcxEditStyleController *styleController,
                     TdxMemData *contextIndexes, TdxMemData *historyTables, TdxMemData *directories,
                     TdxMemData *previewFields, TdxMemData *references, TdxMemData *tables)
    : FFieldsDataSet(fieldsDataSet), FOnGetTableDataSet(std::move(onGetTableDataSet)),
      FButtonEditLinks(buttonEditLinks), FButtonImages(buttonImages), FColors(colors),
      FGridStyleSheet(gridStyleSheet), FStyleController(styleController), FContextIndexes(contextIndexes),
      FHistoryTables(historyTables), FDirectories(directories), FPreviewFields(previewFields),
      FReferences(references), FTables(tables)
{
}

TSelector::~TSelector() = default;

bool TSelector::ShowList(double *recordId, QString *displayText, double tableId,
                         const QString &displayFieldName, const QString &, TControl *parent,
                         TSelectorHandlers *handlers, bool showHeader, TSelectorButtonKinds buttons,
                         const QByteArray &filter, TdxMemData *targetDataSet, const QString &targetKeyField,
                         int targetCopyMode, TComponent *owner, double *linkKeyValue, TControl *linkEdit)
{
    LinkKeyValue = linkKeyValue;
    LinkEdit = linkEdit;
    DisplayFieldName = displayFieldName;
    SelectionMode = linkKeyValue || linkEdit || targetDataSet;
    TargetDataSet = targetDataSet;
    TargetKeyField = targetKeyField;
    TargetCopyMode = targetCopyMode;
    MultiSelect = targetDataSet != nullptr;
    ShowHeader = showHeader;

    const TTableInfo *table = GetTableInfo(tableId);
    if (!table) {
        UiPort().Beep();
        return false;
    }
    // The buttons of actions the table does not allow; merging records is
    // for system administrators alone.
    if (!table->User_Can_Insert_Bool)
        buttons.Exclude(sbkCreate);
    if (!table->User_Can_Update_Bool)
        buttons.Exclude(sbkOpen);
    if (!table->User_Can_Delete_Bool)
        buttons.Exclude(sbkDelete);
    const auto store = TClientStoreDynoforms::CurrentInstance();
    const TConnectionInformation *session = store ? store->GetSessionRecord() : nullptr;
    if (!table->User_Can_Union_Bool || !session || !session->SystemAdministrator)
        buttons.Exclude(sbkMerge);
    Buttons = buttons;
    Handlers = handlers;
    Embedded = parent != nullptr;

    const QString tableName = table->Table_Name;
    KeyField = table->Primary_Key_Field;
    if (tableName.isEmpty() || KeyField.isEmpty()) {
        UiPort().Beep();
        return false;
    }
    const QString windowName = QStringLiteral("frm") + tableName;
    if (Embedded && !SelectionMode && WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TForm"), windowName, 0, true))
        return false;

    TModalForm *modal = Embedded ? nullptr : new TModalForm(owner);
    TForm *window = modal ? modal : new TForm(owner);
    window->SetHeight(400);
    window->SetWidth(450);
    window->SetCaption(table->Table_Caption);
    if (FColors)
        window->SetColor(FColors->Color(1));
    auto *hook = new THookData(window);
    hook->SetName(HookDataName);
    hook->TableID = tableId;
    if (Embedded) {
        // A list for a choice carries the time in its name, so that two of
        // one table can be open.
        window->SetName(SelectionMode
                            ? windowName + QTime::currentTime().toString(QStringLiteral("hhmmsszzz")).left(8)
                            : windowName);
        window->SetParent(parent);
        window->SetBorderStyle(bsNone);
        AlignClient(window);
    } else {
        window->SetName(windowName);
    }
    Window = window;
    if (!Embedded || SelectionMode)
        BuildBottomBar(*window);
    if (Embedded || SelectionMode)
        BuildToolBar(*window);

    ListTableName = tableName;
    ListTableID = tableId;
    ListNotDirectory = !FDirectories || !FDirectories->Locate(QStringLiteral("Table_ID"), tableId);
    ListFilter = filter;
    BuildGrid(*window, tableId);
    if (FListDataSet && recordId)
        FListDataSet->Locate(KeyField, FormatFloatGeneral(*recordId));

    bool chosen = false;
    if (modal) {
        ModalShowing = true;
        const int result = modal->ShowModal();
        ModalShowing = false;
        if (result == mrOk && FListDataSet && !FListDataSet->IsEmpty()) {
            if (!MultiSelect) {
                const double key = FListDataSet->FieldByName(KeyField).AsFloat();
                if (recordId)
                    *recordId = key;
                if (displayText)
                    *displayText = ChosenDisplayText();
                if (linkEdit)
                    ShowChosenInLinkEdit(*linkEdit, linkKeyValue, *hook, key);
            }
            chosen = true;
        }
        delete modal;
        return chosen;
    }
    window->OnClose = [](TComponent *, TCloseAction &action) { action = caFree; };
    if (parent && parent->Name() == QLatin1String("pnlFrms") && WindowsPanelManager)
        WindowsPanelManager->AddNewForm(window, true, {}, true, 0, {}, false, false);
    window->Show();
    return false;
}

void TSelector::BuildBottomBar(TForm &window)
{
    auto *bar = new TPanel(&window);
    bar->SetName(QStringLiteral("pnlBottom"));
    bar->SetParent(&window);
    SetAlign(bar, alBottom);
    bar->SetHeight(40);
    TcxButton *ok = AddButton(
        window, bar, QStringLiteral("btnOk"), GetLangText(QStringLiteral("s_select"), 0),
        SelectionMode ? TNotifyEvent([this](TComponent *sender) { ChooseRecord(sender); }) : TNotifyEvent());
    ok->SetBounds(280, 9, 75, 25);
    if (!SelectionMode)
        ok->SetModalResult(mrOk);
    TcxButton *cancel =
        AddButton(window, bar, QStringLiteral("btnCancel"), GetLangText(QStringLiteral("cancel"), 0), {});
    cancel->SetBounds(360, 9, 75, 25);
    cancel->SetModalResult(mrCancel);
}

void TSelector::BuildToolBar(TForm &window)
{
    auto *bar = new TPanel(&window);
    bar->SetName(QStringLiteral("pnlToolBar"));
    bar->SetParent(&window);
    SetAlign(bar, alTop);
    bar->SetHeight(30);
    // The handlers are read when clicked: the minder fills its table after
    // it made the window.
    const auto slot = [this](TNotifyEvent TSelectorHandlers::*member) {
        return [this, member](TComponent *sender) {
            if (Handlers && Handlers->*member)
                (Handlers->*member)(sender);
        };
    };
    int left = 4;
    const auto add = [&](TSelectorButtonKind kind, const char *name, const char *captionKey,
                         TNotifyEvent TSelectorHandlers::*member) {
        if (!Buttons.Contains(kind))
            return;
        TcxButton *button =
            AddButton(window, bar, QLatin1String(name), GetLangText(QLatin1String(captionKey), 0),
                      member ? TNotifyEvent(slot(member)) : TNotifyEvent());
        button->SetBounds(left, 3, 90, 24);
        left += 94;
    };
    add(sbkCreate, "btnNew", "create", &TSelectorHandlers::OnNewRecord);
    add(sbkOpen, "btnEdit", "change", &TSelectorHandlers::OnOpenRecord);
    add(sbkDelete, "btnDel", "delete", &TSelectorHandlers::OnDeleteRecords);
    add(sbkMerge, "btnUnion", "merge", &TSelectorHandlers::OnPrint);
    add(sbkExportToExcel, "btnExportToExcel", "export_to_excel", &TSelectorHandlers::OnExportToExcel);
}

void TSelector::BuildGrid(TForm &window, double tableId)
{
    auto *grid = new TcxGrid(&window);
    grid->SetName(QStringLiteral("grd") + ListTableName);
    grid->SetParent(&window);
    AlignClient(grid);
    auto *view = grid->CreateView<TcxGridDBTableView>();
    view->SetName(grid->Name() + QStringLiteral("View"));
    grid->Levels()->Add()->SetGridView(view);
    Grid = grid;

    TdxMemData *rows = nullptr;
    if (FOnGetTableDataSet) {
        QByteArray text = ListFilter;
        TPacker request(&text);
        request.AutoUpdate = false;
        rows = request.Count() > 0 ? FOnGetTableDataSet(ListTableName, 1, nullptr, false, false, &request)
                                   : FOnGetTableDataSet(ListTableName, 0, nullptr, false, false, nullptr);
    }
    FListDataSet = rows;
    if (!rows)
        return; // the server read failed: an empty grid
    // Rows read for this window live with it; a cached reference book or a
    // family's data set stays with its owner.
    if (!rows->Owner()) {
        window.InsertComponent(rows);
        if (ListNotDirectory)
            rows->SetName(QStringLiteral("SelectorDataSet"));
    }
    // Several rows may be chosen: to delete, to merge, to copy into a target.
    view->Table()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *source = new TDataSource(&window);
    source->SetDataSet(rows);
    view->DataController().SetDataSource(source);
    view->DataController().SetKeyFieldNames(KeyField);
    AddFieldsToCXGridView(view, rows, true, tableId);
    view->OnDblClick = [this](TComponent *sender) {
        if (SelectionMode)
            ChooseRecord(sender);
        else if (Handlers && Handlers->OnOpenRecord && Window)
            Handlers->OnOpenRecord(Window->FindComponent(QStringLiteral("btnEdit")));
    };
}

void TSelector::ChooseRecord(TComponent *)
{
    if (auto *modal = qobject_cast<TModalForm *>(Window.data()))
        modal->SetModalResult(mrOk);
}

void TSelector::ShowChosenInLinkEdit(TControl &edit, double *keyCell, THookData &listHook, double key)
{
    // A static link shows the record through its own field (and history
    // companion); a dynamic link's field names no table, so the list's hook
    // data tells which table the record is of.
    const THookData *formHook = edit.Owner() ? edit.Owner()->FindComponent<THookData>(HookDataName) : nullptr;
    const double formTable = formHook ? formHook->TableID : 0;
    QString fieldName = edit.Name().mid(3);
    if (fieldName.endsWith(QLatin1String("_Simple")))
        fieldName.chop(7);
    const double fieldId = GetFieldIDByName(fieldName, formTable);
    const bool staticLink = fieldId != 0 && GetLinkedTableID(fieldId) > 0;
    FillLinkButtonEdit(&edit, keyCell, *FListDataSet, staticLink ? nullptr : &listHook, KeyField, key,
                       FPreviewFields);
}

QString TSelector::ChosenDisplayText() const
{
    TdxMemData *rows = FListDataSet;
    if (!rows || rows->IsEmpty())
        return {};
    const QString stem = KeyField.left(KeyField.size() - 3);
    for (const QString &name : {DisplayFieldName.isEmpty() ? stem : DisplayFieldName,
                                KeyField + QStringLiteral("_text"), stem + QStringLiteral("_Name")})
        if (TField *field = rows->FindField(name))
            return field->AsString();
    return FPreviewFields ? GetRecordPreviewText(*rows, *FPreviewFields, ListTableID) : QString();
}

} // namespace vorn

// The sub-table grids of a record form: their tool bar buttons and double
// click add, open and delete sub-records, edited in child forms.
#include "Minder.h"

#include "ChangesTracer.h"
#include "CxControls.h"
#include "DBDescription.h"
#include "EventsKeeper.h"
#include "Grid.h"
#include "GridButtonAdd.h"
#include "GridHelpers.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "Menus.h"
#include "Packer.h"
#include "StringUtils.h"
#include "UiPort.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace vorn {
namespace {

const QString ButtonPrefix = QStringLiteral("btnDynamicGRD");
const QString ViewPrefix = QStringLiteral("DynamicGRDV");
const QString ViewOnlyCaption = QStringLiteral("Просмотр");

// A tool bar button's grid: "btnDynamicGRD" + reference id + action word.
TcxGrid *GridOfButton(const TComponent *button, const QString &action)
{
    if (!button || !button->Owner() || !button->Name().startsWith(ButtonPrefix))
        return nullptr;
    const QString rest = button->Name().mid(ButtonPrefix.size());
    const qsizetype at = rest.indexOf(action);
    if (at < 0)
        return nullptr;
    return button->Owner()->FindComponent<TcxGrid>(QStringLiteral("DynamicGRD") + rest.left(at));
}

TcxGridDBTableView *ViewWorkedOn(TcxGrid *grid)
{
    if (!grid)
        return nullptr;
    if (TcxGridDBTableView *view = FindGridViewLikeActive(grid))
        return view;
    return grid->ViewCount() > 0 ? grid->Views(0) : nullptr;
}

// The reference a view shows, from its name; 0 when the name gives none.
double ReferenceOfView(const TComponent *view)
{
    if (!view || !view->Name().startsWith(ViewPrefix))
        return 0;
    bool converted = false;
    const double id = view->Name().mid(ViewPrefix.size()).toDouble(&converted);
    return converted ? id : 0;
}

// The reference's row of the references data set, and its description.
const TTableReference *LocateReference(TdxMemData *references, double referenceId)
{
    if (referenceId == 0)
        return nullptr;
    if (references && !references->Locate(QStringLiteral("Table_Reference_ID"), referenceId))
        return nullptr;
    return GetTableReferenceByID(referenceId);
}

// The key of the current row of the form's grid whose table is the master
// of the new row's table, for a row added in a grid of its own.
void LinkToMasterGridRow(const TComponent *form, const TTableReference &reference, TMinder &child)
{
    if (!form)
        return;
    // A grid of its own may show the rows of a sub-table of another grid's
    // table (a contract's covers beside its risks): the sub-table reference
    // between the two tables links them as it links a nested level, and a
    // new row points at the current row of the master grid, as a nested
    // one does, or it would belong to no master row at all.
    for (TComponent *component : form->Components()) {
        auto *master = dynamic_cast<TcxGridDBTableView *>(component);
        const TTableReference *above = master ? GetTableReferenceByID(ReferenceOfView(master)) : nullptr;
        if (!above || above == &reference || above->Master_Table_ID != reference.Master_Table_ID
            || above->Foreign_Table_ID == reference.Foreign_Table_ID)
            continue;
        const TTableReference *sub =
            GetSubTableReference(above->Foreign_Table_ID, reference.Foreign_Table_ID);
        TdxMemData *masterRows = master->DataController().DataSet();
        const TField *field =
            sub && masterRows ? masterRows->FindField(GetFieldNameByID(sub->Master_Field_ID)) : nullptr;
        if (!field || masterRows->IsEmpty() || field->IsNull())
            continue;
        child.AddManualParameter(GetFieldNameByID(sub->Foreign_Field_ID), 6, field->AsFloat());
        return;
    }
}

bool HasChangeEntry(TChangesTracer *tracer, const TdxMemData *dataSet, double key)
{
    const TTracingDataSet *traced = tracer ? tracer->FindDataSet(dataSet) : nullptr;
    if (!traced)
        return false;
    return std::any_of(traced->ChangedRows.begin(), traced->ChangedRows.end(),
                       [key](const TChangedRow &row) { return row.Key == key; });
}

// The index among the rows the view shows of the data set's current row.
int FocusedIndex(const TcxGridDBTableView &view, const TdxMemData &rows)
{
    const std::vector<int> shown = view.ShownRows();
    const auto at = std::find(shown.begin(), shown.end(), rows.CurrentRow());
    return at == shown.end() ? -1 : int(at - shown.begin());
}

} // namespace

// ---- the menu of the Add button ----

TGridButtonAdd::TGridButtonAdd(TComponent *owner, TMinder *minder, TcxGrid *grid)
    : TComponent(owner), Grid(grid), Minder(minder)
{
}

void TGridButtonAdd::ShowMenu(TComponent *button)
{
    Button = button;
    if (!Menu && Grid) {
        Menu = new TPopupMenu(Owner());
        Menu->SetName(Name() + QStringLiteral("Popup"));
        const auto add = [this](const QString &caption, int tag) {
            auto *item = new TMenuItem(Owner());
            item->SetName(Name() + QStringLiteral("Item%1").arg(Menu->Items().Count()));
            item->SetCaption(caption);
            item->SetTag(tag);
            Menu->Items().Add(item);
            return item;
        };
        for (int i = 0; i < Grid->ViewCount(); ++i) {
            QString caption = QStringLiteral("Добавить");
            if (auto *banded = dynamic_cast<TcxGridDBBandedTableView *>(Grid->Views(i));
                banded && banded->Bands.Count() > 0)
                caption = banded->Bands.Items(0)->Caption();
            add(caption, i)->OnClick = [this](TComponent *item) { MenuItemClick(item); };
        }
        add(QStringLiteral("Отмена"), -1);
    }
    if (!Menu)
        return;
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        if (auto *control = dynamic_cast<TControl *>(button))
            focused = control->Widget();
    Menu->Popup(focused ? focused->mapToGlobal(QPoint(focused->width(), 0)) : QPoint());
}

void TGridButtonAdd::MenuItemClick(TComponent *item)
{
    if (!Minder || !Grid || !item || item->Tag() < 0 || item->Tag() >= Grid->ViewCount())
        return;
    Minder->SubGridNewRecord(Button, Grid, Grid->Views(int(item->Tag())));
}

// ---- the handlers of the minder ----

void TMinder::HookSubGrid(TComponent &form, TcxGrid &grid)
{
    for (int i = 0; i < grid.ViewCount(); ++i) {
        TcxGridDBTableView *view = grid.Views(i);
        // The window's shortcuts reach the view; a header click makes its
        // column the one typing searches.
        TakeOverKeyDown(view->OnKeyDown, view);
        AttachGridHeaderIncSearch(view);
        if (!view->OnDblClick)
            view->OnDblClick = [this](TComponent *sender) { SubGridDblClick(sender); };
    }
    auto *toolBar = form.FindComponent<TControl>(grid.Name() + QStringLiteral("ToolBarPanel"));
    if (!toolBar)
        return;
    const auto give = [&](const char *word, TNotifyEvent handler) {
        auto *button =
            form.FindComponent<TcxButton>(QStringLiteral("btn") + grid.Name() + QLatin1String(word));
        if (button && !button->OnClick)
            button->OnClick = std::move(handler);
    };
    const TNotifyEvent open = [this](TComponent *sender) { SubGridEditView(sender); };
    // A read-only form hides the bar; its open buttons still serve the
    // double click.
    give("EditButton", open);
    give("ViewButton", open);
    if (ReadOnlyMode != 0)
        return;
    give("AddButton", [this](TComponent *sender) { SubGridAdd(sender); });
    give("AddExistsButton", [this](TComponent *sender) { SubGridAddExisting(sender); });
    give("DelButton", [this](TComponent *sender) { SubGridDelete(sender); });
}

void TMinder::SubGridAdd(TComponent *button)
{
    TcxGrid *grid = GridOfButton(button, QStringLiteral("AddButton"));
    if (!grid || grid->ViewCount() == 0)
        return;
    if (grid->ViewCount() == 1) {
        SubGridNewRecord(button, grid, grid->Views(0));
        return;
    }
    TComponent *form = button->Owner();
    const QString name = QStringLiteral("MenuGrid") + button->Name();
    auto *holder = form->FindComponent<TGridButtonAdd>(name);
    if (!holder) {
        holder = new TGridButtonAdd(form, this, grid);
        holder->SetName(name);
    }
    holder->ShowMenu(button);
}

// A child minder of the sub-record with the parent's context, hidden fields
// (and the foreign key) and manual parameters.
struct TMinder::TSubRecordChild {
    TMinderHandle Handle;
    TMinder *Minder = nullptr;
    QStringList Hidden;
};

TMinder::TSubRecordChild TMinder::MakeSubRecordChild(TMinder &parent, const TTableReference &reference)
{
    TSubRecordChild child;
    child.Minder = new TMinder(&parent, parent.SharedEnvironment());
    child.Handle.reset(child.Minder);
    child.Minder->SetContextText(parent.ContextText());
    child.Hidden = parent.Record.HiddenFields;
    if (const TFldInfo *field = GetFieldInfo(reference.Foreign_Field_ID))
        child.Hidden << field->Field_Name;
    for (const TManualParameter &parameter : parent.Record.ManualParameters)
        child.Minder->AddManualParameter(parameter.Name, parameter.TypeCode, parameter.Value);
    return child;
}

TOpenTableArgs TMinder::SubRecordArgs(TMinder &parent, double tableId, TdxMemData *rows,
                                      const QStringList &hidden)
{
    TOpenTableArgs args;
    args.SelectorOption = parent.HowOpened().SelectorOption;
    args.TableID = tableId;
    args.ReadOnlyMode = parent.ReadOnlyMode;
    args.Container = FindFramesPanel(parent.Form ? parent.Form->Parent() : nullptr);
    args.DataModule = parent.Module.DataModule;
    args.ParentDataSet = rows;
    args.StyleSheet = parent.Module.StyleSheet;
    args.FormColors = parent.Module.FormColors;
    args.ReadOnlyFields = &parent.Record.ReadOnlyFields;
    args.HiddenFields = &hidden;
    args.ChildRecordMode = true;
    args.RecordDataSet = parent.Record.DynamicDataSet;
    return args;
}

// The grid gets the focus when the parent form is shown again.
void TMinder::FocusGridLater(TMinder &parent, TcxGrid *grid)
{
    TComponent *form = parent.Form;
    if (parent.HowOpened().Embedded && form)
        form = form->Owner();
    if (auto *window = dynamic_cast<TForm *>(form); window && WindowsPanelManager)
        WindowsPanelManager->SetActiveControl(window, grid);
}

void TMinder::SubGridNewRecord(TComponent *button, TcxGrid *grid, TcxGridDBTableView *view)
{
    if (!view)
        return;
    const TTableReference *reference = LocateReference(Module.ReferencesDataSet, ReferenceOfView(view));
    if (!reference)
        return;
    TdxMemData *rows = view->DataController().DataSet();
    TSubRecordChild child = MakeSubRecordChild(*this, *reference);
    if (reference->Reference_Type_ID != 4)
        SetSubRecordLinkParameters(button, grid, *child.Minder, view);
    TOpenTableArgs args = SubRecordArgs(*this, reference->Foreign_Table_ID, rows, child.Hidden);
    args.RecordKey = TChangesTracer::GetNewID();
    child.Minder->OpenTable(args);
    FocusGridLater(*this, grid);
}

void TMinder::SetSubRecordLinkParameters(TComponent *, TcxGrid *grid, TMinder &child,
                                         TcxGridDBTableView *view)
{
    const TTableReference *reference = GetTableReferenceByID(ReferenceOfView(view));
    if (!reference || !view)
        return;
    child.AddManualParameter(GetFieldNameByID(reference->Foreign_Field_ID), 6, Record.RecordKey);
    TcxGridLevel *level = view->Level();
    if (!level || !level->Parent() || level->Parent() == grid->Levels()) {
        LinkToMasterGridRow(Form, *reference, child);
        return;
    }
    // A nested row points at the current row of the level above as well.
    TcxGridDBTableView *master = view->MasterView();
    const TTableReference *above = GetTableReferenceByID(ReferenceOfView(master));
    if (!master || !above)
        return;
    const TTableReference *sub = GetSubTableReference(above->Foreign_Table_ID, reference->Foreign_Table_ID);
    TdxMemData *masterRows = master->DataController().DataSet();
    const TField *field =
        sub && masterRows ? masterRows->FindField(GetFieldNameByID(sub->Master_Field_ID)) : nullptr;
    if (field && !masterRows->IsEmpty())
        child.AddManualParameter(GetFieldNameByID(sub->Foreign_Field_ID), 6, field->AsFloat());
}

void TMinder::SubGridAddExisting(TComponent *button)
{
    TcxGrid *grid = GridOfButton(button, QStringLiteral("AddExistsButton"));
    TcxGridDBTableView *view = ViewWorkedOn(grid);
    const TTableReference *reference = LocateReference(Module.ReferencesDataSet, ReferenceOfView(view));
    if (!reference)
        return;
    const double tableId = reference->Foreign_Table_ID;
    const QString foreignField = GetFieldNameByID(reference->Foreign_Field_ID);
    TdxMemData *rows = view->DataController().DataSet();
    const TTableInfo *table = GetTableInfo(tableId);
    if (!table)
        return;
    TSelectorButtonKinds buttons{sbkExportToExcel};
    if (table->User_Can_Insert_Bool)
        buttons.Include(sbkCreate);
    if (table->User_Can_Update_Bool)
        buttons.Include(sbkOpen);
    if (table->User_Can_Delete_Bool)
        buttons.Include(sbkDelete);
    if (table->User_Can_Union_Bool)
        buttons.Include(sbkMerge);
    const int kind = GetLinkObjectClassID(QString(), tableId, 0);
    if (kind == 3) {
        // The search window opens with the foreign field's condition on
        // "no record": the rows not yet attached to any master.
        QByteArray preset;
        TPacker conditions(&preset);
        conditions.AddInteger(foreignField + QStringLiteral(".Checked"), 1);
        conditions.AddInteger(foreignField + QStringLiteral(".SearchType"), 2);
        conditions.AddDouble(foreignField + QStringLiteral(".IDValue"), 1);
        TSelectRecordArgs args;
        args.OwnerForm = Form;
        args.TargetDataSet = rows;
        args.TargetKeyField = table->Primary_Key_Field;
        args.Preset = *conditions.GetPacket();
        args.Buttons = buttons;
        args.Container = FindFramesPanel(Form ? Form->Parent() : nullptr);
        args.TableID = tableId;
        SelectBySearch(args);
        return;
    }
    if (kind != 1 && kind != 2 && kind != 4 && kind != 5)
        return;
    QByteArray filter;
    TPacker search(&filter);
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    search.AddInteger(foreignField + QStringLiteral("_Search_Type"), 1);
    search.AddString(foreignField + QStringLiteral("_Search_Value"), QString());
    TSelector *list = AddSelector();
    double key = 0;
    QString display;
    list->ShowList({.Run = {.TableID = tableId,
                            .Parent = FindFramesPanel(Form ? Form->Parent() : nullptr),
                            .Owner = Form,
                            .Handlers = &Helpers.Handlers,
                            .Buttons = buttons,
                            .RecordId = &key,
                            .DisplayText = &display,
                            .TargetDataSet = rows,
                            .TargetKeyField = table->Primary_Key_Field},
                    .Filter = *search.GetPacket()});
}

void TMinder::SubGridEditView(TComponent *button)
{
    if (!button || !button->Name().startsWith(ButtonPrefix))
        return;
    const QString rest = button->Name().mid(ButtonPrefix.size());
    QString action;
    if (rest.contains(QLatin1String("EditButton")))
        action = QStringLiteral("EditButton");
    else if (rest.contains(QLatin1String("ViewButton")))
        action = QStringLiteral("ViewButton");
    else
        return;
    auto *control = dynamic_cast<TControl *>(button);
    bool readOnly = action == QLatin1String("ViewButton")
                    || (control && (control->Caption() == ViewOnlyCaption || !control->Visible()));
    TcxGrid *grid = GridOfButton(button, action);
    TcxGridDBTableView *view = ViewWorkedOn(grid);
    TdxMemData *rows = view ? view->DataController().DataSet() : nullptr;
    if (!rows || !rows->Active() || rows->IsEmpty())
        return;
    const TTableReference *reference = LocateReference(Module.ReferencesDataSet, ReferenceOfView(view));
    if (!reference)
        return;
    // An open from this button is running already.
    if (button->Tag() == 1)
        return;
    const QString keyField = GetPrimaryKeyField(reference->Foreign_Table_ID);
    const TField *keyColumn = rows->FindField(keyField);
    if (!keyColumn)
        return;
    button->SetTag(1);
    try {
        TSubRecordChild child = MakeSubRecordChild(*this, *reference);
        if (reference->Reference_Type_ID != 4)
            child.Minder->AddManualParameter(GetFieldNameByID(reference->Foreign_Field_ID), 6,
                                             Record.RecordKey);
        const double key = keyColumn->AsFloat();
        // A row the server no longer holds is shown as it was typed, and
        // says so.
        if (Helpers.Tracer && Helpers.Tracer->IsGoneRow(rows, key)) {
            readOnly = true;
            child.Minder->Rights.AskedReason = TReadOnlyReason::GoneRow;
        }
        // A row added or changed here and not saved yet lives only in this
        // form: it is shown, not edited a second time elsewhere.
        if (!readOnly && HasChangeEntry(Helpers.Tracer, rows, key)) {
            readOnly = true;
            child.Minder->Rights.AskedReason = TReadOnlyReason::UnsavedRow;
        }
        // A row of a record the person may only look at is one she may only
        // look at too; its form says so.
        if (ReadOnlyMode == 1 && child.Minder->Rights.AskedReason == TReadOnlyReason::None) {
            readOnly = true;
            child.Minder->Rights.AskedReason = TReadOnlyReason::ParentReadOnly;
        }
        TOpenTableArgs args = SubRecordArgs(*this, reference->Foreign_Table_ID, rows, child.Hidden);
        args.RecordKey = key;
        args.ReadOnlyMode = readOnly ? 1 : ReadOnlyMode;
        child.Minder->OpenTable(args);
    } catch (...) {
        button->SetTag(0);
        throw;
    }
    button->SetTag(0);
    FocusGridLater(*this, grid);
}

void TMinder::SubGridDelete(TComponent *button)
{
    // A button the person's rights disabled deletes nothing, however it is
    // pressed.
    if (const auto *control = dynamic_cast<const TControl *>(button); control && !control->Enabled())
        return;
    TcxGrid *grid = GridOfButton(button, QStringLiteral("DelButton"));
    TcxGridDBTableView *view = ViewWorkedOn(grid);
    TdxMemData *rows = view ? view->DataController().DataSet() : nullptr;
    if (!rows || !rows->Active() || rows->IsEmpty())
        return;
    const int focused = FocusedIndex(*view, *rows);
    const double referenceId = ReferenceOfView(view);
    if (referenceId == 0)
        return;
    if (const TTableReference *reference = GetTableReferenceByID(referenceId)) {
        const TField *key = rows->FindField(GetPrimaryKeyField(reference->Foreign_Table_ID));
        // A row the server no longer holds goes from the form alone, with
        // the changes made to it here.
        if (TTracingDataSet *traced = Helpers.Tracer ? Helpers.Tracer->FindDataSet(rows) : nullptr;
            key && traced && traced->GoneKeys.count(key->AsFloat())) {
            if (UiPort().MessageBox(GetLangText(QStringLiteral("are_you_sure")),
                                    GetLangText(QStringLiteral("record_deleting")),
                                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                == IDYES)
                Helpers.Tracer->DropRow(*traced, key->AsFloat());
            return;
        }
        // Rows added or changed here and not saved yet are not deleted here;
        // the person is told so rather than left with a button that does
        // nothing.
        if (key && HasChangeEntry(Helpers.Tracer, rows, key->AsFloat())) {
            UiPort().MessageBox(
                QStringLiteral("Строка ещё не сохранена: её можно удалить после сохранения записи."),
                GetLangText(QStringLiteral("record_deleting")), MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    const QString caption = GetLangText(QStringLiteral("record_deleting"));
    if (UiPort().MessageBox(GetLangText(QStringLiteral("are_you_sure")), caption,
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    try {
        rows->Delete();
        const std::vector<int> shown = view->ShownRows();
        if (!shown.empty() && focused >= 0)
            rows->SetCurrentRow(shown[size_t(std::min(focused, int(shown.size()) - 1))]);
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        if (!message.isEmpty())
            UiPort().MessageBox(message, caption, MB_OK | MB_ICONINFORMATION);
    }
}

void TMinder::SubGridDblClick(TComponent *sender)
{
    TcxGrid *grid = dynamic_cast<TcxGrid *>(sender);
    if (auto *view = dynamic_cast<TcxGridDBTableView *>(sender))
        grid = view->Control();
    TComponent *form = grid ? grid->Owner() : nullptr;
    if (!form)
        return;
    for (const char *word : {"EditButton", "ViewButton"})
        if (auto *button =
                form->FindComponent<TcxButton>(QStringLiteral("btn") + grid->Name() + QLatin1String(word));
            button && button->OnClick) {
            button->OnClick(button);
            return;
        }
}

} // namespace vorn

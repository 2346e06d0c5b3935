// The minder's link edits ("bdt" + field) and drop-down lookups ("dle" +
// field): chosen records' keys, shortcuts, the add menu, records handed back.
#include "Minder.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "DescriptionDataSets.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "GridStyles.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "Packer.h"
#include "ParameterButtonEditInfo.h"
#include "SowerReaper.h"
#include "RecordPreview.h"
#include "StringUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace vorn {
namespace {

const QString LogSource = QStringLiteral("TMinder");
const QString SimpleSuffix = QStringLiteral("_Simple");
// The caption of the choice button of a window opened to choose a record.
const QString ChooseCaption = QStringLiteral("&Выбрать");

bool Has(TShiftState shift, TShiftFlag flag)
{
    return (shift & flag) != 0;
}

// The first owner of the component (itself included) that is a form, not
// counting the extended search form of a search window.
TForm *FormOf(TComponent *component)
{
    for (TComponent *up = component; up; up = up->Owner())
        if (auto *form = dynamic_cast<TForm *>(up);
            form && form->Name() != QLatin1String("ExtendedSearchForm"))
            return form;
    return nullptr;
}

TControl *FindControl(TComponent *owner, const QString &name)
{
    return owner ? owner->FindComponent<TControl>(name) : nullptr;
}

// Whether the person could move the focus to the control now.
bool CanFocus(const TControl *control)
{
    const QWidget *widget = control ? control->Widget() : nullptr;
    return widget && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

// Moves the focus to the control; whether it is there now (for a window
// that is not active: whether it is the window's focus).
bool TakeFocus(TControl *control)
{
    if (!CanFocus(control))
        return false;
    control->SetFocus();
    QWidget *widget = control->Widget();
    return widget->hasFocus() || widget->window()->focusWidget() == widget;
}

bool CaptionIsChoose(const TControl *button)
{
    return button
           && (button->Caption() == ChooseCaption
               || QString(button->Caption()).remove(u'&') == QString(ChooseCaption).remove(u'&'));
}

// The field of a link edit's name in the table, with the fallback of the
// simple-search edits of search windows ("bdt" + field + "_Simple").
const TFldInfo *LinkEditField(const QString &editName, double tableId)
{
    QString name = editName.mid(3);
    const TFldInfo *field = GetFieldInfo(GetFieldIDByName(name, tableId));
    if (!field && name.endsWith(SimpleSuffix)) {
        name.chop(SimpleSuffix.size());
        field = GetFieldInfo(GetFieldIDByName(name, tableId));
    }
    return field;
}

THookData *HookDataOf(const TComponent *control)
{
    TComponent *owner = control ? control->Owner() : nullptr;
    return owner ? owner->FindComponent<THookData>(HookDataName) : nullptr;
}

void MakeEditable(TcxButtonEdit *edit)
{
    edit->Properties()->SetReadOnly(false);
    edit->Properties()->SetHideCursor(false);
}

} // namespace

// ---- links of the link edits ----

TCreatedButtonEditLink *TMinder::LinkButtonEdit(TcxButtonEdit *edit, double linkClass, double key)
{
    const bool known = FindButtonEditLink(edit) != nullptr;
    TCreatedButtonEditLink *link = TMinderBase::LinkButtonEdit(edit, linkClass, key);
    if (!known && edit) {
        link->SavedExitHandler = edit->OnExit;
        edit->OnExit = [this](TComponent *sender) { LinkEditExit(sender); };
    }
    return link;
}

double TMinder::GetButtonEditLink(const TComponent *edit, double *linkClass) const
{
    const TCreatedButtonEditLink *link = FindButtonEditLink(dynamic_cast<const TcxButtonEdit *>(edit));
    if (!link)
        return -1;
    if (linkClass)
        *linkClass = link->LinkClass;
    return link->Key;
}

double TMinder::GetPendingLinkKey(const TComponent *edit) const
{
    const TCreatedButtonEditLink *link = FindButtonEditLink(dynamic_cast<const TcxButtonEdit *>(edit));
    return link ? link->PendingKey : -1;
}

void TMinder::SetPendingLinkKey(const TComponent *edit, double key)
{
    if (TCreatedButtonEditLink *link = FindButtonEditLink(dynamic_cast<const TcxButtonEdit *>(edit)))
        link->PendingKey = key;
}

void TMinder::KeepLinkEditChange(TcxButtonEdit *edit, const TNotifyEvent &handler)
{
    if (TCreatedButtonEditLink *link = FindButtonEditLink(edit))
        link->SavedChangeHandler = handler;
}

void TMinder::CallLinkEditChange(TcxButtonEdit *edit)
{
    if (TCreatedButtonEditLink *link = FindButtonEditLink(edit))
        if (TNotifyEvent handler = link->SavedChangeHandler)
            handler(edit);
}

TSelectorButtonKinds TMinder::GetButtonEditButtons(const TComponent *edit) const
{
    if (const TCreatedButtonEditLink *link = FindButtonEditLink(dynamic_cast<const TcxButtonEdit *>(edit)))
        return link->Buttons;
    return TSelectorButtonKinds{sbkCreate, sbkOpen, sbkDelete, sbkExportToExcel};
}

// ---- drop-down lookups ----

void TMinder::BindLookupCombo(TcxLookupComboBox *lookup, double tableId)
{
    if (!lookup)
        return;
    if (tableId == 0)
        tableId = Record.TableID;
    const QString fieldName = lookup->Name().mid(3);
    const double fieldId = GetFieldIDByName(fieldName, tableId);
    if (fieldId == 0)
        return;
    const TTableInfo *linked = GetTableInfo(GetLinkedTableID(fieldId));
    if (!linked)
        return;
    const int linkClass = GetLinkObjectClassID(fieldName, 0, tableId);
    lookup->SetTag(linkClass);
    TcxLookupComboBoxProperties *properties = lookup->Properties();
    if (!properties->ListSource()) {
        auto *source = new TDataSource(lookup->Owner());
        properties->SetListSource(source);
    }
    if (linkClass != 5) {
        // A class 4 list may be filtered on its own: it gets a private copy
        // of a family's rows, which the form keeps.
        TdxMemData *rows = GetTableDataSet(linked->Table_Name, 0, nullptr, linkClass == 4, false, nullptr);
        if (rows && !rows->Owner() && lookup->Owner())
            lookup->Owner()->InsertComponent(rows);
        properties->ListSource()->SetDataSet(rows);
    }
    const QString key = linked->Primary_Key_Field;
    properties->SetKeyFieldNames(key);
    if (properties->ListFieldNames().isEmpty() && Module.PreviewFieldsDataSet)
        properties->SetListFieldNames(GetPreviewFieldNames(*Module.PreviewFieldsDataSet, linked->Table_ID));
    if (properties->ListFieldNames().isEmpty())
        if (TdxMemData *rows = properties->ListDataSet()) {
            const QString bare = key.left(key.size() - 3);
            for (const QString &name : {bare, key + QStringLiteral("_Text"), bare + QStringLiteral("_Name")})
                if (rows->FindField(name)) {
                    properties->SetListFieldNames(name);
                    break;
                }
        }
    if (properties->ListFieldNames().isEmpty())
        UiPort().ShowMessage(QStringLiteral("Для таблицы ") + linked->Table_Name
                             + QStringLiteral(" не найден ListFieldName!!!"));
    // The list shows its records in the order of the data set, with one
    // line per record; the platform's list has no header or sort of its own.
}

// ---- kept key handlers and shortcuts ----

// The minder's shortcut handler as a key handler that can be recognised
// among others: a kept handler must never be the minder's own, or it would
// call itself.
struct TMinder::TSearchFormKeys {
    TMinder *Minder;
    void operator()(TComponent *sender, std::uint16_t &key, TShiftState shift) const
    {
        Minder->SearchFormKeyDown(sender, key, shift);
    }
};

// The key handler of link edits, recognised the same way.
struct TMinder::TEditKeys {
    TMinder *Minder;
    void operator()(TComponent *sender, std::uint16_t &key, TShiftState shift) const
    {
        Minder->EditKeyDown(sender, key, shift);
    }
};

// The key handler of drop-down lookups: Delete clears the chosen record (the
// lookup's clear key), every other key is a shortcut.
struct TMinder::TLookupKeys {
    TMinder *Minder;
    void operator()(TComponent *sender, std::uint16_t &key, TShiftState shift) const
    {
        auto *lookup = dynamic_cast<TcxCustomEdit *>(sender);
        if (lookup && key == VK_DELETE && shift == 0 && !lookup->Properties()->ReadOnly()) {
            lookup->SetEditValue(QVariant());
            key = 0;
            return;
        }
        Minder->SearchFormKeyDown(sender, key, shift);
    }
};

// Puts the handler into the control's key slot unless this minder's is
// there already; a handler there before is kept for the control.
template <class THandler> void TMinder::TakeOver(TMinder &minder, TControl *control)
{
    const THandler *mine = control->OnKeyDown ? control->OnKeyDown.template target<THandler>() : nullptr;
    if (mine && mine->Minder == &minder)
        return;
    if (control->OnKeyDown)
        minder.KeepKeyHandler(control, control->OnKeyDown);
    control->OnKeyDown = THandler{&minder};
}

void TMinder::TakeOverEditKeyDown(TControl *edit)
{
    if (edit)
        TakeOver<TEditKeys>(*this, edit);
}

void TMinder::TakeOverLookupKeyDown(TControl *lookup)
{
    if (lookup)
        TakeOver<TLookupKeys>(*this, lookup);
}

TKeyEvent TMinder::SearchFormKeyHandler()
{
    return TSearchFormKeys{this};
}

void TMinder::TakeOverKeyDown(TKeyEvent &slot, TComponent *control)
{
    const TSearchFormKeys *mine = slot ? slot.target<TSearchFormKeys>() : nullptr;
    if (mine && mine->Minder == this)
        return;
    if (slot)
        KeepKeyHandler(control, slot);
    slot = SearchFormKeyHandler();
}

void TMinder::HookKeyHandlers(TComponent *form)
{
    if (!form)
        return;
    for (TComponent *component : std::vector<TComponent *>(form->Components())) {
        if (!dynamic_cast<TcxDBTreeList *>(component) && !dynamic_cast<TcxTextEdit *>(component)
            && !dynamic_cast<TcxMemo *>(component) && !dynamic_cast<TcxTimeEdit *>(component)
            && !dynamic_cast<TcxDateEdit *>(component) && !dynamic_cast<TcxSpinEdit *>(component)
            && !dynamic_cast<TcxCurrencyEdit *>(component) && !dynamic_cast<TcxCheckBox *>(component))
            continue;
        auto *control = dynamic_cast<TControl *>(component);
        if (!control)
            continue;
        TakeOverKeyDown(control->OnKeyDown, control);
    }
}

void TMinder::KeepKeyHandler(TComponent *control, const TKeyEvent &handler)
{
    auto *object = dynamic_cast<QObject *>(control);
    Saved.KeyDownComponents.push_back({object, handler});
}

void TMinder::CallKeptKeyHandlers(TComponent *sender, std::uint16_t &key, TShiftState shift)
{
    auto *object = dynamic_cast<QObject *>(sender);
    if (!object)
        return;
    // A handler may add kept handlers: walk the ones there are now.
    const std::deque<TKeyDownComponent> kept = Saved.KeyDownComponents;
    for (const TKeyDownComponent &entry : kept)
        if (entry.Control == object && entry.Handler)
            entry.Handler(sender, key, shift);
}

void TMinder::SearchFormKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift)
{
    TForm *form = FormOf(sender);
    if (!form)
        return;
    const bool ctrl = Has(shift, ssCtrl);
    const bool alt = Has(shift, ssAlt);
    const auto shown = [form](const char *name) -> TControl * {
        TControl *button = FindControl(form, QLatin1String(name));
        return button && button->Visible() ? button : nullptr;
    };
    if (ctrl && key == 'S') {
        TControl *save = shown("btnSave");
        // The focus leaving the editor takes what was typed; when it cannot
        // leave (an editor refusing its value), nothing is saved.
        if (!save || !TakeFocus(save))
            return;
        Operation.ShortcutSave = true;
        save->Click();
        key = 0;
        return;
    }
    if (ctrl && key == VK_F4) {
        TControl *close = FindControl(form, QStringLiteral("btnClose"));
        if (!close)
            close = FindControl(form, QStringLiteral("btnCancel"));
        if (!close || !close->Visible())
            return;
        close->Click();
        key = 0;
        return;
    }
    if (ctrl && (key == 'C' || key == 99 || key == VK_INSERT)) {
        // The rows of a list are not for copying out of the program.
        key = 0;
        UiPort().SetClipboardText(QStringLiteral("Empty"));
    } else if (key == VK_INSERT && !ctrl && !Has(shift, ssShift)) {
        // In a sub-table's rows Insert adds to them, as their own Add
        // button does: the form's "btnNew" (a list's) is not there.
        if (auto *view = dynamic_cast<TcxGridDBTableView *>(sender); view && view->Control()) {
            const QString name =
                QStringLiteral("btn") + view->Control()->Name() + QStringLiteral("AddButton");
            if (TControl *add = FindControl(form, name); add && add->Visible() && add->Enabled()) {
                add->Click();
                key = 0;
                return;
            }
        }
        if (TControl *create = shown("btnNew")) {
            create->Click();
            key = 0;
        }
        return;
    } else if ((ctrl && key == 'F') || (alt && key == 'Y')) {
        TControl *search = FindControl(form, QStringLiteral("btnSearch"));
        if (!search)
            search = FindControl(form, QStringLiteral("btnSearch_Simple"));
        if (search && search->Visible()) {
            if (CanFocus(search)) {
                search->SetFocus();
            } else if (TComponent *extended = form->FindComponent(QStringLiteral("ExtendedSearchForm"))) {
                TControl *button = FindControl(extended, QStringLiteral("btnExtendedSearch"));
                if (CanFocus(button))
                    button->SetFocus();
            }
            search->Click();
            key = 0;
        }
        return;
    } else if (key == VK_RETURN
               && (dynamic_cast<TcxGridDBTableView *>(sender) || dynamic_cast<TcxDBTreeList *>(sender))
               && CaptionIsChoose(FindControl(form, QStringLiteral("btnOk")))) {
        if (TControl *ok = shown("btnOk")) {
            ok->Click();
            key = 0;
        }
        return;
    } else if (key == VK_RETURN && !ctrl && !alt) {
        // Enter in the list of a window opens the current record.
        bool inList = form->ClassName() == QLatin1String("TForm1");
        if (!inList) {
            const THookData *hook = form->FindComponent<THookData>(HookDataName);
            for (const QString &name :
                 {QStringLiteral("grdMain"),
                  hook ? QStringLiteral("grd") + GetTableNameByID(hook->WindowTableID()) : QString()}) {
                TControl *grid = name.isEmpty() ? nullptr : FindControl(form, name);
                if (!grid)
                    continue;
                const QWidget *focus = QApplication::focusWidget();
                if ((focus && grid->Widget()->isAncestorOf(focus))
                    || (dynamic_cast<TcxGridDBTableView *>(sender)
                        && static_cast<TcxGridDBTableView *>(sender)->Control() == grid))
                    inList = true;
            }
        }
        if (inList) {
            TControl *edit = shown("btnEdit");
            if (!edit)
                return;
            if (CanFocus(edit))
                edit->Click();
            return;
        }
        // Enter in a search condition starts the search, as its button does:
        // the tool bar's, or in a chooser, which has none, the one under the
        // conditions of the page in front.
        const auto *conditions = FindControl(form, QStringLiteral("SearchPageControl"));
        const QPointer<QWidget> focus = QApplication::focusWidget();
        TControl *search = nullptr;
        for (const QString &name : {QStringLiteral("btnSearch"), QStringLiteral("btnSearch_Simple")})
            if (TControl *button = FindControl(form, name);
                !search && button && button->Widget()->isVisible())
                search = button;
        if (conditions && focus && conditions->Widget()->isAncestorOf(focus) && search && search->Enabled()) {
            // The focus leaving the condition takes what was typed.
            const TControl *list = FindControl(form, QStringLiteral("grdMain"));
            const QPointer<QWidget> rows = list ? list->Widget() : nullptr;
            if (CanFocus(search))
                search->SetFocus();
            search->Click();
            // The rows found take the keys. A search refused (too few
            // conditions, a value missing) leaves them where the person was:
            // not on a button the keys never went to, nor on another
            // condition the refusal's box handed them to.
            const QWidget *now = focus ? focus->window()->focusWidget() : nullptr;
            if (focus && !(rows && now && (now == rows || rows->isAncestorOf(now))) && focus->isVisible()
                && focus->isEnabled())
                focus->setFocus(Qt::OtherFocusReason);
            key = 0;
            return;
        }
    } else if (alt && key == 'D') {
        TControl *ok = FindControl(form, QStringLiteral("btnOk"));
        if (!ok || !CaptionIsChoose(ok) || !ok->Visible())
            return;
        ok->Click();
        key = 0;
        return;
    }
    CallKeptKeyHandlers(sender, key, shift);
}

// ---- keys, change and exit of link edits ----

void TMinder::EditKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    const bool ctrlOrAlt = Has(shift, ssCtrl) || Has(shift, ssAlt);
    if (key == VK_RETURN && ctrlOrAlt) {
        key = 0;
        if (edit)
            if (const auto &click = edit->Properties()->OnButtonClick)
                click(edit, 0);
        return;
    }
    SearchFormKeyDown(sender, key, shift);
    if (!edit || key == 0)
        return;
    TcxButtonEditProperties *properties = edit->Properties();
    if (properties->ButtonCount() > 0 && !properties->Buttons(0)->Visible())
        return;
    if (key == VK_DELETE && properties->ReadOnly()) {
        SetPendingLinkKey(edit, 0);
        SetButtonEditLink(edit, 0, 0);
        edit->SetText(QString());
        MakeEditable(edit);
        key = 0;
    } else if (key == VK_SPACE && ctrlOrAlt && !properties->ReadOnly()) {
        key = 0;
        if (edit->Text().isEmpty())
            UiPort().Beep();
        else
            QuickSearch(edit);
    }
}

void TMinder::LinkEditChange(TComponent *sender)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    if (!edit)
        return;
    if (const double pending = GetPendingLinkKey(edit); pending > 0) {
        LinkButtonEdit(edit, 0, pending);
        SetPendingLinkKey(edit, 0);
    }
    if (!Operation.Hooking)
        ClearDependentLinks(edit);
    CallLinkEditChange(edit);
}

void TMinder::ClearDependentLinks(TcxButtonEdit *edit)
{
    const THookData *hook = HookDataOf(edit);
    if (!hook || hook->TableID <= 0)
        return;
    const double fieldId = GetFieldIDByName(edit->Name().mid(3), hook->TableID);
    const TTableInfo *table = GetTableInfo(hook->TableID);
    if (!table || fieldId == 0)
        return;
    for (const TFldInfo &field : table->Fields) {
        if (field.Table_ID_Field_ID != fieldId)
            continue;
        auto *dependent =
            edit->Owner()->FindComponent<TcxButtonEdit>(QStringLiteral("bdt") + field.Field_Name);
        if (!dependent)
            continue;
        SetButtonEditLink(dependent, 0, 0);
        dependent->SetText(QString());
    }
}

void TMinder::LinkEditExit(TComponent *sender)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    if (!edit)
        return;
    // The focus went to another window: that is no leaving of the edit.
    if (QWidget *focus = QApplication::focusWidget())
        if (TControl *control = ControlOfWidget(focus)) {
            TForm *form = FormOf(control);
            if (form != edit->Owner())
                return;
        }
    TCreatedButtonEditLink *link = FindButtonEditLink(edit);
    if (!edit->Text().isEmpty() && link && link->Key == 0 && edit->OnKeyDown) {
        // Typed words without a chosen record are searched for.
        edit->SetFocus();
        std::uint16_t key = VK_SPACE;
        TKeyEvent handler = edit->OnKeyDown;
        handler(edit, key, ssCtrl);
        return;
    }
    if (link)
        if (TNotifyEvent own = link->SavedExitHandler)
            own(edit);
}

// ---- the add menu and new linked records ----

namespace {

// The table a link edit points at: for a dynamic link the key of its table
// field's link edit (0 when that edit is missing), else the linked table.
double LinkedTableOf(const TMinder &minder, const TcxButtonEdit &edit, const TFldInfo &field)
{
    if (field.Table_ID_Field_ID > 0) {
        const TFldInfo *tableField = GetFieldInfo(field.Table_ID_Field_ID);
        auto *tableEdit =
            tableField
                ? edit.Owner()->FindComponent<TcxButtonEdit>(QStringLiteral("bdt") + tableField->Field_Name)
                : nullptr;
        return tableEdit ? minder.GetButtonEditKey(tableEdit) : 0;
    }
    return GetLinkedTableID(field.Table_Field_ID);
}

} // namespace

TPopupMenu *TMinder::CreateLinkTriggerMenu(TcxButtonEdit *edit)
{
    if (!edit || !edit->Owner())
        return nullptr;
    const THookData *hook = HookDataOf(edit);
    const TFldInfo *field = LinkEditField(edit->Name(), hook ? hook->TableID : Record.TableID);
    const double linkedTable = field ? LinkedTableOf(*this, *edit, *field) : 0;
    TPopupMenu *menu = CreateTriggerMenu(edit, linkedTable, nullptr);
    if (menu)
        menu->SetTag(qint64(linkedTable));
    return menu;
}

void TMinder::ShowLinkAddMenu(TcxButtonEdit *edit)
{
    if (!edit || !edit->Owner())
        return;
    TComponent *owner = edit->Owner();
    auto *menu = owner->FindComponent<TPopupMenu>(QStringLiteral("Menu") + edit->Name());
    if (!menu) {
        menu = CreateLinkTriggerMenu(edit);
        if (!menu)
            return;
        const auto add = [&](const QString &name, const QString &caption, TNotifyEvent handler) {
            auto *item = new TMenuItem(owner);
            item->SetName(name);
            item->SetCaption(caption);
            item->OnClick = std::move(handler);
            menu->Items().Add(item);
        };
        add(QStringLiteral("MenuAdd") + edit->Name(), QStringLiteral("Добавить"),
            [this](TComponent *sender) { LinkAddMenuClick(sender); });
        add(QStringLiteral("MenuCancel") + edit->Name(), QStringLiteral("Отмена"), {});
    }
    QWidget *active = QApplication::focusWidget() ? QApplication::focusWidget() : edit->Widget();
    menu->Popup(active->mapToGlobal(QPoint(0, active->height())));
}

void TMinder::LinkAddMenuClick(TComponent *)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(Caller.SearchEdit.get());
    if (!edit)
        return;
    QString text = edit->Text();
    while (text.endsWith(u' '))
        text.chop(1);
    edit->SetText(text);
    NewLinkedRecordFromText(edit);
}

void TMinder::NewLinkedRecordFromText(TcxButtonEdit *edit)
{
    auto *form = edit ? dynamic_cast<TControl *>(edit->Owner()) : nullptr;
    if (!form || !form->Parent())
        return;
    const THookData *hook = HookDataOf(edit);
    const double tableId = hook && hook->TableID != 0 ? hook->TableID : Record.TableID;
    if (tableId == 0) {
        UiPort().Beep();
        return;
    }
    const double linked = GetLinkedTableID(GetFieldIDByName(edit->Name().mid(3), tableId));
    QByteArray text;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    if (Module.PreviewFieldsDataSet)
        for (const auto &[name, value] :
             SplitOverPreviewFields(*Module.PreviewFieldsDataSet, linked, edit->Text()))
            packet.AddString(name, value);
    packet.GetPacket();
    TCreatedButtonEditLink *link = FindButtonEditLink(edit);
    TMinderHandle handle(new TMinder(nullptr));
    auto *minder = static_cast<TMinder *>(handle.get());
    minder->SetContextText(ContextText());
    TOpenTableArgs args;
    args.SelectorOption = Opening.SelectorOption;
    args.TableID = linked;
    args.ReadOnlyMode = ReadOnlyMode;
    args.Container = FindFramesPanel(form->Parent());
    args.DataModule = Module.DataModule;
    args.StyleSheet = Module.StyleSheet;
    args.FormColors = Module.FormColors;
    args.ReturnKey = link ? &link->Key : nullptr;
    args.CallingEdit = edit;
    args.KeepSavedRecord = true;
    minder->CreateTableForm(args, text);
}

QList<QPair<QString, QString>> SplitOverPreviewFields(const TdxMemData &preview, double tableId,
                                                      const QString &text)
{
    QList<QPair<QString, QString>> values;
    const TField *table = preview.FindField(u"Table_ID");
    const TField *fieldId = preview.FindField(u"Table_Field_ID");
    const TField *order = preview.FindField(u"SEE_BY_ORDER_NUMBER");
    if (!table || !fieldId || !order)
        return values;
    int row = 0;
    while (row < preview.RowCount() && preview.RowFloat(row, *table) != tableId)
        ++row;
    QString words = text;
    while (row < preview.RowCount() && preview.RowFloat(row, *table) == tableId) {
        // One group: the consecutive rows of one order number.
        const double number = preview.RowFloat(row, *order);
        QStringList names;
        for (; row < preview.RowCount() && preview.RowFloat(row, *table) == tableId
               && preview.RowFloat(row, *order) == number;
             ++row)
            names << GetFieldNameByID(preview.RowFloat(row, *fieldId));
        const qsizetype blank = words.indexOf(u' ');
        QString value = words;
        bool last = true;
        if (words.startsWith(u'"')) {
            value = words.mid(1);
        } else if (blank >= 0 && blank < words.size() - 1) {
            value = words.left(blank);
            words = words.mid(blank + 1);
            last = false;
        }
        for (const QString &name : names)
            if (!name.isEmpty())
                values.append({name, value});
        if (last)
            break;
    }
    return values;
}

// ---- the saved record handed back ----

void TMinder::ReturnSavedRecord(const QString &displayText, double key)
{
    // The opener may be gone meanwhile: the save is done, and what cannot
    // be handed back is told to the log, not to the person. The key's place
    // is a link of the calling edit's form: it goes with that edit.
    try {
        if (Caller.ReturnIntoID && Caller.CallingEdit)
            *Caller.ReturnIntoID = key;
        else if (Caller.ReturnIntoID)
            WriteLog(LogSource, QStringLiteral("ReturnSavedRecord: the calling form is closed"), llInfo);
    } catch (const std::exception &error) {
        WriteLog(LogSource, QStringLiteral("ReturnSavedRecord: ") + QString::fromUtf8(error.what()), llError);
    }
    try {
        if (auto *edit = dynamic_cast<TcxButtonEdit *>(Caller.CallingEdit.get())) {
            if (edit->Text() == displayText)
                if (TNotifyEvent change = edit->Properties()->OnChange)
                    change(edit);
            edit->SetText(displayText);
            edit->Properties()->SetReadOnly(true);
            edit->Properties()->SetHideCursor(true);
        } else if (Caller.CallingEdit) {
            Caller.CallingEdit->SetText(displayText);
        }
    } catch (const std::exception &error) {
        WriteLog(LogSource, QStringLiteral("ReturnSavedRecord: ") + QString::fromUtf8(error.what()), llError);
    }
    try {
        if (auto *lookup = dynamic_cast<TcxCustomEdit *>(Caller.CallingLookup.get())) {
            lookup->SetEditValue(key);
            Caller.CallingLookup = nullptr;
        }
    } catch (const std::exception &error) {
        WriteLog(LogSource, QStringLiteral("ReturnSavedRecord: ") + QString::fromUtf8(error.what()), llError);
    }
}

// ---- choosing a record ----

namespace {

// The table the chooser's preset packet text names: its sub-sub-table, its
// sub-table or the table searched; the chooser's own when it names none.
double PresetTable(const TSelectRecordArgs &args)
{
    if (args.Preset.isEmpty())
        return args.TableID;
    QByteArray text = args.Preset;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    if (!packet.IsParameterEmpty(QStringLiteral("Sub_Sub_Table_ID")))
        return packet.GetDouble(QStringLiteral("Sub_Sub_Table_ID"));
    if (!packet.IsParameterEmpty(QStringLiteral("Sub_Table_ID")))
        return packet.GetDouble(QStringLiteral("Sub_Table_ID"));
    if (!packet.IsParameterEmpty(QStringLiteral("Search_In_Table_ID")))
        return packet.GetInteger(QStringLiteral("Search_In_Table_ID"));
    return args.TableID;
}

// What a chooser's window answers: a key and display text of its own, so
// that the caller's (a link's key) change only when a record was chosen and
// a cancelled choice leaves the link as it was.
struct TChoice {
    double Key = 0;
    QString Text;

    // The window of a record chooser runs modally over the chooser's form
    // and answers here: the key cell makes it a choice.
    TSelectorRunArgs Run(const TSelectRecordArgs &args, TSelectorHandlers &handlers)
    {
        return {.TableID = args.TableID,
                .Owner = args.OwnerForm,
                .Handlers = &handlers,
                .Buttons = args.Buttons,
                .RecordId = &Key,
                .DisplayText = &Text,
                .LinkKeyValue = &Key,
                .LinkEdit = args.LinkEdit,
                .TargetDataSet = args.TargetDataSet,
                .TargetKeyField = args.TargetKeyField};
    }
    // A record chosen: its key and display text into the caller's places.
    bool Take(const TSelectRecordArgs &args, bool chosen) const
    {
        if (!chosen)
            return false;
        if (args.Key)
            *args.Key = Key;
        if (args.DisplayText)
            *args.DisplayText = Text;
        return true;
    }
};

} // namespace

bool TMinder::SelectFromList(const TSelectRecordArgs &args)
{
    // The window answers into a key of its own (TChoice), modal over the
    // work area. It lists the table's rows (or the preset's) as it opens, as
    // the list window does, and offers the table's search conditions above
    // them as the search window does: a long list is otherwise only scrolled.
    TChoice choice;
    TSelector *window = AddSelector();
    TSearchWindowArgs list{.Run = choice.Run(args, Helpers.Handlers), .ListedRows = args.Preset};
    list.Run.TableID = PresetTable(args);
    list.Run.Options.setFlag(TSelectorOption::ShowHeader, Opening.SelectorOption);
    return choice.Take(args, window->ShowSearch(list));
}

bool TMinder::SelectBySearch(const TSelectRecordArgs &args)
{
    // As the list: modal, answering into a key of its own. The search
    // window reads only what its conditions find, never the table whole.
    TChoice choice;
    TSelector *window = AddSelector();
    TSearchWindowArgs search{.Run = choice.Run(args, Helpers.Handlers), .PresetConditions = args.Preset};
    search.Run.Options.setFlag(TSelectorOption::ShowHeader, Opening.SelectorOption);
    search.Run.Options.setFlag(TSelectorOption::ShowLinkSearch, Opening.SearchOption);
    return choice.Take(args, window->ShowSearch(search));
}

// ---- the buttons of link edits and the table chooser of dynamic links ----

void TMinder::LinkFileButtonClick(TcxButtonEdit *edit, const TFldInfo &field, int buttonIndex)
{
    double linkClass = 0;
    const double key = GetButtonEditLink(edit, &linkClass);
    const bool history = IsLinkEditChecked(edit);
    TComponent *owner = edit->Owner();
    auto *formControl = dynamic_cast<TControl *>(Form);
    TControl *workArea = FindFramesPanel(formControl ? formControl->Parent() : nullptr);
    if (field.Table_ID_Field_ID > 0) {
        const QString name = QStringLiteral("frmPopup") + edit->Name();
        auto *popup = owner->FindComponent<TForm>(name);
        if (!popup) {
            popup = new TForm(owner);
            popup->SetName(name);
            popup->SetBorderStyle(bsNone);
            popup->SetWidth(edit->Width());
            popup->SetHeight(200);
            popup->OnDeactivate = [this](TComponent *sender) { CloseOwnerForm(sender); };
            auto *grid = new TcxGrid(popup);
            grid->SetName(QStringLiteral("grd") + name);
            grid->SetParent(popup);
            AlignClient(grid);
            grid->OnExit = [this](TComponent *sender) { CloseOwnerForm(sender); };
            auto *tables = new TdxMemData(popup);
            tables->SetName(QStringLiteral("mdDYNAMIC_LINKS_TABLES"));
            tables->CreateField(QStringLiteral("Table_ID"), ftFloat).SetVisible(false);
            tables->CreateField(QStringLiteral("Table_Caption"), ftWideString, 200);
            tables->Open();
            if (TdxMemData *all = Module.DataModule ? Module.DataModule->FindComponent<TdxMemData>(
                                      QStringLiteral("mdDYNAMIC_LINKS_TABLES"))
                                                    : nullptr) {
                const TField *fieldId = all->FindField(u"Table_Field_ID");
                const TField *tableId = all->FindField(u"Table_ID");
                for (int row = 0; fieldId && tableId && row < all->RowCount(); ++row)
                    if (all->RowFloat(row, *fieldId) == field.Table_Field_ID) {
                        const double id = all->RowFloat(row, *tableId);
                        const TTableInfo *table = GetTableInfo(id);
                        tables->AppendRecord({id, table ? table->Table_Caption : QString()});
                    }
            }
            tables->First();
            auto *view = grid->CreateView<TcxGridDBTableView>();
            view->SetName(grid->Name() + QStringLiteral("View"));
            grid->Levels()->Add()->SetGridView(view);
            view->OptionsView.ColumnAutoWidth = true;
            view->OptionsView.GroupByBox = false;
            view->OptionsData.Deleting = false;
            view->OptionsData.Inserting = false;
            view->OptionsData.Editing = false;
            view->OptionsCustomize.ColumnFiltering = false;
            view->Styles.StyleSheet = Module.StyleSheet;
            auto *source = new TDataSource(popup);
            source->SetDataSet(tables);
            view->DataController().SetDataSource(source);
            view->DataController().SetKeyFieldNames(QStringLiteral("Table_ID"));
            TcxGridDBColumn *column = view->CreateColumn();
            column->SetFieldName(QStringLiteral("Table_Caption"));
            column->SetCaption(QStringLiteral("Выберите таблицу"));
            view->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
                DynamicLinkTableKeyDown(sender, key, shift);
            };
            view->OnDblClick = [this](TComponent *sender) { DynamicLinkTableDblClick(sender); };
        }
        popup->move(edit->Widget()->mapToGlobal(QPoint(0, edit->Height())));
        popup->Show();
        popup->raise();
        return;
    }
    const double linked = GetLinkedTableID(field.Table_Field_ID);
    if (linked <= 0) {
        UiPort().Beep();
        return;
    }
    if (buttonIndex == 0) {
        TCreatedButtonEditLink *link = FindButtonEditLink(edit);
        TSelectRecordArgs args;
        args.Key = link ? &link->Key : nullptr;
        args.LinkEdit = edit;
        args.OwnerForm = owner;
        args.Buttons = GetButtonEditButtons(edit);
        args.Container = workArea;
        args.TableID = linked;
        if (linkClass == 3)
            SelectBySearch(args);
        else if (linkClass == 1 || linkClass == 2 || linkClass == 4 || linkClass == 5)
            SelectFromList(args);
        return;
    }
    if (buttonIndex != edit->Properties()->ButtonCount() - 1 || key <= 0)
        return;
    double table = linked;
    double record = key;
    if (history) {
        auto *versionEdit = owner->FindComponent<TcxButtonEdit>(QStringLiteral("bdtH_") + field.Field_Name);
        const double versionKey = versionEdit ? GetButtonEditLink(versionEdit) : 0;
        const double versionTable = GetTableIDByName(QStringLiteral("H_") + GetTableNameByID(linked));
        if (versionKey > 0 && versionTable > 0) {
            table = versionTable;
            record = versionKey;
        }
    }
    // A second click while the record opens opens nothing more.
    thread_local bool opening = false;
    if (opening)
        return;
    opening = true;
    struct TReset {
        ~TReset() { opening = false; }
    } reset;
    TMinderHandle minder(new TMinder());
    minder->SetContextText(ContextText());
    TOpenTableArgs open;
    open.SelectorOption = Opening.SelectorOption;
    open.TableID = table;
    open.RecordKey = record;
    open.ReadOnlyMode = ReadOnlyMode;
    open.Container = workArea;
    open.DataModule = Module.DataModule;
    open.StyleSheet = Module.StyleSheet;
    open.FormColors = Module.FormColors;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
}

void TMinder::DynamicLinkTableKeyDown(TComponent *sender, std::uint16_t &key, TShiftState)
{
    // The view's owner is the popup.
    TComponent *popup = sender ? sender->Owner() : nullptr;
    if (auto *view = dynamic_cast<TcxGridDBTableView *>(sender); view && view->Control())
        popup = view->Control()->Owner();
    if (!popup || !popup->Owner())
        return;
    auto *edit = popup->Owner()->FindComponent<TcxButtonEdit>(popup->Name().mid(8));
    if (!edit)
        return;
    if (key == VK_ESCAPE) {
        edit->SetFocus();
        CloseOwnerForm(popup);
        return;
    }
    if (key != VK_RETURN)
        return;
    auto *tables = popup->FindComponent<TdxMemData>(QStringLiteral("mdDYNAMIC_LINKS_TABLES"));
    if (!tables || tables->IsEmpty()) {
        edit->SetFocus();
        return;
    }
    const double tableId = tables->FieldByName(u"Table_ID").AsFloat();
    TCreatedButtonEditLink *link = FindButtonEditLink(edit);
    if (!link)
        link = LinkButtonEdit(edit, 0, 0);
    link->SecondID = tableId;
    link->PerRecordTable = true;
    const int linkClass = GetLinkObjectClassID(QString(), 0, tableId);
    auto *formControl = dynamic_cast<TControl *>(Form);
    TSelectRecordArgs args;
    args.Key = &link->PendingKey;
    args.LinkEdit = edit;
    args.OwnerForm = popup->Owner();
    args.Buttons = GetButtonEditButtons(edit);
    args.Container = FindFramesPanel(formControl ? formControl->Parent() : nullptr);
    args.TableID = tableId;
    key = 0;
    CloseOwnerForm(popup);
    if (linkClass == 3)
        SelectBySearch(args);
    else if (linkClass == 1 || linkClass == 2 || linkClass == 4 || linkClass == 5)
        SelectFromList(args);
}

void TMinder::DynamicLinkTableDblClick(TComponent *sender)
{
    std::uint16_t key = VK_RETURN;
    DynamicLinkTableKeyDown(sender, key, 0);
}

void TMinder::CloseOwnerForm(TComponent *sender)
{
    auto *control = dynamic_cast<TControl *>(sender);
    TControl *target = control && control->Parent() ? control->Parent() : control;
    try {
        if (auto *form = dynamic_cast<TForm *>(target))
            form->Close();
        else if (target)
            target->SetVisible(false);
    } catch (const std::exception &error) {
        WriteLog(LogSource, QStringLiteral("CloseOwnerForm: ") + QString::fromUtf8(error.what()), llError);
    }
}

bool ChooseLinkedRecord(TControl &editor, const QVariant &value)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(&editor);
    auto *minder = edit ? dynamic_cast<TMinder *>(FindMinder(edit->Owner())) : nullptr;
    if (!minder || !minder->SowerReaper())
        return false;
    const double linked = GetLinkedTableID(GetFieldIDByName(edit->Name().mid(3), minder->TableID()));
    // A field that links to no table has no record to pick: asking the
    // server for the text of a record of table 0 only earns an error.
    if (linked <= 0)
        return false;
    const double key = value.toDouble();
    // A reference book's record is shown by its first text column;
    // another table's record as the server describes it.
    QString text;
    auto *book = minder->ModuleParts().DataModule ? minder->ModuleParts().DataModule->FindComponent<TdxMemData>(
                     QStringLiteral("mddir") + GetTableNameByID(linked))
                                           : nullptr;
    if (book && book->Active()) {
        const TField *keyField = book->FindField(GetPrimaryKeyField(linked));
        const int row = keyField ? book->FindRowByKey(*keyField, key) : -1;
        for (int i = 0; row >= 0 && i < book->FieldCount() && text.isEmpty(); ++i)
            if (book->Fields(i).DataType() == ftString)
                text = book->RowText(row, book->Fields(i));
    } else {
        text = minder->SowerReaper()->GetLinkedRecordText(linked, GetPrimaryKeyField(linked), key);
    }
    minder->SowerReaper()->SetLinkKey(edit, 0, key);
    edit->SetText(text);
    return true;
}

} // namespace vorn

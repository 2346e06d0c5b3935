// The quick search of link edits (the server's matches for the typed words
// in a drop-down under the edit) and the lookup buttons that open a record.
#include "Minder.h"

#include "ClientStoreDynoforms.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "DescriptionDataSets.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "GridStyles.h"
#include "Log.h"
#include "MemData.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vorn {
namespace {

// Turns text typed in a link edit into a link to a record. QuickSearch finds the table the field
// points at, asks the store for matches and shows them in a borderless form, or offers the add
// menu when there are none. Key, double-click and focus handlers on that form lead to
// TakeLinkFromGrid, which writes the link, and to QuickSearchClose, which hides the form. They
// share Caller.SearchEdit, set before the form or menu appears, and
// Helpers.QuickSearchDropDown.Form, which holds one drop-down at a time. LookupLinkButtonClick
// stands apart: it opens the record a lookup holds in a minder of its own.
const QString SimpleSuffix = QStringLiteral("_Simple");
constexpr int MinimumDropDownWidth = 400;

// The first three characters of the edit's name are a prefix and the rest is the field's name. The
// full rest is tried first, so a field whose own name ends in the suffix is still found:
// "bdtCity_Simple" is looked up as "City_Simple", then as "City". Null when neither is a field of
// the table.
const TFldInfo *FieldOfLinkEdit(const QString &editName, double tableId)
{
    QString name = editName.mid(3);
    double fieldId = GetFieldIDByName(name, tableId);
    if (fieldId == 0 && name.endsWith(SimpleSuffix)) {
        name.chop(SimpleSuffix.size());
        fieldId = GetFieldIDByName(name, tableId);
    }
    return fieldId == 0 ? nullptr : GetFieldInfo(fieldId);
}

} // namespace

TMinder::THelpers::TQuickSearchDropDown::~TQuickSearchDropDown()
{
    // The minder is going, and its form's edits may be gone already: the
    // drop-down's handlers must not reach them while it goes.
    if (TForm *form = Form) {
        form->OnDeactivate = {};
        if (auto *grid = form->FindComponent<TControl>(QStringLiteral("grdFindedValues")))
            grid->OnExit = {};
        // Deleted at once, not with deleteLater as in QuickSearchClose: the form's handlers
        // capture this minder and must not outlive it. A form already hidden and waiting for its
        // deferred deletion is caught here too.
        delete form;
    }
}

void TMinder::QuickSearch(TcxButtonEdit *edit)
{
    if (!edit || !edit->Owner())
        return;
    const THookData *hook = edit->Owner()->FindComponent<THookData>(HookDataName);
    if (!hook)
        return;
    const TFldInfo *field = FieldOfLinkEdit(edit->Name(), hook->TableID);
    if (!field)
        return;
    const bool history = IsLinkEditChecked(edit);
    double linked = 0;
    // Such a field has no fixed table: another field of the same form says which one, and its
    // edit's link is the table's ID. With that edit missing or not filled in, linked stays 0 and
    // no search is made.
    if (field->Table_ID_Field_ID > 0) {
        const TFldInfo *tableField = GetFieldInfo(field->Table_ID_Field_ID);
        auto *tableEdit =
            tableField
                ? edit->Owner()->FindComponent<TcxButtonEdit>(QStringLiteral("bdt") + tableField->Field_Name)
                : nullptr;
        linked = tableEdit ? std::max(GetButtonEditLink(tableEdit), 0.0) : 0;
    } else {
        linked = GetLinkedTableID(field->Table_Field_ID);
    }
    if (linked == 0)
        return;

    // The server matches from three characters on: a shorter text goes with
    // a blank, which the edit gives up again when the drop-down closes.
    QString text = edit->Text();
    // One blank is added whatever the length, "ab" becoming "ab ", because QuickSearchClose takes
    // exactly one off again.
    if (text.size() < 3) {
        text += u' ';
        edit->SetText(text);
    }
    auto matches = std::make_unique<TdxMemData>();
    // Without a store the set stays empty and the code goes on as for a search that found nothing.
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetQuickSearchResult(text, *matches, linked, history);
    Caller.SearchEdit = edit;

    if (matches->IsEmpty()) {
        matches.reset();
        // A short reference book is chosen from its list; elsewhere the
        // person may make the record that was not found.
        if (TdxMemData *directories = Module.DataModule ? Module.DataModule->FindComponent<TdxMemData>(
                                          QStringLiteral("mddirDIRECTORIES"))
                                                        : nullptr) {
            const TField *table = directories->FindField(u"Table_ID");
            const TField *type = directories->FindField(u"Directory_Type_ID");
            // A missing column stops the loop before its first row, and the add menu is then shown
            // as for a table that is not in the list.
            for (int row = 0; table && type && row < directories->RowCount(); ++row)
                if (directories->RowFloat(row, *table) == linked && directories->RowFloat(row, *type) < 3)
                    return;
        }
        ShowLinkAddMenu(edit);
        return;
    }

    // A drop-down left from an earlier search goes first, so that Form never has to stand for two;
    // deleting null does nothing.
    delete Helpers.QuickSearchDropDown.Form.data();
    auto *form = new TForm;
    Helpers.QuickSearchDropDown.Form = form;
    try {
        form->SetName(QStringLiteral("frmQuickSearch"));
        form->OnClose = [](TComponent *, TCloseAction &) {};
        form->SetBorderStyle(bsNone);
        // An edit 250 wide gets a drop-down of 400, one 600 wide gets 600.
        form->SetWidth(std::max(edit->Width(), MinimumDropDownWidth));
        form->SetHeight(200);
        // Ownership passes from the unique_ptr to the form, so the rows live as long as the grid
        // that shows them and go with the form, also when a later step throws.
        TdxMemData *rows = matches.release();
        form->InsertComponent(rows);

        auto *more = new TcxButton(form);
        more->SetName(QStringLiteral("btn") + edit->Name());
        more->SetParent(form);
        more->SetCaption(QStringLiteral("Дополнительные действия"));
        more->SetHeight(25);
        SetAlign(more, alTop);
        more->OnClick = [this](TComponent *sender) { QuickSearchMoreClick(sender); };

        TcxGridDBTableView *view = AddFoundValuesGrid(form, rows, linked);
        // The sender here is the grid's control, not the form, so leaving the grid for the button
        // above it only takes the added blank off the edit; the drop-down stays open.
        view->Control()->OnExit = [this](TComponent *sender) { QuickSearchClose(sender); };
        view->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
            QuickSearchKeyDown(sender, key, shift);
        };
        view->OnDblClick = [this](TComponent *sender) {
            TakeLinkFromGrid(dynamic_cast<TcxGridDBTableView *>(sender));
        };
        view->Styles.StyleSheet = Module.StyleSheet;

        form->move(edit->Widget()->mapToGlobal(QPoint(0, edit->Height())));
        form->Show();
        form->raise();
        // The keys walk the matches at once: Enter takes the first one, as
        // a click on it does; the button is a Tab away.
        view->Table()->setFocus(Qt::OtherFocusReason);
        // Set last, after showing and focusing: a change of activation while the form is still
        // coming up would otherwise close it at once.
        form->OnDeactivate = [this](TComponent *sender) { QuickSearchClose(sender); };
    } catch (const std::exception &error) {
        // A drop-down that could not be built is only logged, and the edit keeps its typed text.
        WriteLog(QStringLiteral("TMinder"), QStringLiteral("QuickSearch: ") + QString::fromUtf8(error.what()),
                 llError);
        delete form;
    }
}

void TMinder::QuickSearchMoreClick(TComponent *)
{
    ShowLinkAddMenu(dynamic_cast<TcxButtonEdit *>(Caller.SearchEdit.get()));
}

void TMinder::QuickSearchClose(TComponent *sender)
{
    // Only the form itself as sender closes the drop-down; any other sender gets just the trimming
    // of the text below.
    if (TForm *form = Helpers.QuickSearchDropDown.Form; form && sender == form) {
        // Hiding the form deactivates it, which would call this method again from within hide().
        form->OnDeactivate = {};
        form->hide();
        // Released once the event that closes it is over.
        form->deleteLater();
    }
    auto *edit = dynamic_cast<TcxButtonEdit *>(Caller.SearchEdit.get());
    if (edit && edit->Text().endsWith(u' ')) {
        QString text = edit->Text();
        text.chop(1);
        edit->SetText(text);
        // The cursor goes behind the last character with nothing selected, so that typing can go
        // on and does not replace the text.
        edit->setCursorPosition(int(text.size()));
        edit->deselect();
    }
}

void TMinder::QuickSearchKeyDown(TComponent *sender, std::uint16_t &key, TShiftState)
{
    auto *view = dynamic_cast<TcxGridDBTableView *>(sender);
    if (key == VK_ESCAPE) {
        key = 0;
        // With no view the key comes out as 0, so Escape does not merely close the list: it
        // removes the edit's link and empties its text.
        TakeLinkFromGrid(nullptr);
        if (TForm *form = Helpers.QuickSearchDropDown.Form)
            QuickSearchClose(form);
    } else if (key == VK_INSERT) {
        NewLinkedRecordFromText(dynamic_cast<TcxButtonEdit *>(Caller.SearchEdit.get()));
    } else if (key == VK_RETURN || key == VK_SPACE) {
        // A zeroed key counts as handled, so the grid does not act on it as well.
        key = 0;
        TakeLinkFromGrid(view);
    }
}

void TMinder::TakeLinkFromGrid(TcxGridDBTableView *view)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(Caller.SearchEdit.get());
    if (!edit || !edit->Owner())
        return;
    const THookData *hook = edit->Owner()->FindComponent<THookData>(HookDataName);
    // Without a hook on the edit's owner the field is looked for in the table of this minder's own
    // record.
    const TFldInfo *field = FieldOfLinkEdit(edit->Name(), hook ? hook->TableID : Record.TableID);
    if (!field)
        return;
    // The table is worked out again as in QuickSearch, since only the edit is remembered between
    // the search and the choice.
    double linked = GetLinkedTableID(field->Table_Field_ID);
    if (field->Table_ID_Field_ID > 0) {
        const TFldInfo *tableField = GetFieldInfo(field->Table_ID_Field_ID);
        auto *tableEdit =
            tableField
                ? edit->Owner()->FindComponent<TcxButtonEdit>(QStringLiteral("bdt") + tableField->Field_Name)
                : nullptr;
        if (!tableEdit)
            return;
        linked = GetButtonEditLink(tableEdit);
    }
    const QString keyField = GetPrimaryKeyField(linked);
    TdxMemData *rows = view ? view->DataController().DataSet() : nullptr;
    // The key is read from the data set's current row. No view, no rows, no primary key or no such
    // column all give key 0, which the code below treats as clearing the link.
    const TField *keyColumn =
        rows && !rows->IsEmpty() && !keyField.isEmpty() ? rows->FindField(keyField) : nullptr;
    const double key = keyColumn ? keyColumn->AsFloat() : 0;
    SetButtonEditLink(edit, 0, key);
    if (key > 0) {
        FillLinkButtonEdit(edit, nullptr, *rows, nullptr, keyField, key, Module.PreviewFieldsDataSet);
    } else {
        // With no record linked the edit must take typing again, so its read-only state and hidden
        // cursor are lifted before the text is emptied.
        edit->Properties()->SetReadOnly(false);
        edit->Properties()->SetHideCursor(false);
        edit->SetText(QString());
    }
    if (view)
        view->OnKeyDown = {};
    edit->SetFocus();
    // The drop-down has done its work; it goes as well when the window
    // system does not take its activation away.
    if (TForm *form = Helpers.QuickSearchDropDown.Form)
        QuickSearchClose(form);
}

void TMinder::LookupLinkButtonClick(TComponent *button)
{
    TComponent *owner = button ? button->Owner() : nullptr;
    if (!owner)
        return;
    const QString name = button->Name();
    // The button is named after its lookup with 14 characters added; cutting them off gives the
    // lookup's name under the same owner.
    auto *lookup = owner->FindComponent<TcxCustomEdit>(name.left(name.size() - 14));
    if (!lookup)
        return;
    const QVariant value = lookup->EditValue();
    bool number = false;
    const double key = value.toDouble(&number);
    // An empty lookup, a value that is not a number and keys such as 0 or -5 name no stored record
    // to open.
    if (value.isNull() || !number || key < 1)
        return;
    const QString fieldName = lookup->Name().mid(3);
    const THookData *hook = owner->FindComponent<THookData>(HookDataName);
    if (!hook)
        return;
    const double tableId = hook->TableID != 0 ? hook->TableID : Record.TableID;
    const TFldInfo *field = tableId != 0 ? GetFieldInfoByName(fieldName, tableId) : nullptr;
    const double linked = field ? GetLinkedTableID(field->Table_Field_ID) : 0;
    // There is a value but no table to open it in: the beep tells the person that the click was
    // noticed, while the earlier exits are silent.
    if (linked <= 0) {
        UiPort().Beep();
        return;
    }
    auto *formControl = dynamic_cast<TControl *>(owner);
    TMinderHandle minder(new TMinder());
    TOpenTableArgs open;
    open.SelectorOption = Opening.SelectorOption;
    open.TableID = linked;
    open.RecordKey = key;
    // The opened record takes over this form's read-only mode, so a form meant for viewing does
    // not lead to an editable one.
    open.ReadOnlyMode = ReadOnlyMode;
    open.Container = FindFramesPanel(formControl ? formControl->Parent() : nullptr);
    open.DataModule = Module.DataModule;
    open.StyleSheet = Module.StyleSheet;
    open.FormColors = Module.FormColors;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
}

} // namespace vorn

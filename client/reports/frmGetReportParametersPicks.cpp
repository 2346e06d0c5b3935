// The table picks of the report-parameter form: the keys of their edits, the
// quick search with its drop-down of found records, taking a record from it,
// and the actions menu of the picked table.
#include "frmGetReportParameters.h"

#include "ClientStoreDynoforms.h"
#include "ConditionPanels.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "Field.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "GridStyles.h"
#include "Log.h"
#include "MemData.h"
#include "Menus.h"
#include "ParameterButtonEditInfo.h"
#include "RecordPreview.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vorn {
namespace {

constexpr int MinimumDropDownWidth = 300;
constexpr int MoreActionsHeight = 25;
constexpr int FoundRowHeight = 20;
constexpr int MostShownRows = 12;
constexpr int FoundFrame = 4;

TdxMemData *ModuleTable(TComponent *module, const char *name)
{
    return module ? module->FindComponent<TdxMemData>(QLatin1String(name)) : nullptr;
}

} // namespace

TButtonEditValue *TfrmGetReportParameters::FindPickEdit(const QString &controlName)
{
    const auto entry = std::find_if(PickEdits.begin(), PickEdits.end(), [&](const TButtonEditValue &each) {
        return each.ControlName == controlName;
    });
    return entry == PickEdits.end() ? nullptr : &*entry;
}

double TfrmGetReportParameters::GetLinkKey(const TcxButtonEdit *edit) const
{
    return vorn::GetLinkKey(ButtonEditLinks, edit, nullptr);
}

void TfrmGetReportParameters::SetLinkKey(TcxButtonEdit *edit, double key)
{
    if (!edit)
        return;
    const bool known = std::any_of(ButtonEditLinks.begin(), ButtonEditLinks.end(),
                                   [edit](const auto &link) { return link->Edit.data() == edit; });
    vorn::SetLinkKey(ButtonEditLinks, edit, 0, key);
    if (!known)
        ButtonEditLinks.back()->SavedExitHandler = edit->OnExit;
}

void TfrmGetReportParameters::TablePickKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    if (!edit)
        return;
    const bool ctrlOrAlt = (shift & (ssCtrl | ssAlt)) != 0;
    if (key == VK_RETURN && ctrlOrAlt) {
        key = 0;
        PickEditButtonClick(edit, 0);
        return;
    }
    if (edit->Properties()->ButtonCount() == 0 || !edit->Properties()->Buttons(0)->Visible())
        return;
    if (key == VK_DELETE && edit->Properties()->ReadOnly()) {
        key = 0;
        SetLinkKey(edit, 0);
        if (TButtonEditValue *pick = FindPickEdit(edit->Name()))
            pick->RecordKey = 0;
        edit->SetText(QString());
        edit->Properties()->SetReadOnly(false);
        edit->Properties()->SetHideCursor(false);
    } else if (key == VK_SPACE && ctrlOrAlt && !edit->Properties()->ReadOnly()) {
        // The key starts the search; it types no blank into the edit.
        key = 0;
        if (edit->Text().size() >= 2)
            ShowFoundValues(edit);
        else
            UiPort().Beep();
    }
}

void TfrmGetReportParameters::ShowFoundValues(TcxButtonEdit *edit)
{
    TButtonEditValue *pick = edit ? FindPickEdit(edit->Name()) : nullptr;
    if (!pick)
        return;
    const double tableId = GetTableIDByName(pick->TableName);
    if (tableId == 0)
        return;
    // The server matches from three characters on.
    QString text = edit->Text();
    if (text.size() < 3)
        text += u' ';
    auto found = std::make_unique<TdxMemData>();
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetQuickSearchResult(text, *found, tableId, false);
    ActivePickEdit = edit;

    if (found->IsEmpty()) {
        found.reset();
        // A short reference book is chosen from its list; elsewhere the
        // table's actions may make the record that was not found.
        if (TdxMemData *directories = ModuleTable(FDataModule, "mddirDIRECTORIES")) {
            const TField *table = directories->FindField(u"Table_ID");
            const TField *type = directories->FindField(u"Directory_Type_ID");
            for (int row = 0; table && type && row < directories->RowCount(); ++row)
                if (directories->RowFloat(row, *table) == tableId && directories->RowFloat(row, *type) < 3)
                    return;
        }
        ShowRecordActionsMenu(edit, tableId);
        return;
    }

    ClosePickDropDown(FFoundValues);
    auto *form = new TForm;
    FFoundValues = form;
    try {
        form->SetName(QStringLiteral("frmFoundValues"));
        form->OnClose = [this](TComponent *sender, TCloseAction &action) { FoundValuesClose(sender, action); };
        form->SetBorderStyle(bsNone);
        TdxMemData *rows = found.release();
        form->InsertComponent(rows);
        form->SetWidth(std::max(edit->Width(), MinimumDropDownWidth));

        auto *more = new TcxButton(form);
        more->SetName(QStringLiteral("btn") + edit->Name());
        more->SetParent(form);
        more->SetCaption(QStringLiteral("Дополнительные действия"));
        more->SetHeight(MoreActionsHeight);
        SetAlign(more, alTop);
        more->OnClick = [this](TComponent *sender) { MoreActionsClick(sender); };

        TcxGridDBTableView *view = AddFoundValuesGrid(form, rows, tableId);
        view->Control()->OnExit = [this](TComponent *sender) { FoundValuesExit(sender); };
        view->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
            FoundValuesKeyDown(sender, key, shift);
        };
        view->OnDblClick = [this](TComponent *sender) { GetPickedRecordText(sender); };
        if (auto *module = dynamic_cast<TdmMain *>(FDataModule))
            view->Styles.StyleSheet = module->MainGridStyleScheet;
        // Tall enough for the found rows (up to a screenful) and the grid's
        // summary line, so that no row shows cut.
        const QTableView *table = view->Control()->Widget()->findChild<QTableView *>();
        const int rowHeight =
            table ? std::max(table->verticalHeader()->defaultSectionSize(), FoundRowHeight) : FoundRowHeight;
        const int shownRows = std::clamp(rows->RecordCount(), 1, MostShownRows);
        form->SetHeight(MoreActionsHeight + (shownRows + 1) * rowHeight + 2 * FoundFrame);

        form->move(edit->Widget()->mapToGlobal(QPoint(0, edit->Height())));
        form->Show();
        form->raise();
        more->SetFocus();
        form->OnDeactivate = [this](TComponent *sender) { FoundValuesExit(sender); };
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("Reports"), QStringLiteral("ShowFoundValues: ") + QString::fromUtf8(error.what()),
                 llError);
        ClosePickDropDown(form);
    }
}

void TfrmGetReportParameters::ClosePickDropDown(TForm *form)
{
    if (!form)
        return;
    // Its handlers must not run again while it goes.
    form->OnDeactivate = {};
    if (auto *grid = form->FindComponent<TControl>(QStringLiteral("grdFindedValues")))
        grid->OnExit = {};
    form->hide();
    // Released once the event that closes it is over.
    form->deleteLater();
    if (FFoundValues == form)
        FFoundValues.clear();
}

void TfrmGetReportParameters::FoundValuesClose(TComponent *, TCloseAction &action)
{
    action = caFree;
}

void TfrmGetReportParameters::FoundValuesExit(TComponent *)
{
    // The grid's exit and the window's deactivation both come: the first
    // closes it, the second finds nothing left to do.
    if (!FFoundValues)
        return;
    ClosePickDropDown(FFoundValues);
    TcxButtonEdit *edit = ActivePickEdit;
    if (!edit)
        return;
    edit->SetFocus();
    // An edit that never had a key has none picked: its link's -1 is no
    // key, and any key other than 0 would be sent as one.
    if (TButtonEditValue *pick = FindPickEdit(edit->Name()))
        pick->RecordKey = std::max(GetLinkKey(edit), 0.0);
}

void TfrmGetReportParameters::FoundValuesKeyDown(TComponent *sender, std::uint16_t &key, TShiftState)
{
    if (key == VK_ESCAPE) {
        key = 0;
        if (TcxButtonEdit *edit = ActivePickEdit)
            edit->SetFocus();
        // The window system may not take the drop-down's activation away.
        FoundValuesExit(sender);
    } else if (key == VK_RETURN || key == VK_SPACE) {
        key = 0;
        GetPickedRecordText(sender);
    }
}

void TfrmGetReportParameters::GetPickedRecordText(TComponent *sender)
{
    TcxButtonEdit *edit = ActivePickEdit;
    TButtonEditValue *pick = edit ? FindPickEdit(edit->Name()) : nullptr;
    auto *view = dynamic_cast<TcxGridDBTableView *>(sender);
    TdxMemData *rows = view ? view->DataController().DataSet() : nullptr;
    if (!pick || !rows || rows->IsEmpty())
        return;
    const double tableId = GetTableIDByName(pick->TableName);
    const QString keyField = GetPrimaryKeyField(tableId);
    const TField *keyColumn = keyField.isEmpty() ? nullptr : rows->FindField(keyField);
    if (!keyColumn)
        return;
    const double key = keyColumn->AsFloat();
    SetLinkKey(edit, key);

    const QString stem = keyField.left(keyField.size() - 3);
    QString text;
    bool shown = false;
    for (const QString &name : {stem, keyField + QStringLiteral("_text"), stem + QStringLiteral("_Name")})
        if (const TField *column = rows->FindField(name)) {
            text = column->AsString();
            shown = true;
            break;
        }
    if (!shown)
        if (TdxMemData *fields = ModuleTable(FDataModule, "mdRECORD_PREVIEW_FIELDS"))
            text = GetRecordPreviewText(*rows, *fields, tableId);
    edit->SetText(text);
    edit->Properties()->SetReadOnly(true);
    edit->Properties()->SetHideCursor(true);
    edit->SetFocus();
    FoundValuesExit(FFoundValues);
}

void TfrmGetReportParameters::MoreActionsClick(TComponent *sender)
{
    if (!sender)
        return;
    const QString editName = sender->Name().mid(3);
    TButtonEditValue *pick = FindPickEdit(editName);
    auto *edit = FindComponent<TcxButtonEdit>(editName);
    if (!pick || !edit)
        return;
    const double tableId = GetTableIDByName(pick->TableName);
    // The menu shows under the edit, once the drop-down has gone.
    FoundValuesExit(FFoundValues);
    ShowRecordActionsMenu(edit, tableId);
}

void TfrmGetReportParameters::ShowRecordActionsMenu(TcxButtonEdit *edit, double tableId)
{
    if (!edit || !edit->Owner())
        return;
    auto *menu = edit->Owner()->FindComponent<TPopupMenu>(QStringLiteral("Menu") + edit->Name());
    if (!menu) {
        // The items act on the key of the pick; the cell is the pick entry's
        // own, which lives as long as the form that owns the menu.
        std::shared_ptr<double> keyCell;
        if (TButtonEditValue *pick = ActivePickEdit ? FindPickEdit(ActivePickEdit->Name()) : nullptr)
            keyCell = std::shared_ptr<double>(std::shared_ptr<double>(), &pick->RecordKey);
        menu = CreateTriggerMenu(edit, tableId, keyCell);
        if (!menu)
            return;
        auto *cancel = new TMenuItem(edit->Owner());
        cancel->SetCaption(QStringLiteral("Отмена"));
        menu->Items().Add(cancel);
    }
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        focused = edit->Widget();
    menu->Popup(focused->mapToGlobal(QPoint(0, focused->height())));
}

void TfrmGetReportParameters::RussianLayoutEnter(TComponent *)
{
    SwitchToRussianLayout();
}

void TfrmGetReportParameters::EnglishLayoutEnter(TComponent *)
{
    SwitchToEnglishLayout();
}

} // namespace vorn

// The child grids of a list window (the rows of its sub-tables belonging to
// the list's current row, shown below it) and the visibility of user buttons.
#include "Minder.h"

#include "DBDescription.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "GridStyles.h"
#include "Log.h"
#include "MemData.h"
#include "Packer.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "UiPort.h"

#include <QImage>
#include <QPixmap>

#include <stdexcept>

namespace vorn {
namespace {

constexpr int CollapsedHeight = 8;
constexpr int ExpandedHeight = 208;
// Set on a list data set once a failed load was shown, so that a list that
// keeps failing as it scrolls is reported only once.
constexpr const char *ChildGridFailureShown = "vornChildGridFailureShown";

void LoadChildGrids(TMinder &minder, TdxMemData &list)
{
    TComponent *window = list.Owner();
    auto *switcher = window ? window->FindComponent<TControl>(QStringLiteral("iHideUnhide")) : nullptr;
    if (!switcher || switcher->Tag() == 0)
        return;
    auto *hook = window->FindComponent<THookData>(HookDataName);
    if (!hook)
        return;
    const TTableInfo *table = GetTableInfo(hook->BaseTableID > 0 ? hook->BaseTableID : hook->TableID);
    if (!table)
        return;
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    for (const TTableReference &reference : table->References) {
        if (!reference.IsSubTable() || !reference.Show_In_Parent_Form_Bool)
            continue;
        const QString id = FormatFloatGeneral(reference.Table_Reference_ID);
        auto *rows = window->FindComponent<TdxMemData>(QStringLiteral("DynamicBMD") + id);
        auto *view = window->FindComponent<TcxGridDBTableView>(QStringLiteral("DynamicGRDV") + id);
        if (!rows || !view)
            continue;
        const QString master = GetFieldNameByID(reference.Master_Field_ID);
        const QString foreign = GetFieldNameByID(reference.Foreign_Field_ID);
        request.Clear();
        request.AddDouble(QStringLiteral("Search_In_Table_ID"), reference.Foreign_Table_ID);
        request.AddInteger(foreign + QStringLiteral("_Search_Type"), 0);
        request.AddInteger(foreign + QStringLiteral("_Search_Data_Type"), 6);
        // Raises for a list without the master field.
        request.AddDouble(foreign + QStringLiteral("_Search_Value"), list.FieldByName(master).AsFloat());
        minder.GetTableDataSet(QString(), 1, rows, false, false, &request);
        // Columns are made on the first load; the person's later choices
        // of shown columns stay.
        if (view->ColumnCount() > 0)
            continue;
        view->Styles.StyleSheet = BandedGridStyleSheet(minder.ModuleParts().DataModule);
        AddFieldsToCXGridView(view, rows, false, reference.Foreign_Table_ID);
        LoadGridViewLayout(view, view->Name());
        for (const QString &name : {foreign.chopped(3), foreign + QStringLiteral("_Text")})
            if (TcxGridDBColumn *column = view->GetColumnByFieldName(name))
                column->SetVisible(false);
    }
}

} // namespace

void TMinder::HideChildGrids(TComponent *sender)
{
    TComponent *window = sender ? sender->Owner() : nullptr;
    if (!window)
        return;
    auto *switcher = window->FindComponent<TImage>(QStringLiteral("iHideUnhide"));
    auto *panel = window->FindComponent<TControl>(QStringLiteral("pnlChildGrids"));
    auto *splitter = window->FindComponent<TControl>(QStringLiteral("splChildGrids"));
    auto *list = window->FindComponent<TdxMemData>(QStringLiteral("SelectorDataSet"));
    if (!switcher || !panel || !splitter || !list)
        return;
    if (switcher->Tag() != 0) {
        switcher->SetTag(0);
        panel->SetHeight(CollapsedHeight);
        splitter->SetVisible(false);
    } else {
        switcher->SetTag(1);
        panel->SetHeight(ExpandedHeight);
        splitter->SetVisible(true);
        if (TDataSetNotifyEvent load = list->AfterScroll)
            load(*list);
    }
    // The arrow turns upside down with every switch.
    switcher->SetPicture(QPixmap::fromImage(switcher->Picture().toImage().mirrored(false, true)));
}

void TMinder::LoadChildGrid(TdxMemData &listDataSet)
{
    // The loader runs from the list's scroll event: nothing may escape it
    // into the event loop.
    try {
        LoadChildGrids(*this, listDataSet);
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        WriteLog(QStringLiteral("LoadChildGrid"), message, llError);
        if (!listDataSet.property(ChildGridFailureShown).toBool()) {
            listDataSet.setProperty(ChildGridFailureShown, true);
            UiPort().MessageBox(message, QString(), MB_OK | MB_ICONERROR);
        }
    }
}

TcxGridTableViewStyleSheet *BandedGridStyleSheet(TComponent *dataModule)
{
    const QString name = QStringLiteral("MainGridBandedStyleScheet");
    if (!dataModule)
        return nullptr;
    if (auto *sheet = dataModule->FindComponent<TcxGridTableViewStyleSheet>(name))
        return sheet;
    TComponent *repository = dataModule->FindComponent(QStringLiteral("sr"));
    return repository ? repository->FindComponent<TcxGridTableViewStyleSheet>(name) : nullptr;
}

void TMinder::SetUserButtonVisible(TComponent *owner, const QString &idText, bool visible)
{
    if (owner)
        if (auto *button = owner->FindComponent<TControl>(QStringLiteral("btnUserButton") + idText)) {
            button->SetVisible(visible);
            return;
        }
    for (TSystemTriggerForExecute &entry : TriggersForExecute)
        if (entry.IDText == idText) {
            entry.Visible = visible ? 1 : 0;
            return;
        }
}

} // namespace vorn

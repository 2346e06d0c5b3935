// Running a search from a search window: its conditions kept in the
// settings, the request, the rows into the result and the window laid out on
// the first result; clearing the conditions of the page in front.
#include "Selector.h"

#include "ClientStoreDynoforms.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "EventsKeeper.h"
#include "Form.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Packer.h"
#include "SearchConditions.h"
#include "SearchRequest.h"
#include "TextUtils.h"
#include "TreeList.h"
#include "UiPort.h"

namespace vorn {

namespace {

// A search needs conditions selective enough between them.
constexpr int UniquenessThreshold = 20;
// The result keeps at least this height whatever sits above it.
constexpr int MinimumResultHeight = 150;
// A column fitted to its rows grows no wider than this: a long note shows
// its start, and the other columns stay in sight.
constexpr int FittedColumnMaxWidth = 300;
// Set on a result view or tree once its columns were fitted to the rows of a
// search.
constexpr const char *ColumnsFitToRowsMark = "vornColumnsFitToRows";

void ShowBox(const char *key)
{
    UiPort().MessageBox(GetLangText(QLatin1String(key), 0), QString(), MB_OK);
}

} // namespace

void TSelector::SaveConditions(TComponent *window)
{
    if (window && FButtonEditLinks)
        SaveSearchConditions(*window, *FButtonEditLinks, GetSettingsIniFile());
}

void TSelector::LoadConditions(TComponent *window)
{
    if (window && FButtonEditLinks)
        LoadSearchConditions(*window, FPresetConditions, *FButtonEditLinks, GetSettingsIniFile());
}

bool TSelector::PutConditionsToPacket(TPacker &packet, int &uniqueTotal, TComponent *searchWindow)
{
    const TSearchRequestSources sources{FWindow.data(), searchWindow, FButtonEditLinks, FContextIndexes,
                                        IsHistoryChecked()};
    return vorn::PutConditionsToPacket(sources, packet, uniqueTotal);
}

void TSelector::Search(TComponent *sender)
{
    TComponent *window = sender ? sender->Owner() : nullptr;
    if (IsInCryptoCall() || !window)
        return;
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    int unique = 0;
    SaveConditions(FWindow);
    if (FSearchFormPageActive)
        return; // an embedded extended form searches by itself
    if (!PutConditionsToPacket(request, unique, window))
        return;
    if (unique < UniquenessThreshold) {
        // The person learns what would be enough, not only that it is not.
        const TSearchRequestSources sources{FWindow.data(), window, FButtonEditLinks, FContextIndexes,
                                            IsHistoryChecked()};
        UiPort().MessageBox(NotEnoughCriteriaText(GetLangText(QStringLiteral("s_not_enough_params"), 0),
                                                  unique, UniquenessThreshold, UnusedConditions(sources)),
                            QString(), MB_OK);
        UiPort().Beep();
        return;
    }

    auto *tree = window->FindComponent<TcxDBTreeList>(QStringLiteral("grdMain"));
    auto *grid = tree ? nullptr : window->FindComponent<TcxGrid>(QStringLiteral("grdMain"));
    TControl *result = tree ? static_cast<TControl *>(tree) : grid;
    if (!result)
        return;
    TcxGridDBTableView *view = grid && grid->ViewCount() > 0 ? grid->Views(0) : nullptr;
    const bool wasVisible = result->Visible();
    TDataSource *source = tree ? tree->DataSource() : view ? view->DataController().DataSource() : nullptr;

    request.AddInteger(QStringLiteral("EnableTimeOutError"), 1);
    if (auto *switcher = window->FindComponent<TControl>(QStringLiteral("iHideUnhide"));
        switcher && switcher->Tag() != 0 && switcher->OnClick)
        switcher->OnClick(switcher); // the child grids close before the rows change

    TDataSource *loaded = nullptr;
    const TStoreFailureWatch failures;
    try {
        loaded = GetDataSource(source, QString(), false, &request, window, 1);
    } catch (const ETimeoutException &) {
        ShowBox("s_timeout_exceed");
        return;
    }
    if (!loaded || !loaded->DataSet()) {
        // A refusal of the server has been shown in its own box, which says
        // more than that no rows came.
        if (!failures.Told())
            ShowBox("s_error_receiving");
        return;
    }
    auto *hook = window->FindComponent<THookData>(HookDataName);
    if (hook)
        hook->AuditID = request.HasParameter(QStringLiteral("AuditID"))
                            ? request.GetDouble(QStringLiteral("AuditID"))
                            : 0;
    TdxMemData &rows = *loaded->DataSet();
    if (tree && tree->DataSource() != loaded)
        tree->SetDataSource(loaded);
    if (view && view->DataController().DataSource() != loaded)
        view->DataController().SetDataSource(loaded);
    FListDataSet = &rows;
    if (rows.IsEmpty()) {
        ShowBox("s_nothing_found");
        return;
    }
    if (view && view->ColumnCount() == 0) {
        AddFieldsToCXGridView(view, &rows, true, 0);
        view->OptionsBehavior.IncSearch = true;
        AttachGridHeaderIncSearch(view);
    }
    // The columns were made from the empty answer that opened the window
    // and fit their captions alone: the first rows found fit them to what
    // they show, before the person's saved layout has its say. Each window
    // has its own grid: one selector serves every window it opens, so the
    // mark is on the view, not here.
    if (view && !view->property(ColumnsFitToRowsMark).toBool()) {
        view->setProperty(ColumnsFitToRowsMark, true);
        // A width the window's saved layout gave is the person's: the fit
        // leaves it.
        std::vector<std::pair<TcxGridDBColumn *, int>> kept;
        for (const QString &name : RestoredWidthColumns(view))
            if (TcxGridDBColumn *column = view->GetColumnByFieldName(name))
                kept.emplace_back(column, column->Width());
        view->BeginUpdate();
        view->ApplyBestFit();
        for (int i = 0; i < view->ColumnCount(); ++i)
            if (TcxGridDBColumn *column = view->Columns(i); column->Width() > FittedColumnMaxWidth)
                column->SetWidth(FittedColumnMaxWidth);
        for (const auto &[column, width] : kept)
            column->SetWidth(width);
        view->EndUpdate();
    }
    // A tree's layout is never saved: its columns fit the first rows found.
    if (tree && !tree->property(ColumnsFitToRowsMark).toBool()) {
        tree->setProperty(ColumnsFitToRowsMark, true);
        tree->ApplyBestFit();
        for (int i = 0; i < tree->ColumnCount(); ++i)
            if (TcxDBTreeListColumn *column = tree->Columns(i); column->Width() > FittedColumnMaxWidth)
                column->SetWidth(FittedColumnMaxWidth);
    }
    if (hook && hook->BaseTableID > 0 && grid)
        if (const TTableInfo *table = GetTableInfo(hook->BaseTableID))
            LoadGridLayout(grid, table->Table_Name);

    if (auto *splitter = window->FindComponent<TControl>(QStringLiteral("splH")))
        splitter->SetVisible(true);
    if (!wasVisible) {
        const int taken = SearchBarsHeight(*window);
        result->SetVisible(true);
        auto *form = dynamic_cast<TControl *>(window);
        if (TControl *area = result->Parent(); area && form)
            area->SetHeight(qMax(form->Height() - taken, MinimumResultHeight));
    }
    result->SetFocus();
}

void TSelector::ClearConditions(TComponent *sender)
{
    if (FSearchFormPageActive || !sender)
        return;
    UncheckPageConditions(dynamic_cast<TForm *>(sender->Owner()));
}

} // namespace vorn

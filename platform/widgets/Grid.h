// Data grids: a grid control shows the view of its first level; a view has
// columns bound to data-set fields by name, a data controller with footer
// and group summaries, and the options the windows switch. Views show the
// data set where it is (no copy); the focused row follows the data set's
// current record and the other way round.
#pragma once

#include "Control.h"
#include "CxEditors.h"
#include "DataController.h"
#include "DataSource.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTableView;

namespace vorn {
class TDataSetModel;
}

namespace vorn {

class TcxGrid;
class TcxGridDBColumn;
class TcxGridDBTableView;
class TcxGridLevel;
class TGridSite;

using TcxSummaryKind = TSummaryKind;
enum TcxSummaryPosition { spGroup, spFooter };
enum TcxGridGroupFootersMode { gfInvisible, gfVisibleWhenExpanded, gfAlwaysVisible };

// An option of a view: reads as its value, and setting it updates the view.
template <class T> class TViewOption {
public:
    TViewOption(TcxGridDBTableView *view, T value) : FView(view), FValue(value) {}
    TViewOption(const TViewOption &) = delete;
    operator T() const { return FValue; }
    T operator->() const { return FValue; }
    TViewOption &operator=(T value);
    TViewOption &operator=(const TViewOption &other) { return *this = T(other); }

private:
    TcxGridDBTableView *FView;
    T FValue;
};

struct TcxGridTableOptionsView {
    explicit TcxGridTableOptionsView(TcxGridDBTableView *view)
        : Footer(view, false), GroupFooters(view, gfInvisible), GroupByBox(view, true), Header(view, true),
          ColumnAutoWidth(view, false), CellAutoHeight(view, false), Indicator(view, false),
          IndicatorWidth(view, 12)
    {
    }
    TViewOption<bool> Footer;
    TViewOption<TcxGridGroupFootersMode> GroupFooters;
    // The strip above the header where a dragged header groups by its column.
    TViewOption<bool> GroupByBox;
    TViewOption<bool> Header;
    TViewOption<bool> ColumnAutoWidth;
    TViewOption<bool> CellAutoHeight;
    // A narrow column left of the rows that marks the focused one.
    TViewOption<bool> Indicator;
    TViewOption<int> IndicatorWidth;
};

struct TcxGridTableOptionsData {
    explicit TcxGridTableOptionsData(TcxGridDBTableView *view)
        : Deleting(view, true), Inserting(view, true), Editing(view, true), TextEditing(view, false)
    {
    }
    // Kept for the windows that switch them; the grid neither deletes nor
    // inserts rows itself.
    TViewOption<bool> Deleting;
    TViewOption<bool> Inserting;
    // Off: no cell is edited in place, not even a lookup column's.
    TViewOption<bool> Editing;
    // On: text cells are typed into in place as well (unless the column's
    // properties or its field are read-only); the properties' OnValidate may
    // refuse what was typed, which then stays in the cell's editor.
    TViewOption<bool> TextEditing;
};

struct TcxGridTableOptionsSelection {
    explicit TcxGridTableOptionsSelection(TcxGridDBTableView *view)
        : CellSelect(view, true), HideSelection(view, false), HideFocusRectOnExit(view, true)
    {
    }
    // Off: the whole focused row is selected, never a single cell.
    TViewOption<bool> CellSelect;
    // On: the selection is not shown while the grid has no focus.
    TViewOption<bool> HideSelection;
    TViewOption<bool> HideFocusRectOnExit;
};

// The style sheet a view takes its look from (the program's style sheets
// live above this layer); not owned.
struct TcxGridTableViewStyles {
    TComponent *StyleSheet = nullptr;
};

struct TcxGridTableOptionsCustomize {
    explicit TcxGridTableOptionsCustomize(TcxGridDBTableView *view)
        : ColumnFiltering(view, true), ColumnSorting(view, true)
    {
    }
    // A header's drop-down lists the column's values; the checked ones
    // filter the view (the data set keeps its rows), and a bar under the grid
    // says the filter in words with a button that clears it.
    TViewOption<bool> ColumnFiltering;
    // A click on a column header sorts by that column.
    TViewOption<bool> ColumnSorting;
};

struct TcxGridTableOptionsBehavior {
    explicit TcxGridTableOptionsBehavior(TcxGridDBTableView *view)
        : IncSearch(view, false), IncSearchItem(view, nullptr)
    {
    }
    // Typing in the grid moves to the first row whose IncSearchItem text
    // starts with what was typed.
    TViewOption<bool> IncSearch;
    TViewOption<TcxGridDBColumn *> IncSearchItem;
};

struct TcxGridDBTableSummaryItem {
    QString FieldName;
    TcxGridDBColumn *Column = nullptr;
    TcxSummaryKind Kind = skNone;
    TcxSummaryPosition Position = spGroup;
    // FormatFloat's form; counts and sums alike.
    QString Format;
    // A sum of amounts in several currencies is made per currency: the field
    // of the rows' currency, whose each value gets a sum of its own.
    QString SplitFieldName;
};

class TcxDataSummaryItems {
public:
    TcxGridDBTableSummaryItem &Add();
    int Count() const { return int(FItems.size()); }
    TcxGridDBTableSummaryItem &Items(int index) const { return *FItems.at(size_t(index)); }
    void Clear() { FItems.clear(); }
    // Items of a column go when the column goes.
    void RemoveColumn(const TcxGridDBColumn *column);

private:
    std::vector<std::unique_ptr<TcxGridDBTableSummaryItem>> FItems;
};

class TcxGridDBDataController {
public:
    explicit TcxGridDBDataController(TcxGridDBTableView *view) : FView(view) {}
    TDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource *dataSource);
    TdxMemData *DataSet() const;
    QString KeyFieldNames() const { return FKeyFieldNames; }
    void SetKeyFieldNames(const QString &names) { FKeyFieldNames = names; }
    // A view on a level below another view's shows only the rows whose
    // detail key field holds the master key field of the row focused in the
    // view above (one field each).
    QString MasterKeyFieldNames() const { return FMasterKeyFieldNames; }
    void SetMasterKeyFieldNames(const QString &names);
    QString DetailKeyFieldNames() const { return FDetailKeyFieldNames; }
    void SetDetailKeyFieldNames(const QString &names);
    TcxDataSummaryItems &FooterSummaryItems() { return FFooterSummaryItems; }
    TcxDataSummaryItems &DefaultGroupSummaryItems() { return FDefaultGroupSummaryItems; }
    void BeginUpdate();
    void EndUpdate();

    // A footer item's value over the rows now in the data set: null when no
    // row has a value (sums, minimum, maximum, average) and the row count
    // for counts.
    QVariant SummaryValue(const TcxGridDBTableSummaryItem &item) const;
    // The value through the item's format; empty for a null value.
    QString SummaryText(const TcxGridDBTableSummaryItem &item) const;

private:
    TcxGridDBTableView *FView;
    QPointer<TDataSource> FDataSource;
    QMetaObject::Connection FDataSourceConnection;
    QString FKeyFieldNames;
    QString FMasterKeyFieldNames;
    QString FDetailKeyFieldNames;
    TcxDataSummaryItems FFooterSummaryItems;
    TcxDataSummaryItems FDefaultGroupSummaryItems;
    // The items the view's data controller keeps summaries of, in its order.
    struct TRegisteredSummary {
        const TcxGridDBTableSummaryItem *Item;
        QString FieldName;
        TcxSummaryKind Kind;
        QString SplitFieldName;
        int Summary; // the controller's summary, shared by items of one field and kind
        bool operator==(const TRegisteredSummary &) const = default;
    };
    mutable std::vector<TRegisteredSummary> FRegistered;
};

// A column shows one field of the view's data set, by field name.
class TcxGridDBColumn : public TComponent {
public:
    TcxGridDBTableView *GridView() const { return FView; }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    // The data binding's field name.
    QString FieldName() const { return FField.Name(); }
    void SetFieldName(const QString &name);
    // The field of that name in the data set as it is now; null for none.
    TField *Field(const TdxMemData *dataSet) const { return FField.Get(dataSet); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    int Width() const { return FWidth; }
    void SetWidth(int width);
    // The position among the view's columns, from 0.
    int Index() const;
    void SetIndex(int index);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int index);
    int SortIndex() const { return FSortIndex; }
    void SetSortIndex(int index);
    TcxDataSortOrder SortOrder() const { return FSortOrder; }
    void SetSortOrder(TcxDataSortOrder order);

    // Null shows the field's own text.
    TcxCustomEditProperties *Properties() const { return FProperties.get(); }
    template <class T> T *SetPropertiesClass()
    {
        auto *properties = new T;
        SetProperties(properties);
        return properties;
    }
    // The text the column shows for a value.
    QString DisplayText(const QVariant &value, const TField *field, int row) const;
    // Changes the text a cell shows for its value (the text as it would
    // stand in, the text to show out); sorting and searching still go by
    // the value.
    std::function<void(const TcxGridDBColumn &column, const QVariant &value, QString &text)> OnGetDisplayText;
    void ApplyBestFit();

private:
    friend class TcxGridDBTableView;
    friend class TGridSite;
    explicit TcxGridDBColumn(TcxGridDBTableView *view) : FView(view) {}
    void SetProperties(TcxCustomEditProperties *properties);

    TcxGridDBTableView *FView;
    QString FCaption;
    TFieldRef FField;
    bool FVisible = true;
    int FWidth = 64;
    int FGroupIndex = -1;
    int FSortIndex = -1;
    TcxDataSortOrder FSortOrder = soNone;
    std::unique_ptr<TcxCustomEditProperties> FProperties;
};

// A table view over the data set of its data controller. Changes made
// between BeginUpdate and EndUpdate are shown once, at the end.
class TcxGridDBTableView : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TcxGridDBTableView(TComponent *owner = nullptr);
    ~TcxGridDBTableView() override;

    TcxGrid *Control() const;
    TcxGridLevel *Level() const { return FLevel; }
    TcxGridDBDataController &DataController() { return FDataController; }

    int ColumnCount() const { return int(FColumns.size()); }
    TcxGridDBColumn *Columns(int index) const { return FColumns.at(size_t(index)).get(); }
    TcxGridDBColumn *CreateColumn();
    void DeleteColumn(TcxGridDBColumn *column);
    TcxGridDBColumn *GetColumnByFieldName(const QString &fieldName) const;

    TcxGridTableOptionsView OptionsView{this};
    TcxGridTableOptionsCustomize OptionsCustomize{this};
    TcxGridTableOptionsBehavior OptionsBehavior{this};
    TcxGridTableOptionsData OptionsData{this};
    TcxGridTableOptionsSelection OptionsSelection{this};
    TcxGridTableViewStyles Styles;

    // The view of the level above, for a detail view; null otherwise.
    TcxGridDBTableView *MasterView() const;
    // The view of the first level below shown inside this view's rows; null
    // for none.
    TcxGridDBTableView *InRowDetailView() const;
    // Expands or collapses a master row (a data set row) to show its detail
    // rows inside the grid; a row not shown, or a view without such a
    // detail level, stays as it is.
    void SetRowExpanded(int dataRow, bool expanded);
    bool RowExpanded(int dataRow) const;
    // The item model of the view's rows; the table shows it with the detail
    // rows of expanded master rows between them.
    TDataSetModel *RowsModel() const;

    // The view's own filter: only rows whose field equals the value show
    // (on top of a detail view's filter by its master). An empty name
    // clears it.
    void SetFieldFilter(const QString &fieldName, const QVariant &value);
    QString FilterFieldName() const { return FFilterField; }

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }
    // Fits every column's width to its header, cells and footer.
    void ApplyBestFit(TcxGridDBColumn *column = nullptr);

    // The widget that shows the view; it sits in the grid while the view is
    // on one of its levels.
    QWidget *Site() const;
    QTableView *Table() const;
    // What the note at the foot of the rows says of the typing that
    // searches a column; empty when it shows none.
    QString IncSearchTold() const;
    // The data set's rows in the order the view shows them.
    std::vector<int> ShownRows() const;
    // The data set's rows of the selected rows, in the order shown.
    std::vector<int> SelectedRows() const;
    // The footer's text for a column ("" when it has no footer item).
    QString FooterText(const TcxGridDBColumn *column) const;
    bool FooterVisible() const;
    // What the footer and a group's end show under a column, for an export
    // that keeps what the view shows: the figure of a plain sum, as a
    // number; a sum per currency or a count as its text; null for nothing.
    QVariant FooterCell(const TcxGridDBColumn *column) const;
    QVariant GroupFooterCell(const TDataGroup *group, const TcxGridDBColumn *column) const;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TNotifyEvent OnDblClick;

    // Shows changes of columns, options and data (postponed while updating).
    void Changed();

private:
    friend class TcxGridDBColumn;
    friend class TcxGridDBDataController;
    friend class TcxGridLevel;
    friend class TcxGrid;
    friend class TGridSite;
    template <class T> friend class TViewOption;

    void DataSetChanged();
    void MoveColumn(TcxGridDBColumn *column, int index);
    // Filters a detail view by the master's focused row and follows the
    // master's data set from now on.
    void FollowMaster();
    void FollowMastersOfDetails();
    virtual QString BandHeaderText() const { return {}; }

    std::vector<std::unique_ptr<TcxGridDBColumn>> FColumns;
    TcxGridDBDataController FDataController{this};
    TcxGridLevel *FLevel = nullptr;
    TcxGrid *FGrid = nullptr;
    int FUpdateCount = 0;
    bool FChangedWhileUpdating = false;
    std::unique_ptr<TGridSite> FSite;
    // Puts the detail filter and the field filter together into the shown rows.
    void ApplyFilters();

    QMetaObject::Connection FMasterConnection;
    bool FDetailFiltered = false;
    TDataController::TRowFilter FDetailFilter;
    QString FFilterField;
    QVariant FFilterValue;
};

class TcxGridBand {
public:
    explicit TcxGridBand(TcxGridDBTableView *view) : FView(view) {}
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);

private:
    TcxGridDBTableView *FView;
    QString FCaption;
};

class TcxGridBands {
public:
    explicit TcxGridBands(TcxGridDBTableView *view) : FView(view) {}
    TcxGridBand *Add();
    int Count() const { return int(FBands.size()); }
    TcxGridBand *Items(int index) const { return FBands.at(size_t(index)).get(); }

private:
    TcxGridDBTableView *FView;
    std::vector<std::unique_ptr<TcxGridBand>> FBands;
};

// Columns in bands. The columns all sit in the first band; the band
// captions are drawn as one header line above the column headers.
class TcxGridDBBandedTableView : public TcxGridDBTableView {
    Q_OBJECT
public:
    explicit TcxGridDBBandedTableView(TComponent *owner = nullptr) : TcxGridDBTableView(owner) {}
    TcxGridBands Bands{this};

private:
    QString BandHeaderText() const override;
};

// Levels form a tree under the grid's root level; a view on a level below a
// top level is a detail view.
class TcxGridLevel {
public:
    ~TcxGridLevel();
    TcxGridLevel *Add();
    int Count() const { return int(FLevels.size()); }
    TcxGridLevel *Items(int index) const { return FLevels.at(size_t(index)).get(); }
    TcxGridLevel *Parent() const { return FParent; }
    TcxGrid *Control() const { return FGrid; }
    TcxGridDBTableView *GridView() const { return FGridView; }
    void SetGridView(TcxGridDBTableView *view);
    // On: the level's view shows inside its master's rows, each master row
    // expanding to its own detail rows; off: as a separate grid below the
    // master's, showing the focused master row's detail rows.
    bool ShownInMasterRows() const { return FShownInMasterRows; }
    void SetShownInMasterRows(bool shown);

private:
    friend class TcxGrid;
    friend class TcxGridDBTableView;
    TcxGridLevel(TcxGrid *grid, TcxGridLevel *parent) : FGrid(grid), FParent(parent) {}

    TcxGrid *FGrid;
    TcxGridLevel *FParent;
    TcxGridDBTableView *FGridView = nullptr;
    bool FShownInMasterRows = false;
    std::vector<std::unique_ptr<TcxGridLevel>> FLevels;
};

// The grid control. It frees the views made by CreateView when it goes. It
// shows the view of its first level with the views of that level's levels
// (detail views, filtered by the master's focused row) below it.
class TcxGrid : public QWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TcxGrid(TComponent *owner = nullptr);
    ~TcxGrid() override;

    TcxGridLevel *Levels() { return &FRoot; }
    template <class T = TcxGridDBTableView> T *CreateView()
    {
        auto *view = new T(Owner());
        AddView(view);
        return view;
    }
    int ViewCount() const { return int(FViews.size()); }
    TcxGridDBTableView *Views(int index) const { return FViews.at(size_t(index)); }
    // The view that has (or last had) the focus; the shown view at first.
    TcxGridDBTableView *FocusedView() const;
    void SetFocusedView(TcxGridDBTableView *view);
    // The view shown: the one on the first top level.
    TcxGridDBTableView *ActiveView() const;

private:
    friend class TcxGridLevel;
    friend class TcxGridDBTableView;
    void AddView(TcxGridDBTableView *view);
    void RemoveView(TcxGridDBTableView *view, bool siteStays);
    void ShowActiveView();
    void FocusRowsOfFocusedView();

    TcxGridLevel FRoot{this, nullptr};
    std::vector<TcxGridDBTableView *> FViews;
    QPointer<TcxGridDBTableView> FFocusedView;
    bool FDestroying = false;
};

// The text an empty grid shows where its rows would be; none until the
// program sets it.
QString GridNoDataText();
void SetGridNoDataText(const QString &text);

template <class T> TViewOption<T> &TViewOption<T>::operator=(T value)
{
    FValue = value;
    FView->Changed();
    return *this;
}

} // namespace vorn

/*
 * Shows a data set in a table with grouping, sorting, filters, footers and master-detail levels.
 * Setters on columns, bands and views store a value and call Changed, which runs the site's Apply
 * at once or, between BeginUpdate and EndUpdate, once at the end. Apply pushes the view's settings
 * into the model, its controller and the header, so the view's own columns are the source and the
 * Qt widgets a copy. Rows pass from the data set through TDataSetModel and TDetailRowsModel to the
 * table, and the current row is kept equal on both sides under a re-entry mark. Levels link views
 * into a tree, from which the grid decides which sites to lay out and each detail view finds its
 * master.
 */
#include "Grid.h"

#include "DataSetModel.h"
#include "DetailRowsModel.h"
#include "DisplayFormat.h"
#include "EventBarrier.h"
#include "GridDetailTable_p.h"
#include "GridFilterBar_p.h"
#include "GridFilterHeader_p.h"
#include "GridFooter_p.h"
#include "GridGroupByBox_p.h"
#include "GridIndicatorHeader_p.h"
#include "GridLookupDelegate_p.h"
#include "GridParts_p.h"
#include "GridTable_p.h"
#include "LookupComboBox.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vorn {

// The widget behind one view: it builds the table, header, footer and bars, and carries settings
// from the view to them and the person's clicks, drags and row moves back. Table indexes belong to
// FRows, so they go through mapToSource before FModel is asked about them, and FModel's go through
// mapFromSource before the table is.
class TGridSite : public QWidget {
public:
    // The rows a column's best fit looks at, those in view first.
    static constexpr int BestFitRows = 100;

    // Members are built in the order they are declared, not as listed here: FModel must stand
    // before FFilterBar, which takes its controller, and FTable before FFooter, which takes the
    // table.
    explicit TGridSite(TcxGridDBTableView *view)
        : FView(view), FColumns(view), FModel(new TDataSetModel(nullptr, this)),
          FRows(new TDetailRowsModel(this)), FBandHeader(new QLabel(this)),
          FGroupBox(new TGroupByBox(view, this)), FTable(new TGridTable(view, this)),
          FFilterBar(new TFilterBar(view, FModel->Controller(), this)),
          FFooter(new TGridFooter(view, FTable, this))
    {
        // The header is replaced before anything below configures or connects to
        // horizontalHeader(): settings and connections made on the table's first header would go
        // with it.
        FTable->setHorizontalHeader(new TFilterHeader(view, FModel->Controller(), FGroupBox, FTable));
        FBandHeader->setAlignment(Qt::AlignCenter);
        FBandHeader->setFrameShape(QFrame::Panel);
        FBandHeader->setFrameShadow(QFrame::Raised);
        FBandHeader->setAutoFillBackground(true);
        FBandHeader->setBackgroundRole(QPalette::Button);
        FBandHeader->hide();
        FTable->setVerticalHeader(new TIndicatorHeader(FTable));
        FModel->SetColumns(&FColumns);
        // A table cannot nest: groups are headings among the rows.
        FModel->SetFlatGroups(true);
        // Data rows are masters; headings and footers are not.
        FRows->SetKeyRole(TDataSetModel::RecIdRole);
        // RowOf gives a negative number for a row that is no record, such as a group heading, so
        // such rows get no detail row under them.
        FRows->SetMasterTest([this](const QModelIndex &source) { return FModel->RowOf(source) >= 0; });
        FRows->setSourceModel(FModel);
        FTable->setModel(FRows);
        FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        FTable->setSelectionMode(QAbstractItemView::SingleSelection);
        // Lookup columns, and text columns where the view allows it, are edited in place.
        FTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                | QAbstractItemView::EditKeyPressed);
        FTable->setItemDelegate(new TLookupColumnDelegate(view, FTable));
        FTable->verticalHeader()->hide();
        // Rows share one height: the header then keeps no size per row.
        FTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        FTable->horizontalHeader()->setSectionsMovable(true);
        FTable->horizontalHeader()->setHighlightSections(false);
        // Fitting a column measures the text of each row it looks at: a
        // screenful and some more tell the width, and a list of 100 000 rows
        // then opens as fast as one of a hundred.
        FTable->horizontalHeader()->setResizeContentsPrecision(BestFitRows);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(FGroupBox);
        layout->addWidget(FBandHeader);
        layout->addWidget(FTable);
        layout->addWidget(FFooter);
        layout->addWidget(FFilterBar);
        FFooter->hide();

        QHeaderView *header = FTable->horizontalHeader();
        // A width dragged by the person goes straight into FWidth, not through SetWidth, which
        // would run Apply during the drag. Sizes set by ApplyHeader or ApplyBestFit arrive here
        // too, and FApplying keeps them from overwriting the column's own width.
        connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (!FApplying && section < FView->ColumnCount())
                FView->Columns(section)->FWidth = size;
            FFooter->update();
        });
        connect(header, &QHeaderView::sectionMoved, this, [this](int section, int from, int to) {
            if (FApplying)
                return;
            // The header keeps no order of its own: the view's column order is
            // the order shown.
            FApplying = true;
            // Moving the section back raises sectionMoved again, which FApplying silences.
            // Dragging section 0 to place 2 gives moveSection(2, 0), after which SetIndex(2) moves
            // the view's column and Apply shows the new order through the model.
            FTable->horizontalHeader()->moveSection(to, from);
            FApplying = false;
            if (section < FView->ColumnCount())
                FView->Columns(section)->SetIndex(to);
        });
        connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
            RunBarrier(QStringLiteral("TcxGridDBTableView header click"), [&] { HeaderClicked(section); });
        });
        connect(FTable->horizontalScrollBar(), &QScrollBar::valueChanged, FFooter,
                qOverload<>(&QWidget::update));
        // The table gets a new selection model with setModel, so this connection has to come after
        // it.
        connect(FTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) { FocusedRowChanged(current); });
        connect(FModel, &TDataSetModel::CurrentRowChanged, this, [this] { SyncCurrentRow(); });
        // After a reset the rows are laid out anew, so true asks for the group's heading at the
        // top; a plain move of the current row, connected above, brings it into sight with as
        // little scrolling as needed.
        connect(FModel, &QAbstractItemModel::modelReset, this, [this] { SyncCurrentRow(true); });
        // A header filter lays the rows out again: the bar and the marks follow.
        connect(FModel, &QAbstractItemModel::modelReset, FFilterBar, [this] {
            FFilterBar->Update();
            FTable->horizontalHeader()->viewport()->update();
        });
        connect(&FModel->Controller(), &TDataController::SummariesChanged, FFooter,
                qOverload<>(&QWidget::update));
        // Detail rows span the width and hold their master's detail table;
        // spans do not follow moved rows, so they are laid again.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(FRows, signal, this, [this] { LayDetailRows(); });
        connect(FRows, &QAbstractItemModel::rowsMoved, this, [this] { LayDetailRows(); });
        connect(FRows, &QAbstractItemModel::layoutChanged, this, [this] { LayDetailRows(); });
        connect(FRows, &QAbstractItemModel::modelReset, this, [this] { LayDetailRows(); });
        // The vertical scroll bar comes and goes with the rows and narrows the
        // cells' room without resizing the view: fitted columns follow it.
        FTable->viewport()->installEventFilter(this);
    }

    QTableView *Table() const { return FTable; }
    TDataController &Controller() { return FModel->Controller(); }
    QLabel *BandHeader() const { return FBandHeader; }
    TDataSetModel *Model() const { return FModel; }
    TDetailRowsModel *Rows() const { return FRows; }

    // Gives each detail row its span, its table and the table's height.
    void LayDetailRows()
    {
        TcxGridDBTableView *detail = FView->InRowDetailView();
        // Without a detail view, open rows are collapsed. Spans left from a time when there was
        // one still have to be cleared, so the early return is taken when none are set.
        if (!detail) {
            FRows->CollapseAll();
            if (!FDetailSpans)
                return;
        }
        FTable->clearSpans();
        FDetailSpans = false;
        for (const int row : FRows->DetailRows()) {
            const QModelIndex index = FRows->index(row, 0);
            // A span of one cell joins nothing, so a table of one column gets none and
            // FDetailSpans stays false.
            if (FRows->columnCount() > 1) {
                FTable->setSpan(row, 0, 1, FRows->columnCount());
                FDetailSpans = true;
            }
            // A detail row keeps its table when rows are laid again; a new one is made where the
            // cell has none. The table view owns an index widget once it is set, so nothing here
            // deletes it.
            auto *table = dynamic_cast<TDetailTable *>(FTable->indexWidget(index));
            if (!table) {
                table = new TDetailTable(FView, detail, FModel->RowOf(FRows->MasterOf(index)));
                FTable->setIndexWidget(index, table);
                table->OnHeightChanged = [this, table] {
                    // The row is looked up by its widget at the time of the call, not captured: a
                    // table made at row 5 may stand at row 8 after rows were inserted above it.
                    for (const int at : FRows->DetailRows())
                        if (FTable->indexWidget(FRows->index(at, 0)) == table)
                            FTable->setRowHeight(at, table->Height());
                };
            }
            FTable->setRowHeight(row, table->Height());
        }
    }

    // Shows what the view's columns and options now say: columns and
    // captions, sorting, widths, the footer. The rows stay as they are.
    void Apply()
    {
        // The model takes the columns first, since the later steps hide, size and mark header
        // sections by column index. The current row is synchronised after sorting and grouping, as
        // both may change where the record stands.
        FModel->ColumnsChanged();
        ApplyOptions();
        ApplySort();
        ApplyGroups();
        FGroupBox->Update();
        ApplyHeader();
        SyncCurrentRow(true);
        FFooter->update();
    }

    void SetDataSet(TdxMemData *dataSet)
    {
        if (dataSet != FModel->DataSet())
            FModel->SetDataSet(dataSet);
    }

    void ApplyBestFit(TcxGridDBColumn *only)
    {
        // resizeColumnToContents raises sectionResized; with the mark set, its handler leaves
        // FWidth alone and the loop stores the final width itself. The mark is dropped before
        // ApplyHeader, which sets and clears it on its own.
        FApplying = true;
        for (int i = 0; i < FView->ColumnCount(); ++i) {
            TcxGridDBColumn *column = FView->Columns(i);
            if ((only && column != only) || !column->Visible())
                continue;
            FTable->resizeColumnToContents(i);
            // The widest demand wins. If the fit gives 60, the widest figure 72 and the footer
            // text 65 plus 12 of padding, the column gets 77.
            int width = std::max(FTable->horizontalHeader()->sectionSize(i), WidestFigure(*column));
            const QString footer = FView->FooterVisible() ? FView->FooterText(column) : QString();
            if (!footer.isEmpty())
                width = std::max(width, FFooter->fontMetrics().horizontalAdvance(footer) + 12);
            column->FWidth = width;
        }
        FApplying = false;
        ApplyHeader();
    }

    // A figure is never cut: the width of a number column's largest and
    // smallest value over all the rows, which the fit's look at the first
    // screenfuls may miss (a new record's six-digit key under four-digit
    // ones).
    int WidestFigure(const TcxGridDBColumn &column) const
    {
        TdxMemData *dataSet = FModel->DataSet();
        const TField *field = dataSet ? column.Field(dataSet) : nullptr;
        // Zero means no demand, as the caller takes the larger of the two widths. A lookup column
        // shows the text of its key, so the size of the key's number says nothing about its width.
        if (!field || !field->IsNumeric() || qobject_cast<TcxLookupComboBoxProperties *>(column.Properties()))
            return 0;
        // A row of -1 means no value found yet, so the first value that is not null becomes both
        // extremes. Values 7, null, 1200, -35 end with lowest at row 3 and highest at row 2; then
        // two texts are measured instead of one for each row.
        int lowest = -1, highest = -1;
        double low = 0, high = 0;
        for (int row = 0; row < dataSet->RowCount(); ++row) {
            if (dataSet->RowIsNull(row, *field))
                continue;
            const double value = dataSet->RowFloat(row, *field);
            if (lowest < 0 || value < low)
                low = value, lowest = row;
            if (highest < 0 || value > high)
                high = value, highest = row;
        }
        if (lowest < 0)
            return 0;
        const QFontMetrics metrics(FTable->font());
        const int margin = FTable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FTable) + 1;
        int width = 0;
        // Both ends are measured because the lowest may be the longer text, as -1000 is beside
        // 999. The margin stands on both sides with 2 pixels more: a style metric of 2 makes
        // margin 3 and adds 8 to the text.
        for (const int row : {lowest, highest}) {
            QString text = column.DisplayText(dataSet->RowValue(row, *field), field, row);
            // The handler may replace the text, so it has to run before the measuring, or the
            // column would be fitted to a text that is not shown.
            if (column.OnGetDisplayText)
                column.OnGetDisplayText(column, dataSet->RowValue(row, *field), text);
            width = std::max(width, metrics.horizontalAdvance(text) + 2 * margin + 2);
        }
        return width;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (FView->OptionsView.ColumnAutoWidth)
            ApplyHeader();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A viewport resize that arrives while widths are being set is passed over, or ApplyHeader
        // would re-enter itself. The event then goes on to the viewport whether the widths were
        // laid again or not.
        if (watched == FTable->viewport() && event->type() == QEvent::Resize && !FApplying
            && FView->OptionsView.ColumnAutoWidth)
            ApplyHeader();
        return QWidget::eventFilter(watched, event);
    }

private:
    void ApplyOptions()
    {
        const TcxGridTableOptionsView &options = FView->OptionsView;
        FTable->horizontalHeader()->setVisible(options.Header);
        FFooter->setVisible(FView->FooterVisible());
        FTable->setWordWrap(options.CellAutoHeight);
        // Each change of the rows' mode or height goes over every row: a list
        // of 100 000 rows is told only what changes.
        const auto rowMode = options.CellAutoHeight ? QHeaderView::ResizeToContents : QHeaderView::Fixed;
        // FRowMode remembers the mode last given to the header and has to change together with it.
        // It starts as Fixed, as the constructor sets it, so a first Apply with that mode touches
        // no row.
        if (rowMode != FRowMode) {
            FTable->verticalHeader()->setSectionResizeMode(rowMode);
            FRowMode = rowMode;
        }
        // Qt's fixed rows are 30 pixels whatever the font: they get the
        // height a row of one line takes when rows size to their contents,
        // which the header keeps at its least section size. A new default
        // height resizes every row, detail rows too, which take their
        // tables' heights again.
        if (!options.CellAutoHeight)
            if (const int line =
                    std::max(FTable->OneLineRowHeight(), FTable->verticalHeader()->minimumSectionSize());
                FTable->verticalHeader()->defaultSectionSize() != line) {
                FTable->SetOneRowHeight(line);
                LayDetailRows();
            }
        FTable->horizontalHeader()->setSectionsClickable(true);
        // Columns that fit the width never need the horizontal scroll bar.
        FTable->setHorizontalScrollBarPolicy(options.ColumnAutoWidth ? Qt::ScrollBarAlwaysOff
                                                                     : Qt::ScrollBarAsNeeded);
        QHeaderView *indicator = FTable->verticalHeader();
        indicator->setVisible(options.Indicator);
        indicator->setFixedWidth(options.IndicatorWidth);
        FTable->setEditTriggers(FView->OptionsData.Editing
                                    ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                          | QAbstractItemView::EditKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
        // Without the focus the selection shows as it does with it, unless
        // the view hides it.
        QPalette palette = FTable->palette();
        // Colours come from the application's palette and not from the table's own, which earlier
        // calls have changed: turning HideSelection off again finds the real highlight. With it
        // on, the inactive highlight becomes the plain background and text colours, and a selected
        // row looks like the others.
        const QPalette active = QApplication::palette(FTable);
        palette.setColor(QPalette::Inactive, QPalette::Highlight,
                         FView->OptionsSelection.HideSelection
                             ? active.color(QPalette::Base)
                             : active.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         FView->OptionsSelection.HideSelection
                             ? active.color(QPalette::Text)
                             : active.color(QPalette::Active, QPalette::HighlightedText));
        FTable->setPalette(palette);
        // The base of a banded view's caption row: an empty text hides the label, so a view
        // without band captions loses no height to it.
        const QString band = FView->BandHeaderText();
        FBandHeader->setText(band);
        FBandHeader->setVisible(!band.isEmpty());
    }

    void ApplySort()
    {
        std::vector<TcxGridDBColumn *> sorted;
        for (int i = 0; i < FView->ColumnCount(); ++i)
            if (FView->Columns(i)->SortOrder() != soNone)
                sorted.push_back(FView->Columns(i));
        // Stability matters: columns with the same sort index, such as several left at -1, keep
        // the view's column order among themselves.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TcxGridDBColumn *a, const TcxGridDBColumn *b) {
                             // As unsigned, -1 becomes the largest value and sorts behind the real
                             // indexes. Columns A (-1), B (1) and C (0) give the order C, B, A.
                             return unsigned(a->SortIndex()) < unsigned(b->SortIndex()); // -1 last
                         });
        std::vector<TDataController::TSortField> fields;
        for (const TcxGridDBColumn *column : sorted)
            fields.push_back({column->FieldName(), column->SortOrder() == soDescending});
        const auto &current = Controller().SortFields();
        // Apply runs after every small change, such as a caption, so the sort fields are handed
        // over only when a name, a direction or their order differs; otherwise the rows would be
        // sorted again for nothing.
        const bool same = current.size() == fields.size()
                          && std::equal(current.begin(), current.end(), fields.begin(), [](auto &a, auto &b) {
                                 return a.FieldName == b.FieldName && a.Descending == b.Descending;
                             });
        if (!same)
            Controller().SetSortFields(fields);
        QHeaderView *header = FTable->horizontalHeader();
        if (!sorted.empty()) {
            // A header has room for one sort indicator, so with several sort columns the mark
            // stands on the first of them.
            header->setSortIndicator(sorted.front()->Index(), sorted.front()->SortOrder() == soDescending
                                                                  ? Qt::DescendingOrder
                                                                  : Qt::AscendingOrder);
            header->setSortIndicatorShown(true);
        } else {
            header->setSortIndicatorShown(false);
        }
    }

    // The columns of a group index, in its order, group the rows; the view's
    // group summary items are the groups' sums.
    void ApplyGroups()
    {
        QStringList fields;
        for (const TcxGridDBColumn *column : GroupedColumns(*FView))
            fields << column->FieldName();
        ApplyGroupSummaries();
        const TcxGridGroupFootersMode footers = FView->OptionsView.GroupFooters;
        FModel->SetFlatFooters(footers == gfAlwaysVisible         ? TDataSetModel::ffAlways
                               : footers == gfVisibleWhenExpanded ? TDataSetModel::ffWhenExpanded
                                                                  : TDataSetModel::ffNone);
        // Compared in order, as the order of the fields is the nesting of the groups: swapping two
        // group indexes counts as a change, a new caption does not.
        if (fields != Controller().GroupFields())
            Controller().SetGroupFields(fields);
    }

    void ApplyGroupSummaries()
    {
        TcxDataSummaryItems &items = FView->DataController().DefaultGroupSummaryItems();
        TDataController &controller = Controller();
        // The comparison stops at the first difference, and a different count skips it altogether.
        // The split field is taken from the item for skSum; for other kinds the controller is
        // expected to report an empty one.
        bool same = items.Count() == controller.GroupSummaryCount();
        for (int i = 0; same && i < items.Count(); ++i)
            same = controller.GroupSummaryFieldName(i) == SummaryFieldName(items.Items(i))
                   && controller.GroupSummaryKind(i) == items.Items(i).Kind
                   && controller.GroupSummarySplitFieldName(i)
                          == (items.Items(i).Kind == skSum ? items.Items(i).SplitFieldName : QString());
        if (same)
            return;
        // All are cleared and added again in the items' order, so that number i at the controller
        // is item i, which is what the comparison above relies on.
        controller.ClearGroupSummaries();
        for (int i = 0; i < items.Count(); ++i)
            controller.AddGroupSummary(SummaryFieldName(items.Items(i)), items.Items(i).Kind,
                                       items.Items(i).SplitFieldName);
        FTable->viewport()->update();
    }

    // A field name of the item's own wins over its column's; with neither the name is empty.
    // SummaryValue and GroupFooterCell follow the same rule, and GroupFooterCell finds a
    // registered summary by this name, so the three have to agree.
    static QString SummaryFieldName(const TcxGridDBTableSummaryItem &item)
    {
        return item.FieldName.isEmpty() && item.Column ? item.Column->FieldName() : item.FieldName;
    }

    void ApplyHeader()
    {
        // Widths set from here on are shares of the visible room, not the person's choice: the
        // mark keeps them out of FWidth, so the proportions survive any number of window resizes.
        FApplying = true;
        QHeaderView *header = FTable->horizontalHeader();
        int total = 0;
        for (int i = 0; i < FView->ColumnCount(); ++i) {
            const TcxGridDBColumn *column = FView->Columns(i);
            // A grouped column leaves the header: its value heads the groups.
            FTable->setColumnHidden(i, !Shown(*column));
            // A column of width 0 counts as 1 here and in the sharing below, so it keeps a small
            // share and the total cannot be zero while a column is shown.
            if (Shown(*column))
                total += std::max(column->Width(), 1);
        }
        // Automatic width shares the visible width in the columns' proportions.
        const int available = FTable->viewport()->width();
        const bool fit = FView->OptionsView.ColumnAutoWidth && total > 0 && available > 0;
        int used = 0;
        int lastVisible = -1;
        for (int i = 0; i < FView->ColumnCount(); ++i) {
            const TcxGridDBColumn *column = FView->Columns(i);
            if (!Shown(*column))
                continue;
            // Widths 100, 50 and 50 in 302 pixels: the total is 200, and the shares are 151, 75.5
            // and 75.5, rounded to 151, 76 and 76. Without fitting, the column's own width is used
            // as it is.
            const int width = fit ? int(std::lround(double(std::max(column->Width(), 1)) * available / total))
                                  : column->Width();
            header->resizeSection(i, width);
            used += width;
            lastVisible = i;
        }
        // Rounding can miss the room by some pixels, and the last shown column takes the
        // difference. In the example above 303 are used, so the last goes from 76 to 75 and the
        // sum is exactly 302.
        if (fit && lastVisible >= 0)
            header->resizeSection(lastVisible, header->sectionSize(lastVisible) + available - used);
        FApplying = false;
        FFooter->update();
    }

    static bool Shown(const TcxGridDBColumn &column) { return column.Visible() && column.GroupIndex() < 0; }

    void HeaderClicked(int section)
    {
        if (!FView->OptionsCustomize.ColumnSorting || section >= FView->ColumnCount())
            return;
        TcxGridDBColumn *clicked = FView->Columns(section);
        const bool add = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        // A column not sorted yet, or sorted descending, turns ascending; an ascending one turns
        // descending. Clicking a column does not take its own sorting away; a click without Shift
        // on another column does.
        const TcxDataSortOrder next = clicked->SortOrder() == soAscending ? soDescending : soAscending;
        // The setters below each call Changed; inside the update they add up to a single Apply, so
        // the rows are not sorted for the steps in between.
        FView->BeginUpdate();
        if (!add)
            for (int i = 0; i < FView->ColumnCount(); ++i)
                if (FView->Columns(i) != clicked)
                    FView->Columns(i)->SetSortOrder(soNone);
        // A newly sorted column goes behind those already sorted: with Shift and two sorted
        // columns it gets index 2, without Shift the others were just cleared and it gets 0. The
        // count has to come before SetSortOrder, or the column would count itself.
        if (clicked->SortOrder() == soNone) {
            int index = 0;
            for (int i = 0; i < FView->ColumnCount(); ++i)
                if (FView->Columns(i)->SortOrder() != soNone)
                    ++index;
            clicked->SetSortIndex(index);
        }
        clicked->SetSortOrder(next);
        FView->EndUpdate();
    }

    void FocusedRowChanged(const QModelIndex &current)
    {
        TdxMemData *dataSet = FModel->DataSet();
        if (FSyncing || !dataSet || !current.isValid())
            return;
        // A heading maps to no record and gives a negative row: focus may rest on it while the
        // data set stays where it is.
        const int row = FModel->RowOf(FRows->mapToSource(current));
        if (row < 0 || row == dataSet->CurrentRow())
            return;
        // A data set that refuses to leave its record gets the focus back.
        FSyncing = true;
        // While the data set moves, FSyncing mutes the CurrentRowChanged it causes. The call after
        // it then reads the record the data set really stands on, the new one or the old, and puts
        // the focus there.
        MoveDataSetTo(*dataSet, row, QStringLiteral("TcxGridDBTableView"));
        FSyncing = false;
        SyncCurrentRow();
    }

    // Makes the data set's record the current row. A record in a group shows
    // with its group's heading where both fit, so that the rows in sight say
    // whose they are: rows laid out anew (a list filled, grouped or filtered)
    // put the heading at the top, a move brings it into sight.
    void SyncCurrentRow(bool laidOut = false)
    {
        TdxMemData *dataSet = FModel->DataSet();
        if (FSyncing || !dataSet || !dataSet->Active())
            return;
        // The focused column is kept across the move. No current cell gives -1 and becomes 0;
        // column 5 of a model that now has 3 columns becomes 2.
        const int column =
            std::clamp(FTable->currentIndex().column(), 0, std::max(FModel->columnCount() - 1, 0));
        // The index is invalid when the record has no row of its own on screen. The loop below
        // then climbs from its innermost group to the parents until one has a heading in the rows.
        QModelIndex index = FModel->IndexOfRow(dataSet->CurrentRow(), column);
        // A record in a closed group is marked by the group's heading.
        for (const TDataGroup *group = FModel->Controller().GroupOfRow(dataSet->CurrentRow());
             !index.isValid() && group; group = group->Parent())
            index = FModel->IndexOfGroup(group, column);
        index = FRows->mapFromSource(index);
        // Setting the current index raises currentRowChanged, and without the mark
        // FocusedRowChanged would take this for a move by the person and answer by moving the data
        // set.
        FSyncing = true;
        if (index.isValid()) {
            FTable->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                 | QItemSelectionModel::Rows);
            ShowWithItsHeading(index, laidOut);
        } else {
            FTable->selectionModel()->clearCurrentIndex();
        }
        FSyncing = false;
        FTable->verticalHeader()->viewport()->update();
    }

    void ShowWithItsHeading(const QModelIndex &row, bool atTop)
    {
        // When the row is itself a heading there is nothing above it to bring along, so group
        // stays null and the function ends without scrolling. A record outside any group ends the
        // same way.
        const TDataGroup *group = FModel->GroupOf(FRows->mapToSource(row)) ? nullptr
                                  : FModel->DataSet()
                                      ? FModel->Controller().GroupOfRow(FModel->DataSet()->CurrentRow())
                                      : nullptr;
        const QModelIndex heading =
            group ? FRows->mapFromSource(FModel->IndexOfGroup(group, row.column())) : QModelIndex();
        if (!heading.isValid())
            return;
        // The heading is scrolled to first and the record after it, so where both do not fit the
        // record wins. The second scroll needs room for two rows: with rows of 24 pixels the
        // viewport must be higher than 48.
        FTable->scrollTo(heading,
                         atTop ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
        // A view not laid out yet has no height to judge by: the heading stays
        // at its top.
        if (FTable->viewport()->height() > 2 * FTable->rowHeight(row.row()))
            FTable->scrollTo(row, QAbstractItemView::EnsureVisible);
    }

    TcxGridDBTableView *FView;
    TGridColumns FColumns;
    TDataSetModel *FModel;
    TDetailRowsModel *FRows;
    // True while the table holds spans set by LayDetailRows, so that they are cleared even after
    // the detail view is gone.
    bool FDetailSpans = false;
    QLabel *FBandHeader;
    TGroupByBox *FGroupBox;
    TGridTable *FTable;
    // The bar comes before the footer among the site's children, the footer
    // staying the last.
    TFilterBar *FFilterBar;
    TGridFooter *FFooter;
    // Set while code, not the person, changes the header's sections; the handlers of resized and
    // moved sections and the viewport filter then stand back.
    bool FApplying = false;
    // Set while the table's current row and the data set's are being made equal, so that a change
    // on one side is not echoed back by the other.
    bool FSyncing = false;
    QHeaderView::ResizeMode FRowMode = QHeaderView::Fixed; // as the constructor sets it
};

TcxGridDBTableSummaryItem &TcxDataSummaryItems::Add()
{
    // Items are held by pointer, so the returned reference stays good as the list grows.
    // SummaryValue depends on this too, since it recognises an item by its address.
    FItems.push_back(std::make_unique<TcxGridDBTableSummaryItem>());
    return *FItems.back();
}

QString GridNoDataText()
{
    return NoDataText();
}

// The text is shared by the grids and not kept per view; setting it repaints none of them.
void SetGridNoDataText(const QString &text)
{
    NoDataText() = text;
}

void TcxDataSummaryItems::RemoveColumn(const TcxGridDBColumn *column)
{
    // The items stay in the list without a column. Left as it was, the pointer would outlive the
    // column, and an item with no field name of its own reads the name through it.
    for (auto &item : FItems)
        if (item->Column == column)
            item->Column = nullptr;
}

void TcxGridDBDataController::SetDataSource(TDataSource *dataSource)
{
    if (dataSource == FDataSource)
        return;
    // The old source is let go first, or its later changes would still refresh this view. The
    // direct call at the end shows the new source's present data set, as the signal tells of later
    // changes; a null source leaves the view without data.
    QObject::disconnect(FDataSourceConnection);
    FDataSource = dataSource;
    if (dataSource)
        FDataSourceConnection = QObject::connect(dataSource, &TDataSource::DataSetChanged, FView,
                                                 [this] { FView->DataSetChanged(); });
    FView->DataSetChanged();
}

void TcxGridDBDataController::SetMasterKeyFieldNames(const QString &names)
{
    // Master and detail names are set one after the other. While one of them is still empty
    // FollowMaster applies no master filter; the second call brings it into force.
    FMasterKeyFieldNames = names;
    FView->FollowMaster();
}

void TcxGridDBDataController::SetDetailKeyFieldNames(const QString &names)
{
    FDetailKeyFieldNames = names;
    FView->FollowMaster();
}

TdxMemData *TcxGridDBDataController::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TcxGridDBDataController::BeginUpdate()
{
    FView->BeginUpdate();
}

void TcxGridDBDataController::EndUpdate()
{
    FView->EndUpdate();
}

QVariant TcxGridDBDataController::SummaryValue(const TcxGridDBTableSummaryItem &item) const
{
    TdxMemData *dataSet = DataSet();
    // Without open data a count is 0, while a sum or another kind has no value at all and gives a
    // null variant.
    if (!dataSet || !dataSet->Active())
        return item.Kind == skCount ? QVariant(0) : QVariant();
    // The controller keeps one summary per item, told of every row change;
    // items are registered again when they changed since.
    std::vector<TRegisteredSummary> items;
    for (const TcxDataSummaryItems *list : {&FFooterSummaryItems, &FDefaultGroupSummaryItems})
        for (int i = 0; i < list->Count(); ++i) {
            const TcxGridDBTableSummaryItem &each = list->Items(i);
            const QString name =
                each.FieldName.isEmpty() && each.Column ? each.Column->FieldName() : each.FieldName;
            items.push_back({&each, name, each.Kind, each.SplitFieldName, -1});
        }
    // A column's footer and group items count the same: each summary goes
    // over the rows once, and its values are kept once.
    int summaries = 0;
    // Equal summaries get one number. A footer sum of a field, a count and a group sum of the same
    // field get 0, 1 and 0: the third finds the first by name, kind and split field, and the value
    // -1 marks an item not numbered yet.
    for (size_t i = 0; i < items.size(); ++i) {
        for (size_t j = 0; j < i && items[i].Summary < 0; ++j)
            if (items[j].FieldName == items[i].FieldName && items[j].Kind == items[i].Kind
                && items[j].SplitFieldName == items[i].SplitFieldName)
                items[i].Summary = items[j].Summary;
        if (items[i].Summary < 0)
            items[i].Summary = summaries++;
    }
    TDataController &controller = FView->FSite->Controller();
    if (items != FRegistered) {
        controller.ClearSummaries();
        int added = 0;
        // Adds a summary where its number first appears, so the controller's index equals the
        // number. With 0, 1, 0 the first two are added, and the third is passed over because added
        // is 2 by then.
        for (const TRegisteredSummary &each : items)
            if (each.Summary == added) {
                controller.AddSummary(each.FieldName, each.Kind, each.SplitFieldName);
                ++added;
            }
        FRegistered = items;
    }
    // Items are matched by address, not by content. An item that belongs to neither of this
    // controller's lists gives a null variant.
    for (const TRegisteredSummary &each : FRegistered)
        if (each.Item == &item)
            return controller.SummaryValue(each.Summary);
    return {};
}

QString TcxGridDBDataController::SummaryText(const TcxGridDBTableSummaryItem &item) const
{
    return SummaryValueText(SummaryValue(item),
                            [&](double value) { return FormatFloat(item.Format, value); });
}

void TcxGridDBColumn::SetCaption(const QString &caption)
{
    FCaption = caption;
    FView->Changed();
}

void TcxGridDBColumn::SetFieldName(const QString &name)
{
    FField = TFieldRef(name);
    FView->Changed();
}

void TcxGridDBColumn::SetVisible(bool visible)
{
    FVisible = visible;
    FView->Changed();
}

void TcxGridDBColumn::SetWidth(int width)
{
    // A negative width is stored as 0; ApplyHeader gives such a column a share of 1 when widths
    // are fitted.
    FWidth = std::max(width, 0);
    FView->Changed();
}

int TcxGridDBColumn::Index() const
{
    for (int i = 0; i < FView->ColumnCount(); ++i)
        if (FView->Columns(i) == this)
            return i;
    return -1;
}

void TcxGridDBColumn::SetIndex(int index)
{
    FView->MoveColumn(this, index);
}

void TcxGridDBColumn::SetGroupIndex(int index)
{
    // Any negative index becomes -1, which means not grouped: the column then stands in the header
    // as long as it is visible. From 0 on it leaves the header and its field groups the rows.
    FGroupIndex = std::max(index, -1);
    FView->Changed();
}

void TcxGridDBColumn::SetSortIndex(int index)
{
    // An index alone sorts nothing: ApplySort looks at columns whose order is not soNone, and uses
    // the index to rank them.
    FSortIndex = std::max(index, -1);
    FView->Changed();
}

void TcxGridDBColumn::SetSortOrder(TcxDataSortOrder order)
{
    FSortOrder = order;
    // A column that stops being sorted gives up its rank, so an old index does not put it ahead
    // when it is sorted again.
    if (order == soNone)
        FSortIndex = -1;
    FView->Changed();
}

void TcxGridDBColumn::SetProperties(TcxCustomEditProperties *properties)
{
    // The column owns its properties: the old ones are deleted here, and their connection to the
    // view goes with them. A null pointer returns the column to plain display.
    FProperties.reset(properties);
    if (properties)
        QObject::connect(properties, &TcxCustomEditProperties::Changed, FView, [this] { FView->Changed(); });
    FView->Changed();
}

QString TcxGridDBColumn::DisplayText(const QVariant &value, const TField *field, int row) const
{
    if (value.isNull())
        return {};
    // The first rule that applies decides: a lookup shows its key's text, a currency column its
    // format, and a value that does not convert to a number falls through to the field's own text.
    if (auto *lookup = qobject_cast<TcxLookupComboBoxProperties *>(FProperties.get()))
        return lookup->LookupText(value);
    if (auto *currency = qobject_cast<TcxCurrencyEditProperties *>(FProperties.get())) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            return FormatFloat(currency->DisplayFormat(), number);
    }
    TdxMemData *dataSet = FView->DataController().DataSet();
    // The data set formats what is stored at row, not the value passed in, so with a field given
    // row has to be the data row the value came from. Without a data set or field the value's
    // plain text is used.
    return dataSet && field ? dataSet->RowText(row, *field) : value.toString();
}

void TcxGridDBColumn::ApplyBestFit()
{
    FView->ApplyBestFit(this);
}

TcxGridDBTableView::TcxGridDBTableView(TComponent *owner) : TComponent(owner), FSite(new TGridSite(this)) {}

TcxGridDBTableView::~TcxGridDBTableView()
{
    QObject::disconnect(FMasterConnection);
    // The level lets go of the view before RemoveView, which lays the grid out again from the
    // levels' views: still linked, the dying view would be shown once more. The master's
    // connection is cut first, so no data event can refilter a view half gone.
    if (FLevel)
        FLevel->FGridView = nullptr;
    if (FGrid)
        FGrid->RemoveView(this, false);
    // Columns first: their properties' connections point at this view.
    FColumns.clear();
    FSite.reset();
}

TcxGrid *TcxGridDBTableView::Control() const
{
    return FGrid;
}

TcxGridDBColumn *TcxGridDBTableView::CreateColumn()
{
    // Columns are held by pointer, so the address returned stays valid when others are added,
    // moved or deleted.
    FColumns.push_back(std::unique_ptr<TcxGridDBColumn>(new TcxGridDBColumn(this)));
    Changed();
    return FColumns.back().get();
}

void TcxGridDBTableView::DeleteColumn(TcxGridDBColumn *column)
{
    const int index = column ? column->Index() : -1;
    if (index < 0)
        return;
    // Whatever points at the column is cleared while it still exists, then it is erased. A null
    // column, or one of another view, has index -1 and was turned away above.
    FDataController.FooterSummaryItems().RemoveColumn(column);
    FDataController.DefaultGroupSummaryItems().RemoveColumn(column);
    if (OptionsBehavior.IncSearchItem == column)
        OptionsBehavior.IncSearchItem = nullptr;
    FColumns.erase(FColumns.begin() + index);
    Changed();
}

TcxGridDBColumn *TcxGridDBTableView::GetColumnByFieldName(const QString &fieldName) const
{
    for (const auto &column : FColumns)
        if (column->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return column.get();
    return nullptr;
}

void TcxGridDBTableView::MoveColumn(TcxGridDBColumn *column, int index)
{
    const int from = column->Index();
    index = std::clamp(index, 0, ColumnCount() - 1);
    if (from < 0 || from == index)
        return;
    std::unique_ptr<TcxGridDBColumn> moved = std::move(FColumns[size_t(from)]);
    FColumns.erase(FColumns.begin() + from);
    // The index is the place after the move, counted with the column already taken out. For A, B,
    // C, D, moving A to 2 leaves B, C, D and gives B, C, A, D; an index past the end puts it last.
    FColumns.insert(FColumns.begin() + index, std::move(moved));
    Changed();
}

void TcxGridDBTableView::BeginUpdate()
{
    ++FUpdateCount;
}

void TcxGridDBTableView::EndUpdate()
{
    // Updates nest: the outermost EndUpdate applies, and just if something changed meanwhile. An
    // EndUpdate without its BeginUpdate is ignored, so the count does not go below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        FSite->Apply();
    }
}

void TcxGridDBTableView::Changed()
{
    if (IsUpdating())
        FChangedWhileUpdating = true;
    else
        FSite->Apply();
}

void TcxGridDBTableView::DataSetChanged()
{
    // The site takes the new data set before any filter is set. Then this view follows its master
    // again, and its details follow this view, because they listen to the data set it had before.
    FSite->SetDataSet(FDataController.DataSet());
    FollowMaster();
    FollowMastersOfDetails();
    Changed();
}

TcxGridDBTableView *TcxGridDBTableView::MasterView() const
{
    const TcxGridLevel *parent = FLevel ? FLevel->Parent() : nullptr;
    return parent ? parent->GridView() : nullptr;
}

TcxGridDBTableView *TcxGridDBTableView::InRowDetailView() const
{
    if (!FLevel)
        return nullptr;
    // The first level below that is marked for its master's rows and has a view wins; further ones
    // are not shown in the rows.
    for (int i = 0; i < FLevel->Count(); ++i)
        if (FLevel->Items(i)->ShownInMasterRows() && FLevel->Items(i)->GridView())
            return FLevel->Items(i)->GridView();
    return nullptr;
}

void TcxGridDBTableView::SetRowExpanded(int dataRow, bool expanded)
{
    // dataRow is the record's number in the data set, not its place on screen. Without a detail
    // view for the rows there is nothing to open, and the call does nothing.
    if (InRowDetailView())
        FSite->Rows()->SetExpanded(FSite->Model()->IndexOfRow(dataRow), expanded);
}

bool TcxGridDBTableView::RowExpanded(int dataRow) const
{
    return FSite->Rows()->IsExpanded(FSite->Model()->IndexOfRow(dataRow));
}

TDataSetModel *TcxGridDBTableView::RowsModel() const
{
    return FSite->Model();
}

void TcxGridDBTableView::FollowMaster()
{
    QObject::disconnect(FMasterConnection);
    TcxGridDBTableView *master = MasterView();
    TdxMemData *masterData = master ? master->DataController().DataSet() : nullptr;
    const QString masterKey = FDataController.MasterKeyFieldNames();
    const QString detailKey = FDataController.DetailKeyFieldNames();
    if (!master || masterKey.isEmpty() || detailKey.isEmpty()) {
        FDetailFilter = nullptr;
        // The filter is applied again just when a master filter was in force; a view that had none
        // is spared a pass over its rows.
        if (FDetailFiltered)
            ApplyFilters();
        FDetailFiltered = false;
        return;
    }
    FDetailFiltered = true;
    // The closure outlives this call inside the connection, so it holds the master's data by a
    // guarded pointer, which turns null when the data set is destroyed.
    const QPointer<TdxMemData> guarded = masterData;
    const auto refilter = [this, guarded, masterKey, detailKey] {
        // The key stays a null variant when the master is closed, has no current row or lacks the
        // key field; the details are then matched against that null key.
        QVariant key;
        if (guarded && guarded->Active() && guarded->CurrentRow() >= 0)
            if (const TField *field = guarded->FindField(masterKey))
                key = guarded->RowValue(guarded->CurrentRow(), *field);
        // The filter carries its own copy of the key, so a move in the master does not reach it: a
        // new one is built and applied each time. A detail data set without the key field shows no
        // rows.
        FDetailFilter = [key, detailKey](const TdxMemData &dataSet, int row) {
            const TField *field = dataSet.FindField(detailKey);
            return field && KeysMatch(key, dataSet.RowValue(row, *field));
        };
        ApplyFilters();
    };
    refilter();
    if (masterData)
        FMasterConnection =
            QObject::connect(masterData, &TdxMemData::DataEvent, this, [refilter](TDataEvent event, int) {
                // Moves and other changes of the master's records refilter the details; these
                // three events do not, so a field being edited in the master does not lay the
                // details out at each change.
                if (event != deUpdateState && event != deFieldChange && event != deRowDeleting)
                    refilter();
            });
}

void TcxGridDBTableView::SetFieldFilter(const QString &fieldName, const QVariant &value)
{
    FFilterField = fieldName;
    FFilterValue = value;
    ApplyFilters();
}

void TcxGridDBTableView::ApplyFilters()
{
    // An empty field name switches the field filter off and leaves the master's filter alone in
    // force, or no filter when that is null too.
    if (FFilterField.isEmpty()) {
        FSite->Controller().SetFilter(FDetailFilter);
        return;
    }
    // A row has to pass both filters. The closure keeps copies of them, so changing the members
    // has no effect until ApplyFilters runs again. A field the data set does not have hides all
    // rows.
    FSite->Controller().SetFilter([detail = FDetailFilter, name = FFilterField,
                                   value = FFilterValue](const TdxMemData &dataSet, int row) {
        if (detail && !detail(dataSet, row))
            return false;
        const TField *field = dataSet.FindField(name);
        return field && KeysMatch(value, dataSet.RowValue(row, *field));
    });
}

void TcxGridDBTableView::FollowMastersOfDetails()
{
    if (!FLevel)
        return;
    for (int i = 0; i < FLevel->Count(); ++i)
        if (TcxGridDBTableView *detail = FLevel->Items(i)->GridView())
            detail->FollowMaster();
}

TcxGridBand *TcxGridBands::Add()
{
    FBands.push_back(std::make_unique<TcxGridBand>(FView));
    FView->Changed();
    return FBands.back().get();
}

void TcxGridBand::SetCaption(const QString &caption)
{
    FCaption = caption;
    FView->Changed();
}

QString TcxGridDBBandedTableView::BandHeaderText() const
{
    QStringList captions;
    for (int i = 0; i < Bands.Count(); ++i)
        if (!Bands.Items(i)->Caption().isEmpty())
            captions << Bands.Items(i)->Caption();
    // Bands without a caption leave no gap: captions Plan, an empty one and Fact give "Plan |
    // Fact". If all are empty the result is empty and the site hides the row.
    return captions.join(QStringLiteral(" | "));
}

void TcxGridDBTableView::ApplyBestFit(TcxGridDBColumn *column)
{
    // Inside an update the table may still show the old columns, and the fit measures what the
    // table has. The pending changes are therefore applied now; the outer EndUpdate applies again
    // if it has noted any.
    if (IsUpdating())
        FSite->Apply();
    FSite->ApplyBestFit(column);
}

QWidget *TcxGridDBTableView::Site() const
{
    return FSite.get();
}

QTableView *TcxGridDBTableView::Table() const
{
    return FSite->Table();
}

QString TcxGridDBTableView::IncSearchTold() const
{
    // The site hands its table out as a QTableView but creates it as a TGridTable, which is what
    // makes the static cast valid.
    const auto *table = static_cast<const TGridTable *>(FSite->Table());
    return table->SearchTold();
}

std::vector<int> TcxGridDBTableView::ShownRows() const
{
    const TDataController &controller = FSite->Controller();
    std::vector<int> rows;
    rows.reserve(size_t(controller.RowCount()));
    // The result is in the order shown, and its values are row numbers of the data set: sorting
    // changes the order, and filtered rows are left out.
    for (int position = 0; position < controller.RowCount(); ++position)
        rows.push_back(controller.DataRow(position));
    return rows;
}

std::vector<int> TcxGridDBTableView::SelectedRows() const
{
    QModelIndexList selected = Table()->selectionModel()->selectedRows();
    // Qt gives the selected rows in no promised order, so they are put in screen order. Rows
    // without a data row number, such as group headings, are skipped below.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    std::vector<int> rows;
    for (const QModelIndex &index : selected)
        if (const QVariant row = index.data(TDataSetModel::DataRowRole); row.isValid())
            rows.push_back(row.toInt());
    return rows;
}

QString TcxGridDBTableView::FooterText(const TcxGridDBColumn *column) const
{
    auto &controller = const_cast<TcxGridDBDataController &>(FDataController);
    TcxDataSummaryItems &items = controller.FooterSummaryItems();
    // The first item of the column placed in the footer decides; a second one for the same column
    // is not shown.
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).Column == column && items.Items(i).Position == spFooter)
            return controller.SummaryText(items.Items(i));
    return {};
}

QVariant TcxGridDBTableView::FooterCell(const TcxGridDBColumn *column) const
{
    auto &controller = const_cast<TcxGridDBDataController &>(FDataController);
    TcxDataSummaryItems &items = controller.FooterSummaryItems();
    for (int i = 0; i < items.Count(); ++i) {
        const TcxGridDBTableSummaryItem &item = items.Items(i);
        if (item.Column != column || item.Position != spFooter)
            continue;
        const QVariant value = controller.SummaryValue(item);
        // A number goes out as a number, so the caller can still treat it as one. A count, or a
        // value of another type, goes out as text, and an empty text becomes a null variant to
        // mark an empty cell.
        if (item.Kind != skCount && value.typeId() == QMetaType::Double)
            return value;
        const QString text = controller.SummaryText(item);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    return {};
}

QVariant TcxGridDBTableView::GroupFooterCell(const TDataGroup *group, const TcxGridDBColumn *column) const
{
    const TDataController &controller = FSite->Controller();
    const int index = column ? column->Index() : -1;
    if (!group || index < 0)
        return {};
    TcxDataSummaryItems &items =
        const_cast<TcxGridDBDataController &>(FDataController).DefaultGroupSummaryItems();
    for (int i = 0; i < items.Count(); ++i) {
        const TcxGridDBTableSummaryItem &item = items.Items(i);
        const QString field =
            item.FieldName.isEmpty() && item.Column ? item.Column->FieldName() : item.FieldName;
        // A group's count stands in its heading; its end shows the sums.
        if (item.Kind == skCount || field.compare(column->FieldName(), Qt::CaseInsensitive) != 0)
            continue;
        // The registered summary is found by kind and field name, ignoring case, because the value
        // is kept per group under the summary's number. Where none matches, the next item is
        // tried.
        for (int summary = 0; summary < controller.GroupSummaryCount(); ++summary) {
            if (controller.GroupSummaryKind(summary) != item.Kind
                || controller.GroupSummaryFieldName(summary).compare(field, Qt::CaseInsensitive) != 0)
                continue;
            const QVariant value = controller.GroupSummaryValue(group, summary);
            if (item.Kind != skCount && value.typeId() == QMetaType::Double)
                return value;
            const QString text =
                SummaryValueText(value, [&](double number) { return FormatFloat(item.Format, number); });
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
    }
    return {};
}

bool TcxGridDBTableView::FooterVisible() const
{
    return OptionsView.Footer;
}

TcxGridLevel::~TcxGridLevel()
{
    // The level does not own its view: the view lives on without a level, and its pointer back is
    // cleared so that it does not reach a deleted one.
    if (FGridView)
        FGridView->FLevel = nullptr;
}

TcxGridLevel *TcxGridLevel::Add()
{
    FLevels.push_back(std::unique_ptr<TcxGridLevel>(new TcxGridLevel(FGrid, this)));
    return FLevels.back().get();
}

void TcxGridLevel::SetGridView(TcxGridDBTableView *view)
{
    if (view == FGridView)
        return;
    // A view and a level point at each other one to one. The level's former view and the view's
    // former level are both unlinked before the new pair is joined, so that neither keeps a
    // one-sided link.
    if (FGridView)
        FGridView->FLevel = nullptr;
    if (view && view->FLevel)
        view->FLevel->FGridView = nullptr;
    FGridView = view;
    if (view) {
        // The link has to stand before FollowMaster, which finds the master through the level's
        // parent. The views below follow after it, as they may now have a new master.
        view->FLevel = this;
        FGrid->AddView(view);
        view->FollowMaster();
        view->FollowMastersOfDetails();
    }
    FGrid->ShowActiveView();
}

void TcxGridLevel::SetShownInMasterRows(bool shown)
{
    if (shown == FShownInMasterRows)
        return;
    FShownInMasterRows = shown;
    FGrid->ShowActiveView();
}

TcxGrid::TcxGrid(TComponent *owner) : TControl(this, owner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TcxGrid::~TcxGrid()
{
    FDestroying = true;
    // The grid deletes the views it holds. It walks a copy of the list and clears each view's
    // pointer to the grid first, so the view's destructor does not call RemoveView on a grid being
    // taken apart.
    const std::vector<TcxGridDBTableView *> views = FViews;
    FViews.clear();
    for (TcxGridDBTableView *view : views) {
        view->FGrid = nullptr;
        delete view;
    }
}

void TcxGrid::AddView(TcxGridDBTableView *view)
{
    if (std::find(FViews.begin(), FViews.end(), view) != FViews.end())
        return;
    // A view stands in one grid at a time: it leaves the former one with its site kept alive. The
    // site stays hidden here until ShowActiveView finds the view among the levels.
    if (view->FGrid && view->FGrid != this)
        view->FGrid->RemoveView(view, true);
    FViews.push_back(view);
    view->FGrid = this;
    view->Site()->setParent(this);
    view->Site()->hide();
}

void TcxGrid::RemoveView(TcxGridDBTableView *view, bool siteStays)
{
    std::erase(FViews, view);
    // A site that goes with its view leaves the grid as it is deleted, which
    // spares a walk of the window's focus chain.
    if (siteStays && view->Site() && view->Site()->parentWidget() == this) {
        layout()->removeWidget(view->Site());
        view->Site()->hide();
        view->Site()->setParent(nullptr);
    }
    view->FGrid = nullptr;
    if (!FDestroying)
        ShowActiveView();
}

TcxGridDBTableView *TcxGrid::ActiveView() const
{
    const TcxGridLevel &root = const_cast<TcxGrid *>(this)->FRoot;
    return root.Count() > 0 ? root.Items(0)->GridView() : nullptr;
}

TcxGridDBTableView *TcxGrid::FocusedView() const
{
    // Without a focused view of its own choice the grid falls back to the view of its first top
    // level, which may be null too.
    return FFocusedView ? FFocusedView.data() : ActiveView();
}

void TcxGrid::SetFocusedView(TcxGridDBTableView *view)
{
    FFocusedView = view;
    FocusRowsOfFocusedView();
}

// The focus given to the grid goes to the rows of its focused view: the
// grid around them would take the keys and do nothing with them.
void TcxGrid::FocusRowsOfFocusedView()
{
    TcxGridDBTableView *view = FocusedView();
    // A focused view that is not in this grid gives no rows to pass the focus to; the proxy is
    // then cleared and the grid keeps the focus itself.
    QWidget *rows = view && view->FGrid == this ? view->Table() : nullptr;
    if (focusProxy() != rows)
        setFocusProxy(rows);
}

void TcxGrid::ShowActiveView()
{
    // The first top level's view, then the views of the levels below it,
    // each level's before its own levels'.
    std::vector<TcxGridDBTableView *> shown;
    // A level shown in its master's rows has no grid of its own, nor have
    // the levels under it.
    const std::function<void(TcxGridLevel *)> collect = [&](TcxGridLevel *level) {
        // A level without a view, or shown in its master's rows, ends the descent: the levels
        // below it are left out as well, even if they have views.
        if (!level->GridView() || level->ShownInMasterRows())
            return;
        shown.push_back(level->GridView());
        for (int i = 0; i < level->Count(); ++i)
            collect(level->Items(i));
    };
    if (FRoot.Count() > 0)
        collect(FRoot.Items(0));
    auto *box = static_cast<QVBoxLayout *>(layout());
    // Sites of views no longer among the shown ones are hidden but not deleted; they stay with the
    // grid and return when their level is shown again.
    for (TcxGridDBTableView *view : FViews)
        if (std::find(shown.begin(), shown.end(), view) == shown.end()) {
            box->removeWidget(view->Site());
            view->Site()->hide();
        }
    // Whether a level is shown inside its master's rows may have just changed, so each shown view
    // lays its detail rows again, which opens or collapses them to match.
    for (TcxGridDBTableView *view : shown)
        view->FSite->LayDetailRows();
    // A site already at its place is not taken out and put back. With a master and two details the
    // stretch factors are 2, 1 and 1, and a view standing alone gets 1.
    for (size_t i = 0; i < shown.size(); ++i) {
        QWidget *site = shown[i]->Site();
        if (box->indexOf(site) != int(i)) {
            box->removeWidget(site);
            box->insertWidget(int(i), site);
        }
        // The master takes as much room as its details together.
        box->setStretchFactor(site, i == 0 ? std::max(int(shown.size()) - 1, 1) : 1);
        site->show();
    }
    FocusRowsOfFocusedView();
}

} // namespace vorn

// The table of a grid's view. Private to the grid.
#pragma once

#include "DataSetModel.h"
#include "DetailRowsModel.h"
#include "DisplayFormat.h"
#include "EventBarrier.h"
#include "Grid.h"
#include "GridParts_p.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace vorn {

// The table of a view: keys and double clicks go to the view's handlers,
// typing searches the incremental-search column.
class TGridTable : public QTableView {
public:
    TGridTable(TcxGridDBTableView *view, QWidget *parent) : QTableView(parent), FView(view) {}

    TDetailRowsModel *Rows() const { return qobject_cast<TDetailRowsModel *>(model()); }
    TDataSetModel *Model() const
    {
        TDetailRowsModel *rows = Rows();
        return rows ? qobject_cast<TDataSetModel *>(rows->sourceModel()) : nullptr;
    }
    // The rows model's item of a row of the table; invalid for a detail row.
    QModelIndex SourceAt(int row, int column = 0) const
    {
        TDetailRowsModel *rows = Rows();
        return rows ? rows->mapToSource(rows->index(row, column)) : QModelIndex();
    }
    QModelIndex TableIndex(const QModelIndex &source) const
    {
        TDetailRowsModel *rows = Rows();
        return rows ? rows->mapFromSource(source) : QModelIndex();
    }
    // A detail row is as tall as the table it holds, also where rows take
    // their heights from their contents: the table sits in the row's first
    // column, which the header may hide and the contents measure skips.
    int sizeHintForRow(int row) const override
    {
        if (TDetailRowsModel *rows = Rows()) {
            const QModelIndex index = rows->index(row, 0);
            if (rows->IsDetail(index))
                if (const QWidget *table = indexWidget(index))
                    return table->sizeHint().height();
        }
        return QTableView::sizeHintForRow(row);
    }
    // The height of a row whose cells hold one line of text, margins and
    // grid line included, as rows that size to their contents measure it.
    int OneLineRowHeight() const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("Ag");
        const int line = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
        return line + (showGrid() ? 1 : 0);
    }
    // Gives every row one height at once. The header would tell the table
    // of each row it resizes, one signal a row, and the table would note
    // each row to lay out again: for a list of 100 000 rows that was the
    // better part of its opening. The rows are laid out and painted anew
    // once instead.
    void SetOneRowHeight(int height)
    {
        {
            const QSignalBlocker quiet(verticalHeader());
            verticalHeader()->setDefaultSectionSize(height);
        }
        updateGeometries();
        viewport()->update();
        verticalHeader()->viewport()->update();
    }
    // The group of a row of the table; null for a data row.
    const TDataGroup *GroupAt(int row) const
    {
        TDataSetModel *model = Model();
        return model && model->FlatGroups() ? model->GroupOf(SourceAt(row)) : nullptr;
    }
    // A master row of the table whose detail level shows inside the grid;
    // invalid for any other row.
    QModelIndex MasterAt(int row) const
    {
        const QModelIndex source = SourceAt(row);
        return FView->InRowDetailView() && Rows()->IsMaster(source) ? source : QModelIndex();
    }
    void SetMasterExpanded(const QModelIndex &source, bool expanded)
    {
        const int column = std::max(currentIndex().column(), 0);
        Rows()->SetExpanded(source, expanded);
        setCurrentIndex(TableIndex(source.siblingAtColumn(column)));
    }
    QRect MasterButton(int row) const
    {
        const int size = 9;
        int left = 4;
        if (TDataSetModel *model = Model(); model && model->FlatGroups())
            left += GroupRowIndent * model->Controller().GroupLevels();
        return {left, rowViewportPosition(row) + (rowHeight(row) - size) / 2, size, size};
    }
    // Opens or closes a group; the focus stays on its heading, so that the
    // data set's record never moves because rows went out of sight.
    void SetExpanded(const TDataGroup *group, bool expanded)
    {
        TDataSetModel *model = Model();
        if (!group || !model)
            return;
        const int column = std::max(currentIndex().column(), 0);
        model->Controller().SetExpanded(group, expanded);
        const QModelIndex heading = TableIndex(model->IndexOfGroup(group, column));
        if (heading.isValid())
            selectionModel()->setCurrentIndex(heading, QItemSelectionModel::ClearAndSelect
                                                           | QItemSelectionModel::Rows);
    }
    // The expand button of a group row, in viewport coordinates.
    QRect ExpandButton(int row, const TDataGroup *group) const
    {
        const int left = group->Level() * GroupRowIndent + 4;
        const int size = 9;
        return {left, rowViewportPosition(row) + (rowHeight(row) - size) / 2, size, size};
    }

    // Typing finds the row whose text in the searched column begins with
    // the letters typed in quick succession. A new search, or one letter
    // pressed again, starts below the current row, so that the letter goes
    // on to the next row it begins; the letters typed further start at it.
    // An empty search forgets the letters typed and leaves the row where it
    // is (Qt's own went on to the next row).
    void keyboardSearch(const QString &search) override
    {
        TcxGridDBColumn *column = FView->OptionsBehavior.IncSearchItem;
        if (search.isEmpty())
            FSearchText.clear();
        if (!FView->OptionsBehavior.IncSearch || !column || !model() || search.isEmpty())
            return;
        // Letters typed a while ago, or for another column, are not part of
        // this search.
        if (column != FSearchColumn || FSearchText.isEmpty() || !FSearchTyped.isValid()
            || FSearchTyped.elapsed() > QApplication::keyboardInputInterval()) {
            FSearchColumn = column;
            FSearchText.clear();
        }
        FSearchTyped.start();
        FSearchText += search;
        const int rows = model()->rowCount();
        const QModelIndex current = currentIndex();
        const bool sameKey = FSearchText.count(FSearchText.front()) == FSearchText.size();
        int from = std::max(current.row(), 0);
        if (current.isValid() && (FSearchText.size() == search.size() || sameKey))
            from = (from + 1) % std::max(rows, 1);
        if (from < rows) {
            const QModelIndexList found = model()->match(
                model()->index(from, column->Index()), Qt::DisplayRole,
                sameKey ? QString(FSearchText.front()) : FSearchText, 1, Qt::MatchStartsWith | Qt::MatchWrap);
            if (!found.isEmpty())
                setCurrentIndex(found.first());
        }
        TellSearch(*column);
    }
    // What the note at the foot of the rows says of the typing, empty when
    // none is shown.
    QString SearchTold() const
    {
        return FSearchNote && FSearchNote->isVisible() ? FSearchNote->text() : QString();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        // Tab and Shift+Tab go on to the window's next control from rows
        // that are chosen, not edited, cell by cell (a list, a search
        // window's result): walking their cells unseen kept the conditions
        // and the tool bar out of reach. Ctrl+PgDn and Ctrl+PgUp go up to
        // the pages around the grid.
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if ((tab && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)) && !CellsTakeTab())
            || ((event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp)
                && modifiers == Qt::ControlModifier)) {
            event->ignore();
            return;
        }
        if (const TDataGroup *group = GroupAt(currentIndex().row())) {
            switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Minus:
                // On a closed group the key goes up to the group around it.
                if (group->Expanded())
                    SetExpanded(group, false);
                else if (group->Parent())
                    setCurrentIndex(TableIndex(
                        Model()->IndexOfGroup(group->Parent(), std::max(currentIndex().column(), 0))));
                event->accept();
                return;
            case Qt::Key_Right:
            case Qt::Key_Plus:
                SetExpanded(group, true);
                event->accept();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                SetExpanded(group, !group->Expanded());
                event->accept();
                return;
            default:
                break;
            }
        }
        if (const QModelIndex master = MasterAt(currentIndex().row()); master.isValid()) {
            const int key = event->key();
            if (key == Qt::Key_Left || key == Qt::Key_Minus || key == Qt::Key_Right || key == Qt::Key_Plus) {
                SetMasterExpanded(master, key == Qt::Key_Right || key == Qt::Key_Plus);
                event->accept();
                return;
            }
        }
        if (TKeyEvent handler = FView->OnKeyDown) {
            std::uint16_t key = VirtualKeyFromQt(event->key(), event->modifiers());
            if (key != 0) {
                const bool handled = RunBarrier(QStringLiteral("TcxGridDBTableView.OnKeyDown"), [&] {
                    handler(FView, key, ShiftStateFromQt(event->modifiers()));
                });
                if (!handled || key == 0) {
                    event->accept();
                    return;
                }
            }
        }
        // Left and Right on a record's row choose the column that typing
        // searches, as a click on its header does, and say which it is.
        if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && modifiers == Qt::NoModifier
            && FView->OptionsBehavior.IncSearch && !CellsTakeTab()
            && !MasterAt(currentIndex().row()).isValid() && !GroupAt(currentIndex().row())
            && MoveSearchColumn(event->key() == Qt::Key_Right)) {
            event->accept();
            return;
        }
        if (event->modifiers() == Qt::NoModifier && state() != EditingState
            && ClearLookupCell(*FView, currentIndex(), event->key())) {
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (TKeyEvent handler = FView->OnKeyUp) {
            std::uint16_t key = VirtualKeyFromQt(event->key(), event->modifiers());
            if (key != 0) {
                RunBarrier(QStringLiteral("TcxGridDBTableView.OnKeyUp"),
                           [&] { handler(FView, key, ShiftStateFromQt(event->modifiers())); });
                if (key == 0) {
                    event->accept();
                    return;
                }
            }
        }
        QTableView::keyReleaseEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        PaintGroupRows();
        PaintMasterButtons();
        if (model() && model()->rowCount() == 0) {
            QPainter painter(viewport());
            const QRect area = viewport()->rect().adjusted(4, 8, -4, -4);
            QRect text;
            if (!NoDataText().isEmpty()) {
                painter.setPen(palette().color(QPalette::PlaceholderText));
                painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, NoDataText(), &text);
            }
            // A grid without rows has no current row to mark: the keys that
            // reach it are shown by a focus frame, as a button shows its own.
            if (hasFocus()) {
                QStyleOptionFocusRect focus;
                focus.initFrom(this);
                focus.rect =
                    text.isValid() ? text.adjusted(-3, -2, 3, 2) : viewport()->rect().adjusted(2, 2, -2, -2);
                focus.backgroundColor = palette().color(QPalette::Base);
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
            }
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at.y());
        const TDataGroup *group = row >= 0 ? GroupAt(row) : nullptr;
        if (group && event->button() == Qt::LeftButton
            && ExpandButton(row, group).adjusted(-3, -3, 3, 3).contains(at)) {
            SetExpanded(group, !group->Expanded());
            event->accept();
            return;
        }
        if (const QModelIndex master = row >= 0 ? MasterAt(row) : QModelIndex();
            master.isValid() && event->button() == Qt::LeftButton
            && MasterButton(row).adjusted(-3, -3, 3, 3).contains(at)) {
            SetMasterExpanded(master, !Rows()->IsExpanded(master));
            event->accept();
            return;
        }
        QTableView::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint().y());
        if (const TDataGroup *group = row >= 0 ? GroupAt(row) : nullptr) {
            // A heading is no record to open: a double click opens or closes it.
            SetExpanded(group, !group->Expanded());
            event->accept();
            return;
        }
        QTableView::mouseDoubleClickEvent(event);
        if (TNotifyEvent handler = FView->OnDblClick)
            RunBarrier(QStringLiteral("TcxGridDBTableView.OnDblClick"), [&] { handler(FView); });
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QTableView::focusInEvent(event);
        if (TcxGrid *grid = FView->Control())
            grid->SetFocusedView(FView);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QTableView::focusOutEvent(event);
        if (FSearchNote)
            FSearchNote->hide();
        viewport()->update();
    }

private:
    // A group row is one band over the whole width: the expand button and
    // "caption: value (count)" indented by its level, each group sum under
    // its column.
    void PaintGroupRows()
    {
        TDataSetModel *model = Model();
        if (!model || !model->FlatGroups() || model->rowCount() == 0)
            return;
        QPainter painter(viewport());
        const int first = std::max(rowAt(0), 0);
        int last = rowAt(viewport()->height() - 1);
        if (last < 0)
            last = this->model()->rowCount() - 1;
        for (int row = first; row <= last; ++row) {
            if (const TDataGroup *footer = model->FooterGroupOf(SourceAt(row))) {
                PaintGroupFooter(painter, row, footer);
                continue;
            }
            const TDataGroup *group = GroupAt(row);
            if (!group)
                continue;
            const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
            const bool current = currentIndex().row() == row;
            const QPalette::ColorGroup colorGroup = hasFocus() ? QPalette::Active : QPalette::Inactive;
            painter.fillRect(band,
                             palette().color(colorGroup, current ? QPalette::Highlight : QPalette::Base));
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(band.bottomLeft(), band.bottomRight());
            const QColor text =
                palette().color(colorGroup, current ? QPalette::HighlightedText : QPalette::Text);
            const QRect button = ExpandButton(row, group);
            painter.setPen(palette().color(QPalette::Dark));
            painter.setBrush(palette().color(QPalette::Base));
            painter.drawRect(button.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::Text));
            const QPoint middle = button.center();
            painter.drawLine(button.left() + 2, middle.y(), button.right() - 2, middle.y());
            if (!group->Expanded())
                painter.drawLine(middle.x(), button.top() + 2, middle.x(), button.bottom() - 2);
            QFont bold = font();
            bold.setBold(true);
            const QFontMetrics boldMetrics(bold);
            QString heading = model->GroupText(group);
            const int textLeft = button.right() + 6;
            // A sum stands under its column where the heading leaves it
            // room; else it follows the heading with the column's caption.
            int textRight = band.right() - 4;
            painter.setPen(text);
            // The first column of a heading holds the heading's own text.
            const std::vector<TSumCell> cells = SumCells(band, [&](int column) {
                return column == 0 ? QString()
                                   : GroupSum(group, column, SourceAt(row, column).data().toString());
            });
            const int headingEnd = textLeft + boldMetrics.horizontalAdvance(heading) + 8;
            for (const TPlacedSum &sum : PlaceSums(cells, headingEnd, fontMetrics())) {
                if (sum.Box.isValid()) {
                    painter.drawText(sum.Box, Qt::AlignRight | Qt::AlignVCenter, sum.Text);
                    textRight = std::min(textRight, sum.Box.left() - 6);
                } else {
                    heading += QStringLiteral("   %1: %2")
                                   .arg(model->headerData(sum.Column, Qt::Horizontal).toString(), sum.Text);
                }
            }
            painter.setFont(bold);
            const QRect caption(textLeft, band.top(), std::max(textRight - textLeft, 0), band.height());
            painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                             boldMetrics.elidedText(heading, Qt::ElideRight, caption.width()));
            painter.setFont(font());
            painter.setBrush(Qt::NoBrush);
        }
    }

    // The expand button of each master row shown, left in its first cell.
    void PaintMasterButtons()
    {
        if (!FView->InRowDetailView() || !model() || model()->rowCount() == 0)
            return;
        QPainter painter(viewport());
        const int first = std::max(rowAt(0), 0);
        int last = rowAt(viewport()->height() - 1);
        if (last < 0)
            last = model()->rowCount() - 1;
        for (int row = first; row <= last; ++row) {
            const QModelIndex master = MasterAt(row);
            if (!master.isValid())
                continue;
            const QRect button = MasterButton(row);
            painter.setPen(palette().color(QPalette::Dark));
            painter.setBrush(palette().color(QPalette::Base));
            painter.drawRect(button.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::Text));
            const QPoint middle = button.center();
            painter.drawLine(button.left() + 2, middle.y(), button.right() - 2, middle.y());
            if (!Rows()->IsExpanded(master))
                painter.drawLine(middle.x(), button.top() + 2, middle.x(), button.bottom() - 2);
        }
    }

public:
    // A sum's place on a group band: its column's cell, text drawn against
    // the cell's right edge.
    struct TSumCell {
        int Column = -1;
        QRect Box;
        QString Text;
    };
    struct TPlacedSum {
        int Column = -1;
        int Cell = -1; // among the cells given
        QRect Box;     // invalid: no room for the whole figure
        QString Text;
    };
    // Where each sum of a band goes. A figure wider than its cell takes the
    // room of the cells on its left that hold none, down to `left` (where
    // the heading or the indent ends): a sum cut at its first digits reads
    // as a smaller sum ("09 120,00" for 409 120,00). One that still does
    // not fit is not placed, and its caller shows it otherwise.
    static std::vector<TPlacedSum> PlaceSums(const std::vector<TSumCell> &cells, int left,
                                             const QFontMetrics &metrics)
    {
        std::vector<TPlacedSum> placed;
        int free = left; // where the room left of a cell begins
        for (int i = 0; i < int(cells.size()); ++i) {
            const TSumCell &cell = cells[size_t(i)];
            if (cell.Text.isEmpty())
                continue;
            TPlacedSum sum{cell.Column, i, {}, cell.Text};
            const int wanted = metrics.horizontalAdvance(cell.Text);
            QRect box = cell.Box;
            if (box.width() < wanted)
                box.setLeft(std::max(free, box.right() - wanted + 1));
            if (box.left() >= free && box.width() >= wanted)
                sum.Box = box;
            free = cell.Box.right() + 6;
            placed.push_back(std::move(sum));
        }
        return placed;
    }
    // A group's sum under a column reads as the footer's sum of that column:
    // in the summary's own format (thousands grouped), not the bare number
    // the model gives when it knows no format.
    QString GroupSum(const TDataGroup *group, int column, const QString &plain) const
    {
        const TDataSetModel *model = Model();
        if (plain.isEmpty() || !model || column < 0 || column >= FView->ColumnCount())
            return plain;
        const QString fieldName = FView->Columns(column)->FieldName();
        TcxDataSummaryItems &items = FView->DataController().DefaultGroupSummaryItems();
        const TDataController &controller = model->Controller();
        for (int i = 0; i < items.Count(); ++i) {
            const TcxGridDBTableSummaryItem &item = items.Items(i);
            const QString itemField =
                item.FieldName.isEmpty() && item.Column ? item.Column->FieldName() : item.FieldName;
            if (item.Kind == skCount || item.Format.isEmpty()
                || itemField.compare(fieldName, Qt::CaseInsensitive) != 0)
                continue;
            for (int summary = 0; summary < controller.GroupSummaryCount(); ++summary)
                if (controller.GroupSummaryKind(summary) == item.Kind
                    && controller.GroupSummaryFieldName(summary).compare(fieldName, Qt::CaseInsensitive)
                           == 0) {
                    const QVariant value = controller.GroupSummaryValue(group, summary);
                    return value.isValid() ? SummaryValueText(
                               value, [&](double number) { return FormatFloat(item.Format, number); })
                                           : plain;
                }
        }
        return plain;
    }

private:
    // A group footer: the group's sums under their columns, on the colour
    // of the grid's footer, indented as the group's rows.
    void PaintGroupFooter(QPainter &painter, int row, const TDataGroup *group)
    {
        TDataSetModel *model = Model();
        const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        const int indent = (group->Level() + 1) * GroupRowIndent;
        painter.fillRect(band, palette().color(QPalette::Base));
        painter.fillRect(band.adjusted(indent, 0, 0, 0), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(band.bottomLeft() + QPoint(indent, 0), band.bottomRight());
        painter.setPen(palette().color(QPalette::ButtonText));
        const std::vector<TSumCell> cells = SumCells(band, [&](int column) {
            return GroupSum(group, column,
                            model->GroupSummaryData(group, column, Qt::DisplayRole).toString());
        });
        for (const TPlacedSum &sum : PlaceSums(cells, indent, fontMetrics())) {
            // No room even over the empty cells beside it: the figure ends
            // in an ellipsis, so that nobody reads its tail as the whole.
            const QRect own = cells[size_t(sum.Cell)].Box;
            painter.drawText(sum.Box.isValid() ? sum.Box : own, Qt::AlignRight | Qt::AlignVCenter,
                             sum.Box.isValid()
                                 ? sum.Text
                                 : fontMetrics().elidedText(sum.Text, Qt::ElideRight, own.width()));
        }
    }

    // The shown columns' cells of a group band, left to right, with the
    // sum each holds.
    template <typename TSumOf> std::vector<TSumCell> SumCells(const QRect &band, TSumOf sumOf) const
    {
        std::vector<TSumCell> cells;
        const QHeaderView *header = horizontalHeader();
        for (int shown = 0; shown < header->count(); ++shown) {
            const int column = header->logicalIndex(shown);
            if (isColumnHidden(column))
                continue;
            const QRect cell(columnViewportPosition(column), band.top(), columnWidth(column), band.height());
            cells.push_back({column, cell.adjusted(2, 0, -4, 0), sumOf(column)});
        }
        return cells;
    }

    // Whether Tab walks the cells: only where they are edited one by one.
    bool CellsTakeTab() const { return FView->OptionsData.Editing && FView->OptionsSelection.CellSelect; }

    // Makes the next or the previous column shown the one typing searches.
    bool MoveSearchColumn(bool next)
    {
        TcxGridDBColumn *current = FView->OptionsBehavior.IncSearchItem;
        const QHeaderView *header = horizontalHeader();
        const int from = current ? header->visualIndex(current->Index()) : (next ? -1 : header->count());
        for (int visual = from + (next ? 1 : -1); visual >= 0 && visual < header->count();
             visual += next ? 1 : -1) {
            const int column = header->logicalIndex(visual);
            if (isColumnHidden(column) || column >= FView->ColumnCount())
                continue;
            // The row stays where it is: only the column changes.
            TcxGridDBColumn *chosen = FView->Columns(column);
            FView->OptionsBehavior.IncSearchItem = chosen;
            FSearchColumn = chosen;
            FSearchText.clear();
            if (const QModelIndex current = currentIndex(); current.isValid())
                selectionModel()->setCurrentIndex(current.siblingAtColumn(column),
                                                  QItemSelectionModel::NoUpdate);
            TellSearch(*chosen);
            return true;
        }
        return false;
    }

    // Typing searches one column, which a click on a header chooses: a note
    // at the foot of the rows says a moment which column it is, what was
    // typed and whether a row begins so, or the keys would seem lost.
    void TellSearch(TcxGridDBColumn &column)
    {
        const bool found = currentIndex()
                               .siblingAtColumn(column.Index())
                               .data(Qt::DisplayRole)
                               .toString()
                               .startsWith(FSearchText, Qt::CaseInsensitive);
        if (!FSearchNote) {
            FSearchNote = new QLabel(this);
            FSearchNote->setObjectName(QStringLiteral("IncSearchNote"));
            FSearchNote->setAutoFillBackground(true);
            FSearchNote->setBackgroundRole(QPalette::ToolTipBase);
            FSearchNote->setForegroundRole(QPalette::ToolTipText);
            FSearchNote->setFrameShape(QFrame::Box);
            FSearchNote->setMargin(2);
            FSearchHide = new QTimer(this);
            FSearchHide->setSingleShot(true);
            FSearchHide->setInterval(3000);
            connect(FSearchHide, &QTimer::timeout, FSearchNote, &QWidget::hide);
        }
        const QString caption = column.Caption().isEmpty() ? column.FieldName() : column.Caption();
        FSearchNote->setText(
            FSearchText.isEmpty() ? QStringLiteral("Поиск по «%1»: наберите начало значения").arg(caption)
            : found ? QStringLiteral("Поиск по «%1»: %2").arg(caption, FSearchText)
                    : QStringLiteral("Поиск по «%1»: «%2» не найдено. Искать в другом столбце: стрелки влево "
                                     "и вправо или щелчок по его заголовку")
                          .arg(caption, FSearchText));
        FSearchNote->adjustSize();
        FSearchNote->resize(std::min(FSearchNote->width(), viewport()->width()), FSearchNote->height());
        // At the foot of the rows, or at their head where it would cover the
        // row found.
        const QRect rows = viewport()->geometry();
        QRect note(QPoint(rows.left(), rows.bottom() - FSearchNote->height() + 1), FSearchNote->size());
        if (note.intersects(visualRect(currentIndex()).translated(rows.topLeft())))
            note.moveTop(rows.top());
        FSearchNote->move(note.topLeft());
        FSearchNote->show();
        FSearchNote->raise();
        FSearchHide->start();
    }

    TcxGridDBTableView *FView;
    const TcxGridDBColumn *FSearchColumn = nullptr;
    QString FSearchText;
    QElapsedTimer FSearchTyped;
    QLabel *FSearchNote = nullptr;
    QTimer *FSearchHide = nullptr;
};

} // namespace vorn

#include "Grid.h"

#include "DataSetModel.h"
#include "DetailRowsModel.h"
#include "DisplayFormat.h"
#include "EventBarrier.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "UiPort.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>

namespace vorn {

namespace {

// The step by which each grouping level stands in from the left.
constexpr int GroupRowIndent = 16;

QString &NoDataText()
{
    static QString text;
    return text;
}

// A column whose cells are chosen from a lookup's list.
TcxLookupComboBoxProperties *EditableLookup(const TcxGridDBColumn &column, const TField *field)
{
    auto *lookup = qobject_cast<TcxLookupComboBoxProperties *>(column.Properties());
    return lookup && !lookup->ReadOnly() && field && !field->ReadOnly() ? lookup : nullptr;
}

// A check box column that a click or the space bar toggles: the view
// allows editing and neither the column nor its field is read-only.
bool ToggledCheckBox(const TcxGridDBTableView &view, int column, const TField *field)
{
    if (column >= view.ColumnCount() || !view.OptionsData.Editing || !field || field->ReadOnly())
        return false;
    const auto *check = qobject_cast<TcxCheckBoxProperties *>(view.Columns(column)->Properties());
    return check && !check->ReadOnly();
}

// A column typed into in place: the view allows it, and neither the column
// (a plain text column, or one of the text and memo editors) nor its field is
// read-only.
bool TypedInPlace(const TcxGridDBTableView &view, int column, const TField *field)
{
    if (column >= view.ColumnCount() || !view.OptionsData.Editing || !view.OptionsData.TextEditing || !field
        || field->ReadOnly())
        return false;
    TcxCustomEditProperties *properties = view.Columns(column)->Properties();
    if (!properties)
        return true;
    return qobject_cast<TcxTextEditProperties *>(properties) && !properties->ReadOnly();
}

QString ViewName(const TcxGridDBTableView &view)
{
    return view.Name().isEmpty() ? QStringLiteral("TcxGridDBTableView") : view.Name();
}

// Posts the row a cell editor just wrote, for a lookup that asks for it.
void PostEditedRow(TcxGridDBTableView &view)
{
    TdxMemData *dataSet = view.DataController().DataSet();
    if (!dataSet)
        return;
    RunBarrier(ViewName(view), [dataSet] {
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
            dataSet->Post();
    });
}

// Empties a lookup cell on its clear key; false when the key is not that
// column's clear key or the cell may not be emptied.
bool ClearLookupCell(TcxGridDBTableView &view, const QModelIndex &index, int key)
{
    TdxMemData *dataSet = view.DataController().DataSet();
    if (!dataSet || !index.isValid() || index.column() >= view.ColumnCount() || !view.OptionsData.Editing)
        return false;
    TField *field = view.Columns(index.column())->Field(dataSet);
    TcxLookupComboBoxProperties *lookup = EditableLookup(*view.Columns(index.column()), field);
    const QVariant row = index.data(TDataSetModel::DataRowRole);
    if (!lookup || key == 0 || lookup->ClearKey() != key || field->Required() || !row.isValid())
        return false;
    if (dataSet->RowIsNull(row.toInt(), *field))
        return true;
    if (SetDataSetValue(*dataSet, row.toInt(), *field, QVariant(), ViewName(view)) && lookup->ImmediatePost())
        PostEditedRow(view);
    return true;
}

bool IsRightAligned(const TcxGridDBColumn &column, const TField *field)
{
    return qobject_cast<TcxCurrencyEditProperties *>(column.Properties())
           || (field && field->IsNumeric() && !column.Properties());
}

// The view's columns as the model's columns: captions, the text each
// column's properties give, check boxes, alignment; only lookup columns are
// edited in place.
class TGridColumns final : public TModelColumns {
public:
    explicit TGridColumns(TcxGridDBTableView *view) : FView(view) {}

    int Count(const TdxMemData *) const override { return FView->ColumnCount(); }
    TField *Field(const TdxMemData &dataSet, int column) const override
    {
        return column < FView->ColumnCount() ? FView->Columns(column)->Field(&dataSet) : nullptr;
    }
    QVariant Header(const TdxMemData *, int column, int role) const override
    {
        if (role != Qt::DisplayRole || column >= FView->ColumnCount())
            return {};
        return FView->Columns(column)->Caption();
    }
    QVariant Data(const TdxMemData &dataSet, int row, int index, int role) const override
    {
        const TcxGridDBColumn *column = FView->Columns(index);
        switch (role) {
        case Qt::DisplayRole: {
            if (qobject_cast<TcxCheckBoxProperties *>(column->Properties()))
                return QString();
            const TField *field = Field(dataSet, index);
            if (!field)
                return QString();
            if (!column->Properties())
                return dataSet.RowDisplayText(row, *field);
            return column->DisplayText(dataSet.RowValue(row, *field), field, row);
        }
        case Qt::CheckStateRole: {
            const bool check = qobject_cast<TcxCheckBoxProperties *>(column->Properties());
            const TField *field = check ? Field(dataSet, index) : nullptr;
            if (!field)
                return {};
            return dataSet.RowValue(row, *field).toBool() ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::AlignVCenter
                | (IsRightAligned(*column, Field(dataSet, index)) ? Qt::AlignRight : Qt::AlignLeft));
        default:
            return {};
        }
    }
    Qt::ItemFlags Flags(const TdxMemData &dataSet, int column, Qt::ItemFlags flags) const override
    {
        flags &= ~Qt::ItemIsEditable;
        if (EditableLookup(*FView->Columns(column), Field(dataSet, column))
            || TypedInPlace(*FView, column, Field(dataSet, column)))
            flags |= Qt::ItemIsEditable;
        if (ToggledCheckBox(*FView, column, Field(dataSet, column)))
            flags |= Qt::ItemIsUserCheckable;
        return flags | Qt::ItemNeverHasChildren;
    }

private:
    TcxGridDBTableView *FView;
};

// The drop-down list of a lookup column's cell: the lookup's records, the
// chosen one's key written to the field.
class TLookupColumnDelegate : public QStyledItemDelegate {
public:
    TLookupColumnDelegate(TcxGridDBTableView *view, QObject *parent)
        : QStyledItemDelegate(parent), FView(view)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        TcxLookupComboBoxProperties *lookup = Lookup(index);
        FEditing = index;
        FAccepted.reset();
        if (!lookup)
            return QStyledItemDelegate::createEditor(parent, option, index);
        // The lookup's own drop-down, which reads the list where it is.
        auto *list = new TcxLookupComboBox;
        list->setParent(parent);
        list->Properties()->SetListSource(lookup->ListSource());
        list->Properties()->SetKeyFieldNames(lookup->KeyFieldNames());
        list->Properties()->SetListFieldNames(lookup->ListFieldNames());
        if (lookup->ImmediatePost()) {
            auto *self = const_cast<TLookupColumnDelegate *>(this);
            connect(list, &QComboBox::activated, self, [self, list] {
                emit self->commitData(list);
                PostEditedRow(*self->FView);
            });
        }
        return list;
    }

    // A heading, a group footer or a detail row spans the row: its first
    // cell's text tells nothing of the column's width. A row's indent does.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        const auto *rows = qobject_cast<const TDetailRowsModel *>(index.model());
        const auto *model = rows ? qobject_cast<const TDataSetModel *>(rows->sourceModel()) : nullptr;
        if (!model)
            return hint;
        const QModelIndex source = rows->mapToSource(index);
        if (rows->IsDetail(index) || model->GroupOf(source) || model->FooterGroupOf(source))
            return {0, hint.height()};
        return hint + QSize(GroupIndent(index), 0);
    }

    // Rows under group headings stand indented in the first column shown,
    // one step for each grouping level.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int indent = GroupIndent(index);
        if (indent == 0)
            return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem shifted = option;
        shifted.rect.adjust(indent, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *list = qobject_cast<QComboBox *>(editor);
        TcxLookupComboBoxProperties *lookup = Lookup(index);
        if (!list || !lookup)
            return QStyledItemDelegate::setEditorData(editor, index);
        list->setCurrentIndex(lookup->GetRecordIndexByKey1(index.data(Qt::EditRole)));
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *list = qobject_cast<QComboBox *>(editor);
        TcxLookupComboBoxProperties *lookup = Lookup(index);
        if (!list || !lookup) {
            // Typed text the column refuses is told and not written.
            if (auto *line = qobject_cast<QLineEdit *>(editor)) {
                QString error;
                if (!Accepts(index, line->text(), &error)) {
                    UiPort().MessageBox(error, QString(), MB_OK | MB_ICONERROR);
                    return;
                }
                // A validating column may have taken the value itself; the
                // same value again would only open the row for editing.
                if (index.data(Qt::EditRole).toString() == line->text())
                    return;
            }
            return QStyledItemDelegate::setModelData(editor, model, index);
        }
        if (list->currentIndex() >= 0)
            model->setData(index, lookup->RecordKey(list->currentIndex()), Qt::EditRole);
    }

    // A check box changes with the click or the space bar, and the row is
    // posted at once: nothing more is typed into a check box.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                return false;
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
            break;
        }
        default:
            return false;
        }
        TdxMemData *dataSet = FView->DataController().DataSet();
        TField *field = dataSet ? FView->Columns(index.column())->Field(dataSet) : nullptr;
        const QVariant row = index.data(TDataSetModel::DataRowRole);
        if (!field || !row.isValid())
            return false;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QString viewName = FView->Name().isEmpty() ? QStringLiteral("TcxGridDBTableView") : FView->Name();
        if (SetDataSetValue(*dataSet, row.toInt(), *field, !checked, viewName))
            RunBarrier(viewName, [dataSet] {
                if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
                    dataSet->Post();
            });
        return true;
    }

protected:
    // Enter and Tab on a refused text keep the editor open with what was
    // typed in it, after telling why.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The clear key empties the cell from its open drop-down as well.
        if (auto *list = qobject_cast<QComboBox *>(object); list && event->type() == QEvent::KeyPress) {
            const QModelIndex index = FEditing;
            if (Lookup(index) && Lookup(index)->ClearKey() == static_cast<QKeyEvent *>(event)->key()
                && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
                emit closeEditor(list, QAbstractItemDelegate::NoHint);
                ClearLookupCell(*FView, index, static_cast<QKeyEvent *>(event)->key());
                return true;
            }
        }
        auto *line = qobject_cast<QLineEdit *>(object);
        if (line && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                QString error;
                if (!Accepts(FEditing, line->text(), &error)) {
                    UiPort().MessageBox(error, QString(), MB_OK | MB_ICONERROR);
                    return true;
                }
                // Accepted once: the commit that follows writes it.
                FAccepted = line->text();
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Asks the column's OnValidate about a typed text; an editor's text that
    // was just accepted on a key is not asked about again.
    bool Accepts(const QModelIndex &index, const QString &text, QString *error) const
    {
        if (FAccepted && *FAccepted == text) {
            FAccepted.reset();
            return true;
        }
        if (!index.isValid() || index.column() >= FView->ColumnCount())
            return true;
        TcxCustomEditProperties *properties = FView->Columns(index.column())->Properties();
        if (!properties || !properties->OnValidate)
            return true;
        QVariant value = text;
        bool refused = false;
        const TcxEditValidateEvent validate = properties->OnValidate;
        validate(FView, value, *error, refused);
        return !refused;
    }

    int GroupIndent(const QModelIndex &index) const
    {
        const auto *rows = qobject_cast<const TDetailRowsModel *>(index.model());
        const auto *model = rows ? qobject_cast<const TDataSetModel *>(rows->sourceModel()) : nullptr;
        const auto *table = qobject_cast<const QTableView *>(parent());
        if (!model || !table)
            return 0;
        const QModelIndex source = rows->mapToSource(index);
        // Master rows leave room for their expand button.
        const int button = FView->InRowDetailView() && rows->IsMaster(source) ? GroupRowIndent : 0;
        const int groups = model->FlatGroups() && !model->GroupOf(source)
                               ? GroupRowIndent * model->Controller().GroupLevels()
                               : 0;
        if (button + groups == 0)
            return 0;
        const QHeaderView *header = table->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                return logical == index.column() ? button + groups : 0;
        }
        return 0;
    }

    TcxLookupComboBoxProperties *Lookup(const QModelIndex &index) const
    {
        if (!index.isValid() || index.column() >= FView->ColumnCount())
            return nullptr;
        return qobject_cast<TcxLookupComboBoxProperties *>(FView->Columns(index.column())->Properties());
    }

    TcxGridDBTableView *FView;
    mutable std::optional<QString> FAccepted;
    mutable QPersistentModelIndex FEditing;
};

// The indicator column: the focused row is marked with a triangle.
class TIndicatorHeader final : public QHeaderView {
public:
    explicit TIndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        const auto *table = qobject_cast<const QTableView *>(parentWidget());
        if (!table || table->currentIndex().row() != logicalIndex)
            return;
        const QPoint center = rect.center();
        const QPolygon triangle({center + QPoint(-2, -4), center + QPoint(2, 0), center + QPoint(-2, 4)});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->setPen(Qt::NoPen);
        painter->drawPolygon(triangle);
        painter->restore();
    }
};

// Key values of master and detail rows: as numbers when both are numbers,
// else as texts; an empty master key matches no row.
bool KeysMatch(const QVariant &master, const QVariant &detail)
{
    if (master.isNull() || detail.isNull())
        return false;
    bool masterIsNumber = false;
    bool detailIsNumber = false;
    const double masterNumber = master.toDouble(&masterIsNumber);
    const double detailNumber = detail.toDouble(&detailIsNumber);
    if (masterIsNumber && detailIsNumber)
        return masterNumber == detailNumber;
    return master.toString() == detail.toString();
}

} // namespace

// ---- grouping by columns ----

namespace {

// The view's grouped columns in their nesting order.
std::vector<TcxGridDBColumn *> GroupedColumns(const TcxGridDBTableView &view)
{
    std::vector<TcxGridDBColumn *> grouped;
    for (int i = 0; i < view.ColumnCount(); ++i)
        if (view.Columns(i)->GroupIndex() >= 0)
            grouped.push_back(view.Columns(i));
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const auto *a, const auto *b) { return a->GroupIndex() < b->GroupIndex(); });
    return grouped;
}

// Puts a column at a place of the nesting (past the end: innermost), or
// takes it out with a negative place; the others keep their order, numbered
// from 0 again. An ungrouped column comes back into the header.
void Regroup(TcxGridDBTableView &view, TcxGridDBColumn *column, int place)
{
    std::vector<TcxGridDBColumn *> grouped = GroupedColumns(view);
    std::erase(grouped, column);
    if (place >= 0)
        grouped.insert(grouped.begin() + std::min<std::ptrdiff_t>(place, std::ptrdiff_t(grouped.size())), column);
    view.BeginUpdate();
    column->SetGroupIndex(-1);
    if (place < 0)
        column->SetVisible(true);
    for (size_t i = 0; i < grouped.size(); ++i)
        grouped[i]->SetGroupIndex(int(i));
    view.EndUpdate();
}

} // namespace

// The group-by box: the grouped columns' captions in nesting order in a
// strip above the header. A header dropped on it groups by its column; a
// caption dragged out of it ungroups, dropped on another caption takes its
// place. With nothing grouped it shows only while a header is dragged, as
// the place to drop it.
class TGroupByBox final : public QWidget {
public:
    explicit TGroupByBox(TcxGridDBTableView *view, QWidget *parent) : QWidget(parent), FView(view)
    {
        setObjectName(QStringLiteral("GroupByBox"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Mid);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        hide();
    }

    QSize sizeHint() const override { return {100, fontMetrics().height() + 14}; }

    void Update(bool dragging = false)
    {
        FColumns = GroupedColumns(*FView);
        setVisible(FView->OptionsView.GroupByBox && (dragging || !FColumns.empty()));
        update();
    }
    // The captions' places, in nesting order.
    QRect ItemRect(int index) const
    {
        int left = 6;
        for (int i = 0; i < index; ++i)
            left += ItemWidth(i) + 12;
        return {left, 4, ItemWidth(index), height() - 8};
    }
    int ItemAt(const QPoint &at) const
    {
        for (int i = 0; i < int(FColumns.size()); ++i)
            if (ItemRect(i).contains(at))
                return i;
        return -1;
    }
    // A header dropped at a point of the strip.
    void DropColumn(TcxGridDBColumn *column, const QPoint &at)
    {
        const int item = ItemAt(at);
        RunBarrier(QStringLiteral("TcxGridDBTableView group"),
                   [&] { Regroup(*FView, column, item >= 0 ? item : int(FColumns.size())); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (FColumns.empty()) {
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Перетащите сюда заголовок столбца, чтобы сгруппировать по нему"));
            return;
        }
        for (int i = 0; i < int(FColumns.size()); ++i) {
            const QRect item = ItemRect(i);
            // Drawn as a header section, joined to the next level by a line.
            QStyleOptionHeader option;
            option.initFrom(this);
            option.rect = item;
            option.text = FColumns[size_t(i)]->Caption();
            option.textAlignment = Qt::AlignCenter;
            style()->drawControl(QStyle::CE_Header, &option, &painter, this);
            if (i + 1 < int(FColumns.size())) {
                painter.setPen(palette().color(QPalette::Dark));
                const int y = item.center().y();
                painter.drawLine(item.right() + 1, y, item.right() + 11, y);
            }
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        FPressed = event->button() == Qt::LeftButton ? ItemAt(event->position().toPoint()) : -1;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int pressed = std::exchange(FPressed, -1);
        if (pressed < 0 || pressed >= int(FColumns.size()) || event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        TcxGridDBColumn *column = FColumns[size_t(pressed)];
        if (!rect().contains(at)) {
            RunBarrier(QStringLiteral("TcxGridDBTableView group"), [&] { Regroup(*FView, column, -1); });
            return;
        }
        const int target = ItemAt(at);
        if (target >= 0 && target != pressed)
            RunBarrier(QStringLiteral("TcxGridDBTableView group"), [&] { Regroup(*FView, column, target); });
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const int item = ItemAt(event->pos());
        if (item < 0)
            return;
        TcxGridDBColumn *column = FColumns[size_t(item)];
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("GroupMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Убрать из группировки"), this, [this, column] {
            RunBarrier(QStringLiteral("TcxGridDBTableView group"), [&] { Regroup(*FView, column, -1); });
        });
        menu->popup(event->globalPos());
    }

private:
    int ItemWidth(int index) const
    {
        return fontMetrics().horizontalAdvance(FColumns[size_t(index)]->Caption()) + 20;
    }

    TcxGridDBTableView *FView;
    std::vector<TcxGridDBColumn *> FColumns; // as last shown
    int FPressed = -1;
};

// ---- header filters ----

// The column header with a filter button at each section's right end, drawn
// while the mouse is over the section; a filtered column's header is tinted
// and carries a funnel instead, whatever set its filter. The button opens
// the list of the column's values; with ColumnFiltering off there is none.
class TFilterHeader final : public QHeaderView {
public:
    static constexpr int ButtonWidth = 14;

    TFilterHeader(TcxGridDBTableView *view, TDataController &controller, TGroupByBox *groupBox, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), FView(view), FController(controller), FGroupBox(groupBox)
    {
        setMouseTracking(true);
    }

    // The header's menu: grouping by the column, when the view has a
    // group-by box.
    void FillMenu(QMenu &menu, int section)
    {
        if (!FView->OptionsView.GroupByBox || section < 0 || section >= FView->ColumnCount())
            return;
        TcxGridDBColumn *column = FView->Columns(section);
        menu.addAction(QStringLiteral("Группировать по этому столбцу"), this, [this, column] {
            RunBarrier(QStringLiteral("TcxGridDBTableView group"), [&] { Regroup(*FView, column, INT_MAX); });
        });
    }

    // The column's field filtered by a header filter.
    bool Filtered(int section) const
    {
        const TcxGridDBColumn *column = section < FView->ColumnCount() ? FView->Columns(section) : nullptr;
        if (!column)
            return false;
        for (const auto &filter : FController.ValueFilters())
            if (filter.FieldName.compare(column->FieldName(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Opens the value list of a column; the menu stays the header's child
    // while shown, so that a person (or a test) picks from it.
    void OpenFilter(int section)
    {
        if (!FView->OptionsCustomize.ColumnFiltering || section >= FView->ColumnCount())
            return;
        const QString fieldName = FView->Columns(section)->FieldName();
        TDataController::TValueFilter current{fieldName, {}, false};
        for (const auto &filter : FController.ValueFilters())
            if (filter.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
                current = filter;
        bool hasEmpty = false;
        QStringList values = FController.DistinctTexts(fieldName, &hasEmpty);
        // Values the filter holds stay on the list to be unchecked.
        for (const QString &text : std::as_const(current.Texts))
            if (!values.contains(text))
                values << text;
        // One list at a time: a list still open (or closing) gives way.
        delete FMenu;
        auto *menu = new QMenu(this);
        FMenu = menu;
        menu->setObjectName(QStringLiteral("FilterMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("(Все)"), this,
                        [this, fieldName] { FController.SetValueFilter(fieldName, {}, false); });
        if (hasEmpty || current.Empty) {
            QAction *empty = menu->addAction(QStringLiteral("(Пустые)"));
            empty->setCheckable(true);
            empty->setChecked(current.Empty);
            connect(empty, &QAction::triggered, this, [this, current](bool checked) {
                FController.SetValueFilter(current.FieldName, current.Texts, checked);
            });
        }
        menu->addSeparator();
        for (const QString &text : std::as_const(values)) {
            QAction *action = menu->addAction(text);
            action->setCheckable(true);
            action->setChecked(current.Texts.contains(text));
            connect(action, &QAction::triggered, this, [this, current, text](bool checked) {
                QStringList texts = current.Texts;
                if (checked)
                    texts << text;
                else
                    texts.removeAll(text);
                FController.SetValueFilter(current.FieldName, texts, current.Empty);
            });
        }
        menu->popup(viewport()->mapToGlobal(QPoint(sectionViewportPosition(section), height())));
    }

protected:
    // The marks go on top of the sections once they are all drawn: the
    // style draws a section over whatever was drawn into its place.
    void paintEvent(QPaintEvent *event) override
    {
        QHeaderView::paintEvent(event);
        QPainter painter(viewport());
        for (int logical = 0; logical < count(); ++logical)
            if (!isSectionHidden(logical))
                PaintMark(&painter,
                          QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height()),
                          logical);
    }
    void PaintMark(QPainter *painter, const QRect &rect, int logicalIndex) const
    {
        // A filter shows on its column, however it was set; the drop-down
        // arrow only where the person may open one.
        const bool filtered = Filtered(logicalIndex);
        if (!filtered && (logicalIndex != FHovered || !FView->OptionsCustomize.ColumnFiltering))
            return;
        const QPoint center(rect.right() - ButtonWidth / 2, rect.center().y());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (filtered) {
            // A filtered column stands out at a glance: its header tinted,
            // a funnel where the drop-down arrow would be.
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlpha(48);
            painter->fillRect(rect.adjusted(1, 1, -1, -1), tint);
            const QPolygon funnel({center + QPoint(-5, -5), center + QPoint(5, -5), center + QPoint(1, 0),
                                   center + QPoint(1, 5), center + QPoint(-1, 4), center + QPoint(-1, 0)});
            painter->setBrush(palette().color(QPalette::Highlight));
            painter->setPen(QPen(palette().color(QPalette::Highlight).darker(130), 1));
            painter->drawPolygon(funnel);
        } else {
            const QPolygon arrow({center + QPoint(-4, -2), center + QPoint(4, -2), center + QPoint(0, 2)});
            painter->setBrush(palette().color(QPalette::ButtonText));
            painter->setPen(Qt::NoPen);
            painter->drawPolygon(arrow);
        }
        painter->restore();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const int section = logicalIndexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && section >= 0 && FView->OptionsCustomize.ColumnFiltering
            && event->position().x()
                   >= sectionViewportPosition(section) + sectionSize(section) - ButtonWidth) {
            RunBarrier(QStringLiteral("TcxGridDBTableView filter"), [&] { OpenFilter(section); });
            return;
        }
        FDragged = event->button() == Qt::LeftButton ? section : -1;
        FPressedAt = event->position().toPoint();
        QHeaderView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        SetHovered(logicalIndexAt(event->position().toPoint()));
        // A header dragged away from its place may be dropped on the group-by box.
        if (FDragged >= 0 && (event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - FPressedAt).manhattanLength() >= QApplication::startDragDistance())
            FGroupBox->Update(true);
        QHeaderView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int dragged = std::exchange(FDragged, -1);
        const QPoint inBox = FGroupBox->mapFromGlobal(viewport()->mapToGlobal(event->position().toPoint()));
        if (dragged >= 0 && dragged < FView->ColumnCount() && FGroupBox->isVisible()
            && FGroupBox->rect().contains(inBox)) {
            // The header's own move ends first, on the section's own place.
            QHeaderView::mouseReleaseEvent(event);
            FGroupBox->DropColumn(FView->Columns(dragged), inBox);
            return;
        }
        QHeaderView::mouseReleaseEvent(event);
        FGroupBox->Update();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Shown as the filter list is: the header's child while open.
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("HeaderMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        FillMenu(*menu, logicalIndexAt(event->pos()));
        if (menu->isEmpty())
            delete menu;
        else
            menu->popup(event->globalPos());
    }
    void leaveEvent(QEvent *event) override
    {
        SetHovered(-1);
        QHeaderView::leaveEvent(event);
    }

private:
    void SetHovered(int section)
    {
        if (section == FHovered)
            return;
        FHovered = section;
        viewport()->update();
    }

    TcxGridDBTableView *FView;
    TDataController &FController;
    TGroupByBox *FGroupBox; // the site's
    int FHovered = -1;
    int FDragged = -1; // the section pressed, while the button is down
    QPoint FPressedAt;
    QPointer<QMenu> FMenu; // the list shown, owned by the header
};

// The bar under a filtered grid: the filter in words and a button that
// takes it away.
class TFilterBar final : public QWidget {
public:
    TFilterBar(TcxGridDBTableView *view, TDataController &controller, QWidget *parent)
        : QWidget(parent), FView(view), FController(controller), FText(new QLabel(this)),
          FClear(new QToolButton(this))
    {
        setObjectName(QStringLiteral("FilterBar"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
        FText->setObjectName(QStringLiteral("FilterText"));
        FClear->setObjectName(QStringLiteral("ClearFilter"));
        FClear->setText(QStringLiteral("×"));
        FClear->setToolTip(QStringLiteral("Снять фильтр"));
        FClear->setAutoRaise(true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 1, 4, 1);
        layout->addWidget(FClear);
        layout->addWidget(FText, 1);
        connect(FClear, &QToolButton::clicked, this, [this] {
            RunBarrier(QStringLiteral("TcxGridDBTableView filter"), [&] { FController.ClearValueFilters(); });
        });
        hide();
    }

    void Update()
    {
        setVisible(!FController.ValueFilters().empty());
        // Captions as the view's columns show them.
        FText->setText(FController.ValueFilterText([this](const QString &fieldName) {
            const TcxGridDBColumn *column = FView->GetColumnByFieldName(fieldName);
            return column ? column->Caption() : QString();
        }));
    }

private:
    TcxGridDBTableView *FView;
    TDataController &FController;
    QLabel *FText;
    QToolButton *FClear;
};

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

    void keyboardSearch(const QString &search) override
    {
        TcxGridDBColumn *column = FView->OptionsBehavior.IncSearchItem;
        if (!FView->OptionsBehavior.IncSearch || !column || !model())
            return;
        const int row = std::max(currentIndex().row(), 0);
        if (currentIndex().column() != column->Index() && row < model()->rowCount())
            setCurrentIndex(model()->index(row, column->Index()));
        QAbstractItemView::keyboardSearch(search);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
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
        if (model() && model()->rowCount() == 0 && !NoDataText().isEmpty()) {
            QPainter painter(viewport());
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(viewport()->rect().adjusted(4, 8, -4, -4), Qt::AlignHCenter | Qt::AlignTop,
                             NoDataText());
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at.y());
        const TDataGroup *group = row >= 0 ? GroupAt(row) : nullptr;
        if (group && event->button() == Qt::LeftButton && ExpandButton(row, group).adjusted(-3, -3, 3, 3).contains(at)) {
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
            painter.fillRect(band, palette().color(colorGroup, current ? QPalette::Highlight : QPalette::Base));
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(band.bottomLeft(), band.bottomRight());
            const QColor text = palette().color(colorGroup, current ? QPalette::HighlightedText : QPalette::Text);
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
            for (int column = 1; column < model->columnCount(); ++column) {
                if (isColumnHidden(column))
                    continue;
                const QString sum = SourceAt(row, column).data().toString();
                if (sum.isEmpty())
                    continue;
                const QRect cell(columnViewportPosition(column), band.top(), columnWidth(column), band.height());
                if (cell.left() >= textLeft + boldMetrics.horizontalAdvance(heading) + 8) {
                    painter.drawText(cell.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, sum);
                    textRight = std::min(textRight, cell.left() - 4);
                } else {
                    heading += QStringLiteral("   %1: %2")
                                   .arg(model->headerData(column, Qt::Horizontal).toString(), sum);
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
        for (int column = 0; column < model->columnCount(); ++column) {
            if (isColumnHidden(column))
                continue;
            const QString sum = model->GroupSummaryData(group, column, Qt::DisplayRole).toString();
            if (sum.isEmpty())
                continue;
            QRect cell(columnViewportPosition(column), band.top(), columnWidth(column), band.height());
            cell.setLeft(std::max(cell.left(), indent));
            painter.drawText(cell.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, sum);
        }
    }

    TcxGridDBTableView *FView;
};

// The footer row under the table: each column's summary under its cell.
class TGridFooter : public QWidget {
public:
    TGridFooter(TcxGridDBTableView *view, QTableView *table, QWidget *parent)
        : QWidget(parent), FView(view), FTable(table)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {100, fontMetrics().height() + 8}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        const QHeaderView *header = FTable->horizontalHeader();
        // The footer lines up with the cells, past the table's frame.
        const int offset = FTable->viewport()->mapTo(FTable, QPoint(0, 0)).x();
        for (int i = 0; i < FView->ColumnCount(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QRect cell(offset + header->sectionViewportPosition(i), 1, header->sectionSize(i),
                             height() - 1);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(cell.topRight(), cell.bottomRight());
            const TcxGridDBColumn *column = FView->Columns(i);
            const QString text = FView->FooterText(column);
            if (text.isEmpty())
                continue;
            const TField *field = column->Field(FView->DataController().DataSet());
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(
                cell.adjusted(4, 0, -4, 0),
                Qt::AlignVCenter | (IsRightAligned(*column, field) ? Qt::AlignRight : Qt::AlignLeft), text);
        }
    }

private:
    TcxGridDBTableView *FView;
    QTableView *FTable;
};

// The table inside a detail row: the detail view's columns and header over
// the detail rows of one master row, read-only, indented under the master
// and as tall as its rows. It follows the detail data set's changes.
class TDetailTable : public QWidget {
public:
    // Rows beyond this many scroll inside the detail row.
    static constexpr int MostRows = 10;

    TDetailTable(TcxGridDBTableView *master, TcxGridDBTableView *detail, int masterRow)
        : FColumns(detail), FModel(new TDataSetModel(nullptr, this)), FTable(new QTableView(this))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(GroupRowIndent + 4, 1, 2, 3);
        layout->addWidget(FTable);
        FModel->SetColumns(&FColumns);
        // The detail rows whose key holds the master row's key.
        QVariant key;
        const TdxMemData *masterData = master->DataController().DataSet();
        if (const TField *field =
                masterData ? masterData->FindField(detail->DataController().MasterKeyFieldNames()) : nullptr;
            field && masterRow >= 0)
            key = masterData->RowValue(masterRow, *field);
        FModel->Controller().SetFilter(
            [key, name = detail->DataController().DetailKeyFieldNames()](const TdxMemData &dataSet, int row) {
                const TField *field = dataSet.FindField(name);
                return field && KeysMatch(key, dataSet.RowValue(row, *field));
            });
        FModel->SetDataSet(detail->DataController().DataSet());
        FTable->setModel(FModel);
        FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        FTable->setSelectionMode(QAbstractItemView::SingleSelection);
        FTable->setFocusPolicy(Qt::ClickFocus);
        FTable->verticalHeader()->hide();
        FTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Compact rows of one line, as the master's, all of one known height.
        FTable->verticalHeader()->setMinimumSectionSize(0);
        FTable->verticalHeader()->setDefaultSectionSize(FTable->fontMetrics().height() + 5);
        FTable->horizontalHeader()->setHighlightSections(false);
        FTable->horizontalHeader()->setStretchLastSection(true);
        for (int i = 0; i < detail->ColumnCount(); ++i) {
            FTable->setColumnHidden(i, !detail->Columns(i)->Visible());
            FTable->setColumnWidth(i, detail->Columns(i)->Width());
        }
        // Up to MostRows rows the table is as tall as its rows: no scroll bar
        // then takes their room.
        const auto fitScrollBar = [this] {
            FTable->setVerticalScrollBarPolicy(FModel->rowCount() > MostRows ? Qt::ScrollBarAsNeeded
                                                                             : Qt::ScrollBarAlwaysOff);
        };
        fitScrollBar();
        const auto changed = [this, fitScrollBar] {
            fitScrollBar();
            if (OnHeightChanged)
                OnHeightChanged();
        };
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(FModel, signal, this, changed);
        connect(FModel, &QAbstractItemModel::modelReset, this, changed);
    }

    // Told when the number of rows, and so the height, changed.
    std::function<void()> OnHeightChanged;

    QTableView *Table() const { return FTable; }
    // The master table sizes a row to its cells' hints, this one's too,
    // where its rows take their heights from their contents.
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), Height()}; }
    int Height() const
    {
        const QMargins margins = layout()->contentsMargins();
        const int rows = std::clamp(FModel->rowCount(), 1, MostRows);
        // Two pixels more for the header's bottom line, which its hint leaves out.
        return margins.top() + margins.bottom() + 2 * FTable->frameWidth() + 2
               + FTable->horizontalHeader()->sizeHint().height()
               + rows * FTable->verticalHeader()->defaultSectionSize();
    }

private:
    TGridColumns FColumns;
    TDataSetModel *FModel;
    QTableView *FTable;
};

class TGridSite : public QWidget {
public:
    // The rows a column's best fit looks at, those in view first.
    static constexpr int BestFitRows = 100;

    explicit TGridSite(TcxGridDBTableView *view)
        : FView(view), FColumns(view), FModel(new TDataSetModel(nullptr, this)),
          FRows(new TDetailRowsModel(this)), FBandHeader(new QLabel(this)),
          FGroupBox(new TGroupByBox(view, this)), FTable(new TGridTable(view, this)),
          FFilterBar(new TFilterBar(view, FModel->Controller(), this)),
          FFooter(new TGridFooter(view, FTable, this))
    {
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
        connect(FTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) { FocusedRowChanged(current); });
        connect(FModel, &TDataSetModel::CurrentRowChanged, this, [this] { SyncCurrentRow(); });
        connect(FModel, &QAbstractItemModel::modelReset, this, [this] { SyncCurrentRow(); });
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
        if (!detail) {
            FRows->CollapseAll();
            if (!FDetailSpans)
                return;
        }
        FTable->clearSpans();
        FDetailSpans = false;
        for (const int row : FRows->DetailRows()) {
            const QModelIndex index = FRows->index(row, 0);
            if (FRows->columnCount() > 1) {
                FTable->setSpan(row, 0, 1, FRows->columnCount());
                FDetailSpans = true;
            }
            auto *table = dynamic_cast<TDetailTable *>(FTable->indexWidget(index));
            if (!table) {
                table = new TDetailTable(FView, detail, FModel->RowOf(FRows->MasterOf(index)));
                FTable->setIndexWidget(index, table);
                table->OnHeightChanged = [this, table] {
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
        FModel->ColumnsChanged();
        ApplyOptions();
        ApplySort();
        ApplyGroups();
        FGroupBox->Update();
        ApplyHeader();
        SyncCurrentRow();
        FFooter->update();
    }

    void SetDataSet(TdxMemData *dataSet)
    {
        if (dataSet != FModel->DataSet())
            FModel->SetDataSet(dataSet);
    }

    void ApplyBestFit(TcxGridDBColumn *only)
    {
        FApplying = true;
        for (int i = 0; i < FView->ColumnCount(); ++i) {
            TcxGridDBColumn *column = FView->Columns(i);
            if ((only && column != only) || !column->Visible())
                continue;
            FTable->resizeColumnToContents(i);
            int width = FTable->horizontalHeader()->sectionSize(i);
            const QString footer = FView->FooterVisible() ? FView->FooterText(column) : QString();
            if (!footer.isEmpty())
                width = std::max(width, FFooter->fontMetrics().horizontalAdvance(footer) + 12);
            column->FWidth = width;
        }
        FApplying = false;
        ApplyHeader();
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
        FTable->verticalHeader()->setSectionResizeMode(options.CellAutoHeight ? QHeaderView::ResizeToContents
                                                                              : QHeaderView::Fixed);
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
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TcxGridDBColumn *a, const TcxGridDBColumn *b) {
                             return unsigned(a->SortIndex()) < unsigned(b->SortIndex()); // -1 last
                         });
        std::vector<TDataController::TSortField> fields;
        for (const TcxGridDBColumn *column : sorted)
            fields.push_back({column->FieldName(), column->SortOrder() == soDescending});
        const auto &current = Controller().SortFields();
        const bool same = current.size() == fields.size()
                          && std::equal(current.begin(), current.end(), fields.begin(), [](auto &a, auto &b) {
                                 return a.FieldName == b.FieldName && a.Descending == b.Descending;
                             });
        if (!same)
            Controller().SetSortFields(fields);
        QHeaderView *header = FTable->horizontalHeader();
        if (!sorted.empty()) {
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
        FModel->SetFlatFooters(footers == gfAlwaysVisible        ? TDataSetModel::ffAlways
                               : footers == gfVisibleWhenExpanded ? TDataSetModel::ffWhenExpanded
                                                                  : TDataSetModel::ffNone);
        if (fields != Controller().GroupFields())
            Controller().SetGroupFields(fields);
    }

    void ApplyGroupSummaries()
    {
        TcxDataSummaryItems &items = FView->DataController().DefaultGroupSummaryItems();
        TDataController &controller = Controller();
        bool same = items.Count() == controller.GroupSummaryCount();
        for (int i = 0; same && i < items.Count(); ++i)
            same = controller.GroupSummaryFieldName(i) == SummaryFieldName(items.Items(i))
                   && controller.GroupSummaryKind(i) == items.Items(i).Kind;
        if (same)
            return;
        controller.ClearGroupSummaries();
        for (int i = 0; i < items.Count(); ++i)
            controller.AddGroupSummary(SummaryFieldName(items.Items(i)), items.Items(i).Kind);
        FTable->viewport()->update();
    }

    static QString SummaryFieldName(const TcxGridDBTableSummaryItem &item)
    {
        return item.FieldName.isEmpty() && item.Column ? item.Column->FieldName() : item.FieldName;
    }

    void ApplyHeader()
    {
        FApplying = true;
        QHeaderView *header = FTable->horizontalHeader();
        int total = 0;
        for (int i = 0; i < FView->ColumnCount(); ++i) {
            const TcxGridDBColumn *column = FView->Columns(i);
            // A grouped column leaves the header: its value heads the groups.
            FTable->setColumnHidden(i, !Shown(*column));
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
            const int width = fit ? int(std::lround(double(std::max(column->Width(), 1)) * available / total))
                                  : column->Width();
            header->resizeSection(i, width);
            used += width;
            lastVisible = i;
        }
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
        const TcxDataSortOrder next = clicked->SortOrder() == soAscending ? soDescending : soAscending;
        FView->BeginUpdate();
        if (!add)
            for (int i = 0; i < FView->ColumnCount(); ++i)
                if (FView->Columns(i) != clicked)
                    FView->Columns(i)->SetSortOrder(soNone);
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
        const int row = FModel->RowOf(FRows->mapToSource(current));
        if (row < 0 || row == dataSet->CurrentRow())
            return;
        // A data set that refuses to leave its record gets the focus back.
        FSyncing = true;
        MoveDataSetTo(*dataSet, row, QStringLiteral("TcxGridDBTableView"));
        FSyncing = false;
        SyncCurrentRow();
    }

    void SyncCurrentRow()
    {
        TdxMemData *dataSet = FModel->DataSet();
        if (FSyncing || !dataSet || !dataSet->Active())
            return;
        const int column =
            std::clamp(FTable->currentIndex().column(), 0, std::max(FModel->columnCount() - 1, 0));
        QModelIndex index = FModel->IndexOfRow(dataSet->CurrentRow(), column);
        // A record in a closed group is marked by the group's heading.
        for (const TDataGroup *group = FModel->Controller().GroupOfRow(dataSet->CurrentRow());
             !index.isValid() && group; group = group->Parent())
            index = FModel->IndexOfGroup(group, column);
        index = FRows->mapFromSource(index);
        FSyncing = true;
        if (index.isValid()) {
            FTable->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                 | QItemSelectionModel::Rows);
        } else {
            FTable->selectionModel()->clearCurrentIndex();
        }
        FSyncing = false;
        FTable->verticalHeader()->viewport()->update();
    }

    TcxGridDBTableView *FView;
    TGridColumns FColumns;
    TDataSetModel *FModel;
    TDetailRowsModel *FRows;
    bool FDetailSpans = false;
    QLabel *FBandHeader;
    TGroupByBox *FGroupBox;
    TGridTable *FTable;
    // The bar comes before the footer among the site's children, the footer
    // staying the last.
    TFilterBar *FFilterBar;
    TGridFooter *FFooter;
    bool FApplying = false;
    bool FSyncing = false;
};

TcxGridDBTableSummaryItem &TcxDataSummaryItems::Add()
{
    FItems.push_back(std::make_unique<TcxGridDBTableSummaryItem>());
    return *FItems.back();
}

QString GridNoDataText()
{
    return NoDataText();
}

void SetGridNoDataText(const QString &text)
{
    NoDataText() = text;
}

void TcxDataSummaryItems::RemoveColumn(const TcxGridDBColumn *column)
{
    for (auto &item : FItems)
        if (item->Column == column)
            item->Column = nullptr;
}

void TcxGridDBDataController::SetDataSource(TDataSource *dataSource)
{
    if (dataSource == FDataSource)
        return;
    QObject::disconnect(FDataSourceConnection);
    FDataSource = dataSource;
    if (dataSource)
        FDataSourceConnection = QObject::connect(dataSource, &TDataSource::DataSetChanged, FView,
                                                 [this] { FView->DataSetChanged(); });
    FView->DataSetChanged();
}

void TcxGridDBDataController::SetMasterKeyFieldNames(const QString &names)
{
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
            items.push_back({&each, name, each.Kind, -1});
        }
    // A column's footer and group items count the same: each summary goes
    // over the rows once, and its values are kept once.
    int summaries = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        for (size_t j = 0; j < i && items[i].Summary < 0; ++j)
            if (items[j].FieldName == items[i].FieldName && items[j].Kind == items[i].Kind)
                items[i].Summary = items[j].Summary;
        if (items[i].Summary < 0)
            items[i].Summary = summaries++;
    }
    TDataController &controller = FView->FSite->Controller();
    if (items != FRegistered) {
        controller.ClearSummaries();
        int added = 0;
        for (const TRegisteredSummary &each : items)
            if (each.Summary == added) {
                controller.AddSummary(each.FieldName, each.Kind);
                ++added;
            }
        FRegistered = items;
    }
    for (const TRegisteredSummary &each : FRegistered)
        if (each.Item == &item)
            return controller.SummaryValue(each.Summary);
    return {};
}

QString TcxGridDBDataController::SummaryText(const TcxGridDBTableSummaryItem &item) const
{
    const QVariant value = SummaryValue(item);
    return value.isNull() ? QString() : FormatFloat(item.Format, value.toDouble());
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
    FGroupIndex = std::max(index, -1);
    FView->Changed();
}

void TcxGridDBColumn::SetSortIndex(int index)
{
    FSortIndex = std::max(index, -1);
    FView->Changed();
}

void TcxGridDBColumn::SetSortOrder(TcxDataSortOrder order)
{
    FSortOrder = order;
    if (order == soNone)
        FSortIndex = -1;
    FView->Changed();
}

void TcxGridDBColumn::SetProperties(TcxCustomEditProperties *properties)
{
    FProperties.reset(properties);
    if (properties)
        QObject::connect(properties, &TcxCustomEditProperties::Changed, FView, [this] { FView->Changed(); });
    FView->Changed();
}

QString TcxGridDBColumn::DisplayText(const QVariant &value, const TField *field, int row) const
{
    if (value.isNull())
        return {};
    if (auto *lookup = qobject_cast<TcxLookupComboBoxProperties *>(FProperties.get()))
        return lookup->LookupText(value);
    if (auto *currency = qobject_cast<TcxCurrencyEditProperties *>(FProperties.get())) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            return FormatFloat(currency->DisplayFormat(), number);
    }
    TdxMemData *dataSet = FView->DataController().DataSet();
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
    FColumns.push_back(std::unique_ptr<TcxGridDBColumn>(new TcxGridDBColumn(this)));
    Changed();
    return FColumns.back().get();
}

void TcxGridDBTableView::DeleteColumn(TcxGridDBColumn *column)
{
    const int index = column ? column->Index() : -1;
    if (index < 0)
        return;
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
    FColumns.insert(FColumns.begin() + index, std::move(moved));
    Changed();
}

void TcxGridDBTableView::BeginUpdate()
{
    ++FUpdateCount;
}

void TcxGridDBTableView::EndUpdate()
{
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
    for (int i = 0; i < FLevel->Count(); ++i)
        if (FLevel->Items(i)->ShownInMasterRows() && FLevel->Items(i)->GridView())
            return FLevel->Items(i)->GridView();
    return nullptr;
}

void TcxGridDBTableView::SetRowExpanded(int dataRow, bool expanded)
{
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
        if (FDetailFiltered)
            ApplyFilters();
        FDetailFiltered = false;
        return;
    }
    FDetailFiltered = true;
    const QPointer<TdxMemData> guarded = masterData;
    const auto refilter = [this, guarded, masterKey, detailKey] {
        QVariant key;
        if (guarded && guarded->Active() && guarded->CurrentRow() >= 0)
            if (const TField *field = guarded->FindField(masterKey))
                key = guarded->RowValue(guarded->CurrentRow(), *field);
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
    if (FFilterField.isEmpty()) {
        FSite->Controller().SetFilter(FDetailFilter);
        return;
    }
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
    return captions.join(QStringLiteral(" | "));
}

void TcxGridDBTableView::ApplyBestFit(TcxGridDBColumn *column)
{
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

std::vector<int> TcxGridDBTableView::ShownRows() const
{
    const TDataController &controller = FSite->Controller();
    std::vector<int> rows;
    rows.reserve(size_t(controller.RowCount()));
    for (int position = 0; position < controller.RowCount(); ++position)
        rows.push_back(controller.DataRow(position));
    return rows;
}

std::vector<int> TcxGridDBTableView::SelectedRows() const
{
    QModelIndexList selected = Table()->selectionModel()->selectedRows();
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
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).Column == column && items.Items(i).Position == spFooter)
            return controller.SummaryText(items.Items(i));
    return {};
}

bool TcxGridDBTableView::FooterVisible() const
{
    return OptionsView.Footer;
}

TcxGridLevel::~TcxGridLevel()
{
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
    if (FGridView)
        FGridView->FLevel = nullptr;
    if (view && view->FLevel)
        view->FLevel->FGridView = nullptr;
    FGridView = view;
    if (view) {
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
    return FFocusedView ? FFocusedView.data() : ActiveView();
}

void TcxGrid::SetFocusedView(TcxGridDBTableView *view)
{
    FFocusedView = view;
}

void TcxGrid::ShowActiveView()
{
    // The first top level's view, then the views of the levels below it,
    // each level's before its own levels'.
    std::vector<TcxGridDBTableView *> shown;
    // A level shown in its master's rows has no grid of its own, nor have
    // the levels under it.
    const std::function<void(TcxGridLevel *)> collect = [&](TcxGridLevel *level) {
        if (!level->GridView() || level->ShownInMasterRows())
            return;
        shown.push_back(level->GridView());
        for (int i = 0; i < level->Count(); ++i)
            collect(level->Items(i));
    };
    if (FRoot.Count() > 0)
        collect(FRoot.Items(0));
    auto *box = static_cast<QVBoxLayout *>(layout());
    for (TcxGridDBTableView *view : FViews)
        if (std::find(shown.begin(), shown.end(), view) == shown.end()) {
            box->removeWidget(view->Site());
            view->Site()->hide();
        }
    for (TcxGridDBTableView *view : shown)
        view->FSite->LayDetailRows();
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
}

} // namespace vorn

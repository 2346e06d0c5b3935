// The editor of a grid's lookup cells and of its cells typed into. Private to the grid.
#pragma once

#include "CellEditor.h"
#include "CxEditors.h"
#include "CxMRUEdit.h"
#include "DataSetModel.h"
#include "DetailRowsModel.h"
#include "EventBarrier.h"
#include "Grid.h"
#include "GridParts_p.h"
#include "LookupComboBox.h"
#include "UiPort.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <QtMath>

#include <optional>

namespace vorn {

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
        if (!lookup) {
            if (QWidget *text = TextEditor(parent, index))
                return text;
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
        // The lookup's own drop-down, which reads the list where it is.
        auto *list = new TcxLookupComboBox;
        list->setParent(parent);
        list->Properties()->SetListSource(lookup->ListSource());
        list->Properties()->SetKeyFieldNames(lookup->KeyFieldNames());
        list->Properties()->SetListFieldNames(lookup->ListFieldNames());
        // The column's drop-down is dropped as the column asks: one as wide
        // as its lines, not the cell's width, shows a long name whole.
        list->Properties()->SetDropDownAutoSize(lookup->DropDownAutoSize());
        list->Properties()->SetDropDownSizeable(lookup->DropDownSizeable());
        list->Properties()->SetDropDownWidth(lookup->DropDownWidth());
        list->Properties()->SetDropDownRows(lookup->DropDownRows());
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
        const QSize hint = CellHint(option, index);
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
                    Refuse(*line, error);
                    return;
                }
                // A validating column may have taken the value itself; the
                // same value again would only open the row for editing.
                if (index.data(Qt::EditRole).toString() == line->text())
                    return;
            }
            return QStyledItemDelegate::setModelData(editor, model, index);
        }
        if (list->currentIndex() < 0)
            return;
        // A choice posted at once is taken again by a save or a close: the
        // same key again would only open the row for editing.
        const QVariant key = lookup->RecordKey(list->currentIndex());
        if (index.data(Qt::EditRole) != key)
            model->setData(index, key, Qt::EditRole);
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
        const QString viewName =
            FView->Name().isEmpty() ? QStringLiteral("TcxGridDBTableView") : FView->Name();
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
        if (KeepsCellEditorOpen(object, event))
            return false;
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
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab
                || key == Qt::Key_Backtab) {
                QString error;
                if (!Accepts(FEditing, line->text(), &error)) {
                    Refuse(*line, error);
                    return true;
                }
                // Accepted once: the commit that follows writes it.
                FAccepted = line->text();
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Tells why the column refuses the text. A cell's own editor tells it
    // once the key or commit is done with it; a box from inside them would
    // have the view close the editor under them.
    static void Refuse(QLineEdit &line, const QString &error)
    {
        if (auto *cell = qobject_cast<TCellTextEdit *>(&line))
            cell->RefuseLater(error, QString());
        else
            UiPort().MessageBox(error, QString(), MB_OK | MB_ICONERROR);
    }

    // A cell of one line of plain text measures as the style lays it out,
    // without laying it out: its text's advance and the style's margins,
    // and the height a line of its font takes. Fitting a list's columns to
    // a hundred rows took longer than the rest of opening it.
    QSize CellHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        constexpr auto laidOut = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDecoration
                                 | QStyleOptionViewItem::HasCheckIndicator;
        if ((cell.features & laidOut) || !(cell.features & QStyleOptionViewItem::HasDisplay)
            || cell.text.contains(u'\n') || cell.text.contains(QChar::LineSeparator)
            || index.data(Qt::SizeHintRole).isValid())
            return QStyledItemDelegate::sizeHint(option, index);
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        if (FLineHeight < 0 || FLineFont != cell.font || FLineStyle != style) {
            QStyleOptionViewItem line = cell;
            line.text = QStringLiteral("Ag");
            FLineHeight = style->sizeFromContents(QStyle::CT_ItemViewItem, &line, QSize(), widget).height();
            FLineFont = cell.font;
            FLineStyle = style;
        }
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, widget) + 1;
        return {qCeil(QFontMetricsF(cell.font).horizontalAdvance(cell.text)) + 2 * margin, FLineHeight};
    }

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

    // A text cell typed into keeps what its field keeps, as the record
    // form's editor of the field does.
    QWidget *TextEditor(QWidget *parent, const QModelIndex &index) const
    {
        TdxMemData *dataSet = FView->DataController().DataSet();
        if (!dataSet || !index.isValid() || index.column() >= FView->ColumnCount())
            return nullptr;
        TcxGridDBColumn *column = FView->Columns(index.column());
        TField *field = column->Field(dataSet);
        if (!TypedInPlace(*FView, index.column(), field))
            return nullptr;
        TCellTextEdit *edit = NewCellTextEditor(
            parent, *field, column->Caption().isEmpty() ? field->DisplayLabel() : column->Caption());
        if (const auto *text = qobject_cast<TcxTextEditProperties *>(column->Properties()); edit && text)
            edit->Properties()->SetCharCase(text->CharCase());
        if (const auto *recent = qobject_cast<TcxMRUEditProperties *>(column->Properties()); edit && recent)
            edit->SetOfferedValues(recent->LookupItems());
        return edit;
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
    // The height of a line of plain text, for the font and style it was
    // measured in.
    mutable int FLineHeight = -1;
    mutable QFont FLineFont;
    mutable const QStyle *FLineStyle = nullptr;
};

} // namespace vorn

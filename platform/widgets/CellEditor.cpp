#include "CellEditor.h"

#include "DataSetModel.h"
#include "EventBarrier.h"
#include "Field.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "UiPort.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace vorn {

void TCellTextEdit::SetOfferedValues(const QStringList &values)
{
    auto *offered = new QCompleter(values, this);
    offered->setCaseSensitivity(Qt::CaseInsensitive);
    // The whole list drops down, whatever the cell holds already.
    offered->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    setCompleter(offered);
}

void TCellTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool dropDown = (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier)
                          || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier);
    if (dropDown && completer()) {
        completer()->setCompletionPrefix(QString());
        completer()->complete();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        TcxTextEdit::keyPressEvent(event);
    }
}

bool TCellTextEdit::focusNextPrevChild(bool next)
{
    return QLineEdit::focusNextPrevChild(next);
}

void TCellTextEdit::RefuseInput(const QString &why)
{
    RefuseLater(why, GetLangText(QStringLiteral("limitation")));
}

void TCellTextEdit::RefuseLater(const QString &why, const QString &caption)
{
    FRefusing = true;
    const QPointer<TCellTextEdit> self(this);
    // The application's, not the editor's: a refusal is told even when its
    // editor is gone meanwhile (its form closed, the program ending).
    QTimer::singleShot(0, QCoreApplication::instance(), [self, why, caption] {
        UiPort().MessageBox(why, caption, MB_OK | MB_ICONERROR);
        if (!self)
            return;
        self->FRefusing = false;
        if (self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

bool KeepsCellEditorOpen(const QObject *editor, const QEvent *event)
{
    const auto *cell = qobject_cast<const TCellTextEdit *>(editor);
    return cell && cell->Refusing() && event->type() == QEvent::FocusOut;
}

namespace {

// The data set whose rows the list shows, under the models that group or
// nest them; null for a list of something else.
TdxMemData *ListedDataSet(const QAbstractItemView &view)
{
    const QAbstractItemModel *model = view.model();
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    const auto *rows = qobject_cast<const TDataSetModel *>(model);
    return rows ? rows->DataSet() : nullptr;
}

// The editor open on the list's current cell; a widget the list shows in a
// row for good (a detail table) is none. The list tells the two apart by
// their kind only: it says an editor opened by typing is "persistent" too.
QWidget *OpenCellEditor(const QAbstractItemView &view)
{
    const QModelIndex current = view.currentIndex();
    QWidget *editor = current.isValid() ? view.indexWidget(current) : nullptr;
    return qobject_cast<QLineEdit *>(editor) || qobject_cast<QComboBox *>(editor)
                   || qobject_cast<QAbstractSpinBox *>(editor)
               ? editor
               : nullptr;
}

} // namespace

bool PostCellEditors(QWidget *root)
{
    if (!root)
        return true;
    QList<QAbstractItemView *> views = root->findChildren<QAbstractItemView *>();
    if (auto *list = qobject_cast<QAbstractItemView *>(root))
        views.prepend(list);
    for (QAbstractItemView *view : views) {
        QWidget *editor = OpenCellEditor(*view);
        if (!editor)
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(editor);
            line && line->completer() && line->completer()->popup()->isVisible())
            line->completer()->popup()->hide();
        // The list's own way of taking an editor's value, as the focus
        // leaving it would.
        QAbstractItemDelegate *delegate = view->itemDelegateForIndex(view->currentIndex());
        emit delegate->commitData(editor);
        if (const auto *cell = qobject_cast<TCellTextEdit *>(editor); cell && cell->Refusing())
            return false;
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        TdxMemData *rows = ListedDataSet(*view);
        if (rows && (rows->State() == dsEdit || rows->State() == dsInsert)
            && !RunBarrier(view->objectName(), [rows] { rows->Post(); }))
            return false;
    }
    return true;
}

TCellTextEdit *NewCellTextEditor(QWidget *parent, const TField &field, const QString &caption)
{
    // A memo's text keeps its lines, which a one-line editor would join.
    if (field.TypeInfo().Kind != TValueKind::String)
        return nullptr;
    auto *edit = new TCellTextEdit;
    edit->setParent(parent);
    edit->setFrame(false);
    TcxTextEditProperties *properties = edit->Properties();
    properties->SetMaxLength(field.Size());
    // The data set keeps a one-byte string field as Windows-1251 text.
    properties->SetAnsiText(field.TypeInfo().CharBytes == 1);
    properties->SetFieldCaption(caption);
    return edit;
}

} // namespace vorn

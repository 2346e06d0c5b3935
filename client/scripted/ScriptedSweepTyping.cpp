// The sweep's typing pass: in each form it reaches, what a field cannot
// keep is pasted into one editor of each kind and into a cell of each list
// that takes typing; the box that tells of it is answered, and what the
// field held before must still be there.
#include "ScriptedSweep.h"

#include "ScriptedInput.h"

#include "CellEditor.h"
#include "CxEditors.h"
#include "Form.h"
#include "Grid.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "TreeList.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeView>

#include <memory>

namespace vorn {
namespace {

using namespace scripted;

const QString LogSource = QStringLiteral("TScriptedSweep");

// What a text editor cannot keep: one character past its size (typed into
// a cell, pasted elsewhere), else an emoji where it keeps 8-bit text; empty
// when it keeps anything.
QString TooMuchFor(const TcxTextEditProperties &properties)
{
    if (properties.MaxLength() > 0)
        return QString(properties.MaxLength() + 1, u'Ж');
    if (properties.AnsiText())
        return QString::fromUtf8("😀");
    return {};
}

// Ctrl+V with the text on the clipboard, over what the editor has selected.
void Paste(QWidget &editor, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    const QPointer<QWidget> alive(&editor);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QCoreApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    if (alive)
        QCoreApplication::sendEvent(&editor, &release);
}

// The editors of the form a person types into, one of each kind: a
// one-line text, a long text, a number, a date, a drop-down; each with
// what it cannot keep.
struct TTypedEditor {
    const char *Kind;
    QPointer<QWidget> Widget;
    TcxCustomEdit *Edit; // not owned
    QString Value;
    // A drop-down tells of nothing: it only must keep its choice.
    bool Told = true;
};

bool TakesTyping(const TcxCustomEdit &edit, const QWidget *widget)
{
    const auto *line = qobject_cast<const QLineEdit *>(widget);
    return widget && widget->isVisible() && widget->isEnabled() && !edit.Properties()->ReadOnly()
           && (!line || (!line->isReadOnly() && line->echoMode() == QLineEdit::Normal));
}

std::vector<TTypedEditor> EditorsToType(const TForm &form)
{
    std::vector<TTypedEditor> found;
    const auto take = [&found](const char *kind, TcxCustomEdit *edit, QWidget *widget, const QString &value,
                               bool told = true) {
        for (const TTypedEditor &each : found)
            if (qstrcmp(each.Kind, kind) == 0)
                return;
        if (!value.isEmpty() && TakesTyping(*edit, widget))
            found.push_back({kind, widget, edit, value, told});
    };
    for (TComponent *component : ComponentsOf(form)) {
        if (auto *memo = dynamic_cast<TcxMemo *>(component)) {
            take("long text", memo, memo, TooMuchFor(*memo->Properties()));
        } else if (auto *date = dynamic_cast<TcxDateEdit *>(component)) {
            take("date", date, date, QStringLiteral("1a"));
        } else if (dynamic_cast<TcxCurrencyEdit *>(component) || dynamic_cast<TcxSpinEdit *>(component)) {
            auto *number = dynamic_cast<TcxCustomLineEdit *>(component);
            take("number", number, number, QStringLiteral("-1e5xyz"));
        } else if (auto *text = dynamic_cast<TcxTextEdit *>(component)) {
            take("one-line text", text, text, TooMuchFor(*text->Properties()));
        } else if (auto *list = dynamic_cast<TcxLookupComboBox *>(component)) {
            take("drop-down", list, list, QString::fromUtf8("😀"), false);
        }
    }
    return found;
}

// The lists of the form whose cells open an editor on F2, with the first
// cell of a shown column that does.
struct TTypedList {
    QPointer<QAbstractItemView> View;
    QPersistentModelIndex Cell;
};

bool ColumnHidden(const QAbstractItemView &view, int column)
{
    if (const auto *table = qobject_cast<const QTableView *>(&view))
        return table->isColumnHidden(column);
    if (const auto *tree = qobject_cast<const QTreeView *>(&view))
        return tree->isColumnHidden(column);
    return false;
}

std::vector<TTypedList> ListsToType(const TForm &form)
{
    std::vector<QAbstractItemView *> views;
    for (TComponent *component : ComponentsOf(form)) {
        if (auto *tree = dynamic_cast<TcxDBTreeList *>(component))
            views.push_back(tree);
        else if (auto *grid = dynamic_cast<TcxGrid *>(component); grid && grid->ActiveView())
            views.push_back(grid->ActiveView()->Table());
    }
    std::vector<TTypedList> found;
    for (QAbstractItemView *view : views) {
        QAbstractItemModel *rows = view ? view->model() : nullptr;
        if (!rows || !view->isVisible() || !view->isEnabled() || rows->rowCount() == 0
            || !(view->editTriggers() & QAbstractItemView::EditKeyPressed))
            continue;
        for (int column = 0; column < rows->columnCount(); ++column) {
            const QModelIndex cell = rows->index(0, column);
            if (!ColumnHidden(*view, column) && (cell.flags() & Qt::ItemIsEditable)) {
                found.push_back({view, cell});
                break;
            }
        }
    }
    return found;
}

} // namespace

void TScriptedSweep::QueueTyping(QPointer<TForm> form)
{
    FMoves.push_back({QStringLiteral("type-refused"), [this, form]() -> QString {
                          return form ? TypeRefused(*form) : QStringLiteral("the form closed");
                      }});
    FMoves.push_back({QStringLiteral("type-refused-cells"), [this, form]() -> QString {
                          if (form)
                              for (const TTypedList &list : ListsToType(*form))
                                  QueueCellTyping(form, list.View, list.Cell);
                          return {};
                      }});
}

QString TScriptedSweep::TypeRefused(TForm &form)
{
    const QPointer<TForm> alive(&form);
    for (const TTypedEditor &editor : EditorsToType(form)) {
        if (!alive)
            return QStringLiteral("the form closed as a refused text was put into it");
        if (!editor.Widget)
            continue;
        // The text as the editor shows it with the focus (a number in full).
        editor.Widget->setFocus(Qt::MouseFocusReason);
        if (auto *line = qobject_cast<QLineEdit *>(editor.Widget.data()))
            line->selectAll();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor.Widget.data()))
            plain->selectAll();
        const QString text = editor.Edit->Text();
        const QVariant value = editor.Edit->EditValue();
        const int boxes = FMoveBoxes;
        WriteLog(LogSource,
                 QStringLiteral("The sweep pastes what it cannot keep into the %1 %2")
                     .arg(QLatin1String(editor.Kind), editor.Edit->Name()),
                 llInfo);
        Paste(*editor.Widget, editor.Value);
        const QString field = QStringLiteral("%1 %2").arg(QLatin1String(editor.Kind), editor.Edit->Name());
        if (!editor.Widget) {
            Fault(QStringLiteral("type-refused"),
                  QStringLiteral("the %1 is gone after its refusal").arg(field));
            continue;
        }
        Line({QStringLiteral("typed"), QString::number(FItem), field});
        if (editor.Told && FMoveBoxes == boxes)
            Fault(QStringLiteral("type-refused"),
                  QStringLiteral("the %1 takes %2 characters it cannot keep without a word")
                      .arg(field)
                      .arg(editor.Value.size()));
        if (editor.Edit->Text() != text || !SameEditValue(editor.Edit->EditValue(), value))
            Fault(QStringLiteral("type-refused"),
                  QStringLiteral("the %1 shows \"%2\" for \"%3\" after its refusal")
                      .arg(field, editor.Edit->Text(), text));
    }
    return {};
}

void TScriptedSweep::QueueCellTyping(QPointer<TForm> form, QPointer<QAbstractItemView> view,
                                     QPersistentModelIndex cell)
{
    // What the cell held, and what its editor showed, before the paste.
    struct TBefore {
        QVariant Value;
        QString Text;
        QPointer<TCellTextEdit> Editor;
        bool Pasted = false;
    };
    auto before = std::make_shared<TBefore>();
    // The list by the first name on its way up: a grid's table has none.
    QString list;
    for (QWidget *named = view; named && list.isEmpty(); named = named->parentWidget())
        list = named->objectName();
    const QString move = QStringLiteral("type-refused-cell");
    FMoves.push_back(
        {move,
         [this, form, view, cell, before, list]() -> QString {
             if (!form || !view || !cell.isValid())
                 return QStringLiteral("the list %1 closed").arg(list);
             // Keys go to the active window, which a box closed before may
             // not have handed back (no window manager here): the person
             // clicks into it first.
             if (!view->window()->isActiveWindow()) {
                 view->window()->activateWindow();
                 QCoreApplication::processEvents();
             }
             view->setFocus(Qt::MouseFocusReason);
             view->setCurrentIndex(cell);
             PressKey(*view, Qt::Key_F2);
             auto *editor = qobject_cast<TCellTextEdit *>(view->indexWidget(cell));
             const QString value = editor ? TooMuchFor(*editor->Properties()) : QString();
             if (value.isEmpty()) {
                 Note(QStringLiteral("a cell of %1 keeps whatever is typed").arg(list));
                 if (QWidget *open = view->indexWidget(cell))
                     PressKey(*open, Qt::Key_Escape);
                 return {};
             }
             before->Value = cell.data(Qt::EditRole);
             before->Editor = editor;
             before->Pasted = true;
             editor->selectAll();
             // A text too long is typed key by key, as a person types past
             // the end; what the keys before the refused one typed stays.
             if (editor->Properties()->MaxLength() > 0) {
                 before->Text = value.chopped(1);
                 WriteLog(LogSource, "The sweep types past the end of a cell of " + list, llInfo);
                 TypeKeys(*editor, value);
             } else {
                 before->Text = editor->text();
                 WriteLog(LogSource, "The sweep pastes what it cannot keep into a cell of " + list, llInfo);
                 Paste(*editor, value);
             }
             Line({QStringLiteral("typed"), QString::number(FItem), QStringLiteral("cell of ") + list});
             return {};
         },
         // The box that tells of the refusal, answered.
         [this, before] { return !before->Pasted || FMoveBoxes > 0; },
         QStringLiteral("box telling of a cell's refused text"),
         [this, view, cell, before, list, move] {
             if (!before->Pasted)
                 return;
             if (!before->Editor)
                 Fault(move, QStringLiteral("a cell's editor of %1 closed on its refusal").arg(list));
             else if (before->Editor->text() != before->Text)
                 Fault(move, QStringLiteral("a cell's editor of %1 shows \"%2\" for \"%3\" after its refusal")
                                 .arg(list, before->Editor->text(), before->Text));
             // What the keys before the refused one typed is no change of
             // the cell: Escape leaves it as it was.
             if (before->Editor)
                 PressKey(*before->Editor, Qt::Key_Escape);
             if (!view || !cell.isValid())
                 Fault(move, QStringLiteral("the list %1 is gone after a cell's refusal").arg(list));
             else if (!SameEditValue(cell.data(Qt::EditRole), before->Value))
                 Fault(move, QStringLiteral("a cell of %1 holds \"%2\" for \"%3\" after its refusal")
                                 .arg(list, cell.data(Qt::EditRole).toString(), before->Value.toString()));
         },
         CellRefusalWait});
}

} // namespace vorn

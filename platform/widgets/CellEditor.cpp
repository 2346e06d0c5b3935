#include "CellEditor.h"

#include "Field.h"
#include "LangResourceContainer.h"
#include "UiPort.h"

#include <QAbstractItemView>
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

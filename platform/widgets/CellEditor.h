// The editor of a cell typed into in place, in a grid or a tree list.
#pragma once

#include "CxEditors.h"

#include <QString>
#include <QStringList>

class QKeyEvent;
class QWidget;

namespace vorn {

class TField;

// A one-line editor that keeps what its cell's field keeps, as a record
// form's editor does. The view that opened it takes and puts back its text:
// the text the view gives is the editor's value, and Enter, Escape and Tab
// are the view's.
class TCellTextEdit : public TcxTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString CellText READ text WRITE SetCellText USER true)
public:
    using TcxTextEdit::TcxTextEdit;
    void SetCellText(const QString &text) { SetEditValue(text); }
    // Values offered in a list that Alt+Down or F4 drops down; choosing one
    // types it. What is typed need not be one of them.
    void SetOfferedValues(const QStringList &values);
    // Tells the person why the cell's text is refused once the key, paste
    // or commit that brought the refusal is done with the editor, and keeps
    // the editor open, as it was, while the box is up. Shown from inside
    // them, the box's focus would have the view close and delete the
    // editor under the key's own handling.
    void RefuseLater(const QString &why, const QString &caption);
    // A box telling of a refusal is on its way or up.
    bool Refusing() const { return FRefusing; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void RefuseInput(const QString &why) override;

private:
    bool FRefusing = false;
};

// Whether the view's delegate leaves the event to the editor: the focus
// that a cell editor's refusal box takes comes back to the editor, which
// stays open. The delegates of views with cell editors ask first.
bool KeepsCellEditorOpen(const QObject *editor, const QEvent *event);

// The editor of a text field's cell: a paste of several lines becomes the
// line shown, and a text longer than the field or with characters its 8-bit
// storage lacks is refused and told, the cell named by the caption. Null
// for a field that holds no one-line text.
TCellTextEdit *NewCellTextEditor(QWidget *parent, const TField &field, const QString &caption);

// Takes what the cell editors open in the lists under root (grids, tree
// lists) hold, closing a list of offered values dropped down from one, and
// posts the rows they wrote, as leaving the cell and its row does: a save or
// a move to another row that a tool button without focus, a key or a close
// question starts would otherwise go without what was typed. False at the
// first cell whose column refuses its text, which stays typed in its editor
// and is told. The root may be a list itself.
bool PostCellEditors(QWidget *root);

} // namespace vorn

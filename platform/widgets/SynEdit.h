// The SQL editor: Oracle highlighting, line numbers, completion, and the one
// find and replace that every SQL editor of the program shares.
#pragma once

#include "Control.h"

#include <Qsci/qsciscintilla.h>

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLineEdit;

namespace vorn {

class TDataSource;
class TdxMemData;

// What the person answers when a replacement is offered.
enum class TReplaceAction { Yes, No, All, Cancel };

class TSynEdit : public QsciScintilla, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TSynEdit(TComponent *owner = nullptr);

    // Lines end in "\n"; blanks at the ends of lines are not kept.
    QString Text() const override;
    void SetText(const QString &text) override;
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

    // The caret and the selection, in characters of Text().
    int CaretPos() const;
    void SetCaretPos(int pos);
    QString SelText() const { return selectedText(); }
    // Selects the characters from..from+length of Text().
    void Select(int from, int length);

    // Finds text forward from the caret, ignoring case, in any part of a
    // word, and selects it; false when there is none.
    bool SearchForward(const QString &text);
    // Offers every occurrence from the caret onward through prompt (which
    // sees the found text as the editor holds it); returns how many were
    // found, 0 when none.
    int SearchReplace(const QString &text, const QString &replacement,
                      const std::function<TReplaceAction(const QString &found)> &prompt);

    // Optionally bound to a text field of the current record of a data
    // source's data set: shows it, follows moves and changes of the data
    // set, and writes what is typed into it (editing the record first).
    // Unbound while either is missing.
    void SetDataBinding(TDataSource *source, const QString &dataField);
    TDataSource *DataSource() const { return FDataSource; }
    QString DataField() const { return FDataField; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    int BytePos(int pos) const;
    int CharPos(int bytePos) const;
    void TrimTrailingBlanks();
    void LinkDataSet();
    void ShowFieldText();
    void WriteFieldText();

    QPointer<TDataSource> FDataSource;
    QPointer<TdxMemData> FDataSet;
    QString FDataField;
    QMetaObject::Connection FSourceConnection;
    QMetaObject::Connection FDataConnection;
    // Set while the editor shows the field or writes it: neither echoes.
    bool FSyncing = false;
};

// A completion list of an SQL editor: what the person sees (ItemList) and
// what goes into the text (InsertList), line by line. Opens with Ctrl+Space
// and by itself after ".", ">" and ":"; shows only entries that start with
// the word typed before the caret. An item "\style{+B}" ... "\style{-B}"
// marks bold in the lists it came from; the list shows the text without the marks.
class TSynCompletionProposal : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TSynCompletionProposal(TComponent *owner = nullptr);

    QStringList ItemList;
    QStringList InsertList;
    TSynEdit *Editor() const { return FEditor; }
    void SetEditor(TSynEdit *editor);

    // The entries shown for a typed word, as indexes into the lists.
    QList<int> Matching(const QString &word) const;
    // Shows the list at the caret; false when nothing matches.
    bool Execute();
    // Inserts the entry index in place of the word before the caret.
    void Insert(int index);

private:
    QString WordBeforeCaret() const;
    TSynEdit *FEditor = nullptr; // not owned
    QList<int> FShown;
};

// The find and replace dialog of the SQL editors: modeless, without the
// match-case, whole-word and direction options.
class TReplaceDialog : public QDialog, public TComponent {
    Q_OBJECT
public:
    explicit TReplaceDialog(TComponent *owner = nullptr);

    QString FindText() const;
    void SetFindText(const QString &text);
    QString ReplaceText() const;
    void SetReplaceText(const QString &text);
    // Shows the dialog without blocking.
    void Execute();

    TNotifyEvent OnShow;
    TNotifyEvent OnFind;
    TNotifyEvent OnReplace;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *FFind;
    QLineEdit *FReplace;
};

// Wires the shared behaviour: Ctrl+F opens the dialog, its showing puts the
// caret at the start, Find selects the next occurrence, Replace offers each
// one in turn ("Заменить текст '…' текстом '…'?", Yes, No, All, Cancel),
// and nothing found says "Искомый текст не найден". The texts stay Unicode.
void AttachFindReplace(TSynEdit *editor, TReplaceDialog *dialog);

// The prompt of a replacement through the UI port.
TReplaceAction AskReplace(const QString &found, const QString &replacement);

} // namespace vorn

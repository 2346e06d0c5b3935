/*
 * Implements a SQL editor on QScintilla that can be bound to a data set's field, with a completion
 * list and a find-and-replace dialog. Text travels both ways: a data event leads to ShowFieldText,
 * which fills the editor, and an edit leads to WriteFieldText, which stores the text in the field.
 * Both share FSyncing, which stops one from setting off the other. Callers give positions in
 * UTF-16 units, as QString does, and the editor turns them into Scintilla's byte positions.
 * Completion and replacing work through the caret and the selection, and AttachFindReplace joins a
 * dialog to an editor.
 */
#include "SynEdit.h"

#include "DataSource.h"
#include "MemData.h"
#include "UiPort.h"

#include <Qsci/qscilexersql.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

namespace {

// Words of Oracle's SQL and PL/SQL that the lexer shows as keywords.
const char OracleWords[] =
    "all alter and any as asc begin between body by case check close commit connect constant "
    "create cursor declare default delete desc distinct else elsif end exception exists exit "
    "fetch for from function goto grant group having if in index insert intersect into is "
    "like loop minus not null of on open or order others package pragma prior procedure "
    "raise record return returning revoke rollback rowtype savepoint select set start then "
    "to trigger type union unique update using values view when where while with";

// Adjacent literals join without a gap, so a piece followed by another must end in a space;
// without it pls_integer and raw would become one word.
const char OracleTypes[] =
    "binary_integer blob boolean char clob date integer long number nvarchar2 pls_integer "
    "raw rowid timestamp varchar varchar2";

class TOracleLexer : public QsciLexerSQL {
public:
    using QsciLexerSQL::QsciLexerSQL;
    // Scintilla's SQL lexer lowers a word before looking it up, so the lists must be in lower
    // case. Sets other than 1 and 2 stay as QScintilla has them.
    const char *keywords(int set) const override
    {
        if (set == 1)
            return OracleWords;
        if (set == 2)
            return OracleTypes;
        return QsciLexerSQL::keywords(set);
    }
};

// Strips marks made of one sign and one capital letter: \style{+B}emp\style{-B} becomes emp. The
// item is taken by value, so the caller's string is untouched.
QString WithoutStyleMarks(QString item)
{
    static const QRegularExpression Marks(QStringLiteral("\\\\style\\{[+-][A-Z]\\}"));
    return item.remove(Marks);
}

// Underscore, $ and # belong to Oracle names, so v$session is one word, while a dot or a blank
// ends it.
bool EndsWord(QChar c)
{
    return !(c.isLetterOrNumber() || c == '_' || c == '$' || c == '#');
}

} // namespace

// ---------------------------------------------------------------- the editor

TSynEdit::TSynEdit(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    WatchWidget(viewport());
    setUtf8(true);
    setEolMode(EolUnix);
    // A face that has every letter of Kazakh and Russian: the forms' own
    // bitmap face has no Kazakh letters, and the editor draws no fallback.
    QFont face(QStringLiteral("DejaVu Sans Mono"), 9);
    face.setStyleHint(QFont::Monospace);
    setFont(face);
    auto *lexer = new TOracleLexer(this);
    // Once a lexer is set, its styles decide the fonts, so the face given to the editor alone
    // would not show in the text.
    lexer->setDefaultFont(face);
    lexer->setFont(face);
    setLexer(lexer);
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    // Room for five digits, measured in the font in force at this moment, so it has to come after
    // the fonts are set.
    setMarginWidth(0, QStringLiteral("00000"));
    setEdgeMode(EdgeLine);
    setEdgeColumn(120);
    setIndentationsUseTabs(false);
    setTabWidth(2);
    setAutoIndent(true);
    // The field is written first, so whatever DoChange sets off finds it up to date. The signal
    // also follows SetText; when ShowFieldText is the caller, the write is held back by FSyncing
    // but DoChange still runs.
    connect(this, &QsciScintilla::textChanged, this, [this] {
        WriteFieldText();
        DoChange();
    });
}

void TSynEdit::SetDataBinding(TDataSource *source, const QString &dataField)
{
    disconnect(FSourceConnection);
    FDataSource = source;
    FDataField = dataField;
    if (source)
        FSourceConnection = connect(source, &TDataSource::DataSetChanged, this, [this] { LinkDataSet(); });
    LinkDataSet();
}

void TSynEdit::LinkDataSet()
{
    disconnect(FDataConnection);
    // With no data set, ShowFieldText returns at once and the editor keeps the text it had.
    FDataSet = FDataSource ? FDataSource->DataSet() : nullptr;
    if (FDataSet)
        FDataConnection = connect(FDataSet, &TdxMemData::DataEvent, this, [this](TDataEvent event, int) {
            // A state change alone leaves the text as it is.
            if (event != deUpdateState)
                ShowFieldText();
        });
    ShowFieldText();
}

void TSynEdit::ShowFieldText()
{
    if (FSyncing || !FDataSet || FDataField.isEmpty())
        return;
    const TField *field = FDataSet->FindField(FDataField);
    const QString text = field && FDataSet->Active() && !FDataSet->IsEmpty() ? field->AsString() : QString();
    // Setting equal text would lose the caret and the undo history. Text() leaves out blanks at
    // line ends, so with "a" in the field and "a " in the editor nothing is reloaded and the blank
    // just typed survives.
    if (text == Text())
        return;
    // SetText emits textChanged before it returns; without the flag, WriteFieldText would put the
    // record into edit state merely because it was shown.
    QScopedValueRollback syncing(FSyncing, true);
    SetText(text);
}

void TSynEdit::WriteFieldText()
{
    if (FSyncing || !FDataSet || FDataField.isEmpty() || !FDataSet->Active() || isReadOnly())
        return;
    TField *field = FDataSet->FindField(FDataField);
    if (!field)
        return;
    // Raised before Edit(), because a data event set off by Edit() or SetAsString() would
    // otherwise lead to ShowFieldText, which could load the old field value over what was just
    // typed.
    QScopedValueRollback syncing(FSyncing, true);
    if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert) {
        if (FDataSet->IsEmpty())
            return;
        FDataSet->Edit();
    }
    field->SetAsString(Text());
}

QString TSynEdit::Text() const
{
    // Matches blanks before a newline or the end of the text; the line breaks stay. Offsets in the
    // result can differ from those in text(), so the caret and search code works on text()
    // instead.
    static const QRegularExpression TrailingBlanks(QStringLiteral("[ \\t]+(?=\\n|$)"));
    return QString(text()).remove(TrailingBlanks);
}

void TSynEdit::SetText(const QString &text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(lines);
}

QStringList TSynEdit::Lines() const
{
    return Text().split('\n');
}

void TSynEdit::SetLines(const QStringList &lines)
{
    SetText(lines.join('\n'));
}

int TSynEdit::BytePos(int pos) const
{
    // Walks pos UTF-16 units from the start and returns the byte reached. Cyrillic letters take
    // two bytes in UTF-8, so after three of them pos 3 gives byte 6; CharPos goes the other way.
    return int(const_cast<TSynEdit *>(this)->SendScintilla(SCI_POSITIONRELATIVECODEUNITS, 0UL, long(pos)));
}

int TSynEdit::CharPos(int bytePos) const
{
    return int(const_cast<TSynEdit *>(this)->SendScintilla(SCI_COUNTCODEUNITS, 0UL, long(bytePos)));
}

int TSynEdit::CaretPos() const
{
    return CharPos(int(const_cast<TSynEdit *>(this)->SendScintilla(SCI_GETCURRENTPOS)));
}

void TSynEdit::SetCaretPos(int pos)
{
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(BytePos(pos)));
}

void TSynEdit::Select(int from, int length)
{
    const int start = BytePos(from);
    const int end = BytePos(from + length);
    // The caret ends up behind the selected text, so a repeated SearchForward goes on after the
    // last match. Both ends are converted separately because a length in units says nothing about
    // its bytes.
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), long(end));
}

bool TSynEdit::SearchForward(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Qt folds case over all of Unicode, so Kazakh and Cyrillic letters
    // match in either case.
    const int at = int(this->text().indexOf(text, CaretPos(), Qt::CaseInsensitive));
    if (at < 0)
        return false;
    Select(at, int(text.size()));
    return true;
}

int TSynEdit::SearchReplace(const QString &text, const QString &replacement,
                            const std::function<TReplaceAction(const QString &found)> &prompt)
{
    // An empty string matches everywhere, and the loop below would never end.
    if (text.isEmpty())
        return 0;
    int found = 0;
    bool all = false;
    int from = CaretPos();
    beginUndoAction();
    for (;;) {
        const int at = int(this->text().indexOf(text, from, Qt::CaseInsensitive));
        if (at < 0)
            break;
        // Counts matches, not replacements: one that is refused or cancelled counts too, so 0
        // means nothing was found.
        ++found;
        Select(at, int(text.size()));
        TReplaceAction action = all ? TReplaceAction::All : prompt(selectedText());
        // Leaves the loop, not the function, so that endUndoAction still closes the group;
        // replacements already made remain and are undone in one step.
        if (action == TReplaceAction::Cancel)
            break;
        if (action == TReplaceAction::No) {
            from = at + int(text.size());
            continue;
        }
        all = action == TReplaceAction::All;
        replaceSelectedText(replacement);
        // Goes on behind the inserted text, so a replacement that contains the search text isn't
        // found again: replacing a with aa at 0 continues at 2.
        from = at + int(replacement.size());
    }
    endUndoAction();
    return found;
}

void TSynEdit::focusOutEvent(QFocusEvent *event)
{
    TrimTrailingBlanks();
    QsciScintilla::focusOutEvent(event);
}

// Blanks typed at line ends are dropped from the text itself when the
// person leaves the editor, as the body is stored without them.
void TSynEdit::TrimTrailingBlanks()
{
    if (isReadOnly())
        return;
    const QString current = text();
    const QString trimmed = Text();
    if (trimmed == current)
        return;
    const int caret = CaretPos();
    beginUndoAction();
    SendScintilla(SCI_SETTARGETRANGE, 0UL, long(SendScintilla(SCI_GETLENGTH)));
    const QByteArray bytes = trimmed.toUtf8();
    // Replaces the whole text as an edit, not through setText, so that the trimming can be undone.
    // The length is in bytes, as Scintilla expects.
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    endUndoAction();
    // The text is shorter now, so an offset past its end is brought back: 7 in a text cut to 5
    // becomes 5.
    SetCaretPos(std::min(caret, int(trimmed.size())));
}

// ---------------------------------------------------------------- completion

TSynCompletionProposal::TSynCompletionProposal(TComponent *owner) : TComponent(owner) {}

void TSynCompletionProposal::SetEditor(TSynEdit *editor)
{
    FEditor = editor;
    if (!editor)
        return;
    editor->setAutoCompletionSource(QsciScintilla::AcsNone);
    connect(editor, &QsciScintilla::userListActivated, this, [this](int id, const QString &) {
        if (id != 1 || !FEditor)
            return;
        // The row number is used, not the text passed in, because the list shows ItemList while
        // the inserted text comes from InsertList. FShown turns the row into the index both lists
        // share.
        const int chosen = int(FEditor->SendScintilla(QsciScintilla::SCI_AUTOCGETCURRENT));
        if (chosen >= 0 && chosen < FShown.size())
            Insert(FShown[chosen]);
    });
    // Right after one of these characters the word before the caret is empty, and as every string
    // starts with an empty one, the whole list is offered.
    connect(editor, &QsciScintilla::SCN_CHARADDED, this, [this](int c) {
        if (c == '.' || c == '>' || c == ':')
            Execute();
    });
    auto *shortcut = new QAction(editor);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    shortcut->setShortcutContext(Qt::WidgetShortcut);
    connect(shortcut, &QAction::triggered, this, [this] { Execute(); });
    editor->addAction(shortcut);
}

QString TSynCompletionProposal::WordBeforeCaret() const
{
    if (!FEditor)
        return {};
    const QString text = FEditor->text();
    const int caret = FEditor->CaretPos();
    int start = caret;
    while (start > 0 && !EndsWord(text[start - 1]))
        --start;
    return text.mid(start, caret - start);
}

QList<int> TSynCompletionProposal::Matching(const QString &word) const
{
    QList<int> shown;
    for (int i = 0; i < InsertList.size(); ++i)
        if (InsertList[i].startsWith(word, Qt::CaseInsensitive))
            shown << i;
    return shown;
}

bool TSynCompletionProposal::Execute()
{
    if (!FEditor)
        return false;
    FShown = Matching(WordBeforeCaret());
    if (FShown.isEmpty())
        return false;
    QStringList items;
    // Where ItemList is shorter than InsertList, the text to insert is shown instead.
    for (int i : FShown)
        items << WithoutStyleMarks(ItemList.value(i, InsertList[i]));
    // The list keeps the order given, so that indexes map back to FShown.
    FEditor->SendScintilla(QsciScintilla::SCI_AUTOCSETORDER, 0UL, 0L);
    FEditor->SendScintilla(QsciScintilla::SCI_AUTOCSETIGNORECASE, 1UL);
    FEditor->SendScintilla(QsciScintilla::SCI_AUTOCSTOPS, 0UL, "()[]. >:");
    // The id 1 is the one the userListActivated handler checks for.
    FEditor->showUserList(1, items);
    return true;
}

void TSynCompletionProposal::Insert(int index)
{
    if (!FEditor || index < 0 || index >= InsertList.size())
        return;
    // The part already typed is selected and replaced, so em followed by choosing employee gives
    // employee and not ememployee.
    const QString word = WordBeforeCaret();
    const int caret = FEditor->CaretPos();
    FEditor->Select(caret - int(word.size()), int(word.size()));
    FEditor->replaceSelectedText(InsertList[index]);
}

// ---------------------------------------------------------------- find and replace

TReplaceDialog::TReplaceDialog(TComponent *owner)
    : QDialog(nullptr, Qt::Tool), TComponent(owner), FFind(new QLineEdit(this)), FReplace(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Заменить"));
    setModal(false);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Найти:"), FFind);
    fields->addRow(QStringLiteral("Заменить на:"), FReplace);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *find = buttons->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::ActionRole);
    QPushButton *replace = buttons->addButton(QStringLiteral("Заменить все"), QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    find->setObjectName("btnFind");
    replace->setObjectName("btnReplace");
    find->setDefault(true);
    connect(find, &QPushButton::clicked, this, [this] {
        if (OnFind)
            OnFind(this);
    });
    connect(replace, &QPushButton::clicked, this, [this] {
        if (OnReplace)
            OnReplace(this);
    });
    // Hidden, not destroyed, so both texts are still there at the next Execute().
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

QString TReplaceDialog::FindText() const
{
    return FFind->text();
}

void TReplaceDialog::SetFindText(const QString &text)
{
    FFind->setText(text);
}

QString TReplaceDialog::ReplaceText() const
{
    return FReplace->text();
}

void TReplaceDialog::SetReplaceText(const QString &text)
{
    FReplace->setText(text);
}

void TReplaceDialog::Execute()
{
    // If the dialog is already open, show() does nothing and OnShow isn't run again; the two calls
    // after it bring the window to the front.
    show();
    raise();
    activateWindow();
}

void TReplaceDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (OnShow)
        OnShow(this);
}

TReplaceAction AskReplace(const QString &found, const QString &replacement)
{
    // The refusing answer comes last, so that Escape and the close box cancel.
    static const QStringList Choices = {QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Все"),
                                        QStringLiteral("Отмена")};
    const int answer = UiPort().Question(QStringLiteral("Заменить текст '") + found
                                             + QStringLiteral("' текстом '") + replacement + "'?",
                                         QString(), Choices, 0);
    // The answer is an index into Choices, so the cases must keep its order; the last choice and
    // any other value cancel.
    switch (answer) {
    case 0:
        return TReplaceAction::Yes;
    case 1:
        return TReplaceAction::No;
    case 2:
        return TReplaceAction::All;
    default:
        return TReplaceAction::Cancel;
    }
}

// The handlers hold both raw pointers, so the editor and the dialog must each live as long as the
// other can still call them.
void AttachFindReplace(TSynEdit *editor, TReplaceDialog *dialog)
{
    const auto notFound = [] {
        UiPort().MessageBox(QStringLiteral("Искомый текст не найден"), QString(), MB_OK | MB_ICONINFORMATION);
    };
    // The earlier handler is kept and runs first; if it sets key to 0, Ctrl+F no longer opens the
    // dialog.
    TKeyEvent previous = editor->OnKeyDown;
    editor->OnKeyDown = [previous, dialog](TComponent *sender, std::uint16_t &key, TShiftState shift) {
        if (previous)
            previous(sender, key, shift);
        if (key == 'F' && (shift & ssCtrl)) {
            key = 0;
            dialog->Execute();
        }
    };
    // Each time the dialog appears, the search starts from the top of the text; after that it goes
    // on from the caret.
    dialog->OnShow = [editor](TComponent *) {
        editor->SetCaretPos(0);
        editor->SendScintilla(QsciScintilla::SCI_SETEMPTYSELECTION, 0UL);
    };
    dialog->OnFind = [editor, dialog, notFound](TComponent *) {
        if (!editor->SearchForward(dialog->FindText()))
            notFound();
    };
    dialog->OnReplace = [editor, dialog, notFound](TComponent *) {
        const QString replacement = dialog->ReplaceText();
        const auto prompt = [&replacement](const QString &found) { return AskReplace(found, replacement); };
        // The message comes only when there was no match at all or the search text was empty, not
        // when the person refused the replacements.
        if (editor->SearchReplace(dialog->FindText(), replacement, prompt) == 0)
            notFound();
    };
}

} // namespace vorn

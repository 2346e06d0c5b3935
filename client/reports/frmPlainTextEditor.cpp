/*
 * Edits a report layout as plain text and writes it back in Windows-1251 or UTF-8, beside a tree
 * of datasets and fields that a double click inserts as placeholders. LoadFromFile comes first: it
 * sets the file name and records the text and encoding as the saved state, which Modified compares
 * with the memo. The save buttons and the question on closing all go through Save, which gets its
 * bytes from EncodeLayoutText and moves the saved state forward once the file is in place.
 * RunLayoutEditor shows the window and waits for it to close, unless a runner was set to take its
 * place.
 */
#include "frmPlainTextEditor.h"

#include "CodePage.h"
#include "DataSource.h"
#include "EditValues.h"
#include "MemData.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TreeList.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <stdexcept>

namespace vorn {

namespace {

// A type of its own lets Save tell text that the encoding cannot hold, which the person can mend,
// from a failed write, which it throws on to its caller.
class ELayoutEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The static is made on the first call, so a runner can be set even while other static objects are
// still being built. It starts empty, which means the real window is shown.
TLayoutEditorRunner &Runner()
{
    static TLayoutEditorRunner runner;
    return runner;
}

} // namespace

// Returns the runner it replaces, so the caller can put that one back afterwards.
TLayoutEditorRunner SetLayoutEditorRunner(TLayoutEditorRunner runner)
{
    return std::exchange(Runner(), std::move(runner));
}

void RunLayoutEditor(TfrmPlainTextEditor &editor)
{
    if (Runner()) {
        Runner()(editor);
        return;
    }
    // FormClose asks for the form to be freed, so it may be destroyed while events are processed.
    // The guard then turns null and ends the loop; for the same reason the caller must not count
    // on the editor still existing after the return.
    QPointer<TfrmPlainTextEditor> guard(&editor);
    editor.setWindowModality(Qt::ApplicationModal);
    editor.Show();
    QEventLoop loop;
    // WaitForMoreEvents sleeps until something happens, so the wait does not keep the processor
    // busy.
    while (guard && guard->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

// The item Total becomes TEMP_VAR PARAM.Total for a dataset row and TEMP_VAR Total for a field, in
// angle brackets both times.
QString PlainTextPlaceholder(const QString &item, bool dataSetRow)
{
    return QStringLiteral("<TEMP_VAR ") + (dataSetRow ? QStringLiteral("PARAM.") : QString()) + item
           + QStringLiteral(">");
}

// Throws ELayoutEncodingError when the text has to go out in Windows-1251 and holds characters
// that encoding lacks; no bytes are returned then.
QByteArray EncodeLayoutText(const QString &text, bool utf8)
{
    // The lines as a Windows text list saves them: every line, the last one
    // too, ends with CR LF; a final line break adds no empty line.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // Splitting "a\nb\n" leaves an empty piece at the end; with it removed, the result is the same
    // two lines as for "a\nb". An empty text comes down to no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString joined;
    for (const QString &line : lines)
        joined += line + QStringLiteral("\r\n");
    // An XML layout (a print layout, a JRXML text) says in its declaration
    // how its bytes are to be read: one that says UTF-8 is written so, and
    // one written as UTF-8 says so.
    static const QRegularExpression declaration(
        QStringLiteral("^(\\s*<\\?xml[^>]*?encoding\\s*=\\s*)([\"'])([^\"']*)\\2"));
    // The pattern is tied to the very start of the text, so only a leading declaration counts. The
    // closing quote must match the opening one, and the third group is the encoding's name between
    // them.
    const QRegularExpressionMatch declared = declaration.match(joined);
    const QString encoding = declared.hasMatch() ? declared.captured(3).toLower() : QString();
    const bool declaredUtf8 = encoding == u"utf-8" || encoding == u"utf8";
    // The plain save button also lands here for a layout that declares UTF-8. It is written
    // without a byte order mark, and the Windows-1251 check below is not needed, since UTF-8 holds
    // all the characters.
    if (declaredUtf8 && !utf8)
        return joined.toUtf8();
    if (utf8) {
        // Only the stretch up to the closing quote is replaced, with the same kind of quote put
        // back; the rest of the declaration stays as typed. A declaration that names no encoding
        // is left alone.
        if (declared.hasMatch() && !declaredUtf8)
            joined.replace(declared.capturedStart(), declared.capturedLength(),
                           declared.captured(1) + declared.captured(2) + QStringLiteral("UTF-8")
                               + declared.captured(2));
        // The leading three bytes are the UTF-8 byte order mark, by which LoadFromFile later knows
        // that the file was saved this way.
        return QByteArray("\xEF\xBB\xBF") + joined.toUtf8();
    }
    // Written as "?", a Kazakh letter would be lost from the layout without a
    // word: the person is told which ones, and can save as UTF-8 instead.
    const QStringList unkept = UnkeptCharacters(joined);
    if (!unkept.isEmpty())
        throw ELayoutEncodingError(
            QStringLiteral(
                "В кодировке Windows-1251 нет символов %1. Файл не сохранен: сохраните его в UTF-8.")
                .arg(unkept.join(QStringLiteral(", ")))
                .toStdString());
    return UnicodeToAnsi(joined);
}

TfrmPlainTextEditor::TfrmPlainTextEditor(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("frmPlainTextEditor"));
    SetCaption(QStringLiteral("Редактор текста"));
    resize(900, 600);
    OnCloseQuery = [this](TComponent *sender, bool &canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    mdDatasetsTree = new TdxMemData(this);
    mdDatasetsTree->SetName(QStringLiteral("mdDatasetsTree"));
    mdDatasetsTree->CreateField(QStringLiteral("id"), ftInteger);
    mdDatasetsTree->CreateField(QStringLiteral("parent_id"), ftInteger);
    mdDatasetsTree->CreateField(QStringLiteral("item"), ftString, 100);
    mdDatasetsTree->Open();
    // This handler must be in place before the tree is filled: it gives each row its id, and the
    // field rows need the id of their dataset's row.
    mdDatasetsTree->BeforePost = [this](TdxMemData &dataSet) { mdDatasetsTreeBeforePost(dataSet); };
    dsDatasetsTree = MakeDataSource(this, QStringLiteral("dsDatasetsTree"), mdDatasetsTree);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlTop = MakeToolBar(this, this, QStringLiteral("pnlTop"), QMargins(6, 3, 6, 3));
    lblHeading = MakeLabel(this, pnlTop, QStringLiteral("lblHeading"), QStringLiteral("Текстовый шаблон"));
    QFont heading = lblHeading->font();
    heading.setBold(true);
    lblHeading->setFont(heading);
    AddToRow(pnlTop, lblHeading);
    AddToolsStretch(pnlTop);
    btnMySave = MakeTool(this, pnlTop, QStringLiteral("btnMySave"), QStringLiteral("Сохранить"));
    cxButton1 = MakeTool(this, pnlTop, QStringLiteral("cxButton1"), QStringLiteral("Сохранить в UTF 8"));
    btnPreview = MakeTool(this, pnlTop, QStringLiteral("btnPreview"), QStringLiteral("Предпросмотр"),
                          QStringLiteral("Показать макет, как он сейчас написан, на данных отчета"));
    // The button stays hidden until SetPreview provides something for it to call.
    btnPreview->SetVisible(false);
    layout->addWidget(pnlTop);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    memTemplate = MakeControl<TMemo>(this, this, QStringLiteral("memTemplate"));
    memTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);
    cxDBTreeList1 = MakeControl<TcxDBTreeList>(this, this, QStringLiteral("cxDBTreeList1"));
    cxDBTreeList1->SetKeyField(QStringLiteral("id"), QStringLiteral("parent_id"));
    TcxDBTreeListColumn *column = cxDBTreeList1->CreateColumn();
    column->SetCaption(QStringLiteral("Датасеты и поля"));
    column->SetFieldName(QStringLiteral("item"));
    column->SetWidth(240);
    cxDBTreeList1->SetDataSource(dsDatasetsTree);
    // With editing in place switched off, a double click on a row is left to insert its
    // placeholder.
    cxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    splitter->addWidget(memTemplate);
    splitter->addWidget(cxDBTreeList1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    btnMySave->OnClick = [this](TComponent *sender) { btnMySaveClick(sender); };
    cxButton1->OnClick = [this](TComponent *sender) { cxButton1Click(sender); };
    btnPreview->OnClick = [this](TComponent *sender) { btnPreviewClick(sender); };
    cxDBTreeList1->OnDblClick = [this](TComponent *sender) { cxDBTreeList1DblClick(sender); };
}

void TfrmPlainTextEditor::LoadFromFile(const QString &fileName)
{
    FileName = fileName;
    QFile file(fileName);
    // A file that does not exist yet opens as an empty, unmodified layout. The first save creates
    // it, in Windows-1251 unless the UTF-8 button is used or the text declares UTF-8.
    if (!file.exists()) {
        memTemplate->SetText(QString());
        FSavedText = memTemplate->Text();
        FSavedUtf8 = false;
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Не удалось открыть файл \"%1\": %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    const QByteArray bytes = file.readAll();
    QString text = DecodeAnsiOrUtf8String(bytes);
    // Only the byte order mark counts here. A file that declares UTF-8 but has no mark gives
    // false, and Save(false) then writes it as UTF-8 without a mark again.
    FSavedUtf8 = bytes.startsWith("\xEF\xBB\xBF");
    // The mark is taken out of the text because EncodeLayoutText adds its own; left in, it would
    // be doubled on saving and would keep the declaration from being found at the start.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memTemplate->SetText(text);
    // Read back from the memo instead of taken from the local text, so that a change the memo
    // itself makes to the text does not count as an edit.
    FSavedText = memTemplate->Text();
}

// Compares the texts instead of keeping a flag, so an edit that is typed and then undone leaves
// nothing to save.
bool TfrmPlainTextEditor::Modified() const
{
    return memTemplate->Text() != FSavedText;
}

void TfrmPlainTextEditor::FillDatasetsTree(const QList<const TdxMemData *> &dataSets)
{
    QList<QPair<QString, QStringList>> named;
    for (const TdxMemData *dataSet : dataSets) {
        QStringList fields;
        // The table's own record number field is told apart by its address, not its name, and is
        // kept out of the tree.
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (&dataSet->Fields(i) != dataSet->RecIdField())
                fields << dataSet->Fields(i).FieldName();
        named.append({dataSet->Name(), fields});
    }
    FillDatasetsTree(named);
}

void TfrmPlainTextEditor::FillDatasetsTree(const QList<QPair<QString, QStringList>> &dataSets)
{
    mdDatasetsTree->DisableControls();
    mdDatasetsTree->EmptyTable();
    for (const auto &[name, fields] : dataSets) {
        mdDatasetsTree->Append();
        mdDatasetsTree->SetFieldValue(u"parent_id", 0);
        mdDatasetsTree->SetFieldValue(u"item", name);
        mdDatasetsTree->Post();
        // The id exists only after Post, where the before-post handler sets it. If the dataset's
        // row got 5, its fields are added with parent_id 5, while parent_id 0 marks the dataset
        // rows themselves.
        const int parent = mdDatasetsTree->FieldValue(u"id").toInt();
        for (const QString &field : fields) {
            mdDatasetsTree->Append();
            mdDatasetsTree->SetFieldValue(u"parent_id", parent);
            mdDatasetsTree->SetFieldValue(u"item", field);
            mdDatasetsTree->Post();
        }
    }
    mdDatasetsTree->First();
    mdDatasetsTree->EnableControls();
}

// The counter is not set back when the tree is refilled, so ids are not reused within one form.
void TfrmPlainTextEditor::mdDatasetsTreeBeforePost(TdxMemData &dataSet)
{
    dataSet.SetFieldValue(u"id", FNextTreeId++);
}

void TfrmPlainTextEditor::cxDBTreeList1DblClick(TComponent *)
{
    if (mdDatasetsTree->IsEmpty())
        return;
    const int parent = mdDatasetsTree->FieldValue(u"parent_id").toInt();
    const QString item = mdDatasetsTree->FieldValue(u"item").toString();
    QString insertion;
    // Without a Placeholder function the default form is used. With one, a dataset row passes its
    // name and an empty field, and a field row passes its dataset's name, looked up by parent id,
    // and its own.
    if (!Placeholder) {
        insertion = PlainTextPlaceholder(item, parent == 0);
    } else if (parent == 0) {
        insertion = Placeholder(item, QString());
    } else {
        const QVariant dataSetName =
            mdDatasetsTree->Lookup(QStringLiteral("id"), parent, QStringLiteral("item"));
        insertion = Placeholder(dataSetName.toString(), item);
    }
    // An empty result means this row has nothing to insert, and the text and caret stay untouched.
    if (insertion.isEmpty())
        return;
    const QString text = memTemplate->Text();
    // The caret is read before the text is replaced and kept within its length. With caret 2 in
    // "abcd", inserting "X" gives "abXcd" and caret 3.
    const int caret = int(std::clamp<qsizetype>(memTemplate->textCursor().position(), 0, text.size()));
    memTemplate->SetText(text.left(caret) + insertion + text.mid(caret));
    // The caret stays after what was inserted, ready for the next one.
    QTextCursor cursor = memTemplate->textCursor();
    cursor.setPosition(caret + int(insertion.size()));
    memTemplate->setTextCursor(cursor);
}

void TfrmPlainTextEditor::btnMySaveClick(TComponent *)
{
    Save(false);
}

void TfrmPlainTextEditor::cxButton1Click(TComponent *)
{
    Save(true);
}

// An empty function takes the preview away again and hides the button.
void TfrmPlainTextEditor::SetPreview(std::function<void(const QString &layoutText)> preview)
{
    Preview = std::move(preview);
    btnPreview->SetVisible(bool(Preview));
}

void TfrmPlainTextEditor::btnPreviewClick(TComponent *)
{
    if (!Preview)
        return;
    try {
        // The preview gets the text as it stands in the memo, saved or not. An error in it is
        // shown as a message, so a half-written layout does not end the editing.
        Preview(memTemplate->Text());
    } catch (const std::exception &error) {
        UiPort().MessageBox(QStringLiteral("Макет не удается показать: ") + QString::fromUtf8(error.what()),
                            QStringLiteral("Предпросмотр"), MB_OK | MB_ICONERROR);
    }
}

// Returns false only when the text does not fit the encoding, after telling the person so. A
// failed write throws instead; FormCloseQuery catches that itself, the button handlers let it
// pass.
bool TfrmPlainTextEditor::Save(bool utf8)
{
    QByteArray bytes;
    const QString text = memTemplate->Text();
    try {
        bytes = EncodeLayoutText(text, utf8);
    } catch (const ELayoutEncodingError &error) {
        UiPort().MessageBox(QString::fromStdString(error.what()), QStringLiteral("Ограничение"),
                            MB_ICONERROR);
        return false;
    }
    // Written beside and then put in place: a failed write leaves the old
    // layout whole.
    QSaveFile file(FileName);
    // The new content replaces the old file only at commit, which is reached only if every byte
    // was written.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Не удалось сохранить файл \"%1\": %2")
                                     .arg(FileName, file.errorString())
                                     .toStdString());
    // Set only after the commit: after a failed save the text still counts as modified, and
    // closing asks again.
    FSavedText = text;
    FSavedUtf8 = utf8;
    return true;
}

void TfrmPlainTextEditor::FormCloseQuery(TComponent *, bool &canClose)
{
    canClose = true;
    if (!Modified())
        return;
    switch (UiPort().MessageBox(QStringLiteral("Макет изменен. Сохранить изменения в файле?\n") + FileName,
                                QStringLiteral("Редактор текста"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        try {
            // Uses the encoding of the last load or save. If the text does not fit it, Save
            // returns false and the window stays open with the text in it.
            canClose = Save(FSavedUtf8);
        } catch (const std::exception &error) {
            UiPort().MessageBox(QString::fromUtf8(error.what()), QStringLiteral("Ограничение"), MB_ICONERROR);
            canClose = false;
        }
        break;
    case IDNO:
        break;
    // Cancel, like any answer other than yes or no, keeps the window open.
    default:
        canClose = false;
    }
}

void TfrmPlainTextEditor::FormClose(TComponent *, TCloseAction &action)
{
    action = caFree;
}

} // namespace vorn

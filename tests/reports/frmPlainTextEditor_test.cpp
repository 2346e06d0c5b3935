// The plain-text layout editor: the tree of data sets and fields, the
// placeholders a double click inserts at the caret, and the two saves.
#include "frmPlainTextEditor.h"

#include "CodePage.h"
#include "MemData.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "TreeList.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test {
namespace {

// Members are destroyed in the reverse of their order: Editor goes first, while the data sets and
// the port are still alive, and PortScope goes before the Port it refers to. The layout file lives
// in Dir, which removes itself.
class PlainTextEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // In the tree these become rows 1 to 5: Q1, its two fields, Q2, its field. Tests find rows
        // by the item's text, so the names must not repeat.
        Q1 = MakeDataSet("Q1", {"POLICY_NO", "PREMIUM"});
        Q2 = MakeDataSet("Q2", {"CLIENT"});
        Editor.FillDatasetsTree(QList<const TdxMemData *>{Q1.get(), Q2.get()});
        Editor.FileName = Path();
    }
    static std::unique_ptr<TdxMemData> MakeDataSet(const char *name, const QStringList &fields)
    {
        auto dataSet = std::make_unique<TdxMemData>();
        dataSet->SetName(name);
        for (const QString &field : fields)
            dataSet->CreateField(field, ftString, 20);
        dataSet->Open();
        return dataSet;
    }
    QString Path() const { return Dir.filePath("layout.jrxml"); }
    void WriteLayout(const QByteArray &bytes) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing file gives a marker text rather than empty bytes, so a test can tell it from an
    // empty file.
    QByteArray Layout() const
    {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The tree's rows as "id/parent/item".
    QStringList TreeRows() const
    {
        QStringList rows;
        TdxMemData &tree = *Editor.mdDatasetsTree;
        for (int row = 0; row < tree.RowCount(); ++row)
            rows << QStringLiteral("%1/%2/%3")
                        .arg(tree.RowText(row, tree.FieldByName(u"id")),
                             tree.RowText(row, tree.FieldByName(u"parent_id")),
                             tree.RowText(row, tree.FieldByName(u"item")));
        return rows;
    }
    // textCursor() gives a copy, so moving it changes nothing in the editor until it is handed
    // back with setTextCursor().
    void PutCaret(int position)
    {
        QTextCursor cursor = Editor.memTemplate->textCursor();
        cursor.setPosition(position);
        Editor.memTemplate->setTextCursor(cursor);
    }

    QTemporaryDir Dir;
    TScriptedUiPort Port;
    TUiPortScope PortScope{Port};
    std::unique_ptr<TdxMemData> Q1, Q2;
    TfrmPlainTextEditor Editor;
};

TEST_F(PlainTextEditor, EachDataSetIsATopRowWithItsFieldsUnderItNumberedFromOne)
{
    // A data set has parent 0. PREMIUM is row 3 under row 1, and Q2 takes 4 because the fields
    // before it used up 2 and 3.
    EXPECT_EQ(TreeRows(), QStringList({"1/0/Q1", "2/1/POLICY_NO", "3/1/PREMIUM", "4/0/Q2", "5/4/CLIENT"}));
    // A new filling goes on from the next id: ids are never reused.
    Editor.FillDatasetsTree(QList<const TdxMemData *>{Q2.get()});
    // The first filling took the ids 1 to 5, so Q2 now gets 6 and CLIENT hangs under 6. The old
    // rows are gone.
    EXPECT_EQ(TreeRows(), QStringList({"6/0/Q2", "7/6/CLIENT"}));
}

TEST_F(PlainTextEditor, ADoubleClickInsertsThePlaceholderAtTheCaret)
{
    // A field goes in under its bare name, a data set with PARAM. before it. Caret 7 in the last
    // case is the start of the second line: six letters and the line break come before it.
    const struct {
        const char *Item;
        QString Text;
        int Caret;
        QString Result;
    } cases[] = {
        {"POLICY_NO", "abcdef", 3, "abc<TEMP_VAR POLICY_NO>def"},
        {"Q1", "", 0, "<TEMP_VAR PARAM.Q1>"},
        {"Q2", "abc", 3, "abc<TEMP_VAR PARAM.Q2>"},
        {"CLIENT", "строка\nвторая", 7, "строка\n<TEMP_VAR CLIENT>вторая"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Item);
        Editor.memTemplate->SetText(c.Text);
        PutCaret(c.Caret);
        // The handler is called without a mouse, so the table's current row tells it which item to
        // insert.
        ASSERT_TRUE(Editor.mdDatasetsTree->Locate("item", QString::fromLatin1(c.Item)));
        Editor.cxDBTreeList1DblClick(Editor.cxDBTreeList1);
        EXPECT_EQ(Editor.memTemplate->Text(), c.Result);
    }
}

// The person's own double click on a field's node, through the tree list.
TEST_F(PlainTextEditor, ADoubleClickOnAFieldNodeInsertsTheField)
{
    Editor.Show();
    // The field's node needs a place on the screen: a row of a closed branch has an empty
    // visualRect, and a click at its centre would miss it.
    Editor.cxDBTreeList1->expandAll();
    QApplication::processEvents();
    QAbstractItemModel *model = Editor.cxDBTreeList1->model();
    const QModelIndex q1 = model->index(0, 0);
    // Rows count from 0, so child 1 of Q1 is its second field.
    const QModelIndex premium = model->index(1, 0, q1);
    ASSERT_EQ(premium.data().toString(), "PREMIUM");
    Editor.memTemplate->SetText("abcdef");
    PutCaret(3);
    // visualRect() answers in the viewport's coordinates, so the mouse events go to the viewport
    // and not to the tree itself.
    const QPoint at = Editor.cxDBTreeList1->visualRect(premium).center();
    QTest::mouseClick(Editor.cxDBTreeList1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Editor.cxDBTreeList1->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Editor.memTemplate->Text(), "abc<TEMP_VAR PREMIUM>def");
}

TEST_F(PlainTextEditor, TheSavesWriteWindowsLinesInTheCodePageOrUtf8WithItsMark)
{
    // The editor's text breaks lines with a bare line feed, and the file gets a carriage return
    // before it. A last line without a break is given one, while "x" with its break gets no
    // second. An empty text writes no line at all, just the UTF-8 mark.
    const struct {
        const char *Name;
        QString Text;
        bool Utf8;
        QByteArray File;
    } cases[] = {
        {"Windows-1251", "<a>Премия</a>\n<b/>", false,
         UnicodeToAnsi(QStringLiteral("<a>Премия</a>\r\n<b/>\r\n"))},
        {"a final line break adds no line", "x\n", false, "x\r\n"},
        {"UTF-8", "Қазақ\nтіл", true, "\xEF\xBB\xBF" + QStringLiteral("Қазақ\r\nтіл\r\n").toUtf8()},
        {"empty", "", true, "\xEF\xBB\xBF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Editor.memTemplate->SetText(c.Text);
        if (c.Utf8)
            Editor.cxButton1->Click();
        else
            Editor.btnMySave->Click();
        // All cases write to one path, so a save has to replace the old file whole, also when the
        // new bytes are fewer, as in the second case.
        EXPECT_EQ(Layout(), c.File);
        EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty());
    }
}

// An XML layout's declaration tells how its bytes are read: the saves
// write what it names, and a UTF-8 save of one naming Windows-1251 names
// UTF-8 in the file.
TEST_F(PlainTextEditor, AnXmlLayoutIsWrittenAsItsDeclarationSays)
{
    const QString utf8 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const QString ansi = QStringLiteral("<?xml version='1.0' encoding='windows-1251'?>");
    // With UTF-8 declared, in either letter case, btnMySave writes UTF-8 without the mark, which
    // is how "Қ" gets through without a message. cxButton1 puts the mark first and changes the
    // name in the declaration, leaving its single quotes as typed.
    const struct {
        const char *Name;
        QString Text;
        bool Utf8;
        QByteArray File;
    } cases[] = {
        {"UTF-8 declared, the code page's button", utf8 + "\n<a>Премия Қ</a>", false,
         (utf8 + "\r\n<a>Премия Қ</a>\r\n").toUtf8()},
        {"UTF-8 declared, lower case", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>Ә</a>", false,
         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>Ә</a>\r\n").toUtf8()},
        {"Windows-1251 declared", ansi + "\n<a>Премия</a>", false,
         UnicodeToAnsi(ansi + "\r\n<a>Премия</a>\r\n")},
        {"Windows-1251 declared, saved as UTF-8", ansi + "\n<a>Қ</a>", true,
         "\xEF\xBB\xBF" + QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\r\n<a>Қ</a>\r\n").toUtf8()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Editor.memTemplate->SetText(c.Text);
        (c.Utf8 ? Editor.cxButton1 : Editor.btnMySave)->Click();
        EXPECT_EQ(Layout(), c.File);
        EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty());
    }
}

TEST_F(PlainTextEditor, AWindows1251SaveNamesTheLettersItCannotKeepAndWritesNothing)
{
    // In the second case the last "Қ" is not named again. The face in the third is two UTF-16
    // units in a QString, yet it has to be named as one character, U+1F600.
    const struct {
        QString Text;
        QString Named;
    } cases[] = {
        {"Қ", "«Қ» (U+049A)"},
        // Each once, in the order met; "і" has a byte, a typed "?" is no lost letter.
        {"Қазақ тілі? Ә! Қ", "«Қ» (U+049A), «қ» (U+049B), «Ә» (U+04D8)"},
        {"smile 😀", "«😀» (U+1F600)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        Port.ClearCalls();
        // Opening a file for writing already empties it, so old bytes that are still there show
        // that the refused save never got that far.
        WriteLayout("old layout");
        Editor.memTemplate->SetText(c.Text);
        Editor.btnMySave->Click();
        EXPECT_EQ(Layout(), "old layout");
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Text, "В кодировке Windows-1251 нет символов " + c.Named
                                     + ". Файл не сохранен: сохраните его в UTF-8.");
        EXPECT_EQ(boxes[0].Flags, MB_ICONERROR);
        // The typed text stays, and the UTF-8 save keeps every letter.
        EXPECT_EQ(Editor.memTemplate->Text(), c.Text);
        Editor.cxButton1->Click();
        EXPECT_EQ(Layout(), "\xEF\xBB\xBF" + (c.Text + "\r\n").toUtf8());
    }
}

TEST_F(PlainTextEditor, AFileThatCannotBeWrittenIsAnErrorAndTheTextStays)
{
    // The folder "missing" is not there, so the file cannot be created. The handlers are called
    // directly to let the exception reach EXPECT_THROW.
    Editor.FileName = Dir.filePath("missing/layout.jrxml");
    Editor.memTemplate->SetText("abc");
    EXPECT_THROW(Editor.btnMySaveClick(nullptr), std::runtime_error);
    EXPECT_THROW(Editor.cxButton1Click(nullptr), std::runtime_error);
    EXPECT_EQ(Editor.memTemplate->Text(), "abc");
    EXPECT_FALSE(QFile::exists(Editor.FileName));
}

// The window's close box never loses what was typed: unchanged, the editor
// closes without a word; changed, the person saves (in the file's own
// coding), leaves the text, or goes on editing.
TEST_F(PlainTextEditor, TheCloseBoxAsksBeforeTypedTextIsLost)
{
    const QByteArray utf8Layout = "\xEF\xBB\xBF" + QStringLiteral("Премия\r\n").toUtf8();
    // None of the typed texts ends in a line break, and the save adds one, so "new" becomes
    // "new\r\n". The third case starts from a file with the UTF-8 mark and must get the mark back;
    // its "Қ" would not fit Windows-1251.
    const struct {
        const char *Name;
        QByteArray File;
        QString Typed; // empty: nothing typed
        int Answer;    // 0: no question
        bool Closed;
        QByteArray After;
    } cases[] = {
        {"unchanged", "old\r\n", {}, 0, true, "old\r\n"},
        {"saved on Yes", "old\r\n", "new", IDYES, true, "new\r\n"},
        {"saved on Yes as UTF-8 it was", utf8Layout, "Қазақ", IDYES, true,
         "\xEF\xBB\xBF" + QStringLiteral("Қазақ\r\n").toUtf8()},
        {"left on No", "old\r\n", "new", IDNO, true, "old\r\n"},
        {"kept open on Cancel", "old\r\n", "new", IDCANCEL, false, "old\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        WriteLayout(c.File);
        Port.ClearCalls();
        // Each case needs its own editor, since one that closes is deleted; the QPointer shows
        // whether it was.
        QPointer<TfrmPlainTextEditor> editor = new TfrmPlainTextEditor;
        // This also gives the editor its file: FileName is not set here, yet the question names
        // this path and the save goes to it.
        editor->LoadFromFile(Path());
        editor->Show();
        if (!c.Typed.isEmpty())
            editor->memTemplate->SetText(c.Typed);
        // The answer is laid ready first, because Close() asks and takes the answer within the one
        // call.
        if (c.Answer)
            Port.AnswerMessageBox(c.Answer);
        EXPECT_EQ(editor->Close(), c.Closed);
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), c.Answer ? 1 : 0);
        if (c.Answer) {
            EXPECT_TRUE(boxes[0].Text.contains(Path())) << boxes[0].Text.toStdString();
        }
        EXPECT_EQ(Layout(), c.After);
        // The deletion of a closed editor waits as a deferred event until it is sent here. After
        // Cancel the editor must live on, and the test deletes it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(editor.isNull(), c.Closed);
        if (editor) {
            EXPECT_EQ(editor->memTemplate->Text(), c.Typed) << "the typed text stays";
            delete editor.data();
        }
    }
}

TEST_F(PlainTextEditor, TheLayoutLoadsFromEitherEncoding)
{
    const QString text = QStringLiteral("<jasperReport>\nПремия\n</jasperReport>");
    // One text in three forms: Windows-1251 with Windows line ends, UTF-8 with its mark, and UTF-8
    // without it. There is no XML declaration, so in the last form only the bytes can tell the
    // encoding. Each must load with bare line feeds.
    for (const QByteArray &bytes : {UnicodeToAnsi(QString(text).replace("\n", "\r\n")),
                                    "\xEF\xBB\xBF" + text.toUtf8(), text.toUtf8()}) {
        WriteLayout(bytes);
        Editor.LoadFromFile(Path());
        EXPECT_EQ(Editor.memTemplate->Text(), text);
    }
}

TEST_F(PlainTextEditor, Picture)
{
    Editor.memTemplate->SetText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<jasperReport name=\"Полисы\">\n"
                                "  <field name=\"POLICY_NO\"/>\n  <detail><TEMP_VAR POLICY_NO></detail>\n"
                                "</jasperReport>");
    Editor.resize(760, 360);
    Editor.Show();
    // Opened before the picture is taken, so that it shows the fields and not just the two data
    // sets.
    Editor.cxDBTreeList1->expandAll();
    QApplication::processEvents();
    EXPECT_TRUE(Editor.grab().save(TestOutputFolder() + "/PlainTextEditor.png"));
}

} // namespace
} // namespace vorn::test

// The settlements tree against the test server: new nodes beside and below
// the focused one saved at once under the server's ids, refusals that drop a
// node or bring a name back, leaf-only deletion, closing while a name is
// typed, and a reload of the book that sends nothing.
#include "frmSettlements.h"

#include "BarManager.h"
#include "ControlClasses.h"
#include "EditValues.h"
#include "Journal.h"
#include "ModalWindows.h"
#include "QtUiPort.h"
#include "RecordFormTest.h"
#include "TestOutput.h"
#include "TreeList.h"
#include "Typing.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace vorn::test {
namespace {

constexpr double SettlementsBook = 30;

class Settlements : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        static const bool registered = [] {
            RegisterComponentClass<TfrmSettlements>();
            return true;
        }();
        (void)registered;
        // The book is listed here only: the other tests load no more books.
        QFile list(FFixtures.filePath(QStringLiteral("description/mddirDIRECTORIES.tsv")));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write("30\t170\t1\t01.03.2024 10:00:00\tНаселенные пункты\n");
        list.close();
        FMessageTables.FindComponent<TdxMemData>("mdMESSAGES")
            ->AppendRecord({-109, QStringLiteral("Удалить?")});
        LogOnAs(80);
    }

    TfrmSettlements *OpenTree()
    {
        std::unique_ptr<TComponent> made(
            CreateControlByClass(GetControlClassByName(QStringLiteral("TfrmSettlements")), nullptr));
        auto *form = dynamic_cast<TfrmSettlements *>(made.get());
        if (!form)
            return nullptr;
        made.release();
        form->SetParent(Work);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        ExecuteTableForm(*form, 1, 0, QString());
        FServer.ClearJournal();
        FPort.ClearCalls();
        return form;
    }

    TdxMemData &Book() const { return *Module.FindComponent<TdxMemData>(QStringLiteral("mddirSETTLEMENTS")); }
    void Focus(double id) { ASSERT_TRUE(Book().Locate(QStringLiteral("Settlement_ID"), id)); }
    QVariant Cell(double id, const char *field) const
    {
        return Book().Lookup(QStringLiteral("Settlement_ID"), id, QString::fromLatin1(field));
    }
    QList<QJsonObject> Saves() const { return Requests(QStringLiteral("SetDirectoryItems")); }
    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }
    TFault Refusal() const
    {
        TFault fault;
        fault.Action = "raise";
        fault.Error = TServerError{"", "BaseException", 1, "ORA-00001: unique constraint violated", 0};
        return fault;
    }
};

TEST_F(Settlements, FindsItsBookAndOpensOnce)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->DirectoryID(), SettlementsBook);
    EXPECT_EQ(form->mdSettlements, &Book());
    QPointer<TfrmSettlements> second = OpenTree();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Forms().size(), 1);
}

TEST_F(Settlements, NewNodesGoToTheServerAsNewAndTakeItsIds)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    Focus(3); // a town of the region: the new node is its sibling
    form->miNew->Click();
    Focus(5); // a city at the top: the new node is at the top too
    form->miNew->Click();

    const QList<QJsonObject> saves = Saves();
    ASSERT_EQ(saves.size(), 2);
    for (const QJsonObject &save : saves) {
        EXPECT_EQ(JournalNumber(save, "Settlement_ID"), 0);
        EXPECT_EQ(JournalNumber(save, "Directory_ID"), SettlementsBook);
        EXPECT_EQ(JournalParameter(save, QStringLiteral("Settlement")).toString(), QStringLiteral("Новый"));
    }
    EXPECT_EQ(JournalNumber(saves[0], "Parent_Settlement_ID"), 1);
    EXPECT_EQ(JournalNumber(saves[1], "Parent_Settlement_ID"), 0);
    // No temporary id is left in the book: each node holds the server's.
    const TField &key = Book().FieldByName(u"Settlement_ID");
    QList<double> keys;
    for (int row = 0; row < Book().RecordCount(); ++row)
        keys << Book().RowFloat(row, key);
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(keys.size(), 7);
    EXPECT_GT(keys[0], 0);
    EXPECT_GT(keys[5], 5);
    EXPECT_NE(keys[5], keys[6]);
    EXPECT_EQ(Cell(keys[5], "Parent_Settlement_ID").toDouble(), 1);
}

TEST_F(Settlements, AChildGoesBelowTheFocusedNodeAndAReloadSendsNothing)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    Focus(2);
    form->miNewChild->Click();
    ASSERT_EQ(Saves().size(), 1);
    EXPECT_EQ(JournalNumber(Saves()[0], "Parent_Settlement_ID"), 2);
    EXPECT_EQ(Book().RecordCount(), 6);

    // The server keeps the node at its depth; the book read again holds it
    // and its reading saves nothing back.
    FServer.ClearJournal();
    ASSERT_TRUE(FDirectories->GetDirectories(Module, SettlementsBook));
    EXPECT_TRUE(Saves().isEmpty());
    ASSERT_EQ(Book().RecordCount(), 6);
    double child = 0;
    for (int row = 0; row < Book().RecordCount(); ++row)
        if (Book().RowFloat(row, Book().FieldByName(u"Settlement_ID")) > 5)
            child = Book().RowFloat(row, Book().FieldByName(u"Settlement_ID"));
    EXPECT_EQ(Cell(child, "Parent_Settlement_ID").toDouble(), 2);
    EXPECT_EQ(Cell(child, "LVL").toDouble(), 3);
}

TEST_F(Settlements, ARefusedNodeIsDropped)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    FServer.SetFault("DirectoriesIce", "SetDirectoryItems", Refusal());
    Focus(5);
    form->miNew->Click();
    form->miNewChild->Click();
    EXPECT_EQ(Book().RecordCount(), 5);
    EXPECT_EQ(Saves().size(), 2);
}

TEST_F(Settlements, ARefusedNameComesBack)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    FServer.SetFault("DirectoriesIce", "SetDirectoryItems", Refusal());
    Focus(5);
    Book().Edit();
    Book().FieldByName(u"Settlement").SetAsString(QStringLiteral("Алма-Ата"));
    Book().Post();
    EXPECT_EQ(Cell(5, "Settlement").toString(), QStringLiteral("Алматы"));
    EXPECT_EQ(Book().State(), dsBrowse);
}

// A name typed into the tree as a person types it (F2 on a node, or at once
// on a new node) and taken with Enter is saved then, under the node's key;
// Escape sends nothing, and a name the server refuses goes back in the tree.
TEST_F(Settlements, ANameTypedInTheTreeIsSavedWhenEnterTakesIt)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    form->dbt->expandAll();
    const auto shown = [form] { return form->dbt->currentIndex().siblingAtColumn(0).data().toString(); };
    // Types over the name in the editor the tree has open and ends with the
    // key. The view takes what Enter commits through a posted call, so the
    // events run after the key, as they do after a person's.
    const auto type = [form](const QString &text, Qt::Key end) {
        const QModelIndex name = form->dbt->currentIndex().siblingAtColumn(0);
        auto *editor = qobject_cast<QLineEdit *>(form->dbt->indexWidget(name));
        if (!editor)
            return false;
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        TypeText(editor, text);
        QTest::keyClick(editor, end);
        QApplication::processEvents();
        return true;
    };

    Focus(3);
    QTest::keyClick(form->dbt, Qt::Key_F2);
    ASSERT_TRUE(type(QStringLiteral("Степногорск-2"), Qt::Key_Return));
    ASSERT_EQ(Saves().size(), 1);
    EXPECT_EQ(JournalNumber(Saves()[0], "Settlement_ID"), 3);
    EXPECT_EQ(JournalNumber(Saves()[0], "Directory_ID"), SettlementsBook);
    EXPECT_EQ(JournalParameter(Saves()[0], QStringLiteral("Settlement")).toString(),
              QStringLiteral("Степногорск-2"));
    EXPECT_EQ(Cell(3, "Settlement").toString(), QStringLiteral("Степногорск-2"));
    EXPECT_EQ(Book().State(), dsBrowse);

    Focus(4);
    QTest::keyClick(form->dbt, Qt::Key_F2);
    ASSERT_TRUE(type(QStringLiteral("Неважно"), Qt::Key_Escape));
    EXPECT_EQ(Saves().size(), 1);
    EXPECT_NE(Cell(4, "Settlement").toString(), QStringLiteral("Неважно"));

    // A child is saved as "Новый" and then under its name, with its own key.
    Focus(2);
    form->miNewChild->Click();
    ASSERT_TRUE(type(QStringLiteral("Косшы"), Qt::Key_Return));
    const QList<QJsonObject> saves = Saves();
    ASSERT_EQ(saves.size(), 3);
    EXPECT_EQ(JournalParameter(saves[1], QStringLiteral("Settlement")).toString(), QStringLiteral("Новый"));
    const double child = Book().FieldByName(u"Settlement_ID").AsFloat();
    EXPECT_GT(child, 5);
    EXPECT_EQ(JournalNumber(saves[2], "Settlement_ID"), child);
    EXPECT_EQ(JournalNumber(saves[2], "Parent_Settlement_ID"), 2);
    EXPECT_EQ(JournalParameter(saves[2], QStringLiteral("Settlement")).toString(), QStringLiteral("Косшы"));
    EXPECT_EQ(Cell(child, "Settlement").toString(), QStringLiteral("Косшы"));
    EXPECT_EQ(shown(), QStringLiteral("Косшы"));

    FServer.SetFault("DirectoriesIce", "SetDirectoryItems", Refusal());
    Focus(5);
    QTest::keyClick(form->dbt, Qt::Key_F2);
    ASSERT_TRUE(type(QStringLiteral("Алма-Ата"), Qt::Key_Return));
    EXPECT_EQ(Saves().size(), 4);
    EXPECT_EQ(Cell(5, "Settlement").toString(), QStringLiteral("Алматы"));
    EXPECT_EQ(shown(), QStringLiteral("Алматы"));
    EXPECT_EQ(Book().State(), dsBrowse);
}

// A name typed into the tree keeps what the book's name field keeps: the
// lines of a paste become the one line shown, and a name longer than the
// field or with a character its 8-bit text lacks is refused and told, the
// name before staying in the editor; what is refused is never saved.
TEST_F(Settlements, ANameTheFieldCannotKeepIsRefusedWhereItIsTyped)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    form->dbt->expandAll();
    const QString emoji = QString::fromUtf8("😀");
    const QString caption = QStringLiteral("Населенный пункт");
    const struct {
        const char *Name;
        QString Pasted;
        QString Shown;
        QString Told;
    } cases[] = {
        {"lines pasted", "Степногорск\r\n2\n", "Степногорск 2", {}},
        {"past the field's size", QString(101, u'Ж'), "Степногорск 2", TextTooLongMessage(caption, 101, 100)},
        {"an emoji in an 8-bit text", "Степногорск " + emoji, "Степногорск 2",
         UnkeptCharactersMessage(caption, UnkeptCharacters(emoji))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FPort.ClearCalls();
        Focus(3);
        QTest::keyClick(form->dbt, Qt::Key_F2);
        auto *editor =
            qobject_cast<QLineEdit *>(form->dbt->indexWidget(form->dbt->currentIndex().siblingAtColumn(0)));
        ASSERT_NE(editor, nullptr);
        QGuiApplication::clipboard()->setText(c.Pasted);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // The box comes once the paste is done with the editor.
        QApplication::processEvents();
        EXPECT_EQ(editor->text(), c.Shown);
        const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
        if (c.Told.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).Text.toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].Text, c.Told);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(Cell(3, "Settlement").toString(), c.Shown);
    }
    ASSERT_EQ(Saves().size(), 1);
    EXPECT_EQ(JournalParameter(Saves()[0], QStringLiteral("Settlement")).toString(),
              QStringLiteral("Степногорск 2"));
}

// A real box tells of the refusal here, and takes the focus from the tree's
// editor while it is up, as a person's box does: the editor stays open
// with the name it held, Escape leaves the name as it was, and nothing is
// saved.
TEST_F(Settlements, ARefusalsBoxLeavesTheTreesEditorOpenWithTheNameItHeld)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    form->dbt->expandAll();
    form->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->window()));
    TQtUiPort boxes;
    const TUiPortScope real(boxes);
    Focus(3);
    QTest::keyClick(form->dbt, Qt::Key_F2);
    const QPointer<QLineEdit> editor =
        qobject_cast<QLineEdit *>(form->dbt->indexWidget(form->dbt->currentIndex().siblingAtColumn(0)));
    ASSERT_TRUE(editor);
    const QString before = editor->text();
    QString told;
    {
        const TAwaitedWindow answered =
            NextModal<QMessageBox>("the refusal's box", [&told](QMessageBox &box) {
                told = box.text();
                box.buttons().constFirst()->click();
            });
        QGuiApplication::clipboard()->setText(QString(101, u'Ж'));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        for (int waited = 0; told.isEmpty() && waited < 5000; waited += 10)
            QTest::qWait(10);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(told, TextTooLongMessage(QStringLiteral("Населенный пункт"), 101, 100));
    ASSERT_TRUE(editor) << "the box closed the tree's editor";
    EXPECT_EQ(editor->text(), before);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(Cell(3, "Settlement").toString(), before);
    EXPECT_TRUE(Saves().isEmpty());
}

TEST_F(Settlements, OnlyALeafIsDeletedAfterTheQuestion)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    Focus(2);
    form->btnDel->Click();
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());

    Focus(4);
    FPort.AnswerMessageBox(IDNO);
    form->btnDel->Click();
    EXPECT_TRUE(Requests(QStringLiteral("DelDirectoryItem")).isEmpty());
    EXPECT_EQ(Book().RecordCount(), 5);

    FPort.AnswerMessageBox(IDYES);
    form->btnDel->Click();
    const QList<QJsonObject> deletions = Requests(QStringLiteral("DelDirectoryItem"));
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(JournalNumber(deletions[0], "Settlement_ID"), 4);
    EXPECT_EQ(JournalNumber(deletions[0], "Directory_ID"), SettlementsBook);
    EXPECT_TRUE(Cell(4, "Settlement").isNull());
    EXPECT_EQ(Book().RecordCount(), 4);
}

TEST_F(Settlements, ClosingWhileANameIsTypedSavesItAndGivesTheHandlerBack)
{
    bool keptRan = false;
    Book().BeforePost = [&keptRan](TdxMemData &) { keptRan = true; };
    QPointer<TfrmSettlements> form = OpenTree();
    ASSERT_TRUE(form);
    Focus(3);
    Book().Edit();
    Book().FieldByName(u"Settlement").SetAsString(QStringLiteral("Степногорск-2"));
    form->Close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(Saves().size(), 1);
    EXPECT_EQ(JournalNumber(Saves()[0], "Settlement_ID"), 3);
    EXPECT_EQ(JournalParameter(Saves()[0], QStringLiteral("Settlement")).toString(),
              QStringLiteral("Степногорск-2"));
    EXPECT_EQ(Cell(3, "Settlement").toString(), QStringLiteral("Степногорск-2"));
    EXPECT_FALSE(keptRan);
    EXPECT_TRUE(form.isNull());

    // The book's own handler is back: a post now goes through it alone.
    Book().Edit();
    Book().FieldByName(u"Settlement").SetAsString(QStringLiteral("Степногорск"));
    Book().Post();
    EXPECT_TRUE(keptRan);
    EXPECT_EQ(Saves().size(), 1);
}

// The tree opened on a district, for a person to look at.
TEST_F(Settlements, PictureOfTheTree)
{
    TfrmSettlements *form = OpenTree();
    ASSERT_TRUE(form);
    form->dbt->expandAll();
    Focus(4);
    QApplication::processEvents();
    EXPECT_TRUE(form->grab().save(TestOutputFolder() + "/Settlements.png"));
}

} // namespace
} // namespace vorn::test

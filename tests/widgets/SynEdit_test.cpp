/*
 * Tests the SQL editor: find and replace through its dialog, the clean-up of its text, its binding
 * to a data set field and word completion. The fixture joins an editor to a replace dialog and
 * puts a scripted port in place of the person. Answers are queued in the port before a search
 * starts; the questions and message boxes it recorded are read afterwards. The tests outside the
 * fixture make their own editor and need no port.
 */
#include "SynEdit.h"

#include "DataSource.h"
#include "MemData.h"
#include "ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace vorn;

namespace {

// A body with a Kazakh word in three spellings of case.
const QString KazakhBody = QStringLiteral("-- Сәлем, әлем!\nselect 'СӘЛЕМ' from dual;\n-- сәлем");

class SynEditTest : public ::testing::Test {
protected:
    SynEditTest() : Port(), Scope(Port)
    {
        AttachFindReplace(&Editor, &Dialog);
        Editor.SetText(KazakhBody);
    }
    ~SynEditTest() override { Dialog.hide(); }

    // Opens the dialog as the person does, then presses Replace.
    void Replace(const QString &find, const QString &replacement)
    {
        Dialog.Execute();
        Dialog.SetFindText(find);
        Dialog.SetReplaceText(replacement);
        Dialog.OnReplace(&Dialog);
    }

    QStringList Prompts() const
    {
        QStringList texts;
        for (const TUiCall &call : Port.Calls(TUiCallKind::Question))
            texts << call.Text;
        return texts;
    }

    // The order matters: Scope is built from Port, and members are destroyed in reverse, so the
    // dialog and the editor go first and Port goes last.
    TScriptedUiPort Port;
    TUiPortScope Scope;
    TSynEdit Editor;
    TReplaceDialog Dialog;
};

} // namespace

TEST_F(SynEditTest, ReplacingAKazakhWordFollowsEachAnswer)
{
    // "Да" replaces one match, "Нет" leaves it, "Все" replaces it and those after it without
    // asking again, and "Отмена" stops but keeps what was already replaced. So "Нет", "Все" takes
    // two questions and changes the second and third matches. The word "әлем" lacks the first
    // letter and stays.
    struct Case {
        QStringList Answers;
        QString Body;
        int Questions;
    } cases[] = {
        {{"Да", "Да", "Да"}, "-- қош, әлем!\nselect 'қош' from dual;\n-- қош", 3},
        {{"Нет", "Да", "Нет"}, "-- Сәлем, әлем!\nselect 'қош' from dual;\n-- сәлем", 3},
        {{"Все"}, "-- қош, әлем!\nselect 'қош' from dual;\n-- қош", 1},
        {{"Нет", "Все"}, "-- Сәлем, әлем!\nselect 'қош' from dual;\n-- қош", 2},
        {{"Отмена"}, KazakhBody, 1},
        {{"Да", "Отмена"}, "-- қош, әлем!\nselect 'СӘЛЕМ' from dual;\n-- сәлем", 2},
    };
    for (const Case &c : cases) {
        // Hidden so that Execute shows the dialog afresh and the search starts from the top. The
        // caret is put at 20, between the first match at 3 and the second at 24; a search from
        // there would pass the first one by.
        Dialog.hide();
        Editor.SetText(KazakhBody);
        Editor.SetCaretPos(20); // the dialog's showing puts the caret at the start
        Port.ClearCalls();
        for (const QString &answer : c.Answers)
            Port.AnswerQuestion(answer);
        Replace("сәлем", "қош");
        EXPECT_EQ(Editor.Text(), c.Body) << c.Answers.join(',').toStdString();
        EXPECT_EQ(Port.Calls(TUiCallKind::Question).size(), c.Questions) << c.Answers.join(',').toStdString();
        // An answer left over would mean that the replacing ended sooner than the case expects.
        EXPECT_FALSE(Port.HasPendingAnswers());
    }
}

TEST_F(SynEditTest, PromptNamesTheFoundTextAsWrittenAndTheReplacement)
{
    Port.AnswerQuestion("Нет");
    Port.AnswerQuestion("Нет");
    Port.AnswerQuestion("Нет");
    Replace("сәлем", "қош");
    EXPECT_EQ(Prompts(),
              (QStringList{"Заменить текст 'Сәлем' текстом 'қош'?", "Заменить текст 'СӘЛЕМ' текстом 'қош'?",
                           "Заменить текст 'сәлем' текстом 'қош'?"}));
    const TUiCall call = Port.Calls(TUiCallKind::Question).first();
    // Answer holds the choices the question offered, in their order, not the "Нет" that was given.
    EXPECT_EQ(call.Answer, (QStringList{"Да", "Нет", "Все", "Отмена"}));
}

TEST_F(SynEditTest, EscapeOnThePromptCancels)
{
    Port.AnswerQuestion(std::nullopt);
    Replace("сәлем", "қош");
    EXPECT_EQ(Editor.Text(), KazakhBody);
}

TEST_F(SynEditTest, FindSelectsTheNextOccurrenceIgnoringCase)
{
    Dialog.Execute();
    Dialog.SetFindText("СӘЛЕМ");
    Dialog.OnFind(&Dialog);
    EXPECT_EQ(Editor.SelText(), "Сәлем");
    // Each press goes on from the match selected before it, and the selection has the text's own
    // spelling, not that of the search word.
    Dialog.OnFind(&Dialog);
    EXPECT_EQ(Editor.SelText(), "СӘЛЕМ");
    Dialog.OnFind(&Dialog);
    EXPECT_EQ(Editor.SelText(), "сәлем");
    EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(SynEditTest, NothingFoundSaysSo)
{
    for (const auto &press : {&TReplaceDialog::OnFind, &TReplaceDialog::OnReplace}) {
        Port.ClearCalls();
        Dialog.Execute();
        Dialog.SetFindText("қайырлы");
        (Dialog.*press)(&Dialog);
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        // Stops the test here if there is no box, since boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Text, "Искомый текст не найден");
        EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONINFORMATION);
        EXPECT_TRUE(Port.Calls(TUiCallKind::Question).isEmpty());
    }
    EXPECT_EQ(Editor.Text(), KazakhBody);
}

TEST_F(SynEditTest, CtrlFOpensTheDialogWithTheCaretAtTheStart)
{
    Editor.SetCaretPos(30);
    Editor.SetFocus();
    QTest::keyClick(&Editor, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_FALSE(Dialog.isModal());
    EXPECT_EQ(Editor.CaretPos(), 0);
    EXPECT_EQ(Editor.SelText(), "");
    EXPECT_EQ(Editor.Text(), KazakhBody);
}

TEST(SynEdit, TextDropsBlanksAtLineEnds)
{
    TSynEdit editor;
    editor.SetText("begin  \r\n\tnull; \t\nend;   ");
    // The line break \r\n becomes \n and the blanks before it go, but the tab that indents the
    // second line stays.
    EXPECT_EQ(editor.Text(), "begin\n\tnull;\nend;");
    EXPECT_EQ(editor.Lines(), (QStringList{"begin", "\tnull;", "end;"}));
    EXPECT_EQ(editor.edgeColumn(), 120);
    EXPECT_FALSE(editor.indentationsUseTabs());
    EXPECT_TRUE(editor.marginLineNumbers(0));
}

TEST(SynEdit, BoundToAFieldItShowsTheCurrentRowAndWritesWhatIsTyped)
{
    TdxMemData rows;
    rows.CreateField("ID", ftInteger);
    rows.CreateField("BODY", ftWideMemo);
    rows.Open();
    rows.AppendRecord({1, "begin\n  null;\nend;"});
    rows.AppendRecord({2, "-- Сәлем"});
    rows.First();
    TDataSource source;
    source.SetDataSet(&rows);
    TSynEdit editor;
    editor.SetDataBinding(&source, "BODY");
    EXPECT_EQ(editor.Text(), "begin\n  null;\nend;");

    rows.Next();
    EXPECT_EQ(editor.Text(), "-- Сәлем");
    editor.SetText("-- Сәлем, әлем");
    // Changing the text alone puts the data set into edit mode; the row is stored by Post.
    EXPECT_EQ(rows.State(), dsEdit);
    rows.Post();
    EXPECT_EQ(rows.FieldByName(u"BODY").AsString(), "-- Сәлем, әлем");
    rows.First();
    EXPECT_EQ(editor.Text(), "begin\n  null;\nend;") << "the other row is untouched";

    // Once unbound, the editor's text no longer reaches the row, though that row is still the
    // current one.
    editor.SetDataBinding(nullptr, QString());
    editor.SetText("unbound");
    EXPECT_EQ(rows.FieldByName(u"BODY").AsString(), "begin\n  null;\nend;");
}

TEST(SynEdit, CompletionShowsTheEntriesOfTheTypedWord)
{
    TSynEdit editor;
    TSynCompletionProposal completion;
    completion.SetEditor(&editor);
    completion.InsertList = {"NEW", "OLD", "NewID", "CLIENT_NAME"};
    // The two lists run in step by index: ItemList has the text shown, with style marks and a
    // description, and InsertList what goes into the editor. Matching returns these indexes, so
    // "ne" gives 0 and 2 whatever the case.
    completion.ItemList = {"NEW", "OLD", "NewID", "CLIENT_NAME \\style{+B}Имя клиента\\style{-B}"};
    EXPECT_EQ(completion.Matching(""), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(completion.Matching("ne"), (QList<int>{0, 2}));
    EXPECT_EQ(completion.Matching("cl"), (QList<int>{3}));
    EXPECT_TRUE(completion.Matching("x").isEmpty());

    editor.SetText(":new.cl");
    editor.SetCaretPos(7);
    // The caret stands at 7, after "cl", and only that typed part is replaced; ":new." before it
    // stays.
    completion.Insert(3);
    EXPECT_EQ(editor.Text(), ":new.CLIENT_NAME");
}

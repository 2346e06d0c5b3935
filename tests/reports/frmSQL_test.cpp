// The editor of a template's data sets: names it refuses in its grids, the
// parameter columns a type opens, roles, moves, the check of one query and of
// all of them against the test server, find and replace, and the widths it
// keeps.
#include "frmSQL.h"

#include "CodePage.h"
#include "EditValues.h"
#include "IniFile.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "ModalWindows.h"
#include "QtUiPort.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "SynEdit.h"
#include "TemplateSql.h"
#include "TemplateTest.h"
#include "TestOutput.h"
#include "Typing.h"
#include "dmMain.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vorn::test {
namespace {

// The tests work a template editor over in-memory tables, by its buttons, by typing into grid
// cells and by editing the records behind them. Results are read from those tables, from recorded
// message boxes, from the requests journaled by the test server and from Marks, which
// OnTemplateModified fills. The fixture stacks a central module, a template store and the editor,
// and frees them in reverse. Cell editors are deleted by deferred events, so tests flush these
// before searching a grid, or they could find an editor already closed.
const QString MasterSql = QStringLiteral("select BRANCH_ID, NAME from BRANCHES where REGION_ID = :REGION_ID");
// It selects BRANCH_ID, the field that links it to the master query, but not REGION_ID. The case
// of a missing link field depends on that.
const QString DetailSql = QStringLiteral("select CONTRACT_ID, BRANCH_ID from CONTRACTS");
const QString ScriptSql = QStringLiteral("declare n number; begin QB_REFRESH_TOTALS; end;");

// Cases looped over inside one test share the store and the editor, so each case has to reset the
// rows, recorded boxes or marks it relies on.
class SqlEditor : public TTemplateTest {
protected:
    void SetUp() override
    {
        TTemplateTest::SetUp();
        Central = std::make_unique<TdmMain>();
        auto *roles = new TdxMemData(Central.get());
        roles->SetName(QStringLiteral("mddirROLES"));
        roles->CreateField(QStringLiteral("Role_Id"), ftFloat);
        roles->CreateField(QStringLiteral("Role"), ftString, 60);
        roles->Open();
        roles->AppendRecord({1.0, QStringLiteral("Администратор")});
        roles->AppendRecord({2.0, QStringLiteral("Оператор")});
        roles->AppendRecord({3.0, QStringLiteral("Аналитик")});
        QB = std::make_unique<TdmQB>();
        // A table may be open already, so only a closed one is opened. Rows can be appended after
        // that.
        for (TdxMemData *table : {QB->TemplateSQLs(), QB->TemplateParameters(), QB->TemplateRoles()})
            if (!table->Active())
                table->Open();
        // One role is assigned before the editor exists: Template_Role_Id 10, QB_Template_Id 5,
        // Role_Id 1. The roles test counts from this row.
        QB->TemplateRoles()->AppendRecord({10.0, 5.0, 1.0});
        Editor = std::make_unique<TfrmSQL>(nullptr, QB.get());
        // The handler is set after construction, so Marks holds nothing from the building of the
        // editor. True asks for the save button to be enabled, false reports a change without
        // that.
        Editor->OnTemplateModified = [this](bool enableSave) { Marks << enableSave; };
    }
    void TearDown() override
    {
        // The editor was given a plain pointer to the store, so it has to go before the store
        // does.
        Editor.reset();
        QB.reset();
        Central.reset();
        TTemplateTest::TearDown();
    }

    TdxMemData &Sqls() { return *QB->TemplateSQLs(); }
    TdxMemData &Parameters() { return *QB->TemplateParameters(); }

    // A query row as the add button makes it, then given its text and links.
    void AddQuery(const QString &name, const QString &sql, int type = 0, const QString &master = {},
                  const QString &link = {}, const QString &masterLink = {})
    {
        // The click makes the new row current, and the edit that follows works on that row.
        Editor->btnAddSQL->Click();
        Sqls().Edit();
        Sqls().FieldByName(u"SQL_Name").SetAsString(name);
        Sqls().FieldByName(u"SQL_Type").SetAsString(QString::number(type));
        Sqls().FieldByName(u"SQL").SetAsBytes(sql.toUtf8());
        Sqls().FieldByName(u"Link_Field_Name").SetAsString(link);
        Sqls().FieldByName(u"Master_Link_Field_Name").SetAsString(masterLink);
        // The master is found by its name, so it has to be added before its detail. Passing a name
        // that no row has is how a test makes a broken link.
        Sqls().FieldByName(u"Master_ID").SetValue(
            Sqls().Lookup(QStringLiteral("SQL_Name"), master, QStringLiteral("SQL_ID")));
        Sqls().Post();
        // The store's after-edit step is called by hand once the row is posted, and the lookup
        // column is then given the master's name.
        QB->mdTemplateSQLsAfterEdit(Sqls());
        QB->SetLookupValue(Sqls(), QStringLiteral("Master_Lookup"), master);
    }
    void AddParameter(const QString &name, int type)
    {
        // Unlike AddQuery, this calls no Edit: the fields are written in the state the add button
        // leaves the row in, and Post ends it.
        Editor->btnAddParameter->Click();
        Parameters().FieldByName(u"Parameter_Name").SetAsString(name);
        Parameters().FieldByName(u"Parameter_Type").SetAsInteger(type);
        Parameters().Post();
    }
    QStringList Column(TdxMemData &table, const char *field) const
    {
        // Rows are read by their index, without a call that moves the current record. Tests can
        // therefore check the current row afterwards.
        QStringList values;
        for (int row = 0; row < table.RowCount(); ++row)
            values << table.RowText(row, table.FieldByName(QString::fromLatin1(field)));
        return values;
    }
    QString CurrentName() { return Sqls().FieldByName(u"SQL_Name").AsString(); }
    QStringList TestedTexts() const
    {
        // The texts keep the order of the journal, which the check of all queries compares as a
        // sequence.
        QStringList texts;
        for (const QJsonObject &entry : Requests(QStringLiteral("TestSQL"))) {
            TSentPacket packet(entry);
            texts << packet->GetString(QStringLiteral("SQL"));
        }
        return texts;
    }

    // Types into a grid cell as a person does, ending with Enter; the
    // cell's editor when it stayed open, else null.
    QLineEdit *Type(TcxGridDBTableView *view, int row, int column, const QString &text)
    {
        QTableView *table = view->Table();
        // Editors closed before are gone first: only the new one is found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QModelIndex index = table->model()->index(row, column);
        table->setCurrentIndex(index);
        table->edit(index);
        auto *line = table->viewport()->findChild<QLineEdit *>();
        // Null here means that the cell did not open. The caller gets the same null when Enter
        // closed the editor, so it has to check the stored text as well.
        if (!line)
            return nullptr;
        // This replaces the whole text, whatever the editor held when it opened.
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();
        // An editor closed by Enter is only scheduled for deletion. Once that is carried out, an
        // editor still found and visible is one that stayed open after a refusal.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        line = table->viewport()->findChild<QLineEdit *>();
        return line && line->isVisible() ? line : nullptr;
    }

    std::unique_ptr<TdmMain> Central;
    std::unique_ptr<TdmQB> QB;
    std::unique_ptr<TfrmSQL> Editor;
    QList<bool> Marks;
};

TEST_F(SqlEditor, ANameAnotherRowHasInAnyLetterCaseIsRefusedAndStaysTyped)
{
    // The typing goes to row 1, which starts as SQL2 or P2. SQL1 and P1 therefore clash with row
    // 0, while SQL2 is the row's own name and passes.
    const struct {
        bool Parameters;
        const char *Typed;
        bool Refused;
    } cases[] = {
        {false, "SQL2", false}, // its own name
        {false, "SQL1", true},  {false, "sql1", true}, {false, "SQL3", false},
        {true, "P1", true},     {true, "p1", true},    {true, "P3", false},
    };
    AddQuery(QStringLiteral("SQL1"), DetailSql);
    AddQuery(QStringLiteral("SQL2"), DetailSql);
    AddParameter(QStringLiteral("P1"), 0);
    AddParameter(QStringLiteral("P2"), 0);
    Editor->show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        FPort.ClearCalls();
        TdxMemData &table = c.Parameters ? Parameters() : Sqls();
        const char *nameField = c.Parameters ? "Parameter_Name" : "SQL_Name";
        // The name is read anew for each case, because an accepted case renames the row that later
        // cases type into.
        const QString before = table.RowText(1, table.FieldByName(QString::fromLatin1(nameField)));
        TcxGridDBTableView *view = c.Parameters ? Editor->grdParametersView : Editor->grdSQLsView;
        const int column = c.Parameters ? Editor->grdParametersViewColumn2->Index() : 0;
        QLineEdit *open = Type(view, 1, column, QString::fromUtf8(c.Typed));
        const QList<TUiCall> boxes = Boxes();
        if (c.Refused) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].Text, "Параметр с таким именем уже существет");
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open->text(), QString::fromUtf8(c.Typed));
            EXPECT_EQ(table.RowText(1, table.FieldByName(QString::fromLatin1(nameField))), before);
            // Escape drops the refused text, so the next case starts with no editor open.
            QTest::keyClick(open, Qt::Key_Escape);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(table.RowText(1, table.FieldByName(QString::fromLatin1(nameField))), QString::fromUtf8(c.Typed));
            // Enter has also posted the record: no edit is left pending.
            EXPECT_EQ(table.State(), dsBrowse);
            if (!c.Parameters) { // the links offer the new name
                EXPECT_EQ(QB->SQLNames()->Lookup(QStringLiteral("SQL_ID"),
                                                 table.FieldByName(u"SQL_ID").Value(),
                                                 QStringLiteral("SQL_Name")),
                          QString::fromUtf8(c.Typed));
            }
        }
    }
}

// A parameter's cells typed into keep what their fields keep, as a record
// form's editors do: the lines of a paste become the one line shown, and a
// text longer than its field or with a character its 8-bit field lacks is
// refused and told with the column's caption, the text before staying in
// the cell's editor. What Enter takes is what the cell showed.
TEST_F(SqlEditor, AParameterCellKeepsWhatItsFieldKeepsAndTellsWhatItRefuses)
{
    // Twenty characters fill the name field exactly, so one more key makes 21 and is refused.
    const QString twenty(20, u'P');
    const QString emoji = QString::fromUtf8("😀");
    const struct {
        const char *Name;
        const char *Field;
        QString Before;
        bool Pasted; // else typed after the text before
        QString Input;
        // In the first case the line break and the tab each become one space and the break at the
        // end is dropped, which gives "DATE FROM 2". In a refused case this equals the text
        // before.
        QString Shown;
        QString Told;
    } cases[] = {
        {"lines pasted", "Parameter_Name", "P1", true, "DATE\r\nFROM\t2\n", "DATE FROM 2", {}},
        {"a paste past the size", "Parameter_Name", "P1", true, QString(25, u'7'), "P1",
         TextTooLongMessage("Имя", 25, 20)},
        {"a key past the size", "Parameter_Name", twenty, false, "Q", twenty,
         TextTooLongMessage("Имя", 21, 20)},
        {"an emoji in an 8-bit text", "Parameter_Caption", "Дата", true, "Дата " + emoji, "Дата",
         UnkeptCharactersMessage("Название", UnkeptCharacters(emoji))},
        {"Cyrillic kept", "Parameter_Caption", "Дата", true, "Дата начала", "Дата начала", {}},
    };
    AddParameter(QStringLiteral("P1"), 0);
    Editor->show();
    TcxGridDBTableView *view = Editor->grdParametersView;
    QTableView *table = view->Table();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TField &field = Parameters().FieldByName(QString::fromLatin1(c.Field));
        // The starting text is written to the record directly, so a case does not depend on what
        // the previous one left in the cell.
        Parameters().Edit();
        field.SetAsString(c.Before);
        Parameters().Post();
        FPort.ClearCalls();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The column is found by its field name, so the test holds if the grid's columns are
        // reordered. If none matches, -1 gives an invalid index, no editor opens and the check
        // below stops the test.
        int column = -1;
        for (int i = 0; i < view->ColumnCount(); ++i)
            if (view->Columns(i)->FieldName() == QLatin1String(c.Field))
                column = i;
        const QModelIndex index = table->model()->index(0, column);
        table->setCurrentIndex(index);
        table->edit(index);
        auto *line = table->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->text(), c.Before);
        if (c.Pasted) {
            QGuiApplication::clipboard()->setText(c.Input);
            // Selecting everything first makes the paste replace the text. A refused paste must
            // then bring back the whole text before, not just leave out the new part.
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        } else {
            // The caret goes behind the text and a selection is dropped. The key then adds a 21st
            // character instead of replacing the twenty.
            QTest::keyClick(line, Qt::Key_End);
            TypeText(line, c.Input);
        }
        // The box comes once the key or paste is done with the editor.
        QApplication::processEvents();
        EXPECT_EQ(line->text(), c.Shown);
        const QList<TUiCall> boxes = Boxes();
        if (c.Told.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).Text.toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].Text, c.Told);
        }
        // Enter after a refusal must store the text that stayed, so the field is compared with
        // what was shown rather than with what was put in.
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(Parameters().RowText(0, field), c.Shown);
    }
}

// A cell a person clicks is the cell her keys edit: F2 after a click on a
// parameter's "Имя" opens the editor on that row, and what she types there
// changes that parameter alone.
TEST_F(SqlEditor, TheParametersCellClickedIsTheOneF2Edits)
{
    const QStringList names{"DATE_FROM", "DATE_TO", "REGION"};
    // Row 2 is the parameter added last and row 1 the one before it, so both the last row and a
    // row that is not last are clicked.
    for (const int row : {2, 1}) {
        SCOPED_TRACE(row);
        // The editor is destroyed before its table is closed, and a new one is made on the
        // reopened table. The table has to come back empty, since the final check expects just the
        // three names.
        Editor.reset();
        Parameters().Close();
        Parameters().Open();
        Editor = std::make_unique<TfrmSQL>(nullptr, QB.get());
        for (const QString &name : names)
            AddParameter(name, 0);
        Editor->show();
        // The click below uses real viewport coordinates, so the window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor.get()));
        TcxGridDBTableView *view = Editor->grdParametersView;
        QTableView *table = view->Table();
        int column = -1;
        for (int i = 0; i < view->ColumnCount(); ++i)
            if (view->Columns(i)->FieldName() == u"Parameter_Name")
                column = i;
        ASSERT_GE(column, 0);
        const QModelIndex cell = table->model()->index(row, column);
        ASSERT_EQ(cell.data().toString(), names[row]);
        // A cell scrolled out of view would have its rectangle outside the viewport, and the click
        // would miss it.
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QApplication::processEvents();
        QTest::keyClick(table, Qt::Key_F2);
        // The cell's editor opens once the click's own handling is done.
        QLineEdit *line = nullptr;
        // The editor may open after the key press has returned, so it is polled for up to five
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (line = table->viewport()->findChild<QLineEdit *>()) != nullptr; }, 5000))
            << "no editor on row " << table->currentIndex().row();
        EXPECT_EQ(line->text(), names[row]);
        // The caret is moved to the end so that the digit is appended: DATE_TO becomes DATE_TO2,
        // and the other two names must stay as they were.
        QTest::keyClick(line, Qt::Key_End);
        QTest::keyClick(line, Qt::Key_2);
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();
        QStringList changed = names;
        changed[row] += u'2';
        EXPECT_EQ(Column(Parameters(), "Parameter_Name"), changed);
    }
}

// A real box tells of a refusal in a parameter's cell, and takes the focus
// from the cell's editor while it is up, as a person's box does: the
// editor stays open with the text it held, a name refused on Enter as
// well, and Escape leaves the parameter as it was.
TEST_F(SqlEditor, ARefusalsBoxLeavesTheParametersCellEditorOpenWithItsText)
{
    AddParameter(QStringLiteral("P1"), 0);
    AddParameter(QStringLiteral("P2"), 0);
    Editor->show();
    Editor->activateWindow();
    // The box must take the focus from the cell's editor, which can only happen if this window is
    // active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
    TQtUiPort boxes;
    // From here to the end of the test the port in force is the Qt one, so boxes are real windows
    // and the fixture's port no longer answers for them.
    const TUiPortScope real(boxes);
    TcxGridDBTableView *view = Editor->grdParametersView;
    QTableView *table = view->Table();
    int captions = -1;
    for (int i = 0; i < view->ColumnCount(); ++i)
        if (view->Columns(i)->FieldName() == QLatin1String("Parameter_Caption"))
            captions = i;
    const struct {
        const char *Name;
        int Column;
        QString Pasted;
        bool Enter;
        QString Told;
    } cases[] = {
        {"a name too long", captions, QString(300, u'П'), false,
         QStringLiteral("Текст из 300 символов не помещается в поле «Название»")},
        {"an emoji in an 8-bit text", captions, QString::fromUtf8("😀"), false,
         UnkeptCharactersMessage(QStringLiteral("Название"), UnkeptCharacters(QString::fromUtf8("😀")))},
        {"a name another row has", Editor->grdParametersViewColumn2->Index(), QStringLiteral("P1"), true,
         QStringLiteral("Параметр с таким именем уже существет")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QModelIndex index = table->model()->index(1, c.Column);
        // The model's own value is kept as well as the editor's text, to show after Escape that
        // the record did not change.
        const QVariant value = index.data(Qt::EditRole);
        table->setCurrentIndex(index);
        table->edit(index);
        // The guarded pointer turns null if the editor is deleted while the box is up. The test
        // can then report the loss instead of touching a dead object.
        const QPointer<QLineEdit> line = table->viewport()->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        const QString before = line->text();
        QString told;
        {
            // The answer has to be arranged before the keys are sent: a modal box runs its own
            // event loop, and nothing after it would run until it is closed. The handler keeps the
            // text and clicks the first button.
            const TAwaitedWindow answered =
                NextModal<QMessageBox>("the refusal's box", [&told](QMessageBox &box) {
                    told = box.text();
                    box.buttons().constFirst()->click();
                });
            QGuiApplication::clipboard()->setText(c.Pasted);
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            if (c.Enter && line)
                QTest::keyClick(line, Qt::Key_Return);
            // The box may come after the key press has returned, so events are run in steps of 10
            // ms until it has been answered, or for about five seconds. This stays inside the
            // block, while the awaited answer is still in place.
            for (int waited = 0; told.isEmpty() && waited < 5000; waited += 10)
                QTest::qWait(10);
        }
        // If the box did close the editor, its deletion is carried out here, so the pointer below
        // tells the truth.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only the beginning is compared, so the case with 300 characters does not have to state
        // the field's size.
        EXPECT_TRUE(told.startsWith(c.Told)) << told.toStdString();
        ASSERT_TRUE(line) << "the box closed the cell's editor";
        // A text the field cannot keep is refused at the paste, and the old text returns. The
        // duplicate "P1" is a valid text that is refused only on Enter, so it stays in the editor
        // as typed.
        EXPECT_EQ(line->text(), c.Enter ? c.Pasted : before);
        QTest::keyClick(line, Qt::Key_Escape);
        EXPECT_EQ(table->model()->index(1, c.Column).data(Qt::EditRole), value);
    }
}

TEST_F(SqlEditor, TheParameterTypeOpensItsColumnsOnChangeAndOnAFocusMove)
{
    struct TEditable {
        bool Directory, Sql, KeyField, DisplayFields;
        bool operator==(const TEditable &) const = default;
    };
    const struct {
        int Type;
        TEditable AfterChange;
        // Type 13 is the one case where the two states differ: its directory column is closed
        // right after the change and open once the focus has moved.
        TEditable AfterFocusMove;
    } cases[] = {
        {8, {true, false, false, true}, {true, false, false, true}},
        {12, {false, true, true, true}, {false, true, true, true}},
        {13, {false, false, false, true}, {true, false, false, true}},
        {6, {false, false, false, true}, {false, false, false, true}},
    };
    AddParameter(QStringLiteral("P1"), 1);
    TcxGridDBTableView *view = Editor->grdParametersView;
    const auto editable = [&] {
        // The columns hold a read-only flag, so each value is negated to read as "can be edited".
        return TEditable{!Editor->grdParametersViewDirectory_Lookup->Properties()->ReadOnly(),
                         !Editor->grdParametersViewSQL_Lookup->Properties()->ReadOnly(),
                         !Editor->grdParametersViewSQL_Key_Field->Properties()->ReadOnly(),
                         !Editor->grdParametersViewSQL_Display_Fields->Properties()->ReadOnly()};
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Type);
        // The focus is put here first so that setting column 0 further down counts as a move.
        view->Table()->setCurrentIndex(view->Table()->model()->index(0, Editor->grdParametersColumn3->Index()));
        Parameters().Edit();
        // The columns have to follow the field as soon as it is set. The record is posted only at
        // the end of the case, so both checks run during the edit.
        Parameters().FieldByName(u"Parameter_Type").SetAsInteger(c.Type);
        EXPECT_TRUE(editable() == c.AfterChange);
        const QModelIndex directory =
            view->Table()->model()->index(0, Editor->grdParametersViewDirectory_Lookup->Index());
        // The flags are read from the model as well, since they decide whether the grid lets a
        // person open the cell.
        EXPECT_EQ(bool(directory.flags() & Qt::ItemIsEditable), c.AfterChange.Directory);
        view->Table()->setCurrentIndex(view->Table()->model()->index(0, 0));
        EXPECT_TRUE(editable() == c.AfterFocusMove);
        EXPECT_EQ(bool(directory.flags() & Qt::ItemIsEditable), c.AfterFocusMove.Directory);
        Parameters().Post();
    }
}

// A choice from a parameter's or a role's drop-down is the record's value at
// once, posted without a row move, so the host's save button follows it; Del
// empties a parameter's book or query, never its type or a role.
TEST_F(SqlEditor, ALookupChoiceIsPostedAtOnceAndDelEmptiesAnOptionalOne)
{
    enum TAction { Choose, DelOnCell, DelInDropDown };
    const struct {
        const char *Name;
        bool Roles;
        // Type 8 opens the book column and type 12 the query column; with another type the cell
        // might not open for the choice.
        int ParameterType; // of the parameter row, which opens its columns
        const char *Field;
        TAction Action;
        int Line;         // the drop-down's line chosen
        QVariant Before;  // the field's value before
        QVariant After;   // null: emptied
        int Posts;
    } cases[] = {
        {"type chosen", false, 1, "Parameter_Type", Choose, 3, 1, 3, 1},
        {"book chosen", false, 8, "Directory", Choose, 1, {}, QStringLiteral("BRANCHES"), 1},
        {"query chosen", false, 12, "SQL_ID", Choose, 0, {}, 1, 1},
        {"role chosen", true, 0, "Role_Id", Choose, 2, 1, 3, 1},
        {"book emptied by Del", false, 8, "Directory", DelOnCell, 0, QStringLiteral("REGIONS"), {}, 1},
        {"query emptied by Del in its drop-down", false, 12, "SQL_ID", DelInDropDown, 0, 1, {}, 1},
        {"type kept on Del", false, 8, "Parameter_Type", DelOnCell, 0, 8, 8, 0},
        {"role kept on Del", true, 0, "Role_Id", DelOnCell, 0, 1, 1, 0},
        {"empty book stays without a post", false, 8, "Directory", DelOnCell, 0, {}, {}, 0},
    };
    AddQuery(QStringLiteral("Q1"), DetailSql);
    for (const char *book : {"REGIONS", "BRANCHES"})
        QB->Directories()->AppendRecord({QString::fromLatin1(book)});
    Editor->show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TdxMemData &table = c.Roles ? *QB->TemplateRoles() : Parameters();
        // Parameter rows are made anew for each case. The role row is the fixture's own and stays,
        // with its value reset below.
        while (!c.Roles && Parameters().RecordCount() > 0)
            Parameters().Delete();
        if (!c.Roles)
            AddParameter(QStringLiteral("P1"), c.ParameterType);
        table.First();
        table.Edit();
        table.FieldByName(QString::fromLatin1(c.Field)).SetValue(c.Before);
        table.Post();
        int posts = 0;
        // The counter takes the place of the handler already on the event, which is kept and put
        // back at the end of the case. It is set after the starting value is posted, so that post
        // is not counted.
        TDataSetNotifyEvent &posted = c.Roles ? table.AfterPost : table.BeforePost;
        const TDataSetNotifyEvent kept = posted;
        posted = [&posts](TdxMemData &) { ++posts; };
        TcxGridDBTableView *view = c.Roles ? Editor->grdReportRolesView : Editor->grdParametersView;
        QTableView *grid = view->Table();
        int column = 0;
        // Each case's field must have a column in its grid, because the search ends only at a
        // match.
        while (view->Columns(column)->FieldName() != QLatin1String(c.Field))
            ++column;
        const QModelIndex index = grid->model()->index(0, column);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        grid->setFocus();
        grid->setCurrentIndex(index);
        if (c.Action == DelOnCell) {
            QTest::keyClick(grid, Qt::Key_Delete);
        } else {
            ASSERT_TRUE(index.flags() & Qt::ItemIsEditable);
            grid->edit(index);
            auto *list = grid->viewport()->findChild<TcxLookupComboBox *>();
            ASSERT_NE(list, nullptr);
            if (c.Action == Choose) {
                list->setCurrentIndex(c.Line);
                // Qt emits this signal for a person's choice and not when the index is set from
                // code, so the test has to emit it itself.
                emit list->activated(c.Line);
            } else {
                QTest::keyClick(list, Qt::Key_Delete);
            }
        }
        const TField &field = table.FieldByName(QString::fromLatin1(c.Field));
        // Even where nothing is to be posted, the record must not be left in an edit.
        EXPECT_EQ(table.State(), dsBrowse);
        EXPECT_EQ(posts, c.Posts);
        if (c.After.isNull())
            EXPECT_TRUE(field.IsNull()) << field.AsString().toStdString();
        else
            EXPECT_EQ(field.AsString(), c.After.toString());
        EXPECT_EQ(grid->currentIndex().row(), 0);
        posted = kept;
        // A drop-down that is still open after the deferred deletions is closed with Escape, so
        // the next case does not find it in the grid.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (auto *open = grid->viewport()->findChild<TcxLookupComboBox *>())
            QTest::keyClick(open, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SqlEditor, RolesTakeTemporaryIdsUntilEveryRoleIsPresentAndTheLastOneStays)
{
    TdxMemData &roles = *QB->TemplateRoles();
    Editor->btnAddReportRole->Click();
    Editor->btnAddReportRole->Click();
    Editor->btnAddReportRole->Click(); // all three roles are there
    // Added rows are numbered downwards from -1, apart from the positive id of the row that was
    // there. The third click adds nothing, because the three rows already match the three roles in
    // the book.
    EXPECT_EQ(Column(roles, "Template_Role_Id"), QStringList({"10", "-1", "-2"}));
    EXPECT_EQ(Column(roles, "QB_Template_Id"), QStringList({"5", "0", "0"}));
    EXPECT_EQ(Column(roles, "Role_Id"), QStringList({"1", "1", "1"}));
    // The two clicks that added a row each left one mark. The click that added nothing left none.
    EXPECT_EQ(Marks, QList<bool>({false, false}));

    // The answer is queued before the click, because the question is asked while the click is
    // handled. One No and two Yes take the three rows down to one.
    FPort.AnswerMessageBox(IDNO);
    Editor->btnDelReportRole->Click();
    FPort.AnswerMessageBox(IDYES);
    Editor->btnDelReportRole->Click();
    FPort.AnswerMessageBox(IDYES);
    Editor->btnDelReportRole->Click();
    EXPECT_EQ(roles.RecordCount(), 1);
    const int asked = Boxes().size();
    Editor->btnDelReportRole->Click(); // the last one is not even asked about
    EXPECT_EQ(Boxes().size(), asked);
    EXPECT_EQ(roles.RecordCount(), 1);
    ASSERT_EQ(asked, 3);
    EXPECT_EQ(Boxes()[0].Text, "Вы уверены ?");
    EXPECT_EQ(Boxes()[0].Caption, "Удаление параметра");
    EXPECT_EQ(Boxes()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
}

TEST_F(SqlEditor, BumpAndSinkMoveTheCurrentQueryWithinTheTemplatesOrder)
{
    const struct {
        // Record numbers count from 1. Bumping 2 in A B C gives B A C and sinking it gives A C B;
        // the first query cannot be bumped nor the last one sunk.
        int Current; // record number
        bool Bump;
        const char *Order;
    } cases[] = {
        {2, true, "B A C"}, {2, false, "A C B"}, {1, true, "A B C"}, {3, false, "A B C"}, {3, true, "A C B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Order);
        Sqls().EmptyTable();
        for (const char *name : {"A", "B", "C"})
            AddQuery(QLatin1String(name), DetailSql);
        Sqls().SetRecNo(c.Current);
        // The name is taken before the click, to show that the current record follows the query
        // and does not stay at its old position.
        const QString moved = CurrentName();
        (c.Bump ? Editor->btnBumpSQL : Editor->btnSinkSQL)->Click();
        EXPECT_EQ(Column(Sqls(), "SQL_Name").join(' '), QLatin1String(c.Order));
        EXPECT_EQ(CurrentName(), moved);
    }
}

TEST_F(SqlEditor, CheckingAllQueriesTestsMastersPreparedAndStopsAtTheFailingQuery)
{
    // The text is prepared when the lambda is called, so it takes in the parameter added further
    // down.
    const auto prepared = [this](const QString &sql) { return PrepareSqlForCheck(sql, Parameters()); };
    const struct {
        const char *Name;
        QString DetailSql;
        const char *Master;
        const char *Link;
        const char *MasterLink;
        bool Passed;
        const char *Current;
        // A full pass sends M, then D, then M again as the master of D, which makes three. A wrong
        // link field or master stops the pass after D, at two. A wrong master link field shows
        // only once the master has been tested again, so that case also reaches three.
        int Tests; // TestSQL requests
    } cases[] = {
        {"all hold", DetailSql, "m", "branch_id", "Branch_Id", true, "M", 3},
        {"link field missing", DetailSql, "M", "REGION_ID", "BRANCH_ID", false, "D", 2},
        {"master missing", DetailSql, "X", "BRANCH_ID", "BRANCH_ID", false, "D", 2},
        {"master link missing", DetailSql, "M", "BRANCH_ID", "CLIENT_ID", false, "M", 3},
        {"query refused", QStringLiteral("select 1 from dual"), "M", "BRANCH_ID", "BRANCH_ID", false, "D", 2},
    };
    // The master query refers to this parameter, and preparing its text reads the parameters
    // table.
    AddParameter(QStringLiteral("REGION_ID"), 0);
    Editor->show();
    Editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Sqls().EmptyTable();
        AddQuery(QStringLiteral("M"), MasterSql);
        AddQuery(QStringLiteral("D"), c.DetailSql, 0, QLatin1String(c.Master), QLatin1String(c.Link),
                 QLatin1String(c.MasterLink));
        // The script has type 1 and is not among the texts sent, so its unknown name cannot make
        // the pass fail.
        AddQuery(QStringLiteral("S"), QStringLiteral("begin NOT_A_FIXTURE; end;"), 1);
        Sqls().First();
        // The focus is put elsewhere first. Finding it in the query text afterwards is then the
        // work of the failed check.
        Editor->btnAddParameter->setFocus();
        FServer.ClearJournal();
        FPort.ClearCalls();
        EXPECT_EQ(Editor->CheckSQLs(), c.Passed) << TestedTexts().join(" | ").toStdString();
        if (c.Passed) {
            EXPECT_EQ(TestedTexts(), QStringList({prepared(MasterSql), prepared(DetailSql), prepared(MasterSql)}));
        } else {
            EXPECT_EQ(TestedTexts().size(), c.Tests);
            // The current row tells the person where the trouble is: D for its own faults, but M
            // when the master lacks the link field.
            EXPECT_EQ(CurrentName(), QLatin1String(c.Current));
            EXPECT_TRUE(Editor->sedSystemTriggerBody->hasFocus());
        }
        // Only the server's refusal is told, by the store.
        const bool refused = QLatin1String(c.Name) == QLatin1String("query refused");
        EXPECT_EQ(Boxes().size(), refused ? 1 : 0);
        // The controls must be enabled again whether the pass ended early or ran through, or the
        // grids would stop following the data.
        EXPECT_FALSE(Sqls().ControlsDisabled());
    }
}

TEST_F(SqlEditor, CheckSqlSendsTheCurrentQueryPrepared)
{
    const struct {
        const char *Name;
        QString Sql;
        int Type;
        bool Correct;
    } cases[] = {
        {"a script", ScriptSql, 1, true},
        {"a query with a parameter", MasterSql, 0, true},
        {"a new row", QString(), 0, false},
    };
    AddParameter(QStringLiteral("REGION_ID"), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // An empty text stands for a row just as the add button leaves it. It is still sent, and
        // the server is the one that refuses it.
        if (c.Sql.isEmpty())
            Editor->btnAddSQL->Click();
        else
            AddQuery(QStringLiteral("Q"), c.Sql, c.Type);
        FServer.ClearJournal();
        FPort.ClearCalls();
        Editor->btnCheckSql->Click();
        // Exactly one request is expected. A script is sent here as well, although the check of
        // all queries passes it over.
        EXPECT_EQ(TestedTexts(), QStringList{PrepareSqlForCheck(c.Sql, Parameters())});
        ASSERT_EQ(Boxes().size(), 1);
        if (c.Correct) {
            EXPECT_EQ(Boxes()[0].Text, "SQL запрос составлен верно!");
            EXPECT_EQ(Boxes()[0].Caption, "SQL");
        } else {
            EXPECT_NE(Boxes()[0].Text, "SQL запрос составлен верно!");
            EXPECT_TRUE(Boxes()[0].Text.contains("ORA-00900")) << Boxes()[0].Text.toStdString();
        }
    }
}

TEST_F(SqlEditor, TheEditorShowsTheQueryTextInEitherCodingAndWritesItBackAsUtf8)
{
    // The bytes C6 E0 F0 are not valid UTF-8, because C6 needs a continuation byte after it, so
    // they are read as Windows-1251. The Kazakh letter Қ is absent from that code page, so the
    // first case can only be UTF-8.
    const struct {
        const char *Name;
        QByteArray Stored;
        QString Shown;
    } cases[] = {
        {"UTF-8", QStringLiteral("select 'Қазақ' from dual").toUtf8(), QStringLiteral("select 'Қазақ' from dual")},
        {"Windows-1251", QByteArray("select '\xC6\xE0\xF0' from dual"), QStringLiteral("select 'Жар' from dual")},
    };
    AddQuery(QStringLiteral("A"), QStringLiteral("select 1 from dual"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Sqls().Edit();
        Sqls().FieldByName(u"SQL").SetAsBytes(c.Stored);
        Sqls().Post();
        // Both sides of this check ignore blank space at the ends, so a closing line break in the
        // editor makes no difference.
        EXPECT_EQ(Editor->sedSystemTriggerBody->Text().trimmed(), c.Shown);
        // Showing a stored text is no change by the person, so if it left a mark at all, the last
        // one must not enable saving.
        EXPECT_TRUE(Marks.isEmpty() || !Marks.last());
    }
    Marks.clear();
    Editor->sedSystemTriggerBody->SetText(QStringLiteral("select 'Ұ' from dual"));
    // The field follows the editor's text at once, with no Post in between. The letter Ұ shows
    // that the bytes are UTF-8 whatever coding was stored before.
    EXPECT_EQ(Sqls().FieldByName(u"SQL").AsBytes().trimmed(), QStringLiteral("select 'Ұ' from dual").toUtf8());
    ASSERT_FALSE(Marks.isEmpty());
    EXPECT_TRUE(Marks.last());
}

TEST_F(SqlEditor, ReplaceAnswersChangeTheTextAndMarkTheTemplate)
{
    // The answers go to the matches in turn: "Да" replaces one, "Нет" skips it, "Отмена" ends the
    // search and "Все" replaces the rest without asking again. So "Нет", "Да", "Да" turns "a x a x
    // a" into "a x b x b".
    const struct {
        QList<std::optional<QString>> Answers;
        const char *Text;
        // Each "Да" leaves one mark. "Все" leaves one for the three replacements together, and
        // skipping or stopping leaves none.
        int Marks; // of the answers themselves
    } cases[] = {
        {{"Да", "Нет", "Отмена"}, "b x a x a", 1},
        {{"Все"}, "b x b x b", 1},
        {{"Нет", "Нет", "Нет"}, "a x a x a", 0},
        {{"Отмена"}, "a x a x a", 0},
        {{"Нет", "Да", "Да"}, "a x b x b", 2},
    };
    AddQuery(QStringLiteral("A"), QStringLiteral("a x a x a"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        Editor->sedSystemTriggerBody->SetText(QStringLiteral("a x a x a"));
        // The caret is put at the start so that the search meets all three letters.
        Editor->sedSystemTriggerBody->SetCaretPos(0);
        // Setting the text leaves marks of its own, so the list is cleared only after that.
        Marks.clear();
        for (const auto &answer : c.Answers)
            FPort.AnswerQuestion(answer);
        Editor->dlgReplace->SetFindText(QStringLiteral("a"));
        Editor->dlgReplace->SetReplaceText(QStringLiteral("b"));
        Editor->dlgReplace->OnReplace(Editor->dlgReplace);
        // No answer may be left over, which proves that the replacing asked at least as often as
        // the case lists.
        EXPECT_FALSE(FPort.HasPendingAnswers());
        EXPECT_EQ(Editor->sedSystemTriggerBody->Text().trimmed(), QLatin1String(c.Text));
        EXPECT_EQ(DecodeAnsiOrUtf8String(Sqls().FieldByName(u"SQL").AsBytes()).trimmed(), QLatin1String(c.Text));
        // The answers' own marks leave the save button alone; the text's
        // changes enable it.
        EXPECT_EQ(Marks.count(false), c.Marks);
    }
    FPort.ClearCalls();
    Editor->dlgReplace->SetFindText(QStringLiteral("zzz"));
    // With no match there is nothing to ask about, so no answer is queued and a single message is
    // expected.
    Editor->dlgReplace->OnReplace(Editor->dlgReplace);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Искомый текст не найден");
    EXPECT_EQ(Boxes()[0].Caption, "");
}

TEST_F(SqlEditor, ShowingFillsTheReferenceBooksAndClosingKeepsTenWidths)
{
    TMemIniFile &ini = GetSettingsIniFile();
    // A key that no column owns is planted in the section, to show that closing clears old entries
    // and does not just add its own.
    ini.WriteString(QStringLiteral("profile"), QStringLiteral("Stale"), QStringLiteral("1"));
    Editor->Show();
    EXPECT_GT(QB->Directories()->RecordCount(), 0);
    EXPECT_EQ(Requests(QStringLiteral("GetDirectories")).size(), 1);
    Editor->Close();
    const QStringList keys = ini.ReadSection(QStringLiteral("profile"));
    EXPECT_EQ(keys.size(), 10) << keys.join(' ').toStdString();
    EXPECT_FALSE(keys.contains(QStringLiteral("Stale")));
    // The default of 0 makes a missing key fail the check, since it cannot pass for a width of
    // 140.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("profile"), QStringLiteral("grdSQLsViewColumn1.Width"), 0), 140);
    Editor->Show(); // the list is there: not asked for again
    // The count is still the one from the first Show, because the journal is not cleared in
    // between.
    EXPECT_EQ(Requests(QStringLiteral("GetDirectories")).size(), 1);
}

// A grid's tool panel, shown while the pointer is over the grid, stands
// over the grid's left edge but left of the names: the first letters of a
// query's, a parameter's and a role's name stay in sight.
TEST_F(SqlEditor, TheToolPanelsLeaveTheNamesInSight)
{
    AddParameter(QStringLiteral("REGION_ID"), 8);
    AddQuery(QStringLiteral("Филиалы"), MasterSql);
    Sqls().First();
    Editor->resize(1100, 640);
    Editor->show();
    QApplication::processEvents();
    const std::pair<TcxGridDBTableView *, const char *> grids[] = {
        {Editor->grdSQLsView, "pnlAddDeleteSQL"},
        {Editor->grdParametersView, "pnlAddDeleteParameter"},
        {Editor->grdReportRolesView, "pnlAddDeleteReportRole"}};
    for (const auto &[view, name] : grids) {
        SCOPED_TRACE(name);
        auto *panel = Editor->findChild<QWidget *>(QLatin1String(name));
        ASSERT_TRUE(panel);
        QTableView *table = view->Table();
        // Moving the pointer over the grid is what brings the panel up. That takes a while, so its
        // visibility is polled.
        QCursor::setPos(table->viewport()->mapToGlobal(table->viewport()->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->isVisible(); }, 5000));
        // The left edge of the viewport, where the cells begin, is translated into the editor's
        // coordinates. The panel's geometry is relative to its own parent, so the two compare only
        // while the panel lies directly on the editor.
        const int namesFrom = table->viewport()->mapTo(Editor.get(), QPoint(0, 0)).x();
        EXPECT_LE(panel->geometry().right(), namesFrom) << panel->geometry().right() << " " << namesFrom;
        // The picture has to be taken inside the loop, while the pointer still keeps this panel in
        // sight.
        if (view == Editor->grdSQLsView) {
            EXPECT_TRUE(Editor->grab().save(TestOutputFolder() + "/TemplateQueriesTools.png"));
        }
    }
}

TEST_F(SqlEditor, Picture)
{
    AddParameter(QStringLiteral("REGION_ID"), 8);
    AddParameter(QStringLiteral("DATE_FROM"), 2);
    AddQuery(QStringLiteral("Филиалы"), MasterSql);
    // The master is added before this row because AddQuery looks it up by name.
    AddQuery(QStringLiteral("Договоры"), DetailSql, 0, QStringLiteral("Филиалы"), QStringLiteral("BRANCH_ID"),
             QStringLiteral("BRANCH_ID"));
    Sqls().First();
    Editor->resize(1100, 640);
    Editor->show();
    QApplication::processEvents();
    // As with the other pictures, the test fails only if the file cannot be saved.
    EXPECT_TRUE(Editor->grab().save(TestOutputFolder() + "/TemplateQueries.png"));
}

} // namespace
} // namespace vorn::test

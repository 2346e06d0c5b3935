// The table designer opened as the configured record form of TABLES
// against the test server: the rows it builds for the sample table, a new
// table, a table whose fields do not come, the numbering of dependent
// tables and preview fields, and the save with its checks.
#include "frmTable.h"
#include "ColumnGeometry.h"

#include "CaseNames.h"
#include "ControlClasses.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "FixtureTable.h"
#include "Grid.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LookupComboBox.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "RecordFormTest.h"
#include "StdControls.h"
#include "TestOutput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>

namespace vorn::test {
namespace {

// Passed to Open as the table whose record is opened. With 1 the record is a row of TABLES, so the
// key given beside it is itself a Table_ID: Open(Tables, Sample) opens the description of table
// 5100. Both are double because keys go in and out of the data sets as floating numbers
// (SetAsFloat, AsFloat).
constexpr double Tables = 1;
constexpr double Sample = 5100;

// Fixture for the whole file. A test calls OpenDesigner or ActedOnSample, drives the designer
// through its components, then reads its data sets, the requests in the server's journal and the
// calls kept by the port. Components are mostly found by name, and the names of a field row's
// controls end in the field's key, so renaming a component in the form breaks the tests that look
// it up.
class TableDesigner : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // A function-local static is initialised once in the process, so the form class is
        // registered by the first test that gets here and not again, although SetUp runs before
        // each test. The returned true only gives the static a value to hold.
        static const bool registered = [] {
            RegisterComponentClass<TfrmTable>();
            return true;
        }();
        (void)registered;
        LogOnAs(51);
        // The component name is cut out of the path: "/directories/mddirDATA_TYPES.tsv" gives
        // "mddirDATA_TYPES.tsv" after the last slash and "mddirDATA_TYPES" before the dot. A book
        // already in Module is left alone, so no second component of that name is added. release()
        // gives up the smart pointer's ownership as the table goes into Module.
        for (const char *book : {"/directories/mddirDATA_TYPES.tsv", "/description/mddirREGIONS.tsv"})
            if (!Module.FindComponent<TdxMemData>(QString::fromLatin1(book).section(u'/', -1).section(u'.', 0, 0)))
                Module.InsertComponent(ReadFixtureTable(FixturesDir() + QLatin1String(book)).release());
    }

    // Picks the designers out of the open forms by their class. Record editors opened from a
    // designer stand in the same list and are left out here; FieldEditors further down makes the
    // opposite choice.
    QList<TfrmTable *> Designers() const
    {
        QList<TfrmTable *> found;
        for (TForm *form : Forms())
            if (auto *designer = qobject_cast<TfrmTable *>(form))
                found << designer;
        return found;
    }

    // The designer of a table (a new one for key 0), opened as a record of
    // TABLES is opened; the journal and the port start empty.
    TfrmTable *OpenDesigner(double key)
    {
        Open(Tables, key);
        // Pending deletions are carried out before the forms are searched, so a form already
        // closed and only waiting to be deleted is not taken for an open designer.
        Flush();
        TfrmTable *designer = nullptr;
        // Matching on TableID lets several designers be open at once. A new table is found by key
        // 0, the same value it was opened with.
        for (TfrmTable *found : Designers())
            if (found->TableID == key)
                designer = found;
        // The messages must be copied before the port's calls are cleared below. After that,
        // Messages() tells a test only about what happened once the designer was open, and
        // OpeningMessages keeps what was shown on the way.
        OpeningMessages = Messages();
        // ADD_FAILURE records the failure but does not leave the function, so a null pointer still
        // goes back to the caller. That is why the callers assert the result before they use it.
        if (!designer)
            ADD_FAILURE() << "no designer; requests: " << Operations().join(' ').toStdString()
                          << "; boxes: " << OpeningMessages.join(" | ").toStdString();
        FServer.ClearJournal();
        FPort.ClearCalls();
        return designer;
    }

    // The sample's designer, shown, after the act on its editor of that
    // name; null when the designer or the editor is not there.
    using TEditorAct = std::function<void(TfrmTable &, TControl &)>;
    // The result is a QPointer, which turns null by itself if the act or a later step deletes the
    // form, so a test can ask whether the designer is still there without touching freed memory.
    QPointer<TfrmTable> ActedOnSample(const char *editorName, const TEditorAct &act)
    {
        QPointer<TfrmTable> designer = OpenDesigner(Sample);
        if (!designer)
            return nullptr;
        // The designer is shown before the act because some row editors write their column only
        // while it is visible: a caption set while the form is hidden leaves the column as it was,
        // which RowEditorsWriteTheirFieldsColumn checks.
        designer->show();
        auto *editor = Control<TControl>(*designer, QLatin1String(editorName));
        if (!editor) {
            ADD_FAILURE() << "no editor " << editorName;
            return nullptr;
        }
        act(*designer, *editor);
        return designer;
    }

    // Reads one column by row index, in the order the data set holds the rows, without calls that
    // step the current record. Tests can therefore compare a column and go on working with the
    // same current row.
    static QStringList Rows(TdxMemData &rows, const char16_t *field)
    {
        QStringList texts;
        for (int row = 0; row < rows.RowCount(); ++row)
            texts << rows.RowText(row, rows.FieldByName(field));
        return texts;
    }

    // A column of the rows in the order a grid sorted by `order` shows them.
    static QStringList Numbers(TdxMemData &rows, const char16_t *order)
    {
        QList<double> numbers;
        for (int row = 0; row < rows.RowCount(); ++row)
            numbers << rows.RowFloat(row, rows.FieldByName(order));
        // The values are sorted as numbers before they become text, so 10 would stand after 9 and
        // not after 1. Equal numbers are kept: rows numbered 2, 1, 2 give "1", "2", "2", which the
        // cases with shared numbers depend on.
        std::sort(numbers.begin(), numbers.end());
        QStringList texts;
        for (double number : numbers)
            texts << QString::number(number);
        return texts;
    }

    // Finds a component by name and casts it. Null comes back both when the name is absent and
    // when the component has another class, so one ASSERT_TRUE covers both. Tests that must prove
    // a component does not exist call FindComponent directly, since a wrong class would look like
    // absence here.
    template <class T> static T *Control(TComponent &designer, const QString &name)
    {
        return dynamic_cast<T *>(designer.FindComponent(name));
    }

    QStringList Operations() const { return JournalOperations(FServer.Journal()); }
    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }
    // Runs the deletions asked for with deleteLater, for all objects, without running other queued
    // events. Outside an event loop such objects would otherwise live on, and a closed form would
    // still be counted by Forms() or keep its QPointer set.
    static void Flush() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The boxes shown while the last designer opened.
    QStringList OpeningMessages;
};

TEST_F(TableDesigner, BuildsARowForEveryFieldOfTheSample)
{
    // The row on which the shared description stands is remembered before the opening and compared
    // further down. The designer looks up table 5100 in the same data set, and other code relies
    // on its current row, so the opening has to leave that row in place.
    const double current = Module.mddirTABLES->FieldByName(u"Table_ID").AsFloat();
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer) << Messages().join('\n').toStdString();
    EXPECT_EQ(designer->edtTABLE_NAME->Text(), "DESIGN_SAMPLES");
    EXPECT_TRUE(designer->edtTABLE_NAME->Properties()->ReadOnly()) << "an existing table keeps its name";
    EXPECT_EQ(designer->LoadedLinkObjectClassID, 3);
    EXPECT_EQ(designer->mdFields->RecordCount(), 18);
    // Each of the 18 rows must have its own panel, named by the row's key. For stored fields the
    // key is used as it is, as in pnlField_510003; negative keys of new fields need
    // FieldRowSuffix.
    for (int row = 0; row < designer->mdFields->RowCount(); ++row) {
        const QString suffix =
            designer->mdFields->RowText(row, designer->mdFields->FieldByName(u"Table_Field_ID"));
        EXPECT_TRUE(Control<TPanel>(*designer, "pnlField_" + suffix)) << suffix.toStdString();
    }
    // Rows are 35 high and start 24 below the top, under the headings. The field is the third,
    // index 2, so its panel stands at 2 * 35 + 24 = 94. The same two numbers give the place of an
    // appended row in a later test.
    EXPECT_EQ(Control<TPanel>(*designer, "pnlField_510003")->Top(), 2 * 35 + 24);
    EXPECT_EQ(Module.mddirTABLES->FieldByName(u"Table_ID").AsFloat(), current)
        << "the description's table stays on its row";

    // The links: a drop-down over the book, a button with the default
    // record's key, none for the sub-tables' master.
    auto *region = Control<TcxLookupComboBox>(*designer, "lcDefaultValue_510013");
    ASSERT_TRUE(region);
    EXPECT_EQ(region->Properties()->ListDataSet(), Module.FindComponent<TdxMemData>("mddirREGIONS"));
    EXPECT_EQ(region->EditValue().toDouble(), 1);
    auto *agent = Control<TcxButtonEdit>(*designer, "beDefaultValue_510015");
    ASSERT_TRUE(agent);
    // The button editor shows text, while the key of the chosen default record is held in Tag.
    // Here it is 2, the same value the field's Default_Value column holds; pressing Delete sets
    // Tag to 0.
    EXPECT_EQ(agent->Tag(), 2);
    // Both editor kinds are asked for by name, because an editor of either sort for field 510001
    // would be wrong. FindComponent without a cast makes the check hold whatever class such a
    // component had.
    EXPECT_FALSE(designer->FindComponent("ceDefaultValue_510001"));
    EXPECT_FALSE(designer->FindComponent("lcDefaultValue_510001"));
    EXPECT_EQ(OpeningMessages, QStringList{"Lookup ссылка на несправочную таблицу \"ФИЛИАЛЫ\""});
    // The text whose table and type two other fields hold.
    auto *table = Control<TcxLookupComboBox>(*designer, "lcTableIDFieldID_510018");
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->Visible());
    EXPECT_EQ(table->EditValue().toDouble(), 510016);
    EXPECT_TRUE(Control<TcxLookupComboBox>(*designer, "lcDataTypeIDFieldID_510018"));
    // The two drop-downs of field 510018 choose from these lists. Each holds a single candidate,
    // so a field of another kind let into either list would show here as an extra name.
    EXPECT_EQ(Rows(*designer->mdTableIDFields, u"Field_Name"), QStringList{"SOURCE_TABLE_ID"});
    EXPECT_EQ(Rows(*designer->mdDataTypeIDFields, u"Field_Name"), QStringList{"SOURCE_TYPE_ID"});

    EXPECT_EQ(Rows(*designer->mdChildTables, u"Table_Reference_ID"), (QStringList{"519006", "519007"}));
    EXPECT_EQ(Rows(*designer->mdRecordPreviewFields, u"Table_Field"), QStringList{"Наименование"});
}

// The headings over the field rows stand at their columns and read whole,
// none over the next, in the form's usual font and in a wider face a
// desktop without the program's own faces gives (another person's fonts):
// the first field row starts under the tallest.
TEST_F(TableDesigner, TheFieldHeadingsReadWholeInAnyFont)
{
    // The usual font is read before the loop changes it. It serves as the first of the two fonts
    // tried and as the value each turn puts back.
    const QFont usual = QApplication::font();
    for (const QFont &font : {usual, QFont(QStringLiteral("Noto Sans"), 10)}) {
        SCOPED_TRACE(font.family().toStdString());
        QApplication::setFont(font);
        // Puts the application's font back when the turn ends, also when an ASSERT leaves the test
        // early. Without it a failure under the second font would pass that font on to the tests
        // that run later in the same process.
        struct TRestore {
            QFont Font;
            ~TRestore() { QApplication::setFont(Font); }
        } restore{usual};
        TfrmTable *opened = OpenDesigner(Sample);
        ASSERT_TRUE(opened);
        TfrmTable &designer = *opened;
        QList<TLabel *> headings;
        for (const char *name : {"lhField", "lhFieldName", "lhNullable", "lhUnique", "lhVisible", "lhDefault",
                                 "lhTableID", "lhDataTypeID", "lhFormat"})
            headings << Control<TLabel>(designer, QLatin1String(name));
        // The labels are gathered first and checked together, since the loop below also reads the
        // right-hand neighbour of each one and would otherwise meet a null pointer there.
        ASSERT_FALSE(headings.contains(nullptr));
        auto *header = headings[0]->parentWidget();
        for (int i = 0; i < headings.size(); ++i) {
            TLabel *heading = headings[i];
            SCOPED_TRACE(heading->text().toStdString());
            // Measures the text wrapped to the label's present width. The height of 1000 is only a
            // generous limit, so that the wrapped text is measured in full. A single word wider
            // than the label cannot be wrapped and shows up in the width check; too many lines
            // show up in the height check.
            const QRect needed = heading->fontMetrics().boundingRect(
                QRect(0, 0, heading->width(), 1000), Qt::TextWordWrap | Qt::AlignLeft, heading->text());
            EXPECT_LE(needed.width(), heading->width());
            EXPECT_LE(needed.height(), heading->height());
            EXPECT_LE(heading->geometry().bottom(), header->height());
            // QRect::right() is x + width - 1, so two labels that just touch pass and an overlap
            // by one pixel fails. The last heading has no neighbour to compare with. The order of
            // names in the list above must therefore be the order from left to right.
            if (i + 1 < headings.size()) {
                EXPECT_LT(heading->geometry().right(), headings[i + 1]->x());
            }
        }
        // The lower grids' column headings, checks and numbers as well.
        for (const char *name : {"DoingsView", "vRecordPreviewFields"}) {
            auto *view = designer.FindComponent<TcxGridDBTableView>(QLatin1String(name));
            ASSERT_NE(view, nullptr) << name;
            QHeaderView *columns = view->Table()->horizontalHeader();
            for (int i = 0; i < view->ColumnCount(); ++i) {
                const test::TTextRoom caption = test::CaptionRoom(columns, i);
                EXPECT_GE(caption.Room, caption.Needed) << view->Columns(i)->Caption().toStdString();
            }
        }
        if (font != usual) {
            designer.resize(1200, 400);
            EXPECT_TRUE(designer.grab().save(TestOutputFolder() + "/TableDesignerLargeFont.png"));
        }
        // The designer is closed and deleted before the next font. A designer still open for the
        // same table would be activated instead of built again, and its headings would not have
        // been laid out in the new font.
        designer.Close();
        Flush();
    }
}

TEST_F(TableDesigner, TheViewModeOffersEveryPresentation)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    const struct {
        int Code;
        const char *Name;
    } modes[] = {{0, "Из формы-родителя"},
                 {1, "Выпадающий список"},
                 {2, "Окно списка"},
                 {3, "Окно поиска"},
                 {4, "Список (своя копия)"},
                 {5, "Список (данные формы)"},
                 {6, "Без редактора"}};
    // Sets the code and reads back both the text shown and the value, so a mode missing from the
    // list, or listed under another name, fails with its code in the trace. Code 3 is the one a
    // new table starts with, and code 1 makes the saved table a drop-down book in the save test.
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.Code);
        designer->dleLINK_OBJECT_CLASS_ID->SetEditValue(double(mode.Code));
        EXPECT_EQ(designer->dleLINK_OBJECT_CLASS_ID->Text(), QString::fromUtf8(mode.Name));
        EXPECT_EQ(designer->dleLINK_OBJECT_CLASS_ID->EditValue().toDouble(), mode.Code);
    }
    // The longest name, as the header shows it.
    designer->dleLINK_OBJECT_CLASS_ID->SetEditValue(5.0);
    Main.SetBounds(0, 0, 1200, 760);
    Work->SetBounds(0, 0, 1200, 760);
    designer->Widget()->raise();
    // Resizing only queues part of the layout work. The events are processed here so that the
    // picture shows the controls at their places for the 1200 wide window; the width loop below
    // does the same before it measures.
    QApplication::processEvents();
    EXPECT_TRUE(designer->grab(QRect(0, 0, 1200, 70)).save(TestOutputFolder() + "/TableDesignerViewMode.png"));

    // In a narrow window as in a wide one, each caption of the header shows
    // whole, no field runs under the next, and the last ends inside.
    const auto bounds = [&](const char *name) {
        return designer->FindComponent<TControl>(QLatin1String(name))->Widget()->geometry();
    };
    // Listed from left to right, because the loop below compares each control with the one before
    // it. Their geometries are relative to their parent, so a control added here must sit directly
    // in the same header panel for the comparison to mean anything.
    const char *const row[] = {"lTableName",       "edtTABLE_NAME",           "edtTABLE_CAPTION",
                               "lLinkObjectClass", "dleLINK_OBJECT_CLASS_ID", "chkUSER_CAN_UNION_BOOL"};
    for (const int width : {800, 1200}) {
        SCOPED_TRACE(width);
        Main.SetBounds(0, 0, width, 760);
        Work->SetBounds(0, 0, width, 760);
        designer->resize(width - 4, 700);
        QApplication::processEvents();
        for (const char *caption : {"lTableName", "lLinkObjectClass"}) {
            // sizeHint is the width the label itself asks for with its current text and font, so a
            // width at least as large means the caption is not cut off.
            const auto *label = designer->FindComponent<TLabel>(QLatin1String(caption));
            EXPECT_GE(label->width(), label->sizeHint().width()) << caption;
        }
        for (size_t i = 1; i < std::size(row); ++i)
            EXPECT_LT(bounds(row[i - 1]).right(), bounds(row[i]).left()) << row[i];
        EXPECT_GE(bounds("dleLINK_OBJECT_CLASS_ID").width(), 150);
        EXPECT_LE(bounds("chkUSER_CAN_UNION_BOOL").right(), bounds("pnlHeader").width());
    }
}

TEST_F(TableDesigner, TheHoverPanelsFollowThePointerOnlyWhileTheDesignerCanSave)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    const struct {
        TcxGrid *Grid;
        TPanel *Tools;
    } grids[] = {{designer->grdRecordPreviewFields, designer->pnlToolsRecordPreviewFields},
                 {designer->grdChildTables, Control<TPanel>(*designer, "pnlToolsReferences")}};
    // Both states are run, view only first. The tools panel may appear only when the save button
    // is visible, so in the first pass the pointer stands over the grid and the panel must still
    // stay hidden.
    for (const bool canSave : {false, true}) {
        designer->btnSave->SetVisible(canSave);
        for (const auto &grid : grids) {
            SCOPED_TRACE(std::string(canSave ? "can save, " : "view only, ") + grid.Grid->Name().toStdString());
            // The pointer is really moved to the middle of the grid, in screen coordinates, and
            // the timer's handler is called by hand instead of waiting for a tick. The handler
            // looks at the pointer's place at that moment, so the order of these two calls
            // matters.
            QCursor::setPos(grid.Grid->mapToGlobal(QPoint(grid.Grid->width() / 2, grid.Grid->height() / 2)));
            designer->TimerTimer(designer);
            EXPECT_EQ(grid.Tools->Visible(), canSave);
        }
    }
}

TEST_F(TableDesigner, ANewTableStartsWithItsKeyField)
{
    // Key 0 opens a table that does not exist yet. Its starting name NEW_TABLE_NAME gives the key
    // field NEW_TABLE_NAME_ID, and the field list, the header and the row's editors must agree on
    // it from the start.
    TfrmTable *designer = OpenDesigner(0);
    ASSERT_TRUE(designer) << Messages().join('\n').toStdString();
    EXPECT_EQ(designer->edtTABLE_NAME->Text(), "NEW_TABLE_NAME");
    EXPECT_FALSE(designer->edtTABLE_NAME->Properties()->ReadOnly());
    EXPECT_EQ(designer->edtPRIMARY_KEY_FIELD->Text(), "NEW_TABLE_NAME_ID");
    EXPECT_EQ(designer->edtTABLE_CAPTION->Text(), "Новая таблица");
    EXPECT_EQ(designer->dleLINK_OBJECT_CLASS_ID->EditValue().toDouble(), 3);
    EXPECT_EQ(designer->LoadedLinkObjectClassID, 3);
    ASSERT_EQ(designer->mdFields->RecordCount(), 1);
    EXPECT_EQ(Rows(*designer->mdFields, u"Field_Name"), QStringList{"NEW_TABLE_NAME_ID"});
    EXPECT_EQ(Rows(*designer->mdFields, u"Field_Caption"), QStringList{"Запись новой таблицы"});
    const QString suffix = FieldRowSuffix(designer->mdFields->FieldByName(u"Table_Field_ID").AsFloat());
    // A field not yet saved has a negative key, and a minus cannot stand in a component name.
    // FieldRowSuffix writes an underscore in its place: key -5 gives "_5", so the panel is called
    // pnlField__5 with two underscores.
    EXPECT_TRUE(suffix.startsWith(u'_'));
    auto *nullable = Control<TcxCheckBox>(*designer, "ckNULLable_" + suffix);
    ASSERT_TRUE(nullable);
    // The box of a key field is neither ticked nor clear but in the third state. The sample's key
    // field behaves alike: ticking ckNULLable_510001 leaves its Field_NULLable_Type_ID at 1.
    EXPECT_EQ(nullable->checkState(), Qt::PartiallyChecked);
}

TEST_F(TableDesigner, AnExistingTableWhoseFieldsDoNotComeIsNotOpened)
{
    // The fault fires only for the GetTableData call whose Search_In_Table_ID is 5110. Other reads
    // made while the designer opens still get their answers, so the test shows what happens when
    // the fields alone are missing.
    TFault fault;
    fault.Action = "raise";
    fault.Error = {"", "UnknownException", 1, "fields unreadable", 0};
    fault.WhenParameter = "Search_In_Table_ID";
    fault.WhenValue = "5110";
    FServer.SetFault("DynoformsIce", "GetTableData", fault);
    // Open is called directly because OpenDesigner reports a failure when no designer is found,
    // and it also clears the journal and the messages that are checked here.
    Open(Tables, Sample);
    Flush();
    EXPECT_TRUE(Designers().isEmpty()) << "a designer with a made-up key field would corrupt the table";
    EXPECT_TRUE(Messages().contains("Не удалось загрузить поля таблицы. Конструктор таблицы будет закрыт."))
        << Messages().join('\n').toStdString();
    EXPECT_FALSE(Operations().contains("SetTableRecords"));
}

TEST_F(TableDesigner, ASecondOpeningActivatesTheFirst)
{
    // The pointer must still be set at the end while the count of designers is 1. The two checks
    // together show that the first form itself remained, and not that it was replaced by a new
    // one.
    QPointer<TfrmTable> first = OpenDesigner(Sample);
    ASSERT_TRUE(first);
    Open(Tables, Sample);
    Flush();
    EXPECT_EQ(Designers().size(), 1);
    EXPECT_TRUE(first);
}

// ---- numbering ----

struct TPreviewCase {
    const char *What;
    // The starting order numbers, one row for each, in row order. Equal numbers are allowed: they
    // mean fields shown at the same place.
    std::vector<double> Numbers;
    int Current; // row index
    const char *Command; // add, del, up, down
    // All numbers expected afterwards, in ascending order. They are compared without regard to
    // which row holds which, so a case proves the set of numbers and not the identity of the rows.
    std::vector<double> After;
    bool Beep;
};

class PreviewNumbering : public TableDesigner, public ::testing::WithParamInterface<TPreviewCase> {};

// Moving shifts one row to the neighbouring number and does not swap, so the second of 1 2 moved
// up gives 1 1. Deleting closes the gap only if the number is no longer used: 1 2 3 without the 2
// becomes 1 2, while 1 2 2 3 without one 2 stays 1 2 3. A row alone on the last number cannot go
// down, since that would leave a gap, and the designer beeps.
TEST_P(PreviewNumbering, FollowsTheRules)
{
    const TPreviewCase &c = GetParam();
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    TdxMemData &rows = *designer->mdRecordPreviewFields;
    // The sample's own preview row is removed first, so the numbers of the case are the only ones
    // in the table.
    rows.EmptyTable();
    double field = 510002;
    for (double number : c.Numbers) {
        rows.Append();
        rows.FieldByName(u"Record_Preview_Field_ID").SetAsFloat(field);
        rows.FieldByName(u"Table_ID").SetAsFloat(Sample);
        // The field id is raised after each row, starting at 510002, so no two rows point at the
        // same field. The numbering is then tested apart from the rule against repeated fields.
        rows.FieldByName(u"Table_Field_ID").SetAsFloat(field++);
        rows.FieldByName(u"See_By_Order_Number").SetAsFloat(number);
        rows.Post();
    }
    // RecNo counts from 1 and the case's row index from 0. With no rows there is nothing to stand
    // on, and the step is left out: those cases test the buttons on an empty table.
    if (!c.Numbers.empty())
        rows.SetRecNo(c.Current + 1);
    // A word other than "add", "del" or "up" falls through to the down button, so a misspelt
    // command in a new case would quietly test moving down.
    const QString command = QLatin1String(c.Command);
    (command == u"add"   ? designer->btnAddRecordPreviewField
     : command == u"del" ? designer->btnDelRecordPreviewField
     : command == u"up"  ? designer->btnMoveUpRecordPreviewField
                         : designer->btnMoveDownRecordPreviewField)
        ->Click();
    QStringList after;
    for (double number : c.After)
        after << QString::number(number);
    EXPECT_EQ(Numbers(rows, u"See_By_Order_Number"), after);
    EXPECT_EQ(Beeps(), c.Beep ? 1 : 0);
}

// The rows of the table pair each allowed move with the nearest one refused: {1, 2} with the last
// row down beeps and changes nothing, while {1, 2, 2} with one of the shared 2s down gives {1, 2,
// 3}. Adding ignores the current row and takes the number after the highest, so 1 2 with the first
// row current gets a 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewNumbering,
    ::testing::Values(TPreviewCase{"delete 2 of 1 2 3", {1, 2, 3}, 1, "del", {1, 2}, false},
                      TPreviewCase{"delete one 2 of 1 2 2 3", {1, 2, 2, 3}, 1, "del", {1, 2, 3}, false},
                      TPreviewCase{"second up", {1, 2}, 1, "up", {1, 1}, false},
                      TPreviewCase{"first up", {1, 2}, 0, "up", {1, 2}, true},
                      TPreviewCase{"last alone down", {1, 2}, 1, "down", {1, 2}, true},
                      TPreviewCase{"a shared last down", {1, 2, 2}, 1, "down", {1, 2, 3}, false},
                      TPreviewCase{"delete with none", {}, 0, "del", {}, true},
                      TPreviewCase{"add to none", {}, 0, "add", {1}, false},
                      TPreviewCase{"add after 1 2", {1, 2}, 0, "add", {1, 2, 3}, false}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(TableDesigner, ANewPreviewRowTakesTheFirstFieldThatIsNotVirtual)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    // With the table emptied, the added row cannot be influenced by fields already in use, and the
    // choice falls on the first suitable field of the list, 510001. The caption column must be
    // filled along with the key.
    designer->mdRecordPreviewFields->EmptyTable();
    designer->btnAddRecordPreviewField->Click();
    EXPECT_EQ(Rows(*designer->mdRecordPreviewFields, u"Table_Field_ID"), QStringList{"510001"});
    EXPECT_EQ(Rows(*designer->mdRecordPreviewFields, u"Table_Field"), QStringList{"Образец"});
}

struct TReferenceCase {
    // An order number and not a row index: the test finds the row by it with Locate. The numbers
    // start as 1, 2, 3 for the ids 519006, 519007 and 519099.
    int Current;
    bool Down;
    std::vector<int> After; // numbers of rows 1, 2, 3 (by their ids)
    bool Beep;
};

class ReferenceMoves : public TableDesigner, public ::testing::WithParamInterface<TReferenceCase> {};

// Unlike the preview fields, dependent tables swap numbers, so no two of them share one. Moving
// number 2 down gives 519007 the 3 and the third row the 2, read by id as {1, 3, 2}. At either end
// there is no neighbour: the numbers stay and the designer beeps.
TEST_P(ReferenceMoves, ExchangeNeighboursThroughTheSpareNumber)
{
    const TReferenceCase &c = GetParam();
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    TdxMemData &rows = *designer->mdChildTables;
    // A third dependent table, numbered after the two of the sample.
    rows.Last();
    rows.Append();
    rows.FieldByName(u"Table_Reference_ID").SetAsFloat(519099);
    rows.FieldByName(u"Reference_Order_Number").SetAsFloat(3);
    rows.Post();
    ASSERT_TRUE(rows.Locate("Reference_Order_Number", c.Current));
    // The id is kept because the order number of the row changes with the click. Only the id can
    // tell afterwards whether the current record is still the row that was moved.
    const double moved = rows.FieldByName(u"Table_Reference_ID").AsFloat();
    (c.Down ? designer->btnMoveDownReference : designer->btnMoveUpReference)->Click();
    std::vector<int> after;
    // Numbers are fetched by id, so the result does not depend on how the rows are sorted after
    // the move. Lookup has to leave the current record alone, since the last check of this test
    // reads it.
    for (double id : {519006, 519007, 519099})
        after.push_back(int(rows.Lookup("Table_Reference_ID", id, "Reference_Order_Number").toDouble()));
    EXPECT_EQ(after, c.After);
    EXPECT_EQ(Beeps(), c.Beep ? 1 : 0);
    EXPECT_EQ(rows.FieldByName(u"Table_Reference_ID").AsFloat(), moved) << "the moved row stays selected";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceMoves,
                         ::testing::Values(TReferenceCase{2, true, {1, 3, 2}, false},
                                           TReferenceCase{2, false, {2, 1, 3}, false},
                                           TReferenceCase{3, true, {1, 2, 3}, true},
                                           TReferenceCase{1, false, {1, 2, 3}, true}),
                         [](const auto &info) {
                             // Builds names such as Row2Down and Row3DownRefused. GoogleTest wants
                             // names that are unique within the suite and made of letters and
                             // digits, so a second case with the same number, direction and
                             // outcome would need something more in its name.
                             return "Row" + std::to_string(info.param.Current)
                                    + (info.param.Down ? "Down" : "Up") + (info.param.Beep ? "Refused" : "");
                         });

TEST_F(TableDesigner, FindNextOrderNumberSkipsGaps)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    TdxMemData &rows = *designer->mdChildTables;
    rows.First();
    rows.Edit();
    // The first row's number goes from 1 to 5, which leaves 5 and 2 with a gap between them.
    // Upwards from 2 the next used number is then 5, downwards from 5 it is 2, and beyond either
    // end the answer is -1.
    rows.FieldByName(u"Reference_Order_Number").SetAsFloat(5);
    rows.Post();
    rows.First();
    const QString order = "Reference_Order_Number";
    EXPECT_EQ(designer->FindNextOrderNumber(rows, order, true, 2), 5);
    EXPECT_EQ(designer->FindNextOrderNumber(rows, order, false, 5), 2);
    EXPECT_EQ(designer->FindNextOrderNumber(rows, order, true, 5), -1);
    EXPECT_EQ(designer->FindNextOrderNumber(rows, order, false, 2), -1);
    // The search has to look through the rows, yet the callers go on with the current one. The
    // record selected before the four searches must still be selected after them.
    EXPECT_EQ(rows.RecNo(), 1) << "the current row stays";
}

TEST_F(TableDesigner, UncheckingShowInParentFormClearsPlaceAndGroup)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    TdxMemData &rows = *designer->mdChildTables;
    ASSERT_TRUE(rows.Locate("Table_Reference_ID", 519006));
    rows.Edit();
    // The group is filled in the same edit that switches the display off, so the check below
    // cannot pass merely because the group was empty before. The clearing has happened by the time
    // Post returns.
    rows.FieldByName(u"GROUP_ID").SetAsFloat(1);
    rows.FieldByName(u"Show_In_Parent_Form_Bool").SetValue(0);
    rows.Post();
    EXPECT_TRUE(rows.FieldByName(u"Show_Before_Field_ID").IsNull());
    EXPECT_TRUE(rows.FieldByName(u"GROUP_ID").IsNull());
}

TEST_F(TableDesigner, LeavingAGridPostsItsEdit)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    for (auto [grid, rows] : {std::pair{designer->grdChildTables, designer->mdChildTables},
                              std::pair{designer->grdRecordPreviewFields, designer->mdRecordPreviewFields}}) {
        rows->First();
        rows->Edit();
        ASSERT_TRUE(grid->OnExit);
        // The exit handler is called directly, with no need for real keyboard focus. An edit left
        // open would keep the changed cells out of the posted rows, so after the handler the data
        // set must be back in browse state.
        grid->OnExit(grid);
        EXPECT_EQ(rows->State(), dsBrowse);
    }
}

struct TKeyCase {
    std::uint16_t Key;
    TShiftState Shift;
    int RowsAfter;
};

class PreviewKeys : public TableDesigner, public ::testing::WithParamInterface<TKeyCase> {};

// The sample has one preview row, so the count shows which button was clicked: Insert makes it 2,
// Delete makes it 0 and Enter leaves 1. The panel is checked to be hidden first, because a click
// that needs a visible button would do nothing here.
TEST_P(PreviewKeys, ClickTheButtonsEvenWhileTheirPanelIsHidden)
{
    const TKeyCase &c = GetParam();
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    ASSERT_FALSE(designer->pnlToolsRecordPreviewFields->Visible());
    std::uint16_t key = c.Key;
    designer->vRecordPreviewFields->OnKeyDown(designer->vRecordPreviewFields, key, c.Shift);
    EXPECT_EQ(designer->mdRecordPreviewFields->RecordCount(), c.RowsAfter);
}

INSTANTIATE_TEST_SUITE_P(Keys, PreviewKeys,
                         ::testing::Values(TKeyCase{VK_INSERT, 0, 2}, TKeyCase{VK_RETURN, 0, 1},
                                           TKeyCase{VK_DELETE, 0, 0}),
                         [](const auto &info) {
                             return info.param.Key == VK_INSERT   ? std::string("Insert")
                                    : info.param.Key == VK_RETURN ? std::string("Enter")
                                    : info.param.Key == VK_DELETE ? std::string("Delete")
                                                                  : CaseName(double(info.param.Key));
                         });

// ---- saving ----

// A packet as lines: its own parameters, then each table's id and rows
// (columns by name, rows in key order), so that element order does not count.
QString ParsedPacket(QByteArray packet)
{
    // Reads the packet back through the same packer class instead of comparing raw text. The
    // result is a list of lines that can be compared with a golden file and read by a person when
    // the two differ.
    TPacker sent(&packet);
    QStringList own;
    for (int i = 0; i < sent.Count(); ++i) {
        const QString name = sent.ParameterAt(i)->Name;
        // Parameters that belong to a numbered table, such as Table0.TableID, are left to the
        // table loop below. The digit is looked for at index 5, so a plain parameter like
        // TABLE_NAME, which has an underscore there, is kept. The ParentTableAlias0 entries are
        // kept too, since reading the tables' rows would not show them.
        if (name.startsWith(QLatin1String("Table"), Qt::CaseInsensitive) && name.size() > 5 && name[5].isDigit()
            && !name.endsWith(QLatin1String(".ParentTableAlias0"), Qt::CaseInsensitive))
            continue;
        // These two are left out of the lines, so neither their presence nor their value affects
        // the comparison with a golden file.
        if (name.compare(QLatin1String("CAN_COMPRESS"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("AuditID"), Qt::CaseInsensitive) == 0)
            continue;
        own << name.toUpper() + u' ' + sent.GetString(name);
    }
    own.sort();
    QStringList lines = own;
    // Looks at table numbers 0 to 9 and passes over the unused ones. A packet with a table
    // numbered 10 or higher would need a larger bound, because its parameters were already skipped
    // above.
    for (int n = 0; n < 10; ++n) {
        const QString id = QStringLiteral("Table%1.TableID").arg(n);
        if (!sent.HasParameter(id))
            continue;
        lines << QStringLiteral("table %1 of %2").arg(n).arg(sent.GetString(id));
        TdxMemData rows;
        PacketToMemoryData(sent, rows, n);
        QStringList texts;
        for (int row = 0; row < rows.RowCount(); ++row) {
            QStringList cells;
            // Starts at 1, so the first column of the memory table is not printed. Every later
            // column appears as NAME=value, and the cells are sorted so that the order of columns
            // in the packet does not matter.
            for (int i = 1; i < rows.FieldCount(); ++i) {
                const TField &field = rows.Fields(i);
                QString value = rows.RowText(row, field);
                // Temporary keys differ from run to run: only their sign counts.
                if (value.startsWith(u'-') && field.FieldName().endsWith(QLatin1String("_ID"), Qt::CaseInsensitive))
                    value = QStringLiteral("<new>");
                cells << field.FieldName().toUpper() + u'=' + value;
            }
            cells.sort();
            texts << QStringLiteral("  ") + cells.join(u' ');
        }
        texts.sort();
        lines << texts;
    }
    return lines.join(u'\n');
}

QString Golden(const char *name)
{
    QFile file(QStringLiteral(VORN_ADMIN_GOLDEN_DIR "/") + name);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string. If the file cannot be opened, the empty text that follows makes the
    // caller's comparison fail as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    // Trimming drops the line break an editor leaves at the end of the file, which ParsedPacket
    // does not produce.
    return QString::fromUtf8(file.readAll()).trimmed();
}

TEST_F(TableDesigner, ASavedBookTableSendsOneSaveAndReloadsTheDescriptionAndItsBook)
{
    QPointer<TfrmTable> designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer) << Messages().join('\n').toStdString();
    // The current row decides what the button moves. The first dependent table goes down, which
    // swaps the numbers of the two, so both rows are changed before the save.
    ASSERT_TRUE(designer->mdChildTables->Locate("Table_Reference_ID", 519006));
    designer->btnMoveDownReference->Click();
    designer->btnAddRecordPreviewField->Click();
    designer->mdRecordPreviewFields->Edit();
    designer->mdRecordPreviewFields->FieldByName(u"Table_Field_ID").SetAsFloat(510007);
    designer->mdRecordPreviewFields->FieldByName(u"Prefix").SetAsString(", ");
    designer->mdRecordPreviewFields->Post();
    designer->edtTABLE_CAPTION->SetText("Образцы таблиц");
    // Code 1 is the drop-down list, so the saved table is now a book held by the program. That
    // explains the third request expected below: after the save and the fresh description, the
    // table's own rows are read with GetDirectory for 5100.
    designer->dleLINK_OBJECT_CLASS_ID->SetEditValue(1);

    designer->btnSave->Click();
    Flush();
    // The order counts as well as the set: the description can show the new caption only if it is
    // read after the save, and one SetTableRecords must carry the header, the dependent tables and
    // the preview fields together.
    EXPECT_EQ(Operations(), (QStringList{"SetTableRecords", "GetDBDescription", "GetDirectory"}))
        << Messages().join('\n').toStdString();
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    const QString sent = ParsedPacket(saves[0]["packet"].toString().toUtf8());
    EXPECT_EQ(sent.toStdString(), Golden("table_designer_save.txt").toStdString());
    EXPECT_EQ(JournalParameter(Requests("GetDirectory").value(0), "DirectoryID").toString(), "5100");
    EXPECT_EQ(Module.mddirTABLES->Lookup("Table_ID", Sample, "Table_Caption").toString(), "Образцы таблиц")
        << "the description is the saved one";
}

// What a new table starts with (its name, caption and key field) is the
// program's: the designer closed untouched asks nothing and saves nothing.
// A caption typed is asked about, and "Да" saves the new table with its key
// field.
TEST_F(TableDesigner, ANewTableClosedUntouchedAsksNothingAndATypedOneIsSavedWhole)
{
    QPointer<TfrmTable> designer = OpenDesigner(0);
    ASSERT_TRUE(designer) << Messages().join('\n').toStdString();
    Control<TSpeedButton>(*designer, "btnClose")->Click();
    Flush();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    EXPECT_TRUE(Designers().isEmpty()) << "closed";
    EXPECT_FALSE(Operations().contains("SetTableRecords"));

    designer = OpenDesigner(0);
    ASSERT_TRUE(designer) << Messages().join('\n').toStdString();
    designer->edtTABLE_CAPTION->SetText(QStringLiteral("Полисы КАСКО"));
    // The answer is queued before the click, because the question is asked and answered inside the
    // click itself. Without it the test would have no say in which button the box returns.
    FPort.AnswerMessageBox(IDYES);
    Control<TSpeedButton>(*designer, "btnClose")->Click();
    Flush();
    EXPECT_EQ(Messages(), QStringList{GetLangText(QStringLiteral("data_changed_can_save"), 0)});
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Operations().join(' ').toStdString();
    const QString sent = ParsedPacket(saves[0]["packet"].toString().toUtf8());
    // The typed caption and the untouched key field are both looked for. The key field was made by
    // the program and not changed by hand, so a save limited to what was typed would leave the new
    // table without it.
    EXPECT_TRUE(sent.contains(QStringLiteral("Полисы КАСКО"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("NEW_TABLE_NAME_ID"))) << sent.toStdString();
}

TEST_F(TableDesigner, TheSaveRefusesWhatTheServerMustNotGet)
{
    // Each case opens a designer for its Key, makes one change that must be refused and gives the
    // exact text of the box. The preview case repeats 510002, the field the sample's own preview
    // row already shows.
    const struct {
        const char *What;
        double Key;
        std::function<void(TfrmTable &)> Change;
        const char *Message;
    } cases[] = {
        {"two preview rows on one field", Sample,
         [](TfrmTable &designer) {
             designer.btnAddRecordPreviewField->Click();
             designer.mdRecordPreviewFields->Edit();
             designer.mdRecordPreviewFields->FieldByName(u"Table_Field_ID").SetAsFloat(510002);
             designer.mdRecordPreviewFields->Post();
         },
         "Повторение поля краткого отображения записи"},
        {"a virtual preview field", Sample,
         [](TfrmTable &designer) {
             designer.mdRecordPreviewFields->First();
             designer.mdRecordPreviewFields->Edit();
             designer.mdRecordPreviewFields->FieldByName(u"Table_Field_ID").SetAsFloat(510012);
             designer.mdRecordPreviewFields->Post();
         },
         "Поле краткого отображения не может быть виртуальным!"},
        {"a new table named like one in other letter case", 0,
         [](TfrmTable &designer) { designer.edtTABLE_NAME->SetText("design_Samples"); },
         "Таблица с таким именем уже существует!"},
        {"a field's caption beyond the code page", Sample,
         [](TfrmTable &designer) {
             // The form is shown first, because a caption typed into a row of a hidden designer is
             // not written to the field and there would be nothing to refuse.
             designer.show();
             Control<TControl>(designer, "edtFieldCaption_510002")->SetText(QStringLiteral("Название 😀Қ"));
         },
         "Поле «Название поля NAME» хранит текст в кодировке Windows-1251, в которой нет символов «😀» "
         "(U+1F600), «Қ» (U+049A). Текст не изменён."},
        {"a field's default beyond the code page", Sample,
         [](TfrmTable &designer) {
             designer.show();
             Control<TControl>(designer, "edDefaultValue_510002")->SetText(QStringLiteral("Иное 😀"));
         },
         "Поле «Значение по умолчанию поля NAME» хранит текст в кодировке Windows-1251, в которой нет символа "
         "«😀» (U+1F600). Текст не изменён."},
        {"a new table whose name is no identifier", 0,
         [](TfrmTable &designer) { designer.edtTABLE_NAME->SetText("NOTES; DROP TABLE USERS"); },
         "Имя таблицы должно начинаться с латинской буквы и состоять из латинских букв, цифр и знаков \"_\", "
         "не длиннее 29 знаков"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        QPointer<TfrmTable> designer = OpenDesigner(c.Key);
        ASSERT_TRUE(designer);
        c.Change(*designer);
        designer->btnSave->Click();
        Flush();
        // The refusal must come before the first request, so the journal has to be empty, not
        // merely free of SetTableRecords. Exactly one box is allowed, so the save stops at the
        // first complaint.
        EXPECT_TRUE(Operations().isEmpty()) << Operations().join(' ').toStdString();
        const QList<TUiCall> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Text, QString::fromUtf8(c.Message));
        EXPECT_EQ(boxes[0].Caption, "Внимание");
        EXPECT_TRUE(designer) << "the designer stays with what was typed";
        // The designer still holds unsaved changes, so closing it would bring up the question
        // about saving. Deleting it directly avoids that, and leaves no open designer of the same
        // table for the next case to run into.
        delete designer.data();
    }
}

// ---- editing the fields ----

// The text a field's column holds in the designer.
QString FieldCell(TfrmTable &designer, double fieldId, const char *column)
{
    const QVariant value = designer.mdFields->Lookup("Table_Field_ID", fieldId, QLatin1String(column));
    // Null is written as "<null>" so that it can be told from an empty text. The difference
    // matters in the tests: a cleared default becomes "", while a cleared field link becomes null.
    return value.isNull() ? QStringLiteral("<null>") : VariantToText(value);
}

TEST_F(TableDesigner, RowEditorsWriteTheirFieldsColumn)
{
    using TAct = TEditorAct;
    // The helpers below turn a value into an act on an editor, so that a case fits on one line.
    // This one keeps only the pointer, which is enough because the cases pass string literals that
    // live as long as the program.
    const auto text = [](const char *typed) -> TAct {
        return [typed](TfrmTable &, TControl &editor) { editor.SetText(QString::fromUtf8(typed)); };
    };
    const auto value = [](QVariant v) -> TAct {
        return [v](TfrmTable &, TControl &editor) { dynamic_cast<TcxCustomEdit &>(editor).SetEditValue(v); };
    };
    // The state is set first and Click called afterwards, so whatever runs on the click finds the
    // box already in its new state.
    const auto check = [](bool checked) -> TAct {
        return [checked](TfrmTable &, TControl &editor) {
            dynamic_cast<TcxCheckBox &>(editor).SetChecked(checked);
            editor.Click();
        };
    };
    // Wraps another act so that it runs while the form is hidden, as when the program itself fills
    // the editors. The form is shown again before the result is read.
    const auto hidden = [](TAct act) -> TAct {
        return [act](TfrmTable &designer, TControl &editor) {
            designer.hide();
            act(designer, editor);
            designer.show();
        };
    };
    const auto deleteKey = [](TfrmTable &, TControl &editor) {
        std::uint16_t key = VK_DELETE;
        editor.OnKeyDown(&editor, key, 0);
    };
    // The stored text is what the column holds after the act, and it need not equal what was
    // entered. A percentage of 0.05 is stored as 0, a ticked date default as SYSDATE, and key 0 in
    // a link as an empty default. Of the hidden acts, the caption and the type link keep their old
    // values, but the format is written even then.
    const struct {
        const char *Editor;
        TAct Act;
        double Field;
        const char *Column;
        const char *Stored;
    } cases[] = {
        {"edtFieldCaption_510002", text("Название"), 510002, "Field_Caption", "Название"},
        {"edtFieldCaption_510002", hidden(text("Скрытое")), 510002, "Field_Caption", "Наименование"},
        {"seUniqueLevelPercent_510002", value(40), 510002, "Unique_Level_Percent", "40"},
        {"seUniqueLevelPercent_510002", value(0), 510002, "Unique_Level_Percent", "0"},
        {"seUniqueLevelPercent_510002", value(0.05), 510002, "Unique_Level_Percent", "0"},
        {"edFormat_510007", text("0.00"), 510007, "Field_Format", "0.00"},
        {"edFormat_510007", hidden(text("0.0")), 510007, "Field_Format", "0.0"},
        {"edDefaultValue_510002", text("Иное"), 510002, "Default_Value", "Иное"},
        {"ceDefaultValue_510007", value(7.25), 510007, "Default_Value", "7.25"},
        {"ceDefaultValue_510007", value(QVariant()), 510007, "Default_Value", ""},
        {"lcDefaultValue_510013", value(0), 510013, "Default_Value", ""},
        {"lcDefaultValue_510013", deleteKey, 510013, "Default_Value", ""},
        {"beDefaultValue_510015", deleteKey, 510015, "Default_Value", ""},
        {"ckDefaultValue_510004", check(false), 510004, "Default_Value", "0"},
        {"ckDefaultValue_510005", check(true), 510005, "Default_Value", "SYSDATE"},
        {"ckDefaultValue_510008", check(false), 510008, "Default_Value", "0"},
        {"ckDefaultValue_510008", check(true), 510008, "Default_Value", "1"},
        {"ckNULLable_510002", check(false), 510002, "Field_NULLable_Type_ID", "2"},
        {"ckNULLable_510003", check(true), 510003, "Field_NULLable_Type_ID", "3"},
        {"ckNULLable_510001", check(true), 510001, "Field_NULLable_Type_ID", "1"},
        {"ckVisible_510003", check(false), 510003, "Visible_Bool", "0"},
        {"lcTableIDFieldID_510018", value(0), 510018, "Table_ID_Field_ID", "<null>"},
        {"lcDataTypeIDFieldID_510018", value(0), 510018, "Data_Type_ID_Field_ID", "<null>"},
        {"lcDataTypeIDFieldID_510018", hidden(value(0)), 510018, "Data_Type_ID_Field_ID", "510017"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Editor);
        QPointer<TfrmTable> designer = ActedOnSample(c.Editor, c.Act);
        ASSERT_TRUE(designer);
        EXPECT_EQ(FieldCell(*designer, c.Field, c.Column), QString::fromUtf8(c.Stored));
        // The editor's change must be posted and not left as an open edit on the field's row.
        // Otherwise the next change to another field, or the save, would meet a data set still in
        // edit state.
        EXPECT_EQ(designer->mdFields->State(), dsBrowse);
        EXPECT_TRUE(Operations().isEmpty()) << "nothing is sent before the save";
        delete designer.data();
    }
}

TEST_F(TableDesigner, ATypeLookupShowsOrHidesAndClearsItsTableLookup)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    auto *type = Control<TcxLookupComboBox>(*designer, "lcDataTypeIDFieldID_510018");
    auto *table = Control<TcxLookupComboBox>(*designer, "lcTableIDFieldID_510018");
    ASSERT_TRUE(type && table);
    // Without a type there is nothing to tell which table the text belongs to, so the table link
    // is hidden and also emptied, in the editor and in the column. Hiding alone would let the old
    // link be saved unseen.
    type->SetEditValue(QVariant());
    EXPECT_FALSE(table->Visible());
    EXPECT_TRUE(table->EditValue().isNull() || table->EditValue().toDouble() == 0);
    EXPECT_EQ(FieldCell(*designer, 510018, "Table_ID_Field_ID"), "<null>");
    type->SetEditValue(510017);
    EXPECT_TRUE(table->Visible());
    EXPECT_EQ(FieldCell(*designer, 510018, "Data_Type_ID_Field_ID"), "510017");
}

TEST_F(TableDesigner, DeletingALinkDefaultEmptiesItsEditor)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    auto *agent = Control<TcxButtonEdit>(*designer, "beDefaultValue_510015");
    ASSERT_TRUE(agent);
    // An ordinary letter is sent first and must change nothing, then Delete on the same editor.
    // The first half guards against a handler that clears the default on whatever key arrives.
    std::uint16_t key = 'A';
    agent->OnKeyDown(agent, key, 0);
    EXPECT_EQ(FieldCell(*designer, 510015, "Default_Value"), "2") << "only Delete clears";
    key = VK_DELETE;
    agent->OnKeyDown(agent, key, 0);
    // Text and Tag are separate, and both must be emptied: the text is what is seen, the tag is
    // the key of the record. A tag left at 2 would keep the removed default alive behind an empty
    // box.
    EXPECT_EQ(agent->Text(), "");
    EXPECT_EQ(agent->Tag(), 0);
    auto *region = Control<TcxLookupComboBox>(*designer, "lcDefaultValue_510013");
    key = VK_DELETE;
    region->OnKeyDown(region, key, 0);
    EXPECT_EQ(region->EditValue().toDouble(), 0);
}

// A field row appended to the designer as its record editor appends it.
void AppendField(TfrmTable &designer, double id, const char *name, int type, const char *caption = "Поле")
{
    TdxMemData &fields = *designer.mdFields;
    // Only the basic columns are filled here. Order number, upper-case name and the row of editors
    // are left out on purpose of the tests: the designer adds them when Post runs at the end, and
    // Post throws if the name is refused.
    fields.Append();
    fields.FieldByName(u"Table_Field_ID").SetAsFloat(id);
    fields.FieldByName(u"Table_ID").SetAsFloat(designer.TableID);
    fields.FieldByName(u"Field_Name").SetAsString(QString::fromUtf8(name));
    fields.FieldByName(u"Field_Caption").SetAsString(QString::fromUtf8(caption));
    fields.FieldByName(u"Data_Type_ID").SetAsFloat(type);
    fields.FieldByName(u"Virtual_Bool").SetValue(0);
    fields.FieldByName(u"Visible_Bool").SetValue(1);
    fields.Post();
}

TEST_F(TableDesigner, APostedFieldIsNumberedUpperCasedAndGetsItsRow)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    AppendField(*designer, -5, "total_sum", 9);
    // The sample has 18 fields, so the next number is 19. The row was posted with Virtual_Bool 0
    // and a lower-case name, and both are changed by the designer: type 9 is an expression and
    // makes the field virtual.
    EXPECT_EQ(FieldCell(*designer, -5, "Field_Order_Number"), "19");
    EXPECT_EQ(FieldCell(*designer, -5, "Field_Name"), "TOTAL_SUM");
    EXPECT_EQ(FieldCell(*designer, -5, "Virtual_Bool"), "1") << "an expression is virtual";
    auto *panel = Control<TPanel>(*designer, "pnlField__5");
    ASSERT_TRUE(panel);
    // The new row has index 18, so it stands at 18 * 35 + 24 = 654. The panel around it must grow
    // to at least 24 + 19 * 35 = 689, or the last row would be cut off and could not be scrolled
    // to.
    EXPECT_EQ(panel->Top(), 18 * 35 + 24) << "below the last row";
    EXPECT_TRUE(Control<TcxButtonEdit>(*designer, "beExpression__5"));
    EXPECT_GE(designer->pnlFields->height(), 24 + 19 * 35);
}

TEST_F(TableDesigner, ANewFieldNameTheServerCannotTakeNeverReachesTheFields)
{
    for (const char *name : {"1ST", "NAME; DROP TABLE USERS", "ИМЯ", "A-B"}) {
        SCOPED_TRACE(name);
        QPointer<TfrmTable> designer = OpenDesigner(Sample);
        ASSERT_TRUE(designer);
        EXPECT_THROW(AppendField(*designer, -5, name, 1), std::exception);
        // The exception leaves the data set with the refused row still being added. Cancel drops
        // it, and the count returns to the 18 stored fields. Code that appends fields has to do
        // the same after a refusal.
        designer->mdFields->Cancel();
        EXPECT_EQ(designer->mdFields->RecordCount(), 18);
        EXPECT_FALSE(designer->FindComponent("pnlField__5"));
        delete designer.data();
    }
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    // Changing another column posts the row of a stored field again. The name check is meant for
    // new names, so this edit has to go through without being held up by it.
    Control<TControl>(*designer, "edtFieldCaption_510002")->SetText("Имя");
    EXPECT_EQ(FieldCell(*designer, 510002, "Field_Caption"), "Имя") << "a stored name is not checked again";
}

// A caption typed into a field's row goes to the server as that field's
// row, and as nothing else: the row editor's own name is no parameter.
TEST_F(TableDesigner, ACaptionTypedInItsRowGoesOnlyAsTheFieldsRow)
{
    QPointer<TfrmTable> designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    Control<TControl>(*designer, "edtFieldCaption_510002")->SetText("Имя клиента");
    designer->btnSave->Click();
    Flush();
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Messages().join('\n').toStdString();
    const QString sent = ParsedPacket(saves[0]["packet"].toString().toUtf8());
    EXPECT_TRUE(sent.contains("Имя клиента")) << sent.toStdString();
    // The header's editors are named after the column they save, as edtTABLE_NAME is. The caption
    // editor of a row follows the same pattern with a field key at its end, so its name could be
    // taken for a parameter of the table; the packet must not contain one.
    EXPECT_FALSE(sent.contains("FIELDCAPTION_", Qt::CaseInsensitive)) << sent.toStdString();
}

// Every property a field's row shows, changed as a person changes it (a box
// ticked by the mouse, a text typed), is asked about on "Закрыть"; "Да"
// saves it in the field's row, and the program that saved it reads it from
// its description at once, as a form opened now shows it.
TEST_F(TableDesigner, EveryFieldPropertyIsAskedAboutSavedAndUsedAtOnce)
{
    // click() toggles the box from the state it is in and sends the signals a mouse click sends.
    // No wanted state is given, so the expected values below depend on how the sample's boxes
    // stand at first.
    const auto tick = [](TfrmTable &, TControl &editor) { dynamic_cast<QAbstractButton &>(editor).click(); };
    const auto type = [](const char *text) {
        return [text](TfrmTable &, TControl &editor) { editor.SetText(QString::fromUtf8(text)); };
    };
    // Reads the property from the program's description through GetFieldInfo, not from the
    // designer, since the designer would show the change even if nothing had been reloaded. Only
    // three columns are named; the rest fall through to Default_Value, so a case on another column
    // needs its own branch.
    const auto described = [](double fieldId, const char *column) -> QString {
        const TFldInfo *field = GetFieldInfo(fieldId);
        if (!field)
            return QStringLiteral("<none>");
        const QString name = QLatin1String(column);
        if (name == "Field_NULLable_Type_ID")
            return QString::number(field->Field_NULLable_Type_ID);
        if (name == "Visible_Bool")
            return QString::number(field->Visible_Bool ? 1 : 0);
        if (name == "Field_Caption")
            return field->Field_Caption;
        return field->Default_Value;
    };
    const struct {
        const char *Editor;
        TEditorAct Act;
        double Field;
        const char *Column;
        const char *Saved;
    } cases[] = {
        {"ckNULLable_510002", tick, 510002, "Field_NULLable_Type_ID", "2"},
        {"ckNULLable_510003", tick, 510003, "Field_NULLable_Type_ID", "3"},
        {"ckVisible_510003", tick, 510003, "Visible_Bool", "0"},
        {"edtFieldCaption_510002", type("Имя клиента"), 510002, "Field_Caption", "Имя клиента"},
        {"edDefaultValue_510002", type("Иное"), 510002, "Default_Value", "Иное"},
    };
    // No field and column pair occurs twice in the cases, so a value saved in an earlier turn
    // cannot make a later one pass.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Editor);
        QPointer<TfrmTable> designer = ActedOnSample(c.Editor, c.Act);
        ASSERT_TRUE(designer);
        FPort.AnswerMessageBox(IDYES);
        Control<TSpeedButton>(*designer, "btnClose")->Click();
        Flush();
        EXPECT_EQ(Messages(), QStringList{GetLangText(QStringLiteral("data_changed_can_save"), 0)});
        const QList<QJsonObject> saves = Requests("SetTableRecords");
        ASSERT_EQ(saves.size(), 1) << Operations().join(' ').toStdString();
        const QString sent = ParsedPacket(saves[0]["packet"].toString().toUtf8());
        // Format 'f' with no decimals writes the key in full, as 510002, the way it has to be
        // found in the packet's text.
        EXPECT_TRUE(sent.contains(QStringLiteral("%1").arg(c.Field, 0, 'f', 0))) << sent.toStdString();
        EXPECT_EQ(described(c.Field, c.Column), QString::fromUtf8(c.Saved)) << sent.toStdString();
        delete designer.data();
    }
}

// A caption typed into a field's row is refused as it is typed when the
// described column cannot keep it, in words, and the editor keeps what it
// had.
TEST_F(TableDesigner, TypingWhatTheCaptionCannotKeepIsRefusedAtOnce)
{
    QPointer<TfrmTable> designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    auto *edit = Control<TcxTextEdit>(*designer, "edtFieldCaption_510002");
    ASSERT_TRUE(edit);
    edit->setFocus();
    // The cursor goes to the end without selecting, so the inserted letter would be added to the
    // caption and not replace it. insert() passes through the line edit's own input path, unlike
    // SetText, and so tests the refusal at the moment of typing.
    edit->end(false);
    edit->insert(QStringLiteral("Қ"));
    EXPECT_EQ(edit->Text(), "Наименование");
    // One box for one refused letter. The check comes before Boxes()[0] is read, because an empty
    // list has no first element.
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains(QStringLiteral("«Қ» (U+049A)"))) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(FieldCell(*designer, 510002, "Field_Caption"), "Наименование");
}

TEST_F(TableDesigner, APendingLinkBecomesAReferenceWithItsCompanion)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    const int references = designer->mdTableReferences->RecordCount();
    // The values are the foreign table, its key field and the key of the field that will hold the
    // link. Two links wait, for -6 and -7, but only the field -6 is posted, so exactly one must be
    // turned into a reference and the other must go on waiting.
    designer->PendingReferences.push_back(TNewLink{50, 501, -6});
    designer->PendingReferences.push_back(TNewLink{50, 501, -7});
    AppendField(*designer, -6, "AGENT_ID1", 6, "Агент1");
    ASSERT_EQ(designer->PendingReferences.size(), 1u);
    EXPECT_EQ(designer->PendingReferences.front().Master_Field_ID, -7);
    ASSERT_EQ(designer->mdTableReferences->RecordCount(), references + 1);
    ASSERT_TRUE(designer->mdTableReferences->Locate("Master_Field_ID", -6));
    for (auto [column, value] : {std::pair{"Master_Table_ID", "5100"}, {"Foreign_Table_ID", "50"},
                                 {"Foreign_Field_ID", "501"}, {"Reference_Type_ID", "2"}})
        EXPECT_EQ(designer->mdTableReferences->FieldByName(QString::fromLatin1(column)).AsString(), QLatin1String(value))
            << column;
    EXPECT_TRUE(Control<TcxButtonEdit>(*designer, "beDefaultValue__6")) << "a link row, searched (class 3)";

    // The companion is found by its name, the link's name with _TEXT added, because its key is
    // made up by the designer and not known here. It is a virtual text field that takes over the
    // link's caption.
    const QVariant companion = designer->mdFields->Lookup("Field_Name", "AGENT_ID1_TEXT", "Table_Field_ID");
    ASSERT_FALSE(companion.isNull()) << Rows(*designer->mdFields, u"Field_Name").join(' ').toStdString();
    const double id = companion.toDouble();
    EXPECT_LT(id, 0);
    // The link field is the nineteenth and its companion follows directly, hence number 20. The
    // default has to be null and not an empty text, which FieldCell keeps apart.
    for (auto [column, value] : {std::pair{"Virtual_Bool", "1"}, {"Data_Type_ID", "1"}, {"Field_Size", "255"},
                                 {"Field_NULLable_Type_ID", "1"}, {"Field_Caption", "Агент1"},
                                 {"Field_Order_Number", "20"}, {"Default_Value", "<null>"}})
        EXPECT_EQ(FieldCell(*designer, id, column), QString::fromUtf8(value)) << column;
    EXPECT_TRUE(Control<TPanel>(*designer, "pnlField_" + FieldRowSuffix(id)));
}

TEST_F(TableDesigner, TheKeyFieldFollowsTheNewTablesName)
{
    // The key field is renamed with the table only while it still bears the table's name followed
    // by _ID. NEW_TABLE_NAME_ID becomes NOTES_ID, but NOTE_KEY, a name of its own, is kept.
    // Leaving the name unchanged must leave the key unchanged too.
    const struct {
        const char *Key; // as the key's name editor shows it
        const char *Typed;
        const char *Kept;
    } cases[] = {
        {"NEW_TABLE_NAME_ID", "NOTES", "NOTES_ID"},
        {"NOTE_KEY", "NOTES", "NOTE_KEY"},
        {"NEW_TABLE_NAME_ID", "NEW_TABLE_NAME", "NEW_TABLE_NAME_ID"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        QPointer<TfrmTable> designer = OpenDesigner(0);
        ASSERT_TRUE(designer);
        const double key = designer->mdFields->FieldByName(u"Table_Field_ID").AsFloat();
        auto *name = Control<TcxTextEdit>(*designer, "edtFieldName_" + FieldRowSuffix(key));
        ASSERT_TRUE(name);
        // Only the NOTE_KEY case gets in here. The name is put into the row's editor, the field's
        // record and the header, because all three are compared at the end and must agree before
        // the table's name is changed.
        if (name->Text() != QLatin1String(c.Key)) {
            name->SetText(QLatin1String(c.Key));
            designer->mdFields->Edit();
            designer->mdFields->FieldByName(u"Field_Name").SetAsString(QLatin1String(c.Key));
            designer->mdFields->Post();
            designer->edtPRIMARY_KEY_FIELD->SetText(QLatin1String(c.Key));
        }
        // The handlers are called around the change in the order in which focus would call them.
        // The old name is needed to recognise a key that follows it, and once SetText has run the
        // editor no longer shows it.
        designer->edtTABLE_NAME->OnEnter(designer->edtTABLE_NAME);
        designer->edtTABLE_NAME->SetText(QLatin1String(c.Typed));
        designer->edtTABLE_NAME->OnExit(designer->edtTABLE_NAME);
        EXPECT_EQ(name->Text(), QLatin1String(c.Kept));
        EXPECT_EQ(designer->edtPRIMARY_KEY_FIELD->Text(), QLatin1String(c.Kept));
        EXPECT_EQ(FieldCell(*designer, key, "Field_Name"), QLatin1String(c.Kept));
        delete designer.data();
    }
}

struct TMoveCase {
    const char *What;
    double Field;
    bool Down;
    double Neighbour; // 0: no swap
    bool Beep;
};

class FieldMoves : public TableDesigner, public ::testing::WithParamInterface<TMoveCase> {};

// A move swaps the order numbers of two neighbouring rows, and with them the places of their
// panels and the number labels. At the first or last row nothing changes and the designer beeps.
// Nothing is sent to the server; the new order waits for the save.
TEST_P(FieldMoves, SwapNumbersPlacesAndLabels)
{
    const TMoveCase &c = GetParam();
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    const auto panel = [designer](double id) { return Control<TPanel>(*designer, "pnlField_" + FieldRowSuffix(id)); };
    const auto label = [designer](double id) {
        return Control<TLabel>(*designer, "lON_" + FieldRowSuffix(id))->Caption();
    };
    const QPoint pointer = QCursor::pos();
    // The two arrow buttons exist once and are moved into the row under the pointer, so this call
    // decides which field the click will move. The check on the parent makes sure the right row
    // got them.
    designer->pnlFieldMouseMove(panel(c.Field), 10, 10);
    ASSERT_TRUE(designer->pnlMoveOrderNumber->Visible());
    EXPECT_EQ(designer->pnlMoveOrderNumber->Parent(), panel(c.Field));
    // Numbers and places are read before the click, for comparison crosswise afterwards: for
    // "second down" field 510002 must end with the number and place 510003 had, and the other way
    // round.
    const QString number = FieldCell(*designer, c.Field, "Field_Order_Number");
    const int top = panel(c.Field)->Top();
    const QString neighbourNumber = c.Neighbour ? FieldCell(*designer, c.Neighbour, "Field_Order_Number") : "";
    const int neighbourTop = c.Neighbour ? panel(c.Neighbour)->Top() : 0;

    QScrollBar *bar = designer->sb->verticalScrollBar();
    const int scroll = bar->value();
    // A move needs 35 pixels of scrolling, one row. With fewer than 36 left in that direction the
    // view is taken to be at its end, so exactly 35 also counts as the end and the pointer moves
    // instead.
    const bool atEnd = c.Down ? bar->maximum() - scroll < 36 : scroll < 36;
    (c.Down ? designer->btnMoveBottom : designer->btnMoveTop)->Click();
    EXPECT_EQ(Beeps(), c.Beep ? 1 : 0);
    if (!c.Neighbour) {
        EXPECT_EQ(QCursor::pos(), pointer) << "nothing moved, nothing follows";
        EXPECT_EQ(FieldCell(*designer, c.Field, "Field_Order_Number"), number);
        EXPECT_EQ(panel(c.Field)->Top(), top);
        return;
    }
    EXPECT_EQ(FieldCell(*designer, c.Field, "Field_Order_Number"), neighbourNumber);
    EXPECT_EQ(FieldCell(*designer, c.Neighbour, "Field_Order_Number"), number);
    EXPECT_EQ(panel(c.Field)->Top(), neighbourTop);
    EXPECT_EQ(panel(c.Neighbour)->Top(), top);
    EXPECT_EQ(label(c.Field), neighbourNumber);
    EXPECT_EQ(label(c.Neighbour), number);
    // The row stays under the pointer: the view follows it, or, where the
    // view cannot scroll that far, the pointer does.
    const int step = c.Down ? 35 : -35;
    if (atEnd) {
        EXPECT_EQ(QCursor::pos(), pointer + QPoint(0, step));
        EXPECT_EQ(bar->value(), scroll);
    } else {
        EXPECT_EQ(QCursor::pos(), pointer);
        EXPECT_EQ(bar->value(), scroll + step);
    }
    EXPECT_TRUE(Operations().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldMoves,
                         ::testing::Values(TMoveCase{"first up", 510001, false, 0, true},
                                           TMoveCase{"last down", 510018, true, 0, true},
                                           TMoveCase{"second up", 510002, false, 510001, false},
                                           TMoveCase{"second down", 510002, true, 510003, false}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(TableDesigner, TheMoveButtonsLeaveWithThePointer)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    auto *panel = Control<TPanel>(*designer, "pnlField_510003");
    // The points lie on both sides of the edge: at 2, 2 the pointer counts as inside the row and
    // at x = 1 it counts as having left. The designer treats a narrow border of the panel as
    // outside, so that leaving is noticed while the panel still gets mouse moves.
    designer->pnlFieldMouseMove(panel, 2, 2);
    EXPECT_TRUE(designer->pnlMoveOrderNumber->Visible());
    EXPECT_EQ(designer->pnlMoveOrderNumber->Left(), 15);
    EXPECT_EQ(designer->pnlMoveOrderNumber->Top(), 5);
    designer->pnlFieldMouseMove(panel, 1, 10);
    EXPECT_FALSE(designer->pnlMoveOrderNumber->Visible());
    EXPECT_EQ(designer->HoveredFieldPanel, nullptr);
    // With no row under the pointer the button has nothing to move. It must then do nothing at
    // all, so unlike a move refused at the end of the list there is no beep either.
    designer->btnMoveTop->Click();
    EXPECT_EQ(FieldCell(*designer, 510003, "Field_Order_Number"), "3");
    EXPECT_EQ(Beeps(), 0);
}

// ---- the record editors of fields ----

// The forms of the work panel other than the designers.
QList<TForm *> FieldEditors(const QList<TForm *> &forms)
{
    QList<TForm *> editors;
    for (TForm *form : forms)
        if (!qobject_cast<TfrmTable *>(form))
            editors << form;
    return editors;
}

// Types into an editor of a record form and leaves it, as a person does.
void Type(TForm &form, const QString &name, const QVariant &value)
{
    auto *edit = dynamic_cast<TcxCustomEdit *>(form.FindComponent(name));
    // This ASSERT only leaves Type, not the test that called it. The failure is recorded and the
    // test goes on with the editor unfilled, so later failures in the same test may just follow
    // from this one.
    ASSERT_TRUE(edit) << name.toStdString();
    if (value.typeId() == QMetaType::QString)
        edit->SetText(value.toString());
    else
        edit->SetEditValue(value);
}

TEST_F(TableDesigner, ANewFieldComesFromItsRecordEditor)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->btnNewField->Click();
    Flush();
    const QList<TForm *> editors = FieldEditors(Forms());
    ASSERT_EQ(editors.size(), 1) << Messages().join('\n').toStdString();
    TForm &editor = *editors[0];
    // The names of all components in the editor are collected for two uses: to show that the order
    // number is not offered for input, and to print them if the new field is not found below.
    QStringList names;
    for (QObject *child : editor.findChildren<QObject *>())
        if (auto *component = dynamic_cast<TComponent *>(child); component && !component->Name().isEmpty())
            names << component->Name();
    EXPECT_FALSE(names.contains("edtFIELD_ORDER_NUMBER", Qt::CaseInsensitive)) << "hidden";
    Type(editor, "edtFIELD_NAME", QStringLiteral("notes"));
    Type(editor, "edtFIELD_CAPTION", QStringLiteral("Заметки"));
    Type(editor, "spnDATA_TYPE_ID", 1);
    Type(editor, "spnFIELD_SIZE", 200);
    // Saving the field's editor puts the row into the designer's own data set and sends nothing to
    // the table service. The key is therefore still negative when it is read back.
    Control<TControl>(editor, "btnSave")->Click();
    Flush();
    EXPECT_FALSE(Operations().contains("SetTableRecords")) << "the field waits for the table's save";
    const QVariant id = designer->mdFields->Lookup("Field_Name", "NOTES", "Table_Field_ID");
    ASSERT_FALSE(id.isNull()) << Messages().join('\n').toStdString() << "\n" << names.join(' ').toStdString();
    EXPECT_LT(id.toDouble(), 0);
    // None of these four values was typed. The order number, the table, the NULL type 2 and the
    // visibility come from what the designer gives a new field, and the row must carry them before
    // the table is saved.
    EXPECT_EQ(FieldCell(*designer, id.toDouble(), "Field_Order_Number"), "19");
    EXPECT_EQ(FieldCell(*designer, id.toDouble(), "Table_ID"), "5100");
    EXPECT_EQ(FieldCell(*designer, id.toDouble(), "Field_NULLable_Type_ID"), "2");
    EXPECT_EQ(FieldCell(*designer, id.toDouble(), "Visible_Bool"), "1");
    EXPECT_TRUE(Control<TPanel>(*designer, "pnlField_" + FieldRowSuffix(id.toDouble())));
}

TEST_F(TableDesigner, ABadNameInTheFieldEditorIsRefusedAndKeptForCorrection)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->btnNewField->Click();
    Flush();
    const QList<TForm *> editors = FieldEditors(Forms());
    ASSERT_EQ(editors.size(), 1);
    Type(*editors[0], "edtFIELD_NAME", QStringLiteral("x; drop table users"));
    Type(*editors[0], "spnDATA_TYPE_ID", 1);
    Control<TControl>(*editors[0], "btnSave")->Click();
    Flush();
    EXPECT_EQ(designer->mdFields->RecordCount(), 18);
    // The refusal happens while the row is being posted. The designer must drop the half-added
    // row, leaving 18 fields and browse state, while the editor keeps the text so that it can be
    // corrected.
    EXPECT_EQ(designer->mdFields->State(), dsBrowse);
    EXPECT_FALSE(Operations().contains("SetTableRecords"));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains("латинской буквы")) << Messages()[0].toStdString();
    ASSERT_EQ(FieldEditors(Forms()).size(), 1) << "the editor stays with what was typed";
    EXPECT_EQ(Control<TControl>(*FieldEditors(Forms())[0], "edtFIELD_NAME")->Text(), "x; drop table users");
}

// Chooses the row of that key in a list window, or cancels it (key 0).
std::function<void(TModalForm &)> ChooseRow(const char *keyField, double key)
{
    return [keyField, key](TModalForm &window) {
        auto *grid = window.FindComponent<TcxGrid>(QStringLiteral("grdMain"));
        TdxMemData *rows = grid && grid->ViewCount() > 0 ? grid->Views(0)->DataController().DataSet() : nullptr;
        // The window is closed in this branch also when its rows are not found. A modal window
        // left without a result would keep the test waiting, so the missing list is reported as a
        // failure and the window cancelled.
        if (key == 0 || !rows) {
            EXPECT_TRUE(rows) << "a list window";
            window.SetModalResult(mrCancel);
            return;
        }
        EXPECT_TRUE(rows->Locate(QLatin1String(keyField), key)) << key;
        window.SetModalResult(mrOk);
    };
}

TEST_F(TableDesigner, ALinkFieldGetsAFreeNameItsReferenceAndItsCompanion)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    const int references = designer->mdTableReferences->RecordCount();
    // The click does not return until the modal window is closed, so the choice has to be handed
    // over beforehand as a function. Key 0 cancels the first window, to show that no pending link
    // and no editor are left behind.
    WithModal<TModalForm>(
        "list of tables", [&] { designer->btnNewRefernce->Click(); }, ChooseRow("TABLE_ID", 0));
    Flush();
    EXPECT_TRUE(designer->PendingReferences.empty()) << "a cancelled choice adds nothing";
    EXPECT_TRUE(FieldEditors(Forms()).isEmpty());

    WithModal<TModalForm>(
        "list of tables", [&] { designer->btnNewRefernce->Click(); }, ChooseRow("TABLE_ID", 50));
    Flush();
    ASSERT_EQ(designer->PendingReferences.size(), 1u) << Messages().join('\n').toStdString();
    // The pending link already knows the target table and its key field, 50 and 501, while the
    // field itself exists only in the open editor. It turns into a reference when that editor is
    // saved.
    EXPECT_EQ(designer->PendingReferences.front().Foreign_Table_ID, 50);
    EXPECT_EQ(designer->PendingReferences.front().Foreign_Field_ID, 501);
    const QList<TForm *> editors = FieldEditors(Forms());
    ASSERT_EQ(editors.size(), 1);
    // The name is taken from the key of the chosen table and numbered until it is free. The
    // caption gets the same number, so the two links to one table can be told apart in the form.
    EXPECT_EQ(Control<TControl>(*editors[0], "edtFIELD_NAME")->Text(), "AGENT_ID1") << "the sample has AGENT_ID";
    const QString caption = Control<TControl>(*editors[0], "edtFIELD_CAPTION")->Text();
    EXPECT_TRUE(caption.endsWith(u'1')) << caption.toStdString();
    Control<TControl>(*editors[0], "btnSave")->Click();
    Flush();
    EXPECT_TRUE(designer->PendingReferences.empty());
    EXPECT_EQ(designer->mdTableReferences->RecordCount(), references + 1);
    const QVariant link = designer->mdFields->Lookup("Field_Name", "AGENT_ID1", "Table_Field_ID");
    ASSERT_FALSE(link.isNull()) << Messages().join('\n').toStdString();
    EXPECT_EQ(FieldCell(*designer, link.toDouble(), "Data_Type_ID"), "6");
    EXPECT_FALSE(designer->mdFields->Lookup("Field_Name", "AGENT_ID1_TEXT", "Table_Field_ID").isNull());
    EXPECT_FALSE(Operations().contains("SetTableRecords"));

    // Its default record is chosen among the agents, found by the designer's
    // own reference since the description has none yet.
    auto *button = Control<TcxButtonEdit>(*designer, "beDefaultValue_" + FieldRowSuffix(link.toDouble()));
    ASSERT_TRUE(button);
    // Set inside the window's function and read after the modal call. If no window opens it stays
    // false, so the last check also fails when the button does nothing.
    bool searched = false;
    WithModal<TModalForm>(
        "search window of agents", [&] { button->Properties()->OnButtonClick(button, 0); },
        [&searched](TModalForm &window) {
            searched = window.FindComponent(QStringLiteral("SearchPageControl")) != nullptr;
            window.SetModalResult(mrCancel);
        });
    EXPECT_TRUE(searched) << "agents are searched (class 3)";
}

// A picture of the sample's designer, for a person to look at.
TEST_F(TableDesigner, PictureOfTheSample)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer) << Messages().join('\n').toStdString();
    Main.SetBounds(0, 0, 1200, 760);
    Work->SetBounds(0, 0, 1200, 760);
    designer->Widget()->raise();
    // The pending layout and paint events run before the picture is taken; otherwise the grab
    // could show the form at its earlier size. The test only checks that the file was written.
    QApplication::processEvents();
    EXPECT_TRUE(designer->grab().save(TestOutputFolder() + "/TableDesigner.png"));
}

// What a person does to the sample's fields, saved at once: the save sends
// every added row and every change in its one request.
TEST_F(TableDesigner, EditedFieldsAreSavedInOneRequest)
{
    QPointer<TfrmTable> designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    designer->show();
    designer->btnNewField->Click();
    Flush();
    ASSERT_EQ(FieldEditors(Forms()).size(), 1);
    TForm *editor = FieldEditors(Forms())[0];
    Type(*editor, "edtFIELD_NAME", QStringLiteral("remark"));
    Type(*editor, "edtFIELD_CAPTION", QStringLiteral("Отметка"));
    Type(*editor, "spnDATA_TYPE_ID", 1);
    Type(*editor, "spnFIELD_SIZE", 200);
    Control<TControl>(*editor, "btnSave")->Click();
    Flush();
    // The same table is linked twice. On the second pass the first link and its companion are
    // already among the fields, so the search for a free name has to take account of rows that are
    // not saved yet.
    for (int link = 0; link < 2; ++link) {
        WithModal<TModalForm>(
            "list of tables", [&] { designer->btnNewRefernce->Click(); }, ChooseRow("TABLE_ID", 50));
        Flush();
        ASSERT_EQ(FieldEditors(Forms()).size(), 1) << link;
        Control<TControl>(*FieldEditors(Forms())[0], "btnSave")->Click();
        Flush();
    }
    auto *total = Control<TcxButtonEdit>(*designer, "beExpression_510010");
    ASSERT_TRUE(total);
    // The handler of the first button, index 0, is called as a click on it would call it. It opens
    // the field's record editor reduced to the expression, so the name cannot be changed from
    // here.
    total->Properties()->OnButtonClick(total, 0);
    Flush();
    ASSERT_EQ(FieldEditors(Forms()).size(), 1);
    editor = FieldEditors(Forms())[0];
    EXPECT_FALSE(editor->FindComponent(QStringLiteral("edtFIELD_NAME"))) << "only the expression is shown";
    Type(*editor, "edtEXPRESSION", QStringLiteral("ITEMS_COUNT * AMOUNT"));
    Control<TControl>(*editor, "btnSave")->Click();
    Flush();
    EXPECT_EQ(FieldCell(*designer, 510010, "Expression"), "ITEMS_COUNT * AMOUNT");
    auto *agent = Control<TcxButtonEdit>(*designer, "beDefaultValue_510015");
    std::uint16_t key = VK_DELETE;
    agent->OnKeyDown(agent, key, 0);
    // The buttons must be placed in a row before they are clicked. Field 510002 is hovered and
    // moved down, so the golden packet also holds the swapped numbers of 510002 and 510003.
    designer->pnlFieldMouseMove(Control<TPanel>(*designer, "pnlField_510002"), 10, 10);
    designer->btnMoveBottom->Click();
    // Last look before the save: up to here added fields, links, the expression, the cleared
    // default and the move have changed only the designer's own data sets.
    ASSERT_TRUE(Operations().filter("SetTableRecords").isEmpty());

    designer->btnSave->Click();
    Flush();
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Messages().join('\n').toStdString();
    const QString sent = ParsedPacket(saves[0]["packet"].toString().toUtf8());
    EXPECT_EQ(sent.toStdString(), Golden("table_designer_fields_save.txt").toStdString());
}

// A picture of the designer with a field and a link field added (and the
// link's companion), scrolled to the new rows, for a person to look at.
TEST_F(TableDesigner, PictureOfTheAddedRows)
{
    TfrmTable *designer = OpenDesigner(Sample);
    ASSERT_TRUE(designer);
    Main.SetBounds(0, 0, 1200, 760);
    Work->SetBounds(0, 0, 1200, 760);
    designer->Widget()->raise();
    AppendField(*designer, -5, "REMARK", 1, "Отметка");
    // The link has to be waiting before the field -6 is posted, because the posting is what turns
    // it into a reference and adds the companion. In the other order the picture would lack the
    // companion row.
    designer->PendingReferences.push_back(TNewLink{50, 501, -6});
    AppendField(*designer, -6, "AGENT_ID1", 6, "Агент1");
    designer->sb->verticalScrollBar()->setValue(designer->sb->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(designer->grab().save(TestOutputFolder() + "/TableDesignerAddedRows.png"));
}

} // namespace
} // namespace vorn::test

// The table picks of the report-parameter form over Ice against the test
// server, by keys as a person presses them: the quick search with short and
// long words, the drop-down of found contracts with Enter, Escape and its
// actions button, clearing a pick with Delete, and a click on the run while
// one is running.
#include "frmGetReportParameters.h"

#include "CaseNames.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "FixtureTable.h"
#include "Grid.h"
#include "IniFile.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "StdControls.h"
#include "TemplateTest.h"
#include "TestOutput.h"
#include "dmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTest>

namespace vorn::test {
namespace {

constexpr double EveryType = 9;
// TearDown erases this section of the settings file, so what is kept there does not pass from one
// test to the next.
const QString Section = QStringLiteral("Report9");
// Found by this name in SetUp; the actions button of the drop-down is named "btn" plus the same
// name.
const QString PickName = QStringLiteral("this_bedt_Pimko_PICK");

// Opens the parameter form on a template file and drives its first pick edit by key strokes.
// Results are read from three places: the form's own pick state, the server's journal and the
// calls recorded by the user interface port.
class TablePicksTest : public TTemplateTest {
protected:
    // The cached regions, the language texts and the preview fields go into Module before the form
    // is built on it. A failed assertion here skips the test body, but TearDown still runs,
    // possibly without a form.
    void SetUp() override
    {
        TTemplateTest::SetUp();
        AddCachedRegions(Module);
        LoadBuiltInLangResources(0);
        // Only the folder is made, since a settings file cannot be written into a folder that does
        // not exist.
        QDir().mkpath(QFileInfo(GetSettingsIniFile().FileName()).path());
        // How a contract is shown when the found rows name none of its columns.
        QFile preview(FFixtures.filePath("description/mdRECORD_PREVIEW_FIELDS.tsv"));
        ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
        LoadFixtureTable(*Module.mdRECORD_PREVIEW_FIELDS, QString::fromUtf8(preview.readAll()));

        Form = std::make_unique<TfrmGetReportParameters>(nullptr, 0, EveryType, &Module);
        Form->LoadTemplate(CreateTempFileName(".adtg"));
        Form->BuildParameterControls(nullptr, QString(), QString());
        Edit = Form->FindComponent<TcxButtonEdit>(PickName);
        ASSERT_NE(Edit, nullptr);
        Form->show();
        Form->activateWindow();
        // Key strokes and focus need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // Building the form may itself ask the server or call the port. Clearing both last leaves
        // the tests to count their own requests, beeps and popups alone.
        FServer.ClearJournal();
        FPort.ClearCalls();
    }
    void TearDown() override
    {
        // The form goes first: it was given a pointer to Module, and a setting written while it is
        // destroyed is still erased below.
        Form.reset();
        QApplication::processEvents();
        GetSettingsIniFile().EraseSection(Section);
        TTemplateTest::TearDown();
    }

    // A reference into the form's own list, so each call shows the state after the latest key. The
    // tests work with the first pick alone.
    TButtonEditValue &Pick() { return Form->PickEdits.at(0); }
    // Gives -99 when there is no PICK parameter at all, so that a missing parameter is not taken
    // for an empty pick, whose value is 0.
    static double PickValue(const ParameterValues &values)
    {
        for (const ParameterValue &value : values)
            if (value.ParameterName == "PICK")
                return value.Value.toDouble();
        return -99;
    }
    // The search strings in the order of the journal, untrimmed, so a trailing blank added before
    // sending stays visible.
    QStringList Searches() const
    {
        QStringList texts;
        for (const QJsonObject &entry : Requests(QStringLiteral("GetQuickSearchResult")))
            texts << JournalParameter(entry, QStringLiteral("Search_String")).toString();
        return texts;
    }
    // One string per popup, its captions joined by "|". A menu with a single item therefore reads
    // as that caption alone.
    QStringList Popups() const
    {
        QStringList captions;
        for (const TUiCall &call : FPort.Calls(TUiCallKind::PopupMenu))
            captions << call.Answer.join(u'|');
        return captions;
    }
    // The text is set directly and no letter is typed as a key; the search starts with Ctrl+Space.
    // Events are processed afterwards so that the drop-down is in its final state when the test
    // looks at it.
    void Type(const QString &text)
    {
        Edit->SetText(text);
        Edit->SetFocus();
        QTest::keyClick(Edit, Qt::Key_Space, Qt::ControlModifier);
        QApplication::processEvents();
    }
    // Null when there is no drop-down, no grid in it or no table view in the grid, so callers
    // assert on it before sending keys.
    QTableView *FoundRows() const
    {
        TForm *dropDown = Form->FoundValuesForm();
        auto *grid = dropDown ? dropDown->FindComponent<TcxGrid>(QStringLiteral("grdFindedValues")) : nullptr;
        return grid ? grid->findChild<QTableView *>() : nullptr;
    }

    // Declared before Form and so destroyed after it, as the form keeps working with this module.
    TdmMain Module;
    std::unique_ptr<TfrmGetReportParameters> Form;
    // Belongs to Form and is not valid once TearDown has reset it.
    TcxButtonEdit *Edit = nullptr;
};

struct TSearchCase {
    const char *Typed;
    QStringList Searches; // what the server was asked
    int Beeps;
    int FoundRows; // -1: no drop-down
    QStringList Popups;
};

class TablePickSearch : public TablePicksTest, public testing::WithParamInterface<TSearchCase> {};

TEST_P(TablePickSearch, CtrlSpaceSearchesFromTwoCharacters)
{
    const TSearchCase &c = GetParam();
    ASSERT_EQ(Pick().TableName, QStringLiteral("CONTRACTS"));
    Type(QString::fromUtf8(c.Typed));
    EXPECT_EQ(Searches(), c.Searches);
    EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), c.Beeps);
    EXPECT_EQ(Popups(), c.Popups);
    EXPECT_EQ(Edit->Text(), QString::fromUtf8(c.Typed)) << "the key types no blank";
    if (c.FoundRows < 0) {
        EXPECT_EQ(Form->FoundValuesForm(), nullptr);
        // Without a drop-down there are no rows or buttons left to check.
        return;
    }
    TForm *dropDown = Form->FoundValuesForm();
    ASSERT_NE(dropDown, nullptr);
    EXPECT_TRUE(dropDown->isVisible());
    EXPECT_GE(dropDown->Width(), 300) << "however narrow the edit";
    ASSERT_NE(FoundRows(), nullptr);
    EXPECT_EQ(FoundRows()->model()->rowCount(), c.FoundRows);
    EXPECT_NE(dropDown->FindComponent<TcxButton>(QStringLiteral("btn") + PickName), nullptr);
}

// One letter is refused with a beep and no request. Two letters are sent padded with a blank to
// three characters, "Ив" becoming "Ив ". Three letters go as they are and find two contracts.
INSTANTIATE_TEST_SUITE_P(
    Typed, TablePickSearch,
    testing::Values(TSearchCase{"И", {}, 1, -1, {}},
                    // Nothing found: the contracts' actions, which are only "Отмена".
                    TSearchCase{"Ив", {QStringLiteral("Ив ")}, 0, -1, {QStringLiteral("Отмена")}},
                    TSearchCase{"Ива", {QStringLiteral("Ива")}, 0, 2, {}}),
    [](const auto &info) { return CaseName(info.param.Typed); });

TEST_F(TablePicksTest, EnterTakesTheFoundContractAndDeleteClearsIt)
{
    Type(QStringLiteral("Иванов"));
    QTableView *rows = FoundRows();
    ASSERT_NE(rows, nullptr);
    // No row is chosen first, so Enter takes the row that is current when the drop-down opens.
    QTest::keyClick(rows, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Form->FoundValuesForm(), nullptr);
    // The pick list, the link key of the edit and the parameter sent to the report must all agree
    // on key 1.
    EXPECT_EQ(Pick().RecordKey, 1);
    EXPECT_EQ(Form->GetLinkKey(Edit), 1);
    // No column is named after the contract: its preview shows it.
    EXPECT_EQ(Edit->Text(), QStringLiteral("Иванов Иван, 1001"));
    EXPECT_TRUE(Edit->Properties()->ReadOnly());
    EXPECT_EQ(PickValue(Form->ReadParameterValues()), 1);

    // While a key is held the edit is read-only, and Delete drops the whole pick instead of one
    // character. It has to become writable again, or no new search could be typed.
    Edit->SetFocus();
    QTest::keyClick(Edit, Qt::Key_Delete);
    EXPECT_EQ(Pick().RecordKey, 0);
    EXPECT_EQ(Form->GetLinkKey(Edit), 0);
    EXPECT_TRUE(Edit->Text().isEmpty());
    EXPECT_FALSE(Edit->Properties()->ReadOnly());

    // On an edit still being typed in, Delete only edits the text.
    Edit->SetText(QStringLiteral("Д-1"));
    // With the cursor at the start Delete removes the first letter, so "Д-1" becomes "-1" and the
    // key stays 0.
    Edit->setCursorPosition(0);
    QTest::keyClick(Edit, Qt::Key_Delete);
    EXPECT_EQ(Edit->Text(), QStringLiteral("-1"));
    EXPECT_EQ(Pick().RecordKey, 0);
}

TEST_F(TablePicksTest, EscapeLeavesNoKeyNotMinusOne)
{
    Type(QStringLiteral("Петров"));
    QTableView *rows = FoundRows();
    ASSERT_NE(rows, nullptr);
    QTest::keyClick(rows, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Form->FoundValuesForm(), nullptr);
    // Two values stand for "nothing picked": the link key is -1 where no key was ever set and 0
    // after a clearing, as in the test above. The pick and the report parameter must show 0 in
    // both cases, never -1.
    EXPECT_EQ(Form->GetLinkKey(Edit), -1) << "the edit never had a key";
    EXPECT_EQ(Pick().RecordKey, 0);
    EXPECT_EQ(Edit->Text(), QStringLiteral("Петров"));
    EXPECT_FALSE(Edit->Properties()->ReadOnly());
    EXPECT_EQ(PickValue(Form->ReadParameterValues()), 0);
    // The typed text stays in the edit, yet the summary calls the pick empty, because no key
    // stands behind that text.
    EXPECT_TRUE(Form->ValuesSummary.contains(QStringLiteral("Договор из таблицы: (пусто); ")))
        << Form->ValuesSummary.toStdString();
}

TEST_F(TablePicksTest, TheActionsButtonClosesTheDropDownAndShowsTheMenu)
{
    Type(QStringLiteral("Иван"));
    TForm *dropDown = Form->FoundValuesForm();
    ASSERT_NE(dropDown, nullptr);
    auto *more = dropDown->FindComponent<TcxButton>(QStringLiteral("btn") + PickName);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("Дополнительные действия"));

    // A picture for a person to look at; the test checks that it was saved, not what it shows.
    const QString file = QDir(TestOutputFolder()).filePath(QStringLiteral("report_found_values.png"));
    EXPECT_TRUE(dropDown->grab().save(file)) << file.toStdString();

    QTest::mouseClick(more, Qt::LeftButton);
    QApplication::processEvents();
    // The form is asked again, since the pointers taken before the click may no longer be valid.
    EXPECT_EQ(Form->FoundValuesForm(), nullptr);
    EXPECT_EQ(Popups(), QStringList{QStringLiteral("Отмена")});
    EXPECT_EQ(Pick().RecordKey, 0);
}

TEST_F(TablePicksTest, TheLayoutHandlersSwitchTheLayout)
{
    // Called directly, without moving the focus, and each call is checked at once because the
    // second undoes the first.
    Form->RussianLayoutEnter(Edit);
    EXPECT_EQ(GetKeyboardLayoutId(), GetRussianLayoutName());
    Form->EnglishLayoutEnter(Edit);
    EXPECT_EQ(GetKeyboardLayoutId(), GetEnglishLayoutName());
}

TEST_F(TablePicksTest, AClickOnTheRunWhileOneIsRunningSendsNothing)
{
    // A tag of 1 marks a run in progress. The click has to leave it at 1, since resetting it would
    // let the next click start a second run.
    Form->btnRunReport->SetTag(1);
    QTest::mouseClick(Form->btnRunReport, Qt::LeftButton);
    EXPECT_TRUE(Requests(QStringLiteral("GenerateReport")).isEmpty());
    EXPECT_EQ(Form->btnRunReport->Tag(), 1);
    Form->btnRunReport->SetTag(0);
}

} // namespace
} // namespace vorn::test

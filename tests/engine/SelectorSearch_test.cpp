// The search window of SEARCH_SAMPLES over Ice against the test server: its
// pages of condition panels, the header, the empty result that gives the
// columns, and what the panels do when a person (or code) uses them.
#include "ConditionPanels.h"

#include "CaseNames.h"
#include "ColumnGeometry.h"
#include "EngineGolden.h"
#include "SearchWindowTest.h"
#include "Selector.h"

#include "ConditionPanels.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DataFormEngine.h"
#include "DataSource.h"
#include "Form.h"
#include "Grid.h"
#include "IniFile.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LookupComboBox.h"
#include "Minder.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "TextUtils.h"
#include "TreeList.h"
#include "WindowGeometry.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>

namespace vorn::test {
namespace {

// The table id that ShowEmbedded opens by default and ShowModal opens each time. Request checks
// compare the journal's text, so they write the same id as "9400" and must be changed together
// with this value.
constexpr double Samples = 9400;

// A control at 8,4 that is 120 wide and 21 high gives "8,4 120x21". The text becomes part of the
// golden listing, so a change of this format changes each control's line there.
QString Geometry(const TControl &control)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(control.Left())
        .arg(control.Top())
        .arg(control.Width())
        .arg(control.Height());
}

// Every component of the window in creation order, as a person checking
// the window would read it.
QString Listing(const TComponent &window)
{
    QStringList lines;
    // The listing follows the order in which the components were created. Building the same window
    // in another order therefore changes the golden text, even if nothing on the screen moves.
    for (const TComponent *component : window.Components()) {
        QString line = (component->Name().isEmpty() ? QStringLiteral("(unnamed)") : component->Name()) + u' '
                       + component->ClassName();
        // Components that are not controls stop at name and class, because parent, place,
        // visibility, hint and tag are asked of a TControl.
        if (const auto *control = dynamic_cast<const TControl *>(component)) {
            const TControl *parent = control->Parent();
            line += QStringLiteral(" in ") + (parent ? parent->Name() : QStringLiteral("-")) + u' '
                    + Geometry(*control) + (control->Visible() ? QString() : QStringLiteral(" hidden"));
            // An editor that starts locked is marked "ro", so the listing also records which
            // conditions are switched off when the window opens.
            if (const auto *edit = dynamic_cast<const TcxCustomEdit *>(control)) {
                if (edit->Properties()->ReadOnly())
                    line += QStringLiteral(" ro");
            }
            // A combo box is described by its lines and its selected index in place of a caption:
            // the lines A and B with B selected print as " [A|B] #1". For other controls a line
            // break in the caption becomes a slash, so that each component still takes one line of
            // the listing.
            if (const auto *list = dynamic_cast<const TcxComboBox *>(control))
                line += QStringLiteral(" [%1] #%2")
                            .arg(list->Properties()->Items().join(u'|'))
                            .arg(list->ItemIndex());
            else if (!control->Caption().isEmpty())
                line += QStringLiteral(" \"") + QString(control->Caption()).replace(u'\n', u'/') + u'"';
            if (!control->Hint().isEmpty())
                line += QStringLiteral(" hint=") + control->Hint();
            // A tag of 0 is left out, so a tag shows in the listing just where some code has set
            // one.
            if (component->Tag())
                line += QStringLiteral(" tag=") + QString::number(component->Tag());
        }
        lines << line;
    }
    return lines.join(u'\n') + u'\n';
}

// The base of the search window tests. ShowEmbedded comes back with the window still open in Work,
// for the test to drive. ShowModal comes back after the window was cancelled, so a modal window
// has to be examined inside the callback.
class SearchWindow : public TSearchWindowTest {
protected:
    // The working search window embedded in the work area.
    TForm *ShowEmbedded(TSelector &selector, double tableId = Samples)
    {
        double key = 0;
        QString text;
        // Giving a Parent is what embeds the window instead of running it modally. ShowLinkSearch
        // is asked for here and not in ShowModal, and the header test counts on it when it looks
        // for the link search controls.
        selector.ShowSearch({.Run = {.TableID = tableId,
                                     .Parent = Work,
                                     .Handlers = &Handlers,
                                     .Buttons = ShellListButtons,
                                     .Options = TSelectorOption::ShowHeader | TSelectorOption::ShowLinkSearch,
                                     .RecordId = &key,
                                     .DisplayText = &text}});
        return selector.Window();
    }

    // A modal run; what runs meanwhile sees the window, then it is
    // cancelled.
    bool ShowModal(TSelector &selector, TComponent *owner, const std::function<void(TModalForm &)> &meanwhile,
                   std::source_location where = std::source_location::current())
    {
        // The window is looked at once its modal run is on.
        const TAwaitedWindow modal = NextModal<TModalForm>(
            "modal search window",
            [&](TModalForm &window) {
                // The window caught by the wait must be the selector's own, and the selector must
                // already say that it is showing modally. A callback can then rely on both.
                EXPECT_EQ(&window, qobject_cast<TModalForm *>(selector.Window()));
                EXPECT_TRUE(selector.ModalShowing());
                if (meanwhile)
                    meanwhile(window);
                // The run ends through this result. Without it the modal loop would go on and
                // ShowSearch below would not come back to the test.
                window.SetModalResult(mrCancel);
            },
            where);
        double key = 0;
        QString text;
        // The owner is passed on as given, null or a form, because the window's caption depends on
        // it. There is no Parent here, which makes this a modal run.
        return selector.ShowSearch({.Run = {.TableID = Samples,
                                            .Owner = owner,
                                            .Handlers = &Handlers,
                                            .Buttons = ShellListButtons,
                                            .Options = TSelectorOption::ShowHeader,
                                            .RecordId = &key,
                                            .DisplayText = &text}});
    }

    // A missing component is reported by name but does not stop the test, since a function that
    // returns a value cannot use the ASSERT macros. Callers get null in that case, so a pointer
    // that is used at length should be asserted first. A null window is accepted and counts as not
    // found.
    template <class T> static T *Find(TForm *window, const QString &name)
    {
        T *found = window ? window->FindComponent<T>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
};

// The golden text fixes names, classes, parents, places, visibility, read-only state, list lines,
// hints and tags in one comparison. An intended change to the window's layout therefore needs the
// golden file renewed; the picture is there for a person to look at.
TEST_F(SearchWindow, HoldsBothPagesOfConditionsBuiltFromTheDescription)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Name(), "frmSEARCH_SAMPLES");
    ExpectGolden(QStringLiteral("search_window_samples"), Listing(*window));
    SavePng(*window, "search-window-embedded.png");
}

TEST_F(SearchWindow, AsksForNoRecordAndShowsTheColumnsOfTheAnswer)
{
    TSelector &selector = NewSelector();
    TForm *window = ShowEmbedded(selector);
    ASSERT_NE(window, nullptr);
    // The drop-downs ask for their tables first; the result then asks for
    // no record of the table searched.
    QList<QJsonObject> searches;
    // The journal also holds the table reads of the drop-downs, so the requests are sorted out by
    // the table they search. What remains must be the single search that the window sends by
    // itself on opening.
    for (const QJsonObject &search : Requests("GetTableData"))
        if (JournalParameter(search, "Search_In_Table_ID").toString() == "9400")
            searches << search;
    // This has to stop the test on failure, because the next line takes the first element and the
    // list could be empty.
    ASSERT_EQ(searches.size(), 1);
    const QJsonObject &first = searches.first();
    EXPECT_EQ(JournalParameter(first, "Search_In_Table_ID").toString(), "9400");
    EXPECT_EQ(JournalParameter(first, "USE_HISTORY").toString(), "0");
    // The five checks together describe a search by SAMPLE_ID for the value 0. No row answers it,
    // and that is how the window learns its columns without loading any records: further down
    // RowCount is 0 while ColumnCount is above 3.
    EXPECT_EQ(JournalParameter(first, "SAMPLE_ID_Search_Type").toString(), "0");
    EXPECT_EQ(JournalParameter(first, "SAMPLE_ID_Search_Data_Type").toString(), "6");
    EXPECT_EQ(JournalParameter(first, "SAMPLE_ID_Search_Value").toString(), "0");
    // A tree table's result is a tree list.
    auto *tree = Find<TcxDBTreeList>(window, QStringLiteral("grdMain"));
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->Visible());
    // The data set exists from the opening on, although it is empty. Later searches reload this
    // same object, which the running search tests check by comparing pointers.
    ASSERT_NE(selector.ListDataSet(), nullptr);
    EXPECT_EQ(selector.ListDataSet()->RowCount(), 0);
    EXPECT_EQ(selector.ListDataSet()->Name(), "SelectorDataSet");
    EXPECT_GT(tree->ColumnCount(), 3);
    // The drop-downs list their tables: a reference book from the module,
    // a plain table read from the server by its id.
    auto *regions = Find<TLookupComboBoxEx>(window, QStringLiteral("dleREGION_ID"));
    ASSERT_NE(regions, nullptr);
    EXPECT_EQ(regions->Properties()->RecordCount(), 3);
    EXPECT_EQ(regions->Properties()->ListFieldNames(), "REGION_NAME");
    // One request for table 70 is enough, wherever it stands in the journal, so the results are
    // joined with "or" and not counted.
    bool branchesAsked = false;
    for (const QJsonObject &search : Requests("GetTableData"))
        branchesAsked |= JournalParameter(search, "Search_In_Table_ID").toString() == "70";
    EXPECT_TRUE(branchesAsked);
    // The window's result area is at least 150 high.
    EXPECT_GE(Find<TControl>(window, QStringLiteral("pnlBottom"))->Height(), 150);
}

TEST_F(SearchWindow, WithoutTheRightToSearchAllFieldsHasOnlyTheSimplePage)
{
    // The user is changed and the rights are read again before the window is shown, because the
    // pages are chosen from the rights while the window is being built. Changing the user after
    // ShowEmbedded would come too late for this test.
    FSession.UserID = 8; // role 5: may view SEARCH_SAMPLES, not search it on the standard page
    ASSERT_TRUE(FDynoforms->GetUserRights(Module));
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    // The last two checks belong together: neither the tab of the standard page nor the panel that
    // would hold its conditions is created. Code that reaches for these controls must be ready for
    // null.
    EXPECT_NE(window->FindComponent(QStringLiteral("SimpleTabSheet")), nullptr);
    EXPECT_EQ(window->FindComponent(QStringLiteral("StandartTabSheet")), nullptr);
    EXPECT_EQ(window->FindComponent(QStringLiteral("pnlAllSearchConditions")), nullptr);
}

TEST_F(SearchWindow, OffersMergingOnlyToASystemAdministrator)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->FindComponent(QStringLiteral("btnNew")), nullptr);
    EXPECT_EQ(window->FindComponent(QStringLiteral("btnUnion")), nullptr);
    // The first window goes before the flag is set, and a new selector opens the second one. The
    // merge button is decided when a window is built, so the same user has to be shown two windows
    // to see both answers.
    delete window;
    FSession.SystemAdministrator = true;
    window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->FindComponent(QStringLiteral("btnUnion")), nullptr);
}

// The owner decides the wording: a run without one is a search, a run with one is a choice made
// for that owner. The caption is copied out inside the callback because the window is finished by
// the time ShowModal returns.
TEST_F(SearchWindow, ACaptionSaysWhetherTheWindowChoosesOrSearches)
{
    QString searching;
    ShowModal(NewSelector(), nullptr, [&](TModalForm &window) {
        searching = window.Caption();
        // Each page is brought to the front before its picture is taken, since a page control
        // shows one page at a time.
        auto *pages = window.FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl"));
        pages->SetActivePage(window.FindComponent<TcxTabSheet>(QStringLiteral("SimpleTabSheet")));
        SavePng(window, "search-window-modal-simple.png");
        pages->SetActivePage(window.FindComponent<TcxTabSheet>(QStringLiteral("StandartTabSheet")));
        SavePng(window, "search-window-modal-standard.png");
    });
    EXPECT_EQ(searching, QString::fromUtf8("Образцы поиска  -  Поиск"));
    QString choosing;
    // An empty form is enough here. What counts is that the owner is not null.
    TForm owner;
    ShowModal(NewSelector(), &owner, [&](TModalForm &window) { choosing = window.Caption(); });
    EXPECT_EQ(choosing, QString::fromUtf8("Образцы поиска  -  Выбор"));
}

TEST_F(SearchWindow, AModalWindowStaysWithinTheDesktop)
{
    // These values are filled by the callback and checked after the run, when the window itself
    // can no longer be asked.
    QSize size;
    QRect desktop;
    int result = 0;
    ShowModal(NewSelector(), nullptr, [&](TModalForm &window) {
        size = QSize(window.Width(), window.Height());
        // The desktop is that of the screen the window is really on, without the space taken by
        // task bars, so the check holds with several screens too.
        desktop = window.screen()->availableGeometry();
        result = window.FindComponent<TControl>(QStringLiteral("pnlBottom"))->Height();
        EXPECT_NE(window.FindComponent(QStringLiteral("btnOk")), nullptr);
        EXPECT_NE(window.FindComponent(QStringLiteral("btnCancel")), nullptr);
    });
    // An empty size means that the callback never ran. Without this stop the limits below would
    // pass with nothing measured, because 0 is below any desktop.
    ASSERT_FALSE(size.isEmpty());
    // At least 50 must stay free in both directions: a desktop 1040 high allows a window of at
    // most 990.
    EXPECT_LE(size.height(), desktop.height() - 50);
    EXPECT_LE(size.width(), desktop.width() - 50);
    EXPECT_GE(result, 150);
    // The window's links went with it.
    EXPECT_TRUE(Links.empty());
}

// A search window in the work area shows its condition rows whole beside
// the result grid, and shown again (as after a record opened from it was
// closed) keeps its panels' sizes: nothing grows, nothing leaves the window.
TEST_F(SearchWindow, ConditionRowsStayWholeBesideTheResultAndAfterAReturn)
{
    // Two tables with different conditions go through the same steps. The second id is written
    // 10.0 so that both elements of the list are doubles, as the deduced loop list requires.
    for (const double table : {Samples, 10.0}) {
        SCOPED_TRACE(table);
        TForm *window = ShowEmbedded(NewSelector(), table);
        ASSERT_NE(window, nullptr);
        // Layout work that was posted to the event queue has to run before anything is measured.
        // The same call follows each later change of size or visibility.
        QCoreApplication::processEvents();
        QStringList faults;
        CheckWindowOnScreen(window, window->Name(), faults);
        // The heights are joined into one text, so a single comparison covers them and a failure
        // shows which one changed. A table may lack one of these panels; it is then left out of
        // both texts and the comparison still works.
        const auto sizes = [window] {
            QStringList heights;
            for (const char *name : {"pnlAllSearchConditions", "pnlAllSearchConditions_Simple", "pnlBottom",
                                     "SearchPageControl"})
                if (auto *control = window->FindComponent<TControl>(QLatin1String(name)))
                    heights << QLatin1String(name) + u'=' + QString::number(control->Height());
            return (heights << QString::number(window->Height())).join(u' ');
        };
        const QString first = sizes();
        // The window is hidden and shown twice, so that a panel which grew a little at each
        // showing would differ more clearly from the first measurement.
        for (int again = 0; again < 2; ++again) {
            window->Widget()->hide();
            window->Widget()->show();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(sizes().toStdString(), first.toStdString());
        // Both checks write into the same list. The added words tell a fault found after the
        // second showing from one found at the opening.
        CheckWindowOnScreen(window, window->Name() + QStringLiteral(" shown again"), faults);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // The work area is emptied for the next table, whose window would otherwise open beside
        // this one.
        delete window;
    }
}

// A person makes the program's window smaller while the search window is
// open: the result area gives up its room so that the conditions stay
// whole, then, on a smaller screen still, so that a row of them and their
// scroll bar stay.
TEST_F(SearchWindow, MadeSmallerWhileOpenKeepsItsConditionsInReach)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    auto *pages = Find<TcxPageControl>(window, QStringLiteral("SearchPageControl"));
    auto *bottom = Find<TControl>(window, QStringLiteral("pnlBottom"));
    auto *conditions = Find<TControl>(window, QStringLiteral("pnlAllSearchConditions_Simple"));
    ASSERT_TRUE(pages && bottom && conditions);
    // The height the pages had when the window opened is the measure for the rest of the test. The
    // next line makes sure that it was enough for the conditions in the first place.
    const int wanted = pages->Height();
    ASSERT_GE(wanted, conditions->Height()) << "opened, the conditions are whole";
    // At 520 the conditions and a result of 150 both still fit, so both are demanded. At 330 they
    // do not, and the pages are only held to their own minimum height.
    for (const auto &[height, whole] : {std::pair{520, true}, std::pair{330, false}}) {
        SCOPED_TRACE(height);
        Work->SetBounds(0, 0, 800, height);
        QCoreApplication::processEvents();
        // If the window did not follow its work area, the checks below would measure the old size
        // and prove nothing, so the test stops here.
        ASSERT_EQ(window->Height(), height);
        if (whole) {
            // The conditions, laid out anew for the width, keep at least
            // the room they had; the rows keep theirs.
            EXPECT_GE(pages->Height(), wanted);
            EXPECT_GE(bottom->Height(), 150);
        } else {
            EXPECT_GE(pages->Height(), pages->minimumHeight());
        }
        // The splitter is 4 high and nothing else lies between the parts: pages at 60 with a
        // height of 300 put the result area at 364. This must hold in the tight case as well, or
        // the parts would overlap.
        EXPECT_EQ(pages->Top() + pages->Height() + 4, bottom->Top()) << "the splitter lies between them";
    }
    // Grown again, the result area keeps what it has and the conditions are whole.
    Work->SetBounds(0, 0, 1000, 700);
    QCoreApplication::processEvents();
    EXPECT_GE(pages->Height(), wanted);

    // The bar between them shows that it can be dragged.
    auto *splitter = Find<TControl>(window, QStringLiteral("splH"));
    ASSERT_NE(splitter, nullptr);
    // The splitter is painted into an image because the grip is only drawn and is not a component
    // that could be looked up.
    const QImage bar = splitter->Widget()->grab().toImage();
    // The corner pixel stands for the bar's own colour. A pixel counts towards the grip if its
    // gray is more than 40 below that: with a bar of 200, anything under 160. More than four such
    // pixels are needed.
    const int barGray = qGray(bar.pixel(0, 0));
    int grip = 0;
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x)
            grip += qGray(bar.pixel(x, y)) < barGray - 40;
    EXPECT_GT(grip, 4) << "a bar of one colour";
}

TEST_F(SearchWindow, TheHeaderOffersHistoryOnlyForATableThatKeepsIt)
{
    TForm *samples = ShowEmbedded(NewSelector());
    ASSERT_NE(samples, nullptr);
    EXPECT_NE(samples->FindComponent(QStringLiteral("SearchInHistoryBool")), nullptr);
    EXPECT_NE(samples->FindComponent(QStringLiteral("chkTreeSearch")), nullptr);
    EXPECT_NE(samples->FindComponent(QStringLiteral("lblLinks")), nullptr);
    EXPECT_NE(samples->FindComponent(QStringLiteral("mdSearchLinks")), nullptr);
    // Table 10 serves as the counterexample: its header has neither the history box nor the one
    // for external systems. The window of the samples stays open meanwhile, so two embedded
    // windows can exist side by side.
    TForm *clients = ShowEmbedded(NewSelector(), 10);
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->FindComponent(QStringLiteral("SearchInHistoryBool")), nullptr);
    EXPECT_EQ(clients->FindComponent(QStringLiteral("chkExtSearch")), nullptr);
}

// Switching a condition on and off, per data type.
struct TSwitchCase {
    // The field name gives the names of the controls: the switch is "Enabled_" plus the field and
    // the comparison list is "pke" plus the field. The editors have prefixes of their own and are
    // therefore listed in full.
    const char *Field;
    // The editors the switch acts on, and the text each shows when on and
    // after it was switched off again.
    std::vector<const char *> Editors;
    // The word "today" stands for the current date and is replaced when the test runs, since a
    // fixed date would be right on one day only.
    const char *OnText;
    // Numbers go back to 0 or 0.00 when switched off, while dates, texts and links become empty.
    const char *OffText;
};

class SwitchingConditions : public SearchWindow, public ::testing::WithParamInterface<TSwitchCase> {};

// Each case goes on, off and on again. The third step shows that switching off leaves the
// condition usable and that the text shown when on does not depend on what was there before.
TEST_P(SwitchingConditions, UnlocksTheEditorsAndEmptiesThemAgain)
{
    TSelector &selector = NewSelector();
    TForm *window = ShowEmbedded(selector);
    ASSERT_NE(window, nullptr);
    const QString field = QLatin1String(GetParam().Field);
    auto *enabled = Find<TcxCheckBox>(window, QStringLiteral("Enabled_") + field);
    // FindComponent is used here and not Find, because a condition may have no comparison list and
    // that must not count as a failure. Whatever concerns the list is skipped when it is null.
    auto *list = window->FindComponent<TcxComboBox>(QStringLiteral("pke") + field);
    ASSERT_NE(enabled, nullptr);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const auto expected = [&](const char *text) {
        return QString::fromUtf8(text).replace(QStringLiteral("today"), today);
    };

    enabled->SetChecked(true);
    if (list) {
        EXPECT_FALSE(list->Properties()->ReadOnly());
        // The last line is chosen on purpose, as it differs from the first whenever there are
        // several. The check after switching off can then tell a kept choice from one that was
        // reset. The editors are expected to react alike whatever kind is chosen.
        list->SetItemIndex(list->Properties()->Items().size() - 1);
    }
    for (const char *name : GetParam().Editors) {
        auto *edit = Find<TcxCustomEdit>(window, QLatin1String(name));
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->Properties()->ReadOnly()) << name;
        EXPECT_EQ(edit->Text(), expected(GetParam().OnText)) << name;
    }
    enabled->SetChecked(false);
    // The editors were found and asserted in the loop above, and switching a condition off does
    // not remove them, so they are not asserted a second time.
    for (const char *name : GetParam().Editors) {
        auto *edit = Find<TcxCustomEdit>(window, QLatin1String(name));
        EXPECT_TRUE(edit->Properties()->ReadOnly()) << name;
        EXPECT_EQ(edit->Text(), expected(GetParam().OffText)) << name;
    }
    // The comparison list keeps its kind; switched on again, a number
    // still shows 0.
    if (list) {
        EXPECT_EQ(list->ItemIndex(), list->Properties()->Items().size() - 1);
    }
    enabled->SetChecked(true);
    for (const char *name : GetParam().Editors)
        EXPECT_EQ(Find<TcxCustomEdit>(window, QLatin1String(name))->Text(), expected(GetParam().OnText))
            << name;
}

// The cases cover the different sorts of editors. For START_DAY one switch acts on three of them,
// the single date and both ends of the period, and each shows today's date. The field name also
// becomes the name of the test, so a field can stand here once.
INSTANTIATE_TEST_SUITE_P(
    SearchSamples, SwitchingConditions,
    ::testing::Values(
        TSwitchCase{"TITLE", {"edtTITLE"}, "", ""},
        TSwitchCase{
            "START_DAY", {"dtiSTART_DAY_Search", "dtiSTART_DAY_Beg", "dtiSTART_DAY_End"}, "today", ""},
        TSwitchCase{"QTY", {"spnQTY_Search", "spnQTY_Beg", "spnQTY_End"}, "0", "0"},
        TSwitchCase{"SUM_BEG", {"curSUM_BEG_Search"}, "0.00", "0.00"},
        TSwitchCase{"CLIENT_ID", {"bdtCLIENT_ID"}, "", ""},
        TSwitchCase{"REGION_ID", {"dleREGION_ID"}, "", ""}, TSwitchCase{"SCAN", {"edtSCAN"}, "", ""}),
    [](const auto &info) { return CaseName(info.param.Field); });

// A date condition switched on shows today; eight digits typed into it,
// wherever the person clicked, are the date searched for, not digits put
// before or inside today's date.
TEST_F(SearchWindow, EightDigitsTypedIntoASwitchedOnDateConditionAreItsDate)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    // Position 0 is in front of the date and position 4 lies between the two digits of the month
    // in dd.MM.yyyy. Digits that were merely inserted would give a different wrong text in each
    // case.
    for (int cursor : {0, 4}) {
        SCOPED_TRACE(cursor);
        auto *enabled = Find<TcxCheckBox>(window, QStringLiteral("Enabled_START_DAY"));
        auto *date = Find<TcxDateEdit>(window, QStringLiteral("dtiSTART_DAY_Search"));
        ASSERT_TRUE(enabled && date);
        // Switching off and on brings today's date back. The second pass needs this, because the
        // first one leaves 01.01.2026 in the editor.
        enabled->SetChecked(false);
        enabled->SetChecked(true);
        ASSERT_EQ(date->Text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        date->SetFocus();
        date->setCursorPosition(cursor);
        QTest::keyClicks(date, "01012026");
        // Typing changes the text; posting turns it into the editor's value. Text and value are
        // then checked separately, since one could be right without the other.
        EXPECT_TRUE(date->PostEditValue());
        EXPECT_EQ(date->Text(), "01.01.2026");
        EXPECT_DOUBLE_EQ(date->Date(), QDateToDateTime(QDate(2026, 1, 1)));
    }
    // No message may have appeared in either pass, so the typed digits were taken as a valid date
    // and not complained about.
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(SearchWindow, AYesNoConditionIsUncheckedWhenSwitchedOff)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    auto *enabled = Find<TcxCheckBox>(window, QStringLiteral("Enabled_DONE"));
    auto *done = Find<TcxCheckBox>(window, QStringLiteral("chkDONE"));
    ASSERT_TRUE(enabled && done);
    EXPECT_TRUE(done->Properties()->ReadOnly());
    enabled->SetChecked(true);
    EXPECT_FALSE(done->Properties()->ReadOnly());
    // The box is ticked first so that switching off has something to undo. Left unticked, the
    // check below would pass even if nothing were cleared.
    done->SetChecked(true);
    enabled->SetChecked(false);
    EXPECT_FALSE(done->Checked());
    EXPECT_TRUE(done->Properties()->ReadOnly());
}

TEST_F(SearchWindow, ALinkEditShowsItsButtonWhileSwitchedOnAndKeepsItsKey)
{
    TSelector &selector = NewSelector();
    TForm *window = ShowEmbedded(selector);
    ASSERT_NE(window, nullptr);
    auto *edit = Find<TcxButtonEdit>(window, QStringLiteral("bdtCLIENT_ID"));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->Properties()->Buttons(0)->Visible());
    Find<TcxCheckBox>(window, QStringLiteral("Enabled_CLIENT_ID"))->SetChecked(true);
    EXPECT_TRUE(edit->Properties()->Buttons(0)->Visible());
    EXPECT_FALSE(edit->Properties()->HideCursor());
    // The arguments are the class and then the key: -1 leaves the link's class as it is, and 2
    // becomes the key.
    selector.SetLinkKey(edit, -1, 2);
    Find<TcxCheckBox>(window, QStringLiteral("Enabled_CLIENT_ID"))->SetChecked(false);
    EXPECT_FALSE(edit->Properties()->Buttons(0)->Visible());
    // Switching off hides the button but leaves the key in the link. The key does not live in the
    // editor, so a cleared text does not mean that no record is chosen; whether the condition
    // counts is a matter of its switch.
    EXPECT_EQ(selector.GetLinkKey(edit), 2);
}

// Choosing a kind of comparison shows the editors of that kind.
struct TKindCase {
    const char *List;
    // The position in the comparison list, counted from 0. What a position means depends on the
    // type of the field: 1 is a period for QTY but needs no editor at all for REGION_ID.
    int Index;
    std::vector<const char *> Shown;
    // May be empty, as may Shown. Some kinds hide the only editor and others leave the panel as it
    // was.
    std::vector<const char *> Hidden;
};

// Each case opens a window of its own, so the order of the cases does not matter and no choice
// carries over from one to the next.
class ComparisonKinds : public SearchWindow, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(ComparisonKinds, ShowTheirEditors)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    auto *list = Find<TcxComboBox>(window, QLatin1String(GetParam().List));
    ASSERT_NE(list, nullptr);
    // The condition itself stays switched off. The list alone decides which editors are visible,
    // while the switch decides whether they can be edited.
    list->SetItemIndex(GetParam().Index);
    for (const char *name : GetParam().Shown)
        EXPECT_TRUE(Find<TControl>(window, QLatin1String(name))->Visible()) << name;
    for (const char *name : GetParam().Hidden)
        EXPECT_FALSE(Find<TControl>(window, QLatin1String(name))->Visible()) << name;
}

// QTY shows both directions: kind 1 brings the two ends with their labels and hides the single
// editor, kind 2 brings the single editor back. Several cases use the same list, so the index is
// added to the test name to keep the names different.
INSTANTIATE_TEST_SUITE_P(
    SearchSamples, ComparisonKinds,
    ::testing::Values(
        TKindCase{
            "pkeQTY", 1, {"lTmpLabel1_QTY", "spnQTY_Beg", "lTmpLabel2_QTY", "spnQTY_End"}, {"spnQTY_Search"}},
        TKindCase{"pkeQTY", 2, {"spnQTY_Search"}, {"lTmpLabel1_QTY", "spnQTY_Beg", "spnQTY_End"}},
        TKindCase{"pkeMOMENT", 0, {"dtiMOMENT_Search"}, {"dtiMOMENT_Beg", "dtiMOMENT_End"}},
        TKindCase{"pkeSUM_BEG", 1, {"curSUM_BEG_Beg", "curSUM_BEG_End"}, {"curSUM_BEG_Search"}},
        TKindCase{"pkeREGION_ID", 1, {}, {"dleREGION_ID"}},
        TKindCase{"pkeCLIENT_ID", 2, {}, {"bdtCLIENT_ID"}},
        TKindCase{"pkeCLIENT_ID", 0, {"bdtCLIENT_ID"}, {}},
        // A text panel has no editors of these names: its editor stays.
        TKindCase{"pkeTITLE", 1, {"edtTITLE"}, {}}),
    [](const auto &info) { return CaseName(info.param.List) + "_" + std::to_string(info.param.Index); });

TEST_F(SearchWindow, SearchingExternalSystemsLocksTheSimplePageToEquality)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    auto *ext = Find<TcxCheckBox>(window, QStringLiteral("chkExtSearch"));
    auto *note = Find<TcxComboBox>(window, QStringLiteral("pkeNOTE_Simple"));
    auto *day = Find<TcxComboBox>(window, QStringLiteral("pkeSTART_DAY_Simple"));
    ASSERT_TRUE(ext && note && day);
    // The box is ticked from the start, so the locking must already work before anyone has touched
    // it.
    EXPECT_TRUE(ext->Checked());
    // Until the box changes, a date keeps its period.
    EXPECT_EQ(day->ItemIndex(), 1);
    // Normally switching a condition on unlocks its comparison list. With external systems
    // included it stays locked on the simple page, so two rules meet in the list's read-only
    // state.
    Find<TcxCheckBox>(window, QStringLiteral("Enabled_NOTE_Simple"))->SetChecked(true);
    EXPECT_TRUE(note->Properties()->ReadOnly());
    // The standard page is not locked.
    Find<TcxCheckBox>(window, QStringLiteral("Enabled_NOTE"))->SetChecked(true);
    EXPECT_FALSE(Find<TcxComboBox>(window, QStringLiteral("pkeNOTE"))->Properties()->ReadOnly());

    // Code can still set a locked list. Index 2 is put there so that the return to 0 after the box
    // changes can be seen; from 0 it would prove nothing.
    note->SetItemIndex(2);
    ext->SetChecked(false);
    EXPECT_FALSE(note->Properties()->ReadOnly());
    EXPECT_EQ(note->ItemIndex(), 0);
    EXPECT_TRUE(day->Properties()->ReadOnly()); // its condition is off
    EXPECT_EQ(day->ItemIndex(), 0);
    // Ticking the box again locks the list once more, although its condition has stayed on all the
    // time.
    ext->SetChecked(true);
    EXPECT_TRUE(note->Properties()->ReadOnly());
}

TEST_F(SearchWindow, ClearingTouchesOnlyThePageInFront)
{
    TSelector &selector = NewSelector();
    TForm *window = ShowEmbedded(selector);
    ASSERT_NE(window, nullptr);
    auto *simple = Find<TcxCheckBox>(window, QStringLiteral("Enabled_QTY_Simple"));
    auto *standard = Find<TcxCheckBox>(window, QStringLiteral("Enabled_QTY"));
    auto *pages = Find<TcxPageControl>(window, QStringLiteral("SearchPageControl"));
    ASSERT_TRUE(simple && standard && pages);
    simple->SetChecked(true);
    standard->SetChecked(true);
    // A value other than 0 on the standard page shows whether clearing the simple page reaches
    // over to it. It must still be 5 after the first clearing and 0 after the second.
    Find<TcxSpinEdit>(window, QStringLiteral("spnQTY_Search"))->SetValue(5);
    // The page in front is what UncheckPageConditions goes by; the page itself is not passed to
    // it. A caller must therefore bring the right page to the front first.
    pages->SetActivePage(Find<TcxTabSheet>(window, QStringLiteral("SimpleTabSheet")));
    EXPECT_TRUE(selector.UncheckPageConditions(window));
    EXPECT_FALSE(simple->Checked());
    EXPECT_TRUE(standard->Checked());
    EXPECT_EQ(Find<TcxSpinEdit>(window, QStringLiteral("spnQTY_Search"))->Value(), 5);
    pages->SetActivePage(Find<TcxTabSheet>(window, QStringLiteral("StandartTabSheet")));
    EXPECT_TRUE(selector.UncheckPageConditions(window));
    EXPECT_FALSE(standard->Checked());
    EXPECT_EQ(Find<TcxSpinEdit>(window, QStringLiteral("spnQTY_Search"))->Value(), 0);
    // A window without pages has nothing to clear.
    EXPECT_FALSE(selector.UncheckPageConditions(&Host));
}

TEST_F(SearchWindow, AConditionWeighsTheSameOnBothPages)
{
    TSelector &selector = NewSelector();
    // The suffix "_Simple" belongs to the control names and must not change the weight. With the
    // 20 that a search of this table needs, CLIENT_ID at 15 is not enough alone on either page.
    EXPECT_EQ(selector.GetConditionUniqueLevel(QStringLiteral("CLIENT_ID"), Samples), 15);
    EXPECT_EQ(selector.GetConditionUniqueLevel(QStringLiteral("CLIENT_ID_Simple"), Samples), 15);
}

TEST_F(SearchWindow, AnEditorWithALayoutOfItsOwnSwitchesTheKeyboardWhileFocused)
{
    TSelector &selector = NewSelector();
    TForm *window = ShowEmbedded(selector);
    ASSERT_NE(window, nullptr);
    // Both the active layout and the one the selector remembers start as English. Leaving the
    // editor can then be seen to switch back from Russian to a known layout.
    ActivateKeyboardLayout(GetEnglishLayoutName());
    selector.SetKeyboardLayout(GetEnglishLayoutName());
    auto *title = Find<TcxTextEdit>(window, QStringLiteral("edtTITLE_Simple"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Properties()->CharCase(), ecUpperCase);
    // The handlers are called directly, so the test does not depend on the window really getting
    // the keyboard focus.
    selector.ConditionEditorEnter(title);
    EXPECT_EQ(GetKeyboardLayoutId(), GetRussianLayoutName());
    selector.ConditionEditorExit(title);
    EXPECT_EQ(GetKeyboardLayoutId(), GetEnglishLayoutName());
    // "r" asks for nothing: no layout component, no handlers.
    auto *mark = Find<TcxTextEdit>(window, QStringLiteral("edtMARK"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->FindComponent(KeyboardLayoutInfoName), nullptr);
    EXPECT_FALSE(mark->OnEnter);
}

TEST_F(SearchWindow, AWrappedCaptionMakesItsRowTallerAndEveryRowOfThePageFollows)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    auto *title = Find<TcxCheckBox>(window, QStringLiteral("Enabled_TITLE"));
    auto *qty = Find<TControl>(window, QStringLiteral("Enabled_QTY"));
    ASSERT_TRUE(title && qty);
    // The captions come from the test's description. This one has to be wrapped and that of QTY
    // not, or the heights compared below would say nothing about wrapping.
    EXPECT_TRUE(title->Caption().contains(u'\n'));
    EXPECT_GT(title->Height(), ConditionSwitchHeight);
    EXPECT_EQ(qty->Height(), ConditionSwitchHeight);
    auto *first = Find<TControl>(window, QStringLiteral("pnlCondition1"));
    auto *second = Find<TControl>(window, QStringLiteral("pnlCondition2"));
    ASSERT_TRUE(first && second);
    // A panel is 2 higher than its switch. With a first panel of 36 and a second of 24, the
    // formula below gives 36 + (36 - 24) / 2 = 42 between their tops: one full row and then half
    // of the spare height.
    EXPECT_EQ(first->Height(), title->Height() + 2);
    // The arrangement gives every row the tallest panel's height: the
    // second row's panel sits in the middle of its row.
    EXPECT_EQ(second->Top() - first->Top(), first->Height() + (first->Height() - second->Height()) / 2);
    // Switches whose captions have as many lines of the same letters share
    // one measured height: each is the height it asks for itself.
    int wrapped = 0;
    for (TComponent *component : window->Components())
        if (auto *check = dynamic_cast<TcxCheckBox *>(component); check && check->Caption().contains(u'\n')) {
            SCOPED_TRACE(check->Name().toStdString());
            // A caption that asks for less than the standard height still gets the standard. Above
            // that, the shared measurement must agree with what the switch would ask for on its
            // own, or its text would be cut off.
            EXPECT_EQ(check->Height(), std::max(ConditionSwitchHeight, check->sizeHint().height()));
            ++wrapped;
        }
    // At least two wrapped captions are needed, since with one there would be nothing to share a
    // measured height.
    EXPECT_GE(wrapped, 2);
}

// The links of the condition panels' link edits.
TEST_F(SearchWindow, ALinkEditHasALinkToItsTable)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    // Returns a plain pointer to a link that Links goes on owning, or null if no link belongs to
    // an editor of that name. Links without an editor are passed over.
    const auto linkOf = [&](const char *name) -> TCreatedButtonEditLink * {
        for (const auto &link : Links)
            if (link->Edit && link->Edit->Name() == QLatin1String(name))
                return link.get();
        return nullptr;
    };
    TCreatedButtonEditLink *client = linkOf("bdtCLIENT_ID");
    ASSERT_NE(client, nullptr);
    // Key 0 is the state before anything has been chosen. It differs from the -1 that GetLinkKey
    // gives for an editor without any link.
    EXPECT_EQ(client->Key, 0);
    EXPECT_EQ(client->LinkClass, 2);
    EXPECT_EQ(client->SecondID, 10);
    EXPECT_FALSE(client->PerRecordTable);
    // The chooser offers what the window's toolbar offers: no export, which
    // the user's roles do not give on the window's table.
    EXPECT_EQ(client->Buttons, (TSelectorButtonKinds{sbkCreate, sbkOpen, sbkDelete}));
    // Here the table is not fixed by the field: SecondID is -1 and PerRecordTable says that it
    // depends on the record. Code that opens a link has to look at this flag before it uses
    // SecondID.
    TCreatedButtonEditLink *object = linkOf("bdtOBJECT_ID");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->SecondID, -1);
    EXPECT_TRUE(object->PerRecordTable);
    EXPECT_EQ(object->LinkClass, 2);
    // The same field has a separate editor and link on the simple page, so a record chosen on one
    // page is not automatically chosen on the other.
    EXPECT_NE(linkOf("bdtCLIENT_ID_Simple"), nullptr);
}

struct TLinkKeyCase {
    const char *Name;
    // A link made first: its key and class; none when -2.
    double StartKey;
    double StartClass;
    // The class handed to SetLinkKey; -1 means that the link keeps the one it has.
    double SetClass;
    double SetKey;
    // From here on the expected results: the key and class read back, and the number of links
    // there are afterwards.
    double Key;
    double Class;
    size_t Links;
};

class LinkKeys : public SearchWindow, public ::testing::WithParamInterface<TLinkKeyCase> {};

TEST_P(LinkKeys, AreKeptInTheEditsFirstLink)
{
    TSelector &selector = NewSelector();
    TcxButtonEdit edit;
    const TLinkKeyCase &c = GetParam();
    // Before any link exists the answer is -1. The same number can also be a saved key, so on its
    // own it does not tell the two apart.
    EXPECT_EQ(selector.GetLinkKey(&edit), -1);
    // The marker for "no link" is -2 because -1 is a key that the cases themselves start from.
    if (c.StartKey != -2) {
        auto link = std::make_unique<TCreatedButtonEditLink>();
        link->Edit = &edit;
        link->Key = c.StartKey;
        link->LinkClass = c.StartClass;
        Links.push_back(std::move(link));
    }
    selector.SetLinkKey(&edit, c.SetClass, c.SetKey);
    double linkClass = 0;
    EXPECT_EQ(selector.GetLinkKey(&edit, &linkClass), c.Key);
    EXPECT_EQ(linkClass, c.Class);
    // One link must be left whether it was there before or has just been made. A second link for
    // the same editor would be useless, since reading takes the first one.
    EXPECT_EQ(Links.size(), c.Links);
    if (c.StartKey == -2) {
        EXPECT_EQ(Links.back()->Buttons,
                  (TSelectorButtonKinds{sbkCreate, sbkOpen, sbkDelete, sbkExportToExcel}));
    }
    // The links point to the editor, which is a local of this test. They are emptied while it is
    // still alive, so that none is left pointing to a destroyed editor.
    Links.clear();
}

INSTANTIATE_TEST_SUITE_P(Edits, LinkKeys,
                         ::testing::Values(
                             // No link: a new one with the chooser's four buttons.
                             TLinkKeyCase{"new", -2, 0, 3, 42, 42, 3, 1},
                             // A link keeps its class for -1, takes one above 0.
                             TLinkKeyCase{"keep class", 7, 2, -1, 42, 42, 2, 1},
                             TLinkKeyCase{"new class", 7, 2, 3, 42, 42, 3, 1},
                             // A saved key of -1 is replaced in the same link: the pick is read back.
                             TLinkKeyCase{"after -1", -1, 2, -1, 42, 42, 2, 1},
                             // Restoring -1 is kept as it is.
                             TLinkKeyCase{"to -1", 5, 2, -1, -1, -1, 2, 1}),
                         [](const auto &info) { return CaseName(info.param.Name); });

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// Searches run from the embedded window over Ice: the uniqueness threshold,
// the rows into the result (a tree list: the samples are a tree table), the
// audit id, nothing found, clearing.
class RunningSearch : public SearchWindow {
protected:
    void SetUp() override
    {
        SearchWindow::SetUp();
        // The selector is taken from the back of Selectors because NewSelector has just added it
        // there. Opening another one in between would put the wrong selector into the member.
        Window = ShowEmbedded(NewSelector());
        ASSERT_NE(Window, nullptr);
        Selector = Selectors.back().get();
        auto *pages = Find<TcxPageControl>(Window, QStringLiteral("SearchPageControl"));
        ASSERT_NE(pages, nullptr);
        // The standard page is brought to the front, as searching and clearing work with the
        // visible page and the helpers below use the names of its controls.
        pages->SetActivePage(Find<TcxTabSheet>(Window, QStringLiteral("StandartTabSheet")));
        Tree = Find<TcxDBTreeList>(Window, QStringLiteral("grdMain"));
        ASSERT_NE(Tree, nullptr);
        // Opening the window has already sent requests. The journal and the recorded calls are
        // emptied last, so that the tests can expect exactly one request or none at all.
        FServer.ClearJournal();
        FPort.ClearCalls();
    }
    // The field may carry the suffix "_Simple" to reach the switch on the other page.
    void Switch(const char *field, bool on = true)
    {
        Find<TcxCheckBox>(Window, QStringLiteral("Enabled_") + QLatin1String(field))->SetChecked(on);
    }
    void Title(const QString &text, int kind)
    {
        // The condition is switched on before its list and text are set, because they are locked
        // while it is off and switching on resets the text.
        Switch("TITLE");
        Find<TcxComboBox>(Window, QStringLiteral("pkeTITLE"))->SetItemIndex(kind);
        Find<TcxTextEdit>(Window, QStringLiteral("edtTITLE"))->SetText(text);
    }
    // The search button is passed as the sender, as a click would do.
    void Run() { Selector->Search(Find<TcxButton>(Window, QStringLiteral("btnSearch"))); }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TUiCall &call : FPort.Calls(TUiCallKind::MessageBox))
            texts << call.Text;
        return texts;
    }
    // Null as long as the tree has no data source. Tests assert the result before they read rows
    // from it.
    TdxMemData *Rows() const { return Tree->DataSource() ? Tree->DataSource()->DataSet() : nullptr; }

    // These three are set in SetUp and are not owned here.
    TForm *Window = nullptr;
    TSelector *Selector = nullptr;
    TcxDBTreeList *Tree = nullptr;
};

TEST_F(RunningSearch, TooFewSelectiveConditionsAreRefusedBeforeAnythingIsSent)
{
    Title(QStringLiteral("Дом"), 1); // a uniqueness of 10
    Run();
    // The refusal says how much is missing and what of the page would do.
    ASSERT_EQ(BoxTexts().size(), 1);
    const QStringList lines = BoxTexts().front().split(u'\n');
    // The three lines are read by index below, so another number of lines has to stop the test.
    ASSERT_EQ(lines.size(), 3) << BoxTexts().front().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Недостаточно критериев для поиска!"));
    EXPECT_EQ(lines[1], QStringLiteral("Выбранные условия весят 10 из нужных 20."));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Достаточно добавить одно из условий: «")))
        << lines[2].toStdString();
    // The quantity weighs 10, just what is missing from 20, so it has to be among the conditions
    // offered.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("«Количество»"))) << lines[2].toStdString();
    EXPECT_FALSE(lines[2].contains(QStringLiteral("Наименование объекта")))
        << "a condition switched on is not offered again";
    EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), 1);
    // The refusal comes from the window itself: the weights are added up before a request is made,
    // and the server is not troubled.
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
}

TEST_F(RunningSearch, EnoughConditionsShowTheRowsAndASecondSearchReloadsThem)
{
    Title(QStringLiteral("Дом"), 1);
    // Title and quantity weigh 10 each and reach 20 exactly, so the threshold itself already
    // counts as enough.
    Switch("QTY"); // another 10
    Find<TcxComboBox>(Window, QStringLiteral("pkeQTY"))->SetItemIndex(2);
    Find<TcxSpinEdit>(Window, QStringLiteral("spnQTY_Search"))->SetValue(1);
    Run();
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(' ').toStdString();
    const QList<QJsonObject> requests = Requests("GetTableData");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(JournalParameter(requests[0], "TITLE_Search_Value").toString(), QStringLiteral("Дом"));
    EXPECT_EQ(JournalParameter(requests[0], "EnableTimeOutError").toString(), "1");
    // The pointer is kept beyond the second search. That works because the data set is reloaded
    // and not replaced; the tree and other holders of it depend on the same rule.
    TdxMemData *rows = Rows();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_TRUE(Tree->Visible());
    EXPECT_GE(Tree->Parent()->Height(), 150);
    // The audit id of the answer is stored in the window's hook data. The test with the slow
    // server checks that a search without an answer leaves it alone.
    EXPECT_EQ(Window->FindComponent<THookData>(HookDataName)->AuditID, 77);
    const int columns = Tree->ColumnCount();
    SavePng(*Window, "search-window-results.png");

    Find<TcxTextEdit>(Window, QStringLiteral("edtTITLE"))->SetText(QStringLiteral("Склад"));
    Run();
    EXPECT_EQ(Rows(), rows) << "the same data set is reloaded";
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(Tree->ColumnCount(), columns);
}

// The tree's columns, made from the empty answer that opened the window,
// fit the first rows found: captions and texts whole, no column wider than a
// fitted grid column may grow.
TEST_F(RunningSearch, TheFirstRowsFoundFitTheTreesColumns)
{
    Title(QStringLiteral("Дом"), 1);
    Switch("QTY");
    Find<TcxComboBox>(Window, QStringLiteral("pkeQTY"))->SetItemIndex(2);
    Find<TcxSpinEdit>(Window, QStringLiteral("spnQTY_Search"))->SetValue(1);
    Run();
    ASSERT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(' ').toStdString();
    // Rows further down the tree take part in the measuring only when they can be seen, so the
    // branches are opened first.
    Tree->expandAll();
    int shown = 0;
    for (int column = 0; column < Tree->ColumnCount(); ++column) {
        if (Tree->isColumnHidden(column))
            continue;
        ++shown;
        SCOPED_TRACE(Tree->Columns(column)->FieldName().toStdString());
        const int width = Tree->Columns(column)->Width(); // the last one stretches
        EXPECT_LE(width, 300);
        const test::TTextRoom caption = test::CaptionRoom(Tree->header(), column);
        // A text may be cut only in a column that has reached the limit of 300. A caption needing
        // 340 is accepted at width 300, while one needing 120 with room for 100 in a narrower
        // column is a failure.
        EXPECT_TRUE(caption.Room >= caption.Needed || width == 300)
            << caption.Room << " < " << caption.Needed;
        const QModelIndex cell = Tree->model()->index(0, column);
        const test::TTextRoom text = test::CellRoom(Tree, cell);
        EXPECT_TRUE(text.Room >= text.Needed || width == 300) << cell.data().toString().toStdString();
    }
    // Guards against a loop that skipped all columns as hidden and so checked nothing.
    EXPECT_GT(shown, 1);
}

TEST_F(RunningSearch, NothingFoundIsSaidAndShowsNoRow)
{
    // A text that no sample has. The title weighs 10 and the client 15, so 25 passes the threshold
    // and the search really reaches the server; below 20 a different message would appear.
    Title(QStringLiteral("нет такого"), 0);
    Switch("CLIENT_ID"); // 15 more
    Find<TcxComboBox>(Window, QStringLiteral("pkeCLIENT_ID"))->SetItemIndex(1);
    Run();
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("По Вашему запросу ничего не найдено")});
    // Finding nothing leaves an empty data set in place, not a missing one.
    ASSERT_NE(Rows(), nullptr);
    EXPECT_EQ(Rows()->RecordCount(), 0);
}

TEST_F(RunningSearch, ClearingUnchecksOnlyThePageInFront)
{
    // The same field is switched on in both pages, and SetUp has left the standard page in front.
    // Only that switch may go off.
    Switch("TITLE");
    Switch("TITLE_Simple");
    Selector->ClearConditions(Find<TcxButton>(Window, QStringLiteral("btnClearSearchFields")));
    EXPECT_FALSE(Find<TcxCheckBox>(Window, QStringLiteral("Enabled_TITLE"))->Checked());
    EXPECT_TRUE(Find<TcxCheckBox>(Window, QStringLiteral("Enabled_TITLE_Simple"))->Checked());
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// The files lie in the test's temporary directory, so a test may change or replace them without
// touching the fixtures of others.
QString FixturePath(const QTemporaryDir &fixtures, const char *file)
{
    return fixtures.filePath(QLatin1String(file));
}

// Opening for append keeps the existing lines and creates the file if it is missing. The text
// needs its own tabs and a final line break, since nothing is added to it. A failed open ends only
// this function; the caller goes on.
void AppendFixture(const QString &path, const char *lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    file.write(lines);
}

// Searches that meet a server too slow to answer and a context index.
TEST_F(RunningSearch, AServerTooSlowToAnswerKeepsWhatTheUserTyped)
{
    MakeTheNextTableReadTimeOut();
    Title(QStringLiteral("Дом"), 1);
    Switch("CLIENT_ID"); // 15 more: any client
    Find<TcxComboBox>(Window, QStringLiteral("pkeCLIENT_ID"))->SetItemIndex(1);
    auto *hook = Window->FindComponent<THookData>(HookDataName);
    ASSERT_NE(hook, nullptr);
    // A value unlike the 77 that an answer brings. Both a reset to 0 and an overwriting by the
    // failed search would show.
    hook->AuditID = 5;
    Run();
    EXPECT_EQ(BoxTexts(), QStringList{GetLangText(QStringLiteral("s_timeout_exceed"), 0)});
    // If the text were missing, the lookup could hand back its own key and the comparison above
    // would pass with that. This makes sure that a real message was shown.
    EXPECT_NE(BoxTexts().value(0), QStringLiteral("s_timeout_exceed")) << "a text of the server's";
    EXPECT_EQ(hook->AuditID, 5) << "the audit id of the last search that answered";
    EXPECT_TRUE(Find<TcxCheckBox>(Window, QStringLiteral("Enabled_TITLE"))->Checked());
    EXPECT_EQ(Find<TcxTextEdit>(Window, QStringLiteral("edtTITLE"))->Text(), QStringLiteral("Дом"));
    EXPECT_EQ(Find<TcxComboBox>(Window, QStringLiteral("pkeCLIENT_ID"))->ItemIndex(), 1);

    // Once the server answers again, the same conditions find the row.
    AnswerInTimeAgain();
    // The message about the timeout is still recorded. Without clearing, the second search would
    // seem to have shown a box.
    FPort.ClearCalls();
    Run();
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(' ').toStdString();
    ASSERT_NE(Rows(), nullptr);
    EXPECT_EQ(Rows()->RecordCount(), 1);
    EXPECT_EQ(hook->AuditID, 77);
}

TEST_F(RunningSearch, AContextSearchAloneIsEnoughAndLooksInItsIndex)
{
    // The server looks for the text in the column the table's index names.
    QFile rows(FixturePath(FFixtures, "tables/SEARCH_SAMPLES.tsv"));
    // The whole table is replaced, so the rows below are the only ones the search can find. The
    // word looked for stands in the context column of rows 1 and 3 and in none of the titles; the
    // expected ids prove which column was searched.
    ASSERT_TRUE(rows.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rows.write("SAMPLE_ID:float\tTITLE:string(100):Наименование\tSEARCH_SAMPLES_SCAN_CTX:string(200)\n"
               "1\tДом на Неве\tскан договора страхования дома\n"
               "2\tСклад\tакт осмотра склада\n"
               "3\tГараж\tскан полиса\n");
    // Closing writes the buffered text to the file before the server is asked to read it.
    rows.close();
    // This is the only condition switched on and no other helps it over the threshold, so a
    // context search must count as enough by itself.
    Switch("SCAN");
    Find<TcxTextEdit>(Window, QStringLiteral("edtSCAN"))->SetText(QStringLiteral("скан"));
    Run();
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(' ').toStdString();
    const QList<QJsonObject> requests = Requests("GetTableData");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(JournalParameter(requests[0], "SCAN_Search_Data_Type").toString(), "8");
    EXPECT_EQ(JournalParameter(requests[0], "SCAN_Search_Value").toString(), QStringLiteral("скан"));
    EXPECT_EQ(JournalParameter(requests[0], "SCAN_Context_Index").toString(), "SEARCH_SAMPLES_SCAN_CTX");
    ASSERT_NE(Rows(), nullptr);
    QStringList found;
    for (int row = 0; row < Rows()->RowCount(); ++row)
        found << Rows()->RowText(row, Rows()->FieldByName(u"SAMPLE_ID"));
    EXPECT_EQ(found, (QStringList{"1", "3"}));
    EXPECT_TRUE(Tree->Visible());
}

// The drop-downs of lookup conditions: ordered by their first column, and
// with a header and a fixed first column when they list several fields.
class DropDowns : public SearchWindow {
protected:
    void AddFixtures() override
    {
        // An agent is listed by name and code.
        // The fields of a table stand together: the code goes after the name.
        QFile fields(FixturePath(FFixtures, "description/mddirTABLES_FIELDS.tsv"));
        ASSERT_TRUE(fields.open(QIODevice::ReadWrite));
        QByteArray text = fields.readAll();
        // The line break at the front ties the match to the start of a line, so an id such as 1502
        // is not taken for 502.
        const qsizetype name = text.indexOf("\n502\t50\t");
        ASSERT_GE(name, 0);
        // The search for the end of the line starts one character later, to step over the line
        // break that begins the match. Adding 1 puts the new field behind the line of 502 and in
        // front of the next one.
        text.insert(
            text.indexOf('\n', name + 1) + 1,
            "9750\t50\tAGENT_CODE\tКод агента\t1\t10\t\t5\t1\t0\t1\t0\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n");
        // Reading has left the position at the end of the file. It is cut to nothing and the
        // position set back to 0, or the new text would start behind a gap as long as the old one.
        fields.resize(0);
        fields.seek(0);
        fields.write(text);
        fields.close();
        AppendFixture(FixturePath(FFixtures, "description/mdRECORD_PREVIEW_FIELDS.tsv"),
                      "50\t502\t\t1\n50\t9750\t, \t2\n");
        // The names are deliberately not in alphabetical order: Сидоров has id 1 but must be
        // listed last. A list in the order of the table would therefore fail.
        QFile agents(FixturePath(FFixtures, "tables/AGENTS.tsv"));
        ASSERT_TRUE(agents.open(QIODevice::WriteOnly | QIODevice::Truncate));
        agents.write("AGENT_ID:float\tAGENT_NAME:string(100)\tAGENT_CODE:string(10)\n"
                     "1\tСидоров Семён\tС-1\n2\tКузнецова Ольга\tК-2\n3\tМорозов Андрей\tМ-3\n");
    }
    static QStringList Lines(const QComboBox &list)
    {
        QStringList lines;
        for (int line = 0; line < list.count(); ++line)
            lines << list.itemText(line);
        return lines;
    }
};

TEST_F(DropDowns, ListInTheOrderOfTheirFirstColumn)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    auto *regions = Find<TLookupComboBoxEx>(window, QStringLiteral("dleREGION_ID"));
    auto *agents = Find<TLookupComboBoxEx>(window, QStringLiteral("dleAGENT_ID"));
    ASSERT_TRUE(regions && agents);
    EXPECT_EQ(Lines(*regions), (QStringList{QStringLiteral("Москва"), QStringLiteral("Новосибирская область"),
                                            QStringLiteral("Санкт-Петербург")}));
    // One field needs no header. The agents, with name and code, get one together with a fixed
    // first column.
    EXPECT_FALSE(regions->Properties()->ListHeader());

    EXPECT_EQ(agents->Properties()->ListFieldNames(), "AGENT_NAME;AGENT_CODE");
    EXPECT_EQ(agents->Properties()->ItemCount(), 2);
    EXPECT_TRUE(agents->Properties()->ListHeader());
    EXPECT_EQ(agents->Properties()->FixedFirstColumnWidth(), 150);
    EXPECT_EQ(Lines(*agents),
              (QStringList{QStringLiteral("Кузнецова Ольга"), QStringLiteral("Морозов Андрей"),
                           QStringLiteral("Сидоров Семён")}));
    // The line a person picks gives its own agent.
    Find<TcxCheckBox>(window, QStringLiteral("Enabled_AGENT_ID"))->SetChecked(true);
    // The signal is sent as if a person had picked the third line. Сидоров stands there with id 1,
    // so the value 3, taken from the line's position, would be wrong.
    emit agents->activated(2);
    EXPECT_EQ(agents->EditValue().toDouble(), 1);
}

// A tree table: its result is the list window's tree list, and its
// sub-table's child grids sit under it.
class SearchingATree : public SearchWindow {
protected:
    static constexpr double Tree = 9700;

    void AddFixtures() override
    {
        // Two tables are described: the tree and the notes that belong to its nodes. The lines
        // added to the other description files give their fields and the reference that makes the
        // notes a sub-table, so the ids in all of them must agree.
        AppendFixture(
            FixturePath(FFixtures, "description/mddirTABLES.tsv"),
            "9700\tSEARCH_TREE\tДерево поиска\tTREE_ID\t9700\t1\t0\t1\t1\t1\t0\t0\t2\t0\t0\t0\t\t\n"
            "9701\tTREE_NOTES\tЗаметки узла\tTREE_NOTE_ID\t9701\t0\t0\t1\t1\t1\t0\t0\t0\t0\t0\t0\t\t\n");
        AppendFixture(
            FixturePath(FFixtures, "description/mddirTABLES_FIELDS.tsv"),
            "9701\t9700\tTREE_ID\tУзел\t6\t\t\t\t0\t0\t0\t1\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9702\t9700\tPARENT_TREE_ID\tРодитель\t6\t\t\t0\t0\t0\t1\t0\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9703\t9700\tTREE_NAME\tНаименование\t1\t100\t\t20\t1\t0\t1\t0\t1\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9711\t9701\tTREE_NOTE_ID\tЗаметка\t6\t\t\t\t0\t0\t0\t1\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9712\t9701\tTREE_ID\tУзел\t6\t\t\t\t1\t0\t1\t0\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9713\t9701\tNOTE_TEXT\tТекст\t1\t100\t\t20\t1\t0\t1\t0\t1\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n");
        AppendFixture(FixturePath(FFixtures, "description/mddirTABLES_REFERENCES.tsv"),
                      "9700\t1\t9700\t9701\t9701\t9712\t\t\t\t\t\t1\t0\t1\t\n");
        // The second column names the parent: 1 is the root with 2 and 3 under it, and 4 hangs
        // under 2. The expected row counts of the tree tests follow from this shape.
        AppendFixture(FixturePath(FFixtures, "tables/SEARCH_TREE.tsv"),
                      "TREE_ID:float\tPARENT_TREE_ID:float\tTREE_NAME:string(100):Наименование\n"
                      "1\t\tГоловной офис\n2\t1\tСеверный филиал\n3\t1\tЮжный филиал\n4\t2\tСклад\n");
        AppendFixture(FixturePath(FFixtures, "tables/TREE_NOTES.tsv"),
                      "TREE_NOTE_ID:float\tTREE_ID:float\tNOTE_TEXT:string(100)\n"
                      "1\t1\tзаметка об офисе\n2\t2\tзаметка о филиале\n3\t2\tвторая заметка\n");
    }
    void SetUp() override
    {
        SearchWindow::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the window would be opened on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        Window = ShowEmbedded(NewSelector(), Tree);
        ASSERT_NE(Window, nullptr);
        Selector = Selectors.back().get();
        FServer.ClearJournal();
        FPort.ClearCalls();
    }
    // Values of the field containing the text, from the simple page.
    static void Search(TSelector &selector, TForm *window, const char *field, const QString &text)
    {
        // The controls of the simple page have the suffix at the end, whatever their prefix, so it
        // is joined to the field once.
        const QString name = QLatin1String(field) + QStringLiteral("_Simple");
        Find<TcxCheckBox>(window, QStringLiteral("Enabled_") + name)->SetChecked(true);
        Find<TcxComboBox>(window, QStringLiteral("pke") + name)->SetItemIndex(1);
        Find<TcxTextEdit>(window, QStringLiteral("edt") + name)->SetText(text);
        // The plain button is tried quietly first, as a window may have only the button of the
        // simple page. If both are missing, Find reports it.
        TComponent *button = window->FindComponent(QStringLiteral("btnSearch"));
        selector.Search(button ? button : Find<TcxButton>(window, QStringLiteral("btnSearch_Simple")));
    }
    void Search(const QString &text) { Search(*Selector, Window, "TREE_NAME", text); }

    TForm *Window = nullptr;
    TSelector *Selector = nullptr;
};

TEST_F(SearchingATree, ShowsTheFoundRowsInATreeList)
{
    auto *tree = Window->FindComponent<TcxDBTreeList>(QStringLiteral("grdMain"));
    ASSERT_NE(tree, nullptr) << "a tree table's result is a tree list";
    EXPECT_EQ(Window->FindComponent<TcxGrid>(QStringLiteral("grdMain")), nullptr);
    EXPECT_EQ(tree->Parent()->Name(), "pnlBottom");
    ASSERT_NE(tree->DataSource(), nullptr);
    TdxMemData *rows = tree->DataSource()->DataSet();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->RecordCount(), 0) << "nothing before a search";
    EXPECT_EQ(rows->Name(), "SelectorDataSet");
    EXPECT_GT(tree->ColumnCount(), 0);
    const int columns = tree->ColumnCount();

    // The letter occurs in "офис" and in both "филиал" names, which makes three matches. "Склад"
    // does not contain it and comes along as a child of row 2.
    Search(QStringLiteral("ф"));
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
    EXPECT_EQ(tree->DataSource()->DataSet(), rows) << "the same data set is reloaded";
    // The three offices found bring the store under the northern one.
    EXPECT_EQ(rows->RecordCount(), 4);
    EXPECT_TRUE(tree->Visible());
    EXPECT_GE(tree->Parent()->Height(), 150);
    EXPECT_EQ(tree->ColumnCount(), columns);
    // The head office holds its two branches.
    ASSERT_EQ(tree->model()->rowCount(), 1);
    const QModelIndex office = tree->model()->index(0, 0);
    EXPECT_EQ(tree->model()->rowCount(office), 2);
    tree->expandAll();
    SavePng(*Window, "search-window-tree-results.png");

    // The store is found without its parent, so it stands at the top level of the tree instead of
    // disappearing.
    Search(QStringLiteral("Склад"));
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(tree->model()->rowCount(), 1);
}

// A plain table's result is a grid: its columns come once, from the first
// answer, and every search reloads the same data set.
TEST_F(SearchingATree, APlainTablesResultIsAGridThatKeepsItsColumns)
{
    // This test needs another table and so opens a second window through its own selector. The
    // tree window from SetUp stays open and is not used.
    TSelector &selector = NewSelector();
    TForm *notes = ShowEmbedded(selector, 9701);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->FindComponent<TcxDBTreeList>(QStringLiteral("grdMain")), nullptr);
    auto *grid = Find<TcxGrid>(notes, QStringLiteral("grdMain"));
    ASSERT_NE(grid, nullptr);
    TcxGridDBTableView *view = grid->Views(0);
    const int columns = view->ColumnCount();
    EXPECT_GT(columns, 0);
    TDataSource *source = view->DataController().DataSource();
    ASSERT_NE(source, nullptr);
    TdxMemData *rows = source->DataSet();

    // All three notes contain this word, and "вторая" occurs in just one. The counts 3 and 1 show
    // that the second search replaces the rows and does not add to them.
    Search(selector, notes, "NOTE_TEXT", QStringLiteral("заметка"));
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
    EXPECT_EQ(view->DataController().DataSource()->DataSet(), rows);
    EXPECT_EQ(rows->RecordCount(), 3);
    EXPECT_TRUE(grid->Visible());
    EXPECT_EQ(view->ColumnCount(), columns);
    Search(selector, notes, "NOTE_TEXT", QStringLiteral("вторая"));
    EXPECT_EQ(view->DataController().DataSource()->DataSet(), rows);
    EXPECT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(view->ColumnCount(), columns);
}

// "Показать дочерние записи" brings the rows under those found: the
// northern branch found by its name comes with its store; without the tick
// it comes alone. The server once left the tick unread.
TEST_F(SearchingATree, ShowingChildRecordsBringsTheRowsUnderThoseFound)
{
    auto *children = Find<TcxCheckBox>(Window, QStringLiteral("chkTreeSearch"));
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->Caption(), QStringLiteral("Показать дочерние записи"));
    auto *tree = Window->FindComponent<TcxDBTreeList>(QStringLiteral("grdMain"));
    ASSERT_NE(tree, nullptr);
    TdxMemData *rows = tree->DataSource()->DataSet();
    // The names are sorted because this test is about which rows come, not in what order. The
    // expected lists must therefore be written in sorted order too.
    const auto names = [&] {
        QStringList shown;
        for (int row = 0; row < rows->RecordCount(); ++row)
            shown << rows->RowText(row, rows->FieldByName(u"TREE_NAME"));
        shown.sort();
        return shown;
    };
    const struct {
        bool Ticked;
        QStringList Found;
    } cases[] = {{true, {"Северный филиал", "Склад"}}, {false, {"Северный филиал"}}};
    // The tick is set in both cases, so the result does not depend on how the box stands when the
    // window opens. The ticked case runs first, and the unticked one must then lose the store
    // again.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Ticked);
        children->SetChecked(c.Ticked);
        Search(QStringLiteral("Север"));
        EXPECT_EQ(names(), c.Found);
    }
}

// A working search window closed keeps its columns' widths, as a list
// does: opened again, and read from the file as the next start reads it,
// its found rows stand in the widths the person gave them. Closing once
// forgot them.
TEST_F(SearchingATree, AClosedSearchWindowKeepsItsColumnWidths)
{
    TSelector &first = NewSelector();
    TForm *notes = ShowEmbedded(first, 9701);
    ASSERT_NE(notes, nullptr);
    // A search comes first, so that the columns have already been fitted to rows before the width
    // is changed by hand.
    Search(first, notes, "NOTE_TEXT", QStringLiteral("заметка"));
    TcxGridDBTableView *view = Find<TcxGrid>(notes, QStringLiteral("grdMain"))->Views(0);
    TcxGridDBColumn *text = view->GetColumnByFieldName("NOTE_TEXT");
    ASSERT_NE(text, nullptr);
    // The 57 moves the width well away from the fitted one. A window that merely fitted its
    // columns again would not arrive at the same number by chance.
    const int wanted = view->Table()->columnWidth(text->Index()) + 57;
    view->Table()->horizontalHeader()->resizeSection(text->Index(), wanted);
    // Close does not destroy the window at once. The guarded pointer becomes null when it is
    // really gone, and the wait below allows ten seconds for that.
    QPointer<TForm> closing(notes);
    notes->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 10000));

    // The file is read afresh and not through the settings object in use, so the width must really
    // have been written. The default of -1 cannot be taken for a saved width.
    TMemIniFile saved(GetSettingsIniFile().FileName());
    EXPECT_EQ(saved.ReadInteger("TREE_NOTES", "NOTE_TEXT.Width", -1), wanted);
    TSelector &second = NewSelector();
    TForm *again = ShowEmbedded(second, 9701);
    ASSERT_NE(again, nullptr);
    // The rows found now would normally cause the columns to be fitted. The saved width has to win
    // over that.
    Search(second, again, "NOTE_TEXT", QStringLiteral("заметка"));
    TcxGridDBTableView *shown = Find<TcxGrid>(again, QStringLiteral("grdMain"))->Views(0);
    EXPECT_EQ(shown->Table()->columnWidth(shown->GetColumnByFieldName("NOTE_TEXT")->Index()), wanted);
}

TEST_F(SearchingATree, ASearchClosesTheOpenChildGridsFirst)
{
    auto *switcher = Window->FindComponent<TControl>(QStringLiteral("iHideUnhide"));
    ASSERT_NE(switcher, nullptr) << "the sub-table's child grid is under the result";
    EXPECT_NE(Window->FindComponent(QStringLiteral("DynamicGRD9700")), nullptr);
    // The minder's handler opens and closes the area; here it notes how
    // many rows were asked for when it ran.
    QList<int> asked;
    // The tag of the image tells whether the child grids are open: 1 open, 0 closed. The handler
    // turns it round, as the search looks at it to decide whether there is anything to close.
    Handlers.OnHideChildGrids = [&](TComponent *sender) {
        auto *image = dynamic_cast<TControl *>(sender);
        ASSERT_NE(image, nullptr);
        asked << int(Requests("GetTableData").size());
        image->SetTag(image->Tag() ? 0 : 1);
    };
    switcher->OnClick(switcher);
    ASSERT_EQ(switcher->Tag(), 1);
    // The opening click was noted as well and is removed, so that the list holds just what the
    // search causes.
    asked.clear();
    Search(QStringLiteral("Склад"));
    // One entry means that the handler ran once, and its value 0 means that no table had been
    // requested by then. The request itself follows and is counted below.
    EXPECT_EQ(asked, QList<int>{0}) << "closed before the search was sent";
    EXPECT_EQ(switcher->Tag(), 0);
    EXPECT_EQ(Requests("GetTableData").size(), 1);

    // Closed grids stay closed.
    asked.clear();
    // With the tag at 0 the search must leave the handler alone. Calling it here would turn the
    // tag round and open the grids.
    Search(QStringLiteral("офис"));
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
} // namespace vorn::test

namespace vorn::test {
namespace {

// The condition editors name the module's edit style controller; the
// switches and yes/no boxes have none.
TEST_F(SearchWindow, ConditionEditorsShareTheModulesEditStyle)
{
    TForm *window = ShowEmbedded(NewSelector());
    ASSERT_NE(window, nullptr);
    int styled = 0;
    for (const TComponent *component : window->Components()) {
        const auto *edit = dynamic_cast<const TcxCustomEdit *>(component);
        if (!edit)
            continue;
        const QString name = component->Name();
        // A check box is an editor too and would pass the cast above, so it has to be sorted out
        // before the general rule is applied.
        if (dynamic_cast<const TcxCheckBox *>(component)) {
            EXPECT_EQ(edit->StyleController, nullptr) << name.toStdString();
            continue;
        }
        EXPECT_EQ(edit->StyleController, Module.sc) << name.toStdString();
        ++styled;
    }
    EXPECT_NE(window->FindComponent(QStringLiteral("bdtLinkSearch")), nullptr);
    // The count makes sure that the loop really met the condition editors of both pages; with none
    // found, the checks inside it would pass unseen.
    EXPECT_GT(styled, 40);
}

} // namespace
} // namespace vorn::test

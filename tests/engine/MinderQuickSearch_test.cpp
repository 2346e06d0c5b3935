// Link edits of a contract form over Ice against the test server: choosing a
// client in its list window, the quick search of typed words with its
// drop-down, the add menu and the new client made from typed words, leaving
// an edit with words and no client, clearing a chosen link, and the lookup
// link button.
#include "Minder.h"
#include "RecordFormTest.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "Grid.h"
#include "Journal.h"
#include "LoadedModuleTest.h"
#include "LookupComboBox.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTest>

namespace vorn::test {
namespace {

// Exercises the link edits of an unsaved contract form, with a test server answering the requests
// and a recording port taking the menus, boxes and beeps. The fixture opens the contract and finds
// its minder, then empties the journal and the list of calls, so each test sees just what its own
// steps caused. A test puts words into an edit or presses a button, lets the minder search, and
// compares three things: the request sent, what was shown, and the key and text the edit ends up
// with. The key is read through the contract's minder, where 0 means that no record is linked.
constexpr double Contracts = 30;
const QString NoRights = QStringLiteral("Нет прав на выполнение данного действия");

class ContractLinks : public TRecordFormTest {
protected:
    // The layout is set here and not in SetUp, because the constructor runs before the base's
    // SetUp.
    ContractLinks()
    {
        Setup.WorkTop = 0;
        Setup.FramesPanel = true;
    }
    // Order matters: log on, open the contract, find its minder, activate the window, and clear
    // the records last. Clearing earlier would leave requests made while opening the form among
    // those the tests look at.
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // User 7 may create contracts and view and create clients.
        LogOnAs(7);
        // A fatal failure inside a called function ends only that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        Open(Contracts, 0);
        Contract = FormNamed(QStringLiteral("frmCONTRACTS0"));
        ASSERT_NE(Contract, nullptr);
        Minder = Contract->FindComponent<TMinder>(QStringLiteral("Minder"));
        ASSERT_NE(Minder, nullptr);
        Main.activateWindow();
        // The tests that set the focus or send keys need an active window, and activation may
        // arrive only after some turns of the event loop.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
        FServer.ClearJournal();
        FPort.ClearCalls();
    }

    // A form by the start of its name: a new record's form name goes on
    // with the context it was opened in.
    TForm *FormNamed(const QString &name) const
    {
        // The first form whose name starts with the text wins, so a short name can catch more than
        // intended: "frmCLIENTS1" would also match "frmCLIENTS10".
        for (TForm *form : Forms())
            if (form->Name().startsWith(name))
                return form;
        return nullptr;
    }
    TcxButtonEdit *Edit(const char *name) const
    {
        return Contract->FindComponent<TcxButtonEdit>(QLatin1String(name));
    }
    // The quick search's drop-down: the one top-level window of that name.
    static TForm *DropDown()
    {
        // The drop-down is a window of its own and not a child of the contract, hence the search
        // over the application's top-level widgets. A hidden one is passed over, so a window that
        // is closed but not yet destroyed counts as gone.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TForm *>(widget);
                form && form->Name() == QLatin1String("frmQuickSearch") && form->isVisible())
                return form;
        return nullptr;
    }
    QString Sent(const char *operation, const char *parameter) const
    {
        const QList<QJsonObject> requests = Requests(QLatin1String(operation));
        return requests.isEmpty() ? QStringLiteral("<none>")
                                  : JournalParameter(requests.last(), QLatin1String(parameter)).toString();
    }
    // Gives one string per menu shown, its items joined by "|", so a menu of two items is still a
    // list of size 1.
    QStringList Popups() const
    {
        QStringList captions;
        for (const TUiCall &call : FPort.Calls(TUiCallKind::PopupMenu))
            captions << call.Answer.join(u'|');
        return captions;
    }
    // Chooses a row of a list window (by its key) and presses its choice
    // button.
    static std::function<void(TModalForm &)> ChooseRow(double key)
    {
        // The key is captured by value because the handler runs after this function has returned.
        // Locate makes the wanted row current before the button is clicked; a key that is not
        // found is reported, yet the click still follows.
        return [key](TModalForm &window) {
            auto *grid = window.findChild<TcxGrid *>();
            ASSERT_NE(grid, nullptr) << "a list window";
            TdxMemData *rows = grid->Views(0)->DataController().DataSet();
            ASSERT_NE(rows, nullptr);
            EXPECT_TRUE(rows->Locate(grid->Views(0)->DataController().KeyFieldNames(), key)) << key;
            auto *ok = window.FindComponent<TControl>(QStringLiteral("btnOk"));
            ASSERT_NE(ok, nullptr);
            ok->Click();
        };
    }

    // Both pointers are null until SetUp fills them, and are good only while the contract form
    // lives.
    TForm *Contract = nullptr;
    TMinder *Minder = nullptr; // owned by the contract form
};

TEST_F(ContractLinks, TheChooserFillsTheKeyAndTheTextAndDeleteClearsThem)
{
    // The previous contract is chosen from the list of contracts (the
    // client, of link class 3, in the search window).
    TcxButtonEdit *client = Edit("bdtPREVIOUS_CONTRACT_ID");
    ASSERT_NE(client, nullptr);
    WithModal<TModalForm>(
        "list of contracts", [&] { client->Properties()->OnButtonClick(client, 0); }, ChooseRow(2));
    EXPECT_EQ(Sent("GetTableData", "Search_In_Table_ID"), QStringLiteral("30"));
    EXPECT_EQ(Minder->GetButtonEditKey(client), 2);
    EXPECT_TRUE(client->Text().contains(QStringLiteral("1002"))) << client->Text().toStdString();
    EXPECT_TRUE(client->Properties()->ReadOnly());

    // The key press is sent to the edit holding the focus. Delete has to undo all three effects of
    // the choice: the key, the text and the lock on typing.
    client->SetFocus();
    QTest::keyClick(client, Qt::Key_Delete);
    EXPECT_EQ(Minder->GetButtonEditKey(client), 0);
    EXPECT_TRUE(client->Text().isEmpty());
    EXPECT_FALSE(client->Properties()->ReadOnly());
}

TEST_F(ContractLinks, ShortWordsGoWithABlankWhichTheEditGivesUpWhenTheDropDownCloses)
{
    TcxButtonEdit *client = Edit("bdtCLIENT_ID");
    client->SetText(QStringLiteral("ов"));
    Minder->ForTests().QuickSearch(client);
    // Two letters go out with a blank added, "ов" as "ов ", while the six letters of "Петров" in
    // the next test go out unchanged.
    EXPECT_EQ(Sent("GetQuickSearchResult", "Search_String"), QStringLiteral("ов "));
    EXPECT_EQ(Sent("GetQuickSearchResult", "Search_In_Table_ID"), QStringLiteral("10"));
    TForm *dropDown = DropDown();
    ASSERT_NE(dropDown, nullptr);
    EXPECT_GE(dropDown->Width(), 400) << "however narrow the edit";
    auto *grid = dropDown->FindComponent<TcxGrid>(QStringLiteral("grdFindedValues"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Views(0)->Name(), QStringLiteral("viwFindedValues"));
    EXPECT_EQ(grid->Views(0)->DataController().DataSet()->RecordCount(), 2) << "Иванов and Петров";

    // Calls the closing step directly, without depending on the window system to deactivate the
    // drop-down. The blank must not stay behind in the edit, so the text is compared whole.
    Minder->ForTests().QuickSearchClose(dropDown); // its deactivation
    QApplication::processEvents();
    EXPECT_EQ(client->Text(), QStringLiteral("ов"));
    EXPECT_EQ(DropDown(), nullptr);
}

TEST_F(ContractLinks, EnterInTheDropDownTakesTheRowAndEscapeTakesNone)
{
    TcxButtonEdit *client = Edit("bdtCLIENT_ID");
    client->SetText(QStringLiteral("Петров"));
    Minder->ForTests().QuickSearch(client);
    EXPECT_EQ(Sent("GetQuickSearchResult", "Search_String"), QStringLiteral("Петров"));
    TForm *dropDown = DropDown();
    ASSERT_NE(dropDown, nullptr);
    TcxGridDBTableView *view = dropDown->FindComponent<TcxGrid>(QStringLiteral("grdFindedValues"))->Views(0);
    std::uint16_t key = VK_RETURN;
    // The view's key handler is called directly, so the grid needs no focus. Events are run before
    // the result is checked, so that work posted by the handler is done.
    view->OnKeyDown(view, key, 0);
    QApplication::processEvents();
    EXPECT_EQ(Minder->GetButtonEditKey(client), 2);
    EXPECT_TRUE(client->Text().contains(QStringLiteral("Петров"))) << client->Text().toStdString();
    EXPECT_EQ(DropDown(), nullptr);

    // Taking Петров locked the edit, so it is unlocked before new words are put in. Escape then
    // leaves neither the earlier key 2 nor the words "Иван": the key is 0 and the text empty.
    client->Properties()->SetReadOnly(false);
    client->SetText(QStringLiteral("Иван"));
    Minder->ForTests().QuickSearch(client);
    // The second search has its own window, so the drop-down and its view are looked up anew.
    dropDown = DropDown();
    ASSERT_NE(dropDown, nullptr);
    view = dropDown->FindComponent<TcxGrid>(QStringLiteral("grdFindedValues"))->Views(0);
    key = VK_ESCAPE;
    view->OnKeyDown(view, key, 0);
    QApplication::processEvents();
    EXPECT_EQ(Minder->GetButtonEditKey(client), 0);
    EXPECT_TRUE(client->Text().isEmpty());
    EXPECT_EQ(DropDown(), nullptr);
}

TEST_F(ContractLinks, NoMatchInAShortReferenceBookShowsNothingElsewhereTheAddMenu)
{
    TcxButtonEdit *agent = Edit("bdtAGENT_ID"); // AGENTS: a reference book of type 1
    ASSERT_NE(agent, nullptr);
    agent->SetText(QStringLiteral("Нет такого"));
    Minder->ForTests().QuickSearch(agent);
    EXPECT_EQ(Sent("GetQuickSearchResult", "Search_In_Table_ID"), QStringLiteral("50"));
    EXPECT_EQ(DropDown(), nullptr);
    // Must come before the search in clients, since the recorded menus add up over the test.
    EXPECT_TRUE(Popups().isEmpty());

    TcxButtonEdit *client = Edit("bdtCLIENT_ID");
    client->SetText(QStringLiteral("Нет такого"));
    Minder->ForTests().QuickSearch(client);
    EXPECT_EQ(DropDown(), nullptr);
    EXPECT_EQ(Popups(), QStringList{QStringLiteral("Добавить|Отмена")});
}

TEST_F(ContractLinks, TwoWordsWithoutAMatchMakeANewClientSplitOverItsPreviewFields)
{
    TcxButtonEdit *client = Edit("bdtCLIENT_ID");
    client->SetText(QStringLiteral("Сергеев Олег"));
    // The answer is set before the search because the menu comes up during it.
    FPort.AnswerPopupMenu(QStringLiteral("Добавить"));
    Minder->ForTests().QuickSearch(client);
    TForm *newClient = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(newClient, nullptr);
    auto *name = newClient->FindComponent<TControl>(QStringLiteral("edtNAME"));
    auto *firstName = newClient->FindComponent<TControl>(QStringLiteral("edtFIRST_NAME"));
    ASSERT_TRUE(name && firstName);
    // The words are split at the blank: "Сергеев" goes to NAME and "Олег" to FIRST_NAME.
    EXPECT_EQ(name->Text(), QStringLiteral("Сергеев"));
    EXPECT_EQ(firstName->Text(), QStringLiteral("Олег"));
    auto *clientMinder = newClient->FindComponent<TMinder>(QStringLiteral("Minder"));
    ASSERT_NE(clientMinder, nullptr);
    // The new form's minder remembers the edit it was called from, which is how its save finds
    // where to put the key.
    EXPECT_EQ(clientMinder->ForTests().Caller().CallingEdit, client);

    // Its save hands the record, under the server's key, back into the
    // contract's edit.
    ASSERT_TRUE(clientMinder->Save());
    EXPECT_GT(clientMinder->ForTests().Record().RecordKey, 0);
    // The record opened without a key and gets one above 0 by saving; the contract's edit must
    // hold that same key. Its text is now "Сергеев" alone, not the two words typed.
    EXPECT_EQ(Minder->GetButtonEditKey(client), clientMinder->ForTests().Record().RecordKey);
    EXPECT_EQ(client->Text(), QStringLiteral("Сергеев"));
    EXPECT_TRUE(client->Properties()->ReadOnly());
}

TEST_F(ContractLinks, LeavingAnEditWithWordsAndNoClientSearchesThem)
{
    TcxButtonEdit *client = Edit("bdtCLIENT_ID");
    client->SetFocus();
    client->SetText(QStringLiteral("Нет такого"));
    auto *notes = Contract->FindComponent<TControl>(QStringLiteral("memNOTES"));
    ASSERT_NE(notes, nullptr);
    // Moving the focus is the only trigger here: QuickSearch is not called by the test, so the
    // request below shows that leaving the edit started it.
    notes->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(Sent("GetQuickSearchResult", "Search_String"), QStringLiteral("Нет такого"));
    EXPECT_EQ(Popups().size(), 1) << "no match in clients: the add menu";
}

TEST_F(ContractLinks, TheLookupLinkButtonOpensTheChosenRecordAndWithoutOneNothing)
{
    auto *region = Contract->FindComponent<TcxLookupComboBox>(QStringLiteral("dleREGION_ID"));
    auto *open = Contract->FindComponent<TControl>(QStringLiteral("dleREGION_ID_btnLookupLink"));
    ASSERT_TRUE(region && open);
    open->Click();
    // Checks calls of every kind, which works only because SetUp cleared them.
    EXPECT_TRUE(FPort.Calls().isEmpty()) << "nothing chosen: no beep, nothing opened";
    region->SetEditValue(1.0);
    open->Click();
    // Region 1 is opened for user 7, whose roles do not cover regions.
    const QList<TUiCall> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    // The refusal shows that the click got as far as opening the record, unlike the first click,
    // which left no call at all.
    EXPECT_EQ(boxes[0].Text, NoRights);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::Beep).isEmpty());
}

TEST_F(ContractLinks, PictureOfTheContractWithEveryLinkKindAndTheDropDownOpen)
{
    TcxButtonEdit *client = Edit("bdtCLIENT_ID");
    client->SetText(QStringLiteral("Иван"));
    Minder->ForTests().QuickSearch(client);
    TForm *dropDown = DropDown();
    ASSERT_NE(dropDown, nullptr);
    QApplication::processEvents();
    for (const char *name : {"dleREGION_ID", "dleBRANCH_ID", "dleBENEFICIARY_ID", "bdtPREVIOUS_CONTRACT_ID",
                             "bdtCLIENT_ID", "bdtAGENT_ID", "pnlDynamicLinkOBJECT_ID", "lMAIN_RISK_ID"})
        EXPECT_NE(Contract->FindComponent(QLatin1String(name)), nullptr) << name;
    // The grid's top equals the button's height, so the button takes the strip from 0 down and the
    // matches start right below it.
    EXPECT_EQ(dropDown->FindComponent<TControl>(QStringLiteral("grdFindedValues"))->Top(),
              dropDown->FindComponent<TControl>(QStringLiteral("btnbdtCLIENT_ID"))->Height())
        << "the more-actions button above the matches";
    QPixmap picture = Main.grab();
    QPainter painter(&picture);
    // Grabbing the main window leaves out the drop-down, a separate window, so it is painted in at
    // its screen position converted to the main window's coordinates.
    painter.drawPixmap(Main.mapFromGlobal(dropDown->mapToGlobal(QPoint(0, 0))), dropDown->grab());
    // Painting is ended before the picture is saved, as the painter must let go of the pixmap
    // first.
    painter.end();
    const QString file = TestOutputFolder() + "/contract-links-quick-search.png";
    ASSERT_TRUE(picture.save(file));
    EXPECT_GT(QFile(file).size(), 1000);
}

} // namespace
} // namespace vorn::test

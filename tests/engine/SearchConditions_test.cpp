// The conditions a search window keeps in the settings: a window of
// CONTRACTS with a condition of every control kind on both pages, saved,
// restored into a window built again, and filled and locked by presets.
#include "SearchConditions.h"

#include "CxEditors.h"
#include "DataFormEngine.h"
#include "DataSource.h"
#include "DescriptionFixture.h"
#include "Form.h"
#include "IniFile.h"
#include "LookupComboBox.h"
#include "Packer.h"
#include "Printers.h"
#include "StdControls.h"

#include <QTemporaryDir>

#include <cmath>

using namespace vorn;
using namespace vorn::test;

namespace {

// The search window as the condition panels name its controls.
struct TSearchWindow {
    // Every control is created with the form as its owner and looked up later by name, so the
    // prefix and suffix of each name matter as much as the control's class. The lookup source
    // keeps a pointer to clients, which therefore has to outlive the window.
    explicit TSearchWindow(TdxMemData &clients)
    {
        // The bottom panel's share is taken of this height, so the 350 and 120 expected in
        // TheBottomPanelTakesItsStoredShare hold only while it is 600.
        Form.SetHeight(600);
        // The hook tells the save and the restore which table the window searches. With TableID 30
        // the conditions go to the CONTRACTS section; the last test puts 999 here and nothing is
        // written.
        auto *hook = new THookData(&Form);
        hook->SetName(HookDataName);
        hook->TableID = 30;
        Pages = new TcxPageControl(&Form);
        Pages->SetName("SearchPageControl");
        Pages->SetParent(&Form);
        for (const char *name : {"SimpleTabSheet", "StandartTabSheet"}) {
            auto *page = new TcxTabSheet(&Form);
            page->SetName(name);
            page->SetPageControl(Pages);
        }
        // Has to come after the loop, because it picks the second sheet by index. Tests thus start
        // with the standard page in front and call Simple() when they need the other one.
        Standard();
        Add<TcxCheckBox>("Enabled_NUMBER");
        Add<TcxComboBox>("pkeNUMBER")->Properties()->SetItems({"равно", "содержит", "начинается с"});
        Add<TcxTextEdit>("edtNUMBER");
        Add<TcxCheckBox>("Enabled_NOTES_Simple");
        Add<TcxComboBox>("pkeNOTES_Simple")->Properties()->SetItems({"равно", "содержит"});
        Add<TcxTextEdit>("edtNOTES_Simple");
        Add<TcxCheckBox>("Enabled_SIGNED_AT");
        Add<TcxComboBox>("pkeSIGNED_AT")->Properties()->SetItems({"равно", "между"});
        Add<TcxDateEdit>("dtiSIGNED_AT_Search");
        Add<TcxDateEdit>("dtiSIGNED_AT_Beg");
        Add<TcxDateEdit>("dtiSIGNED_AT_End");
        Add<TcxCheckBox>("Enabled_SIGNED_AT_Simple");
        Add<TcxDateEdit>("dtiSIGNED_AT_Search_Simple");
        Add<TcxCheckBox>("Enabled_PREMIUM");
        Add<TcxCurrencyEdit>("curPREMIUM_Beg");
        Add<TcxCurrencyEdit>("curPREMIUM_End");
        Add<TcxCheckBox>("Enabled_BRANCH_ID");
        Add<TcxSpinEdit>("spnBRANCH_ID_Search")->Properties()->SetMaxValue(1000000);
        Add<TcxCheckBox>("Enabled_AGENT_ID");
        Add<TcxButtonEdit>("bdtAGENT_ID");
        Add<TcxCheckBox>("Enabled_CLIENT_ID");
        auto *list = Add<TcxLookupComboBox>("dleCLIENT_ID");
        auto *source = new TDataSource(&Form);
        source->SetDataSet(&clients);
        list->Properties()->SetKeyFieldNames("CLIENT_ID");
        list->Properties()->SetListFieldNames("NAME");
        list->Properties()->SetListSource(source);
        Add<TcxCheckBox>("Enabled_REGION_ID");
        // Unlike CLIENT_ID, this drop-down gets no list source, so it has no first entry to fall
        // back on and its key stays 0.
        Add<TcxLookupComboBox>("dleREGION_ID");
        Bottom = Add<TPanel>("pnlBottom");
        // Also the starting point when no share is stored: the restore then reads this 200 as a
        // percentage.
        Bottom->SetHeight(200);
    }

    // The form is both owner and parent, so callers must not delete the returned pointer. Controls
    // do not sit on the tab sheets; only the _Simple suffix of a name ties a condition to the
    // simple page.
    template <class T> T *Add(const char *name)
    {
        auto *control = new T(&Form);
        control->SetName(name);
        control->SetParent(&Form);
        return control;
    }
    // Throws on a name that is not found, so a misspelt control fails the test with its name in
    // the message instead of a null dereference.
    template <class T> T &Get(const char *name)
    {
        auto *control = Form.FindComponent<T>(name);
        if (!control)
            throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }
    void Check(const char *field, bool on = true)
    {
        // The joined string is a temporary that lives until the end of the whole statement, so
        // c_str() stays valid during the lookup.
        Get<TcxCheckBox>((std::string("Enabled_") + field).c_str()).SetChecked(on);
    }
    // Indexes follow the order in which the constructor attaches the sheets: 0 is SimpleTabSheet,
    // 1 is StandartTabSheet.
    void Simple() { Pages->SetActivePage(Pages->Pages(0)); }
    void Standard() { Pages->SetActivePage(Pages->Pages(1)); }

    TForm Form;
    TcxPageControl *Pages = nullptr;
    TPanel *Bottom = nullptr;
    // Holds the keys behind the button editors, which show only text. Saving reads the key from
    // here and restoring adds an entry, so the list must travel with its own window.
    TButtonEditLinks Links;
};

class SearchConditions : public TDescriptionTest {
protected:
    void SetUp() override
    {
        // The order matters: fields are created before the data set is opened, rows are added once
        // it is open, and the window comes last because its drop-down lists these rows. Key 7
        // comes first, so it is what a required drop-down shows by default.
        TDescriptionTest::SetUp();
        Clients.CreateField("CLIENT_ID", ftFloat);
        Clients.CreateField("NAME", ftString, 40);
        Clients.Open();
        Clients.AppendRecord({7, "Иванов"});
        Clients.AppendRecord({8, "Петров"});
        Window = std::make_unique<TSearchWindow>(Clients);
    }

    // The directory is new for each test, so no file exists here until a test saves or calls
    // UpdateFile.
    QString IniPath() const { return Dir.filePath("vorn.ini"); }
    // The section of CONTRACTS as key=value lines, in file order.
    QStringList Section(const TMemIniFile &ini) const
    {
        QStringList lines;
        for (const QString &key : ini.ReadSection("CONTRACTS"))
            lines << key + "=" + ini.ReadString("CONTRACTS", key, "");
        return lines;
    }
    // No UpdateFile follows, because SaveSearchConditions writes the file itself; the tests open
    // the path again straight afterwards and find the values.
    void Save(TMemIniFile &ini) { SaveSearchConditions(Window->Form, Window->Links, ini); }
    // A window built again and restored from the file, with the preset.
    std::unique_ptr<TSearchWindow> Restored(const QByteArray &preset = {})
    {
        auto window = std::make_unique<TSearchWindow>(Clients);
        // Reads the file afresh from disk, so a test that writes keys by hand must call UpdateFile
        // first or the new window will not see them.
        LoadSearchConditions(window->Form, preset, window->Links, TMemIniFile(IniPath()));
        return window;
    }
    // Fills every condition of the standard page.
    void TypeEverything()
    {
        TSearchWindow &w = *Window;
        // REGION_ID is left out, so one drop-down stays unchecked and empty beside the filled
        // ones.
        for (const char *field : {"NUMBER", "SIGNED_AT", "PREMIUM", "BRANCH_ID", "AGENT_ID", "CLIENT_ID"})
            w.Check(field);
        w.Get<TcxComboBox>("pkeNUMBER").SetItemIndex(2);
        w.Get<TcxComboBox>("pkeSIGNED_AT").SetItemIndex(1);
        w.Get<TcxTextEdit>("edtNUMBER").SetText("П-12");
        // The fraction is there on purpose: the saved and restored value is expected to be 45123,
        // without the time of day.
        w.Get<TcxDateEdit>("dtiSIGNED_AT_Beg").SetDate(45123.75);
        w.Get<TcxCurrencyEdit>("curPREMIUM_Beg").SetValue(12.75);
        w.Get<TcxCurrencyEdit>("curPREMIUM_End").SetValue(-3.9);
        w.Get<TcxSpinEdit>("spnBRANCH_ID_Search").SetValue(42);
        auto &agent = w.Get<TcxButtonEdit>("bdtAGENT_ID");
        agent.SetText("Агентство «Север»");
        // The editor holds the name and the link holds the key. Saving joins them: IDValue=15
        // comes from the link, TextValue from the editor.
        auto link = std::make_unique<TCreatedButtonEditLink>();
        link->Edit = &agent;
        link->Key = 15;
        link->LinkClass = 1;
        w.Links.push_back(std::move(link));
        // The second row is chosen, not the first, so a restore that merely fell back to the first
        // entry would give 7 and be noticed.
        w.Get<TcxLookupComboBox>("dleCLIENT_ID").SetEditValue(8.0);
    }

    QTemporaryDir Dir;
    // Declared before Window so that it is destroyed after it; the window's lookup source points
    // at this data set.
    TdxMemData Clients;
    std::unique_ptr<TSearchWindow> Window;
};

TEST_F(SearchConditions, SavesEveryKindOfConditionOfTheTable)
{
    TypeEverything();
    // This condition stays unchecked, which shows that its comparison is saved all the same.
    Window->Get<TcxComboBox>("pkeNOTES_Simple").SetItemIndex(1);
    // Locks the box by hand in the way a preset does. Only the Checked key is skipped for it; the
    // ID and text are still written.
    Window->Get<TcxCheckBox>("Enabled_REGION_ID").Properties()->SetReadOnly(true);
    TMemIniFile ini(IniPath());
    Save(ini);
    // Compares what reached the disk, not what the first object holds in memory. Date editors left
    // empty are written as -700000 and come back as NullDate. SIGNED_AT_Simple has no SearchValue
    // line because the standard page is in front.
    EXPECT_EQ(Section(TMemIniFile(IniPath())).join(u'\n').toStdString(),
              (QStringList{
                   "NUMBER.Checked=1",
                   "NUMBER.SearchType=2", // a text condition keeps its kind too
                   "NUMBER.Value=П-12",
                   "NOTES_Simple.Checked=0",
                   "NOTES_Simple.SearchType=1",
                   "NOTES_Simple.Value=",
                   "SIGNED_AT.Checked=1",
                   "SIGNED_AT.SearchType=1",
                   "SIGNED_AT.SearchValue=-700000",
                   "SIGNED_AT.BegValue=45123", // the editor holds whole days
                   "SIGNED_AT.EndValue=-700000",
                   "SIGNED_AT_Simple.Checked=0",
                   "PREMIUM.Checked=1",
                   "PREMIUM.BegValue=12.75",
                   "PREMIUM.EndValue=-3.9",
                   "BRANCH_ID.Checked=1",
                   "BRANCH_ID.SearchValue=42",
                   "AGENT_ID.Checked=1",
                   "AGENT_ID.IDValue=15",
                   "AGENT_ID.TextValue=Агентство «Север»",
                   "AGENT_ID.TableIDValue=0",
                   "CLIENT_ID.Checked=1",
                   "CLIENT_ID.IDValue=8",
                   "CLIENT_ID.TextValue=Петров",
                   "REGION_ID.IDValue=0", // its locked box is not written
                   "REGION_ID.TextValue=",
               })
                  .join(u'\n')
                  .toStdString());
}

TEST_F(SearchConditions, TheSimplePagesRangeEditorsAreSavedOnlyWhileItIsInFront)
{
    // The two dates differ by one day so that a mix-up between the pages' editors would show.
    Window->Get<TcxDateEdit>("dtiSIGNED_AT_Search_Simple").SetDate(45000);
    Window->Get<TcxDateEdit>("dtiSIGNED_AT_Search").SetDate(45001);
    TMemIniFile ini(IniPath());
    Save(ini);
    EXPECT_FALSE(ini.ValueExists("CONTRACTS", "SIGNED_AT_Simple.SearchValue"));
    Window->Simple();
    Save(ini);
    EXPECT_EQ(ini.ReadString("CONTRACTS", "SIGNED_AT_Simple.SearchValue", ""), "45000");
    EXPECT_EQ(ini.ReadString("CONTRACTS", "SIGNED_AT.SearchValue", ""), "45001");
}

TEST_F(SearchConditions, RestoringRebuildsTheSameWindow)
{
    TypeEverything();
    TMemIniFile ini(IniPath());
    Save(ini);
    const auto w = Restored();
    EXPECT_TRUE(w->Get<TcxCheckBox>("Enabled_NUMBER").Checked());
    EXPECT_FALSE(w->Get<TcxCheckBox>("Enabled_REGION_ID").Checked());
    EXPECT_EQ(w->Get<TcxComboBox>("pkeSIGNED_AT").ItemIndex(), 1);
    EXPECT_EQ(w->Get<TcxTextEdit>("edtNUMBER").Text(), "П-12");
    EXPECT_EQ(w->Get<TcxDateEdit>("dtiSIGNED_AT_Beg").Date(), 45123); // whole days
    EXPECT_EQ(w->Get<TcxDateEdit>("dtiSIGNED_AT_Search").Date(), NullDate);
    EXPECT_DOUBLE_EQ(w->Get<TcxCurrencyEdit>("curPREMIUM_Beg").Value(), 12.75);
    EXPECT_DOUBLE_EQ(w->Get<TcxCurrencyEdit>("curPREMIUM_End").Value(), -3.9);
    EXPECT_EQ(w->Get<TcxSpinEdit>("spnBRANCH_ID_Search").Value(), 42);
    auto &agent = w->Get<TcxButtonEdit>("bdtAGENT_ID");
    EXPECT_EQ(agent.Text(), "Агентство «Север»");
    // The text of a linked editor stands for a key, so after a restore it can't be typed over,
    // unlike the plain text condition checked at the end.
    EXPECT_TRUE(agent.Properties()->ReadOnly());
    EXPECT_TRUE(agent.Properties()->HideCursor());
    // ASSERT rather than EXPECT, since front() on an empty list is undefined behaviour.
    ASSERT_EQ(w->Links.size(), 1u);
    EXPECT_EQ(w->Links.front()->Key, 15);
    // The class set to 1 before saving does not come back: no key in the section carries it, so a
    // restored link has -1.
    EXPECT_EQ(w->Links.front()->LinkClass, -1);
    EXPECT_EQ(w->Get<TcxLookupComboBox>("dleCLIENT_ID").EditValue().toDouble(), 8);
    // Restoring locks nothing that the person may change.
    EXPECT_FALSE(w->Get<TcxTextEdit>("edtNUMBER").Properties()->ReadOnly());
}

TEST_F(SearchConditions, AnUncheckedConditionGetsNoValueButItsComparison)
{
    TMemIniFile ini(IniPath());
    // The value П-1 must not appear in the editor while the box is off, but comparison 2 must.
    ini.WriteString("CONTRACTS", "NUMBER.Checked", "0");
    ini.WriteString("CONTRACTS", "NUMBER.SearchType", "2");
    ini.WriteString("CONTRACTS", "NUMBER.Value", "П-1");
    ini.WriteString("CONTRACTS", "PREMIUM.Checked", "1");
    ini.WriteString("CONTRACTS", "PREMIUM.BegValue", "12,5"); // written where "," separates
    ini.WriteString("CONTRACTS", "SIGNED_AT.Checked", "1");
    ini.WriteString("CONTRACTS", "SIGNED_AT.BegValue", "not a date");
    ini.WriteString("CONTRACTS", "CLIENT_ID.Checked", "1");
    // A key of 0 counts as no choice, so the drop-down goes to its first entry, 7, although the
    // condition is checked.
    ini.WriteString("CONTRACTS", "CLIENT_ID.IDValue", "0");
    ini.WriteString("CONTRACTS", "REGION_ID.Checked", "1");
    ini.UpdateFile();
    const auto w = Restored();
    EXPECT_EQ(w->Get<TcxComboBox>("pkeNUMBER").ItemIndex(), 2);
    EXPECT_EQ(w->Get<TcxTextEdit>("edtNUMBER").Text(), "");
    EXPECT_DOUBLE_EQ(w->Get<TcxCurrencyEdit>("curPREMIUM_Beg").Value(), 12.5);
    // A checked date whose text can't be read becomes today; floor drops the time of day, leaving
    // a whole day number.
    EXPECT_EQ(w->Get<TcxDateEdit>("dtiSIGNED_AT_Beg").Date(), std::floor(NowDays()));
    // A required drop-down shows its list's first entry; another stays empty.
    EXPECT_EQ(w->Get<TcxLookupComboBox>("dleCLIENT_ID").EditValue().toDouble(), 7);
    EXPECT_EQ(w->Get<TcxLookupComboBox>("dleREGION_ID").EditValue().toDouble(), 0);
}

// Builds a preset as packet text. The packer writes through the pointer into text, so text is
// declared first and outlives it, and GetPacket is called before text is returned.
QByteArray Preset(const std::function<void(TPacker &)> &fill)
{
    QByteArray text;
    TPacker packer(&text);
    fill(packer);
    packer.GetPacket();
    return text;
}

TEST_F(SearchConditions, APresetFillsAndLocksWhatItNames)
{
    // The file and the preset disagree on NUMBER, so the result shows which one wins. For AGENT_ID
    // and BRANCH_ID each side supplies only a part, and the window has to combine them.
    TMemIniFile ini(IniPath());
    ini.WriteString("CONTRACTS", "NUMBER.Checked", "1");
    ini.WriteString("CONTRACTS", "NUMBER.Value", "П-1");
    ini.WriteString("CONTRACTS", "AGENT_ID.Checked", "1");
    ini.WriteString("CONTRACTS", "AGENT_ID.IDValue", "15");
    ini.WriteString("CONTRACTS", "AGENT_ID.TextValue", "Север");
    ini.WriteString("CONTRACTS", "BRANCH_ID.Checked", "1");
    ini.UpdateFile();
    const auto w = Restored(Preset([](TPacker &p) {
        p.AddInteger("NUMBER.Checked", 0);
        p.AddString("NUMBER.Value", "");
        p.AddDouble("SIGNED_AT.BegValue", 45123.75);
        p.AddInteger("SIGNED_AT.Checked", 1);
        p.AddDouble("PREMIUM.EndValue", 99.5);
        p.AddInteger("PREMIUM.Checked", 1);
        p.AddString("AGENT_ID.IDValue", ""); // present but empty: the link stays open
        // The tick comes from the file and the value from the preset.
        p.AddInteger("BRANCH_ID.SearchValue", 5);
    }));
    auto &box = w->Get<TcxCheckBox>("Enabled_NUMBER");
    // The preset's 0 beats the 1 in the file, and its empty string beats П-1; both controls are
    // locked as well.
    EXPECT_FALSE(box.Checked());
    EXPECT_TRUE(box.Properties()->ReadOnly());
    auto &number = w->Get<TcxTextEdit>("edtNUMBER");
    EXPECT_EQ(number.Text(), "");
    EXPECT_TRUE(number.Properties()->ReadOnly());
    EXPECT_EQ(w->Get<TcxDateEdit>("dtiSIGNED_AT_Beg").Date(), 45123.75); // with its time
    EXPECT_TRUE(w->Get<TcxDateEdit>("dtiSIGNED_AT_Beg").Properties()->ReadOnly());
    EXPECT_DOUBLE_EQ(w->Get<TcxCurrencyEdit>("curPREMIUM_End").Value(), 99.5);
    EXPECT_EQ(w->Get<TcxButtonEdit>("bdtAGENT_ID").Text(), "Север"); // from the file
    EXPECT_EQ(w->Get<TcxSpinEdit>("spnBRANCH_ID_Search").Value(), 5);
    // A preset for SIGNED_AT does not spill over to SIGNED_AT_Simple, which is a condition of its
    // own.
    EXPECT_FALSE(w->Get<TcxDateEdit>("dtiSIGNED_AT_Search_Simple").Properties()->ReadOnly());

    // The next save leaves the person's own state of the locked box alone.
    TMemIniFile again(IniPath());
    // The window shows the box unchecked by the preset, while the file still says 1. As the box is
    // read-only its Checked key is skipped, so the 1 survives.
    SaveSearchConditions(w->Form, w->Links, again);
    EXPECT_EQ(again.ReadString("CONTRACTS", "NUMBER.Checked", ""), "1");
}

TEST_F(SearchConditions, APresetThatIsNoPacketChangesNothing)
{
    // There is no settings file here either, so a lock could only come from the unreadable preset.
    const auto w = Restored("not a packet");
    EXPECT_FALSE(w->Get<TcxCheckBox>("Enabled_NUMBER").Properties()->ReadOnly());
}

// Window height and stored percentage go in; Height is the panel height expected.
struct TBottomCase {
    int Window;
    int Percent;
    int Height;
};

TEST(SearchBottomPanel, ClampsInOrder)
{
    // The figures fit three steps: at least 120, then at most the window less 250, then not below
    // 0. 10% of 600 is 60, raised to 120; 90% is 540, cut to 350; 50% of 200 is 100, raised to
    // 120, cut to -50 and set to 0. Swapping the first two steps would give 120 in that last case.
    for (const TBottomCase c :
         {TBottomCase{600, 10, 120}, TBottomCase{600, 90, 350}, TBottomCase{600, 200, 350},
          TBottomCase{1000, 50, 500}, TBottomCase{200, 50, 0}})
        EXPECT_EQ(SearchBottomPanelHeight(c.Window, c.Percent), c.Height) << c.Window << " " << c.Percent;
}

TEST_F(SearchConditions, TheBottomPanelTakesItsStoredShare)
{
    // 200% of 600 is 1200, cut to 350. The window is a temporary that lives to the end of the
    // statement, so its panel is still there when the height is read.
    EXPECT_EQ(Restored()->Bottom->Height(), 350); // none stored: the 200 pixels read as per cent
    TMemIniFile ini(IniPath());
    ini.WriteInteger("CONTRACTS", "pnlBottomPercentHeight", 10);
    ini.UpdateFile();
    EXPECT_EQ(Restored()->Bottom->Height(), 120);
}

TEST_F(SearchConditions, AWindowWithoutItsTableIsLeftAlone)
{
    // Set on the window already built, so the save has to look the table up at the time it is
    // called. The check is for no file at all, not for an empty section.
    Window->Form.FindComponent<THookData>(HookDataName)->TableID = 999;
    TMemIniFile ini(IniPath());
    Save(ini);
    EXPECT_FALSE(QFile::exists(IniPath()));
}

} // namespace

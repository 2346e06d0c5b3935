// The command texts system triggers send back: how a text splits into
// commands, what each command does on a small form, and what it tells the
// person when its parameters are wrong. The server's text is outside input:
// links open only as http and https addresses.
#include "SystemTriggerCommands.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "Form.h"
#include "FormCreatorXML.h"
#include "Grid.h"
#include "Journal.h"
#include "LoadedModuleTest.h"
#include "MemData.h"
#include "Minder.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace vorn;

namespace {

// Tests the command texts in three steps: value tables for the splitter and the link filter, whole
// texts run on a small hand-built form, and window-opening commands run against a test server. The
// form tests share one fixture whose scripted port records message boxes and shell opens. A test
// runs a text, then compares what the port, the grid's rows or the controls show. The database
// description and the report hook are installed through free functions, so the fixture clears both
// after each test.
constexpr double ItemsTable = 500;

// ITEMS (500) has its key field described, while LINES (501) only names its key. The list of
// references is empty, so the sub-table test supplies its reference through a module data set
// instead.
std::shared_ptr<TDBDescription> ItemsDescription()
{
    TTableInfo table;
    table.Table_ID = ItemsTable;
    table.Table_Name = QStringLiteral("ITEMS");
    table.Table_Caption = QStringLiteral("Предметы");
    table.Primary_Key_Field = QStringLiteral("ITEM_ID");
    TFldInfo key;
    key.Table_Field_ID = 5000;
    key.Table_ID = ItemsTable;
    key.Field_Name = QStringLiteral("ITEM_ID");
    key.Data_Type_ID = 6;
    key.Primary_Key_Bool = true;
    table.Fields.push_back(key);
    TTableInfo lines;
    lines.Table_ID = 501;
    lines.Table_Name = QStringLiteral("LINES");
    lines.Primary_Key_Field = QStringLiteral("LINE_ID");
    return std::make_shared<TDBDescription>(std::vector<TTableInfo>{table, lines},
                                            std::vector<TTableReference>{});
}

// Name becomes the suffix of the generated test's name, so it must be unique within the suite and
// hold only letters, digits and underscores.
struct TSplitCase {
    const char *Name;
    QString Text;
    QList<TSystemTriggerCommand> Commands;
};

class SplitCommands : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitCommands, IntoNamesAndParameters)
{
    const QList<TSystemTriggerCommand> commands = SplitSystemTriggerCommands(GetParam().Text);
    // Stops here on a wrong count, because the loop indexes the expected list with the actual
    // list's positions.
    ASSERT_EQ(commands.size(), GetParam().Commands.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].Name, GetParam().Commands[i].Name) << i;
        EXPECT_EQ(commands[i].Parameters, GetParam().Commands[i].Parameters) << i;
    }
}

// Names come back in capitals, parameters as written. "\r\n" counts as one separator, so
// "A\r\nB(1)\nC" gives three commands, whereas "A;;B" has an empty one in the middle. Blanks are
// trimmed around parameters but not before a name, which keeps " OPENLINK" distinct from
// "OPENLINK". After an opening parenthesis the last character is dropped without being looked at:
// "OPENLINK(a.ru/x" yields "a.ru/".
INSTANTIATE_TEST_SUITE_P(
    SystemTriggerCommands, SplitCommands,
    ::testing::Values(
        TSplitCase{"Empty", "", {}}, TSplitCase{"NameAlone", "REFRESHLIST", {{"REFRESHLIST", {}}}},
        TSplitCase{
            "LowerCaseNameParametersAsWritten", "openWindow(Clients, 5)", {{"OPENWINDOW", {"Clients", "5"}}}},
        TSplitCase{"EmptyParentheses", "HIDETRIGGER()", {{"HIDETRIGGER", {}}}},
        TSplitCase{"BlanksAroundParametersTrimmed",
                   "SHOWTRIGGER( 9001 ,\t9002 )",
                   {{"SHOWTRIGGER", {"9001", "9002"}}}},
        TSplitCase{"BlankAfterSemicolonStaysInTheName",
                   "REFRESHLIST; OPENLINK(x)",
                   {{"REFRESHLIST", {}}, {" OPENLINK", {"x"}}}},
        TSplitCase{"TwoSeparatorsMakeAnEmptyCommand", "A;;B", {{"A", {}}, {"", {}}, {"B", {}}}},
        TSplitCase{"ASeparatorAtTheEndAddsNone", "A;", {{"A", {}}}},
        TSplitCase{"LineBreaksSeparate", "A\r\nB(1)\nC", {{"A", {}}, {"B", {"1"}}, {"C", {}}}},
        TSplitCase{
            "CommasSplitEveryParameter", "PRINTFORM(7, a=1,b=2)", {{"PRINTFORM", {"7", "a=1", "b=2"}}}},
        TSplitCase{"AnOpenParenthesisAtTheEnd", "X(", {{"X", {}}}},
        TSplitCase{"TheLastCharacterIsCutWhateverItIs", "OPENLINK(a.ru/x", {{"OPENLINK", {"a.ru/"}}}}),
    [](const auto &info) { return std::string(info.param.Name); });

// An empty Address means the link is refused.
struct TLinkCase {
    const char *Name;
    QString Link;
    QString Address;
};

class LinkAddress : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(LinkAddress, IsHttpOrNothing)
{
    EXPECT_EQ(SystemTriggerLinkAddress(GetParam().Link), GetParam().Address);
}

INSTANTIATE_TEST_SUITE_P(
    SystemTriggerCommands, LinkAddress,
    ::testing::Values(TLinkCase{"NoSchemeGetsHttp", "www.example.org/a?b=1", "http://www.example.org/a?b=1"},
                      TLinkCase{"HostWithPortGetsHttp", "example.org:8080/x", "http://example.org:8080/x"},
                      TLinkCase{"HttpsInCapitalsUnchanged", "HTTPS://Example.org/", "HTTPS://Example.org/"},
                      TLinkCase{"Http", "http://example.org", "http://example.org"},
                      TLinkCase{"FileRefused", "file:///etc/passwd", ""},
                      TLinkCase{"FtpRefused", "ftp://example.org/f", ""},
                      TLinkCase{"ScriptRefused", "javascript:alert(1)", ""},
                      TLinkCase{"MailRefused", "mailto:a@example.org", ""},
                      TLinkCase{"NoHost", "http://", ""}, TLinkCase{"Empty", "  ", ""}),
    [](const auto &info) { return std::string(info.param.Name); });

// A form of ITEMS with its minder, hook data and a main grid over a data
// set; the form's "mdITEMS" is what a reload of ITEMS reads.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDBDescription(ItemsDescription());
        Form = std::make_unique<TForm>();
        Minder = new TMinder(Form.get());
        Form->InsertComponent(Minder);
        Minder->ForTests().Record().TableID = ItemsTable;
        Minder->Form = Form.get();
        auto *hook = new THookData(Form.get());
        // The refresh commands look the hook data up by this name on the sender's form; without it
        // they only report that it is missing.
        hook->SetName(HookDataName);
        hook->TableID = ItemsTable;
        Sender = new TcxButton(Form.get());
        // The number at the end is the trigger's ID: HIDETRIGGER(9001) acts on btnUserButton9001.
        Sender->SetName("btnUserButton9001");
        Sender->SetParent(Form.get());
        Rows.CreateField("ITEM_ID", ftFloat);
        Rows.Open();
        // The grid's data set starts with key 1 and the stored table holds 7 and 8, so the keys
        // alone tell whether a reload took place.
        Rows.AppendRecord({1});
        auto *stored = new TdxMemData(Form.get());
        stored->SetName("mdITEMS");
        stored->CreateField("ITEM_ID", ftFloat);
        stored->Open();
        stored->AppendRecord({7});
        stored->AppendRecord({8});
    }
    void TearDown() override
    {
        // The form must go first and explicitly. Rows and Source are declared after it and would
        // otherwise be destroyed before it, while the main grid's view still refers to them.
        Form.reset();
        SetDBDescription(nullptr);
        // A test's hook may capture that test's local variables by reference, so it must not stay
        // installed after the test. The message cases also count on there being no hook.
        SetGenerateReportHook({});
    }

    // Kept out of SetUp because one message case needs a form with neither a grid nor a tree. The
    // view reads Rows through Source, so Keys() shows what a refresh loaded.
    void AddMainGrid()
    {
        auto *grid = new TcxGrid(Form.get());
        grid->SetName("grdMain");
        grid->SetParent(Form.get());
        TcxGridDBTableView *view = grid->CreateView<TcxGridDBTableView>();
        grid->Levels()->Add()->SetGridView(view);
        Source.SetDataSet(&Rows);
        view->DataController().SetDataSource(&Source);
    }
    TcxButton *AddButton(const char *name)
    {
        auto *button = new TcxButton(Form.get());
        button->SetName(QLatin1String(name));
        button->SetParent(Form.get());
        return button;
    }
    // Sends the text as if the button for trigger 9001 had been pressed. Tests about a missing or
    // formless sender call the parser directly.
    void Run(const QString &text) { ParseSystemTriggerCommands(text, Minder, Sender); }
    // Gathers every recorded message box since the test began, so a later check in the same test
    // also sees earlier messages. An empty list means the commands ran silently.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TUiCall &call : Port.Calls(TUiCallKind::MessageBox))
            texts << call.Text;
        return texts;
    }
    // Returns the keys as text in row order, so a reload is checked for content and order in one
    // comparison.
    QStringList Keys() const
    {
        QStringList keys;
        for (int row = 0; row < Rows.RowCount(); ++row)
            keys << Rows.RowText(row, Rows.FieldByName(u"ITEM_ID"));
        return keys;
    }

    TScriptedUiPort Port;
    // Must follow Port: it is built on Port and, as members are destroyed in reverse order, ends
    // before it.
    TUiPortScope Scope{Port};
    std::unique_ptr<TForm> Form;
    TMinder *Minder = nullptr; // owned by the form
    TcxButton *Sender = nullptr;
    TdxMemData Rows;
    TDataSource Source;
};

// Messages is the complete expected list in order; an empty list requires silence.
struct TMessageCase {
    const char *Name;
    QString Text;
    QStringList Messages;
};

// Takes the parameter through WithParamInterface because Commands already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class CommandMessages : public Commands, public ::testing::WithParamInterface<TMessageCase> {};

// Each failing command is told, and the commands after it still run.
TEST_P(CommandMessages, TellThePerson)
{
    Run(GetParam().Text);
    EXPECT_EQ(Messages(), GetParam().Messages);
}

// In "HIDETRIGGER(1); HIDETRIGGER(2)" only the second command is reported, for the blank in its
// name; hiding a trigger that has neither button nor entry is silent. PRINTFORM(5, v) passes the
// parameter checks and is reported because no report hook is installed. OPENLINK;FOO expects two
// messages, which shows that the first failure does not end the run.
INSTANTIATE_TEST_SUITE_P(
    SystemTriggerCommands, CommandMessages,
    ::testing::Values(
        TMessageCase{"Unknown", "foo", {"Команда системного триггера 'FOO' не имеет обработки."}},
        TMessageCase{"BlankAfterSemicolon",
                     "HIDETRIGGER(1); HIDETRIGGER(2)",
                     {"Команда системного триггера ' HIDETRIGGER' не имеет обработки."}},
        TMessageCase{"RefreshList2Count",
                     "REFRESHLIST2",
                     {"Команда системного триггера 'REFRESHLIST2' должна содержать 1 входной параметр"}},
        TMessageCase{"OpenWindowCount",
                     "OPENWINDOW(ITEMS)",
                     {"Команда системного триггера 'OPENWINDOW' должна содержать два входных параметра."}},
        TMessageCase{"OpenWindowTable",
                     "OPENWINDOW(NOSUCH, 1)",
                     {"Не найдена таблица 'NOSUCH', указанная в первом параметре OPENWINDOW."}},
        TMessageCase{
            "OpenWindowNumber", "OPENWINDOW(ITEMS, x)", {"Второй параметр OPENWINDOW должен быть числом."}},
        TMessageCase{
            "OpenWindowContextCount",
            "OPENWINDOWCONTEXT(ITEMS, 1)",
            {"Команда системного триггера 'OPENWINDOWCONTEXT' должна содержать три входных параметра."}},
        TMessageCase{"OpenWindowContextTable",
                     "OPENWINDOWCONTEXT(NOSUCH, 1, c)",
                     {"Не найдена таблица 'NOSUCH', указанная в первом параметре OPENWINDOW."}},
        TMessageCase{"OpenWindowContextNumber",
                     "OPENWINDOWCONTEXT(ITEMS, x, c)",
                     {"Второй параметр OPENWINDOWCONTEXT должен быть числом."}},
        TMessageCase{"PrintFormCount",
                     "PRINTFORM(5)",
                     {"Команда системного триггера 'PRINTFORM' должна содержать два входных параметра."}},
        TMessageCase{"PrintFormNumber", "PRINTFORM(x, v)", {"Первый параметр PRINTFORM должен быть числом."}},
        TMessageCase{"PrintFormWithoutReportRun",
                     "PRINTFORM(5, v)",
                     {"Печать отчёта по команде системного триггера недоступна: отчёт 5 не сформирован."}},
        TMessageCase{"OpenLinkWithoutLinkThenTheNext",
                     "OPENLINK;FOO",
                     {"Команда системного триггера 'OPENLINK' должна содержать 1 входной параметр.",
                      "Команда системного триггера 'FOO' не имеет обработки."}},
        TMessageCase{"OpenLinkOtherScheme",
                     "OPENLINK(file:///etc/passwd)",
                     {"Ссылка 'file:///etc/passwd' не открыта: открываются только адреса http и https."}},
        TMessageCase{
            "ComponentsWithoutLayout", "HIDECOMPONENT(lblX)", {"Не найдена XML разметка для таблицы."}},
        TMessageCase{
            "RefreshWithoutGrid", "REFRESHLIST", {"На форме не найдены ни таблица, ни дерево записей."}},
        TMessageCase{"TriggersWithoutParameters", "HIDETRIGGER;SHOWTRIGGER()", {}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(Commands, RefreshNeedsASenderWithAFormThatHasHookData)
{
    ParseSystemTriggerCommands("REFRESHLIST", Minder, nullptr);
    // Has no owner or parent, so no form can be reached from it.
    TComponent orphan;
    ParseSystemTriggerCommands("REFRESHLIST2(ITEMS)", Minder, &orphan);
    delete Form->FindComponent(HookDataName);
    Run("REFRESHLIST");
    // Messages add up over the three runs, so this one comparison ties each missing piece to its
    // own message.
    EXPECT_EQ(Messages(),
              (QStringList{"Не найден отправитель команды.", "Не найдена форма отправителя команды.",
                           "На форме не найден hdtHookedFormData."}));
}

// A selection window is left alone, a search window searches again, and
// a list reloads its main grid's rows into the same data set.
TEST_F(Commands, RefreshListLeavesASelectionSearchesAgainOrReloadsTheMainGrid)
{
    AddMainGrid();
    // ITEMS is the form's own table and no reference leads to it, so the command falls back to the
    // main grid: key 1 is replaced by 7 and 8.
    Run("REFRESHLIST2(ITEMS)");
    EXPECT_EQ(Keys(), (QStringList{"7", "8"})) << "no reference: the main grid";
    EXPECT_EQ(Source.DataSet(), &Rows) << "attached again";
    EXPECT_TRUE(Messages().isEmpty());

    // Reopening empties the memory data set. If the next command reloaded the grid instead of
    // searching, 7 and 8 would appear again.
    Rows.Close();
    Rows.Open();
    // The presence of this button makes the form a search window; the command clicks it rather
    // than touching the grid.
    TcxButton *search = AddButton("btnSearch");
    int searches = 0;
    search->OnClick = [&](TComponent *) { ++searches; };
    Run("REFRESHLIST");
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(Keys().isEmpty());

    // The search button is still on the form, so this also fixes the precedence: btnOk wins over
    // btnSearch, and the count stays at 1 for both commands.
    AddButton("btnOk");
    Run("REFRESHLIST;REFRESHLIST2(ITEMS)");
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(Keys().isEmpty());
    EXPECT_TRUE(Messages().isEmpty());
}

// REFRESHLIST2 reloads the sub-table grid of the reference from the form's
// table to the named one, and leaves the main grid alone.
TEST_F(Commands, RefreshList2ReloadsTheSubTableGridOfTheNamedTable)
{
    // Present so that a wrong fallback would be noticed: a reload of it would turn key 1 into 7
    // and 8.
    AddMainGrid();
    TComponent module;
    auto *references = new TdxMemData(&module);
    references->SetName("mddirTABLES_REFERENCES");
    references->CreateField("Table_Reference_Id", ftFloat);
    references->CreateField("Master_Table_Id", ftFloat);
    references->CreateField("Foreign_Table_Id", ftFloat);
    references->Open();
    // Reference 1002 leads from ITEMS (500) to LINES (501). Its ID is also the number in the name
    // of the sub-table grid, DynamicGRD1002, which is how the named table leads to a grid.
    references->AppendRecord({1002, ItemsTable, 501});
    Minder->ForTests().Module().DataModule = &module;
    auto *grid = new TcxGrid(Form.get());
    grid->SetName("DynamicGRD1002");
    grid->SetParent(Form.get());
    TcxGridDBTableView *view = grid->CreateView<TcxGridDBTableView>();
    grid->Levels()->Add()->SetGridView(view);
    TdxMemData lines;
    lines.CreateField("LINE_ID", ftFloat);
    lines.Open();
    TDataSource source;
    source.SetDataSet(&lines);
    view->DataController().SetDataSource(&source);
    // The reload reads this stored table. The grid's own data set starts empty, so a record count
    // of 1 can only come from here.
    auto *stored = new TdxMemData(Form.get());
    stored->SetName("mdLINES");
    stored->CreateField("LINE_ID", ftFloat);
    stored->Open();
    stored->AppendRecord({31});

    Run("REFRESHLIST2(LINES)");
    EXPECT_EQ(lines.RecordCount(), 1);
    EXPECT_EQ(source.DataSet(), &lines);
    EXPECT_EQ(Keys(), QStringList{"1"}) << "the main grid is left alone";
    EXPECT_TRUE(Messages().isEmpty());
    // The module is a local of this test, while the minder lives until TearDown deletes the form,
    // so the pointer must be cleared before the module goes.
    Minder->ForTests().Module().DataModule = nullptr;
}

TEST_F(Commands, TriggersShowAndHideTheirButtonsOrMarkTheirEntries)
{
    TcxButton *other = AddButton("btnUserButton9002");
    other->SetVisible(false);
    TSystemTrigger trigger;
    // Trigger 9003 has no button on the form, only an entry in the minder's list, so hiding it has
    // to change the entry.
    trigger.System_Trigger_ID = 9003;
    Minder->AddTriggerForExecute(trigger);
    Run("HIDETRIGGER(9001)");
    EXPECT_FALSE(Sender->Visible());
    // The lower-case name and the double blank are deliberate: both IDs must still be found, and
    // one command acts on both buttons.
    Run("showtrigger(9001,  9002)");
    EXPECT_TRUE(Sender->Visible());
    EXPECT_TRUE(other->Visible());
    // The second spelling of the same number must neither add an entry nor raise a message.
    Run("HIDETRIGGER(9003);HIDETRIGGER(9003.0)");
    ASSERT_EQ(Minder->TriggersForExecute.size(), 1u);
    EXPECT_EQ(Minder->TriggersForExecute[0].Visible, 0);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(Commands, ComponentsOfALaidOutFormAreShownAndHidden)
{
    // The creator belongs to the form. Without one, the component commands report that the table
    // has no XML layout.
    auto *layout = new TFormCreatorXML(Form.get(), ItemsTable);
    layout->BuildLayout(nullptr,
                        QStringLiteral("<tabpanel><tab caption=\"A\"><label caption=\"X\" name=\"lblX\"/>"
                                       "<label caption=\"Y\" name=\"lblY\"/></tab></tabpanel>"));
    ASSERT_EQ(layout->Name(), "FormCreatorXML500");
    // An unknown name among the parameters is passed over silently and does not keep the others
    // from being hidden.
    Run("HIDECOMPONENT(lblX, lblY, nosuch)");
    EXPECT_FALSE(Form->FindComponent<TControl>("lblX")->Visible());
    EXPECT_FALSE(Form->FindComponent<TControl>("lblY")->Visible());
    // Showing one label must leave the other hidden, so the command changes only what it names.
    Run("SHOWCOMPONENT(lblY)");
    EXPECT_TRUE(Form->FindComponent<TControl>("lblY")->Visible());
    EXPECT_FALSE(Form->FindComponent<TControl>("lblX")->Visible());
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(Commands, PrintFormRunsTheTemplateWithTheCallersValues)
{
    int runs = 0;
    // Only the template number and the caller's values come from the command text; the hook gets
    // no keys, an empty value text and 0 as table.
    SetGenerateReportHook([&](const QStringList *keys, int archiveMode, const QString &values,
                              const QString &callerValues, double tableId, double templateId) {
        // Counted because the expectations in here would go unchecked, and the test would pass, if
        // the hook were never called.
        ++runs;
        EXPECT_EQ(keys, nullptr);
        EXPECT_EQ(archiveMode, 0);
        EXPECT_EQ(values, "");
        EXPECT_EQ(callerValues, "DATE_FROM=01.01.2024");
        EXPECT_EQ(tableId, 0);
        EXPECT_EQ(templateId, 12);
    });
    // The blanks inside the parentheses are trimmed, so the hook receives 12 and a value text
    // without blanks at its ends.
    Run("PRINTFORM( 12 , DATE_FROM=01.01.2024 )");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(Messages().isEmpty());
}

// A command that fails on the way is told; the commands after it still run
// and nothing reaches the caller (a save already stored stays stored).
TEST_F(Commands, AFailingCommandIsToldAndTheNextRuns)
{
    // An installed hook that throws takes the command past its parameter checks, so the failure
    // arises while it is being carried out.
    SetGenerateReportHook([](const QStringList *, int, const QString &, const QString &, double, double) {
        throw std::runtime_error("no such template");
    });
    // The exception is caught per command, which is why FOO is still reached. The exception's own
    // text ends up in the message behind the command's name.
    EXPECT_NO_THROW(Run("PRINTFORM(3, x);FOO"));
    EXPECT_EQ(Messages(), (QStringList{"Ошибка команды системного триггера 'PRINTFORM': no such template",
                                       "Команда системного триггера 'FOO' не имеет обработки."}));
}

TEST_F(Commands, OpenLinkOpensAnHttpAddressThroughTheGuardedShell)
{
    Run("OPENLINK(example.org/policy?id=5);OPENLINK(HTTP://Example.org/a, ignored)");
    const QList<TUiCall> opened = Port.Calls(TUiCallKind::ShellOpen);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].Text, "http://example.org/policy?id=5");
    EXPECT_EQ(opened[1].Text, "HTTP://Example.org/a");
    Run("OPENLINK(file:///usr/bin/xterm)");
    // Recorded calls add up, so a count still at 2 proves that the file link never reached the
    // shell.
    EXPECT_EQ(Port.Calls(TUiCallKind::ShellOpen).size(), 2);
}

} // namespace

namespace vorn::test {
namespace {

// OPENWINDOW and OPENWINDOWCONTEXT over Ice: the record is read from the test
// server and opened beside the commanding form, with its context.
class OpenWindowCommand : public TModuleStoresTest {
protected:
    // The base set-up runs first, as the session and server used here come from it. The commanding
    // form then gets its own minder, module and context, which a window opened from it can take
    // over.
    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        FSession.UserID = 7; // may view and create clients
        FSession.BranchID = 10;
        Load(Module);
        // The command opens its window through the installed engine, as the
        // program does once started.
        InstallDataFormEngine();
        Work.SetBounds(0, 0, 900, 600);
        Commanding = new TForm(&Work);
        Commanding->SetParent(&Work);
        Commander = new TMinder(Commanding);
        Commanding->InsertComponent(Commander);
        Commander->Form = Commanding;
        Commander->ForTests().Module().DataModule = &Module;
        Commander->SetContextText(QStringLiteral("договор 5"));
        // Drops the requests made while loading, so the later count covers only what the commands
        // asked for.
        FServer.ClearJournal();
    }
    void TearDown() override
    {
        // The forms are collected first because deleting one changes Work's list of children
        // during the walk. QPointer turns null if a form has already gone along with another, and
        // deleting null does nothing.
        QList<QPointer<TForm>> forms;
        for (QObject *child : Work.children())
            if (auto *form = qobject_cast<TForm *>(child))
                forms << form;
        for (const QPointer<TForm> &form : forms)
            delete form.data();
        TModuleStoresTest::TearDown();
    }
    // Looks only at direct children of Work, where the opened windows are placed. Returns null
    // when no form has the name, so callers assert before using the result.
    TMinder *MinderOf(const QString &formName) const
    {
        for (QObject *child : Work.children())
            if (auto *form = qobject_cast<TForm *>(child); form && form->Name() == formName)
                return dynamic_cast<TMinder *>(FindMinder(form));
        return nullptr;
    }

    TdmMain Module;
    TPanel Work;
    TForm *Commanding = nullptr;
    TMinder *Commander = nullptr; // owned by the commanding form
};

TEST_F(OpenWindowCommand, OpensTheRecordBesideTheCommandingFormWithItsContext)
{
    // The minder serves as its own sender here. Key 1 asks for a stored record, key 0 for a new
    // one.
    ParseSystemTriggerCommands(
        QStringLiteral("OPENWINDOW(CLIENTS, 1);openwindowcontext(CLIENTS, 0, от счёта)"), Commander,
        Commander);
    QStringList boxes;
    for (const TUiCall &call : Boxes())
        boxes << call.Text;
    // The texts are joined into the failure output, so an unexpected message box shows its reason.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // The name is made of "frm", the table and the key. OPENWINDOW was given no context, so the
    // window takes over "договор 5" from the commanding minder, and that context does not enter
    // the name.
    TMinder *stored = MinderOf(QStringLiteral("frmCLIENTS1"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->ContextText(), "договор 5");
    EXPECT_EQ(stored->Form->FindComponent<TControl>(QStringLiteral("edtNAME"))->Text(), "Иванов Иван");
    TMinder *fresh = MinderOf(QStringLiteral("frmCLIENTS0от счёта"));
    ASSERT_NE(fresh, nullptr) << "a new record, keyed by its context";
    EXPECT_EQ(fresh->ContextText(), "от счёта");
    EXPECT_EQ(fresh->Parent(), nullptr) << "a minder of its own";
    const QList<QJsonObject> searches = Requests("GetTableData");
    ASSERT_EQ(searches.size(), 1) << "a new record is not looked up";
    // The single request is the one for key 1.
    EXPECT_EQ(JournalParameter(searches[0], "CLIENT_ID_Search_Value").toString(), "1");
}

} // namespace
} // namespace vorn::test

// The list windows of the selector over Ice against the test server: how
// they are built by the table and the way they are opened, the choice of
// records in modal runs, the window's place, child grids, the toolbar by
// the roles and the refresh of a list.
#include "FormsBar.h"
#include "Minder.h"

#include "BarManager.h"
#include "CxControls.h"
#include "EventsKeeper.h"
#include "Grid.h"
#include "IniFile.h"
#include "Journal.h"
#include "LoadedModuleTest.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "TreeList.h"
#include "WindowGeometry.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>

namespace vorn::test {
namespace {

// Table IDs as the description rows give them, held as doubles because Embedded and Modal take a
// double for the table. The ones from 9310 up get their rows in AddFixtures; 10 and 20 are not
// added there, so they rest on the common fixtures.
constexpr double Clients = 10;
constexpr double Regions = 20;
constexpr double Partners = 9310;
constexpr double Divisions = 9370;
constexpr double DocKinds = 9330;
constexpr double Users = 9340;

// Adds raw UTF-8 text at the end of a fixture file. Append mode creates a file that does not exist
// yet, which is how a text that begins with its own header line can become a whole table. The
// length is taken up to the first zero byte, and a failed open leaves only this function: the
// ASSERT records the failure and the calling test goes on.
void Append(const QString &path, const char *lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    file.write(lines);
}

// Fixture that opens selector windows in two ways: Embedded puts a working list into the Work
// panel and returns at once, Modal blocks until a step given by the test closes the window. Both
// pass the same Handlers, which write what the window asks for into Called as "slot:detail"
// strings, so a test clears Called, acts and compares the list.
class Selector : public TModuleStoresTest {
protected:
    // The order matters: the fixture rows are written before Load(Module) fills the module from
    // the files, the session's user is set before the load, and the minder is made only once the
    // module has its data. The handlers come last because they reach through Minder.
    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        AddFixtures();
        Main.SetBounds(0, 0, 1000, 700);
        Work = new TPanel(&Main);
        Work->SetName(QStringLiteral("pnlFrms"));
        Work->SetParent(&Main);
        // Top 60 and height 640 add up to the form's 700, so the panel takes everything below a
        // strip of 60.
        Work->SetBounds(0, 60, 1000, 640);
        Bar = MakeFormsBar(Main);
        // The global only borrows the bar that the fixture owns, so TearDown sets it to null
        // before it destroys the bar.
        WindowsPanelManager = Bar.get();
        Main.Show();
        InstallDataFormEngine();
        FSession.UserID = 7; // roles 5 and 12
        FSession.BranchID = 10;
        Load(Module);
        TMinderHandle handle = NewMinder();
        // The handle gives up its object and the fixture takes it over under the concrete type,
        // since the tests need ForTests, Selectors and GetTableDataSet of TMinder itself.
        Minder.reset(dynamic_cast<TMinder *>(handle.release()));
        Minder->ForTests().Module().DataModule = &Module;
        // The handlers record what the windows ask of the minder.
        Handlers.OpenSelectors = [this]() -> const std::vector<std::unique_ptr<TSelector>> & {
            // Returns the minder's own list by reference, so a selector that Modal pushes there
            // later is seen at once. The lists opened by Embedded are kept in the fixture's
            // Selectors and do not appear here.
            return Minder->Selectors();
        };
        // Makes one recording handler per slot. The inner lambda copies the pointer to the slot's
        // name, which is a string literal, so it stays valid after SetUp has returned. A press
        // reported by btnEdit in the "open" slot is logged as "open:btnEdit"; a null sender leaves
        // the part after the colon empty.
        const auto record = [this](const char *slot) {
            return [this, slot](TComponent *sender) {
                Called << QStringLiteral("%1:%2").arg(QLatin1String(slot),
                                                      sender ? sender->Name() : QString());
            };
        };
        Handlers.OnOpenRecord = record("open");
        Handlers.OnNewRecord = record("new");
        Handlers.OnPrint = record("print");
        Handlers.OnHideChildGrids = record("hide");
        // Logs the key of the row on which the data set stands at the time of the call, so the
        // entry shows which record the child grids were asked to follow: after a move to partner 3
        // it is "load:SelectorDataSet:3". A data set with no PARTNER_ID field gives an empty key.
        Handlers.OnLoadChildGrid = [this](TdxMemData &rows) {
            const TField *key = rows.FindField(u"PARTNER_ID");
            Called << QStringLiteral("load:%1:%2").arg(rows.Name(), key ? key->AsString() : QString());
        };
        // Despite the slot's name this is logged as "register": it receives the trigger while the
        // window is being built. The later press of such a button arrives in OnPrint, as the user
        // button test shows.
        Handlers.OnUserButtonClick = [this](const TSystemTrigger &trigger) {
            Called << QStringLiteral("register:%1").arg(trigger.System_Trigger_ID);
        };
        // Drops the requests and calls made by the loading above, so that a test counts only its
        // own.
        FServer.ClearJournal();
        FPort.ClearCalls();
    }
    // Takes things down against the order of use: first the windows still lying in Work, while the
    // handlers and the minder they may call exist, then the minder, the factory and the bar, and
    // the base class last.
    void TearDown() override
    {
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child))
                delete form;
        Minder.reset();
        SetMinderFactory({});
        WindowsPanelManager = nullptr;
        Bar.reset();
        TModuleStoresTest::TearDown();
    }

    // Partners: a list with a refresh time-out, child references numbered
    // 1, 2 and 4, user buttons and a role rule; divisions: a tree; document
    // kinds: a reference book of type 3; users: the book that is not cached.
    void AddFixtures()
    {
        const auto path = [this](const char *file) { return FFixtures.filePath(QLatin1String(file)); };
        // The last column of PARTNERS, 2.5, is the refresh time-out in seconds; the other rows
        // leave it empty, and so their lists get no timer.
        Append(path("description/mddirTABLES.tsv"),
               "9310\tPARTNERS\tПартнёры\tPARTNER_ID\t9310\t0\t0\t1\t1\t1\t0\t0\t2\t0\t0\t0\t\t2.5\n"
               "9311\tPARTNER_CONTACTS\tКонтакты "
               "партнёра\tPARTNER_CONTACT_ID\t9311\t0\t0\t1\t1\t1\t0\t0\t0\t0\t0\t0\t\t\n"
               "9312\tPARTNER_ACCOUNTS\tСчета "
               "партнёра\tPARTNER_ACCOUNT_ID\t9312\t0\t0\t1\t1\t1\t0\t0\t0\t0\t0\t0\t\t\n"
               "9370\tDIVISIONS\tПодразделения\tDIVISION_ID\t9370\t1\t0\t1\t1\t1\t0\t0\t2\t0\t0\t0\t\t\n"
               "9330\tDOC_KINDS\tВиды документов\tDOC_KIND_ID\t9330\t0\t0\t1\t1\t1\t0\t0\t1\t0\t0\t0\t\t\n"
               "9340\tUSERS\tПользователи\tUSER_ID\t9340\t0\t0\t1\t1\t1\t0\t0\t1\t0\t0\t0\t\t\n");
        // Field IDs, table IDs and reference IDs are separate number ranges that overlap here:
        // 9301 is both the field PARTNER_ID and the first reference, 9311 both a field and a
        // table. The references below name fields 9301, 9312 and 9322, the partner key in the
        // parent and in its two child tables, so these three must keep their numbers.
        Append(
            path("description/mddirTABLES_FIELDS.tsv"),
            "9301\t9310\tPARTNER_ID\tПартнёр\t6\t\t\t\t0\t0\t0\t1\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9302\t9310\tPARTNER_"
            "NAME\tНаименование\t1\t100\t\t\t1\t0\t1\t0\t1\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9311\t9311\tPARTNER_CONTACT_ID\tКонтакт\t6\t\t\t\t0\t0\t0\t1\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9312\t9311\tPARTNER_ID\tПартнёр\t6\t\t\t\t1\t0\t1\t0\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9321\t9312\tPARTNER_ACCOUNT_ID\tСчёт\t6\t\t\t\t0\t0\t0\t1\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n"
            "9322\t9312\tPARTNER_ID\tПартнёр\t6\t\t\t\t1\t0\t1\t0\t0\t0\t0\t0\t\t\t0\t\t\t\t\t\t\t\n");
        // 9301 and 9302 are walked (1, 2), 9303 has no 3 before it, 9304
        // is a link field and 9305 a sub-table not shown in the parent.
        Append(path("description/mddirTABLES_REFERENCES.tsv"),
               "9301\t1\t9310\t9311\t9301\t9312\t\t\t\t\t\t1\t1\t1\t\n"
               "9302\t4\t9310\t9312\t9301\t9322\t\t\t\t\t\t1\t1\t2\t\n"
               "9303\t1\t9310\t9311\t9301\t9312\t\t\t\t\t\t1\t1\t4\t\n"
               "9304\t2\t9311\t9310\t9312\t9301\t\t\t\t\t\t0\t\t\t\n"
               "9305\t1\t9312\t9311\t9322\t9312\t\t\t\t\t\t0\t1\t1\t\n");
        // Only these two added tables are listed as directories. That decides how they are read:
        // document kinds are requested with GetDirectory and have a cache file, while partners,
        // which have no row here, are requested with GetTableData.
        Append(path("description/mddirDIRECTORIES.tsv"), "9330\t9330\t3\t01.03.2024 10:00:00\tПартнёры\n"
                                                         "9340\t9340\t1\t01.03.2024 10:00:00\tПодразделения\n");
        // 9350 sits at location 2, 9351 prints, 9352 is for role 12 (the
        // user's), 9353 for role 99 only, 9354 has no role rows.
        Append(path("description/mddirSYSTEM_TRIGGERS.tsv"),
               "9350\t9310\tНе на панели\toff_bar\t10\t\t\t2\n"
               "9351\t9310\tПечать партнёра\tPrint_Partner\t10\t\t\t0\n"
               "9352\t9310\tПроверить партнёра\tcheck_partner\t10\t\t\t0\n"
               "9353\t9310\tЗакрыть партнёра\tclose_partner\t10\t\t\t0\n"
               "9354\t9310\tКарточка партнёра\tpartner_card\t10\t\t\t0\n");
        // The fixtures' book of the triggers' roles takes their rows.
        Append(path("directories/mddirSYSTEM_TRIGGERS_ROLES.tsv"), "1\t9352\t12\n2\t9353\t99\n");
        Append(path("directories/mddirDOC_KINDS.tsv"),
               "DOC_KIND_ID:float\tDOC_KIND_NAME:string(100)\n1\tПаспорт\n2\tДоговор\n");
        Append(path("directories/mddirUSERS.tsv"), "USER_ID:float\tUSER_NAME:string(100)\n7\tОператор\n");
        // The rows are in key order, so the row positions 0 and 2 that the multiple choice selects
        // are the keys 1 and 3.
        Append(path("tables/PARTNERS.tsv"), "PARTNER_ID:float\tPARTNER_NAME:string(100)\n"
                                            "1\tАльфа\n2\tБета\n3\tГамма\n");
        // The second division names the first as its parent, which gives the tree one nested
        // level.
        Append(path("tables/DIVISIONS.tsv"), "DIVISION_ID:float\tPARENT_DIVISION_ID:float\tPARENT_DIVISION:"
                                             "string(100)\tDIVISION_NAME:string(100)\n"
                                             "1\t\t\tГоловной офис\n2\t1\tГоловной офис\tФилиал\n");
    }

    std::unique_ptr<TSelector> NewSelector()
    {
        // Wires a selector to the module's description tables by component name and to the minder
        // for its data. Dressed is read here and not later, so a test that wants the glyphs and
        // styles must set it before it opens a window. The designated initializers have to follow
        // the order in which TSelectorSources declares its members.
        return std::make_unique<TSelector>(TSelectorSources{
            .FieldsDataSet = Module.FindComponent<TdxMemData>("mddirTABLES_FIELDS"),
            .OnGetTableDataSet =
                [this](const QString &name, int mode, TdxMemData *target, bool anyOwner, bool copy,
                       TPacker *request) {
                    return Minder->GetTableDataSet(name, mode, target, anyOwner, copy, request);
                },
            .ButtonEditLinks = &Minder->ButtonEditLinks,
            .ButtonImages = Dressed ? Module.ButtonImages : nullptr,
            .Colors = Module.FormColors(),
            .GridStyleSheet = Dressed ? Module.MainGridStyleScheet : nullptr,
            .Directories = Module.FindComponent<TdxMemData>("mddirDIRECTORIES"),
            .PreviewFields = Module.FindComponent<TdxMemData>("mdRECORD_PREVIEW_FIELDS"),
            .References = Module.FindComponent<TdxMemData>("mddirTABLES_REFERENCES"),
            .Tables = Module.FindComponent<TdxMemData>("mddirTABLES"),
        });
    }
    // An embedded working list, as the shell opens one.
    TSelector *Embedded(double table, TSelectorButtonKinds buttons = ShellListButtons,
                        TControl *parent = nullptr)
    {
        // The selector is stored before it is shown, so it outlives this call together with its
        // window. Later pushes may move the unique pointers but not the selectors they own, so the
        // pointer returned here stays valid while further lists are opened.
        Selectors.push_back(NewSelector());
        double key = 0;
        QString text;
        // Refresh is added to whatever the caller asks for: a test that passes {sbkCreate} gets a
        // list with both.
        buttons.Include(sbkRefresh);
        // An embedded list returns false at once, as nothing has been chosen. It gets no
        // LinkKeyValue and no target, which is what keeps it a working list and not a chooser.
        EXPECT_FALSE(Selectors.back()->ShowList({.Run = {.TableID = table,
                                                         .Parent = parent ? parent : Work,
                                                         .Handlers = &Handlers,
                                                         .Buttons = buttons,
                                                         .RecordId = &key,
                                                         .DisplayText = &text}}));
        return Selectors.back().get();
    }
    // A modal chooser; the step runs once the window shows.
    bool Modal(double table, double *key, QString *text, const std::function<void(TSelector &)> &step,
               const QString &displayField = {}, TdxMemData *target = nullptr, int copyMode = 0,
               std::source_location where = std::source_location::current())
    {
        // In the minder's list, where a list opened from this window looks
        // for its owner.
        Minder->ForTests().Helpers().Selectors.push_back(NewSelector());
        // Taken as a plain pointer because the step may push another selector into the same list,
        // as the nested test does; the vector may then reallocate, but the object stays where it
        // is.
        TSelector *selector = Minder->ForTests().Helpers().Selectors.back().get();
        // The wait has to be set up before ShowList, which does not return until the window is
        // closed. The step must therefore end with ChooseRecord or CancelButtonClick, or the modal
        // run goes on. The default argument for the source location is evaluated at the call, so a
        // report can name the test's line and not this one.
        const TAwaitedWindow window = NextModal<TModalForm>(
            "modal list window", [selector, step](TModalForm &) { step(*selector); }, where);
        // Exactly one of two receivers is passed: without a target the address of this value asks
        // for a single choice, with a target the chosen records are copied into that data set by
        // PARTNER_ID. No parent is given, so the window runs modally.
        double link = 0;
        return selector->ShowList(
            {.Run = {.TableID = table,
                     .Handlers = &Handlers,
                     .DisplayFieldName = displayField,
                     .RecordId = key,
                     .DisplayText = text,
                     .LinkKeyValue = target ? nullptr : &link,
                     .TargetDataSet = target,
                     .TargetKeyField = target ? QStringLiteral("PARTNER_ID") : QString(),
                     .TargetCopyMode = copyMode}});
    }
    // Gives the first view of the main grid, or null when the window has no TcxGrid of that name;
    // a tree has a TcxDBTreeList there instead. The window itself must exist.
    static TcxGridDBTableView *View(TSelector &selector)
    {
        auto *grid = selector.Window()->FindComponent<TcxGrid>("grdMain");
        return grid ? grid->Views(0) : nullptr;
    }
    // Replaces the selection with the given rows. The numbers are zero-based positions in the
    // model, not keys. The Rows flag widens the one index to its whole row, and Select without
    // Clear lets each step of the loop add to the rows before it.
    static void Select(TcxGridDBTableView *view, const QList<int> &positions)
    {
        QItemSelectionModel *selection = view->Table()->selectionModel();
        selection->clearSelection();
        for (int position : positions)
            selection->select(view->Table()->model()->index(position, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // For "9330" this is _dir9330.md in the directories folder.
    QString CacheFile(const char *id) const
    {
        return FDirectories->DirectoriesDir() + QStringLiteral("/_dir") + QLatin1String(id)
               + QStringLiteral(".md");
    }

    // Declared ahead of Minder and Selectors, which hold pointers into it: members are destroyed
    // in reverse order, so the module goes after them.
    TdmMain Module;
    TForm Main;
    // Not owned here: Main is the owner passed to its constructor.
    TPanel *Work = nullptr;
    std::unique_ptr<TWindowsPanelManager> Bar;
    std::unique_ptr<TMinder> Minder;
    // Passed to each run by address, so it has to stay in place while a window is open.
    TSelectorHandlers Handlers;
    // Owns the selectors of the embedded lists; those of modal runs belong to the minder's list.
    std::vector<std::unique_ptr<TSelector>> Selectors;
    // The handlers' log in the order of the calls. Opening a window already writes to it, so tests
    // clear it before the step they check.
    QStringList Called;
    // New selectors get the program's glyphs and grid styles, for pictures.
    bool Dressed = false;
};

// What a window is made of, one line per control that other code finds by
// name: "name class parent visible".
QStringList Listing(const TForm &window)
{
    QStringList lines;
    for (TComponent *component : window.Components()) {
        auto *control = dynamic_cast<TControl *>(component);
        // Components that are not controls, such as timers and data sets, and controls with no
        // name are left out.
        if (!control || component->Name().isEmpty())
            continue;
        const QString name = component->Name();
        static const QStringList prefixes{"grd",        "pnl",   "btn", "DynamicPanel",
                                          "DynamicGRD", "iHide", "spl", "sb"};
        // The prefixes are compared with case and only at the start of the name, so
        // "DynamicGRD9301" is kept by its own entry and not by "grd".
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&](const QString &p) { return name.startsWith(p); }))
            continue;
        // The meta-object reports the class with its namespace. That is cut off so that the
        // expected lines can say TcxGrid and not vorn::TcxGrid.
        const QString className =
            QString::fromLatin1(dynamic_cast<QObject *>(component)->metaObject()->className())
                .remove(QStringLiteral("vorn::"));
        // A visible button btnNew lying in pnlNew gives "btnNew TcxButton pnlNew 1"; a control
        // with no parent has "-" in the third place.
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(name, className,
                          control->Parent() ? control->Parent()->Name() : QStringLiteral("-"),
                          control->Visible() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return lines;
}

// Opens one list per case and looks for pieces of text in its listing. A piece may stop early to
// leave the rest open: "pnlRefresh TPanel" says nothing of parent or visibility. For the absent
// ones a bare name such as "btnOk" rules out the control altogether, while "pnlChildGrids TPanel
// frmCLIENTS 1" rules out only a visible panel in that form.
TEST_F(Selector, AWindowIsBuiltByItsTableAndTheWayItIsOpened)
{
    struct TCase {
        const char *Name;
        double Table;
        bool Choice;
        QStringList Present;
        QStringList Absent;
    };
    const QList<TCase> cases{
        {"working list",
         Clients,
         false,
         {"grdMain TcxGrid frmCLIENTS 1", "pnlToolBar TPanel frmCLIENTS 1", "btnNew TcxButton pnlNew 1",
          "pnlEdit TPanel pnlToolBar 1", "btnExportToExcel TcxButton pnlExportToExcel 1",
          "btnRefresh TcxButton pnlRefresh 1", "btnPrint TcxButton pnlPrint 1",
          "btnClose TcxButton pnlClose 1"},
         {"btnDel", "btnUnion", "btnOk", "pnlSearch", "pnlChildGrids TPanel frmCLIENTS 1"}},
        {"tree", Divisions, false, {"grdMain TcxDBTreeList", "btnNew TcxButton pnlNew 1"}, {"btnOk"}},
        {"book of type 1",
         Regions,
         false,
         {"pnlRefresh TPanel", "pnlEdit TPanel pnlToolBar 1"},
         {"btnNew", "btnDel"}},
        {"book of type 3", DocKinds, false, {"btnNew TcxButton pnlNew 1", "btnDel TcxButton pnlDel 1"}, {}},
        {"references 1, 2, 4",
         Partners,
         false,
         {"DynamicPanel1 TPanel sbChildGrids 1", "DynamicPanel2 TPanel sbChildGrids 1",
          "DynamicGRD9301 TcxGrid", "DynamicGRD9302 TcxGrid", "iHideUnhide TImage pnlHideUnhide 1",
          "splChildGrids TSplitter frmPARTNERS 0", "btnUserButton9352 TcxButton pnlUserToolBar 1",
          "btnUserButton9354 TcxButton pnlUserToolBar 1"},
         {"DynamicPanel3", "DynamicGRD9303", "btnUserButton9350", "btnUserButton9351", "btnUserButton9353"}},
    };
    for (const TCase &each : cases) {
        SCOPED_TRACE(each.Name);
        TSelector *selector = Embedded(each.Table);
        ASSERT_TRUE(selector->Window());
        const QString listing = Listing(*selector->Window()).join(u'\n');
        for (const QString &line : each.Present)
            EXPECT_TRUE(listing.contains(line)) << line.toStdString() << "\n" << listing.toStdString();
        for (const QString &line : each.Absent)
            EXPECT_FALSE(listing.contains(line)) << line.toStdString();
        EXPECT_EQ(selector->Window()->Parent(), Work);
        // The window has to go before the same table is opened again: partners and clients are
        // both opened once more below, and a second working list would only bring the first
        // forward and leave Window() null.
        delete selector->Window();
    }
    // Only the partners have a refresh time-out: 2.5 s.
    TSelector *partners = Embedded(Partners);
    auto *timer = partners->Window()->FindComponent<TTimer>("tmrRefresh");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 2500);
    EXPECT_EQ(Embedded(Clients)->Window()->FindComponent<TTimer>("tmrRefresh"), nullptr);
}

TEST_F(Selector, AListForAChoiceIsTimeStampedAndAListFromAModalOwnerRunsModally)
{
    Selectors.push_back(NewSelector());
    double key = 0;
    QString text;
    double link = 0;
    // Shown directly and not through Embedded because of LinkKeyValue: this makes the list a
    // choice although it has a parent. It then carries btnOk, and its form name gets eight digits
    // after frmCLIENTS.
    Selectors.back()->ShowList({.Run = {.TableID = Clients,
                                        .Parent = Work,
                                        .Handlers = &Handlers,
                                        .Buttons = ShellListButtons,
                                        .RecordId = &key,
                                        .DisplayText = &text,
                                        .LinkKeyValue = &link}});
    TForm *window = Selectors.back()->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QRegularExpression("^frmCLIENTS\\d{8}$").match(window->Name()).hasMatch())
        << window->Name().toStdString();
    EXPECT_EQ(window->FindComponent("tmrRefresh"), nullptr);
    EXPECT_NE(window->FindComponent("btnOk"), nullptr);

    // A list opened with a parent from inside a modal chooser runs modally,
    // without a toolbar.
    bool innerModal = false;
    // Both flags start at the opposite of what is expected, so the test also fails when the inner
    // step never runs.
    bool innerToolbar = true;
    Modal(Clients, &key, &text, [&](TSelector &outer) {
        Minder->ForTests().Helpers().Selectors.push_back(NewSelector());
        TSelector *inner = Minder->ForTests().Helpers().Selectors.back().get();
        // Set up inside the outer step, just before the inner ShowList that blocks. The pointer is
        // captured by value, the flags by reference.
        const TAwaitedWindow window = NextModal<TModalForm>("inner list window", [&, inner](TModalForm &) {
            innerModal = inner->ModalShowing();
            innerToolbar = inner->Window()->FindComponent("pnlToolBar") != nullptr;
            // Ends the inner modal run. Only then does the inner ShowList return and the outer
            // step go on to cancel its own window.
            inner->CancelButtonClick(nullptr);
        });
        double innerKey = 0;
        QString innerText;
        // The parent is the same Work panel that makes other lists embedded; what differs is the
        // owner, a window that is itself running modally.
        inner->ShowList({.Run = {.TableID = Regions,
                                 .Parent = Work,
                                 .Owner = outer.Window(),
                                 .Handlers = &Handlers,
                                 .Buttons = ShellListButtons,
                                 .RecordId = &innerKey,
                                 .DisplayText = &innerText}});
        outer.CancelButtonClick(nullptr);
    });
    EXPECT_TRUE(innerModal);
    EXPECT_FALSE(innerToolbar);
}

// Runs the same list as an ordinary user and as an administrator. The set of buttons asked for is
// the same both times, so what is missing from Buttons() and from the window comes from the
// table's flags and the session.
TEST_F(Selector, ButtonsArePrunedByTheTableFlagsAndMergingIsForAdministrators)
{
    for (bool administrator : {false, true}) {
        // Set before the list is opened, as the buttons are settled while the window is built.
        FSession.SystemAdministrator = administrator;
        TSelector *clients = Embedded(Clients);
        // CLIENTS: insert, update and union allowed; delete not.
        EXPECT_EQ(clients->Buttons().Contains(sbkMerge), administrator);
        EXPECT_EQ(clients->Window()->FindComponent("btnUnion") != nullptr, administrator);
        EXPECT_FALSE(clients->Buttons().Contains(sbkDelete));
        EXPECT_TRUE(clients->Buttons().Contains(sbkCreate));
        // The comparison is for the whole set, so a button too many fails as well. Print and close
        // do not appear in it, although a clients list has btnPrint and btnClose.
        TSelectorButtonKinds expected{sbkCreate, sbkOpen, sbkExportToExcel, sbkRefresh};
        if (administrator)
            expected.Include(sbkMerge);
        EXPECT_TRUE(TSelector::GetToolbarButtons(clients->Window()) == expected);
        // Without this the second pass would find the first list still open and get no window of
        // its own.
        delete clients->Window();
    }
}

// The work panel is "pnlFrms": a second working list of a table brings the
// first one forward instead of opening again.
TEST_F(Selector, ASecondWorkingListOfATableActivatesTheFirst)
{
    TSelector *first = Embedded(Clients);
    ASSERT_TRUE(first->Window());
    ASSERT_EQ(Bar->GetCount(), 1);
    Selectors.push_back(NewSelector());
    double key = 0;
    QString text;
    EXPECT_FALSE(Selectors.back()->ShowList({.Run = {.TableID = Clients,
                                                     .Parent = Work,
                                                     .Handlers = &Handlers,
                                                     .Buttons = ShellListButtons,
                                                     .RecordId = &key,
                                                     .DisplayText = &text}}));
    // The second selector builds nothing: its window stays null, the bar keeps its single entry,
    // and that entry is the active one with the first form.
    EXPECT_EQ(Selectors.back()->Window(), nullptr);
    EXPECT_EQ(Bar->GetCount(), 1);
    EXPECT_EQ(Bar->ActiveEntry()->Form, first->Window());
}

TEST_F(Selector, AModalChoiceGivesTheKeyAndTheDisplayTextAndCancelChangesNothing)
{
    struct TCase {
        const char *DisplayField;
        const char *Text;
    };
    // PARTNERS has neither "PARTNER", "PARTNER_ID_text" nor "PARTNER_Name":
    // without a display field the preview text is given.
    for (const TCase &each : {TCase{"PARTNER_NAME", "Бета"}, TCase{"", nullptr}}) {
        // The key works both ways: on entry it says where the cursor is to stand, after a choice
        // it holds the chosen record. Choosing at once therefore returns the same 2, with "Бета"
        // as the text.
        double key = 2;
        QString text = "unchanged";
        const bool chosen = Modal(
            Partners, &key, &text, [](TSelector &selector) { selector.ChooseRecord(nullptr); },
            QString::fromLatin1(each.DisplayField));
        EXPECT_TRUE(chosen);
        EXPECT_EQ(key, 2); // the cursor was put on the given key
        // The preview text is not spelled out; it is enough that something replaced the starting
        // value.
        if (each.Text)
            EXPECT_EQ(text, QString::fromUtf8(each.Text));
        else
            EXPECT_NE(text, "unchanged");
    }
    // Starts from values a choice could have changed, so that the comparison after the cancel
    // means something: key and text must both come back as they were.
    double key = 3;
    QString text = "unchanged";
    EXPECT_FALSE(
        Modal(Partners, &key, &text, [](TSelector &selector) { selector.CancelButtonClick(nullptr); }));
    EXPECT_EQ(key, 3);
    EXPECT_EQ(text, "unchanged");
}

// Runs each chooser twice on the same target. The first run copies the rows with keys 1 and 3, the
// second selects them again and must add nothing, as their keys are already in the target. The
// fields the target has, together with the copy mode, decide what is filled.
TEST_F(Selector, AMultipleChoiceCopiesEachRecordOnceByTheCopyMode)
{
    struct TCase {
        int CopyMode;
        bool WithDisplayField;
        QString Expected;
    };
    const QList<TCase> cases{
        {0, true, "1:Альфа: 3:Гамма:"},
        // Mode 1 fills the key and the display field "PARTNER" alone (from
        // the preview, empty here, as the list has no column of that name).
        {1, true, "1:: 3::"},
        // Without a display field mode 1 copies as mode 0.
        {1, false, "1:Альфа 3:Гамма"},
    };
    for (const TCase &each : cases) {
        SCOPED_TRACE(each.CopyMode);
        // A new target for each case, since rows left from the case before would count as already
        // copied.
        TdxMemData target;
        target.CreateField("PARTNER_ID", ftFloat);
        target.CreateField("PARTNER_NAME", ftString, 100);
        if (each.WithDisplayField)
            target.CreateField("PARTNER", ftString, 100);
        target.Open();
        const auto choose = [](TSelector &selector) {
            // Positions 0 and 2 are Альфа and Гамма; Бета between them stays out, which shows that
            // the selection is copied and not a range.
            Select(View(selector), {0, 2});
            selector.ChooseRecord(nullptr);
        };
        EXPECT_TRUE(Modal(Partners, nullptr, nullptr, choose, {}, &target, each.CopyMode));
        // Once more: nothing new.
        EXPECT_TRUE(Modal(Partners, nullptr, nullptr, choose, {}, &target, each.CopyMode));
        QStringList rows;
        for (target.First(); !target.Eof(); target.Next()) {
            // Builds "key:name" and, with the display field, ":text" after it. In mode 0 partner 1
            // gives "1:Альфа:" with nothing after the last colon, as PARTNER stays empty; in mode
            // 1 the name is empty too and the row is "1::".
            QString row = target.FieldByName(u"PARTNER_ID").AsString() + u':'
                          + target.FieldByName(u"PARTNER_NAME").AsString();
            if (each.WithDisplayField)
                row += u':' + target.FieldByName(u"PARTNER").AsString();
            rows << row;
        }
        EXPECT_EQ(rows.join(u' '), each.Expected);
    }
}

// Saves a place far to the right and at the very top, then opens the chooser. The size 500 by 300
// is kept, the left edge is pulled back to 20 short of the desktop's width and the top moves from
// 0 to 1: on a desktop 1920 wide, Left becomes 1900.
TEST_F(Selector, AModalWindowComesBackInsideTheDesktop)
{
    TMemIniFile &ini = GetSettingsIniFile();
    // The section is named after the table, and the values must be there before the window opens.
    ini.WriteInteger("PARTNERS", "Width", 500);
    ini.WriteInteger("PARTNERS", "Height", 300);
    ini.WriteInteger("PARTNERS", "Top", 0);
    ini.WriteInteger("PARTNERS", "Left", 5000);
    QRect shown;
    Modal(Partners, nullptr, nullptr, [&](TSelector &selector) {
        // Measured inside the step, while the window is open; Modal returns only after the run has
        // ended.
        shown = QRect(selector.Window()->Left(), selector.Window()->Top(), selector.Window()->Width(),
                      selector.Window()->Height());
        selector.CancelButtonClick(nullptr);
    });
    const QSize desktop = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(shown, QRect(desktop.width() - 20, 1, 500, 300));
}

TEST_F(Selector, ChildGridsFollowTheListAndTheSwitchCallsTheMinder)
{
    TSelector *selector = Embedded(Partners);
    TForm *window = selector->Window();
    auto *rows = window->FindComponent<TdxMemData>("SelectorDataSet");
    ASSERT_NE(rows, nullptr);
    Called.clear();
    // Moving the cursor is what loads the child grids, and one move gives one call although the
    // window has two of them.
    rows->Locate("PARTNER_ID", 3);
    EXPECT_EQ(Called, QStringList{"load:SelectorDataSet:3"});
    Called.clear();
    // The picture and the panel around it are both clickable, and each reports itself as the
    // sender.
    window->FindComponent<TControl>("iHideUnhide")->Click();
    window->FindComponent<TControl>("pnlHideUnhide")->Click();
    EXPECT_EQ(Called, (QStringList{"hide:iHideUnhide", "hide:pnlHideUnhide"}));

    TLabel label;
    label.SetWidth(250);
    // A label 250 wide is brought down to a width of 120 and grows in height instead, here to 63.
    TSelector::FitReferenceLabel(&label);
    EXPECT_EQ(label.Height(), 63);
    EXPECT_EQ(label.Width(), 120);
}

TEST_F(Selector, UserButtonsFollowTheRolesAndTheBarMenuClicksThem)
{
    TSelector *selector = Embedded(Partners);
    TForm *window = selector->Window();
    // Every allowed trigger is registered, the printing one too; the one at
    // location 2 and the one of another role are not.
    EXPECT_EQ(Called.filter("register:"), (QStringList{"register:9351", "register:9352", "register:9354"}));
    Called.clear();
    // The menu item has the trigger's number in its name like the button on the toolbar. Its click
    // is reported with btnUserButton9352 as the sender, so both ways end in the same handler.
    auto *item = window->FindComponent<TdxBarItem>("BarButton9352");
    ASSERT_NE(item, nullptr);
    item->Click();
    EXPECT_EQ(Called, QStringList{"print:btnUserButton9352"});
    TSystemTrigger trigger;
    // The ID alone is enough for the answer. 9353 has a role row, but only for role 99, which the
    // user lacks; 9354 has no role rows and is open to everybody.
    trigger.System_Trigger_ID = 9353;
    EXPECT_FALSE(selector->IsUserButtonAllowed(trigger));
    trigger.System_Trigger_ID = 9354;
    EXPECT_TRUE(selector->IsUserButtonAllowed(trigger));
}

// A double click opens a record only when the toolbar offers to open it.
TEST_F(Selector, ADoubleClickOpensOnlyWhatTheToolbarOffers)
{
    // The handler is called directly on the view, once with the open button on the toolbar and
    // once without. The record is reported with btnEdit as the sender, so the double click stands
    // for a press of that button; without it nothing at all is logged.
    for (bool open : {true, false}) {
        TSelectorButtonKinds buttons{sbkCreate};
        if (open)
            buttons.Include(sbkOpen);
        TSelector *selector = Embedded(Partners, buttons);
        Called.clear();
        selector->ResultDblClick(View(*selector));
        EXPECT_EQ(Called, open ? QStringList{"open:btnEdit"} : QStringList{});
        delete selector->Window();
    }
}

// Checks the key-up handler without a window. It takes the key by reference and sets it to 0 once
// it has dealt with it, so the loop works on a copy. A plain C without Ctrl passes through
// unchanged and adds no clipboard call, which leaves exactly two.
TEST_F(Selector, CtrlCAndCtrlInsertLeaveEmptyOnTheClipboard)
{
    for (std::uint16_t pressed : {std::uint16_t('C'), VK_INSERT}) {
        std::uint16_t key = pressed;
        TSelector::GridKeyUp(nullptr, key, ssCtrl);
        EXPECT_EQ(key, 0);
    }
    std::uint16_t plain = 'C';
    TSelector::GridKeyUp(nullptr, plain, 0);
    EXPECT_EQ(plain, 'C');
    const QList<TUiCall> copies = FPort.Calls(TUiCallKind::SetClipboard);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[1].Value, "Empty");
}

TEST_F(Selector, AListReloadsByTimerAndButtonAndKeepsItsRowsWhenTheReloadFails)
{
    TSelector *selector = Embedded(Partners);
    TForm *window = selector->Window();
    // Opening the list has already searched once; from here the timer and the button must give one
    // request each.
    FServer.ClearJournal();
    // The timer's handler is called by hand, so the test need not wait for the 2500 ms.
    window->FindComponent<TTimer>("tmrRefresh")->OnTimer(nullptr);
    window->FindComponent<TControl>("btnRefresh")->Click();
    const QList<QJsonObject> searches = Requests("GetTableData");
    ASSERT_EQ(searches.size(), 2);
    EXPECT_EQ(JournalParameter(searches[0], "Search_In_Table_ID").toString(), "9310");
    auto *rows = window->FindComponent<TdxMemData>("SelectorDataSet");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->RecordCount(), 3);
    // The view must still be attached to the same data set after a reload, not just show as many
    // rows.
    EXPECT_EQ(View(*selector)->DataController().DataSet(), rows);

    // The next reload is answered with an exception. The view must keep its data set, and the
    // three rows must still be there, so a failed answer may not empty the list first.
    Fault("DynoformsIce", "GetTableData", "ServiceException", 1);
    window->FindComponent<TControl>("btnRefresh")->Click();
    EXPECT_EQ(View(*selector)->DataController().DataSet(), rows);
    EXPECT_EQ(rows->RecordCount(), 3);
    EXPECT_EQ(window->FindComponent<TControl>("btnRefresh")->Tag(), 0);
}

TEST_F(Selector, ABookRefreshReplacesItsCacheOnlyAfterTheServerAnswered)
{
    // Document kinds: the cache file is written again.
    TSelector *kinds = Embedded(DocKinds);
    // Removed first, so that finding the file after the click proves that the refresh wrote it.
    QFile::remove(CacheFile("9330"));
    FServer.ClearJournal();
    kinds->Window()->FindComponent<TControl>("btnRefresh")->Click();
    ASSERT_EQ(Requests("GetDirectory").size(), 1);
    EXPECT_EQ(JournalParameter(Requests("GetDirectory")[0], "DirectoryID").toString(), "9330");
    EXPECT_TRUE(QFile::exists(CacheFile("9330")));

    // A failed read keeps the rows and the file, and says so.
    TdxMemData *rows = View(*kinds)->DataController().DataSet();
    // The data set's address, its row count and the bytes of the file are all taken before the
    // failure, to be compared after it.
    const int count = rows->RecordCount();
    QFile file(CacheFile("9330"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed before the refresh, so the test does not hold the file meanwhile and the same object
    // can be opened again below.
    file.close();
    Fault("DirectoriesIce", "GetDirectory", "ServiceException", 1);
    // Clears the recorded calls so that the one message box counted below is that of the failed
    // refresh.
    FPort.ClearCalls();
    kinds->Window()->FindComponent<TControl>("btnRefresh")->Click();
    EXPECT_EQ(View(*kinds)->DataController().DataSet(), rows);
    EXPECT_EQ(rows->RecordCount(), count);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(Boxes().size(), 1);

    // The users' book is reloaded, its file only deleted.
    TSelector *users = Embedded(Users);
    // The file must exist at this point, or its absence after the click would prove nothing.
    ASSERT_TRUE(QFile::exists(CacheFile("9340")));
    users->Window()->FindComponent<TControl>("btnRefresh")->Click();
    EXPECT_FALSE(QFile::exists(CacheFile("9340")));
    EXPECT_EQ(View(*users)->DataController().DataSet()->RecordCount(), 1);
}

// The wheel over a list window: over the child grids it moves their box
// by one step of its scroll bar; over the list, which lies in no scroll
// box, the list scrolls itself.
TEST_F(Selector, TheWheelScrollsTheChildGridsBoxOrTheListUnderThePointer)
{
    TEventsKeeper keeper;
    SetEventsKeeper(&keeper);
    struct TForget {
        // Takes the global pointer back on every way out, an early return from an ASSERT included.
        // It is declared after the keeper and so runs before the keeper is destroyed.
        ~TForget() { SetEventsKeeper(nullptr); }
    } forget;
    // Sixty more partners, 9501 to 9560, make 63 rows with the three of the fixture, more than the
    // list can show, so it has something to scroll. They are written before the list is opened and
    // reads its table.
    QByteArray more;
    for (int id = 9501; id <= 9560; ++id)
        more += QString::fromUtf8("%1\tПартнёр %1\n").arg(id).toUtf8();
    Append(FFixtures.filePath("tables/PARTNERS.tsv"), more.constData());
    TSelector *selector = Embedded(Partners);
    ASSERT_TRUE(selector->Window());
    TForm *window = selector->Window();
    // The scroll ranges are measured on the laid-out window, so the main form has to be on the
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    // This goes to the minder's own handler and not to the fixture's recording one, which would
    // only log the call and leave the child grids as they are.
    Minder->ForTests().Helpers().Handlers.OnHideChildGrids(window->FindComponent("iHideUnhide"));
    QApplication::processEvents();

    QScrollBar *box = window->FindComponent<TScrollBox>("sbChildGrids")->verticalScrollBar();
    // With a range no longer than one step the second notch could not move the box, and the counts
    // below would not hold.
    ASSERT_GT(box->maximum(), box->singleStep()) << "two grids of 168 in an area of 208";
    QTableView *list = View(*selector)->Table();
    QScrollBar *rows = list->verticalScrollBar();
    ASSERT_GT(rows->maximum(), 0);
    QTableView *childGrid = window->FindComponent<TcxGrid>("DynamicGRD9301")->Views(0)->Table();

    // One notch over a widget, as the system delivers it.
    const auto turn = [](QWidget *over, int delta) {
        // Twenty pixels in from the corner lies inside the viewport. The global position is worked
        // out from the same point, so a receiver that looks for the widget under the pointer finds
        // the same one.
        const QPoint local(20, 20);
        QWheelEvent event(local, over->mapToGlobal(local), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Delivered at once and through the application's event filters, so the scroll bars can be
        // read on the next line; the event may live on the stack.
        QApplication::sendEvent(over, &event);
    };
    ASSERT_EQ(box->value(), 0);
    turn(childGrid->viewport(), -120);
    turn(childGrid->viewport(), -120);
    // Two notches down give two steps and one notch up leaves one. The list below must not have
    // moved meanwhile, and the box keeps this one step when the list is turned next.
    EXPECT_EQ(box->value(), 2 * box->singleStep());
    turn(childGrid->viewport(), 120);
    EXPECT_EQ(box->value(), box->singleStep());
    EXPECT_EQ(rows->value(), 0);

    turn(list->viewport(), -120);
    EXPECT_GT(rows->value(), 0);
    EXPECT_EQ(box->value(), box->singleStep());
    turn(list->viewport(), 120);
    EXPECT_EQ(rows->value(), 0);
}

// Pictures of the windows as a person sees them, with the program's glyphs
// and grid styles, kept in the test output folder.
// A chooser with no saved place opens in the middle of the screen (no main
// window is shown here), wholly on it, with twenty rows of its list in view.
TEST_F(Selector, AChooserOpensCentredWithRoomForTwentyRows)
{
    GetSettingsIniFile().EraseSection("PARTNERS"); // no place saved by an earlier run
    QRect shown;
    int rowsInView = 0;
    QStringList faults;
    Modal(Partners, nullptr, nullptr, [&](TSelector &selector) {
        // Lets the pending layout and resize events run before anything is measured.
        QApplication::processEvents();
        // The outer frame is taken, title bar included, because the whole window has to fit on the
        // screen.
        shown = selector.Window()->frameGeometry();
        QTableView *table = View(selector)->Table();
        // Whole rows only, as the division drops the rest: a viewport of 500 with rows of 24
        // counts as 20.
        rowsInView = table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
        CheckWindowOnScreen(selector.Window(), QStringLiteral("chooser"), faults);
        selector.CancelButtonClick(nullptr);
    });
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    // The available area leaves out task bars and the like, unlike the full geometry used for the
    // saved place.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(desktop.contains(shown)) << shown.x() << ',' << shown.y() << ' ' << shown.width() << 'x'
                                         << shown.height();
    // Two pixels of play allow for the rounding in QRect::center and in halving an odd remainder.
    EXPECT_LE(std::abs(shown.center().x() - desktop.center().x()), 2);
    EXPECT_LE(std::abs(shown.center().y() - desktop.center().y()), 2);
    EXPECT_GE(rowsInView, 20);
}

TEST_F(Selector, PicturesOfATreeListAndAModalChooser)
{
    // Set before the first window, since NewSelector reads it when it makes a selector.
    Dressed = true;
    // Saves a picture of the window under the given name, the format following from the ending.
    // The least size of 300 by 200 catches a window that was grabbed before it had its layout; a
    // failed check is reported and the test goes on.
    const auto keep = [](QWidget &window, const char *name) {
        QApplication::processEvents();
        const QImage picture = window.grab().toImage();
        EXPECT_GT(picture.width(), 300) << name;
        EXPECT_GT(picture.height(), 200) << name;
        const QString file = QDir(TestOutputFolder()).filePath(QLatin1String(name));
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
    };
    TSelector *tree = Embedded(Divisions);
    ASSERT_TRUE(tree->Window());
    auto *divisions = tree->Window()->FindComponent<TcxDBTreeList>("grdMain");
    ASSERT_NE(divisions, nullptr);
    // The test server sends no display labels, and a tree shows only the
    // labelled fields: the name is labelled as the server labels it.
    for (int i = 0; i < divisions->ColumnCount(); ++i)
        if (TcxDBTreeListColumn *column = divisions->Columns(i); column->FieldName() == "DIVISION_NAME") {
            column->SetCaption(QString::fromUtf8("Наименование"));
            column->SetVisible(true);
        }
    divisions->Changed();
    // Opens the nested level, so that the branch under the head office is in the picture as well.
    divisions->expandAll();
    keep(*tree->Window(), "list-window-tree.png");

    // Puts the cursor on the second partner, so the picture shows a list with a current row. The
    // step only takes the picture and cancels, hence the false.
    double key = 2;
    QString text;
    EXPECT_FALSE(Modal(Partners, &key, &text, [&](TSelector &selector) {
        keep(*selector.Window(), "list-window-modal-chooser.png");
        selector.CancelButtonClick(nullptr);
    }));
}

} // namespace
} // namespace vorn::test

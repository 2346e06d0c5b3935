// Record forms laid out by XML: building a layout on a form, what a layout
// that cannot be built leaves and writes to the log, the family of creators
// of nested forms, and over Ice the layouts the server keeps in
// "TABLES"."XML".
#include "FormCreatorXML.h"

#include "FormsTest.h"

#include "ClientStoreDynoforms.h"
#include "CryptoTestKit.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "FixtureStoreTest.h"
#include "FormXMLElement.h"
#include "StdControls.h"
#include "TestOutput.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr double Vehicles = 130;
constexpr double RealEstate = 131;

// A plain editor of standard height for each field a layout places.
TComponent *PlainEditor(TFormCreatorXML &layout, TControl *parent, const QString &, double,
                        const QString &fieldName)
{
    auto *editor = new TcxTextEdit(layout.Owner());
    editor->SetName(QStringLiteral("edt") + fieldName);
    editor->SetParent(parent);
    editor->SetHeight(21);
    return editor;
}

// The width a form body's page lays its rows out in: its scroll box's,
// less the vertical scroll bar's, shown or not.
int RoomBesideTheBar(const TComponent *body)
{
    const auto *box = dynamic_cast<const TScrollBox *>(body);
    if (!box)
        return 0;
    return box->width() - 2 * box->frameWidth()
           - box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box->verticalScrollBar());
}

QRect Bounds(const TComponent *component)
{
    const auto *control = dynamic_cast<const TControl *>(component);
    return control ? QRect(control->Left(), control->Top(), control->Width(), control->Height()) : QRect();
}

// The lines of the layout's errors written since the capture began.
QStringList LayoutErrors(const TLogCapture &log)
{
    return log.Matching({QStringLiteral("Ошибка обработки XML - ")});
}

class LayoutOnAForm : public TFormsTest {
protected:
    // A shown window of that width whose body the layout is.
    TFormCreatorXML &Build(const QString &text, double tableId = Vehicles, int width = 600)
    {
        Form = std::make_unique<TForm>();
        Form->resize(width, 400);
        Form->Show();
        auto *layout = new TFormCreatorXML(Form.get(), tableId);
        layout->OnFieldControl = &PlainEditor;
        layout->BuildLayout(nullptr, text);
        return *layout;
    }
    template <class T = TControl> T *Find(const QString &name) const { return Form->FindComponent<T>(name); }

    std::unique_ptr<TForm> Form;
    TLogCapture Log;
};

TEST_F(LayoutOnAForm, TheWorkedExample)
{
    TFormCreatorXML &layout = Build(R"(<tabpanel name="pcVehicle"><tab caption="Автомобиль" name="tabVehicle">
        <panel caption="Марка и модель" name="grpModel" border="1" width="100%">
          <label caption="Марка / модель" name="lblModel" width="30%"/><control fieldname="MAKE" width="70%"/>
          <br/><control fieldname="MODEL" width="50%"/></panel></tab></tabpanel>)");
    ASSERT_TRUE(layout.HasLayout());
    EXPECT_EQ(layout.Name(), "FormCreatorXML130");
    // The page's rows stand beside its vertical scroll bar, so that no
    // horizontal one comes for the bar's width.
    const int room = RoomBesideTheBar(Find("pnlBody"));
    ASSERT_GT(room, 500);
    EXPECT_EQ(Bounds(Find("lblModel")), QRect(20, 12, room * 30 / 100, 21));
    EXPECT_EQ(Bounds(Find("edtMAKE")), QRect(20 + room * 30 / 100, 11, room * 70 / 100, 21));
    EXPECT_EQ(Bounds(Find("edtMODEL")), QRect(20, 34, room * 50 / 100, 21));
    EXPECT_EQ(Bounds(Find("grpModel")), QRect(0, 0, room, 56));
    EXPECT_EQ(Find("grpModel")->Tag(), 56);
    EXPECT_EQ(Find<TcxGroupBox>("grpModel")->Border(), true);
    EXPECT_EQ(Find<TcxGroupBox>("grpModel")->Caption(), "Марка и модель");
    // The body: the page control fills the form under its own name, its
    // first page scrolls in "pnlBody", which the builder's rows go into.
    auto *pages = Find<TcxPageControl>("pnlPageControl");
    ASSERT_TRUE(pages);
    EXPECT_EQ(layout.RootControl(), pages);
    EXPECT_FALSE(Find("pcVehicle"));
    EXPECT_EQ(pages->Width(), 600);
    EXPECT_EQ(pages->Height(), Form->Height());
    EXPECT_EQ(Find("tabVehicle")->Caption(), "Автомобиль");
    EXPECT_EQ(Find("tabVehicle")->Color(), QColor(235, 232, 226));
    ASSERT_TRUE(Find<TScrollBox>("pnlBody"));
    EXPECT_EQ(Find("pnlBody")->Parent(), Find("tabVehicle"));
    EXPECT_EQ(Find("pnlBody")->Tag(), 56);
    EXPECT_EQ(layout.PlacedFields(), QStringList({"MAKE", "MODEL"}));
    EXPECT_EQ(layout.LastWidth(), 600);
    EXPECT_TRUE(LayoutErrors(Log).isEmpty());
}

// Captured while the next element loads: the label as its load left it.
TEST_F(LayoutOnAForm, AFullWidthLabelIsTenNarrowerAtLoadAndFullOnceArranged)
{
    int atLoad = -1;
    Form = std::make_unique<TForm>();
    Form->resize(600, 400);
    auto *layout = new TFormCreatorXML(Form.get(), Vehicles);
    layout->OnFieldControl = [&](TFormCreatorXML &owner, TControl *parent, const QString &trigger,
                                 double reference, const QString &field) {
        atLoad = Find("lblAll")->Width();
        return PlainEditor(owner, parent, trigger, reference, field);
    };
    layout->BuildLayout(nullptr, R"(<tabpanel><tab><panel width="300" name="grp">
        <label name="lblAll" caption="Во всю ширину" width="100%"/><br/><control fieldname="MAKE" width="50"/>
        </panel></tab></tabpanel>)");
    EXPECT_EQ(atLoad, 290);
    EXPECT_EQ(Find("lblAll")->Width(), 300);
    EXPECT_EQ(Find("grp")->Width(), 300);
}

// Labels of a field take its caption and are named after it; pages, panels
// and captions keep the names the layout gives.
TEST_F(LayoutOnAForm, NamesAndCaptions)
{
    TFormCreatorXML &layout = Build(R"(<tabpanel hidetabs="1">
        <tab caption="Первая" name="tabFirst"><label fieldname="MAKE" width="135"/><control fieldname="MAKE"/></tab>
        <tab caption="Вторая" name="tabSecond"><label fieldname="make" caption="как написано" name="lblAsWritten"/></tab>
        <tab caption="Третья"><tabpanel name="pcInner"><tab name="tabInner" caption="Внутри"/></tabpanel></tab>
        </tabpanel>)");
    ASSERT_TRUE(layout.HasLayout());
    EXPECT_EQ(Find("lMAKE")->Caption(), "Марка");
    // The description names fields in capitals: "make" is no field.
    EXPECT_EQ(Find("lblAsWritten")->Caption(), "как написано");
    EXPECT_TRUE(Find("pnlBody"));
    EXPECT_EQ(Find("pnlBody")->Parent(), Find("tabFirst"));
    EXPECT_EQ(Find("sbtabSecond")->Parent(), Find("tabSecond"));
    EXPECT_TRUE(Find<TcxPageControl>("pnlPageControl")->HideTabs());
    // A page control inside a page is no body: it keeps its name, its pages
    // hold their content themselves, and it shows its tabs.
    auto *inner = Find<TcxPageControl>("pcInner");
    ASSERT_TRUE(inner);
    EXPECT_FALSE(inner->HideTabs());
    EXPECT_EQ(inner->Pages(0), Find("tabInner"));
    EXPECT_FALSE(Find("sbtabInner"));
}

// Shown or hidden by name, the layout closes the gap or makes room; a name
// that finds nothing still re-arranges.
TEST_F(LayoutOnAForm, ShowingAndHidingRearranges)
{
    TFormCreatorXML &layout = Build(R"(<tabpanel><tab><panel name="grp">
        <control fieldname="MAKE" width="150"/><control fieldname="MODEL" width="200"/>
        <control fieldname="PLATE_NUMBER" width="100"/><br/>
        <control fieldname="MADE_YEAR" width="100"/><br/><label name="lblLast" caption="Последняя"/>
        </panel></tab></tabpanel>)");
    ASSERT_EQ(Find("edtPLATE_NUMBER")->Left(), 360);
    ASSERT_EQ(Find("lblLast")->Top(), 48);
    const int arranged = layout.ArrangeCount();
    layout.SetControlsVisible({"edtMODEL", "edtMADE_YEAR", "nothing"}, false);
    EXPECT_EQ(Find("edtPLATE_NUMBER")->Left(), 160);
    EXPECT_EQ(Find("lblLast")->Top(), 25);
    EXPECT_EQ(Find("grp")->Height(), 23 + 21);
    layout.SetControlsVisible({"edtMODEL", "edtMADE_YEAR"}, true);
    EXPECT_EQ(Find("edtPLATE_NUMBER")->Left(), 360);
    EXPECT_EQ(Find("lblLast")->Top(), 48);
    layout.SetControlsVisible({"no_such_control"}, true);
    EXPECT_EQ(layout.ArrangeCount(), arranged + 3);
}

// Each layout that cannot be built writes one line (source: the table and
// the error; message: the text); what loaded before the fault stays, the
// rest is missing, and the creator keeps no name.
TEST_F(LayoutOnAForm, ALayoutThatFailsIsLoggedOnceAndKeepsWhatLoaded)
{
    const struct {
        const char *Name;
        const char *Text;
        const char *Error;
        bool HasLayout;
        QStringList Kept;
        QStringList Missing;
    } cases[] = {
        {"not well-formed",
         "<tabpanel><tab><control fieldname=\"MAKE\"></tab></tabpanel>",
         "mismatch",
         false,
         {},
         {"pnlPageControl"}},
        {"no element", "<!-- nothing -->", "No document element", false, {}, {"pnlPageControl"}},
        {"root in capitals",
         "<TabPanel><tab/></TabPanel>",
         "Wrong root node - TabPanel",
         false,
         {},
         {"pnlPageControl"}},
        {"root of another name", "<panel/>", "Wrong root node - panel", false, {}, {}},
        {"a width of no number",
         "<tabpanel><tab><label name=\"lblA\"/><label name=\"lblB\" width=\"wide\"/></tab></tabpanel>",
         "'wide' is not a valid integer value",
         true,
         {"pnlPageControl", "lblA"},
         {"lblB"}},
        {"a bad root width",
         "<tabpanel width=\"x%\"/>",
         "'x' is not a valid floating point value",
         false,
         {},
         {"pnlPageControl"}},
        {"a duplicate name",
         "<tabpanel><tab><label name=\"lblA\"/><control fieldname=\"MAKE\"/><label name=\"lblA\"/>"
         "<control fieldname=\"MODEL\"/></tab></tabpanel>",
         "lblA",
         true,
         {"pnlPageControl", "lblA", "edtMAKE"},
         {"edtMODEL"}},
        {"a control the factory cannot make",
         "<tabpanel><tab><control fieldname=\"MAKE\"/><control fieldname=\"\"/><control fieldname=\"MODEL\"/>"
         "</tab></tabpanel>",
         "No control for the field",
         true,
         {"edtMAKE"},
         {"edtMODEL"}},
        {"a grid of no reference",
         "<tabpanel><tab><control fieldname=\"MAKE\"/><grid tablename=\"CONTRACT_RISKS\" "
         "fieldname=\"CONTRACT_ID\"/>"
         "<control fieldname=\"MODEL\"/></tab></tabpanel>",
         "No grid for the sub-table",
         true,
         {"edtMAKE"},
         {"edtMODEL"}},
        {"a tab outside a tabpanel",
         "<tabpanel><tab><panel><tab name=\"tabLost\"/></panel></tab></tabpanel>",
         "A tab belongs inside a tabpanel",
         true,
         {"pnlPageControl"},
         {"tabLost"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        TFormCreatorXML &layout = Build(QString::fromUtf8(c.Text));
        const QStringList errors = LayoutErrors(log);
        ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("Ошибка обработки XML - 130 ")))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.Error))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.Text).left(12))) << errors[0].toStdString();
        EXPECT_EQ(layout.HasLayout(), c.HasLayout);
        EXPECT_TRUE(layout.Name().isEmpty());
        EXPECT_EQ(layout.LayoutText(), QString::fromUtf8(c.Text));
        for (const QString &name : c.Kept)
            EXPECT_TRUE(Find(name)) << name.toStdString();
        for (const QString &name : c.Missing)
            EXPECT_FALSE(Find(name)) << name.toStdString();
    }
    // An empty text is no layout and no error.
    TLogCapture log;
    EXPECT_FALSE(Build(QString()).HasLayout());
    EXPECT_TRUE(LayoutErrors(log).isEmpty());
}

// The layout's text is parsed without any document type: an entity the text
// declares, inside or outside, is never read or expanded.
TEST_F(LayoutOnAForm, NoDocumentTypeOrEntityIsEverRead)
{
    QTemporaryDir folder;
    QFile secret(folder.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("top-secret");
    secret.close();
    const QString text = QStringLiteral(R"(<?xml version="1.0"?>
        <!DOCTYPE tabpanel [<!ENTITY outside SYSTEM "file://%1"><!ENTITY inside "внутри">
          <!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>
        <tabpanel><tab><label name="lblOutside" caption="[&outside;]"/><label name="lblInside" caption="&inside;&lol2;"/>
        <label name="lblPlain" caption="&lt;&#1099;&gt;"/></tab></tabpanel>)")
                             .arg(secret.fileName());
    TFormCreatorXML &layout = Build(text);
    ASSERT_TRUE(layout.HasLayout());
    EXPECT_FALSE(Find("lblOutside")->Caption().contains("top-secret"));
    EXPECT_FALSE(Find("lblInside")->Caption().contains(QStringLiteral("внутри")));
    EXPECT_FALSE(Find("lblInside")->Caption().contains("lollol"));
    // The character references of XML itself are read as ever.
    EXPECT_EQ(Find("lblPlain")->Caption(), "<ы>");
}

// Creators of nested forms: each arranges the family once, whichever
// creator starts; whichever goes first, the other never reaches it.
TEST_F(LayoutOnAForm, AFamilyIsArrangedOnceEachAndFreedInAnyOrder)
{
    const QString text =
        QStringLiteral("<tabpanel><tab><control fieldname=\"MAKE\" width=\"50%\"/></tab></tabpanel>");
    TForm window;
    window.resize(700, 500);
    const auto make = [&](TControl *owner) {
        auto *creator = new TFormCreatorXML(owner, Vehicles);
        creator->OnFieldControl = &PlainEditor;
        creator->BuildLayout(dynamic_cast<TForm *>(owner) ? nullptr : owner, text);
        return creator;
    };
    const auto panel = [&](const QString &name) {
        auto *made = new TPanel(&window);
        made->SetName(name);
        made->SetParent(&window);
        made->SetBounds(0, 0, 400, 200);
        return made;
    };
    TFormCreatorXML *outer = make(&window);
    TFormCreatorXML *middle = make(panel("pnlMiddle"));
    TFormCreatorXML *inner = make(panel("pnlInner"));
    TFormCreatorXML *other = make(panel("pnlOther"));
    middle->SetParentCreator(outer);
    inner->SetParentCreator(middle);
    other->SetParentCreator(middle);
    EXPECT_EQ(middle->ChildCreators(), (std::vector<TFormCreatorXML *>{inner, other}));
    const auto counts = [&] {
        return QList<int>{outer->ArrangeCount(), middle->ArrangeCount(), inner->ArrangeCount(),
                          other->ArrangeCount()};
    };
    const QList<int> before = counts();
    middle->Arrange();
    EXPECT_EQ(counts(), (QList<int>{before[0] + 1, before[1] + 1, before[2] + 1, before[3] + 1}));
    inner->Arrange();
    EXPECT_EQ(counts(), (QList<int>{before[0] + 2, before[1] + 2, before[2] + 2, before[3] + 2}));

    // Moving a creator under another takes it from the one it was under.
    other->SetParentCreator(outer);
    EXPECT_EQ(middle->ChildCreators(), (std::vector<TFormCreatorXML *>{inner}));
    EXPECT_EQ(outer->ChildCreators(), (std::vector<TFormCreatorXML *>{middle, other}));

    // A child freed first leaves its parent; a parent freed first lets its
    // children go.
    delete inner;
    EXPECT_EQ(middle->ChildCreators(), std::vector<TFormCreatorXML *>{});
    delete outer;
    EXPECT_EQ(middle->ParentCreator(), nullptr);
    EXPECT_EQ(other->ParentCreator(), nullptr);
    const int alone = middle->ArrangeCount();
    middle->Arrange();
    EXPECT_EQ(middle->ArrangeCount(), alone + 1);
    other->SetParentCreator(nullptr);
}

// Over Ice: the layouts of the server's "TABLES"."XML", fetched as the
// record editor builder builds a table's form.
class LayoutOverIce : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        LoadBuiltInLangResources(0);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        ReadFixtureTables(FFixtures.filePath("description"), &FModule);
        LoadDescription();
        FStore = MakeStore<TClientStoreDynoforms>();
        FHost.resize(800, 600);
        FHost.Show();
    }
    void TearDown() override
    {
        FForms.clear();
        FStore.reset();
        TClientStoreDynoforms::SetInstance(nullptr);
        SetDBDescription(nullptr);
        TFixtureStoreTest::TearDown();
    }

    void LoadDescription()
    {
        LoadDBDescription(Table("mddirTABLES"), Table("mddirTABLES_FIELDS"), Table("mddirTABLES_REFERENCES"),
                          Table("mddirSYSTEM_TRIGGERS"), Table("mddirDIRECTORIES"));
    }
    TdxMemData &Table(const char *name)
    {
        return *FModule.FindComponent<TdxMemData>(QString::fromLatin1(name));
    }

    // The record editor of the table as the engine builds it, embedded in a
    // shown window and that wide.
    TControl *Build(double tableId, int width = 640, TControl *container = nullptr)
    {
        TFormCreatorOptions options;
        options.DataModule = &FModule;
        options.FieldGroups = &Table("mddirTABLES_FIELDS_GROUPS");
        options.FormColors = &FColors;
        TFormCreator creator(options);
        TEditorFormOptions editor;
        editor.HiddenFields = &FHidden;
        editor.Container = container;
        editor.PlaceForm = [this, width](TForm &form) {
            form.SetParent(&FHost);
            form.SetBorderStyle(bsNone);
            form.SetBounds(0, 0, width, 560);
        };
        TControl *form = creator.CreateEditorForm(tableId, editor);
        if (form && !container)
            FForms.emplace_back(form);
        return form;
    }
    static TFormCreatorXML *LayoutOf(TControl *form)
    {
        for (TComponent *component : form->Components())
            if (auto *layout = dynamic_cast<TFormCreatorXML *>(component))
                return layout;
        return nullptr;
    }
    QList<QJsonObject> Fetches() const { return Requests("GetBlob"); }

    TComponent FModule;
    QStringList FHidden;
    TFormColors FColors{
        {14936554, 14936554, 3819856, 3819856, 13818590, 3819856, 13818590, 14870763, 13818590}};
    TForm FHost;
    std::vector<std::unique_ptr<TControl>> FForms;
    std::shared_ptr<TClientStoreDynoforms> FStore;
    TLogCapture FLog;
};

// The worked example as the server keeps it: the builder adds the fields the
// layout leaves out as rows below the laid-out content.
TEST_F(LayoutOverIce, ALaidOutFormHasTheBuildersRowsBelowItsContent)
{
    FServer.ClearJournal();
    TControl *form = Build(Vehicles, 600);
    ASSERT_TRUE(form);
    const QList<QJsonObject> fetches = Fetches();
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(JournalParameter(fetches[0], "Table_ID").toString().toDouble(), 1);
    EXPECT_EQ(JournalParameter(fetches[0], "Key_Value").toString().toDouble(), Vehicles);
    EXPECT_EQ(JournalParameter(fetches[0], "Allow_String").toString().toDouble(), 1);
    EXPECT_EQ(JournalParameter(fetches[0], "Blob_Field_Name").toString(), "XML");
    EXPECT_EQ(JournalParameter(fetches[0], "CAN_COMPRESS").toString(), "1");

    TFormCreatorXML *layout = LayoutOf(form);
    ASSERT_TRUE(layout && layout->HasLayout());
    EXPECT_EQ(layout->Name(), "FormCreatorXML130");
    EXPECT_EQ(form->FindComponent("FormCreatorXML130"), layout);
    // The worked example, with the editors the builder makes in place, in
    // the room its page leaves beside its vertical scroll bar.
    const int room = RoomBesideTheBar(form->FindComponent("pnlBody"));
    ASSERT_GT(room, 500);
    EXPECT_EQ(Bounds(form->FindComponent("lblModel")), QRect(20, 12, room * 30 / 100, 21));
    const QRect make = Bounds(form->FindComponent("edtMAKE"));
    EXPECT_EQ(QRect(make.x(), make.y(), make.width(), 0),
              QRect(20 + room * 30 / 100, 11, room * 70 / 100, 0));
    const QRect model = Bounds(form->FindComponent("edtMODEL"));
    const int rowTop = 10 + std::max(21, make.height() + 2);
    EXPECT_EQ(QRect(model.x(), model.y(), model.width(), 0), QRect(20, rowTop + 1, room * 50 / 100, 0));
    const int panelHeight = rowTop + model.height() + 2;
    EXPECT_EQ(Bounds(form->FindComponent("grpModel")), QRect(0, 0, room, panelHeight));
    // The rows the builder added, one below the other under the panel.
    auto *body = form->FindComponent<TScrollBox>("pnlBody");
    ASSERT_TRUE(body);
    TControl *plate = form->FindComponent<TControl>("edtPLATE_NUMBER")->Parent();
    TControl *year = form->FindComponent<TControl>("spnMADE_YEAR")->Parent();
    EXPECT_EQ(plate->Parent(), body);
    EXPECT_TRUE(plate->Name().startsWith("DynamicPanel"));
    EXPECT_EQ(plate->Top(), panelHeight);
    EXPECT_EQ(year->Top(), panelHeight + plate->Height());
    EXPECT_EQ(body->Tag(), panelHeight);
    EXPECT_EQ(layout->PlacedFields(), QStringList({"MAKE", "MODEL"}));
    EXPECT_FALSE(form->FindComponent("lMAKE"));
    EXPECT_TRUE(LayoutErrors(FLog).isEmpty());
}

// Each fixture layout the server holds: what the form shows, and what is
// written when it cannot be built.
TEST_F(LayoutOverIce, TheServersLayouts)
{
    const struct {
        const char *Name;
        double TableID;
        bool HasLayout;
        const char *Error;
        QStringList Present;
    } cases[] = {
        {"a contract: trigger button, link and grid",
         30,
         true,
         nullptr,
         {"pnlPageControl", "grpParties", "grpObject", "lNUMBER", "lCLIENT_ID", "lPREMIUM",
          "btnUserButton9006", "tabRisks", "sbtabRisks", "DynamicGRDV1002"}},
        {"nested tab panel",
         RealEstate,
         true,
         nullptr,
         {"pcDetails", "tabArea", "tabFloors", "lADDRESS", "edtADDRESS", "curAREA", "spnFLOORS", "sbtabNotes",
          "memDESCRIPTION", "edtCADASTRAL_NUMBER"}},
        {"not well-formed", 132, false, "Ошибка обработки XML - 132 ", {"sbBody", "edtBANK_NAME"}},
        {"rooted at TabPanel",
         133,
         false,
         "Ошибка обработки XML - 133 Wrong root node - TabPanel",
         {"sbBody", "edtSERIES"}},
        {"no layout stored", 10, false, nullptr, {"sbBody", "edtNAME"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        TControl *form = Build(c.TableID);
        ASSERT_TRUE(form);
        TFormCreatorXML *layout = LayoutOf(form);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->HasLayout(), c.HasLayout);
        for (const QString &name : c.Present)
            EXPECT_TRUE(form->FindComponent(name)) << name.toStdString();
        const QStringList errors = LayoutErrors(log);
        if (c.Error) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.Error))) << errors[0].toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        }
    }
}

// Without "TABLES"."XML" in the description nothing is asked; a failed fetch
// leaves the form as it would be without layouts, and only the store tells
// of it (its log line and its error box).
TEST_F(LayoutOverIce, NoDescriptionOrAFailedFetchGivesTheOrdinaryForm)
{
    Fault("DynoformsIce", "GetBlob", "DatabaseException", 20001);
    TControl *failed = Build(Vehicles);
    ASSERT_TRUE(failed);
    EXPECT_EQ(Fetches().size(), 1);
    EXPECT_FALSE(LayoutOf(failed)->HasLayout());
    EXPECT_TRUE(failed->FindComponent("sbBody"));
    EXPECT_TRUE(failed->FindComponent("lMAKE"));
    EXPECT_TRUE(LayoutErrors(FLog).isEmpty());
    EXPECT_EQ(FLog.Matching({"TClientStoreDynoforms::GetBlob: failure 20001"}).size(), 1);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains("20001"));

    TdxMemData &fields = Table("mddirTABLES_FIELDS");
    ASSERT_TRUE(fields.Locate("Table_Field_ID", 1002));
    fields.Delete();
    LoadDescription();
    FServer.ClearJournal();
    TControl *undescribed = Build(Vehicles);
    ASSERT_TRUE(undescribed);
    EXPECT_TRUE(Fetches().isEmpty());
    EXPECT_FALSE(LayoutOf(undescribed)->HasLayout());
    EXPECT_TRUE(undescribed->FindComponent("lMAKE"));
}

// A resize that keeps the width arranges nothing; one that changes it
// arranges this form, the forms nested in it and the form around it once
// each. The resize handler the owner had before still runs.
TEST_F(LayoutOverIce, AResizeArrangesTheFamilyWhenTheWidthChanges)
{
    auto *container = new TPanel(&FHost);
    container->SetName("pnlDynamicLinkOBJECT_ID");
    container->SetParent(&FHost);
    container->SetBounds(0, 0, 500, 300);
    int earlier = 0;
    container->OnResize = [&earlier](TComponent *) { ++earlier; };
    ASSERT_TRUE(Build(Vehicles, 640, container));
    TFormCreatorXML *layout = LayoutOf(container);
    ASSERT_TRUE(layout && layout->HasLayout());
    EXPECT_EQ(layout->LastWidth(), 500);
    // A layout inside a panel keeps its name and gives the row its height.
    EXPECT_TRUE(container->FindComponent("pcVehicle"));

    TControl *outerForm = Build(RealEstate);
    TFormCreatorXML *outer = LayoutOf(outerForm);
    ASSERT_TRUE(outer && outer->HasLayout());
    TForm innerHost;
    auto *innerLayout = new TFormCreatorXML(&innerHost, Vehicles);
    innerLayout->OnFieldControl = &PlainEditor;
    innerLayout->BuildLayout(nullptr,
                             QStringLiteral("<tabpanel><tab><control fieldname=\"MAKE\"/></tab></tabpanel>"));
    layout->SetParentCreator(outer);
    innerLayout->SetParentCreator(layout);
    const auto counts = [&] {
        return QList<int>{outer->ArrangeCount(), layout->ArrangeCount(), innerLayout->ArrangeCount()};
    };

    const QList<int> before = counts();
    earlier = 0;
    container->SetHeight(350);
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(earlier, 1);
    container->SetWidth(520);
    EXPECT_EQ(counts(), (QList<int>{before[0] + 1, before[1] + 1, before[2] + 1}));
    EXPECT_EQ(layout->LastWidth(), 520);
    EXPECT_EQ(earlier, 2);
    EXPECT_EQ(container->FindComponent<TControl>("edtMAKE")->Width(), 520 * 70 / 100);

    // The creator goes with the nested form while its panel stays: the
    // panel's resize reaches only the handler that was there before.
    delete layout;
    EXPECT_EQ(innerLayout->ParentCreator(), nullptr);
    EXPECT_EQ(outer->ChildCreators(), std::vector<TFormCreatorXML *>{});
    container->SetWidth(480);
    EXPECT_EQ(earlier, 3);
}

// A nested form arranged again and again (as each key typed into it may
// arrange it) keeps its height, and its page holds its rows whole.
TEST_F(LayoutOverIce, ANestedFormKeepsItsHeightArrangedAgain)
{
    auto *row = new TPanel(&FHost);
    row->SetName("DynamicPanel7");
    row->SetParent(&FHost);
    row->SetBounds(0, 0, 500, 40);
    auto *container = new TPanel(&FHost);
    container->SetName("pnlDynamicLinkOBJECT_ID");
    container->SetParent(row);
    container->SetBounds(0, 0, 500, 40);
    ASSERT_TRUE(Build(Vehicles, 640, container));
    TFormCreatorXML *layout = LayoutOf(container);
    ASSERT_TRUE(layout && layout->HasLayout());
    auto *pages = container->FindComponent<TcxPageControl>("pcVehicle");
    ASSERT_TRUE(pages);
    const int height = pages->Height();
    for (int arranged = 1; arranged <= 3; ++arranged) {
        SCOPED_TRACE(arranged);
        layout->Arrange(nullptr);
        EXPECT_EQ(pages->Height(), height);
        EXPECT_EQ(row->Height(), height);
        // The lowest row the layout places stands whole on the page.
        QWidget *page = pages->currentWidget();
        ASSERT_TRUE(page);
        int bottom = 0;
        for (const QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(page))
                bottom = std::max(bottom, child->geometry().bottom() + 1);
        EXPECT_GT(bottom, 0);
        EXPECT_LE(bottom, page->height());
    }
}

// A picture of a laid-out form, for a person to look at.
TEST_F(LayoutOverIce, ALaidOutFormIsDrawn)
{
    TControl *form = Build(RealEstate, 640);
    ASSERT_TRUE(form);
    // The page control inside the first page is as high as a new one (its
    // pages need less), not as high as a window; the builder's rows follow it.
    auto *details = form->FindComponent<TControl>("pcDetails");
    ASSERT_TRUE(details);
    EXPECT_LT(details->Height(), 250);
    TControl *row = form->FindComponent<TControl>("edtCADASTRAL_NUMBER")->Parent();
    EXPECT_EQ(row->Top(), details->Top() + details->Height());
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QString file = QDir(TestOutputFolder()).filePath(QStringLiteral("laid-out-form.png"));
    ASSERT_TRUE(FHost.grab(QRect(0, 0, 640, 560)).save(file));
    EXPECT_FALSE(QImage(file).isNull());
    TControl *vehicle = Build(Vehicles, 640);
    ASSERT_TRUE(vehicle);
    vehicle->Widget()->raise();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QString second = QDir(TestOutputFolder()).filePath(QStringLiteral("laid-out-form-panel.png"));
    ASSERT_TRUE(FHost.grab(QRect(0, 0, 640, 560)).save(second));
}

} // namespace

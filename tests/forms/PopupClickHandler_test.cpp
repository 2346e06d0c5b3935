// Designed forms configured per table: which form a table's list window or
// record opens, the kind menu of a new record, and the record's kind read
// from the caller's rows, its parameters or the server.
#include "PopupClickHandler.h"

#include "ConfiguredForms.h"
#include "DescriptionFixture.h"

#include "ClientStoreDynoforms.h"
#include "CodePage.h"
#include "FixtureStoreTest.h"
#include "Form.h"
#include "Menus.h"
#include "MinderBase.h"
#include "Packer.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "dmMain.h"

#include <QApplication>
#include <QFile>

using namespace vorn;
using namespace vorn::test;

namespace {

const QStringList Kinds = {"Страхование жизни", "Страхование имущества", "Страхование ответственности"};

QString FileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The data module's configured forms, as the reference-book store loads them.
void LoadForms(TdmMain &module, const QString &fixtures)
{
    LoadFixtureTable(*module.mddirFORMS_TABLES, FileText(fixtures + "/directories/mddirFORMS_TABLES.tsv"));
}

// The forms and the cached book of the kinds of applications.
void LoadConfiguration(TdmMain &module, const QString &fixtures)
{
    LoadForms(module, fixtures);
    std::unique_ptr<TdxMemData> kinds =
        ReadFixtureTable(fixtures + "/directories/mddirAPPLICATION_KINDS.tsv");
    module.InsertComponent(kinds.release());
}

QString Packet(const QString &name, double value)
{
    QByteArray text;
    TPacker packer(&text);
    packer.AddDouble(name, value);
    return AnsiToUnicode(*packer.GetPacket());
}

class ConfiguredForms : public TDescriptionTest {
protected:
    void SetUp() override
    {
        TDescriptionTest::SetUp();
        RegisterConfiguredForms();
        TConfiguredFormStandIn::Started.clear();
        LoadConfiguration(DataModule, FixturesDir());
        Host.resize(600, 400);
    }

    TTableFormRequest Request(const QString &table, int viewType, double key = 0)
    {
        TTableFormRequest request;
        request.TableName = table;
        request.ViewType = viewType;
        request.RecordKey = key;
        request.Minder = Minder;
        request.Host = &Host;
        return request;
    }
    // The form opened in the host, or null.
    TTableForm *Opened() const
    {
        for (QObject *child : Host.children())
            if (auto *form = qobject_cast<TTableForm *>(child))
                return form;
        return nullptr;
    }
    TPopupMenu *KindMenu() const { return DataModule.FindComponent<TPopupMenu>("popAPPLICATIONS"); }
    QList<TUiCall> Menus() const { return Port.Calls(TUiCallKind::PopupMenu); }
    void Rename(int kind, const QString &caption)
    {
        auto *kinds = DataModule.FindComponent<TdxMemData>("mddirAPPLICATION_KINDS");
        ASSERT_TRUE(kinds->Locate("APPLICATION_KIND_ID", kind));
        kinds->Edit();
        kinds->FieldByName(u"APPLICATION_KIND_TEXT").SetAsString(caption);
        kinds->Post();
    }

    TdmMain DataModule;
    TScriptedUiPort Port;
    TUiPortScope PortScope{Port};
    TForm Host;
    // Owned by the form that takes it, else freed by the test.
    TMinderBase *Minder = new TMinderBase;
    std::unique_ptr<TMinderBase> FreeMinder{Minder};

    void TearDown() override
    {
        if (Minder->Owner())
            (void)FreeMinder.release();
        TDescriptionTest::TearDown();
    }
};

// A list window of execute type 1 is the designed form, started by Execute,
// filling its host and holding the engine.
TEST_F(ConfiguredForms, AListFormOfExecuteType1RunsExecute)
{
    ASSERT_TRUE(OpenTableForm(Request("banks", 1)));
    TTableForm *form = Opened();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->ClassName(), "TfrmBankList");
    EXPECT_EQ(TConfiguredFormStandIn::Started, QStringList({"TfrmBankList Execute"}));
    EXPECT_EQ(form->FindComponent("Minder"), Minder);
    EXPECT_EQ(Minder->Form, nullptr); // the engine's to set
    EXPECT_EQ(form->BorderStyle(), bsNone);
    EXPECT_EQ(form->Width(), Host.Width());
    EXPECT_TRUE(Menus().isEmpty());
}

// Whatever is missing, the engine builds its own window instead, and
// nothing is made.
TEST_F(ConfiguredForms, WithoutAUsableConfigurationTheGeneratedFormIsBuilt)
{
    const struct {
        const char *Name;
        const char *Table;
        int ViewType;
        std::function<void(TdxMemData &forms)> Change;
    } cases[] = {
        {"execute type 0", "POLICY_BLANKS", 1, {}},
        {"no row for the table", "CLIENTS", 1, {}},
        {"no row for the view", "BANKS", 2, {}},
        {"an undescribed table", "NO_SUCH_TABLE", 1, {}},
        {"a row not in use", "ФИЛИАЛЫ", 1, {}},
        {"an unregistered class", "BANKS", 1,
         [](TdxMemData &f) { f.FieldByName(u"CLASS").SetAsString("TfrmNoSuchForm"); }},
        {"a registered class that is no form", "BANKS", 1,
         [](TdxMemData &f) { f.FieldByName(u"CLASS").SetAsString("TPanel"); }},
        {"an empty class", "BANKS", 1, [](TdxMemData &f) { f.FieldByName(u"CLASS").Clear(); }},
        {"no execute type", "BANKS", 1, [](TdxMemData &f) { f.FieldByName(u"EXECUTE_TYPE_ID").Clear(); }},
        {"a record whose kind is unknown", "APPLICATIONS", 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        LoadForms(DataModule, FixturesDir());
        if (c.Change) {
            TdxMemData &forms = *DataModule.mddirFORMS_TABLES;
            ASSERT_TRUE(forms.Locate("TABLE_ID", 132));
            forms.Edit();
            c.Change(forms);
            forms.Post();
        }
        TTableFormRequest request = Request(QString::fromUtf8(c.Table), c.ViewType, 9);
        request.Params = QString(); // a record with nothing to tell its kind by
        EXPECT_FALSE(OpenTableForm(request));
        EXPECT_FALSE(Opened());
        EXPECT_FALSE(Minder->Owner());
        EXPECT_TRUE(TConfiguredFormStandIn::Started.isEmpty());
    }
}

// A new application: the person picks its kind. A menu closed without a
// choice is shown again at the next new record as it was, even when the
// book has changed meanwhile.
TEST_F(ConfiguredForms, ANewRecordShowsTheKindMenuWhichComesBackUnchangedWhenDismissed)
{
    ASSERT_TRUE(OpenTableForm(Request("APPLICATIONS", 2)));
    ASSERT_EQ(Menus().size(), 1);
    EXPECT_EQ(Menus()[0].Answer, Kinds);
    EXPECT_EQ(Menus()[0].Result, -1);
    TPopupMenu *menu = KindMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(Opened());
    EXPECT_FALSE(Minder->Owner());

    Rename(1, "Жизнь");
    ASSERT_TRUE(OpenTableForm(Request("APPLICATIONS", 2)));
    ASSERT_EQ(Menus().size(), 2);
    EXPECT_EQ(Menus()[1].Answer, Kinds);
    EXPECT_EQ(KindMenu(), menu);
    EXPECT_TRUE(TConfiguredFormStandIn::Started.isEmpty());
}

// A choice opens the class of its kind for the new record and frees the
// menu; the next new record builds it anew from the book as it is.
TEST_F(ConfiguredForms, AChoiceOpensItsClassAndTheMenuIsBuiltAnew)
{
    ASSERT_TRUE(OpenTableForm(Request("APPLICATIONS", 2))); // dismissed: the menu stays
    Port.AnswerPopupMenu("Страхование жизни");
    ASSERT_TRUE(OpenTableForm(Request("APPLICATIONS", 2)));
    EXPECT_EQ(TConfiguredFormStandIn::Started, QStringList({"TfrmLifeApplication ExecuteWithKey 0"}));
    TTableForm *form = Opened();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->ClassName(), "TfrmLifeApplication");
    EXPECT_EQ(Minder->Form, form);
    EXPECT_EQ(Minder->Owner(), form);
    EXPECT_EQ(form->BorderStyle(), bsNone);
    EXPECT_FALSE(KindMenu());

    Rename(1, "Жизнь и здоровье");
    ASSERT_TRUE(OpenTableForm(Request("APPLICATIONS", 2)));
    EXPECT_EQ(Menus().last().Answer.first(), "Жизнь и здоровье");
    EXPECT_TRUE(KindMenu());
}

// A class stored with blanks after its name is found for a stored record
// but not by the menu's choice, which then does nothing and keeps the menu.
TEST_F(ConfiguredForms, TrailingBlanksAreTrimmedForARecordButNotForAChoice)
{
    TTableFormRequest stored = Request("APPLICATIONS", 2, 5);
    stored.Params = Packet("APPLICATION_KIND_ID", 2);
    ASSERT_TRUE(OpenTableForm(stored));
    EXPECT_EQ(TConfiguredFormStandIn::Started, QStringList({"TfrmPropertyApplication ExecuteWithKey 5"}));

    TConfiguredFormStandIn::Started.clear();
    (void)FreeMinder.release(); // the form has it
    Minder = new TMinderBase;
    FreeMinder.reset(Minder);
    Port.AnswerPopupMenu("Страхование имущества");
    ASSERT_TRUE(OpenTableForm(Request("APPLICATIONS", 2)));
    EXPECT_TRUE(TConfiguredFormStandIn::Started.isEmpty());
    EXPECT_FALSE(Minder->Owner());
    TPopupMenu *menu = KindMenu();
    ASSERT_TRUE(menu);
    // The menu serves the record it shows for now: a later choice opens its
    // class for that record.
    TMinderBase *later = new TMinderBase;
    TTableFormRequest next = Request("APPLICATIONS", 2);
    next.Minder = later;
    Port.AnswerPopupMenu("Страхование ответственности");
    ASSERT_TRUE(OpenTableForm(next));
    ASSERT_EQ(TConfiguredFormStandIn::Started, QStringList());
    Port.AnswerPopupMenu("Страхование жизни");
    ASSERT_TRUE(OpenTableForm(next));
    EXPECT_EQ(TConfiguredFormStandIn::Started, QStringList({"TfrmLifeApplication ExecuteWithKey 0"}));
    ASSERT_TRUE(later->Form);
    EXPECT_EQ(later->Form->ClassName(), "TfrmLifeApplication");
    EXPECT_EQ(later->Owner(), later->Form);
}

// The kind of a stored record: from the caller's rows, else from its
// parameters; a kind without a row of its own opens the table's first one.
TEST_F(ConfiguredForms, AStoredRecordsKindChoosesItsForm)
{
    TdxMemData rows;
    rows.CreateField("APPLICATION_ID", ftFloat);
    rows.CreateField("APPLICATION_KIND_ID", ftFloat);
    rows.Open();
    rows.AppendRecord({11.0, 1.0});
    rows.AppendRecord({12.0, 2.0});
    rows.AppendRecord({13.0, 3.0});
    rows.AppendRecord({14.0, QVariant()});
    const struct {
        const char *Name;
        double Key;
        bool WithRows;
        std::optional<QString> Params;
        const char *Started;
    } cases[] = {
        {"kind 1 in the rows", 11, true, std::nullopt, "TfrmLifeApplication ExecuteWithKey 11"},
        {"kind 2 in the rows", 12, true, std::nullopt, "TfrmPropertyApplication ExecuteWithKey 12"},
        {"a kind whose row is not in use", 13, true, std::nullopt, "TfrmLifeApplication ExecuteWithKey 13"},
        {"no kind in the rows, the parameters tell", 14, true, Packet("APPLICATION_KIND_ID", 2),
         "TfrmPropertyApplication ExecuteWithKey 14"},
        {"not in the rows, nor in the parameters", 15, true, Packet("APPLICANT", 2), nullptr},
        {"only parameters", 16, false, Packet("APPLICATION_KIND_ID", 1),
         "TfrmLifeApplication ExecuteWithKey 16"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TConfiguredFormStandIn::Started.clear();
        auto *minder = new TMinderBase;
        TTableFormRequest request = Request("APPLICATIONS", 2, c.Key);
        request.Minder = minder;
        request.RecordDataSet = c.WithRows ? &rows : nullptr;
        request.Params = c.Params;
        EXPECT_EQ(OpenTableForm(request), c.Started != nullptr);
        EXPECT_EQ(TConfiguredFormStandIn::Started,
                  c.Started ? QStringList{QString::fromUtf8(c.Started)} : QStringList());
        if (!minder->Owner())
            delete minder;
        EXPECT_TRUE(Menus().isEmpty());
    }
}

// Over Ice: a record named by its key alone is read from the server for
// its kind.
class ConfiguredFormsOverIce : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        RegisterConfiguredForms();
        TConfiguredFormStandIn::Started.clear();
        ReadFixtureTables(FFixtures.filePath("description"), &FDescription);
        const auto table = [this](const char *name) -> TdxMemData & {
            return *FDescription.FindComponent<TdxMemData>(QString::fromLatin1(name));
        };
        LoadDBDescription(table("mddirTABLES"), table("mddirTABLES_FIELDS"), table("mddirTABLES_REFERENCES"),
                          table("mddirSYSTEM_TRIGGERS"), table("mddirDIRECTORIES"));
        LoadConfiguration(FModule, FFixtures.path());
        FStore = MakeStore<TClientStoreDynoforms>();
    }
    void TearDown() override
    {
        FStore.reset();
        TClientStoreDynoforms::SetInstance(nullptr);
        SetDBDescription(nullptr);
        TFixtureStoreTest::TearDown();
    }

    TComponent FDescription;
    TdmMain FModule;
    std::shared_ptr<TClientStoreDynoforms> FStore;
};

TEST_F(ConfiguredFormsOverIce, ARecordWithoutRowsOrParametersIsReadForItsKind)
{
    TTableFormRequest request;
    request.TableName = "APPLICATIONS";
    request.ViewType = 2;
    request.RecordKey = 2;
    FServer.ClearJournal();
    ASSERT_TRUE(OpenTableForm(request));
    EXPECT_EQ(TConfiguredFormStandIn::Started, QStringList({"TfrmPropertyApplication ExecuteWithKey 2"}));
    const QList<QJsonObject> searches = Requests("GetTableData");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(JournalParameter(searches[0], "Search_In_Table_ID").toString().toDouble(), 134);
    EXPECT_EQ(JournalParameter(searches[0], "APPLICATION_ID_Search_Type").toString(), "0");
    EXPECT_EQ(JournalParameter(searches[0], "APPLICATION_ID_Search_Data_Type").toString(), "6");
    EXPECT_EQ(JournalParameter(searches[0], "APPLICATION_ID_Search_Value").toString().toDouble(), 2);
    // The form stands alone without a host; the test frees it.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TConfiguredFormStandIn *>(window))
            delete form;

    // A key the server has no record of tells no kind.
    TConfiguredFormStandIn::Started.clear();
    request.RecordKey = 404;
    EXPECT_FALSE(OpenTableForm(request));
    EXPECT_TRUE(TConfiguredFormStandIn::Started.isEmpty());
}

} // namespace

// What a record form sends when the person did little or nothing, over Ice
// against the test server: a form only looked at (every page, grid and
// sub-table shown) closes without a question and without a save; a stored
// contract with no insured object saves no temporary key for it; a client
// chosen in the link's chooser goes with its name.
#include "Minder.h"
#include "RecordFormTest.h"

#include "ChangesTracer.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "Grid.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LoadedModuleTest.h"
#include "MemData.h"
#include "Menus.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "StdControls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTabWidget>

namespace vorn::test {
namespace {

constexpr double Contracts = 30;
constexpr double Clients = 10;
// User 15 may view, create and edit contracts, their risks, covers and agents.
constexpr double Underwriter = 15;

class UntouchedRecord : public TRecordFormTest {
protected:
    UntouchedRecord() { Setup.Height = 760; }

    // A line appended to a file of the server's copy of the fixtures.
    void AddFixtureLine(const QString &file, const QByteArray &line)
    {
        QFile out(FFixtures.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(line + '\n');
    }
    TForm *OpenRecord(double table, double key)
    {
        Open(table, key);
        const TTableInfo *info = GetTableInfo(table);
        return info ? FormNamed(QStringLiteral("frm%1%2").arg(info->Table_Name).arg(key)) : nullptr;
    }
    static TMinder *MinderOf(TForm *form) { return dynamic_cast<TMinder *>(FindMinder(form)); }
    static void Pump()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Every page of every page control brought to the front, each grid
    // given the focus and left again, as a person looks a form over.
    static void ShowEverything(TForm &form)
    {
        form.activateWindow();
        for (auto *pages : form.findChildren<QTabWidget *>()) {
            for (int page = 0; page < pages->count(); ++page) {
                pages->setCurrentIndex(page);
                Pump();
            }
        }
        for (auto *grid : form.findChildren<TcxGrid *>())
            if (grid->Widget()->isVisibleTo(&form)) {
                grid->SetFocus();
                Pump();
            }
        for (auto *pages : form.findChildren<QTabWidget *>())
            pages->setCurrentIndex(0);
        Pump();
    }
};

// ---- a form looked at changes nothing ----

struct TLookedAtCase {
    const char *Name;
    double Table;
    double Key;
    bool WithoutLayout;
    // A contract whose insured object (a dynamic link) is client 1.
    bool WithObject;
};

std::ostream &operator<<(std::ostream &out, const TLookedAtCase &c)
{
    return out << c.Name;
}

class LookedAt : public UntouchedRecord, public ::testing::WithParamInterface<TLookedAtCase> {
protected:
    void SetUp() override
    {
        UntouchedRecord::SetUp();
        const TLookedAtCase &c = GetParam();
        if (c.WithoutLayout)
            WithoutContractLayout();
        if (c.WithObject)
            AddFixtureLine(QStringLiteral("tables/CONTRACTS.tsv"),
                           "4\t1004\t2\tПетров Пётр\t06.02.2024 00:00:00\t900\t\t\t10\t1\t");
        LogOnAs(Underwriter);
    }
};

TEST_P(LookedAt, ClosesWithoutAQuestionOrASave)
{
    const TLookedAtCase &c = GetParam();
    QPointer<TForm> form = OpenRecord(c.Table, c.Key);
    ASSERT_NE(form, nullptr) << Messages().join(u'\n').toStdString();
    TMinder *minder = MinderOf(form);
    ASSERT_NE(minder, nullptr);
    ASSERT_NE(minder->ReadOnlyMode, 1) << "an editable form: a read-only one never asks";
    EXPECT_FALSE(minder->ChangedMark()) << "as opened";
    FServer.ClearJournal();
    FPort.ClearCalls();

    ShowEverything(*form);
    EXPECT_FALSE(minder->ChangedMark()) << "after every page was shown";
    // What the tracer counts, named when something was counted.
    TChangesTracer *tracer = minder->ForTests().Helpers().Tracer;
    for (TComponent *component : form->Components()) {
        if (auto *control = dynamic_cast<TControl *>(component); control && tracer->IsControlChanged(control))
            ADD_FAILURE() << "changed: " << control->Name().toStdString();
        if (auto *rows = dynamic_cast<TdxMemData *>(component); rows && tracer->IsDataSetChanged(rows))
            ADD_FAILURE() << "changed rows: " << rows->Name().toStdString();
    }
    form->Close();
    Pump();

    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
    EXPECT_TRUE(Requests("ExecInputCheckingTriggers").isEmpty());
    EXPECT_TRUE(form.isNull() || !form->isVisible()) << "closed";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LookedAt,
    ::testing::Values(
        // Its layout's tabs: sub-table grids of risks (with their covers) and
        // the insured object's dynamic link, linking nothing.
        TLookedAtCase{"ContractLayoutWithSubTables", Contracts, 1, false, false},
        TLookedAtCase{"ContractLayoutWithEmptySubTables", Contracts, 3, false, false},
        // Built field by field: a page per field group, the sub-tables on pages of their own.
        TLookedAtCase{"ContractBuiltByFields", Contracts, 1, true, false},
        // The insured object's own form inside the contract's.
        TLookedAtCase{"ContractWithLinkedObject", Contracts, 4, false, true},
        TLookedAtCase{"ContractBuiltByFieldsWithLinkedObject", Contracts, 4, true, true}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- a new record nobody touched ----

struct TNewRecordCase {
    const char *Name;
    double Table;
    double User;
    bool WithoutLayout;
    // A field a person types into, and what; the form then asks.
    const char *Typed;
    const char *Text;
    // What the save after "Да" says when the record lacks more than that,
    // the form kept with what was typed; empty: it is saved.
    const char *Refusal = "";
};

std::ostream &operator<<(std::ostream &out, const TNewRecordCase &c)
{
    return out << c.Name;
}

constexpr double Agents = 50;  // a reference book
constexpr double Regions = 20; // a reference book
constexpr double Claims = 120; // defaults of every kind
constexpr double ClientsClerk = 24;

class NewRecord : public UntouchedRecord, public ::testing::WithParamInterface<TNewRecordCase> {
protected:
    void SetUp() override
    {
        UntouchedRecord::SetUp();
        if (GetParam().WithoutLayout)
            WithoutContractLayout();
        LogOnAs(GetParam().User);
    }
    // The changes the tracer counts, named.
    static QStringList Counted(TForm &form, TMinder &minder)
    {
        QStringList counted;
        TChangesTracer *tracer = minder.ForTests().Helpers().Tracer;
        for (TComponent *component : form.Components()) {
            if (auto *control = dynamic_cast<TControl *>(component);
                control && tracer->IsControlChanged(control))
                counted << control->Name();
            if (auto *rows = dynamic_cast<TdxMemData *>(component); rows && tracer->IsDataSetChanged(rows))
                counted << rows->Name();
        }
        return counted;
    }
};

// What the program puts into a new record as it opens (the defaults, a
// temporary key of a link, what the opening triggers answer) is no change
// of the person's: the form closes without a question and saves nothing.
TEST_P(NewRecord, ClosesUntouchedWithoutAQuestionOrASave)
{
    QPointer<TForm> form = OpenRecord(GetParam().Table, 0);
    ASSERT_NE(form, nullptr) << Messages().join(u'\n').toStdString();
    TMinder *minder = MinderOf(form);
    ASSERT_NE(minder, nullptr);
    Pump();
    EXPECT_FALSE(minder->ChangedMark())
        << "as opened; counted: " << Counted(*form, *minder).join(u' ').toStdString();
    FServer.ClearJournal();
    FPort.ClearCalls();
    ShowEverything(*form);
    EXPECT_FALSE(minder->ChangedMark()) << "after every page was shown";
    form->Close();
    Pump();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
    EXPECT_TRUE(Requests("SetDirectoryItems").isEmpty());
    EXPECT_TRUE(form.isNull() || !form->isVisible()) << "closed";
}

// A new record a person typed into still asks, and "Да" saves it, or says
// what the record still lacks and keeps what was typed.
TEST_P(NewRecord, TypedIntoAsksAndYesSaves)
{
    QPointer<TForm> form = OpenRecord(GetParam().Table, 0);
    ASSERT_NE(form, nullptr) << Messages().join(u'\n').toStdString();
    TMinder *minder = MinderOf(form);
    ASSERT_NE(minder, nullptr);
    Pump();
    auto *edit = form->FindComponent<TControl>(QLatin1String(GetParam().Typed));
    ASSERT_NE(edit, nullptr) << GetParam().Typed;
    edit->SetText(QString::fromUtf8(GetParam().Text));
    EXPECT_TRUE(minder->ChangedMark());
    FServer.ClearJournal();
    FPort.ClearCalls();
    FPort.AnswerMessageBox(IDYES);
    form->Close();
    Pump();
    ASSERT_EQ(Messages().size(), 1) << Messages().join(u'\n').toStdString();
    EXPECT_EQ(Messages().value(0), GetLangText(QStringLiteral("data_changed_can_save"), 0));
    // A table that lets a person choose what follows a save offers that
    // choice now; "save and close" is taken.
    if (auto *saveAndClose =
            form ? form->FindComponent<TMenuItem>(QStringLiteral("miSaveAndClose")) : nullptr) {
        saveAndClose->Click();
        Pump();
    }
    const QString refusal = QString::fromUtf8(GetParam().Refusal);
    if (refusal.isEmpty()) {
        EXPECT_EQ(Requests("SetTableRecords").size() + Requests("SetDirectoryItems").size(), 1)
            << JournalOperations(FServer.Journal()).join(u' ').toStdString() << "; "
            << Messages().join(u'\n').toStdString();
        return;
    }
    EXPECT_EQ(Messages().value(1), refusal) << Messages().join(u'\n').toStdString();
    EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
    ASSERT_TRUE(form && form->isVisible()) << "kept open";
    EXPECT_TRUE(edit->Text().startsWith(QString::fromUtf8(GetParam().Text))) << edit->Text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NewRecord,
    ::testing::Values(
        // The insured object is a dynamic link; the signing date defaults to today.
        TNewRecordCase{"ContractByItsLayout", Contracts, Underwriter, false, "curPREMIUM", "750",
                       "Не указано обязательное поле \"Страхователь\""},
        TNewRecordCase{"ContractBuiltByFields", Contracts, Underwriter, true, "curPREMIUM", "750",
                       "Не указано обязательное поле \"Страхователь\""},
        TNewRecordCase{"AgentOfABook", Agents, Underwriter, false, "edtAGENT_NAME", "Новый агент"},
        TNewRecordCase{"Client", Clients, ClientsClerk, false, "edtNAME", "Новиков"},
        TNewRecordCase{"RegionOfABook", Regions, ClientsClerk, false, "edtREGION_NAME", "Новая"},
        TNewRecordCase{"ClaimWithDefaults", Claims, ClientsClerk, false, "edtCLAIM_NUMBER", "77"}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- a stored record without a linked object ----

class NoLinkedObject : public UntouchedRecord {
protected:
    void SetUp() override
    {
        UntouchedRecord::SetUp();
        LogOnAs(Underwriter);
    }
};

// The server goes while a changed contract and an untouched new one (its
// signing date and the temporary key of its insured object filled in by the
// program) are open, and the person gives up reconnecting: only the changed
// contract's values are kept; the new one nobody touched leaves no
// duplicate. The end by a signal keeps the same forms' work.
TEST_F(NoLinkedObject, WhenTheServerIsGoneAnUntouchedNewFormWritesNoDuplicate)
{
    ASSERT_NE(OpenRecord(Contracts, 0), nullptr) << Messages().join(u'\n').toStdString();
    QPointer<TForm> form = OpenRecord(Contracts, 1);
    ASSERT_NE(form, nullptr) << Messages().join(u'\n').toStdString();
    form->FindComponent<TControl>(QStringLiteral("curPREMIUM"))->SetText(QStringLiteral("750"));
    QStringList kept;
    DropTheSaves([&kept](bool) {
        kept = KeepUnsavedWork();
        return false;
    });

    EXPECT_FALSE(MinderOf(form)->Save());

    EXPECT_EQ(kept, QStringList{FHome.filePath(QStringLiteral("Dup/t30k1.txt"))});
    QStringList others = QDir(FHome.filePath(QStringLiteral("Dup"))).entryList(QDir::Files);
    others.removeAll(QStringLiteral("t30k1.txt"));
    EXPECT_TRUE(others.isEmpty()) << others.join(u' ').toStdString();
}

// Contract 3 has no insured object: its save carries what was typed and no
// key of an object, least of all a temporary one.
TEST_F(NoLinkedObject, AStoredContractSavesNoTemporaryKeyForIt)
{
    QPointer<TForm> form = OpenRecord(Contracts, 3);
    ASSERT_NE(form, nullptr) << Messages().join(u'\n').toStdString();
    TMinder *minder = MinderOf(form);
    ASSERT_NE(minder, nullptr);
    auto *key = form->FindComponent<TControl>(QStringLiteral("curOBJECT_ID"));
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->Text().startsWith(u'-')) << "no object, no key: " << key->Text().toStdString();
    auto *premium = form->FindComponent<TControl>(QStringLiteral("curPREMIUM"));
    ASSERT_NE(premium, nullptr);
    premium->SetText(QStringLiteral("750"));
    FServer.ClearJournal();
    minder->ForTests().Operation().CloseAfterSave = false;
    ASSERT_TRUE(minder->Save()) << Messages().join(u'\n').toStdString();

    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(JournalParameter(saves[0], "CONTRACT_ID").toString(), "3");
    EXPECT_EQ(JournalParameter(saves[0], "PREMIUM").toString(), "750");
    EXPECT_TRUE(JournalParameter(saves[0], "OBJECT_ID").isNull())
        << JournalParameter(saves[0], "OBJECT_ID").toString().toStdString();
    EXPECT_TRUE(JournalParameter(saves[0], "OBJECT_TABLE_ID").isNull());
}

// ---- a link chosen in its chooser ----

class ChosenLink : public UntouchedRecord {
protected:
    bool Layout = true;
    void SetUp() override
    {
        UntouchedRecord::SetUp();
        // The contract keeps its client's name in CLIENT_NAME beside CLIENT_ID.
        if (!Layout)
            WithoutContractLayout();
        AddFixtureLine(QStringLiteral("description/mddirTABLES_FIELDS.tsv"),
                       "317\t30\tCLIENT_NAME\tСтрахователь (ФИО)\t1\t200\t\t\t1\t0\t1\t0\t1\t0\t1\t0\t\t\t0\t\t1\t1\t0\t\t\t");
        LogOnAs(Underwriter);
    }
};

struct TChosenLinkCase {
    const char *Name;
    // Built field by field, the name has an editor of its own; the
    // contract's layout places none.
    bool WithoutLayout;
};

std::ostream &operator<<(std::ostream &out, const TChosenLinkCase &c)
{
    return out << c.Name;
}

class ChosenLinks : public ChosenLink, public ::testing::WithParamInterface<TChosenLinkCase> {
protected:
    void SetUp() override
    {
        if (GetParam().WithoutLayout)
            Layout = false;
        ChosenLink::SetUp();
    }
};

// A new contract whose client is chosen in the search window of the link:
// the save sends the client's key and the name the link shows.
TEST_P(ChosenLinks, ANewContractSavesTheChosenClientsName)
{
    QPointer<TForm> form = OpenRecord(Contracts, 0);
    ASSERT_NE(form, nullptr) << Messages().join(u'\n').toStdString();
    TMinder *minder = MinderOf(form);
    ASSERT_NE(minder, nullptr);
    auto *name = form->FindComponent<TcxCustomEdit>(QStringLiteral("edtCLIENT_NAME"));
    EXPECT_EQ(name != nullptr, GetParam().WithoutLayout);
    auto *edit = form->FindComponent<TcxButtonEdit>(QStringLiteral("bdtCLIENT_ID"));
    ASSERT_NE(edit, nullptr);

    WithModal<TModalForm>(
        "search window of the clients",
        [&] {
            std::uint16_t key = VK_RETURN;
            edit->OnKeyDown(edit, key, ssCtrl);
        },
        [&](TModalForm &window) {
            window.FindComponent<TcxCheckBox>(QStringLiteral("Enabled_NAME_Simple"))->SetChecked(true);
            window.FindComponent<TcxComboBox>(QStringLiteral("pkeNAME_Simple"))->SetItemIndex(2);
            window.FindComponent<TControl>(QStringLiteral("edtNAME_Simple"))->SetText(QStringLiteral("Петров"));
            window.FindComponent<TControl>(QStringLiteral("btnSearch_Simple"))->Click();
            auto *grid = window.FindComponent<TcxGrid>(QStringLiteral("grdMain"));
            ASSERT_TRUE(grid && grid->ViewCount() > 0);
            TdxMemData *rows = grid->Views(0)->DataController().DataSet();
            ASSERT_TRUE(rows && rows->Locate(GetPrimaryKeyField(Clients), 2));
            window.FindComponent<TControl>(QStringLiteral("btnOk"))->Click();
        });
    EXPECT_EQ(minder->GetButtonEditKey(edit), 2);
    EXPECT_TRUE(edit->Text().contains("Петров Пётр")) << edit->Text().toStdString();
    if (name) {
        EXPECT_EQ(name->Text(), edit->Text()) << "the name shows with the link";
    }

    FServer.ClearJournal();
    minder->ForTests().Operation().CloseAfterSave = false;
    ASSERT_TRUE(minder->Save()) << Messages().join(u'\n').toStdString();
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(JournalParameter(saves[0], "CLIENT_ID").toString(), "2");
    EXPECT_EQ(JournalParameter(saves[0], "CLIENT_NAME").toString(), edit->Text());
    for (const TUiCall &call : Boxes())
        ADD_FAILURE() << "box: " << call.Text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Contracts, ChosenLinks,
                         ::testing::Values(TChosenLinkCase{"ByTheLayout", false}),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
} // namespace vorn::test

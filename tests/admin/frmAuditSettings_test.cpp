// The audit settings against the test server: the fields and the box of the
// table shown, the exact requests a save sends for each sequence of checks,
// the trigger block run once as a script and the reload after it, and the
// failures of a deletion and of the block.
#include "frmAuditSettings.h"

#include "ClientStoreQubrix.h"
#include "ControlClasses.h"
#include "FixtureTable.h"
#include "Grid.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "RecordFormTest.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>

#include <functional>

namespace vorn::test {
namespace {

// These ids must agree with the description lines SetUp appends for 9700 and 9701. They are
// doubles because ids are compared with the numbers read from the journal.
constexpr double AuditTable = 9700;
constexpr double AllVirtualTable = 9701;
const QString Success = QStringLiteral("Триггера аудита успешно сгенерированы!");

// A fixture line of that many cells, the first ones given.
QByteArray FixtureLine(const QStringList &cells, int columns)
{
    // Missing cells are added as empty ones: 5 cells for 18 columns get 13 more, which makes 17
    // tabs. A list already long enough stays as it is.
    QStringList all = cells;
    while (all.size() < columns)
        all << QString();
    return all.join(u'\t').toUtf8() + '\n';
}

// A saved row as the journal shows it: id, table, field ("" for the table's own row).
struct TSet {
    // A row not stored before has the id -1. The defaulted comparison lets whole lists of rows be
    // compared, their order included.
    double Id, Table;
    QString Field;
    bool operator==(const TSet &) const = default;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of TSet.
// Without it a failed comparison would print the row's bytes.
void PrintTo(const TSet &set, std::ostream *os)
{
    *os << "{" << set.Id << ", " << set.Table << ", \"" << set.Field.toStdString() << "\"}";
}

// Each test gets the form over a description extended by two tables, with the server's journal
// showing what was requested and FPort what the user was shown or heard. Tests open the form with
// OpenForm, change it through GoToTable and Audit, and read the requests back as plain lists with
// Deletions and Sets.
class AuditSettings : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // SetUp runs for every test, but the class has to be registered once per process; a static
        // local is initialised only the first time. OpenForm relies on it, since it finds the
        // form's class by name.
        static const bool registered = [] {
            RegisterComponentClass<TfrmAuditSettings>();
            return true;
        }();
        (void)registered;
        // The settings table and a table of virtual fields alone are described
        // here only: the other tests' description stays as it is.
        Append(QStringLiteral("description/mddirTABLES.tsv"),
               FixtureLine({"9700", "AUDIT_SETTINGS", "Настройки аудита", "AUDIT_SETTING_ID", "97"}, 18)
                   + FixtureLine({"9701", "AUDIT_VIEWS", "Представления аудита", "VIEW_ID", "98"}, 18));
        // The name fills two cells and the last cell given tells whether the field is virtual; the
        // rest up to 26 are empty.
        const auto field = [](const char *id, const char *table, const char *name, const char *isVirtual) {
            return FixtureLine({id, table, name, name, "6", "", "", "", "1", isVirtual}, 26);
        };
        // Both fields of table 9701 are virtual, which is what leaves its list of fields empty in
        // the test of that table.
        Append(QStringLiteral("description/mddirTABLES_FIELDS.tsv"),
               field("97001", "9700", "AUDIT_SETTING_ID", "0") + field("97002", "9700", "TABLE_ID", "0")
                   + field("97003", "9700", "TABLE_FIELD_ID", "0") + field("97011", "9701", "VIEW_ID", "1")
                   + field("97012", "9701", "VIEW_TEXT", "1"));
        // The log-on comes after the lines are appended, so a description read from here on
        // already has the two tables.
        LogOnAs(80);
        Qubrix = MakeStore<TClientStoreQubrix>();
    }
    void TearDown() override
    {
        // The fixture lets go of its store and clears the class's instance before the base takes
        // its own part down, so the next test does not find this one's store.
        Qubrix.reset();
        TClientStoreQubrix::SetInstance(nullptr);
        TRecordFormTest::TearDown();
    }

    // The lines go to this test's own copy of the fixtures under FFixtures, not to the folder
    // FixturesDir names. A failed ASSERT leaves only this function; SetUp would go on.
    void Append(const QString &file, const QByteArray &lines)
    {
        QFile out(FFixtures.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(lines);
    }

    // Opened as the main menu's form-by-class item opens it.
    TfrmAuditSettings *OpenForm(bool clear = true)
    {
        // The pointer owns the component until the cast has succeeded. If another class were
        // registered under the name, the component would be destroyed on the way out and the test
        // would get a null form.
        std::unique_ptr<TComponent> made(
            CreateControlByClass(GetControlClassByName(QStringLiteral("TfrmAuditSettings")), nullptr));
        auto *form = dynamic_cast<TfrmAuditSettings *>(made.get());
        if (!form)
            return nullptr;
        made.release();
        form->SetParent(Work);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        // The form is handed to the panel manager with the closing function that asks about
        // unsaved choices; the closing test depends on it when it ends the program.
        WindowsPanelManager->AddNewForm(form, true, {}, true, 0, AskingCloseFunction(*form), false, true);
        form->Show();
        // Opening the form already reads its rows. That is dropped here so a test counts only what
        // its own steps cause; pass false to look at the opening itself.
        if (clear) {
            FServer.ClearJournal();
            FPort.ClearCalls();
        }
        return form;
    }

    // Moving the current table is enough: the form refills the fields and the box by itself. Audit
    // works on the table shown, so a test goes to the table first.
    static void GoToTable(TfrmAuditSettings &form, double tableId)
    {
        ASSERT_TRUE(form.mdTables->Locate(QStringLiteral("Table_ID"), tableId));
    }
    // Checks or unchecks a field of the table shown, as the grid's check box does.
    static void Audit(TfrmAuditSettings &form, const char *field, int value)
    {
        // The field is looked up among those of the table shown, so a name from another table
        // fails here. Edit and Post enclose the change, and the form learns of the choice from
        // them without a further call.
        TdxMemData &fields = *form.mdTablesFields;
        ASSERT_TRUE(fields.Locate(QStringLiteral("Field_Name"), QString::fromLatin1(field)));
        fields.Edit();
        fields.FieldByName(u"Logging_Bool").SetAsInteger(value);
        fields.Post();
    }
    // Rows are read by their number, so the current record stays where it is. The map sorts by
    // name, and the order of the grid is therefore not tested.
    static QMap<QString, int> Shown(const TfrmAuditSettings &form)
    {
        QMap<QString, int> shown;
        const TdxMemData &fields = *form.mdTablesFields;
        for (int row = 0; row < fields.RecordCount(); ++row)
            shown[fields.RowText(row, fields.FieldByName(u"Field_Name"))] =
                fields.RowValue(row, fields.FieldByName(u"Logging_Bool")).toInt();
        return shown;
    }

    // Parameter names are compared without regard to case. A parameter that was not sent gives an
    // empty string, which matches no type.
    static QString TypeOf(const QJsonObject &entry, const char *name)
    {
        for (const QJsonValue &parameter : entry["params"].toArray())
            if (parameter["name"].toString().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return parameter["type"].toString();
        return {};
    }
    // The ids come in the order they were sent. A deletion aimed at another table fails the test,
    // yet the list is still completed for the caller's comparison.
    QList<double> Deletions() const
    {
        QList<double> ids;
        for (const QJsonObject &entry : Requests(QStringLiteral("DelTableRecord"))) {
            EXPECT_EQ(JournalNumber(entry, "Del_In_Table_Id"), AuditTable);
            ids << JournalNumber(entry, "Audit_Setting_ID");
        }
        return ids;
    }
    QList<TSet> Sets() const
    {
        QList<TSet> sets;
        for (const QJsonObject &entry : Requests(QStringLiteral("SetTableRecords"))) {
            EXPECT_EQ(JournalNumber(entry, "Set_In_Table_Id"), AuditTable);
            const QJsonValue field = JournalParameter(entry, QStringLiteral("Table_Field_ID"));
            // The table's own row sends an empty string for its field, while a real field may come
            // as a number: 302.0 becomes "302". QString::number keeps six significant digits here,
            // so an id of seven digits would turn into exponent form.
            sets << TSet{JournalNumber(entry, "Audit_Setting_ID"), JournalNumber(entry, "Table_ID"),
                         field.isString() ? field.toString() : QString::number(field.toDouble())};
        }
        return sets;
    }
    QStringList Operations() const { return JournalOperations(FServer.Journal()); }
    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }
    std::shared_ptr<TClientStoreQubrix> Qubrix;

    // The error the server raises in place of an answer once given to SetFault. Setting an empty
    // fault for the same operation makes it work again.
    static TFault Refusal()
    {
        TFault fault;
        fault.Action = "raise";
        fault.Error = TServerError{"", "BaseException", 1, "ORA-04098: trigger is invalid", 0};
        return fault;
    }
};

// The form is opened without clearing the journal, because the single read made while it opens is
// what the first half checks.
TEST_F(AuditSettings, TheFirstTableShowsAtOnceAndTheBoxFollowsTheTable)
{
    TfrmAuditSettings *form = OpenForm(false);
    ASSERT_TRUE(form);
    const QList<QJsonObject> reads = Requests(QStringLiteral("GetTableData"));
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(JournalNumber(reads[0], "Search_In_Table_ID"), AuditTable);
    // The first read sends FORM_MODE 1; the reload after a save sends it as null, which the test
    // of the sequences checks.
    EXPECT_EQ(JournalNumber(reads[0], "FORM_MODE"), 1);
    EXPECT_EQ(TypeOf(reads[0], "FORM_MODE"), "Double") << "as every other reader of the form's rows sends it";
    EXPECT_EQ(form->mdTables->RecordCount(), Module.FindComponent<TdxMemData>("mddirTABLES")->RecordCount());
    EXPECT_EQ(form->mdTables->FieldByName(u"Table_Name").AsString(), QStringLiteral("CONTRACTS"));

    // Stored rows 1 and 2 hold fields 302 and 305 of this table, its NUMBER and PREMIUM, so just
    // these are ticked. No stored row of the table has an empty field, hence the box is clear.
    QMap<QString, int> contracts = Shown(*form);
    EXPECT_EQ(contracts.size(), 16);
    EXPECT_EQ(contracts.value("NUMBER"), 1);
    EXPECT_EQ(contracts.value("PREMIUM"), 1);
    EXPECT_EQ(contracts.value("CLIENT_ID"), 0);
    EXPECT_FALSE(form->chkLogInsertDelete->Checked());

    // Table 10 has both kinds of row: row 4 ticks NAME, and row 3, with no field, ticks the box
    // for insertions and deletions.
    GoToTable(*form, 10);
    EXPECT_EQ(Shown(*form),
              (QMap<QString, int>{
                  {"client_id", 0}, {"NAME", 1}, {"BIRTH_DATE", 0}, {"REGION_ID", 0}, {"FIRST_NAME", 0}}));
    EXPECT_TRUE(form->chkLogInsertDelete->Checked());
    // Showing what is stored changes nothing to save.
    EXPECT_EQ(form->mdAuditSettings->RecordCount(), 4);

    // A later show reads nothing again.
    FServer.ClearJournal();
    form->hide();
    form->Show();
    EXPECT_TRUE(Operations().isEmpty());
}

// Each case runs on a form of its own and ends with a save. Deleted and Saved are compared in the
// order of sending: stored rows keep their order, and new ones, with the id -1, come last.
TEST_F(AuditSettings, EverySequenceOfChecksSavesTheExactRows)
{
    using TActions = std::function<void(TfrmAuditSettings &)>;
    const QList<TSet> stored{{1, 30, "302"}, {2, 30, "305"}, {3, 10, ""}, {4, 10, "102"}};
    const struct {
        const char *Name;
        TActions Actions;
        QList<double> Deleted;
        QList<TSet> Saved;
    } cases[] = {
        {"no change re-sends every stored row", [](TfrmAuditSettings &) {}, {}, stored},
        {"a field checked and unchecked again sends nothing for it",
         [](TfrmAuditSettings &f) {
             // The field had no stored row, so unticking it takes away the new row before it was
             // ever sent.
             Audit(f, "CLIENT_ID", 1);
             Audit(f, "CLIENT_ID", 0);
         },
         {},
         stored},
        {"a new field is stored under the table shown",
         [](TfrmAuditSettings &f) { Audit(f, "NOTES", 1); },
         {},
         stored + QList<TSet>{{-1, 30, "309"}}},
        {"a stored field unchecked and checked again is deleted and stored anew",
         [](TfrmAuditSettings &f) {
             // Unticking marks row 1 for deletion, and ticking again does not take the mark back
             // but adds a new row. Row 1 is therefore deleted and field 302 goes out last with the
             // id -1.
             Audit(f, "NUMBER", 0);
             Audit(f, "NUMBER", 1);
         },
         {1},
         {{2, 30, "305"}, {3, 10, ""}, {4, 10, "102"}, {-1, 30, "302"}}},
        {"a stored field unchecked is deleted",
         [](TfrmAuditSettings &f) {
             GoToTable(f, 10);
             Audit(f, "NAME", 0);
         },
         {4},
         {{1, 30, "302"}, {2, 30, "305"}, {3, 10, ""}}},
        {"the box unchecked deletes the table's own row",
         [](TfrmAuditSettings &f) {
             GoToTable(f, 10);
             f.chkLogInsertDelete->Click();
         },
         {3},
         {{1, 30, "302"}, {2, 30, "305"}, {4, 10, "102"}}},
        {"the box checked adds the table's own row, whatever row is current",
         [](TfrmAuditSettings &f) {
             // The last settings row belongs to table 10. The new row must still go to table 30,
             // the one shown, and not to the table of the current settings row.
             f.mdAuditSettings->Last();
             f.chkLogInsertDelete->Click();
         },
         {},
         stored + QList<TSet>{{-1, 30, ""}}},
        {"the box checked takes back a row marked for deletion",
         [](TfrmAuditSettings &f) {
             // Unticking PREMIUM marks row 2. The box then needs a row for the same table and
             // reuses that one: it is sent with its id 2 and an empty field, and nothing is
             // deleted.
             Audit(f, "PREMIUM", 0);
             f.chkLogInsertDelete->Click();
         },
         {},
         {{1, 30, "302"}, {2, 30, ""}, {3, 10, ""}, {4, 10, "102"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmAuditSettings *form = OpenForm();
        ASSERT_TRUE(form);
        c.Actions(*form);
        form->btnMySave->Click();
        EXPECT_EQ(Deletions(), c.Deleted);
        EXPECT_EQ(Sets(), c.Saved);
        // The rows first, then the block once as a script, then the reload.
        QStringList operations = Operations();
        // The two extra requests are the trigger block and the reload. The check is fatal because
        // the lines below take requests by position.
        ASSERT_EQ(operations.size(), c.Deleted.size() + c.Saved.size() + 2);
        EXPECT_EQ(operations.mid(operations.size() - 2),
                  (QStringList{QStringLiteral("GetQueryResult"), QStringLiteral("GetTableData")}));
        const QList<QJsonObject> scripts = Requests(QStringLiteral("GetQueryResult"));
        EXPECT_EQ(JournalParameter(scripts[0], QStringLiteral("SQL")).toString(),
                  TfrmAuditSettings::AuditTriggersScript());
        EXPECT_EQ(JournalNumber(scripts[0], "IsScript"), 1);
        const QJsonObject reload = Requests(QStringLiteral("GetTableData"))[0];
        EXPECT_EQ(JournalNumber(reload, "Search_In_Table_ID"), AuditTable);
        EXPECT_TRUE(JournalParameter(reload, QStringLiteral("FORM_MODE")).isNull());
        EXPECT_EQ(Messages(), QStringList{Success});
        EXPECT_EQ(Beeps(), 0);
        // The reload holds the server's rows: nothing is left marked or new.
        for (int row = 0; row < form->mdAuditSettings->RecordCount(); ++row) {
            // Rows added in the form had the id -1; after the reload they must carry the ids the
            // server gave them.
            EXPECT_GT(
                form->mdAuditSettings->RowFloat(row, form->mdAuditSettings->FieldByName(u"Audit_Setting_ID")),
                0);
            // -1 as the field's id is the mark of a row to be deleted, and no such row may remain
            // after the reload.
            EXPECT_NE(
                form->mdAuditSettings->RowValue(row, form->mdAuditSettings->FieldByName(u"Table_Field_ID")),
                -1);
        }
        // The form goes before the stored rows are put back, so the next case opens a new one and
        // reads them from the start.
        delete form;
        // Each case starts from the stored rows: a file that reads
        // differently is read again by the server.
        QFile stored(FixturesDir() + QStringLiteral("/tables/AUDIT_SETTINGS.tsv"));
        QFile copy(FFixtures.filePath(QStringLiteral("tables/AUDIT_SETTINGS.tsv")));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)
                    && copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The added line holds the case's name, so the text differs from one case to the next
        // while the rows stay the same.
        copy.write(stored.readAll() + "# after: " + QByteArray(c.Name) + '\n');
    }
}

// A save walks the settings rows in order, sending or deleting as it goes. NOTES added a row at
// the end and PREMIUM marked row 2, so row 1 is sent, the deletion of row 2 fails, and rows 3, 4
// and the new one are not reached.
TEST_F(AuditSettings, AFailedDeletionStopsTheSaveWithItsMessage)
{
    TfrmAuditSettings *form = OpenForm();
    ASSERT_TRUE(form);
    Audit(*form, "NOTES", 1);
    Audit(*form, "PREMIUM", 0);
    FServer.SetFault("DynoformsIce", "DelTableRecord", Refusal());
    form->btnMySave->Click();
    // Row 1 went before the deletion of row 2; nothing after it.
    EXPECT_EQ(Operations(), (QStringList{"SetTableRecords", "DelTableRecord"}));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Ошибка при удалении поля из настроек аудита")});
    EXPECT_EQ(Beeps(), 1);

    // Nothing chosen is lost: saved again, the rest goes.
    FServer.SetFault("DynoformsIce", "DelTableRecord", {});
    FServer.ClearJournal();
    FPort.ClearCalls();
    form->btnMySave->Click();
    // The mark on row 2 and the new row outlived the failure. Row 1 is sent a second time, under
    // its own id, so it is stored over itself and not added again.
    EXPECT_EQ(Deletions(), QList<double>{2});
    EXPECT_EQ(Sets(), (QList<TSet>{{1, 30, "302"}, {3, 10, ""}, {4, 10, "102"}, {-1, 30, "309"}}));
    EXPECT_EQ(Messages(), QStringList{Success});
}

// A ticked or unticked box not saved yet is asked about on every way of
// closing, its own "Закрыть" and the main window's end alike: "Отмена"
// keeps the form and the choice, "Нет" lets both go unsaved, "Да" saves
// the choice first. Unchanged, or back as stored, nothing is asked.
TEST_F(AuditSettings, ClosingAsksAboutChoicesNotSaved)
{
    // Stored rows are not put back between these cases, so their order counts: after "ticked, Yes"
    // NOTES has a row of its own and ticking it would change nothing. The cases after it untick
    // PREMIUM, the one that saves coming last.
    const struct {
        const char *Name;
        std::function<void(TfrmAuditSettings &)> Change;
        bool ProgramEnd; // the main window's end rather than "Закрыть"
        int Answer;      // 0: no question
        bool Closed;
        bool Saved;
    } cases[] = {
        {"unchanged", [](TfrmAuditSettings &) {}, false, 0, true, false},
        {"ticked and unticked",
         [](TfrmAuditSettings &f) {
             Audit(f, "NOTES", 1);
             Audit(f, "NOTES", 0);
         },
         true, 0, true, false},
        {"ticked, Cancel", [](TfrmAuditSettings &f) { Audit(f, "NOTES", 1); }, false, IDCANCEL, false, false},
        {"ticked, No", [](TfrmAuditSettings &f) { Audit(f, "NOTES", 1); }, false, IDNO, true, false},
        {"ticked, Yes", [](TfrmAuditSettings &f) { Audit(f, "NOTES", 1); }, false, IDYES, true, true},
        {"unticked, program end, Cancel", [](TfrmAuditSettings &f) { Audit(f, "PREMIUM", 0); }, true,
         IDCANCEL, false, false},
        {"unticked, program end, Yes", [](TfrmAuditSettings &f) { Audit(f, "PREMIUM", 0); }, true, IDYES,
         true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The guarded pointer turns null when the form is destroyed, which is how a closed form is
        // told from one that stayed.
        QPointer<TfrmAuditSettings> form = OpenForm();
        ASSERT_TRUE(form);
        c.Change(*form);
        // The answer has to be waiting before the form is closed, since the question is put while
        // the closing call runs.
        if (c.Answer)
            FPort.AnswerMessageBox(c.Answer);
        bool closed = false;
        if (c.ProgramEnd) {
            closed = Bar->CloseAllForms();
        } else {
            form->btnClose->Click();
            // The closed form is destroyed by a posted event, and no event loop runs here to
            // deliver it. Sending the deferred deletions by hand makes the pointer null at once if
            // the form really closed.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            closed = !form;
        }
        EXPECT_EQ(closed, c.Closed);
        // Only the first message is compared, because a save after "Да" adds its own. With no
        // message at all value(0) gives an empty string, which is what a case without a question
        // expects.
        EXPECT_EQ(Messages().value(0),
                  c.Answer ? GetLangText(QStringLiteral("data_changed_can_save"), 0) : QString());
        EXPECT_EQ(!Requests("SetTableRecords").isEmpty() || !Requests("DelTableRecord").isEmpty(), c.Saved)
            << Operations().join(' ').toStdString();
        if (form && !c.Closed) {
            EXPECT_TRUE(form->HasUnsavedChoices()) << "the choice stays";
        }
        // After "Отмена" the form is still open and has to go before the next case opens its own.
        // Where it is already gone the pointer is null and the delete does nothing.
        delete form.data();
    }
}

// The very first row is refused, so one request is all the server sees: no further rows, no block,
// no reload. Unlike a failed deletion, this failure gives a beep and no message.
TEST_F(AuditSettings, AFailedSaveStopsBeforeTheBlock)
{
    TfrmAuditSettings *form = OpenForm();
    ASSERT_TRUE(form);
    FServer.SetFault("DynoformsIce", "SetTableRecords", Refusal());
    form->btnMySave->Click();
    EXPECT_EQ(Operations(), QStringList{"SetTableRecords"});
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(Messages().isEmpty());
}

// By the time the block fails the rows are stored: five of them, the four from before and the one
// for NOTES. The reload must still run, because it replaces the new row's -1 with its real id;
// otherwise the next save would add NOTES a second time.
TEST_F(AuditSettings, AFailedBlockIsShownAndTheSavedRowsAreReadBack)
{
    TfrmAuditSettings *form = OpenForm();
    ASSERT_TRUE(form);
    Audit(*form, "NOTES", 1);
    FServer.SetFault("QubrixIce", "GetQueryResult", Refusal());
    form->btnMySave->Click();
    EXPECT_EQ(Sets().size(), 5);
    EXPECT_EQ(Requests(QStringLiteral("GetQueryResult")).size(), 1);
    EXPECT_EQ(Requests(QStringLiteral("GetTableData")).size(), 1);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral(
                              "Настройки аудита сохранены, но триггера аудита сгенерировать не удалось!")});
    // The new row is stored now: saved again it is not stored twice.
    FServer.SetFault("QubrixIce", "GetQueryResult", {});
    FServer.ClearJournal();
    form->btnMySave->Click();
    // The second save sends the same five rows, now each with a stored id.
    for (const TSet &set : Sets())
        EXPECT_GT(set.Id, 0);
    EXPECT_EQ(Sets().size(), 5);
}

// Virtual fields are not offered for auditing, so this table's list is empty. The box does not
// depend on the fields: its row goes out after the four stored ones with the table's id and an
// empty field.
TEST_F(AuditSettings, ATableOfVirtualFieldsShowsNoFieldsButItsBoxWorks)
{
    TfrmAuditSettings *form = OpenForm();
    ASSERT_TRUE(form);
    GoToTable(*form, AllVirtualTable);
    EXPECT_TRUE(form->mdTablesFields->IsEmpty());
    EXPECT_FALSE(form->chkLogInsertDelete->Checked());
    form->chkLogInsertDelete->Click();
    form->btnMySave->Click();
    ASSERT_EQ(Sets().size(), 5);
    EXPECT_EQ(Sets().last(), (TSet{-1, AllVirtualTable, ""}));
    // Leaving the table and coming back makes the form work out the box again from the rows
    // reloaded after the save.
    GoToTable(*form, 30);
    GoToTable(*form, AllVirtualTable);
    EXPECT_TRUE(form->chkLogInsertDelete->Checked());
}

// The settings table is taken out of the description in memory before the form opens. The form is
// still made, but it lists no tables and asks the server for nothing; the journal and calls are
// kept, as the beep comes during opening.
TEST_F(AuditSettings, WithoutTheSettingsTableTheFormOnlyBeeps)
{
    auto &tables = *Module.FindComponent<TdxMemData>("mddirTABLES");
    ASSERT_TRUE(tables.Locate(QStringLiteral("Table_ID"), AuditTable));
    tables.Delete();
    TfrmAuditSettings *form = OpenForm(false);
    ASSERT_TRUE(form);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(form->mdTables->IsEmpty());
    EXPECT_TRUE(Operations().isEmpty());
}

// The tables' names show whole, the longest too, and the list shows its
// columns without scrolling sideways.
TEST_F(AuditSettings, TheTablesShowTheirNamesWhole)
{
    TfrmAuditSettings *form = OpenForm();
    ASSERT_TRUE(form);
    // The pending events are handled first so that the column widths measured below are those of
    // the laid-out window.
    QApplication::processEvents();
    QTableView *table = form->grdTablesDBTableView1->Table();
    ASSERT_TRUE(table);
    for (int column = 0; column < form->grdTablesDBTableView1->ColumnCount(); ++column) {
        const QString field = form->grdTablesDBTableView1->Columns(column)->FieldName();
        int widest = 0;
        for (int row = 0; row < form->mdTables->RecordCount(); ++row)
            widest = std::max(widest, table->fontMetrics().horizontalAdvance(
                                          form->mdTables->RowText(row, form->mdTables->FieldByName(field))));
        // Every row is measured in the table's own font, and the column must exceed the widest
        // text by at least 4 pixels.
        EXPECT_GE(table->columnWidth(column), widest + 4) << field.toStdString();
    }
    // A scroll range of zero means the columns together fit the view, so they cannot be widened
    // for the names at the cost of a sideways scroll.
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
}

// A picture of a table with audited fields and its box checked, for a person to look at.
TEST_F(AuditSettings, PictureOfATable)
{
    TfrmAuditSettings *form = OpenForm();
    ASSERT_TRUE(form);
    GoToTable(*form, 10);
    QApplication::processEvents();
    // Only the saving is checked; how the form looks is left to the person who opens the picture.
    EXPECT_TRUE(form->grab().save(TestOutputFolder() + "/AuditSettings.png"));
}

// The block is found in the fixture by its whole text, so any change to the script, even a space,
// has to be made in queries.tsv too.
TEST_F(AuditSettings, TheServerKnowsTheBlockAsTheClientSendsIt)
{
    const QString script = TfrmAuditSettings::AuditTriggersScript();
    const auto queries = ReadFixtureTable(FixturesDir() + QStringLiteral("/qubrix/queries.tsv"));
    // Lookup gives null both for a script that is not there and for one whose result is empty. The
    // Locate after it tells the two apart.
    const QVariant result = queries->Lookup(QStringLiteral("SQL"), script, QStringLiteral("RESULT"));
    EXPECT_TRUE(queries->Locate(QStringLiteral("SQL"), script));
    EXPECT_TRUE(result.isNull());
    // Lines end with a line feed alone; every trigger is dropped before any is made.
    EXPECT_FALSE(script.contains(u'\r'));
    EXPECT_LT(script.indexOf(QLatin1String("'DROP TRIGGER ' || i.Trigger_Name")),
              script.indexOf(QLatin1String("genaudittriggerfortable(j.Table_ID)")));
}

} // namespace
} // namespace vorn::test

// The system-trigger editor opened as the configured record form of
// SYSTEM_TRIGGERS against the test server: what each trigger type shows,
// the save and its requests, closing, and the trigger file through the
// scripted file dialog.
#include "frmSystemTrigger.h"

#include "ControlClasses.h"
#include "CxEditors.h"
#include "FixtureTable.h"
#include "Grid.h"
#include "Journal.h"
#include "LookupComboBox.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "Printers.h"
#include "RecordFormTest.h"
#include "SynEdit.h"
#include "TestOutput.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>

namespace vorn::test {
namespace {

// Drives the trigger editor through its controls and checks the requests it sends, read from the
// journal of FServer, and the beeps and boxes recorded by FPort. SystemTriggerEditor is the shared
// fixture, and two parameterised suites derive from it for the trigger types and for closing. A
// test usually opens an editor with OpenTrigger, which empties both records, so what it then
// counts comes from its own steps. Answers to boxes and file dialogs are queued on FPort before
// the click that needs them. A closed editor goes by deferred deletion, so Flush runs before a
// test looks at whether it is gone.
constexpr double SystemTriggers = 80;
constexpr double Clients = 10;
constexpr double Contracts = 30;
const QString CloseQuestion = QStringLiteral("Сохранить изменения системного триггера?");

class SystemTriggerEditor : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // SetUp runs before each test, but a static local is initialised once per process, so the
        // class is registered a single time however many tests run.
        static const bool registered = [] {
            RegisterComponentClass<TfrmSystemTrigger>();
            return true;
        }();
        (void)registered;
        // The closing tests compare the box's text with CloseQuestion, so the same constant is
        // stored in the message table under -101.
        FMessageTables.FindComponent<TdxMemData>("mdMESSAGES")->AppendRecord({-101, CloseQuestion});
        // The logon comes before the loop below, which looks in Module for each book under its
        // file's base name and adds the fixture only when none is there. Without that check a book
        // already loaded would be inserted a second time.
        LogOnAs(80);
        // The books of the type, role and data type lists.
        // DATA_TYPES is a book of the list, loaded with the module.
        for (const char *book : {"/directories/mddirSYSTEM_TRIGGER_TYPES.tsv",
                                 "/directories/mddirDATA_TYPES.tsv", "/menu/mddirROLES.tsv"})
            if (!Module.FindComponent<TdxMemData>(QFileInfo(QLatin1String(book)).baseName()))
                Module.InsertComponent(ReadFixtureTable(FixturesDir() + QLatin1String(book)).release());
    }

    // The editor of a trigger (a new one for key 0), opened as a record of
    // SYSTEM_TRIGGERS is opened; the journal and the port start empty.
    TfrmSystemTrigger *OpenTrigger(double key)
    {
        Open(SystemTriggers, key);
        // Stays null when no open form is an editor with this key, which is why callers assert the
        // result before using it. The search has no break, so the last match in Forms() wins.
        TfrmSystemTrigger *editor = nullptr;
        for (TForm *form : Forms())
            if (auto *found = qobject_cast<TfrmSystemTrigger *>(form); found && found->TriggerKey() == key)
                editor = found;
        FServer.ClearJournal();
        FPort.ClearCalls();
        return editor;
    }

    // The table's change reads its sub-tables; the journal starts after it.
    void Fill(TfrmSystemTrigger &editor, double table, double type, const QString &body)
    {
        // The table is set before the type and the body, so the later values are put into an
        // editor whose table is already chosen.
        editor.dleTABLE_ID->SetEditValue(table);
        editor.dleSYSTEM_TRIGGER_TYPE_ID->SetEditValue(type);
        editor.memSYSTEM_TRIGGER_BODY->SetText(body);
        // Only the journal is emptied here. Beeps and boxes recorded since OpenTrigger stay in
        // FPort and still count in the test's later checks.
        FServer.ClearJournal();
    }

    // Gives one column as text, read row by row by index, so a test can compare the values, their
    // number and their order in one check. An empty table gives an empty list.
    static QStringList Rows(TdxMemData &rows, const char16_t *field)
    {
        QStringList texts;
        for (int row = 0; row < rows.RowCount(); ++row)
            texts << rows.RowText(row, rows.FieldByName(field));
        return texts;
    }

    // Names the requests in the order they were sent since the journal was last cleared, so one
    // comparison covers both which calls were made and their sequence.
    QStringList Operations() const { return JournalOperations(FServer.Journal()); }

    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }

    // Delivers just the pending deferred deletions, for all objects. Without it a closed editor
    // would still exist, and a QPointer to it would not yet be null.
    static void Flush() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// What each trigger type shows and what changing to it from a type 5 with
// two chosen fields does to them.
struct TTypeCase {
    int Type;
    bool InputChecking;
    // Expected visibility of the child-table list and its label. A type with this set also has its
    // save refused in the test, because no list has been chosen.
    bool List;
    // One flag for the picture, its label, the parameters panel and the roles grid, which show and
    // hide together.
    bool PictureParametersRoles;
    int SetHeight; // pnlSet: cut at the list, or down to the bound field
    // How many of the two added rows survive the change of type: both for types that show the
    // checked fields or the list, none for the others.
    int RowsKept;
};

class SystemTriggerTypes : public SystemTriggerEditor, public ::testing::WithParamInterface<TTypeCase> {};

TEST_P(SystemTriggerTypes, ShowTheirPartsAndKeepOrDropTheChosenFields)
{
    const TTypeCase c = GetParam();
    TfrmSystemTrigger *editor = OpenTrigger(0);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    Fill(*editor, Clients, 5, "begin null; end;");
    // Each click moves one more field to the checked ones. Two rows are needed so that the later
    // count tells keeping them (2) from dropping them (0).
    editor->btnAdd->Click();
    editor->btnAdd->Click();
    ASSERT_EQ(editor->mdInputCheckingFields->RecordCount(), 2);

    // For the type 5 case this sets the value already there, so that case states the starting
    // layout itself.
    editor->dleSYSTEM_TRIGGER_TYPE_ID->SetEditValue(c.Type);
    EXPECT_EQ(editor->pnlInputCheckingFields->Visible(), c.InputChecking);
    EXPECT_EQ(editor->dleChildTables->Visible(), c.List);
    EXPECT_EQ(editor->lChildTables->Visible(), c.List);
    EXPECT_EQ(editor->dleSYSTEM_PICTURE_ID->Visible(), c.PictureParametersRoles);
    EXPECT_EQ(editor->lPicture->Visible(), c.PictureParametersRoles);
    EXPECT_EQ(editor->pnlParameters->Visible(), c.PictureParametersRoles);
    EXPECT_EQ(editor->grdSystemTriggerRoles->Visible(), c.PictureParametersRoles);
    EXPECT_EQ(editor->pnlSet->height(), c.SetHeight);
    EXPECT_EQ(editor->mdInputCheckingFields->RecordCount(), c.RowsKept);

    // What the save then requires, before anything goes to the server.
    editor->btnMySave->Click();
    // Types 7 and 15 are refused for the missing list, 10 and 14 for the missing picture. Type 12
    // shows the picture too but may be saved without one, so the visibility flag alone cannot
    // decide this and the two types are named.
    const bool refusedAtOnce = c.List || c.Type == 10 || c.Type == 14;
    EXPECT_EQ(Beeps(), refusedAtOnce ? 1 : 0);
    if (refusedAtOnce) {
        EXPECT_TRUE(Operations().isEmpty()) << Operations().join(' ').toStdString();
        // The refusal says which field is missing.
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(
            Messages()[0].contains(c.List ? QStringLiteral("«Список»") : QStringLiteral("«Картинка»")))
            << Messages()[0].toStdString();
    } else
        EXPECT_EQ(Operations().value(0), "ExecInputCheckingTriggers");
}

// The last argument names each case after its type, such as Type10, so a failure shows which type
// broke.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemTriggerTypes,
    ::testing::Values(TTypeCase{1, false, false, false, 64, 0}, TTypeCase{2, true, false, false, 64, 2},
                      TTypeCase{5, true, false, false, 64, 2}, TTypeCase{7, false, true, false, 151, 2},
                      TTypeCase{10, false, false, true, 151, 0}, TTypeCase{12, false, false, true, 151, 0},
                      TTypeCase{14, false, false, true, 151, 0}, TTypeCase{15, false, true, false, 151, 2}),
    [](const auto &info) { return "Type" + std::to_string(info.param.Type); });

TEST_F(SystemTriggerEditor, AStoredTriggerShowsItsRowBodyAndChildRows)
{
    TfrmSystemTrigger *editor = OpenTrigger(9112);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    EXPECT_EQ(editor->Caption(), "Системный триггер");
    EXPECT_EQ(editor->edtSYSTEM_TRIGGER->Text(), "print_contract");
    EXPECT_EQ(editor->edtSYSTEM_TRIGGER_NAME->Text(), "Печать договора");
    EXPECT_EQ(editor->dleTABLE_ID->EditValue().toDouble(), Contracts);
    EXPECT_TRUE(editor->dleTABLE_ID->Properties()->ReadOnly()) << "a stored trigger keeps its table";
    EXPECT_EQ(editor->dleSYSTEM_TRIGGER_TYPE_ID->Text(), "Пункт меню");
    EXPECT_EQ(editor->dleSYSTEM_PICTURE_ID->Text(), "Печать");
    EXPECT_EQ(editor->dleBUTTON_LOCATION->Text(), "Браузер");
    EXPECT_TRUE(editor->chkSUPPORT_ARRAY_PARAMS_BOOL->Checked());
    EXPECT_EQ(editor->datRECORD_CHANGED_AT->Text(), "03.03.2024");
    EXPECT_EQ(editor->memSYSTEM_TRIGGER_BODY->Text(),
              "begin\n  pkg_kernel.SetObjectValue('COPIES', :COPIES);\nend;");
    EXPECT_EQ(Rows(*editor->mdParameters, u"Parameter_Name"), (QStringList{"COPIES", "SCAN", "CLIENT_ID"}));
    EXPECT_EQ(Rows(*editor->mdSystemTriggerRoles, u"ROLE_ID"), (QStringList{"5", "99"}));
    EXPECT_TRUE(editor->pnlParameters->Visible());
    // The completion offers the base words, then the table's fields.
    EXPECT_EQ(editor->memComplete->InsertList.size(), 29 + 16);
    EXPECT_EQ(editor->memComplete->InsertList.value(29), "CONTRACT_ID");
    EXPECT_EQ(editor->memComplete->ItemList.value(29), "CONTRACT_ID \\style{+B}Договор\\style{-B}");

    // Opening it again activates this editor; the second one goes.
    Open(SystemTriggers, 9112);
    // The second editor is still among the forms until its deferred deletion is delivered, so the
    // count below would otherwise include it.
    Flush();
    int editors = 0;
    for (TForm *form : Forms())
        editors += qobject_cast<TfrmSystemTrigger *>(form) ? 1 : 0;
    EXPECT_EQ(editors, 1);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(SystemTriggerEditor, AnInputCheckingTriggerListsOnlyTheFieldsNotChosen)
{
    TfrmSystemTrigger *editor = OpenTrigger(9105);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    EXPECT_EQ(Rows(*editor->mdInputCheckingFields, u"Table_Field"),
              (QStringList{"Наименование", "Дата рождения"}));
    EXPECT_FALSE(Rows(*editor->mdTableFields, u"Field_Name").contains("NAME"));
    EXPECT_TRUE(Rows(*editor->mdTableFields, u"Field_Name").contains("REGION_ID"));

    // The delete button acts on the current row, so the test first moves to the top one,
    // "Наименование", whose field is NAME. Only "Дата рождения" is left afterwards.
    editor->mdInputCheckingFields->First();
    editor->btnDel->Click();
    EXPECT_TRUE(Rows(*editor->mdTableFields, u"Field_Name").contains("NAME")) << "the field goes back";
    EXPECT_EQ(Rows(*editor->mdInputCheckingFields, u"Table_Field"), QStringList{"Дата рождения"});
}

TEST_F(SystemTriggerEditor, AListTriggerWatchesTheForeignFieldOfItsList)
{
    TfrmSystemTrigger *editor = OpenTrigger(9107);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    EXPECT_EQ(editor->dleChildTables->EditValue().toDouble(), 1002);
    EXPECT_EQ(Rows(*editor->mdChildTables, u"Table_Reference_ID"), (QStringList{"1002", "1016", "1018", "1019"}))
        << "sub-tables only, no link fields";

    editor->dleChildTables->SetEditValue(1018);
    // The whole column is compared, so a row left over from the former list 1002 would fail the
    // test as well as a wrong field.
    EXPECT_EQ(Rows(*editor->mdInputCheckingFields, u"Table_Field_ID"), QStringList{"442"});
    // Another bound field re-creates the one row of the chosen list.
    editor->dleBUTTON_FIELD_ID->SetEditValue(305);
    // The field is still 442 although the bound field changed, because it follows from the chosen
    // list 1018.
    EXPECT_EQ(Rows(*editor->mdInputCheckingFields, u"Table_Field_ID"), QStringList{"442"});
}

// A packet's parameters as "NAME type value" lines in name order (the
// packet keeps no order of its own).
QString Parameters(QStringList lines)
{
    // Only the name, up to the first blank, is put in upper case: "Code string aB" becomes "CODE
    // string aB". The type and the value keep their case, so a difference there still fails the
    // comparison.
    for (QString &line : lines) {
        const qsizetype blank = line.indexOf(u' ');
        line = line.left(blank).toUpper() + line.mid(blank);
    }
    lines.sort();
    return lines.join(u'\n');
}

// The row as the server got it: without the packet tables and the
// transport's own parameters.
QString RowParameters(const QJsonObject &entry)
{
    QStringList lines;
    for (const QJsonValue &parameter : entry["params"].toArray()) {
        const QString name = parameter["name"].toString();
        // A packet table's name is "Table" followed by a digit, or "TableFormat". TABLE_ID also
        // starts with "Table", but its sixth character is an underscore, so it is kept as a field
        // of the row. The size check comes first because name[5] does not exist in a name of five
        // characters.
        if (name.startsWith(QLatin1String("Table"), Qt::CaseInsensitive) && name.size() > 5
            && (name[5].isDigit() || name.mid(5).compare(QLatin1String("Format"), Qt::CaseInsensitive) == 0))
            continue;
        if (name.compare(QLatin1String("CAN_COMPRESS"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("AuditID"), Qt::CaseInsensitive) == 0)
            continue;
        lines << name + u' ' + parameter["type"].toString() + u' '
                     + parameter["value"].toVariant().toString();
    }
    return Parameters(lines);
}

// Passes the stored text through the same Parameters as the request, so both sides have the same
// order and letter case, and empty lines are dropped. EXPECT is used because ASSERT cannot return
// from a function with a result. A file that does not open is reported and then compared as empty
// text.
QString GoldenParameters(const char *name)
{
    QFile file(QStringLiteral(VORN_ADMIN_GOLDEN_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return Parameters(QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts));
}

TEST_F(SystemTriggerEditor, ANewTriggerIsTestedSavedWithItsBodyAndTheBooksReloaded)
{
    // A QPointer, because a successful save destroys the editor and the end of the test checks
    // that the pointer became null.
    QPointer<TfrmSystemTrigger> editor = OpenTrigger(0);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    editor->edtSYSTEM_TRIGGER->SetText("Check_Birth");
    editor->edtSYSTEM_TRIGGER_NAME->SetText("Проверка даты рождения");
    editor->edtPROJECT_NAME->SetText("Клиенты");
    // The body ends in extra line breaks on purpose: the check of the BLOB parameter below expects
    // it to be sent without them.
    Fill(*editor, Clients, 1, "begin\n  null;\nend;\n\n\n");
    editor->btnAddRole->Click();
    editor->mdSystemTriggerRoles->Edit();
    editor->mdSystemTriggerRoles->FieldByName(u"ROLE_ID").SetAsFloat(5);
    // The role row is posted before the save, so it is a finished record of the table when the
    // editor packs it.
    editor->mdSystemTriggerRoles->Post();

    editor->btnMySave->Click();
    // The body is tried on the server first, and nothing is stored until that passes. The row is
    // saved before SetBlob because a new trigger has no key until the server answers, and the body
    // is stored under that key.
    EXPECT_EQ(Operations(), (QStringList{"ExecInputCheckingTriggers", "SetTableRecords", "SetBlob",
                                         "SetTableRecords", "GetTableData", "GetDBDescription"}));
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 2);
    EXPECT_EQ(RowParameters(saves[0]).toStdString(), GoldenParameters("new_trigger_row.txt").toStdString());
    // The role row travels as table 2 of the save.
    QByteArray packet = saves[0]["packet"].toString().toUtf8();
    TPacker sent(&packet);
    TdxMemData roles;
    PacketToMemoryData(sent, roles, 2);
    EXPECT_EQ(Rows(roles, u"ROLE_ID"), QStringList{"5"});
    EXPECT_EQ(JournalParameter(saves[1], "Directory_ID").toString(), "83");

    const QList<QJsonObject> blobs = Requests("SetBlob");
    ASSERT_EQ(blobs.size(), 1);
    const double key = JournalParameter(blobs[0], "Key_Value").toString().toDouble();
    EXPECT_GT(key, 0) << "the body goes under the key the server gave";
    EXPECT_EQ(JournalParameter(blobs[0], "BLOB").toString(), "begin\n  null;\nend;");
    // Reads the trigger back by the key the body was sent under. Finding Check_Birth there proves
    // that the row and its body share one key. This request would also enter the journal, so it
    // comes after the check of Operations().
    QByteArray search;
    TPacker request(&search);
    request.AddDouble("Search_In_Table_ID", SystemTriggers);
    request.AddInteger("SYSTEM_TRIGGER_ID_Search_Type", 0);
    request.AddDouble("SYSTEM_TRIGGER_ID_Search_Value", key);
    TdxMemData stored;
    ASSERT_TRUE(FDynoforms->GetTableData(request, stored));
    EXPECT_EQ(Rows(stored, u"SYSTEM_TRIGGER"), QStringList{"Check_Birth"});

    Flush();
    EXPECT_FALSE(editor) << "a saved trigger's editor closes";
    EXPECT_TRUE(Boxes().isEmpty()) << Messages().join('\n').toStdString();
}

TEST_F(SystemTriggerEditor, ATriggerTheServerRefusesIsNotSaved)
{
    QPointer<TfrmSystemTrigger> editor = OpenTrigger(0);
    ASSERT_TRUE(editor);
    // The test server refuses a body holding this "--refuse" line, which stands for a trigger that
    // does not compile.
    Fill(*editor, Clients, 1, "begin\n  --refuse\nend;");
    editor->btnMySave->Click();
    EXPECT_EQ(Operations(), QStringList{"ExecInputCheckingTriggers"});
    // Delivers any pending deletion first, so that the pointer check below would notice an editor
    // that had wrongly begun to close.
    Flush();
    EXPECT_TRUE(editor) << "the editor stays with what was typed";
    EXPECT_EQ(editor->memSYSTEM_TRIGGER_BODY->Text(), "begin\n  --refuse\nend;");

    // The interactive test says when the server accepts the body.
    editor->memSYSTEM_TRIGGER_BODY->SetText("begin\n  null;\nend;");
    // Drops what the refused save recorded, so Messages() below holds the answer of the
    // interactive test alone.
    FPort.ClearCalls();
    editor->btnTest->Click();
    EXPECT_EQ(Messages(), QStringList{"Системный триггер составлен верно"});
}

// Closing: unchanged goes at once; changed asks, and the answer decides.
struct TCloseCase {
    const char *Name;
    bool EditField; // a control changed
    bool EditRows;  // a child row changed
    // The value does two jobs: a nonzero one is queued as the answer and also means that exactly
    // one question is expected.
    int Answer;     // 0: no question expected
    bool Closed;
    bool Saved;
};

class SystemTriggerClosing : public SystemTriggerEditor, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(SystemTriggerClosing, AsksOnlyWhenSomethingChanged)
{
    const TCloseCase c = GetParam();
    QPointer<TfrmSystemTrigger> editor = OpenTrigger(9105);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    if (c.EditField)
        editor->edtSYSTEM_TRIGGER_NAME->SetText("Проверка клиента 2");
    if (c.EditRows)
        editor->btnAddParameter->Click();
    // The answer is queued before the click, since the box is asked and answered while the click
    // is still running.
    if (c.Answer)
        FPort.AnswerMessageBox(c.Answer);
    editor->btnClose->Click();
    Flush();
    // The full list is compared, so a question that should not come, or one asked twice, fails
    // here.
    EXPECT_EQ(Messages(), c.Answer ? QStringList{CloseQuestion} : QStringList{});
    EXPECT_EQ(!editor, c.Closed);
    EXPECT_EQ(!Requests("SetTableRecords").isEmpty(), c.Saved);
}

// The two cases that change rows only show that a new child row is enough to make the editor ask,
// with no control touched.
INSTANTIATE_TEST_SUITE_P(Cases, SystemTriggerClosing,
                         ::testing::Values(TCloseCase{"Unchanged", false, false, 0, true, false},
                                           TCloseCase{"ChangedYes", true, false, IDYES, true, true},
                                           TCloseCase{"ChangedNo", true, false, IDNO, true, false},
                                           TCloseCase{"ChangedCancel", true, false, IDCANCEL, false, false},
                                           TCloseCase{"OnlyRowsChangedNo", false, true, IDNO, true, false},
                                           TCloseCase{"OnlyRowsChangedCancel", false, true, IDCANCEL, false,
                                                      false}),
                         [](const auto &info) { return std::string(info.param.Name); });

// The main window's end asks a changed editor as its own "Закрыть" does:
// "Отмена" stops the end with the editor and its text, "Нет" lets the end
// go on without a save, "Да" saves first.
TEST_F(SystemTriggerEditor, TheProgramsEndAsksAboutAChangedTriggerAsItsOwnCloseDoes)
{
    const struct {
        const char *Name;
        int Answer;
        bool Ends;
        bool Saved;
    } cases[] = {{"Cancel", IDCANCEL, false, false}, {"No", IDNO, true, false}, {"Yes", IDYES, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round opens the trigger again, which also empties the journal and the port, so a
        // save or a question of the round before is not counted.
        QPointer<TfrmSystemTrigger> editor = OpenTrigger(9105);
        ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
        editor->edtSYSTEM_TRIGGER_NAME->SetText("Проверка клиента 2");
        FPort.AnswerMessageBox(c.Answer);
        EXPECT_EQ(Bar->CloseAllForms(), c.Ends);
        EXPECT_EQ(Messages(), QStringList{CloseQuestion});
        EXPECT_EQ(!Requests("SetTableRecords").isEmpty(), c.Saved) << Operations().join(' ').toStdString();
        if (!c.Ends) {
            EXPECT_EQ(editor->edtSYSTEM_TRIGGER_NAME->Text(), "Проверка клиента 2");
        }
        // After "Отмена" the editor is still open with its changed name, and the next round would
        // find it under the same key 9105. If the editor is already gone the pointer is null, and
        // deleting null does nothing.
        delete editor.data();
    }
}

// The system ends the program while a trigger's name and body are typed:
// its duplicate keeps both, the body whole in the long texts beside it.
TEST_F(SystemTriggerEditor, ASignalKeepsTheTypedBodyAndNameOfATrigger)
{
    TfrmSystemTrigger *editor = OpenTrigger(9105);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    const QString body =
        QStringLiteral("begin\n  if :NAME is null then\n    raise_error('Пусто');\n  end if;\nend;");
    editor->edtSYSTEM_TRIGGER_NAME->SetText("Проверка клиента 2");
    editor->memSYSTEM_TRIGGER_BODY->SetText(body);
    const QStringList kept = KeepUnsavedWork();
    // Two files are expected, and the second one is read for the long texts.
    ASSERT_EQ(kept.size(), 2) << kept.join(' ').toStdString();
    QFile memos(kept[1]);
    ASSERT_TRUE(memos.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(memos.readAll());
    // The text searched for runs from the field's heading through the whole body to the line break
    // after it, so a body cut short or altered on the way does not match.
    EXPECT_TRUE(text.contains(QStringLiteral(";FIELD=SYSTEM_TRIGGER_BODY\n") + body + u'\n'))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(";FIELD=SYSTEM_TRIGGER_NAME\nПроверка клиента 2\n")))
        << text.toStdString();
    // Keeping the work writes files only; the half-typed trigger must not reach the server.
    EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
}

TEST_F(SystemTriggerEditor, ATriggerFileCarriesTheTriggerIntoANewEditor)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("CLIENTS.Проверка клиента.5.strg");
    TfrmSystemTrigger *stored = OpenTrigger(9105);
    ASSERT_TRUE(stored) << Messages().join('\n').toStdString();
    FPort.AnswerFileDialog({path});
    stored->btnSaveTrigger->Click();
    const QList<TUiCall> dialogs = FPort.Calls(TUiCallKind::FileDialog);
    ASSERT_EQ(dialogs.size(), 1);
    // The rest of the test loads this file, so it stops here if the file was not written.
    ASSERT_TRUE(QFile::exists(path));

    // Into an existing trigger of another table the file is refused.
    TfrmSystemTrigger *other = OpenTrigger(9112);
    ASSERT_TRUE(other);
    FPort.AnswerFileDialog({path});
    other->btnLoadTrigger->Click();
    EXPECT_EQ(other->dleTABLE_ID->EditValue().toDouble(), Contracts);
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(other->edtSYSTEM_TRIGGER->Text(), "print_contract");

    // A new trigger has no stored table to keep, so here the table comes from the file, unlike in
    // the editor of 9112 above.
    TfrmSystemTrigger *fresh = OpenTrigger(0);
    ASSERT_TRUE(fresh);
    FPort.AnswerFileDialog({path});
    fresh->btnLoadTrigger->Click();
    EXPECT_EQ(fresh->dleTABLE_ID->EditValue().toDouble(), Clients);
    EXPECT_EQ(fresh->dleSYSTEM_TRIGGER_TYPE_ID->EditValue().toDouble(), 5);
    EXPECT_EQ(fresh->edtSYSTEM_TRIGGER->Text(), "Check_Client");
    EXPECT_EQ(fresh->edtSYSTEM_TRIGGER_NAME->Text(), "Проверка клиента");
    EXPECT_EQ(fresh->memSYSTEM_TRIGGER_BODY->Text(), stored->memSYSTEM_TRIGGER_BODY->Text());
    EXPECT_EQ(Rows(*fresh->mdInputCheckingFields, u"Table_Field_ID"), (QStringList{"102", "103"}));
    EXPECT_EQ(fresh->FileState(), stored->FileState());
    // The loaded table's sub-tables are read; nothing is stored.
    EXPECT_EQ(Operations(), QStringList{"GetTableData"});

    // A file that is no packet leaves the editor as it is.
    QFile junk(folder.filePath("junk.strg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a packet");
    // Closing writes the buffered bytes to disk before the editor reads the file by its name.
    junk.close();
    FPort.AnswerFileDialog({junk.fileName()});
    // The handler is called directly instead of through Click, so the exception goes straight from
    // it to EXPECT_THROW.
    EXPECT_THROW(fresh->btnLoadTriggerClick(fresh->btnLoadTrigger), EPackerError);
    EXPECT_EQ(fresh->edtSYSTEM_TRIGGER->Text(), "Check_Client");
}

// The table's fields and the checked fields share the editor's width: each
// list shows all its columns whole, in a narrow editor and in a wide one.
TEST_F(SystemTriggerEditor, TheFieldListsShowTheirColumnsWhole)
{
    TfrmSystemTrigger *editor = OpenTrigger(9105);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    editor->Widget()->raise();
    for (const int width : {760, 1100}) {
        SCOPED_TRACE(width);
        editor->resize(width, 700);
        // Lets the resize and the layout it causes take effect, so the widths read below belong to
        // the new size.
        QApplication::processEvents();
        for (const char *grid : {"grdTableFields", "grdICF"}) {
            SCOPED_TRACE(grid);
            const auto *table =
                editor->FindComponent<TControl>(QLatin1String(grid))->Widget()->findChild<QTableView *>();
            ASSERT_TRUE(table);
            // Rules out a collapsed grid, whose width would tell nothing about the columns.
            EXPECT_GT(table->viewport()->width(), 100);
            // The header's length is the sum of its column widths. When it is no more than the
            // viewport's width, every column fits without scrolling sideways.
            EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
        }
    }
}

// Pictures of a type 5 and a type 12 trigger, for a person to look at.
TEST_F(SystemTriggerEditor, PicturesOfTypes5And12)
{
    for (const double key : {9105.0, 9112.0}) {
        TfrmSystemTrigger *editor = OpenTrigger(key);
        ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
        editor->Widget()->raise();
        QApplication::processEvents();
        // The type goes into the file's name, so the two pictures do not overwrite each other.
        // Only the saving is checked, not what the picture shows.
        const QString type = editor->dleSYSTEM_TRIGGER_TYPE_ID->EditValue().toString();
        EXPECT_TRUE(editor->grab().save(TestOutputFolder() + "/SystemTrigger_type" + type + ".png"));
    }
}

} // namespace
} // namespace vorn::test

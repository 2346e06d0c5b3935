// The role editor opened as the configured record form of ROLES against the
// test server: the page each action opens on, the filter states kept and
// stored, a role's copy and its save packet, and the pictures of its pages.
#include "frmRole.h"

#include "CellEditor.h"
#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "ConditionBuilder.h"
#include "ControlClasses.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "FixtureTable.h"
#include "Grid.h"
#include "Journal.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "RecordFormTest.h"
#include "StdControls.h"
#include "TestOutput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCompleter>
#include <QFile>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <functional>
#include <map>

namespace vorn::test {
namespace {

constexpr double Roles = 101;
constexpr double Editor = 40; // the fixtures' role of the editor's cases

const QString OurFilterSql = QStringLiteral("(%ALIAS%.NAME = 'Иванов')");
const QString ForeignSql = QStringLiteral("%ALIAS%.REGION_ID = 2");

class RoleEditor : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        static const bool registered = [] {
            RegisterComponentClass<TfrmRole>();
            return true;
        }();
        (void)registered;
        LogOnAs(81);
        auto roles = ReadFixtureTable(FixturesDir() + QLatin1String("/menu/mddirROLES.tsv"));
        roles->AppendRecord({Editor, QStringLiteral("Контролёр")});
        Module.InsertComponent(roles.release());
        Module.InsertComponent(Book("mddirACTIONS_TYPES", "Action_Type",
                                    {"Просмотр", "Создание", "Изменение", "Удаление", "Поиск по всем полям",
                                     "Выгрузка", "Печать"})
                                   .release());
        Module.InsertComponent(Book("mddirACTION_CONDITIONS_TYPES", "Action_Condition_Type",
                                    {"Равно", "Больше", "Меньше", "Пусто", "Не пусто"})
                                   .release());
    }

    static std::unique_ptr<TdxMemData> Book(const char *name, const char *textField,
                                            std::initializer_list<const char *> texts)
    {
        auto book = std::make_unique<TdxMemData>();
        book->SetName(QLatin1String(name));
        book->CreateField(QLatin1String(textField) + QStringLiteral("_ID"), ftFloat);
        book->CreateField(QLatin1String(textField), ftWideString, 100);
        book->Open();
        int id = 0;
        for (const char *text : texts)
            book->AppendRecord({++id, QString::fromUtf8(text)});
        return book;
    }

    // The editor of a role after the first tick of its timer; the journal
    // and the port start empty.
    TfrmRole *OpenRole(double key)
    {
        Open(Roles, key);
        TfrmRole *editor = nullptr;
        for (TForm *form : Forms())
            if (auto *found = qobject_cast<TfrmRole *>(form); found && found->RoleID() == key)
                editor = found;
        if (!editor) {
            ADD_FAILURE() << "no editor; messages: " << Messages().join('\n').toStdString()
                          << "; requests: " << Operations().join(' ').toStdString();
            return nullptr;
        }
        editor->TimerTimer();
        FServer.ClearJournal();
        FPort.ClearCalls();
        return editor;
    }

    QStringList Operations() const { return JournalOperations(FServer.Journal()); }
    static void Flush()
    {
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int Editors() const
    {
        int editors = 0;
        for (TForm *form : Forms())
            editors += qobject_cast<TfrmRole *>(form) ? 1 : 0;
        return editors;
    }
    static void GoTo(TfrmRole &editor, double actionId)
    {
        ASSERT_TRUE(editor.mdRolesActions->Locate(QStringLiteral("Role_Action_ID"), actionId)) << actionId;
    }
    // The keys the SetBlob requests wrote, in order.
    QList<double> BlobKeys() const
    {
        QList<double> keys;
        for (const QJsonObject &request : Requests("SetBlob"))
            keys << JournalNumber(request, "Key_Value");
        return keys;
    }
    QByteArray StoredBlob(double actionId)
    {
        QByteArray text;
        TPacker blob(&text);
        blob.AddDouble(QStringLiteral("Table_ID"), 102);
        blob.AddDouble(QStringLiteral("Key_Value"), actionId);
        blob.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("CONDITIONS_FILTER"));
        EXPECT_TRUE(TClientStoreDynoforms::Instance()->GetBlob(blob));
        return blob.GetBlob(QStringLiteral("BLOB"));
    }
    static void SetFilter(TfrmRole &editor, const QString &field, TFilterOperator op, const QString &value)
    {
        editor.pc->SetActivePage(editor.tProf);
        editor.pcProf->SetActivePage(editor.tFilter);
        TFilterGroup root;
        TFilterNode node;
        node.Condition = {field, op, value};
        root.Items.push_back(node);
        editor.dbFilter->SetRoot(root);
    }
};

// Which page each stored action opens on, with what it shows.
TEST_F(RoleEditor, EachActionOpensOnThePageOfItsCondition)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor) << Messages().join('\n').toStdString();
    EXPECT_EQ(editor->Caption(), "Роль:Контролёр");
    EXPECT_EQ(editor->edtROLE->Text(), "Контролёр");
    ASSERT_EQ(editor->mdRolesActions->RecordCount(), 3);
    const struct {
        double Action;
        TcxTabSheet *TfrmRole::*Page;
        TcxTabSheet *TfrmRole::*ProfPage;
        QString Sql;
        int Choices; // fields offered (the key left out)
        int Fields;
        int Conditions;
        bool ReadsBlob;
    } cases[] = {
        {4002, &TfrmRole::tProf, &TfrmRole::tSQL, ForeignSql, 4, 0, 0, true},
        {4003, &TfrmRole::tStandart, nullptr, QString(), 15, 2, 0, false},
        {4001, &TfrmRole::tProf, &TfrmRole::tFilter, OurFilterSql, 4, 0, 1, false}, // shown at opening
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Action);
        FServer.ClearJournal();
        GoTo(*editor, c.Action);
        EXPECT_EQ(editor->pc->ActivePage(), editor->*c.Page);
        if (c.ProfPage) {
            EXPECT_EQ(editor->pcProf->ActivePage(), editor->*c.ProfPage);
        }
        EXPECT_EQ(editor->mSQL->Text(), c.Sql);
        EXPECT_EQ(editor->mFilterText->Text(), c.Sql);
        EXPECT_EQ(editor->TmpFields->RecordCount(), c.Choices);
        EXPECT_EQ(editor->mdProfFields->FieldCount() - 1, c.Choices);
        EXPECT_EQ(int(editor->FieldsView->ShownRows().size()), c.Fields);
        EXPECT_EQ(int(editor->ConditionsView->ShownRows().size()), c.Conditions);
        EXPECT_EQ(Operations().contains("GetBlob"), c.ReadsBlob) << Operations().join(' ').toStdString();
    }
    // Back on the first action: the state kept, not read again, gives the
    // same conditions and the same SQL.
    EXPECT_EQ(editor->dbFilter->FilterText(), OurFilterSql);
    ASSERT_EQ(editor->dbFilter->Root().Items.size(), 1u);
    EXPECT_EQ(editor->dbFilter->Root().Items[0].Condition.Value, "Иванов");
    QByteArray kept;
    QBuffer buffer(&kept);
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(editor->GetConditionFilter(&buffer, 4001));
    EXPECT_EQ(kept, editor->dbFilter->SaveState());
    EXPECT_EQ(editor->ConditionSQLs().size(), 3u) << "4001, 4002 read; 4003 captured when left";
}

// A save sends one filter-state packet per action, in the actions' order:
// with the state the editor keeps for an action shown, without "BLOB" for
// one it never showed, whose stored state the server keeps.
TEST_F(RoleEditor, ASaveSendsAFilterStatePacketForEveryAction)
{
    const struct {
        const char *What;
        std::function<void(TfrmRole &)> Change;
        QStringList States; // "Key_Value BLOB" each, BLOB its type or "-" when absent
        const char *Ours;   // how our action's stored state begins after the save
    } cases[] = {
        {"only the name", [](TfrmRole &) {}, {"4001 String", "4002 -", "4003 -"}, "VORN-FILTER"},
        {"every action shown, our filter changed",
         [](TfrmRole &editor) {
             GoTo(editor, 4002);
             GoTo(editor, 4003);
             GoTo(editor, 4001);
             SetFilter(editor, "%ALIAS%.NAME", TFilterOperator::Like, "Ив%");
         },
         {"4001 String", "4002 String", "4003 String"},
         "VORN-FILTER"},
        {"the foreign action's SQL edited",
         [](TfrmRole &editor) {
             GoTo(editor, 4002);
             editor.mSQL->SetText(QStringLiteral("%ALIAS%.REGION_ID = 3"));
         },
         {"4001 String", "4002 String", "4003 -"},
         "VORN-FILTER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TfrmRole *editor = OpenRole(Editor);
        ASSERT_TRUE(editor);
        c.Change(*editor);
        editor->edtROLE->SetText(QStringLiteral("Контролёр 2"));
        FServer.ClearJournal();
        editor->btnSave->Click();
        Flush();
        EXPECT_EQ(Operations().value(0), "SetTableRecords") << Messages().join('\n').toStdString();
        QStringList states;
        for (const QJsonObject &request : Requests("SetBlob")) {
            EXPECT_EQ(JournalTyped(request, "Table_ID"), "Double 102");
            EXPECT_EQ(JournalTyped(request, "Blob_Field_Name"), "String CONDITIONS_FILTER");
            EXPECT_EQ(JournalTyped(request, "Key_Value").section(u' ', 0, 0), "Double");
            const QString blob = JournalTyped(request, "BLOB").section(u' ', 0, 0);
            states
                << QStringLiteral("%1 %2").arg(JournalNumber(request, "Key_Value")).arg(blob.isEmpty() ? "-" : blob);
        }
        EXPECT_EQ(states, c.States) << Operations().join(' ').toStdString();
        EXPECT_EQ(Editors(), 0) << "a saved editor closes";
        EXPECT_TRUE(StoredBlob(4001).startsWith(c.Ours));
        EXPECT_TRUE(StoredBlob(4002).startsWith("TPF0")) << "another program's state stays";
    }
}

// A new action's state goes to the row the save made for this role, though
// another role holds an action on the same table, of the same type and
// condition, and this role an older one.
TEST_F(RoleEditor, ANewActionsStateGoesToItsOwnRow)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    editor->btnAddTable->Click();
    editor->mdRolesActions->Edit();
    editor->mdRolesActions->FieldByName(u"Table_ID").SetAsFloat(10);
    editor->mdRolesActions->FieldByName(u"Action_Type_ID").SetAsFloat(1);
    editor->mdRolesActions->Post();
    editor->mdRolesActions->Prior();
    editor->mdRolesActions->Next();
    ASSERT_LT(editor->mdRolesActions->FieldByName(u"Role_Action_ID").AsFloat(), 0);
    SetFilter(*editor, "%ALIAS%.NAME", TFilterOperator::Equal, "Иванов");
    FServer.ClearJournal();
    ASSERT_TRUE(editor->SaveRole()) << Messages().join('\n').toStdString();

    const QList<QJsonObject> searches = Requests("GetTableData");
    const auto search = std::find_if(searches.begin(), searches.end(), [](const QJsonObject &request) {
        return !JournalParameter(request, "CONDITIONS_SQL_Search_Value").isNull();
    });
    ASSERT_NE(search, searches.end());
    EXPECT_EQ(JournalNumber(*search, "ROLE_ID_Search_Value"), Editor);
    EXPECT_EQ(JournalParameter(*search, "CONDITIONS_SQL_Search_Value").toString(), OurFilterSql);
    const QList<double> written = BlobKeys();
    ASSERT_EQ(written.size(), 4) << Operations().join(' ').toStdString();
    EXPECT_EQ(written.mid(0, 3), (QList<double>{4001, 4002, 4003}));
    EXPECT_GT(written[3], 4101) << "neither role 41's action nor this role's older one";
    EXPECT_TRUE(StoredBlob(4101).isEmpty());
    EXPECT_TRUE(StoredBlob(written[3]).startsWith("VORN-FILTER"));
}

// What a save request says, read back from its packet: the role's own
// parameters, then each table's rows, temporary ids named in order.
QString ParsedPacket(QByteArray packet)
{
    TPacker sent(&packet);
    QStringList lines;
    for (int i = 0; i < sent.Count(); ++i) {
        const QString name = sent.ParameterAt(i)->Name;
        static const QRegularExpression tableData(QStringLiteral("^Table\\d+\\.(Data|TableID|Struct|FocusedRow)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        if (tableData.match(name).hasMatch() || name.compare(QLatin1String("CAN_COMPRESS"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("AuditID"), Qt::CaseInsensitive) == 0)
            continue;
        lines << name.toUpper() + u' ' + sent.GetString(name);
    }
    lines.sort();
    for (int n = 0; n < 10; ++n) {
        const QString id = QStringLiteral("Table%1.TableID").arg(n);
        if (!sent.HasParameter(id))
            continue;
        lines << QStringLiteral("table %1 of %2").arg(n).arg(sent.GetString(id));
        TdxMemData rows;
        PacketToMemoryData(sent, rows, n);
        for (int row = 0; row < rows.RowCount(); ++row) {
            QStringList cells;
            for (int i = 1; i < rows.FieldCount(); ++i)
                cells << rows.Fields(i).FieldName().toUpper() + u'=' + rows.RowText(row, rows.Fields(i));
            lines << QStringLiteral("  ") + cells.join(u' ');
        }
    }
    // Temporary ids differ from run to run: they are named by first use.
    static const QRegularExpression temporary(QStringLiteral("-\\d{4,}"));
    std::map<QString, QString> names;
    QString text = lines.join(u'\n');
    QString renamed;
    qsizetype at = 0;
    for (auto it = temporary.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        auto [name, inserted] = names.try_emplace(match.captured(), QString());
        if (inserted)
            name->second = QStringLiteral("new%1").arg(names.size());
        renamed += text.mid(at, match.capturedStart() - at) + name->second;
        at = match.capturedEnd();
    }
    return renamed + text.mid(at);
}

QString Golden(const char *name)
{
    QFile file(QStringLiteral(VORN_ADMIN_GOLDEN_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll()).trimmed();
}

// One run as a person works: the role copied, the copy edited (a second
// table with all its fields and a condition, SQL typed, a filter built) and
// saved as a new role.
TEST_F(RoleEditor, ACopiedAndEditedRoleSavesAsANewRole)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    editor->btnNew->Click();
    Flush();
    // The states of the actions not shown yet are read before the save.
    const QStringList copying = Operations();
    const qsizetype saved = copying.indexOf("SetTableRecords");
    ASSERT_GE(saved, 0) << Messages().join('\n').toStdString();
    EXPECT_EQ(copying.mid(0, saved), QStringList(saved, QStringLiteral("GetBlob")));
    EXPECT_EQ(copying.count("SetBlob"), 3) << "one packet per action of the saved original";
    EXPECT_EQ(editor->edtROLE->Text(), "Новая");
    EXPECT_EQ(editor->RoleID(), 0);
    // Every action has a fresh temporary id; its rows follow it, without ids.
    std::vector<double> ids;
    for (editor->mdRolesActions->First(); !editor->mdRolesActions->Eof(); editor->mdRolesActions->Next()) {
        const double id = editor->mdRolesActions->FieldByName(u"Role_Action_ID").AsFloat();
        EXPECT_LT(id, 0);
        ids.push_back(id);
    }
    ASSERT_EQ(ids.size(), 3u);
    for (TdxMemData *rows : {editor->mdRolesActionsFields, editor->mdAcceptActionConditions}) {
        const TField &key = rows->Fields(1);
        for (int row = 0; row < rows->RecordCount(); ++row) {
            EXPECT_EQ(rows->RowValue(row, key).toDouble(), 0) << key.FieldName().toStdString();
            const double owner = rows->RowValue(row, rows->FieldByName(u"Role_Action_ID")).toDouble();
            EXPECT_NE(std::find(ids.begin(), ids.end(), owner), ids.end());
        }
    }
    EXPECT_EQ(editor->mdRolesActionsFields->RecordCount(), 2);
    EXPECT_EQ(editor->mdAcceptActionConditions->RecordCount(), 1);

    editor->edtROLE->SetText(QStringLiteral("Контролёр регионов"));
    // A second table: regions, viewed, with all their fields and a condition.
    editor->AddTables({20});
    editor->mdRolesActions->Edit();
    editor->mdRolesActions->FieldByName(u"Action_Type_ID").SetAsFloat(1);
    editor->mdRolesActions->Post();
    editor->mdRolesActions->Prior();
    editor->mdRolesActions->Next();
    editor->N2->Click();
    editor->btnAddCondition->Click();
    editor->mdAcceptActionConditions->Edit();
    editor->mdAcceptActionConditions->FieldByName(u"Table_Field_ID").SetAsFloat(202);
    editor->mdAcceptActionConditions->FieldByName(u"Action_Condition_Type_ID").SetAsFloat(5);
    editor->mdAcceptActionConditions->Post();
    // SQL typed for the copy of the foreign action, a filter for the contracts.
    GoTo(*editor, ids[1]);
    editor->mSQL->SetText(QStringLiteral("%ALIAS%.REGION_ID IN (2, 3)"));
    GoTo(*editor, ids[2]);
    SetFilter(*editor, "%ALIAS%.NUMBER", TFilterOperator::Greater, "5");
    FServer.ClearJournal();
    editor->btnSave->Click();
    Flush();

    const QStringList operations = Operations();
    // The save, the rights read again, then for each new action the search
    // for its row and its state.
    ASSERT_GE(operations.size(), 4) << operations.join(' ').toStdString();
    EXPECT_EQ(operations.first(), "SetTableRecords");
    EXPECT_EQ(JournalParameter(Requests("GetTableData").value(0), "USER_ID_Search_Value").toString(), "81");
    EXPECT_EQ(operations.mid(operations.size() - 2), (QStringList{"GetTableData", "SetBlob"}));
    EXPECT_EQ(operations.count("SetBlob"), 4) << "the three copies and the regions";
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(ParsedPacket(saves[0]["packet"].toString().toUtf8()).toStdString(),
              Golden("role_copy_save.txt").toStdString());
    const QList<QJsonObject> searches = Requests("GetTableData");
    const double newRole = JournalNumber(searches.last(), "ROLE_ID_Search_Value");
    EXPECT_GT(newRole, Editor) << "the search carries the new role's key";
    QStringList searched;
    for (const QJsonObject &search : searches)
        searched << JournalParameter(search, "CONDITIONS_SQL_Search_Value").toString();
    EXPECT_TRUE(searched.contains("(%ALIAS%.NUMBER > 5)")) << searched.join(" | ").toStdString();
    EXPECT_EQ(Editors(), 0);
}

// A copy keeps the conditions its actions had in the filter: they open on
// the filter page in the copy, and again when the saved copy is reopened.
TEST_F(RoleEditor, ACopiedRoleKeepsItsFilterStatesThroughASaveAndAReopening)
{
    const auto actionOf = [](TfrmRole &editor, const QString &sql) {
        TdxMemData &actions = *editor.mdRolesActions;
        for (int row = 0; row < actions.RecordCount(); ++row)
            if (actions.RowValue(row, actions.FieldByName(u"Conditions_SQL")).toString() == sql)
                return actions.RowValue(row, actions.FieldByName(u"Role_Action_ID")).toDouble();
        return 0.0;
    };
    const auto expectPages = [](TfrmRole &editor, double filtered, double foreign) {
        GoTo(editor, filtered);
        EXPECT_EQ(editor.pc->ActivePage(), editor.tProf);
        EXPECT_EQ(editor.pcProf->ActivePage(), editor.tFilter);
        EXPECT_EQ(editor.dbFilter->FilterText(), OurFilterSql);
        ASSERT_EQ(editor.dbFilter->Root().Items.size(), 1u);
        EXPECT_EQ(editor.dbFilter->Root().Items[0].Condition.Value, "Иванов");
        GoTo(editor, foreign);
        EXPECT_EQ(editor.pcProf->ActivePage(), editor.tSQL) << "another program's state";
        EXPECT_EQ(editor.mSQL->Text(), ForeignSql);
    };

    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    editor->btnNew->Click();
    Flush();
    const double filtered = actionOf(*editor, OurFilterSql);
    const double foreign = actionOf(*editor, ForeignSql);
    ASSERT_LT(filtered, 0);
    ASSERT_LT(foreign, 0);
    {
        SCOPED_TRACE("the copy");
        expectPages(*editor, filtered, foreign);
    }

    editor->edtROLE->SetText(QStringLiteral("Копия контролёра"));
    FServer.ClearJournal();
    editor->btnSave->Click();
    Flush();
    const QList<QJsonObject> searches = Requests("GetTableData");
    ASSERT_FALSE(searches.isEmpty()) << Operations().join(' ').toStdString();
    const double copy = JournalNumber(searches.last(), "ROLE_ID_Search_Value");
    ASSERT_GT(copy, Editor);
    {
        QStringList searched;
        for (const QJsonObject &search : searches)
            searched << JournalParameter(search, "CONDITIONS_SQL_Search_Value").toString();
        ASSERT_EQ(BlobKeys().size(), 3) << searched.join(" | ").toStdString();
    }
    EXPECT_EQ(Editors(), 0);

    // Reopened as the reloaded book of roles offers it.
    Module.FindComponent<TdxMemData>("mddirROLES")->AppendRecord({copy, QStringLiteral("Копия контролёра")});
    editor = OpenRole(copy);
    ASSERT_TRUE(editor);
    const double reopenedFiltered = actionOf(*editor, OurFilterSql);
    const double reopenedForeign = actionOf(*editor, ForeignSql);
    ASSERT_GT(reopenedFiltered, 0);
    ASSERT_GT(reopenedForeign, 0);
    EXPECT_TRUE(BlobKeys().isEmpty());
    {
        SCOPED_TRACE("the saved copy");
        expectPages(*editor, reopenedFiltered, reopenedForeign);
    }
    EXPECT_EQ(StoredBlob(reopenedForeign), StoredBlob(4002)) << "another program's state is kept as it is";
}

TEST_F(RoleEditor, ARoleWithoutActionsOrNameSavesNothingWrong)
{
    TfrmRole *editor = OpenRole(0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Caption(), "Роль:Новая");
    editor->N1->Click();
    editor->btnAddCondition->Click();
    EXPECT_TRUE(editor->mdRolesActionsFields->IsEmpty()) << "no action: no field rows";
    EXPECT_TRUE(editor->mdAcceptActionConditions->IsEmpty());
    editor->edtROLE->SetText(QStringLiteral("   "));
    EXPECT_FALSE(editor->SaveRole());
    EXPECT_TRUE(Operations().isEmpty()) << "an empty name sends nothing";
    editor->edtROLE->SetText(QStringLiteral(" Стажёр "));
    ASSERT_TRUE(editor->SaveRole());
    EXPECT_FALSE(Operations().contains("SetBlob"));
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(JournalParameter(saves[0], "ROLE").toString(), " Стажёр ") << "saved untrimmed";
}

// "Добавить" makes an action with nothing chosen, which left so would give
// the role every action on every table: the role is saved only once the
// new action's table and action are chosen, and the refusal says what is
// missing and sends nothing.
TEST_F(RoleEditor, AnAddedActionIsSavedOnlyOnceItsTableAndActionAreChosen)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    editor->btnAddTable->Click();
    const double added = editor->mdRolesActions->FieldByName(u"Role_Action_ID").AsFloat();
    const auto refusedFor = [&](const QString &missing) {
        FPort.ClearCalls();
        FServer.ClearJournal();
        EXPECT_FALSE(editor->SaveRole());
        EXPECT_TRUE(Operations().isEmpty()) << Operations().join(' ').toStdString();
        const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1) << Messages().join('\n').toStdString();
        EXPECT_TRUE(boxes[0].Text.contains(missing)) << boxes[0].Text.toStdString();
        EXPECT_EQ(editor->mdRolesActions->FieldByName(u"Role_Action_ID").AsFloat(), added)
            << "the unchosen action is made current";
    };
    refusedFor(QStringLiteral("не выбраны таблица и действие"));
    GoTo(*editor, 4001);
    GoTo(*editor, added);
    editor->mdRolesActions->Edit();
    editor->mdRolesActions->FieldByName(u"Table_ID").SetAsFloat(10);
    editor->mdRolesActions->Post();
    refusedFor(QStringLiteral("не выбрано действие"));

    editor->mdRolesActions->Edit();
    editor->mdRolesActions->FieldByName(u"Action_Type_ID").SetAsFloat(1);
    editor->mdRolesActions->Post();
    FServer.ClearJournal();
    ASSERT_TRUE(editor->SaveRole()) << Messages().join('\n').toStdString();
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    const QString sent = ParsedPacket(saves[0]["packet"].toString().toUtf8());
    EXPECT_TRUE(sent.contains(QStringLiteral("ACTION_TYPE_ID=1"))
                && sent.contains(QStringLiteral("TABLE_ID=10")))
        << sent.toStdString();
}

// A role's conditions, one line each: the action's table and kind, then the
// field, the comparison and the value.
QStringList ConditionLines(const TdxMemData &conditions, const TdxMemData &actions)
{
    QStringList lines;
    const auto number = [](const TdxMemData &rows, int row, const char16_t *name) {
        const TField *field = rows.FindField(name);
        return field ? QString::number(rows.RowValue(row, *field).toDouble()) : QStringLiteral("?");
    };
    for (int row = 0; row < conditions.RecordCount(); ++row) {
        const double action = conditions.RowValue(row, conditions.FieldByName(u"Role_Action_ID")).toDouble();
        int owner = 0;
        while (owner < actions.RecordCount()
               && actions.RowValue(owner, actions.FieldByName(u"Role_Action_ID")).toDouble() != action)
            ++owner;
        const QString kind = owner < actions.RecordCount() ? number(actions, owner, u"Table_ID") + u'/'
                                                                 + number(actions, owner, u"Action_Type_ID")
                                                           : QStringLiteral("no action %1").arg(action);
        lines << kind + u' ' + number(conditions, row, u"Table_Field_ID") + u' '
                     + number(conditions, row, u"Action_Condition_Type_ID") + u' '
                     + conditions.RowText(row, conditions.FieldByName(u"Value"));
    }
    lines.sort();
    return lines;
}

// The roles are a reference book, as in an office, saved as its items: what
// the save sends of the conditions is what the role opened again shows and
// what the next logon of a user holding the role loads. A condition's value
// typed over; a new action (deleting clients) with a condition of its own.
TEST_F(RoleEditor, ConditionsAreKeptAsSavedForTheReopenedRoleAndTheNextLogon)
{
    const auto append = [this](const char *file, const QString &line) {
        QFile fixture(FFixtures.filePath(QLatin1String(file)));
        ASSERT_TRUE(fixture.open(QIODevice::Append));
        fixture.write(u'\n' + line.toUtf8() + u'\n');
    };
    append("description/mddirDIRECTORIES.tsv", QStringLiteral("15\t101\t1\t01.03.2024 10:00:00\tРоли"));
    append("tables/USERS_ROLES.tsv", QStringLiteral("4040\t81\t%1").arg(Editor));
    LogOnAs(81);
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    GoTo(*editor, 4001);
    TdxMemData &conditions = *editor->mdAcceptActionConditions;
    ASSERT_TRUE(conditions.Locate(QStringLiteral("Accept_Action_Condition_ID"), 4021));
    conditions.Edit();
    conditions.FieldByName(u"Value").SetAsString(QStringLiteral("2"));
    conditions.Post();
    editor->btnAddTable->Click();
    editor->mdRolesActions->Edit();
    editor->mdRolesActions->FieldByName(u"Table_ID").SetAsFloat(10);
    editor->mdRolesActions->FieldByName(u"Action_Type_ID").SetAsFloat(4);
    editor->mdRolesActions->Post();
    editor->mdRolesActions->Prior();
    editor->mdRolesActions->Next();
    editor->btnAddCondition->Click();
    conditions.Edit();
    conditions.FieldByName(u"Table_Field_ID").SetAsFloat(104);
    conditions.FieldByName(u"Action_Condition_Type_ID").SetAsFloat(1);
    conditions.FieldByName(u"Value").SetAsString(QStringLiteral("1"));
    conditions.Post();
    const QStringList saved{QStringLiteral("10/1 104 1 2"), QStringLiteral("10/4 104 1 1")};
    ASSERT_EQ(ConditionLines(conditions, *editor->mdRolesActions), saved);
    editor->btnSave->Click();
    Flush();
    ASSERT_EQ(Editors(), 0) << Messages().join('\n').toStdString();
    ASSERT_EQ(Requests("SetDirectoryItems").size(), 1) << Operations().join(' ').toStdString();

    editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    EXPECT_EQ(ConditionLines(*editor->mdAcceptActionConditions, *editor->mdRolesActions), saved)
        << "the role opened again";
    editor->Close();
    Flush();

    LogOnAs(81);
    const auto *rights = Module.FindComponent<TdxMemData>("mdUserAcceptActionConditions");
    const auto *actions = Module.FindComponent<TdxMemData>("mdUserRolesActions");
    ASSERT_TRUE(rights && actions);
    EXPECT_EQ(ConditionLines(*rights, *actions), saved) << "the rights of the next logon";
}

// A new action on the clients, deleting them, whose condition (the branch
// equals) waits for its value: the fixtures' clients table and its branch.
constexpr double ClientsTable = 10;
constexpr double DeleteAction = 4;
constexpr double BranchField = 104;

void AddDeletingClients(TfrmRole &editor)
{
    editor.btnAddTable->Click();
    TdxMemData &actions = *editor.mdRolesActions;
    actions.Edit();
    actions.FieldByName(u"Table_ID").SetAsFloat(ClientsTable);
    actions.FieldByName(u"Action_Type_ID").SetAsFloat(DeleteAction);
    actions.Post();
    actions.Prior();
    actions.Next();
    editor.btnAddCondition->Click();
    TdxMemData &conditions = *editor.mdAcceptActionConditions;
    conditions.Edit();
    conditions.FieldByName(u"Table_Field_ID").SetAsFloat(BranchField);
    conditions.FieldByName(u"Action_Condition_Type_ID").SetAsFloat(1);
    conditions.Post();
}

// Types into the current condition's value cell as a person does, leaving
// it typed with the values offered beside it dropped down; the cell's
// editor, or null.
TCellTextEdit *TypeConditionValue(TfrmRole &editor, const QString &text)
{
    QTableView *table = editor.ConditionsView->Table();
    const int row = table->currentIndex().isValid() ? table->currentIndex().row() : 0;
    const QModelIndex cell = table->model()->index(
        row, editor.ConditionsView->GetColumnByFieldName(QStringLiteral("Value"))->Index());
    table->setCurrentIndex(cell);
    table->edit(cell);
    auto *line = qobject_cast<TCellTextEdit *>(table->indexWidget(cell));
    if (!line)
        return nullptr;
    line->setFocus();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Down, Qt::AltModifier);
    return line->completer() && line->completer()->popup()->isVisible() ? line : nullptr;
}

// However the save is asked for, a value still typed into a condition's cell
// (its offered values dropped down) goes with it to the condition it was
// typed on: the role opened again shows it.
struct TTypedSaveCase {
    const char *Name;
    std::function<void(TfrmRole &editor, TCellTextEdit &cell, TScriptedUiPort &port)> Save;
};

class RoleEditorTypedSaves : public RoleEditor, public ::testing::WithParamInterface<TTypedSaveCase> {};

TEST_P(RoleEditorTypedSaves, TakeTheValueTypedToItsCondition)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    AddDeletingClients(*editor);
    TCellTextEdit *cell = TypeConditionValue(*editor, QStringLiteral("2"));
    ASSERT_TRUE(cell) << "the value's cell is open with its offered values";

    GetParam().Save(*editor, *cell, FPort);
    Flush();
    ASSERT_EQ(Editors(), 0) << Messages().join('\n').toStdString();

    editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(ConditionLines(*editor->mdAcceptActionConditions, *editor->mdRolesActions)
                    .contains(QStringLiteral("10/4 104 1 2")))
        << ConditionLines(*editor->mdAcceptActionConditions, *editor->mdRolesActions)
               .join('\n')
               .toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Way, RoleEditorTypedSaves,
    ::testing::Values(TTypedSaveCase{"SaveButton", [](TfrmRole &editor, TCellTextEdit &,
                                                      TScriptedUiPort &) { editor.btnSave->Click(); }},
                      TTypedSaveCase{"CtrlS",
                                     [](TfrmRole &, TCellTextEdit &cell, TScriptedUiPort &) {
                                         QTest::keyClick(&cell, Qt::Key_S, Qt::ControlModifier);
                                     }},
                      TTypedSaveCase{"CloseQuestionYes",
                                     [](TfrmRole &editor, TCellTextEdit &, TScriptedUiPort &port) {
                                         port.AnswerMessageBox(IDYES);
                                         editor.FindComponent<TcxButton>(QStringLiteral("btnClose"))->Click();
                                     }}),
    [](const auto &info) { return std::string(info.param.Name); });

// "Добавить" under the actions while a condition's value is still typed:
// the value stays with the action it was typed on, and the new action has
// no condition of its own, before the save and in the role opened again.
TEST_F(RoleEditor, AddingAnActionLeavesATypedValueWithItsAction)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    QStringList expected = ConditionLines(*editor->mdAcceptActionConditions, *editor->mdRolesActions);
    expected << QStringLiteral("10/4 104 1 2");
    expected.sort();
    AddDeletingClients(*editor);
    ASSERT_TRUE(TypeConditionValue(*editor, QStringLiteral("2")));
    editor->btnAddTable->Click();
    TdxMemData &actions = *editor->mdRolesActions;
    actions.Edit();
    actions.FieldByName(u"Table_ID").SetAsFloat(ClientsTable);
    actions.FieldByName(u"Action_Type_ID").SetAsFloat(1);
    actions.Post();
    EXPECT_EQ(ConditionLines(*editor->mdAcceptActionConditions, actions), expected);
    EXPECT_EQ(editor->ConditionsView->ShownRows().size(), 0u) << "the new action shows no condition";

    editor->btnSave->Click();
    Flush();
    ASSERT_EQ(Editors(), 0) << Messages().join('\n').toStdString();
    editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    EXPECT_EQ(ConditionLines(*editor->mdAcceptActionConditions, *editor->mdRolesActions), expected);
}

// An action type that takes no field list drops the action's fields when
// posted; deleting an action takes its fields with it.
TEST_F(RoleEditor, FieldListsBelongToViewCreateAndEditOnly)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    GoTo(*editor, 4003);
    ASSERT_EQ(editor->mdRolesActionsFields->RecordCount(), 2);
    editor->N2->Click();
    EXPECT_EQ(editor->mdRolesActionsFields->RecordCount(), 15) << "every field of contracts but the key";
    editor->mdRolesActions->Edit();
    editor->mdRolesActions->FieldByName(u"Action_Type_ID").SetAsFloat(6);
    editor->mdRolesActions->Post();
    EXPECT_EQ(editor->mdRolesActionsFields->RecordCount(), 0);
    GoTo(*editor, 4001);
    // The action goes only when the person says so to the question naming it.
    FPort.ClearCalls();
    FPort.AnswerMessageBox(IDNO);
    editor->btnDelTable->Click();
    EXPECT_EQ(editor->mdRolesActions->RecordCount(), 3);
    const QList<TUiCall> questions = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].Text.startsWith(QStringLiteral("Удалить право «")))
        << questions[0].Text.toStdString();
    EXPECT_FALSE(questions[0].Text.contains(QStringLiteral("«»"))) << questions[0].Text.toStdString();
    EXPECT_EQ(questions[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    FPort.AnswerMessageBox(IDYES);
    editor->btnDelTable->Click();
    EXPECT_EQ(editor->mdRolesActions->RecordCount(), 2);
    EXPECT_EQ(editor->mdAcceptActionConditions->RecordCount(), 1) << "its conditions stay";
}

// A condition's field shows by the caption the description gives it; a
// field the description gives no caption shows by its name.
TEST_F(RoleEditor, AConditionShowsItsFieldByItsCaption)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    const auto shownField = [&] {
        QAbstractItemModel *model = editor->ConditionsView->Table()->model();
        EXPECT_EQ(model->rowCount(), 1);
        return model->index(0, 0).data().toString();
    };
    GoTo(*editor, 4001);
    EXPECT_EQ(shownField(), "Регион");

    TdxMemData &fields = *Module.FindComponent<TdxMemData>("mddirTABLES_FIELDS");
    ASSERT_TRUE(fields.Locate(QStringLiteral("Table_Field_ID"), 104.0));
    fields.Edit();
    fields.FieldByName(u"Field_Caption").SetAsString(QString());
    fields.Post();
    GoTo(*editor, 4003);
    GoTo(*editor, 4001);
    EXPECT_EQ(shownField(), "REGION_ID");
}

// Every action's name shows whole in its column, the longest one too.
TEST_F(RoleEditor, TheActionColumnShowsEveryActionWhole)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    auto *actions = dynamic_cast<TcxGrid *>(editor->FindComponent(QStringLiteral("grdTables")));
    ASSERT_TRUE(actions);
    QTableView *table = actions->Views(0)->Table();
    const int longest = table->fontMetrics().horizontalAdvance(QStringLiteral("Поиск по всем полям"));
    EXPECT_GE(table->columnWidth(0), longest + 8);
}

// An action without a table or a kind of action grants it on every table or
// for every action: its cells say so rather than stand empty. The tables'
// drop-down is as wide as its lines, so that a caption with its table's
// name reads whole.
TEST_F(RoleEditor, AnActionForEveryTableSaysSoAndTheTablesDropDownShowsNamesWhole)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    editor->resize(1000, 640);
    editor->show();
    auto *actions = dynamic_cast<TcxGrid *>(editor->FindComponent(QStringLiteral("grdTables")));
    ASSERT_TRUE(actions);
    QTableView *table = actions->Views(0)->Table();
    QAbstractItemModel *model = table->model();
    const int stored = model->rowCount();
    const QString storedTable = model->index(0, 1).data().toString();
    editor->btnAddTable->Click();
    ASSERT_EQ(model->rowCount(), stored + 1);
    int added = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 1).data().toString() == QStringLiteral("Все таблицы"))
            added = row;
    ASSERT_GE(added, 0) << "no row reads Все таблицы";
    EXPECT_EQ(model->index(added, 0).data().toString(), QStringLiteral("Все действия"));
    EXPECT_FALSE(storedTable.isEmpty());
    EXPECT_NE(storedTable, QStringLiteral("Все таблицы")) << "a stored action names its table";

    const QModelIndex cell = model->index(added, 1);
    table->setCurrentIndex(cell);
    table->edit(cell);
    auto *list = qobject_cast<TcxLookupComboBox *>(table->indexWidget(cell));
    ASSERT_TRUE(list) << "no drop-down in the cell";
    list->showPopup();
    QWidget *popup = list->view()->window();
    const int widest = list->view()->sizeHintForColumn(0);
    EXPECT_GT(widest, table->columnWidth(1)) << "some line is wider than the cell";
    EXPECT_GE(popup->width(), widest) << popup->width() << " " << widest;
    list->hidePopup();
}

TEST_F(RoleEditor, OpeningAnOpenRoleActivatesItsEditor)
{
    ASSERT_TRUE(OpenRole(Editor));
    Open(Roles, Editor);
    Flush();
    EXPECT_EQ(Editors(), 1);
}

// The tool panels stand beside their lists as the editor opens, not only
// once the pointer is over a list, so that a person sees the buttons and
// the lists never move as the panels come and go.
TEST_F(RoleEditor, TheToolsStandBesideTheListsFromTheStart)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    editor->resize(1000, 640);
    const auto *tables = dynamic_cast<TcxGrid *>(editor->FindComponent(QStringLiteral("grdTables")));
    const auto *fields = dynamic_cast<TcxGrid *>(editor->FindComponent(QStringLiteral("grdFields")));
    ASSERT_TRUE(tables && fields);
    const auto shown = [editor] {
        QStringList names;
        for (TPanel *panel : {editor->pnlTablesTools, editor->pnlFieldsTools, editor->pnlConditionsTools})
            if (panel->Widget()->isVisibleTo(editor) && panel->Enabled())
                names << panel->Name();
        return names;
    };
    // The first action's condition is on the professional page: the
    // conditions' tools stand on the standard one.
    EXPECT_EQ(shown(), QStringList({"pnlTablesTools", "pnlFieldsTools"}));
    const QRect tablesAt = tables->Widget()->geometry();
    const QRect fieldsAt = fields->Widget()->geometry();
    GoTo(*editor, 4003);
    editor->TimerTimer();
    EXPECT_EQ(shown(), QStringList({"pnlTablesTools", "pnlFieldsTools", "pnlConditionsTools"}));
    GoTo(*editor, 4001);
    editor->TimerTimer();
    EXPECT_EQ(tables->Widget()->geometry(), tablesAt);
    EXPECT_EQ(fields->Widget()->geometry(), fieldsAt);
}

// "Закрыть" closes the editor as the cross on its tab does, and neither asks
// about changes nobody made: not for a role opened and looked through
// action by action, whatever page each action's condition shows, nor for one
// opened again after a save. A role renamed is asked about, and Cancel keeps
// the editor.
TEST_F(RoleEditor, ClosesWithoutAQuestionWhenNothingChanged)
{
    const auto CloseButton = [](TfrmRole &editor) {
        auto *button = editor.FindComponent<TcxButton>(QStringLiteral("btnClose"));
        EXPECT_TRUE(button);
        return button;
    };
    const auto lookThrough = [](TfrmRole &editor) {
        for (editor.mdRolesActions->First(); !editor.mdRolesActions->Eof(); editor.mdRolesActions->Next())
            editor.TimerTimer();
        editor.mdRolesActions->First();
        editor.TimerTimer();
    };
    for (const double key : {Editor, 99.0, 12.0}) {
        SCOPED_TRACE(key);
        TfrmRole *editor = OpenRole(key);
        ASSERT_TRUE(editor);
        lookThrough(*editor);
        CloseButton(*editor)->Click();
        Flush();
        EXPECT_EQ(Editors(), 0) << "closed";
        EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
    }

    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    editor->edtROLE->SetText(QStringLiteral("Контролёр отдела"));
    FPort.AnswerMessageBox(IDCANCEL);
    CloseButton(*editor)->Click();
    Flush();
    ASSERT_EQ(Boxes().size(), 1) << "a renamed role is asked about";
    EXPECT_EQ(Editors(), 1);
    editor->btnSave->Click();
    Flush();
    ASSERT_EQ(Editors(), 0) << "saved and closed";

    editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->edtROLE->Text(), QStringLiteral("Контролёр отдела"));
    lookThrough(*editor);
    CloseButton(*editor)->Click();
    Flush();
    EXPECT_EQ(Editors(), 0);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().value(0).Text.toStdString();
}

// A filter built, then the standard page opened: the save asks before it
// leaves the filter's condition out. "Нет" saves nothing and shows the
// filter again; "Да" saves the standard page's conditions alone.
TEST_F(RoleEditor, SavingFromTheStandardPageAsksBeforeAFilterIsLeftOut)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    GoTo(*editor, 4003);
    SetFilter(*editor, QStringLiteral("%ALIAS%.NUMBER"), TFilterOperator::Equal, QStringLiteral("5"));
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        editor->pc->SetActivePage(editor->tStandart);
        FServer.ClearJournal();
        FPort.ClearCalls();
        FPort.AnswerMessageBox(answer);
        EXPECT_EQ(editor->SaveRole(), answer == IDYES);
        Flush();
        const QList<TUiCall> questions = FPort.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].Text.contains(QStringLiteral("не будет сохранено")))
            << questions[0].Text.toStdString();
        EXPECT_EQ(questions[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer == IDNO) {
            EXPECT_TRUE(Operations().isEmpty()) << Operations().join(' ').toStdString();
            EXPECT_EQ(editor->pc->ActivePage(), editor->tProf);
            EXPECT_EQ(editor->pcProf->ActivePage(), editor->tFilter);
            EXPECT_FALSE(editor->dbFilter->FilterText().isEmpty()) << "the filter is kept";
        } else {
            EXPECT_FALSE(Operations().isEmpty());
            ASSERT_TRUE(editor->mdRolesActions->Locate(QStringLiteral("Role_Action_ID"), 4003.0));
            EXPECT_TRUE(editor->mdRolesActions->FieldByName(u"Conditions_SQL").AsString().isEmpty());
        }
    }
}

TEST_F(RoleEditor, Pictures)
{
    TfrmRole *editor = OpenRole(Editor);
    ASSERT_TRUE(editor);
    editor->resize(1000, 640);
    for (TPanel *panel : {editor->pnlTablesTools, editor->pnlFieldsTools, editor->pnlConditionsTools})
        panel->SetVisible(true);
    GoTo(*editor, 4003);
    EXPECT_EQ(editor->pc->ActivePage(), editor->tStandart);
    EXPECT_TRUE(editor->grab().save(TestOutputFolder() + "/RoleEditorStandard.png"));
    GoTo(*editor, 4001);
    EXPECT_EQ(editor->pcProf->ActivePage(), editor->tFilter);
    EXPECT_TRUE(editor->grab().save(TestOutputFolder() + "/RoleEditorProfessional.png"));
}

} // namespace
} // namespace vorn::test

// The trigger run of a form without a minder (as forms of other subsystems
// have): a small order form with a note, an amount and two traced line
// tables, the description's triggers on a data module, and the server's run
// played by the tracer's callback. What goes into the input, what a reply
// does to the form and its rows, the question with its second run, and the
// runs that never reach the server.
#include "ChangesTracer.h"

#include "EngineGolden.h"
#include "Journal.h"
#include "LoadedModuleTest.h"
#include "Minder.h"
#include "RecordFormTest.h"

#include "CxEditors.h"
#include "DBDescription.h"
#include "DateTime.h"
#include "Form.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ScriptedUiPort.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "WindowsPanelManager.h"

#include <QDate>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace vorn;

namespace {

constexpr double Orders = 600;
constexpr double Lines = 601;
constexpr double NoteField = 6001;
constexpr double LineOrderField = 6101;

std::shared_ptr<TDBDescription> OrdersDescription()
{
    const auto table = [](double id, const char *name, const char *key,
                          std::initializer_list<std::tuple<double, const char *, int>> fields) {
        TTableInfo info;
        info.Table_ID = id;
        info.Table_Name = QLatin1String(name);
        info.Primary_Key_Field = QLatin1String(key);
        for (const auto &[fieldId, fieldName, type] : fields) {
            TFldInfo field;
            field.Table_Field_ID = fieldId;
            field.Table_ID = id;
            field.Field_Name = QLatin1String(fieldName);
            field.Data_Type_ID = type;
            field.Visible_Bool = true;
            field.User_Can_Edit_Bool = true;
            info.Fields.push_back(field);
        }
        return info;
    };
    TTableReference lines;
    lines.Table_Reference_ID = 1601;
    lines.Reference_Type_ID = 1;
    lines.Master_Table_ID = Orders;
    lines.Foreign_Table_ID = Lines;
    lines.Master_Field_ID = 6000;
    lines.Foreign_Field_ID = LineOrderField;
    std::vector<TTableInfo> tables{
        table(Orders, "ORDERS", "ORDER_ID",
              {{6000, "ORDER_ID", 6}, {NoteField, "NOTE", 1}, {6002, "AMOUNT", 6}}),
        table(Lines, "LINES", "LINE_ID",
              {{6100, "LINE_ID", 6}, {LineOrderField, "ORDER_ID", 6}, {6102, "NAME", 1}})};
    tables[0].References.push_back(lines);
    return std::make_shared<TDBDescription>(std::move(tables), std::vector<TTableReference>{lines});
}

TdxMemData *Table(TComponent *owner, const char *name, std::initializer_list<const char *> fields)
{
    auto *table = new TdxMemData(owner);
    table->SetName(QLatin1String(name));
    for (const char *field : fields)
        table->CreateField(QLatin1String(field), ftFloat);
    table->Open();
    return table;
}

// One reply row of a line table.
struct TLine {
    const char *Change;
    double Key;
    const char *Name;
};

// A reply: parameters (Integer for whole numbers, Double for others,
// String for texts) and line tables by number.
struct TReply {
    std::vector<std::pair<QString, QVariant>> Values;
    std::vector<std::pair<int, std::vector<TLine>>> Tables;

    QByteArray Text() const
    {
        QByteArray text;
        TPacker packet(&text);
        for (const auto &[name, value] : Values) {
            if (value.typeId() == QMetaType::Int)
                packet.AddInteger(name, value.toInt());
            else if (value.typeId() == QMetaType::Double)
                packet.AddDouble(name, value.toDouble());
            else
                packet.AddString(name, value.toString());
        }
        for (const auto &[number, rows] : Tables) {
            TdxMemData table;
            table.CreateField("Sys_Change_Type", ftString, 1);
            table.CreateField("LINE_ID", ftFloat);
            table.CreateField("NAME", ftString, 50);
            table.Open();
            for (const TLine &row : rows)
                table.AppendRecord({QLatin1String(row.Change), row.Key, QString::fromUtf8(row.Name)});
            packet.AddDouble(QStringLiteral("Table%1.TableID").arg(number), Lines);
            MemoryDataToPacket(table, nullptr, &packet, QString(), false, number);
        }
        return text;
    }
};

class TriggerRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDBDescription(OrdersDescription());
        Triggers = Table(&Module, "mddirSYSTEM_TRIGGERS",
                         {"System_Trigger_ID", "Table_ID", "System_Trigger_Type_ID"});
        for (double type : {8, 9, 7, 15, 4})
            Triggers->AppendRecord({9100 + type, Orders, type});
        Checking = Table(&Module, "mdINPUT_CHECKING_FIELDS", {"Table_Field_ID", "System_Trigger_ID"});
        Checking->AppendRecord({NoteField, 9108});
        Checking->AppendRecord({LineOrderField, 9107});
        Checking->AppendRecord({LineOrderField, 9115});
        // The bodies are known already: no server is asked for them.
        auto *bodies = new TdxMemData(&Module);
        bodies->SetName("mdSYSTEM_TRIGGERS_BODIES");
        bodies->CreateField("System_Trigger_ID", ftFloat);
        bodies->CreateField("System_Trigger_Body", ftBlob);
        bodies->CreateField("Temp_Tables", ftString, 2000);
        bodies->Open();
        for (double id : {9104, 9107, 9108, 9109, 9115})
            bodies->AppendRecord({id, QByteArray("begin null; end;"), QString()});

        Form = std::make_unique<TForm>();
        Note = new TcxTextEdit(Form.get());
        Note->SetName("edtNOTE");
        Note->SetParent(Form.get());
        Amount = new TcxCurrencyEdit(Form.get());
        Amount->SetName("curAMOUNT");
        Amount->SetParent(Form.get());
        for (TdxMemData **rows : {&Rows, &Other}) {
            *rows = new TdxMemData(Form.get());
            (*rows)->CreateField("LINE_ID", ftFloat);
            (*rows)->CreateField("ORDER_ID", ftFloat);
            (*rows)->CreateField("NAME", ftString, 50);
            (*rows)->Open();
        }
        Rows->SetName("DynamicMD1601");
        Rows->AppendRecord({1.0, 5.0, QStringLiteral("болт")});
        Rows->AppendRecord({2.0, 5.0, QStringLiteral("гайка")});
        Other->SetName("mdOTHER");

        Binder = std::make_unique<TSowerReaper>(nullptr, nullptr);
        Tracer = new TChangesTracer(
            Form.get(), Orders, &Module,
            [this](const QByteArray &request, QByteArray &reply) {
                Requests << request;
                if (DuringRun)
                    DuringRun();
                if (Replies.isEmpty())
                    return false;
                reply = Replies.takeFirst();
                return true;
            },
            Binder.get(), {}, nullptr);
        Tracer->AddControls(Form.get());
        Tracer->AddDataSet(Rows, "LINE_ID", Lines, 0, false);
        Tracer->AddDataSet(Other, "LINE_ID", Lines, 2, false);
        Tracer->StartTracing(nullptr, 5);
    }
    void TearDown() override
    {
        Form.reset();
        SetDBDescription(nullptr);
    }

    // The request of run n, parsed.
    QVariant Sent(int run, const QString &name)
    {
        QByteArray text = Requests.value(run);
        TPacker packet(&text);
        return packet.HasParameter(name) ? QVariant(packet.GetString(name)) : QVariant();
    }
    static QString Keys(TdxMemData &rows)
    {
        QStringList keys;
        for (int row = 0; row < rows.RowCount(); ++row)
            keys << rows.RowText(row, rows.FieldByName(u"LINE_ID")) + u':'
                        + rows.RowText(row, rows.FieldByName(u"NAME"));
        return keys.join(u' ');
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TUiCall &call : Port.Calls(TUiCallKind::MessageBox))
            texts << call.Text;
        return texts;
    }

    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
    TComponent Module;
    TdxMemData *Triggers = nullptr;
    TdxMemData *Checking = nullptr;
    std::unique_ptr<TForm> Form;
    TcxTextEdit *Note = nullptr;
    TcxCurrencyEdit *Amount = nullptr;
    TdxMemData *Rows = nullptr;
    TdxMemData *Other = nullptr;
    std::unique_ptr<TSowerReaper> Binder;
    TChangesTracer *Tracer = nullptr; // owned by the form
    QList<QByteArray> Requests;
    QList<QByteArray> Replies;
    std::function<void()> DuringRun;
};

// The input of a changed field: the event, the table and type, the form's
// values, the record key, and (no minder) every traced row by its index.
TEST_F(TriggerRun, TheInputOfAChangedFieldCarriesTheFormAndItsRows)
{
    Replies << TReply{}.Text();
    Note->SetText(QStringLiteral("срочно"));
    ASSERT_EQ(Requests.size(), 1);
    EXPECT_EQ(Sent(0, "CallByEventOnFieldID"), "6001");
    EXPECT_EQ(Sent(0, "Call_On_Table_ID"), "600");
    EXPECT_EQ(Sent(0, "Call_System_Trigger_Type_ID8"), "8");
    EXPECT_EQ(Sent(0, "NOTE"), "срочно");
    EXPECT_EQ(Sent(0, "ORDER_ID"), "5");
    EXPECT_EQ(Sent(0, "NOTE.Visible"), "1");
    EXPECT_EQ(Sent(0, "CAN_COMPRESS"), "1");
    EXPECT_EQ(Sent(0, "DIALOG_RES"), "0");
    EXPECT_EQ(Sent(0, "Table0.TableID"), "601");
    EXPECT_EQ(Sent(0, "Table2.TableID"), "601");
    EXPECT_FALSE(Sent(0, "CallButtonTriggerID").isValid());
    QByteArray text = Requests[0];
    TPacker packet(&text);
    TdxMemData lines;
    PacketToMemoryData(packet, lines, 0);
    EXPECT_EQ(lines.RowCount(), 2);
}

// What a reply does, case by case; each case runs on a fresh form.
struct TReplyCase {
    const char *Name;
    TReply Reply;
    QString Rows;         // the line table afterwards
    QString OtherRows;    // the table of index 2 afterwards
    double Amount;        // the amount edit's value; 0: untouched
    QStringList Boxes;    // message boxes shown
    QList<double> Marked; // keys marked in the line table
};

class TriggerReplies : public TriggerRun, public ::testing::WithParamInterface<TReplyCase> {};

TEST_P(TriggerReplies, AreAppliedToTheFormAndItsRows)
{
    const TReplyCase &c = GetParam();
    Replies << c.Reply.Text();
    EXPECT_TRUE(Tracer->CheckTriggers(Note, 8));
    EXPECT_EQ(Keys(*Rows), c.Rows);
    EXPECT_EQ(Keys(*Other), c.OtherRows);
    if (c.Amount != 0) {
        EXPECT_EQ(Amount->EditValue().toDouble(), c.Amount);
    }
    EXPECT_EQ(BoxTexts(), c.Boxes);
    for (double key : c.Marked)
        EXPECT_TRUE(Tracer->IsReplyMarkedRecord(Rows, key)) << key;
    // The run is over: the next event runs again.
    EXPECT_EQ(Tracer->Tag(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerReplies,
    ::testing::Values(
        TReplyCase{"Nothing", {}, "1:болт 2:гайка", "", {}, {}, {}},
        TReplyCase{"AValue", {{{"AMOUNT", 12.5}}, {}}, "1:болт 2:гайка", "", 12.5, {}, {}},
        TReplyCase{"AMessage",
                   {{{"ShowMessage", "Сумма пересчитана"}}, {}},
                   "1:болт 2:гайка",
                   "",
                   {},
                   {"Сумма пересчитана"},
                   {}},
        TReplyCase{"ADashSaysNothing",
                   {{{"ShowMessage", "-"}, {"ShowDlg", "-"}, {"SystemTriggerCommands", "-"}}, {}},
                   "1:болт 2:гайка",
                   "",
                   {},
                   {},
                   {}},
        TReplyCase{"AnInsert", {{}, {{0, {{"I", 7, "шайба"}}}}}, "1:болт 2:гайка 7:шайба", "", {}, {}, {}},
        TReplyCase{"AnInsertOrUpdateOfANewKey",
                   {{}, {{0, {{"r", 8, "винт"}}}}},
                   "1:болт 2:гайка 8:винт",
                   "",
                   {},
                   {},
                   {8}},
        TReplyCase{"AnInsertOrUpdateOfAKnownKey",
                   {{}, {{0, {{"R", 2, "шуруп"}}}}},
                   "1:болт 2:шуруп",
                   "",
                   {},
                   {},
                   {2}},
        TReplyCase{"AnUpdate", {{}, {{0, {{"U", 1, "анкер"}}}}}, "1:анкер 2:гайка", "", {}, {}, {}},
        TReplyCase{"ADelete", {{}, {{0, {{"D", 1, ""}}}}}, "2:гайка", "", {}, {}, {}},
        TReplyCase{"ADeleteOfAnUnknownKey",
                   {{}, {{0, {{"D", 9, ""}}}}},
                   "1:болт 2:гайка",
                   "",
                   {},
                   {"Запись не нашел и это не инсерт!!!"},
                   {}},
        // The tables are read while they come one after the other.
        TReplyCase{"TablesZeroAndTwoButNotOne",
                   {{}, {{0, {{"I", 7, "шайба"}}}, {2, {{"I", 3, "скоба"}}}}},
                   "1:болт 2:гайка 7:шайба",
                   "",
                   {},
                   {},
                   {}}),
    [](const ::testing::TestParamInfo<TReplyCase> &info) { return std::string(info.param.Name); });

// A question: asked once, with Yes and No and No first; the input goes
// again with the answer, and the second reply is the one applied.
TEST_F(TriggerRun, AQuestionSendsTheInputAgainWithTheAnswer)
{
    for (const auto &[button, answer] : {std::pair{IDYES, "1"}, {IDNO, "-1"}}) {
        Requests.clear();
        Port.ClearCalls();
        Port.AnswerMessageBox(button);
        Replies << TReply{{{"ShowDlg", "Пересчитать сумму?"}, {"AMOUNT", 1.0}}, {}}.Text()
                << TReply{{{"ShowDlg", "Ещё раз?"}, {"AMOUNT", 2.5}}, {}}.Text();
        EXPECT_TRUE(Tracer->CheckTriggers(Note, 8));
        ASSERT_EQ(Requests.size(), 2);
        EXPECT_EQ(Sent(0, "DIALOG_RES"), "0");
        EXPECT_EQ(Sent(1, "DIALOG_RES"), answer);
        EXPECT_EQ(Sent(1, "NOTE"), Sent(0, "NOTE"));
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1) << "asked at most once";
        EXPECT_EQ(boxes[0].Text, "Пересчитать сумму?");
        EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_EQ(Amount->EditValue().toDouble(), 2.5);
    }
}

// The events that never reach the server, and the failures that refuse
// the event.
TEST_F(TriggerRun, RunsThatSendNothingOrFail)
{
    struct TCase {
        const char *Name;
        std::function<bool()> Run;
        bool Result;
        qsizetype Sent;
    };
    const std::vector<TCase> cases = {
        {"a field no trigger checks", [&] { return Tracer->CheckTriggers(Amount, 8); }, true, 0},
        {"a type the table has no trigger of", [&] { return Tracer->CheckTriggers(nullptr, 16); }, true, 0},
        {"rows of a data set that is no sub-grid", [&] { return Tracer->CheckTriggers(Other, 7); }, true, 0},
        {"a control that is no field", [&] { return Tracer->CheckTriggers(Form.get(), 8); }, true, 0},
        {"the server's run failed", [&] { return Tracer->CheckTriggers(Note, 8); }, false, 1},
        {"a save whose run failed", [&] { return Tracer->CheckTriggers(nullptr, 9); }, false, 1},
        {"a sub-grid row about to go, run failed", [&] { return Tracer->CheckTriggers(Rows, 15); }, false, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Requests.clear();
        EXPECT_EQ(c.Run(), c.Result);
        EXPECT_EQ(Requests.size(), c.Sent);
        EXPECT_EQ(Tracer->Tag(), 0);
    }
    // A sub-grid's row event names the reference's field.
    Replies << TReply{}.Text();
    Requests.clear();
    EXPECT_TRUE(Tracer->CheckTriggers(Rows, 7));
    EXPECT_EQ(Sent(0, "CallByEventOnFieldID"), "6101");
}

// A run started while another waits on the server: the run's own events go
// on at once; a save or a row deletion from outside is refused, not done
// without its triggers.
TEST_F(TriggerRun, ANestedRunAnswersAtOnceButASaveOrDeleteIsRefused)
{
    std::map<double, bool> nested;
    DuringRun = [&] {
        for (double type : {2, 4, 7, 8, 9, 10, 12, 14, 15, 16})
            nested[type] =
                Tracer->CheckTriggers(type == 15 ? static_cast<TComponent *>(Rows) : nullptr, type);
    };
    // The reply deletes a row of a traced sub-grid: that deletion's own
    // type-15 event is the run's and proceeds.
    Replies << TReply{{}, {{0, {{"D", 2, ""}}}}}.Text();
    EXPECT_TRUE(Tracer->CheckTriggers(Note, 8));
    ASSERT_EQ(Requests.size(), 1) << "no nested run reached the server";
    for (const auto &[type, result] : nested)
        EXPECT_EQ(result, type != 9 && type != 15) << type;
    EXPECT_EQ(Keys(*Rows), "1:болт");
}

// The menu result stays in the tracer for the trigger menu to read.
TEST_F(TriggerRun, TheMenuResultIsKept)
{
    Replies << TReply{{{"MenuResultText", "Выбрано"}, {"MenuResultValue", 42.0}}, {}}.Text()
            << TReply{{{"MenuResultText", "-"}, {"MenuResultValue", 42.0}}, {}}.Text();
    ASSERT_TRUE(Tracer->CheckTriggers(Note, 8));
    EXPECT_EQ(Tracer->MenuResultText, "Выбрано");
    EXPECT_EQ(Tracer->MenuResultValue, 42);
    ASSERT_TRUE(Tracer->CheckTriggers(Note, 8));
    EXPECT_EQ(Tracer->MenuResultText, "-");
    EXPECT_EQ(Tracer->MenuResultValue, 0);
}

// A reply that cannot be read fails the run; it never passes for a good one.
TEST_F(TriggerRun, AnUnreadableReplyFailsTheRun)
{
    Replies << QByteArray("<Parameters><Parameter");
    EXPECT_FALSE(Tracer->CheckTriggers(Note, 8));
    EXPECT_EQ(Tracer->Tag(), 0);
    EXPECT_EQ(Port.Calls(TUiCallKind::MessageBox).size(), 1);
}

} // namespace

// ---- the run over Ice against the test server ----

namespace vorn::test {
namespace {

constexpr double Clients = 10;
constexpr double Contracts = 30;
constexpr double Risks = 40;

// A packet as the server read it: its parameters sorted by name with type
// and value, then its tables by number with their columns and row count.
// Temporary keys read as names; today's date as "today".
QString DumpInput(QByteArray text)
{
    TPacker packet(&text);
    QStringList lines;
    std::map<int, QString> tables;
    static const QRegularExpression tablePart(QStringLiteral("^TABLE(\\d+)\\.(DATA|STRUCT|FOCUSEDROW)$"));
    const QString today = QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    for (int i = 0; i < packet.Count(); ++i) {
        const TPackerParameter parameter = *packet.ParameterAt(i);
        if (const QRegularExpressionMatch match = tablePart.match(parameter.Name); match.hasMatch()) {
            tables[match.captured(1).toInt()];
            continue;
        }
        QString value = parameter.Value;
        if (parameter.Type == ptDateTime && value.section(u'.', 0, 0) == today)
            value = QStringLiteral("today");
        lines << parameter.Name + u' ' + TPacker::TypeToName(parameter.Type) + u' ' + value;
    }
    lines.sort();
    for (auto &[number, shape] : tables) {
        TdxMemData table;
        PacketToMemoryData(packet, table, number);
        QStringList columns;
        for (int i = 0; i < table.FieldCount(); ++i)
            if (&table.Fields(i) != table.RecIdField())
                columns << table.Fields(i).FieldName();
        lines << QStringLiteral("table %1: %2 rows of %3")
                     .arg(number)
                     .arg(table.RowCount())
                     .arg(columns.join(u' '));
    }
    return NameTemporaryIds(lines.join(u'\n') + u'\n');
}

class TriggerRunOverIce : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // Triggers of every type on contracts, and the fields and sub-grid
        // rows they check; their bodies name the risks as an environment
        // table. A risk form cleared for a further record runs one too.
        Append("description/mddirSYSTEM_TRIGGERS.tsv",
               "9102\t30\tleft_region\tРегион оставлен\t2\t\t\t\n"
               "9104\t30\topen_contract\tОткрытие договора\t4\t\t\t\n"
               "9107\t30\trisk_posted\tРиск записан\t7\t\t\t\n"
               "9108\t30\tregion_changed\tРегион изменён\t8\t\t\t\n"
               "9112\t30\tmenu_contract\tМеню договора\t12\t\t\t\n"
               "9115\t30\trisk_deleted\tРиск удаляется\t15\t\t\t\n"
               "9116\t30\tnext_contract\tСледующий договор\t16\t\t\t\n"
               "9140\t10\tnext_client\tСледующий клиент\t16\t\t\t\n");
        Append("description/mdINPUT_CHECKING_FIELDS.tsv", "310\t9102\n310\t9108\n402\t9107\n402\t9115\n");
        QString bodies;
        for (int id : {9102, 9104, 9107, 9108, 9112, 9115, 9116, 9001, 9003, 9040})
            bodies += QStringLiteral("%1\tselect * from T#CONTRACT_RISKS where CONTRACT_ID = :CONTRACT_ID\n")
                          .arg(id);
        Append("blobs/SYSTEM_TRIGGERS.tsv", bodies);

        LogOnAs(User());
    }
    // User 24 may edit clients and contract risks; user 7 may create
    // contracts.
    virtual double User() const { return 24; }
    void Append(const char *file, const QString &lines) const
    {
        QFile fixture(FFixtures.filePath(QLatin1String(file)));
        ASSERT_TRUE(fixture.open(QIODevice::Append));
        fixture.write(lines.toUtf8());
    }
    TForm *Open(double tableId, double key)
    {
        HandOverToForm(OpenMinder(tableId, key));
        TForm *opened = nullptr;
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child); form && form->isVisible())
                opened = form;
        return opened;
    }
    static TMinder *MinderOf(TComponent *form) { return dynamic_cast<TMinder *>(FindMinder(form)); }
    // A record picked for a link edit, as the list window hands it over:
    // the key into the link, the record's text into the edit.
    static void Choose(TForm *form, const char *name, double key, const QString &text)
    {
        auto *edit = form->FindComponent<TcxButtonEdit>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        MinderOf(form)->ForTests().Helpers().SowerReaper->SetLinkKey(edit, 0, key);
        edit->SetText(text);
    }
    QList<QByteArray> Inputs() const
    {
        QList<QByteArray> inputs;
        for (const QJsonObject &entry : Requests("ExecInputCheckingTriggers"))
            inputs << entry["packet"].toString().toUtf8();
        return inputs;
    }
    static QString Param(const QByteArray &input, const char *name)
    {
        QByteArray text = input;
        TPacker packet(&text);
        return packet.HasParameter(QLatin1String(name)) ? packet.GetString(QLatin1String(name))
                                                        : QStringLiteral("(none)");
    }
};

// The client's region changed: trigger 9002 runs with the field's event,
// its body is fetched once for every later run, and the reply's value
// shows in the form.
TEST_F(TriggerRunOverIce, AChangedRegionRunsItsTriggerAndTheReplyShows)
{
    TForm *form = Open(Clients, 1);
    ASSERT_NE(form, nullptr);
    FServer.ClearJournal();
    auto *firstName = form->FindComponent<TControl>(QStringLiteral("edtFIRST_NAME"));
    ASSERT_NE(firstName, nullptr);
    Choose(form, "bdtREGION_ID", 2, QStringLiteral("Санкт-Петербург"));
    Choose(form, "bdtREGION_ID", 3, QStringLiteral("Новосибирская область"));

    const QList<QByteArray> inputs = Inputs();
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(Param(inputs[0], "Call_On_Table_ID"), "10");
    EXPECT_EQ(Param(inputs[0], "Call_System_Trigger_Type_ID8"), "8");
    EXPECT_EQ(Param(inputs[0], "CallByEventOnFieldID"), "104");
    EXPECT_EQ(Param(inputs[0], "REGION_ID"), "2");
    EXPECT_EQ(Param(inputs[0], "client_id"), "1");
    EXPECT_EQ(Param(inputs[1], "REGION_ID"), "3");
    const QList<QJsonObject> blobs = Requests("GetBlob");
    ASSERT_EQ(blobs.size(), 1) << "the body is kept for the run of the program";
    EXPECT_EQ(JournalParameter(blobs[0], "Table_ID").toString(), "80");
    EXPECT_EQ(JournalParameter(blobs[0], "Key_Value").toString(), "9002");
    EXPECT_EQ(JournalParameter(blobs[0], "Blob_Field_Name").toString(), "System_Trigger_Body");
    EXPECT_EQ(firstName->Text(), "Регион проверен");
}

// A service error fails the run: the event is refused and nothing of a
// reply is applied.
TEST_F(TriggerRunOverIce, AServiceErrorRefusesTheEvent)
{
    Append("triggers/replies.tsv", "10\t8\t\t\terror\tПроверка недоступна\n");
    TForm *form = Open(Clients, 1);
    ASSERT_NE(form, nullptr);
    auto *region = form->FindComponent<TcxButtonEdit>(QStringLiteral("bdtREGION_ID"));
    TMinder *minder = MinderOf(form);
    ASSERT_NE(region, nullptr);
    EXPECT_FALSE(minder->ForTests().Helpers().Tracer->CheckTriggers(region, 8));
    EXPECT_EQ(Inputs().size(), 1);
    EXPECT_EQ(form->FindComponent<TControl>(QStringLiteral("edtFIRST_NAME"))->Text(), "");
}

class ContractTriggerRun : public TriggerRunOverIce {
protected:
    double User() const override { return 7; }
};

// A reply carries what the trigger changed, not the record: the date the
// contract was signed, whose default is today, keeps its stored or typed
// value through every event but the clearing for a further record, which
// starts a new record with its defaults.
struct TSignedDateCase {
    double Key;
    double Type;
    TDateTime Shown;
};

class SignedDateThroughTriggers : public TriggerRunOverIce {
protected:
    void Check(const TSignedDateCase &c)
    {
        SCOPED_TRACE(testing::Message() << "contract " << c.Key << ", type " << c.Type);
        TForm *form = Open(Contracts, c.Key);
        ASSERT_NE(form, nullptr) << Messages().join(u'\n').toStdString();
        auto *signedAt = form->FindComponent<TcxDateEdit>(QStringLiteral("datSIGNED_AT"));
        auto *region = form->FindComponent<TComponent>(QStringLiteral("dleREGION_ID"));
        ASSERT_NE(signedAt, nullptr);
        ASSERT_NE(region, nullptr);
        if (c.Key == 0) {
            ASSERT_EQ(signedAt->Date(), Today()) << "a new contract is signed today unless told otherwise";
            signedAt->SetDate(Typed);
        }
        ASSERT_NE(signedAt->Date(), Today());
        FServer.ClearJournal();
        EXPECT_TRUE(MinderOf(form)->ForTests().Helpers().Tracer->CheckTriggers(
            c.Type == 2 || c.Type == 8 ? region : nullptr, c.Type));
        EXPECT_EQ(Inputs().size(), 1);
        EXPECT_EQ(signedAt->Date(), c.Shown);
        delete form;
    }
    static TDateTime Today() { return std::floor(NowDays()); }
    const TDateTime Stored = EncodeDateTime(2024, 1, 10);
    const TDateTime Typed = EncodeDateTime(2023, 6, 15);
};

// The underwriter opens stored contracts.
class StoredContractSignedDate : public SignedDateThroughTriggers {
protected:
    double User() const override { return 15; }
};

TEST_F(StoredContractSignedDate, AReplyKeepsTheStoredDate)
{
    for (double type : {2, 8, 4, 9})
        Check({1, type, Stored});
}

// User 7 creates contracts.
class NewContractSignedDate : public SignedDateThroughTriggers {
protected:
    double User() const override { return 7; }
};

TEST_F(NewContractSignedDate, AReplyKeepsTheTypedDateAndTheNextRecordGetsItsDefaults)
{
    for (double type : {2, 8, 9})
        Check({0, type, Typed});
    Check({0, 16, Today()});
}

// The input of every type on a new contract with a dynamic link to a client
// and a client opened from it, held to golden files: the form's values and
// states, its sub-grid rows as the environment table the bodies name, the
// dynamic link's form, and (for the risk) the parent form.
TEST_F(ContractTriggerRun, TheInputOfEveryTypeHoldsToItsGoldenFile)
{
    TForm *form = Open(Contracts, 0);
    ASSERT_NE(form, nullptr);
    TMinder *minder = MinderOf(form);
    ASSERT_NE(minder, nullptr);
    minder->ForTests().RebuildDynamicLinks(false, false, 307, Clients, 308, 1);
    TChangesTracer &tracer = *minder->ForTests().Helpers().Tracer;
    auto *region = form->FindComponent<TComponent>(QStringLiteral("dleREGION_ID"));
    auto *risks = form->FindComponent<TdxMemData>(QStringLiteral("DynamicMD1002"));
    ASSERT_NE(region, nullptr);
    ASSERT_NE(risks, nullptr);
    TComponent menuItem;
    menuItem.SetName(QStringLiteral("MenuItem9112"));
    TComponent card;
    card.SetName(QStringLiteral("btnUserButton9040_303"));
    auto *button = form->FindComponent<TComponent>(QStringLiteral("btnUserButton9003"));

    struct TCase {
        double Type;
        TComponent *Sender;
    };
    for (const TCase &c : {TCase{2, region},
                           {4, nullptr},
                           {7, risks},
                           {8, region},
                           {9, nullptr},
                           {10, button},
                           {12, &menuItem},
                           {14, &card},
                           {15, risks},
                           {16, nullptr}}) {
        SCOPED_TRACE(c.Type);
        FServer.ClearJournal();
        EXPECT_TRUE(tracer.CheckTriggers(c.Sender, c.Type));
        const QList<QByteArray> inputs = Inputs();
        ASSERT_EQ(inputs.size(), 1);
        ExpectGolden(QStringLiteral("trigger_input_type%1").arg(c.Type), DumpInput(inputs[0]));
    }

    auto *child = new TMinder(minder, minder->SharedEnvironment());
    TOpenTableArgs args;
    args.SelectorOption = true;
    args.TableID = Clients;
    args.RecordKey = 1;
    args.ReadOnlyMode = 1;
    args.Container = Work;
    args.DataModule = &Module;
    args.ParentDataSet = minder->ForTests().Record().DynamicDataSet;
    args.ChildRecordMode = true;
    child->OpenTable(args);
    ASSERT_NE(child->ForTests().Helpers().Tracer, nullptr);
    FServer.ClearJournal();
    EXPECT_TRUE(child->ForTests().Helpers().Tracer->CheckTriggers(nullptr, 16));
    ASSERT_EQ(Inputs().size(), 1);
    ExpectGolden(QStringLiteral("trigger_input_parent_form"), DumpInput(Inputs()[0]));
}

// Rows of an environment table in a reply land in the sub-grid of the
// contract: "I" appends, "R" of a new key appends and marks it, "D" of a
// key the sub-grid lacks is passed over.
TEST_F(ContractTriggerRun, EnvironmentRowsOfAReplyReachTheSubGrid)
{
    Append("triggers/risk_rows.tsv",
           "Sys_Change_Type:string(1)\tCONTRACT_RISK_ID:float\tCONTRACT_ID:float\tRISK_NAME:string(100)\n"
           "I\t-5001\t0\tПожар\n"
           "R\t-5002\t0\tЗатопление\n"
           "D\t-5003\t0\t\n");
    Append("triggers/replies.tsv", "30\t16\t\tEnvironment.Table0.TableID\tdouble\t40\n"
                                   "30\t16\t\tEnvironment.Table0.Index\tinteger\t100\n"
                                   "30\t16\t\t100\ttable\trisk_rows.tsv\n");
    TForm *form = Open(Contracts, 0);
    ASSERT_NE(form, nullptr);
    TMinder *minder = MinderOf(form);
    auto *risks = form->FindComponent<TdxMemData>(QStringLiteral("DynamicMD1002"));
    ASSERT_NE(risks, nullptr);
    const int before = risks->RowCount();
    FPort.ClearCalls();
    EXPECT_TRUE(minder->ForTests().Helpers().Tracer->CheckTriggers(nullptr, 16));
    EXPECT_EQ(risks->RowCount(), before + 2);
    EXPECT_TRUE(risks->Locate(QStringLiteral("CONTRACT_RISK_ID"), -5001.0));
    EXPECT_EQ(risks->FieldByName(u"RISK_NAME").AsString(), "Пожар");
    EXPECT_TRUE(minder->ForTests().Helpers().Tracer->IsReplyMarkedRecord(risks, -5002));
    EXPECT_FALSE(minder->ForTests().Helpers().Tracer->IsReplyMarkedRecord(risks, -5001));
    EXPECT_TRUE(Boxes().isEmpty()) << "a row of the environment not found is passed over in silence";
}

} // namespace
} // namespace vorn::test

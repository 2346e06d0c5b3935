// The report-template store against the test server's fixtures: the packet
// each operation sends and its message steps, its timing names, what it makes
// of the reply, and its reaction to every failure.
#include "ClientStoreQubrix.h"
#include "LateReplies.h"
#include "Log.h"
#include "Packer.h"
#include "StoreTestKit.h"
#include "TextUtils.h"

#include "FixtureTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

using namespace vorn;
using namespace vorn::test;

namespace {

// The order by NAME matters to RepliesFillTheCallersData, which takes the first record and expects
// one particular branch name in it.
const QString Branches = "select BRANCH_ID, NAME from BRANCHES order by NAME";
// The :BRANCH_ID placeholder gets its value from Parameter0 in the caller's-packer test. TestSQL
// sends the same text with no value at all, because it only asks which columns the query would
// return.
const QString Contracts =
    "select CONTRACT_ID, CONTRACT_NO, PREMIUM from CONTRACTS where BRANCH_ID = :BRANCH_ID";

// A file that cannot be opened reads as an empty array, the same as a file with no bytes. A test
// that must tell the two apart checks QFile::exists as well.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and when it fails it leaves only this helper: the
// calling test is marked failed but runs on. Opening with WriteOnly also cuts an existing file to
// zero length first.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds the parameter packet that GenerateReport takes ready-made from its caller. The mixed-case
// names given here arrive upper-cased: the request table expects REPORTEXPORTFORMAT, SLPRIMARYKEYS
// and TEMPLATEID. The format travels as text, so RunPacket(4) gives the String "4", while the
// template id is a Double. The packet is returned by value because the packer and its buffer end
// with this function.
QByteArray RunPacket(int format)
{
    QByteArray text;
    TPacker packer(&text);
    packer.AutoUpdate = false;
    packer.AddString("ReportExportFormat", QString::number(format));
    packer.AddString("slPrimaryKeys", "");
    packer.AddDouble("TemplateID", 7);
    return *packer.GetPacket();
}

// Gives each test a fresh store and two readable files in the test folder, so that the upload
// operations get as far as the server. Tests that need other settings or a replacement assign a
// new store to FStore.
class QubrixStoreTest : public TStoreTest {
protected:
    QubrixStoreTest()
    {
        FStore = MakeStore<TClientStoreQubrix>();
        // The body holds a NUL byte after its first tag, so the length has to be passed. Built
        // from the bare literal, the array would end at that NUL with ten bytes, and the
        // round-trip test would no longer show that binary content survives.
        WriteFile(FFolder.filePath("body.xml"), QByteArray("<Template>\0тело</Template>", 26));
        WriteFile(FFolder.filePath("r.out.xls"), "report bytes");
    }
    // The body of a destructor runs before the members are destroyed, so the static instance is
    // cleared while FStore still holds its store. No pointer to this test's store is left for the
    // next test to find.
    ~QubrixStoreTest() override { TClientStoreQubrix::SetInstance(nullptr); }

    QString Path(const QString &name) const { return FFolder.filePath(name); }

    std::shared_ptr<TClientStoreQubrix> FStore;
};

// One row of the request table: a call to make and the request the server should then have
// recorded. Call returns bool, so operations with another result wrap it, as SetTemplate does with
// "> 0" and GetOwnerPassword with a test for non-empty text.
struct TRequestCase {
    const char *Operation;
    std::function<bool(TClientStoreQubrix &)> Call;
    TParams Params;
    bool Crypted;
    bool Compressed;
    QString Start; // empty: no timing entry of the store's
    QString Stop;
};

// Runs the operations one after another against the same server and compares the last recorded
// request with the row. The later rows use only template 7, so the DelTemplate row, which removes
// template 8, does not disturb them. Only the two rows that upload a file expect compression, and
// only the owner password goes unencrypted.
TEST_F(QubrixStoreTest, EachOperationSendsItsPacketThroughItsSteps)
{
    const QString q = "TClientStoreQubrix::";
    const QByteArray body = ReadFile(Path("body.xml"));
    const QByteArray report = ReadFile(Path("r.out.xls"));
    // The GenerateReport row captures this by reference, so it has to outlive the loop over the
    // table.
    bool flag = false;
    const TRequestCase cases[] = {
        {"GetDirectories",
         [](TClientStoreQubrix &s) {
             TdxMemData data;
             return s.GetDirectories(data);
         },
         {},
         true,
         false,
         q + "GetDirectories ",
         q + "GetDirectories"},
        {"GetDirectory",
         [](TClientStoreQubrix &s) {
             TdxMemData data;
             QString key;
             return s.GetDirectory("CURRENCIES", data, key);
         },
         {{"DIRECTORY", "String", "CURRENCIES"}},
         true,
         false,
         q + "GetDirectory ",
         q + "GetDirectory"},
        {"GetQueryResult",
         [](TClientStoreQubrix &s) {
             TdxMemData data;
             // This form names a stored query by template and query id and sends ISSCRIPT 0. The
             // next row passes SQL text with a null destination and expects ISSCRIPT 1. Its record
             // list is empty, and the expected parameters then hold no SELECTED_RECORDS_LIST.
             return s.GetQueryResult(7, 71, &data, "501,502");
         },
         {{"TEMPLATEID", "Double", "7"},
          {"SQL_ID", "Double", "71"},
          {"ISSCRIPT", "Double", "0"},
          {"SELECTED_RECORDS_LIST", "String", "501,502"}},
         true,
         false,
         q + "GetQueryResult: ",
         q + "GetQueryResult:"},
        {"GetQueryResult",
         [](TClientStoreQubrix &s) { return s.GetQueryResult(Branches, nullptr, ""); },
         {{"SQL", "String", Branches.toUtf8()}, {"ISSCRIPT", "Double", "1"}},
         true,
         false,
         q + "GetQueryResult: ",
         q + "GetQueryResult:"},
        {"TestSQL",
         [](TClientStoreQubrix &s) {
             std::deque<QueryResultField> fields;
             return s.TestSQL(Contracts, fields);
         },
         {{"SQL", "String", Contracts.toUtf8()}},
         true,
         false,
         q + "TestSQL: ",
         q + "TestSQL: "},
        {"SetTemplate",
         [](TClientStoreQubrix &s) { return s.SetTemplate(0, "Новый шаблон", 2) > 0; },
         {{"QB_TEMPLATE_ID", "Double", "0"},
          {"TEMPLATE_NAME", "String", "Новый шаблон"},
          {"TEMPLATE_CATEGORY_ID", "Double", "2"}},
         true,
         false,
         q + "SetTemplate: ",
         q + "SetTemplate: "},
        {"DelTemplate",
         [](TClientStoreQubrix &s) { return s.DelTemplate(8); },
         {{"QB_TEMPLATE_ID", "Double", "8"}},
         true,
         false,
         q + "DelTemplate: ",
         q + "DelTemplate: "},
        {"SetTemplateBody",
         [this](TClientStoreQubrix &s) { return s.SetTemplateBody(7, Path("body.xml")); },
         {{"QB_TEMPLATE_ID", "Double", "7"}, {"TEMPLATE", "Blob", body}},
         true,
         true,
         q + "SetTemplateBody: ",
         q + "SetTemplateBody: "},
        {"SaveReportToArchive",
         [this](TClientStoreQubrix &s) { return s.SaveReportToArchive(7, Path("r.out.xls"), "За декабрь"); },
         {{"QB_TEMPLATE_ID", "Double", "7"},
          {"REPORT", "Blob", report},
          {"REPORT_POSTFIX", "String", ".xls"},
          {"DESCRIPTION", "String", "За декабрь"}},
         true,
         true,
         q + "SaveReportToArchive: ",
         q + "SaveReportToArchive: "},
        {"GetTemplateBody",
         [this](TClientStoreQubrix &s) { return s.GetTemplateBody(7, Path("out.xml")); },
         {{"QB_TEMPLATE_ID", "Double", "7"}},
         true,
         false,
         q + "GetTemplateBody: ",
         q + "GetTemplateBody: "},
        {"GenerateReport",
         [this, &flag](TClientStoreQubrix &s) { return s.GenerateReport(RunPacket(4), Path("r.txt"), flag); },
         {{"REPORTEXPORTFORMAT", "String", "4"},
          {"SLPRIMARYKEYS", "String", ""},
          {"TEMPLATEID", "Double", "7"}},
         true,
         false,
         q + "GenerateReport",
         q + "GenerateReport"},
        {"CheckUserRoleRight",
         [](TClientStoreQubrix &s) {
             bool right = false;
             return s.CheckUserRoleRight(7, right);
         },
         {{"QB_TEMPLATE_ID", "Double", "7"}},
         true,
         false,
         q + "CheckUserRoleRight",
         q + "CheckUserRoleRight"},
        {"GetOwnerPassword",
         [](TClientStoreQubrix &s) { return !s.GetOwnerPassword().isEmpty(); },
         {},
         false,
         false,
         "",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Operation);
        // Remembers how long the log is before the call, so that the check for a missing timing
        // entry looks only at lines this operation added and not at those of earlier rows.
        const int lines = static_cast<int>(FLog.Lines().size());
        // Reset for each row, so that the count of 1 expected below belongs to this operation
        // alone.
        FPort.Begun = 0;
        EXPECT_TRUE(c.Call(*FStore));
        const QJsonObject request = LastRequest();
        EXPECT_EQ(request["module"].toString(), "QubrixIce");
        EXPECT_EQ(request["operation"].toString(), c.Operation);
        EXPECT_EQ(request["session"].toString(), "PIN-1");
        EXPECT_EQ(request["crypted"].toBool(), c.Crypted);
        EXPECT_EQ(request["compressed"].toBool(), c.Compressed);
        ExpectParams(ParamsOf(request), c.Params);
        // Two rows have no parameters, GetDirectories and GetOwnerPassword. For them the packet
        // itself must be empty text, which comparing parameter lists would not show.
        if (c.Params.empty()) {
            EXPECT_EQ(request["packet"].toString(), ""); // the body stays empty text
        }
        // Start and stop names are spelled out per row because they differ between operations in
        // colons and trailing spaces: GetDirectories starts with a space after its name and stops
        // without one, while TestSQL has a colon and a space in both.
        if (c.Start.isEmpty()) {
            EXPECT_TRUE(FLog.Lines().mid(lines).filter(c.Operation).isEmpty());
        } else {
            EXPECT_TRUE(HasStartLine(c.Start));
            EXPECT_TRUE(HasStopLine(c.Stop));
        }
        EXPECT_EQ(FPort.Begun, 1);
        // A depth of zero means that each wait cursor the call put up was taken down again.
        EXPECT_EQ(FPort.WaitCursorDepth(), 0);
        EXPECT_TRUE(Boxes().isEmpty());
    }
}

TEST_F(QubrixStoreTest, RepliesFillTheCallersData)
{
    TdxMemData directories;
    ASSERT_TRUE(FStore->GetDirectories(directories));
    EXPECT_EQ(directories.RecordCount(), 4);
    EXPECT_NE(directories.FindField(u"PRIMARY_KEY_COLUMN"), nullptr);

    TdxMemData currencies;
    QString key;
    // The name goes in lower case here and in upper case in the request table. Both find the
    // directory, and the key column comes back through the last argument.
    ASSERT_TRUE(FStore->GetDirectory("currencies", currencies, key));
    EXPECT_EQ(key, "CURRENCY_ID");
    EXPECT_EQ(currencies.RecordCount(), 3);

    TdxMemData branches;
    ASSERT_TRUE(FStore->GetQueryResult(Branches, &branches, ""));
    // Puts the cursor on the first record before the field is read, because FieldValue reads the
    // current record. The contracts below are read from the other end with Last.
    branches.First();
    EXPECT_EQ(branches.FieldValue(u"NAME").toString(), "Северный");

    TdxMemData contracts;
    ASSERT_TRUE(FStore->GetQueryResult(7, 71, &contracts, ""));
    contracts.Last();
    EXPECT_EQ(contracts.FieldValue(u"CONTRACT_NO").toString(), "KZ-0002");

    EXPECT_EQ(FStore->GetOwnerPassword(), "test-owner-password");
}

// A packer passed by the caller is used directly: the store adds SQL and ISSCRIPT to the two
// parameters already in it. After the call the packer still exists, holds the added SQL and has
// AutoUpdate off, so a caller that reuses it must expect those changes. ISSCRIPT is 0 because a
// destination table is given.
TEST_F(QubrixStoreTest, ACallersPackerSendsItsOwnParametersAndStaysTheCallers)
{
    QByteArray text;
    TPacker packer(&text);
    packer.AddString("Parameter0", "10");
    packer.AddInteger("Parameter0Type", 5);
    TdxMemData contracts;
    ASSERT_TRUE(FStore->GetQueryResult(Contracts, &contracts, "", &packer));
    ExpectParams(ParamsOf(LastRequest()), {{"PARAMETER0", "String", "10"},
                                           {"PARAMETER0TYPE", "Integer", "5"},
                                           {"SQL", "String", Contracts.toUtf8()},
                                           {"ISSCRIPT", "Double", "0"}});
    EXPECT_FALSE(packer.AutoUpdate);
    EXPECT_TRUE(packer.HasParameter("SQL"));
    EXPECT_EQ(contracts.RecordCount(), 2);
}

TEST_F(QubrixStoreTest, TestSQLLeavesOneEntryPerColumn)
{
    // Five old entries against a query of three columns: a store that appended would leave eight,
    // and one that only overwrote the front would leave five. Only a full replacement gives three.
    std::deque<QueryResultField> fields(5, QueryResultField{"OLD", 1, 1});
    ASSERT_TRUE(FStore->TestSQL(Contracts, fields));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].Name, "CONTRACT_ID");
    EXPECT_EQ(fields[0].DataType, ftFloat);
    EXPECT_EQ(fields[1].Name, "CONTRACT_NO");
    EXPECT_EQ(fields[1].DataType, ftString);
    EXPECT_EQ(fields[1].Size, 20);
    EXPECT_EQ(fields[2].Name, "PREMIUM");
    EXPECT_EQ(fields[2].DataType, ftCurrency);
}

// The reply body of SetTemplate is the id as plain text, not a packet. The test first takes an id
// from the server's own handler, then puts its own handler in place to choose the body.
TEST_F(QubrixStoreTest, SetTemplateReadsTheIdFromThePlainBody)
{
    EXPECT_EQ(FStore->SetTemplate(0, "Новый", 1), 9); // after the fixtures' 7 and 8
    struct TCase {
        QByteArray Body;
        double Result;
        int Boxes;
    };
    // Both calls pass id 17. The body "17" gives 17, but "not a number" gives 0 and one box, which
    // shows that the result is read from the reply and is not the argument handed back.
    for (const TCase &c : {TCase{"17", 17, 0}, TCase{"not a number", 0, 1}}) {
        SCOPED_TRACE(c.Body.toStdString());
        FPort.ClearCalls();
        FServer.SetHandler("QubrixIce", "SetTemplate", [&](const TCallContext &, const TRequest &) {
            TWireMessage reply;
            reply.Body.assign(c.Body.begin(), c.Body.end());
            return reply;
        });
        EXPECT_EQ(FStore->SetTemplate(17, "Имя", 1), c.Result);
        // Fatal on purpose, since the lines after the loop index the first box. That box is still
        // there because ClearCalls runs at the start of a case and not at its end.
        ASSERT_EQ(Boxes().size(), c.Boxes);
    }
    EXPECT_EQ(Boxes()[0].Caption, "Сбой");
    EXPECT_EQ(Boxes()[0].Text, "Непредвиденная ошибка");
    // Two spaces stand before "unknown error" here, where the line for GetDirectories has one. The
    // text has to match as written.
    EXPECT_TRUE(HasStopLine("TClientStoreQubrix::SetTemplate:  unknown error"));
}

TEST_F(QubrixStoreTest, ATemplateBodyComesBackAsItWasSent)
{
    ASSERT_TRUE(FStore->SetTemplateBody(7, Path("body.xml")));
    // The old content has 43 bytes and the body 26, so a store that wrote over the file without
    // truncating it would leave 17 old bytes at the end and fail the comparison.
    WriteFile(Path("out.xml"), "an older, longer file that must go entirely");
    ASSERT_TRUE(FStore->GetTemplateBody(7, Path("out.xml")));
    EXPECT_EQ(ReadFile(Path("out.xml")), ReadFile(Path("body.xml")));

    // A template without a body gives an empty file.
    ASSERT_TRUE(FStore->GetTemplateBody(8, Path("empty.xml")));
    // QFileInfo reports size 0 for a missing file too, so the size alone would not prove that the
    // empty file was written.
    EXPECT_TRUE(QFile::exists(Path("empty.xml")));
    EXPECT_EQ(QFileInfo(Path("empty.xml")).size(), 0);
}

// The unreadable file is found before anything is sent: the server's journal stays the same
// length. The person still gets the general error box, the timing entry is closed, and the wait
// cursor is taken down.
TEST_F(QubrixStoreTest, AFileThatCannotBeReadSendsNothing)
{
    const int before = static_cast<int>(FServer.Journal().size());
    EXPECT_FALSE(FStore->SetTemplateBody(7, Path("missing.xml")));
    EXPECT_EQ(FServer.Journal().size(), before);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Непредвиденная ошибка");
    EXPECT_TRUE(HasStopLine("TClientStoreQubrix::SetTemplateBody:  unknown error"));
    EXPECT_EQ(FPort.WaitCursorDepth(), 0);
}

// The archive names a report by its file's ending, dot and all, for every
// kind alike: a workbook of the newer format is ".xlsx" as a PDF is ".pdf".
TEST_F(QubrixStoreTest, TheArchivePostfixIsTheFilesEndingWithItsDot)
{
    // The current folder belongs to the whole process, so it is saved here and put back at the
    // end. The loop uses EXPECT and not ASSERT, so a failed check cannot return before that
    // happens.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(FFolder.path());
    WriteFile("abc", "x");
    for (const char *name : {"r.out.xlsx", "r.out.pdf", "r.out.html"})
        WriteFile(name, "x");
    struct TCase {
        QString Path;
        QByteArray Postfix;
    };
    // The names with two dots show that the ending starts at the last one: "r.out.xlsx" gives
    // ".xlsx", not ".out.xlsx". "abc" is passed without a folder, so that no dot in the folder's
    // path can play a part, and a name without a dot gives an empty postfix.
    for (const TCase &c :
         {TCase{Path("r.out.xls"), ".xls"}, TCase{Path("r.out.xlsx"), ".xlsx"},
          TCase{Path("r.out.pdf"), ".pdf"}, TCase{Path("r.out.html"), ".html"}, TCase{"abc", ""}}) {
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_TRUE(FStore->SaveReportToArchive(7, c.Path, ""));
        EXPECT_EQ(Param(LastRequest(), "REPORT_POSTFIX").Value, c.Postfix);
    }
    QDir::setCurrent(previous);
}

TEST_F(QubrixStoreTest, AReportGoesIntoTheStreamOrIntoTheFile)
{
    const QByteArray canned = ReadFile(FixturesDir() + "/qubrix/report_workbook.xls.txt");
    bool reported = false;
    // The character "|" in the file name is replaced by "_" before the file is written, so the
    // report is found under a_b.out.xls and not under the name passed in.
    ASSERT_TRUE(FStore->GenerateReport(RunPacket(0), Path("a|b.out.xls"), reported));
    EXPECT_EQ(ReadFile(Path("a_b.out.xls")), canned);
    EXPECT_FALSE(QFile::exists(Path("a|b.out.xls")));

    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // Text already in the stream shows that the report is added at the current position. A store
    // that rewound or cleared the stream would lose "head:".
    stream.write("head:");
    ASSERT_TRUE(FStore->GenerateReport(RunPacket(0), Path("stream.out.xls"), reported, &stream));
    EXPECT_EQ(stream.data(), "head:" + canned);
    // When a stream is given, the path is not written to at all.
    EXPECT_FALSE(QFile::exists(Path("stream.out.xls")));
    EXPECT_FALSE(reported);
}

// GenerateReport returns false for each of these failures, and the flag tells them apart: it stays
// false for a time-out, so the caller still has to say something, and is true where the store or
// the reconnection has dealt with it. A closed connection counts as reported although it shows no
// box, because it leads to a reconnection.
TEST_F(QubrixStoreTest, AReportRunTellsATimeOutFromAReportedFailure)
{
    struct TCase {
        const char *Action;
        const char *Exception;
        bool Reported;
        int Boxes;
        int Reconnects;
    };
    const TCase cases[] = {
        {"timeout", "", false, 0, 0},
        {"raise", "UnknownException", true, 1, 0},
        {"raise", "DatabaseException", true, 1, 0},
        // An Ice error other than a lost connection: the report is not made,
        // and the person reads why.
        {"raise", "BaseException", true, 1, 0},
        {"close", "", true, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Action) + " " + c.Exception);
        FPort.ClearCalls();
        FReconnects = 0;
        // Only the time-out case waits briefly, so a busy machine cannot time
        // out the others.
        const bool timeout = std::string(c.Action) == "timeout";
        FParams.SetParam("ConnectTimeout", timeout ? ShortCallTimeout : "600000");
        // The store is made again after the parameter is set, so that it starts out with the
        // timeout meant for this case.
        FStore = MakeStore<TClientStoreQubrix>();
        if (timeout) {
            TFault slow;
            slow.DelayMs = HeldReplyMs;
            // One delayed reply is enough, and the fault does not carry over into the cases that
            // follow.
            slow.Times = 1;
            FServer.SetFault("QubrixIce", "GenerateReport", slow);
        } else {
            Fault("QubrixIce", "GenerateReport", c.Action, c.Exception, 20001, "отказ");
        }
        // Starts as the opposite of the expected value, so a store that leaves the flag untouched
        // fails the check.
        bool reported = !c.Reported;
        EXPECT_FALSE(FStore->GenerateReport(RunPacket(0), Path("t.out.xls"), reported));
        EXPECT_EQ(reported, c.Reported);
        EXPECT_EQ(Boxes().size(), c.Boxes);
        EXPECT_EQ(FReconnects, c.Reconnects);
        EXPECT_FALSE(QFile::exists(Path("t.out.xls")));
    }
}

// The return value says whether the question was answered, and the second argument holds the
// answer. Template 8 and the unknown template 99 are both answered with no right, so the call
// succeeds. When the server fails, the call returns false and also clears the right, which starts
// as true in that row.
TEST_F(QubrixStoreTest, TheRightToRunATemplate)
{
    struct TCase {
        double Template;
        bool Fails;
        bool Result;
        bool Right;
    };
    const TCase cases[] = {
        {7, false, true, true}, {8, false, true, false}, {99, false, true, false}, {7, true, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Template);
        if (c.Fails)
            Fault("QubrixIce", "CheckUserRoleRight", "raise", "UnknownException", 1, "нет ответа");
        bool right = !c.Right;
        EXPECT_EQ(FStore->CheckUserRoleRight(c.Template, right), c.Result);
        EXPECT_EQ(right, c.Right);
    }
}

struct TBoxCase {
    const char *Exception;
    long long Code;
    long long DBErrorCode;
    const char *Caption; // null: no box
};

// Each kind of server exception has its own caption, and BaseException shows no box. The journal
// grows by exactly one request per attempt, so a failed delete is not sent again.
TEST_F(QubrixStoreTest, FailuresShowTheirBoxesAndCloseTheTimingEntryOnce)
{
    const TBoxCase cases[] = {
        {"UnknownException", 5, 0, "Ошибка"},
        {"DatabaseException", 20001, 1403, "Ошибка базы данных"},
        {"SecurityException", 101, 0, "Безопасность"},
        {"BaseException", 3, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Exception);
        FPort.ClearCalls();
        const int before = static_cast<int>(FServer.Journal().size());
        Fault("QubrixIce", "DelTemplate", "raise", c.Exception, c.Code, "сбой сервера", c.DBErrorCode);
        EXPECT_FALSE(FStore->DelTemplate(7));
        EXPECT_EQ(FServer.Journal().size(), before + 1); // no repeat
        if (!c.Caption) {
            EXPECT_TRUE(Boxes().isEmpty());
        } else {
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Caption, QString::fromUtf8(c.Caption));
            EXPECT_EQ(Boxes()[0].Flags, 16);
        }
        EXPECT_EQ(FPort.WaitCursorDepth(), 0);
    }
    // Clears the boxes of the loop, so that index 0 is the database failure and index 1 the
    // unknown one. The database text is composed from the message and both codes, while the
    // unknown failure shows the server's message unchanged.
    FPort.ClearCalls();
    Fault("QubrixIce", "DelTemplate", "raise", "DatabaseException", 20001, "нет строки", 1403);
    FStore->DelTemplate(7);
    EXPECT_EQ(Boxes()[0].Text, FUtils.ComposeText("нет строки", 20001, 1403));
    Fault("QubrixIce", "DelTemplate", "raise", "UnknownException", 5, "сломано");
    FStore->DelTemplate(7);
    EXPECT_EQ(Boxes()[1].Text, "сломано");
    EXPECT_TRUE(HasStopLine("TClientStoreQubrix::DelTemplate: сломано"));
    // Every attempt closed its entry: the next one starts unindented.
    LogTimerStart("after");
    LogTimerStop("after");
    EXPECT_TRUE(HasStartLine("after"));
}

// Security code 103 leads to one reconnection in all three operations, but the order of the log
// lines differs. DelTemplate reconnects first and closes its timing entry afterwards, while
// GenerateReport and CheckUserRoleRight close the entry first.
TEST_F(QubrixStoreTest, ClausesReactBeforeLoggingExceptInReportRunsAndRights)
{
    struct TCase {
        const char *Operation;
        std::function<void()> Call;
        QString Stop;
        bool ReactionFirst;
    };
    bool flag = false;
    const TCase cases[] = {
        {"DelTemplate", [this] { FStore->DelTemplate(7); }, "TClientStoreQubrix::DelTemplate: relog", true},
        {"GenerateReport", [&] { FStore->GenerateReport(RunPacket(0), Path("x"), flag); },
         "TClientStoreQubrix::GenerateReport: relog", false},
        {"CheckUserRoleRight", [&] { FStore->CheckUserRoleRight(7, flag); },
         "TClientStoreQubrix::CheckUserRoleRight: relog", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Operation);
        FReconnects = 0;
        const int before = static_cast<int>(FServer.Journal().size());
        Fault("QubrixIce", c.Operation, "raise", "SecurityException", 103, "relog");
        TLogCapture log;
        c.Call();
        EXPECT_EQ(FReconnects, 1);
        EXPECT_EQ(FServer.Journal().size(), before + 1); // answered 0, still not repeated
        const QStringList lines = log.Lines();
        // Gives the index of the first line containing the text, or -1. Both indexes are asserted
        // to be at least 0 before they are compared, because a missing line at -1 would otherwise
        // count as coming first.
        const auto at = [&](const QString &text) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains(text))
                    return i;
            return -1;
        };
        ASSERT_GE(at("Stop  \t" + c.Stop), 0);
        ASSERT_GE(at("reconnecting"), 0);
        EXPECT_EQ(at("reconnecting") < at("Stop  \t" + c.Stop), c.ReactionFirst);
    }
}

// GetOwnerPassword has no timing entry, so its failures appear as plain error lines, and the
// caller just gets an empty string. Database and unknown failures log the server's message, while
// a security failure or a closed connection reconnects and logs nothing of its own.
TEST_F(QubrixStoreTest, TheOwnerPasswordLogsItsFailuresWithoutBoxes)
{
    struct TCase {
        const char *Action;
        const char *Exception;
        QString Line; // empty: nothing logged
        int Reconnects;
    };
    const TCase cases[] = {
        {"raise", "DatabaseException", "Err||Database\tнет пароля", 0},
        {"raise", "UnknownException", "Err||Unknown\tнет пароля", 0},
        {"raise", "SecurityException", "", 1}, // 103: reconnect, no log of its own
        {"close", "", "", 1},
        // An Ice error other than a lost connection: no reaction, but a line.
        {"raise", "BaseException", "Err||Internal\tQubrixIce::BaseException", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Action) + " " + c.Exception);
        FPort.ClearCalls();
        FReconnects = 0;
        Fault("QubrixIce", "GetOwnerPassword", c.Action, c.Exception, 103, "нет пароля");
        TLogCapture log;
        EXPECT_EQ(FStore->GetOwnerPassword(), "");
        QStringList lines = log.Lines().filter("GetOwnerPassword");
        EXPECT_TRUE(lines.isEmpty()); // never a timing line
        lines = log.Lines();
        // The test's own reconnect handler writes this line. Removing it leaves only what the
        // store logged.
        lines.removeAll("Err||TestReconnect\treconnecting");
        if (c.Line.isEmpty())
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        else if (std::string(c.Exception) == "BaseException")
            EXPECT_TRUE(lines.size() == 1 && lines[0].startsWith(c.Line)) << lines.join('\n').toStdString();
        else
            EXPECT_EQ(lines, QStringList{c.Line});
        EXPECT_EQ(FReconnects, c.Reconnects);
        EXPECT_EQ(FPort.WaitCursorDepth(), 0);
        // A security code's message is the reaction's box, not the store's.
        EXPECT_EQ(Boxes().size(), std::string(c.Exception) == "SecurityException" ? 1 : 0);
    }
}

// An Ice error other than a refused or lost connection has no reaction of
// its own: every operation still answers empty and says so in the log,
// without a box but for a report, which says why none was made.
TEST_F(QubrixStoreTest, AnIceErrorOfEveryOperationIsLogged)
{
    bool flag = false;
    QString key;
    std::deque<QueryResultField> fields;
    // GetOwnerPassword is not in this table: its line for the same error does not carry the
    // operation name looked for here, and the test before this one covers it. The upload rows use
    // files the fixture has written, so it is the server's error that fails them.
    const struct {
        const char *Operation;
        std::function<bool()> Call;
    } cases[] = {
        {"GetDirectories",
         [&] {
             TdxMemData data;
             return FStore->GetDirectories(data);
         }},
        {"GetDirectory",
         [&] {
             TdxMemData data;
             return FStore->GetDirectory("CURRENCIES", data, key);
         }},
        {"GetQueryResult",
         [&] {
             TdxMemData data;
             return FStore->GetQueryResult(Branches, &data, "");
         }},
        {"TestSQL", [&] { return FStore->TestSQL(Contracts, fields); }},
        {"SetTemplate", [&] { return FStore->SetTemplate(0, "Новый шаблон", 2) > 0; }},
        {"DelTemplate", [&] { return FStore->DelTemplate(8); }},
        {"SetTemplateBody", [&] { return FStore->SetTemplateBody(7, Path("body.xml")); }},
        {"SaveReportToArchive", [&] { return FStore->SaveReportToArchive(7, Path("r.out.xls"), "x"); }},
        {"GetTemplateBody", [&] { return FStore->GetTemplateBody(7, Path("out.xml")); }},
        {"GenerateReport", [&] { return FStore->GenerateReport(RunPacket(4), Path("r.txt"), flag); }},
        {"CheckUserRoleRight", [&] { return FStore->CheckUserRoleRight(7, flag); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Operation);
        FPort.ClearCalls();
        FReconnects = 0;
        Fault("QubrixIce", c.Operation, "raise", "BaseException", 1, "сбой");
        TLogCapture log;
        EXPECT_FALSE(c.Call());
        // Ties the error to its operation by name. One line is expected, so an error logged at two
        // levels would fail here as well.
        const QStringList lines =
            log.Matching({"Err||Internal", "TClientStoreQubrix::" + QString(c.Operation)});
        EXPECT_EQ(lines.size(), 1) << log.Lines().join('\n').toStdString();
        // A report that is not made says why, in the server's words.
        if (QLatin1String(c.Operation) == QLatin1String("GenerateReport")) {
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_TRUE(Boxes()[0].Text.contains(QStringLiteral("сбой"))) << Boxes()[0].Text.toStdString();
        } else {
            EXPECT_TRUE(Boxes().isEmpty());
        }
        EXPECT_EQ(FReconnects, 0);
    }
    // A failed read leaves no file behind, unlike a template without a body, which gives an empty
    // one.
    EXPECT_FALSE(QFile::exists(Path("out.xml")));
}

// The reconnection handler replaces FStore in the middle of a call, which drops the test's
// reference to the store that is still running. The call has to keep its own object alive until it
// returns, or it would go on working with destroyed members.
TEST_F(QubrixStoreTest, AStoreReplacedDuringItsCallLivesUntilTheCallReturns)
{
    OnReconnect = [this] { FStore = MakeStore<TClientStoreQubrix>(); };
    const std::function<void(TClientStoreQubrix &)> calls[] = {
        [](TClientStoreQubrix &s) { EXPECT_FALSE(s.DelTemplate(7)); },
        [](TClientStoreQubrix &s) { EXPECT_EQ(s.GetOwnerPassword(), ""); },
    };
    const char *operations[] = {"DelTemplate", "GetOwnerPassword"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(operations[i]);
        // A weak and a raw pointer are used because a second shared_ptr here would keep the old
        // store alive and hide the effect. After the call the weak one must be expired, and the
        // static instance must be the new store: destroying the old one must not clear it. The
        // second round starts with the store made in the first.
        std::weak_ptr<TClientStoreQubrix> first = FStore;
        TClientStoreQubrix *raw = FStore.get();
        Fault("QubrixIce", operations[i], "raise", "SecurityException", 103, "relog");
        calls[i](*raw); // the reconnection releases the store while it runs
        EXPECT_TRUE(first.expired());
        EXPECT_EQ(TClientStoreQubrix::Instance(), FStore.get());
    }
}

TEST_F(QubrixStoreTest, ANestedEncryptionEndsInTheCatchAll)
{
    SetInCryptoCall(true);
    TdxMemData data;
    const bool ok = FStore->GetDirectories(data);
    // Switched off before any check, because the ASSERT below could leave the test early and the
    // flag would still be set for later ones.
    SetInCryptoCall(false);
    EXPECT_FALSE(ok);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Caption, "Сбой");
    EXPECT_TRUE(HasStopLine("TClientStoreQubrix::GetDirectories: unknown error"));
}

} // namespace

namespace {

// With session encryption on, a reply step an operation skips or runs in
// vain shows: the body would not read. Each operation of the report-template
// store against the server, which encrypts exactly what the client decrypts.
TEST_F(QubrixStoreTest, WithSessionEncryptionEveryOperationReadsItsReply)
{
    EncryptSession();
    TdxMemData data;
    QString key;
    EXPECT_TRUE(FStore->GetDirectories(data));
    EXPECT_TRUE(FStore->GetDirectory("BRANCHES", data, key));
    // The same table was filled with the list of directories just before, so two records show that
    // the second reply replaced the first.
    EXPECT_EQ(data.RecordCount(), 2);
    EXPECT_TRUE(FStore->GetQueryResult(Branches, &data, "1"));
    std::deque<QueryResultField> fields;
    EXPECT_TRUE(FStore->TestSQL(Branches, fields));
    EXPECT_EQ(fields.size(), 2u);
    // The new template gets id 9, which the following calls fill, read back, archive a report for
    // and finally delete. The right is asked for template 7, which the fixtures grant.
    EXPECT_EQ(FStore->SetTemplate(0, "Шифрованный", 1), 9);
    EXPECT_TRUE(FStore->SetTemplateBody(9, Path("body.xml")));
    EXPECT_TRUE(FStore->GetTemplateBody(9, Path("back.xml")));
    EXPECT_EQ(ReadFile(Path("back.xml")), ReadFile(Path("body.xml")));
    EXPECT_TRUE(FStore->SaveReportToArchive(9, Path("r.out.xls"), "x"));
    bool reported = false, right = false;
    // Format 2 brings the PDF fixture, where format 0 in the test of streams and files brings the
    // workbook.
    EXPECT_TRUE(FStore->GenerateReport(RunPacket(2), Path("r.pdf"), reported));
    EXPECT_EQ(ReadFile(Path("r.pdf")), ReadFile(FixturesDir() + "/qubrix/report_document.pdf.txt"));
    EXPECT_TRUE(FStore->CheckUserRoleRight(7, right));
    EXPECT_TRUE(right);
    EXPECT_TRUE(FStore->DelTemplate(9));
    EXPECT_EQ(FStore->GetOwnerPassword(), "test-owner-password");
    EXPECT_TRUE(Boxes().isEmpty());
    // Looks at the same calls from the server's side: each request was decoded without an error,
    // and each was marked encrypted except the one for the owner password, which stays plain even
    // in an encrypted session.
    for (const QJsonObject &entry : FServer.Journal()) {
        SCOPED_TRACE(entry["operation"].toString().toStdString());
        EXPECT_EQ(entry["decodeError"].toString(), "");
        EXPECT_EQ(entry["crypted"].toBool(), entry["operation"].toString() != "GetOwnerPassword");
    }
}

} // namespace

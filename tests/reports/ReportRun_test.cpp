// The report run over Ice against the test server: one request per record
// key or one for the group, the files it writes and opens, the archive,
// the export format a parameter chooses, a time-out in one of the runs, and
// the names of the files.
#include "frmGetReportParameters.h"

#include "CaseNames.h"
#include "CxEditors.h"
#include "DataFolder.h"
#include "DateTime.h"
#include "GenerateReport.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "LateReplies.h"
#include "ReportRun.h"
#include "StdControls.h"
#include "TemplateTest.h"
#include "Waiting.h"
#include "dmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <poppler-qt6.h>

#include <optional>

namespace vorn::test {
namespace {

// Template ids handed to the form, which must come back as TemplateID in its requests. TearDown
// erases the settings sections "Report9" and "Report10", so a new id here needs its section erased
// there too.
constexpr double EveryType = 9;
constexpr double ChosenFormat = 10;
// The fixed start of the form's clock. Its 40 milliseconds supply the "40" that ends the time
// stamp in the expected file names.
const QDateTime Now(QDate(2026, 12, 15), QTime(9, 5, 7, 40));
// Now written out down to the second. Both have to change together: Files() finds a run's files by
// this text, and N() builds the expected names from it. The clock moves a millisecond a reading
// from 40, so it would take 960 readings to leave this second.
const QString Stamp = QStringLiteral("20261215090507");

// ---- the names of the files ----

struct TPathCase {
    // The template's name in UTF-8. A bar in it may introduce the extension wanted for the file.
    const char *Name;
    // Put after the seconds with at least two digits: 5 gives "05", 40 gives "40" and 123 gives
    // "123".
    int Milliseconds;
    const char *Path; // after the folder
    // Empty when no extension is taken from the name; the path then still carries the text that
    // looked like one.
    const char *Extension;
};

class ReportOutputPathTest : public testing::TestWithParam<TPathCase> {};

TEST_P(ReportOutputPathTest, NamesTheFile)
{
    const TPathCase &c = GetParam();
    // Only the milliseconds differ between cases, so the rest of each expected stamp stays
    // 20261215090507.
    const QDateTime now(Now.date(), QTime(9, 5, 7, c.Milliseconds));
    const TReportOutput output = ReportOutputPath(QString::fromUtf8(c.Name), "/tmp/x", now);
    EXPECT_EQ(output.Path, "/tmp/x/" + QString::fromUtf8(c.Path));
    EXPECT_EQ(output.Extension, QString::fromUtf8(c.Extension));
}

// Characters a file name can't hold each become an underscore, then "_" and the stamp follow:
// a<b>\c*d"e gives a_b__c_d_e. An accepted extension leaves with its bar, so "Sales|.docx" gives
// "Sales" and ".docx". In "a|b.pdf" the bar stays as an underscore, ".pdf" is taken and the b is
// in neither part. A bar at the very start brings no extension: "|.sh" becomes "_.sh".
INSTANTIATE_TEST_SUITE_P(Names, ReportOutputPathTest,
                         testing::Values(TPathCase{"Итоги: план/факт?", 40,
                                                   "Итоги_ план_факт__2026121509050740", ""},
                                         TPathCase{"Sales|.docx", 40, "Sales_2026121509050740", ".docx"},
                                         // An extension of anything but letters, digits and dots is
                                         // not taken; the name keeps it.
                                         TPathCase{"x|.s h", 40, "x_.s h_2026121509050740", ""},
                                         TPathCase{"a|b.pdf", 40, "a__2026121509050740", ".pdf"},
                                         TPathCase{"Отчёт|.xlsx", 5, "Отчёт_2026121509050705", ".xlsx"},
                                         TPathCase{"|.sh", 123, "_.sh_20261215090507123", ""},
                                         TPathCase{"a<b>\\c*d\"e", 40, "a_b__c_d_e_2026121509050740", ""},
                                         TPathCase{"x|.a/b", 40, "x_.a_b_2026121509050740", ""}),
                         [](const auto &info) {
                             // gtest wants unique names of plain ASCII letters and digits, which
                             // Cyrillic titles with bars and slashes are not, hence CaseName. The
                             // milliseconds go on the end.
                             return CaseName(info.param.Name) + "_" + std::to_string(info.param.Milliseconds);
                         });

TEST(ExportExtensionTest, EveryFormat)
{
    // The position in the list is the format's number: 0 to 5 carry ".out" before the real
    // extension, 6 to 11 don't. Format 3 has one entry here, ".out.xls", though its run also
    // writes a ".out.pdf".
    const QStringList expected = {".out.xls", ".out.xls", ".out.pdf", ".out.xls", ".out.txt", ".out.pdf",
                                  ".html",    ".pdf",     ".xls",     ".doc",     ".txt",     ".xlsx"};
    for (int format = 0; format < expected.size(); ++format)
        EXPECT_EQ(ExportExtension(format), expected[format]) << format;
    // Just past the last format and just before the first, the answer is an empty string and not a
    // neighbour's extension.
    EXPECT_EQ(ExportExtension(12), "");
    EXPECT_EQ(ExportExtension(-1), "");
}

// A workbook the server wrote under ".xls" is opened as what it holds.
TEST(WorkbookNamedByContentTest, AZipPackageNamedXlsBecomesXlsx)
{
    QTemporaryDir folder;
    // Gives back the full path. The file closes as the lambda returns, so its bytes are on disk
    // before the function under test reads them. EXPECT is used since gtest's ASSERT macros can't
    // stand in a function that returns a value.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Both samples carry just a signature and some filler: four bytes and nine characters make 13
    // here, four and four make 8 below. Neither is a workbook that would open, so the choice rests
    // on the first bytes.
    const QByteArray zip("PK\x03\x04 workbook", 13);
    const QByteArray biff("\xD0\xCF\x11\xE0 old", 8);
    // Renaming needs both a name ending in ".xls", in either case, and the zip signature. The new
    // name is the old one with an "x" added, so "XLS" becomes "XLSx". "PK" alone is too short to
    // count, and a ".pdf" or an ".xlsx" keeps its name whatever it holds.
    const struct {
        const char *Name;
        QByteArray Bytes;
        const char *Opened;
    } cases[] = {{"a.out.xls", zip, "a.out.xlsx"},   {"b.out.XLS", zip, "b.out.XLSx"},
                 {"c.out.xls", biff, "c.out.xls"},   {"d.out.xls", QByteArray("PK"), "d.out.xls"},
                 {"e.out.pdf", zip, "e.out.pdf"},    {"f.xlsx", zip, "f.xlsx"}};
    for (const auto &c : cases) {
        const QString file = write(QString::fromUtf8(c.Name), c.Bytes);
        const QString opened = WorkbookNamedByContent(file);
        EXPECT_EQ(QFileInfo(opened).fileName(), QString::fromUtf8(c.Opened)) << c.Name;
        // Shows that the file itself was moved: a new name returned without a rename on disk would
        // fail here.
        EXPECT_TRUE(QFileInfo::exists(opened)) << c.Name;
    }
    // A file already under the new name is not replaced: the run's keeps its name.
    const QString kept = write("g.xlsx", "theirs");
    const QString run = write("g.xls", zip);
    // The returned path is still that of the run's own file, so the caller has something to open
    // although the better name was taken.
    EXPECT_EQ(WorkbookNamedByContent(run), run);
    QFile theirs(kept);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs");
}

// ---- the run ----

class ReportRunTest : public TTemplateTest {
protected:
    void SetUp() override
    {
        TTemplateTest::SetUp();
        AddCachedRegions(Module);
        LoadBuiltInLangResources(0);
        // mkpath makes the missing parent folders as well and succeeds when the folder is already
        // there, so the order of the tests doesn't matter.
        QDir().mkpath(QFileInfo(GetSettingsIniFile().FileName()).path());
    }
    void TearDown() override
    {
        // A form that refused to run is still open and is deleted here. One that closed and was
        // destroyed has left the QPointer null, and deleting null does nothing.
        delete Form.data();
        // What a form remembers of the typed values must not fill in the form of the next test.
        GetSettingsIniFile().EraseSection("Report9");
        GetSettingsIniFile().EraseSection("Report10");
        FServer.ClearFaults();
        TTemplateTest::TearDown();
    }

    // The defaults describe the plainest run: format 0, no caller's keys, no archive. A test sets
    // just what it is about.
    struct TOpen {
        double Template = EveryType;
        int Format = 0;
        int RunOnceForGroup = 0;
        QString Name = QStringLiteral("Отчёт");
        // No value means that the form is opened on its own and gets a null pointer. An empty list
        // is something else, a group without records, and the two give different runs.
        std::optional<QStringList> Keys;
        int ArchiveMode = 0;
    };
    // Loads the template, overwrites its header row with the test's values and only then builds
    // the controls. The header and the clock have to be ready by that time, because a form with
    // nothing to ask runs its report from within BuildParameterControls. The reference returned is
    // good until the form is destroyed, which Closed() may bring about.
    TfrmGetReportParameters &Open(const TOpen &o)
    {
        Form = new TfrmGetReportParameters(nullptr, o.ArchiveMode, o.Template, &Module);
        Form->LoadTemplate(CreateTempFileName(".adtg"));
        TdxMemData &header = *Form->TemplateModule->TemplateRow();
        header.Edit();
        header.FieldByName(u"ExportFormat").SetAsInteger(o.Format);
        header.FieldByName(u"RunOnceForGroup").SetAsInteger(o.RunOnceForGroup);
        header.FieldByName(u"TemplateName").SetAsString(o.Name);
        header.Post();
        // Each file a millisecond later than the one before.
        Form->Clock = [n = 0]() mutable { return Now.addMSecs(n++); };
        Form->BuildParameterControls(o.Keys ? &*o.Keys : nullptr,
                                     o.Keys ? QStringLiteral("CONTRACTS") : QString(), QString());
        // Drops the requests made while opening, so that Runs() and Archived() list what the click
        // caused. A report run during the opening is dropped with them; such a test has to look at
        // the files instead.
        FServer.ClearJournal();
        return *Form;
    }
    // A closed form is deleted later by the event loop, which doesn't turn in most of these tests,
    // so the pending deletions are delivered by hand. After a true result, references to the form
    // and its controls are dangling; call it last.
    bool Closed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Form.isNull();
    }
    // The run's files in the private folder (those with the run's time
    // stamp), by name.
    static QStringList Files()
    {
        // Matching on the stamp without milliseconds catches all files of a run, whichever tick
        // they got. The order is by name and not by creation: format 3 lists its ".pdf" before its
        // ".xls", though the workbook is opened first.
        return QDir(PrivateTempFolder()).entryList({"*_" + Stamp + "*"}, QDir::Files, QDir::Name);
    }
    QStringList Opened() const
    {
        QStringList names;
        // The port records the request to open a file in place of a real program starting, so the
        // calls can be compared in the order they were made.
        for (const TUiCall &call : FPort.Calls(TUiCallKind::ShellOpen))
            names << QFileInfo(call.Text).fileName();
        return names;
    }
    QStringList Archived() const
    {
        QStringList lines;
        for (const QJsonObject &entry : Requests("SaveReportToArchive")) {
            TSentPacket packet(entry);
            // The postfix is the last part of the extension alone: a file ending in ".out.xls" is
            // archived as ".xls".
            lines << packet->GetString("Report_Postfix");
        }
        return lines;
    }
    // "format key" of each request; "-" for a run without the caller's key.
    QStringList Runs(bool keyed = false) const
    {
        QStringList lines;
        for (const QJsonObject &entry : Requests("GenerateReport")) {
            TSentPacket packet(entry);
            QString key = "-";
            int last = -1;
            // Parameters are numbered from 0 without gaps, so counting on to the first missing one
            // finds the last: with Parameter0 to Parameter2 present, last ends at 2. It stays -1
            // when there are none.
            while (packet->HasParameter(QStringLiteral("Parameter%1").arg(last + 1)))
                ++last;
            // The caller's key is sent as the last parameter, with kind "PICK" and its value under
            // "Beg". The caller of Runs() has to say that keys were given, since the request by
            // itself is not taken as proof. QString::number keeps six significant digits, enough
            // for 101 but not for a key of seven digits.
            if (keyed && last >= 0 && packet->GetString(QStringLiteral("Parameter%1").arg(last)) == "PICK")
                key = QString::number(packet->GetDouble(QStringLiteral("Parameter%1Beg").arg(last)));
            lines << packet->GetString("ReportExportFormat") + u' ' + key;
        }
        return lines;
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TUiCall &call : Boxes())
            texts << call.Text;
        return texts;
    }

    // Declared before Form because the form is built on a pointer to it and has to be gone first;
    // TearDown sees to that.
    TdmMain Module;
    // Turns null by itself when the form is destroyed, which is how Closed() can tell.
    QPointer<TfrmGetReportParameters> Form;
};

const QStringList ThreeKeys = {"101", "102", "103"};

// A file of the run by what follows the name and the time stamp.
QString N(const char *rest, const char *name = "Отчёт")
{
    // The milliseconds belong to the rest: N("41.out.xls") is "Отчёт_2026121509050741.out.xls",
    // the file of the clock's second reading.
    return QString::fromUtf8(name) + u'_' + Stamp + QString::fromUtf8(rest);
}

// One click on the run button and all that should follow from it. The lists left empty are checked
// too: a case that names no Boxes fails if any message appears.
struct TRunCase {
    const char *Title;
    double Template = EveryType;
    int Format = 0;
    // -1 leaves the control alone. 0 is a real value to enter, the one that makes the form ask for
    // a format.
    int Override = -1; // the value of "Report_Export_Format" (template 10)
    int RunOnceForGroup = 0;
    // Also decides how Runs() reads the requests: with a value, even an empty list, the key is
    // shown in place of "-".
    std::optional<QStringList> Keys = {};
    int ArchiveMode = 0;
    QList<int> Answers = {}; // the archive questions' buttons
    const char *Name = "Отчёт";
    QStringList Runs = {};     // "format key" of each request
    QStringList Files = {};    // in the private folder, by name
    QStringList Archived = {}; // the postfix of each archive call
    QStringList Opened = {};   // in order
    QStringList Boxes = {};
    bool Closed = true;
};

class ReportRunScenario : public ReportRunTest, public testing::WithParamInterface<TRunCase> {};

TEST_P(ReportRunScenario, RequestsFilesArchiveAndOpening)
{
    const TRunCase &c = GetParam();
    TOpen open;
    open.Template = c.Template;
    open.Format = c.Format;
    open.RunOnceForGroup = c.RunOnceForGroup;
    open.Name = QString::fromUtf8(c.Name);
    open.Keys = c.Keys;
    open.ArchiveMode = c.ArchiveMode;
    TfrmGetReportParameters &form = Open(open);
    // The control is there only after Open has built the form, and only for the template that has
    // this parameter.
    if (c.Override >= 0)
        form.FindComponent<TcxSpinEdit>("this_sedt_Pimko_Report_Export_Format")->SetValue(c.Override);
    // Queued before the click, as the questions come up while Click() is still running.
    for (int answer : c.Answers)
        FPort.AnswerMessageBox(answer);

    form.btnRunReport->Click();
    EXPECT_EQ(Runs(c.Keys.has_value()), c.Runs);
    EXPECT_EQ(Files(), c.Files);
    EXPECT_EQ(Archived(), c.Archived);
    EXPECT_EQ(Opened(), c.Opened);
    EXPECT_EQ(BoxTexts(), c.Boxes);
    // An answer left over means that an archive question expected by the case was never asked.
    EXPECT_FALSE(FPort.HasPendingAnswers());
    if (!c.Runs.isEmpty()) {
        // The group's keys go with every request, one a line.
        TSentPacket packet(Requests("GenerateReport").first());
        // Each key ends with a line break, the last one too: three keys give
        // "101\r\n102\r\n103\r\n". An empty list and no list both give an empty string.
        EXPECT_EQ(packet->GetString("slPrimaryKeys"),
                  c.Keys ? c.Keys->join("\r\n") + (c.Keys->isEmpty() ? "" : "\r\n") : "");
        // The server gets the name as the template has it, "Sales|.docx" with its bar; the
        // cleaning is for the file's name alone.
        EXPECT_EQ(packet->GetString("TemplateFileName"), open.Name);
        EXPECT_EQ(packet->GetInteger("RunOnceForGroup"), c.RunOnceForGroup);
        EXPECT_EQ(packet->GetDouble("TemplateID"), c.Template);
    }
    for (const QJsonObject &entry : Requests("SaveReportToArchive")) {
        TSentPacket packet(entry);
        EXPECT_EQ(packet->GetDouble("QB_Template_ID"), c.Template);
        EXPECT_FALSE(packet->GetString("Description").isEmpty());
        EXPECT_FALSE(packet->GetBlob("Report").isEmpty());
    }
    // Kept for the end because it may destroy the form.
    EXPECT_EQ(Closed(), c.Closed);
}

// Filled with the file's name, extension included, so each question can be told from the others.
const QString Ask = QStringLiteral("Сохранить отчет \"%1\" в архиве?");

// Archive mode 0 keeps nothing, 1 archives without a question and 2 asks for each file; formats 4,
// 5 and 6 are not archived even in mode 1. With IDNO for key 101 and IDYES for 102, one file is
// archived but both are opened. Separate runs take separate clock readings (40, 41, 42), while the
// two files of format 3 share 40. An empty list sends nothing, unless the template runs once for
// the group: then one request goes out with key 0.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ReportRunScenario,
    testing::Values(TRunCase{.Title = "Format0",
                             .Runs = {"0 -"},
                             .Files = {N("40.out.xls")},
                             .Opened = {N("40.out.xls")}},
                    TRunCase{.Title = "Format1Archived",
                             .Format = 1,
                             .ArchiveMode = 1,
                             .Runs = {"1 -"},
                             .Files = {N("40.out.xls")},
                             .Archived = {".xls"},
                             .Opened = {N("40.out.xls")}},
                    TRunCase{.Title = "Format2Archived",
                             .Format = 2,
                             .ArchiveMode = 1,
                             .Runs = {"2 -"},
                             .Files = {N("40.out.pdf")},
                             .Archived = {".pdf"},
                             .Opened = {N("40.out.pdf")}},
                    // A workbook and a document, each archived and opened once.
                    TRunCase{.Title = "Format3TwoFiles",
                             .Format = 3,
                             .ArchiveMode = 1,
                             .Runs = {"3 -", "3 -"},
                             .Files = {N("40.out.pdf"), N("40.out.xls")},
                             .Archived = {".xls", ".pdf"},
                             .Opened = {N("40.out.xls"), N("40.out.pdf")}},
                    TRunCase{.Title = "Format4NotArchived",
                             .Format = 4,
                             .ArchiveMode = 1,
                             .Runs = {"4 -"},
                             .Files = {N("40.out.txt")},
                             .Opened = {N("40.out.txt")}},
                    // The prepared report made a protected PDF on this side.
                    TRunCase{.Title = "Format5ProtectedPdf",
                             .Format = 5,
                             .ArchiveMode = 1,
                             .Runs = {"5 -"},
                             .Files = {N("40.out.pdf")},
                             .Opened = {N("40.out.pdf")}},
                    TRunCase{.Title = "Format6NotArchived",
                             .Format = 6,
                             .ArchiveMode = 1,
                             .Runs = {"6 -"},
                             .Files = {N("40.html")},
                             .Opened = {N("40.html")}},
                    TRunCase{.Title = "Format7",
                             .Format = 7,
                             .Runs = {"7 -"},
                             .Files = {N("40.pdf")},
                             .Opened = {N("40.pdf")}},
                    TRunCase{.Title = "Format8",
                             .Format = 8,
                             .Runs = {"8 -"},
                             .Files = {N("40.xls")},
                             .Opened = {N("40.xls")}},
                    TRunCase{.Title = "Format9",
                             .Format = 9,
                             .Runs = {"9 -"},
                             .Files = {N("40.doc")},
                             .Opened = {N("40.doc")}},
                    TRunCase{.Title = "Format10",
                             .Format = 10,
                             .Runs = {"10 -"},
                             .Files = {N("40.txt")},
                             .Opened = {N("40.txt")}},
                    TRunCase{.Title = "Format11",
                             .Format = 11,
                             .Runs = {"11 -"},
                             .Files = {N("40.xlsx")},
                             .Opened = {N("40.xlsx")}},
                    TRunCase{.Title = "Format12NoRequest", .Format = 12},
                    TRunCase{.Title = "TheNamesExtensionWins",
                             .Format = 8,
                             .Name = "Sales|.docx",
                             .Runs = {"8 -"},
                             .Files = {N("40.docx", "Sales")},
                             .Opened = {N("40.docx", "Sales")}},
                    TRunCase{.Title = "OverrideZeroAsks",
                             .Template = ChosenFormat,
                             .Override = 0,
                             .Boxes = {"Укажите формат экспорта файла!"},
                             .Closed = false},
                    TRunCase{.Title = "OverrideSeven",
                             .Template = ChosenFormat,
                             .Override = 7,
                             .Runs = {"7 -"},
                             .Files = {N("40.pdf")},
                             .Opened = {N("40.pdf")}},
                    TRunCase{.Title = "GroupOfThreeOnce",
                             .RunOnceForGroup = 1,
                             .Keys = QStringList{"101", "102", "103"},
                             .Runs = {"0 101"},
                             .Files = {N("40.out.xls")},
                             .Opened = {N("40.out.xls")}},
                    TRunCase{.Title = "EachOfThree",
                             .Keys = QStringList{"101", "102", "103"},
                             .ArchiveMode = 1,
                             .Runs = {"0 101", "0 102", "0 103"},
                             .Files = {N("40.out.xls"), N("41.out.xls"), N("42.out.xls")},
                             .Archived = {".xls", ".xls", ".xls"},
                             .Opened = {N("40.out.xls"), N("41.out.xls"), N("42.out.xls")}},
                    TRunCase{.Title = "AnEmptyListRunsNothing", .Keys = QStringList{}},
                    TRunCase{.Title = "AnEmptyGroupRunsOnce",
                             .RunOnceForGroup = 1,
                             .Keys = QStringList{},
                             .Runs = {"0 0"},
                             .Files = {N("40.out.xls")},
                             .Opened = {N("40.out.xls")}},
                    TRunCase{.Title = "ArchiveAsksEachReport",
                             .Keys = QStringList{"101", "102"},
                             .ArchiveMode = 2,
                             .Answers = {IDNO, IDYES},
                             .Runs = {"0 101", "0 102"},
                             .Files = {N("40.out.xls"), N("41.out.xls")},
                             .Archived = {".xls"},
                             .Opened = {N("40.out.xls"), N("41.out.xls")},
                             .Boxes = {Ask.arg(N("40.out.xls")), Ask.arg(N("41.out.xls"))}}),
    [](const testing::TestParamInfo<TRunCase> &info) { return std::string(info.param.Title); });

TEST_F(ReportRunTest, ATimeOutInTheFirstOfThreeRunsIsToldOnceAndTheOthersGoOn)
{
    // Set before the store is made again, so that the new store works with the short limit.
    FParams.SetParam("ConnectTimeout", ShortCallTimeout);
    FQubrix = MakeStore<TClientStoreQubrix>();
    TOpen open;
    open.Keys = QStringList{"101", "102", "103"};
    open.ArchiveMode = 1;
    TfrmGetReportParameters &form = Open(open);
    // The key parameter comes after the values read.
    const std::size_t keyIndex = form.ReadParameterValues().size();
    TFault slow;
    slow.DelayMs = HeldReplyMs;
    // Ties the delay to the request for key 101. Without the condition the requests for 102 and
    // 103 would be held as well.
    slow.WhenParameter = "Parameter" + std::to_string(keyIndex) + "Beg";
    slow.WhenValue = "101";
    FServer.SetFault("QubrixIce", "GenerateReport", slow);

    form.btnRunReport->Click();
    // The held reply is let go once the click is over, so the server doesn't carry it into the
    // rest of the test.
    FServer.ReleaseHeld();
    // The request that timed out had reached the server and is in its journal, so all three are
    // listed though two files were made.
    EXPECT_EQ(Runs(true), QStringList({"0 101", "0 102", "0 103"}));
    EXPECT_EQ(BoxTexts(), QStringList{"Превышено время ожидания ответа от сервера"});
    // The names start at 41 because the first run had already taken the clock's reading of 40 when
    // it failed.
    EXPECT_EQ(Files(), QStringList({N("41.out.xls"), N("42.out.xls")}));
    EXPECT_EQ(Archived(), QStringList({".xls", ".xls"}));
    EXPECT_EQ(Opened(), QStringList({N("41.out.xls"), N("42.out.xls")}));
    EXPECT_TRUE(Closed());
}

TEST_F(ReportRunTest, TheProtectedPdfNamesThePathAndAsksTheOwnerPassword)
{
    TOpen open;
    open.Format = 5;
    Open(open).btnRunReport->Click();
    ASSERT_EQ(Files(), QStringList{N("40.out.pdf")});
    EXPECT_EQ(Requests("GetOwnerPassword").size(), 1);
    // Opened without a password: the document is encrypted, yet its pages and properties can be
    // read, as the owner password limits changes and not reading.
    std::unique_ptr<Poppler::Document> document =
        Poppler::Document::load(QDir(PrivateTempFolder()).filePath(N("40.out.pdf")));
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isEncrypted());
    // The subject is the full path without ".out.pdf", ending in the stamp and its milliseconds.
    EXPECT_EQ(document->info("Subject"), QDir(PrivateTempFolder()).filePath("Отчёт_" + Stamp + "40"));
    EXPECT_EQ(document->numPages(), 2);
    EXPECT_TRUE(Closed());
}

TEST_F(ReportRunTest, AnUnreadableReplyOrNoOwnerPasswordMakesNoFile)
{
    struct TCase {
        const char *File;
        QByteArray Bytes;
        const char *Box;
    };
    // Two ways for the protected PDF to fail: the reply is not a prepared report, or the report is
    // good but the password comes back empty. Either way the box ends with the same sentence, and
    // the form closes.
    const TCase cases[] = {
        {"qubrix/report_prepared.fp3.txt", "%PDF-1.4 not a prepared report", "не прочитан"},
        {"qubrix/owner_password.txt", "", "Пароль защиты отчета не получен"},
    };
    for (const TCase &c : cases) {
        const QString path = FFixtures.filePath(c.File);
        const QByteArray kept = ReadFile(path);
        WriteFile(path, c.Bytes);
        // Boxes and openings of the round before would otherwise be counted in this one.
        FPort.ClearCalls();
        TOpen open;
        open.Format = 5;
        Open(open).btnRunReport->Click();
        // Put back before the checks, so the second round meets a good report and fails on the
        // password alone.
        WriteFile(path, kept);
        EXPECT_TRUE(Files().isEmpty()) << c.File;
        EXPECT_TRUE(Opened().isEmpty()) << c.File;
        ASSERT_EQ(BoxTexts().size(), 1) << c.File;
        EXPECT_TRUE(BoxTexts()[0].contains(QString::fromUtf8(c.Box))) << BoxTexts()[0].toStdString();
        EXPECT_TRUE(BoxTexts()[0].endsWith("Файл отчета не создан.")) << BoxTexts()[0].toStdString();
        // Needed for the loop as well: it destroys this round's form before Open puts the next one
        // in the same pointer.
        EXPECT_TRUE(Closed());
    }
}

TEST_F(ReportRunTest, APreparedFileChosenFromTheMenuPreviewsItsPages)
{
    const QString path = FFixtures.filePath("qubrix/report_prepared.fp3.txt");
    ShowPreparedReportFile(path);
    ASSERT_EQ(FPort.Calls(TUiCallKind::Preview).size(), 1);
    const std::optional<TPrintJob> job = FPort.LastPrintJob();
    ASSERT_TRUE(job);
    // Both pages of the fixture reach the preview; 210 by 297 is A4 in millimetres.
    EXPECT_EQ(job->PageCount, 2);
    EXPECT_EQ(job->PageSize(1), QSizeF(210, 297));

    WriteFile(path, "plain text");
    // Caught by hand because the wording matters as well as the type. FAIL() ends the test if
    // nothing is thrown.
    try {
        ShowPreparedReportFile(path);
        FAIL() << "previewed";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("не является подготовленным отчетом"))
            << error.what();
    }
    // Still the one preview from the good file: the bad one was refused before anything was shown.
    EXPECT_EQ(FPort.Calls(TUiCallKind::Preview).size(), 1);
}

TEST_F(ReportRunTest, AKeyThatIsNoNumberSendsNothingAndKeepsTheForm)
{
    TOpen open;
    // The bad key stands second on purpose. Nothing is sent for 101 either, so the keys are
    // checked before the first request and a group is never left half done by a mistyped key.
    open.Keys = QStringList{"101", "x7"};
    TfrmGetReportParameters &form = Open(open);
    form.btnRunReport->Click();
    EXPECT_TRUE(Runs().isEmpty());
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts()[0].contains("\"x7\"")) << BoxTexts()[0].toStdString();
    // A tag other than 0 marks a run in progress and makes clicks do nothing. Left at 1 after a
    // refusal, the button would be dead.
    EXPECT_EQ(form.btnRunReport->Tag(), 0);
    EXPECT_FALSE(Closed());
}

TEST_F(ReportRunTest, AnEmptyDateSendsNothingAndKeepsTheForm)
{
    TfrmGetReportParameters &form = Open({});
    form.FindComponent<TcxDateEdit>("this_dedt_Pimko_DAY")->Clear();
    form.btnRunReport->Click();
    EXPECT_TRUE(Runs().isEmpty());
    // The message names the field by its caption and not by the parameter's name, DAY.
    EXPECT_EQ(BoxTexts(), QStringList{"Поле \"Дата отчёта\" не может быть пустым"});
    EXPECT_FALSE(Closed());
}

// Run for a form's records, the format is not asked: with nothing else to
// ask the report runs at once in the template's own format, no word of a
// format to choose.
TEST_F(ReportRunTest, AFormatNotAskedKeepsTheTemplatesFormat)
{
    TOpen open;
    open.Template = ChosenFormat;
    open.Format = 2;
    open.Keys = QStringList{"101"};
    // No click follows: the report runs inside Open. Its request went with the cleared journal, so
    // the files and openings are what can be checked.
    Open(open);
    EXPECT_EQ(Files(), QStringList{N("40.out.pdf")});
    EXPECT_EQ(Opened(), QStringList{N("40.out.pdf")});
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'\n').toStdString();
    EXPECT_TRUE(Closed());
}

// Such a period would give an empty report without a word: it is told,
// nothing is sent, and what was typed stays in the form and is remembered.
TEST_F(ReportRunTest, APeriodThatEndsBeforeItStartsIsToldSendsNothingAndKeepsTheForm)
{
    TfrmGetReportParameters &form = Open({});
    // A period has two controls, told apart by "beg" and "end" in their names.
    auto &start = *form.FindComponent<TcxDateEdit>("this_dedt_beg_Pimko_PERIOD");
    auto &end = *form.FindComponent<TcxDateEdit>("this_dedt_end_Pimko_PERIOD");
    start.SetDate(EncodeDateTime(2026, 12, 15));
    end.SetDate(EncodeDateTime(2026, 12, 1));
    form.btnRunReport->Click();
    EXPECT_TRUE(Runs().isEmpty());
    EXPECT_EQ(BoxTexts(), QStringList{"Период \"Период\" задан неверно: начало (15.12.2026) позже конца "
                                      "(01.12.2026).\nИсправьте период: отчет за него был бы пустым."});
    EXPECT_FALSE(Closed());
    EXPECT_EQ(start.Date(), EncodeDateTime(2026, 12, 15));
    EXPECT_EQ(end.Date(), EncodeDateTime(2026, 12, 1));
    EXPECT_EQ(form.btnRunReport->Tag(), 0);

    // The same day is a period of one day.
    end.SetDate(start.Date());
    // Clicked on the same form, which shows that the refusal left it fit for use. The single
    // request counted below is this click's, as the refused one sent none.
    form.btnRunReport->Click();
    EXPECT_EQ(Runs().size(), 1);
}

// A report the server takes long to make: the person reads what the
// program waits for while the program goes on painting and timing.
TEST_F(ReportRunTest, WhileTheServerMakesTheReportThePersonIsToldWhatRuns)
{
    TfrmGetReportParameters &form = Open({});
    // The server holds the report until the program has turned once while
    // it waits: a program that blocked would never let it go.
    TFault slow;
    slow.DelayMs = HeldReplyMs;
    // The fault is spent on the first report, so the second one, at the end of the test, is
    // answered without delay.
    slow.Times = 1;
    FServer.SetFault("QubrixIce", "GenerateReport", slow);
    int ticks = 0;
    QStringList waits;
    // SetWaitWatcher hands back the watcher it replaces. That one has to be restored after the
    // click, because the lambda refers to local variables of this test.
    const TWaitWatcher before = SetWaitWatcher([&](const QString &what) {
        waits << what;
        // A zero timer fires only when the event loop turns. The reply is therefore released just
        // if the program handles events while it waits, and ticks counts that it did.
        QTimer::singleShot(0, [&] {
            ++ticks;
            FServer.ReleaseHeld();
        });
    });
    form.btnRunReport->Click();
    SetWaitWatcher(before);
    EXPECT_EQ(Runs(), QStringList{"0 -"});
    EXPECT_EQ(Opened().size(), 1);
    ASSERT_EQ(waits.size(), 1);
    EXPECT_EQ(waits[0], QStringLiteral("Формируется отчет «Отчёт»…\nПервый отчет по шаблону готовится "
                                       "дольше: сервер подготавливает его макет."));
    EXPECT_GT(ticks, 0) << "the program went on while the server worked";

    // The template's next report is not its first: the person, and the log,
    // are told only what runs.
    ASSERT_TRUE(Closed());
    // Only takes notes: no reply is held this time, so there is nothing to release.
    const TWaitWatcher quiet = SetWaitWatcher([&](const QString &what) { waits << what; });
    Open({}).btnRunReport->Click();
    SetWaitWatcher(quiet);
    ASSERT_EQ(waits.size(), 2);
    EXPECT_EQ(waits[1], QStringLiteral("Формируется отчет «Отчёт»…"));
}

// The template's file is read into the form and goes at once: no empty
// ".ad….tmp" stays behind in the private folder.
TEST_F(ReportRunTest, TheTemplatesFileGoesOnceTheFormHasReadIt)
{
    // The names begin with a dot, which makes them hidden files on Unix; without QDir::Hidden the
    // list would be empty and the test would pass whatever was left behind.
    const auto files = [] {
        return QDir(PrivateTempFolder()).entryList({".ad*.tmp"}, QDir::Files | QDir::Hidden);
    };
    // Compared with the state before and not with an empty list, so files that were already there
    // don't matter.
    const QStringList before = files();
    Open({});
    EXPECT_EQ(files(), before);
}

TEST_F(ReportRunTest, AClickWhileBusyOrInACryptoCallDoesNothing)
{
    TfrmGetReportParameters &form = Open({});
    // Stands for a run in progress. The ignored click must also leave the tag at 1, or it would
    // unlock the button under the run that set it.
    form.btnRunReport->SetTag(1);
    form.btnRunReport->Click();
    EXPECT_TRUE(Runs().isEmpty());
    EXPECT_EQ(form.btnRunReport->Tag(), 1);
    // Cleared so that the crypto call is the only thing left that can stop the next click.
    form.btnRunReport->SetTag(0);
    SetInCryptoCall(true);
    form.btnRunReport->Click();
    // Reset straight after the click, ahead of the checks, so the state doesn't outlast what it is
    // for.
    SetInCryptoCall(false);
    EXPECT_TRUE(Runs().isEmpty());
    EXPECT_FALSE(Closed());
}

} // namespace
} // namespace vorn::test

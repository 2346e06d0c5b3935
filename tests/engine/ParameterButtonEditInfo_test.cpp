// The parameters a trigger asks for, over Ice against the test server: the
// parameter-form packet, the dialog and the values it sends (also as bind
// parameters of the lists that depend on other parameters), the result files
// of a reply, the trigger menus of link edits, and the file and link edits of
// the dialog with their quick search.
#include "ParameterButtonEditInfo.h"

#include "ChangesTracer.h"
#include "ClientStoreQubrix.h"
#include "CodePage.h"
#include "CryptoTestKit.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "Grid.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LoadedModuleTest.h"
#include "LookupComboBox.h"
#include "Menus.h"
#include "Minder.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "Packer.h"
#include "Printers.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "WindowGeometry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vorn::test {
namespace {

// The trigger most tests open, with fifteen parameters, and the ids of two linked tables. They are
// the same ids the form packet must give as link targets: 50 for AGENT_ID and 10 for CLIENT_ID.
constexpr double AllKinds = 9201;
constexpr double Agents = 50;
constexpr double Clients = 10;

QString Entry(int number, const char *suffix = "")
{
    // Both spellings of packet entries come from here: Entry(9, ".Value") gives
    // "Parameter9.Value", and Entry(12, "Beg") gives "Parameter12Beg". The suffix is read as
    // Latin-1, so it has to stay plain ASCII.
    return QStringLiteral("Parameter") + QString::number(number) + QLatin1String(suffix);
}

// A parameter's entry as "type value" (dates as whole days).
QString Shown(TPacker &packet, const QString &name)
{
    // A missing entry reads "-", while one that is there without a value reads "(empty)" after its
    // type. The tables below rely on the difference: "-" for a format never written, "DateTime
    // (empty)" for a date left blank.
    if (!packet.HasParameter(name))
        return QStringLiteral("-");
    // The type picks the getter and also goes in front of the value, so "Integer 0" and "Double 0"
    // stay different results. Dates are printed with three decimals: midnight ends in .000 and
    // noon in .500, which keeps a time of day visible in a comparison.
    const int type = packet.GetParameterType(name);
    QString value;
    if (packet.IsParameterEmpty(name))
        value = QStringLiteral("(empty)");
    else if (type == ptBlob)
        value = QString::fromUtf8(packet.GetBlob(name));
    else if (type == ptDateTime)
        value = QString::number(packet.GetDateTime(name), 'f', 3);
    else
        value = packet.GetString(name);
    return (type == ptBlob ? QStringLiteral("Blob") : TPacker::TypeToName(type)) + u' ' + value;
}

// Gives each test a loaded module with the two trigger tables, a main window with a work panel,
// and a store on the test server. A test scripts the next modal window and the answers of the
// user-interface port first, then makes the call that blocks on them, and at the end compares the
// packet, the server's journal and the recorded calls. Scripting has to come first, because
// nothing can be answered from the test's own code while a modal window is up.
class TriggerParameters : public TModuleStoresTest {
protected:
    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        Main.SetBounds(0, 0, 1000, 700);
        Work = new TPanel(&Main);
        Work->SetName(QStringLiteral("pnlFrms"));
        Work->SetParent(&Main);
        Work->SetBounds(0, 0, 1000, 700);
        Main.Show();
        InstallDataFormEngine();
        Load(Module);
        // A fatal failure inside Load only leaves Load itself, so SetUp has to check and stop
        // here. Otherwise it would go on to look for components in a module that never loaded.
        if (HasFatalFailure())
            return;
        Qubrix = MakeStore<TClientStoreQubrix>();
        Triggers = Module.FindComponent<TdxMemData>(QStringLiteral("mddirSYSTEM_TRIGGERS"));
        Parameters = Module.FindComponent<TdxMemData>(QStringLiteral("mdSYSTEM_TRIGGERS_PARAMETERS"));
        ASSERT_TRUE(Triggers && Parameters);
        // Cleared last, so that the requests and windows of loading are not counted. Tests compare
        // exact numbers of requests and the complete list of menus shown.
        FServer.ClearJournal();
        FPort.ClearCalls();
    }
    void TearDown() override
    {
        // The record of picked files outlives a dialog and even a test. Left alone, a path picked
        // in one test would still count as picked in the next.
        ForgetPickedFiles();
        // The fixture drops its own reference first and then clears the class-wide instance, so
        // the next test starts without this one's store.
        Qubrix.reset();
        TClientStoreQubrix::SetInstance(nullptr);
        SetMinderFactory({});
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child))
                delete form;
        TModuleStoresTest::TearDown();
    }

    // Runs the work on the next modal window (not the one up now), once it
    // shows; then, unless the work closed it, presses the button.
    static TAwaitedWindow WhenModal(const char *awaited, std::function<void(TModalForm &)> work,
                                    const QString &button = {},
                                    std::source_location where = std::source_location::current())
    {
        // The callback runs later, after this function has returned, so it holds the work and the
        // button name by value. Callers keep the returned object in a named local until the call
        // that opens the window is back. The default for the location is taken at the caller, so
        // it names the test's line and not this one.
        return NextModal<TModalForm>(
            awaited,
            [work = std::move(work), button](TModalForm &form) {
                work(form);
                // With no button named, the work has to close the window itself, as the
                // list-window test does with SetModalResult; otherwise the modal call would not
                // come back. The button is looked up by name only after the work has run.
                if (!button.isEmpty())
                    if (auto *control = form.FindComponent<TControl>(button))
                        control->Click();
            },
            where);
    }
    // The dialog of a trigger with the work done on it before OK or cancel.
    bool Ask(double triggerId, TPacker &input, const std::function<void(TModalForm &)> &work, bool ok = true,
             std::source_location where = std::source_location::current())
    {
        // The answer is set up before InputTriggerParameters, which does not return until the
        // dialog is closed. The result is that of the dialog: true after btnSave, false after
        // btnClose.
        const TAwaitedWindow dialog =
            WhenModal("dialog of the trigger's parameters", work,
                      ok ? QStringLiteral("btnSave") : QStringLiteral("btnClose"), where);
        return InputTriggerParameters(*Triggers, *Parameters, input, triggerId);
    }
    template <class T> static T *Get(TComponent &dialog, const QString &name)
    {
        // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
        // value. A missing control is therefore reported and null comes back, which is why callers
        // that go on to use the pointer often assert it themselves. Such an assert leaves only the
        // caller's lambda; the scripted button is still pressed.
        auto *found = dialog.FindComponent<T>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QStringList Popups() const
    {
        // For a popup menu the recorded Answer holds the captions offered, so each menu becomes
        // one string such as "Добавить|Отмена". A menu without items gives an empty string: a list
        // with one empty string means an empty menu was shown, an empty list means none was.
        QStringList captions;
        for (const TUiCall &call : FPort.Calls(TUiCallKind::PopupMenu))
            captions << call.Answer.join(u'|');
        return captions;
    }

    // Members are destroyed in reverse order, so the module outlives the window and the forms on
    // it. The two table pointers at the end belong to the module and are only borrowed here.
    TdmMain Module;
    TForm Main;
    TPanel *Work = nullptr;
    std::shared_ptr<TClientStoreQubrix> Qubrix;
    TdxMemData *Triggers = nullptr;
    TdxMemData *Parameters = nullptr;
};

// ---- the parameter-form packet ----

TEST_F(TriggerParameters, ThePacketDescribesEachKindOfParameter)
{
    // The packer works on the byte array it is given, so the array is declared first and outlives
    // it. The same pair is built this way in the other tests.
    QByteArray text;
    TPacker form(&text);
    bool sqlList = false;
    QStringList dependents;
    // The return value is the number of parameters written. The flag turns true because some lists
    // are filled by a query, and the dependents name only CONTRACT_ID: its query binds other
    // parameters, while that of BRANCH_ID binds none and can run at once.
    ASSERT_EQ(WriteParametersFormPacket(*Parameters, AllKinds, QStringLiteral("Все виды"), form, &sqlList,
                                        &dependents),
              15);
    EXPECT_EQ(form.GetString("FormCaption"), QStringLiteral("Все виды"));
    EXPECT_TRUE(sqlList);
    EXPECT_EQ(dependents, QStringList{"CONTRACT_ID"});
    // The time of day is cut off, so the default of a date is midnight today, also for STAMP_TIME,
    // which has a time edit as well.
    const QString today = QString::number(std::floor(NowDays()), 'f', 3);
    struct TCase {
        int N;
        const char *Name;
        const char *Size;
        QString Value;
        const char *Format;
        const char *LinkTo;
        const char *LinkClass;
    };
    // Numbers and the yes/no box start at 0, texts and the file start empty. Of the three dates,
    // two start as today and TILL_DATE_NULL starts empty. Rows 10 to 12 carry a linked table and a
    // link class; rows 13 and 14 take their lists from a query, so their link is 0 and the class
    // is empty. The 5000000 of SCAN comes back in the file edit's test as its limit in bytes.
    const TCase cases[] = {
        {1, "NOTE", "Integer 254", "String (empty)", "-", "-", "String (empty)"},
        {2, "COMMENT", "Integer 2000", "String (empty)", "-", "-", "String (empty)"},
        {3, "FROM_DATE", "Integer 10", "DateTime " + today, "-", "-", "String (empty)"},
        {4, "TILL_DATE_NULL", "Integer 10", "DateTime (empty)", "-", "-", "String (empty)"},
        {5, "STAMP_TIME", "Integer 10", "DateTime " + today, "-", "-", "String (empty)"},
        {6, "COPIES", "Integer 6", "Integer 0", "-", "-", "String (empty)"},
        {7, "AMOUNT", "Integer 11", "Double 0", "-", "-", "String (empty)"},
        {8, "URGENT_BOOL", "Integer 1", "Integer 0", "-", "-", "String (empty)"},
        {9, "SCAN", "Integer 5000000", "Blob (empty)", "-", "-", "String (empty)"},
        {10, "OFFICE_ID", "Integer 11", "Double 0", "-", "Double 70", "Integer 1"},
        {11, "CLIENT_ID", "Integer 11", "Double 0", "-", "Double 10", "Integer 2"},
        {12, "AGENT_ID", "Integer 11", "Double 0", "-", "Double 50", "Integer 3"},
        {13, "BRANCH_ID", "Integer 11", "Double 0", "-", "Double 0", "String (empty)"},
        {14, "CONTRACT_ID", "Integer 11", "Double 0", "-", "Double 0", "String (empty)"},
        {15, "USER_PWD", "Integer 254", "String (empty)", "String P", "-", "String (empty)"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(form.GetString(Entry(c.N, ".Name")), QLatin1String(c.Name));
        EXPECT_EQ(Shown(form, Entry(c.N, ".Size")), QLatin1String(c.Size));
        // The value sits under the parameter's own name, such as "NOTE", while everything that
        // describes it sits under its number, such as "Parameter1.Size".
        EXPECT_EQ(Shown(form, QLatin1String(c.Name)), c.Value);
        EXPECT_EQ(Shown(form, Entry(c.N, ".Format")), QLatin1String(c.Format));
        EXPECT_EQ(Shown(form, Entry(c.N, ".LinkToTableID")), QLatin1String(c.LinkTo));
        EXPECT_EQ(Shown(form, Entry(c.N, ".LinkObjectClassID")), QLatin1String(c.LinkClass));
        EXPECT_FALSE(form.HasParameter(Entry(c.N, ".Precision")));
    }
    // Only a parameter filled by a query has an SQL entry; OFFICE_ID has a linked table instead.
    // Numbers start at 1 and end at the count returned, so there is no sixteenth.
    EXPECT_TRUE(form.HasParameter(Entry(13, ".SQL")));
    EXPECT_FALSE(form.HasParameter(Entry(10, ".SQL")));
    EXPECT_FALSE(form.HasParameter(Entry(16, ".Name")));

    // A password in small letters is one too.
    QByteArray other;
    TPacker list(&other);
    // The last two arguments may be left out when the caller does not need to know about query
    // lists. Here only the fourth of the four parameters is looked at.
    ASSERT_EQ(WriteParametersFormPacket(*Parameters, 9200, QString(), list), 4);
    EXPECT_EQ(list.GetString(Entry(4, ".Name")), QStringLiteral("Archive_Pwd"));
    EXPECT_EQ(list.GetString(Entry(4, ".Format")), QStringLiteral("P"));
}

TEST_F(TriggerParameters, ATriggerWithoutParametersRunsAtOnceAnUnknownOneNot)
{
    QByteArray text;
    TPacker input(&text);
    // One entry is put in beforehand, so that the count of 1 shows both things: neither call adds
    // an entry, and neither empties a packet that already holds something.
    input.AddDouble("KEPT", 1);
    EXPECT_TRUE(InputTriggerParameters(*Triggers, *Parameters, input, 9210));
    EXPECT_EQ(input.Count(), 1);
    // The result tells the caller whether to run the trigger. No parameters to ask for means yes
    // without a dialog; an id that is not in the table means no.
    EXPECT_FALSE(InputTriggerParameters(*Triggers, *Parameters, input, 77));
    EXPECT_EQ(input.Count(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---- the values the dialog sends ----

TEST_F(TriggerParameters, OkSendsEveryValueByKindAndCancelSendsNothing)
{
    // The cursor is parked on the last row, away from where a walk through the table starts. Code
    // that went through the parameters and left the cursor elsewhere would show in the comparison
    // after the dialog.
    Parameters->Last();
    const int current = Parameters->CurrentRow();
    QByteArray text;
    TPacker input(&text);
    QByteArray queryText;
    TPacker query(&queryText);
    // The path is only typed in and no file is made for it. The name must still be sent in the
    // File entry, with an empty blob as the value.
    const QString missing = QDir(FHome.path()).filePath(QStringLiteral("нет.pdf"));
    // Noon on 6 May 2024. The day and the half go into two separate edits, datSTAMP_TIME and
    // dtiSTAMP_TIME, and must come back as one value ending in .500.
    const TDateTime stamp = EncodeDateTime(2024, 5, 6) + 0.5;
    ASSERT_TRUE(Ask(AllKinds, input, [&](TModalForm &dialog) {
        Get<TControl>(dialog, "edtNOTE")->SetText(QStringLiteral("записка"));
        Get<TcxMemo>(dialog, "memCOMMENT")->SetLines({"один", "два"});
        Get<TcxDateEdit>(dialog, "datSTAMP_TIME")->SetDate(std::floor(stamp));
        Get<TcxTimeEdit>(dialog, "dtiSTAMP_TIME")->SetTime(0.5);
        Get<TcxSpinEdit>(dialog, "spnCOPIES")->SetValue(3);
        Get<TcxCurrencyEdit>(dialog, "curAMOUNT")->SetValue(12.5);
        Get<TcxCheckBox>(dialog, "chkURGENT_BOOL")->setChecked(true);
        Get<TControl>(dialog, "bedSCAN")->SetText(missing);
        Get<TcxLookupComboBox>(dialog, "dleBRANCH_ID")->SetEditValue(10);
        Get<TControl>(dialog, "edtUSER_PWD")->SetText(QStringLiteral("секрет"));
        // Called while the dialog is still up, because the values are read from its controls.
        // Nothing changes between this and OK, so both packets must hold the same values in their
        // two layouts.
        CollectTriggerParameterValues(dialog, AllKinds, *Parameters, query, true);
    }));
    EXPECT_EQ(Parameters->CurrentRow(), current) << "the parameter table keeps its place";
    const QString today = QString::number(std::floor(NowDays()), 'f', 3);
    // Numbers stay typed as their editors give them, the lines of the memo are joined by CR LF,
    // and a date left blank is sent as an empty date, not as 0.
    const struct {
        int N;
        const char *Name;
        QString Value;
    } cases[] = {
        {1, "NOTE", "String записка"},
        {2, "COMMENT", "String один\r\nдва"},
        {3, "FROM_DATE", "DateTime " + today},
        {4, "TILL_DATE_NULL", "DateTime (empty)"},
        {5, "STAMP_TIME", "DateTime " + QString::number(stamp, 'f', 3)},
        {6, "COPIES", "Integer 3"},
        {7, "AMOUNT", "Double 12.5"},
        {8, "URGENT_BOOL", "Integer 1"},
        {9, "SCAN", "Blob (empty)"},
        {10, "OFFICE_ID", "Double 0"},
        {11, "CLIENT_ID", "Double 0"},
        {12, "AGENT_ID", "Double 0"},
        {13, "BRANCH_ID", "Double 10"},
        {14, "CONTRACT_ID", "Double 0"},
        {15, "USER_PWD", "String секрет"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(input.GetString(Entry(c.N, ".Name")), QLatin1String(c.Name));
        EXPECT_EQ(Shown(input, Entry(c.N, ".Value")), c.Value);
        // The same values as bind parameters, counted from 0.
        EXPECT_EQ(query.GetString(Entry(c.N - 1)), QLatin1String(c.Name));
        // The two layouts differ by one in their numbers. BRANCH_ID, the thirteenth parameter, is
        // "Parameter13.Value" in the first packet and "Parameter12Beg" in the second, where its
        // ParameterID still says 13.
        EXPECT_EQ(Shown(query, Entry(c.N - 1, "Beg")), c.Value);
        EXPECT_EQ(query.GetDouble(Entry(c.N - 1, "ParameterID")), c.N);
    }
    EXPECT_EQ(input.GetString(Entry(9, ".File")), missing);
    EXPECT_EQ(query.GetString(Entry(8, ".File")), missing);
    EXPECT_FALSE(input.HasParameter(Entry(1, ".File")));
    // M counts from 0, as the bind parameters do. Texts and the file share type 6, both kinds of
    // date 3. The yes/no box goes as 7 although its value is an integer, and the key of a list
    // goes as 1, like the amount.
    const struct {
        int M;
        int Type;
    } types[] = {{0, 6}, {1, 6}, {2, 3}, {4, 3}, {5, 0}, {6, 1}, {7, 7}, {8, 6}, {12, 1}};
    for (const auto &t : types)
        EXPECT_EQ(query.GetInteger(Entry(t.M, "Type")), t.Type) << t.M;

    // The password never reaches the log, in either form.
    for (TPacker *packet : {&input, &query}) {
        const QByteArray masked = MaskPacketSecrets(*packet->GetPacket());
        // In the packet a string is the base64 of its UTF-16 bytes, two for each code unit.
        // Looking for the plain word would find nothing in any packet, masked or not, so the
        // encoded form is searched for.
        const auto encoded = [](const QString &value) {
            return QByteArray(reinterpret_cast<const char *>(value.utf16()), value.size() * 2).toBase64();
        };
        EXPECT_FALSE(masked.contains(encoded(QStringLiteral("секрет"))));
        // The counterpart that gives the check above its meaning: an ordinary text must still be
        // found in this encoding. If the encoding were wrong, the password would seem masked for
        // no good reason.
        EXPECT_TRUE(masked.contains(encoded(QStringLiteral("записка"))));
    }

    QByteArray cancelled;
    TPacker none(&cancelled);
    EXPECT_FALSE(Ask(
        AllKinds, none, [](TModalForm &dialog) { dialog.FindComponent<TControl>("edtNOTE")->SetText("x"); },
        false));
    EXPECT_EQ(none.Count(), 0);
}

// The dates that start and end a period (FROM_DATE, TILL_DATE_NULL) are
// told the wrong way round by their captions and days; an empty end, the
// same day, or dates in order are no fault. OK with a period put right runs.
TEST_F(TriggerParameters, AReversedPeriodIsToldByItsCaptionsAndDays)
{
    // An empty Said means that no fault is reported. The same day at both ends counts as a period
    // in order, so only a start that is truly later is told.
    const struct {
        const char *Name;
        TDateTime From;
        TDateTime Till; // 0: empty
        const char *Said;
    } cases[] = {
        {"reversed", EncodeDateTime(2024, 5, 10), EncodeDateTime(2024, 5, 1),
         "Период «Дата начала» – «Дата окончания» задан неверно: начало (10.05.2024) позже конца "
         "(01.05.2024).\n"
         "Исправьте период."},
        {"same day", EncodeDateTime(2024, 5, 1), EncodeDateTime(2024, 5, 1), ""},
        {"in order", EncodeDateTime(2024, 5, 1), EncodeDateTime(2024, 5, 10), ""},
        {"no end", EncodeDateTime(2024, 5, 10), 0, ""},
    };
    QByteArray text;
    TPacker input(&text);
    // All cases run in one dialog, and the last one decides what OK meets: a start on 10.05.2024
    // with no end. A reversed case put last would leave OK with a reversed period, so new cases
    // belong before "no end".
    ASSERT_TRUE(Ask(AllKinds, input, [&](TModalForm &dialog) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Name);
            Get<TcxDateEdit>(dialog, "datFROM_DATE")->SetDate(c.From);
            if (c.Till > 0)
                Get<TcxDateEdit>(dialog, "datTILL_DATE_NULL")->SetDate(c.Till);
            else
                Get<TcxDateEdit>(dialog, "datTILL_DATE_NULL")->SetText(QString());
            EXPECT_EQ(ReversedTriggerPeriod(dialog, *Parameters, AllKinds), QString::fromUtf8(c.Said));
        }
    }));
    EXPECT_EQ(Shown(input, Entry(3, ".Value")),
              "DateTime " + QString::number(EncodeDateTime(2024, 5, 10), 'f', 3));
    // Asking for the text does not show it: the reversed case was only queried, never sent with
    // OK, so no message box may have come up.
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(TriggerParameters, MoreThanAHundredParametersShowButOnlyAHundredAreWired)
{
    // Both tables are made by hand with a few fields, since the test needs more parameters than
    // the fixture's triggers have. That is also why WhenModal is used directly: Ask always passes
    // the fixture's own tables.
    TdxMemData triggers;
    triggers.CreateField("System_Trigger_ID", ftFloat);
    triggers.CreateField("System_Trigger", ftString, 30);
    triggers.Open();
    triggers.AppendRecord({1.0, QStringLiteral("Много файлов")});
    TdxMemData parameters;
    parameters.CreateField("System_Trigger_ID", ftFloat);
    parameters.CreateField("Parameter_Name", ftString, 30);
    parameters.CreateField("Parameter_Caption", ftString, 30);
    parameters.CreateField("Data_Type_ID", ftFloat);
    parameters.Open();
    for (int i = 1; i <= 105; ++i)
        parameters.AppendRecord({1.0, QStringLiteral("F%1").arg(i), QStringLiteral("Файл %1").arg(i), 8.0});
    QByteArray text;
    TPacker input(&text);
    const TAwaitedWindow dialog = WhenModal(
        "dialog of the trigger's parameters",
        [](TModalForm &dialog) {
            EXPECT_NE(dialog.FindComponent("bedF105"), nullptr);
            // The hundredth edit still gets its TParameterButtonEditInfo, the next one does not,
            // although its control exists. The check after the dialog shows that the values of
            // parameters past the limit are sent all the same.
            EXPECT_NE(dialog.FindComponent(ButtonEditInfoName("F100")), nullptr);
            EXPECT_EQ(dialog.FindComponent(ButtonEditInfoName("F101")), nullptr);
        },
        QStringLiteral("btnSave"));
    ASSERT_TRUE(InputTriggerParameters(triggers, parameters, input, 1));
    EXPECT_EQ(input.GetString(Entry(105, ".Name")), QStringLiteral("F105"));
}

// ---- lists that depend on other parameters ----

TEST_F(TriggerParameters, ListsFillAtOnceOrWhenAParameterTheyBindChanges)
{
    // Both texts have to equal the queries in the server's trigger data to the letter, because the
    // requests are picked out by comparing the whole SQL string.
    const QString branches = QStringLiteral("select BRANCH_ID id, NAME value from BRANCHES");
    const QString contracts =
        QStringLiteral("select CONTRACT_ID id, CONTRACT_NO value from CONTRACTS where "
                       "BRANCH_ID = :BRANCH_ID and NOTE = :note and URGENT = :urgent_bool");
    QByteArray text;
    TPacker input(&text);
    // The journal is not cleared in between, so the counts add up over the test: 1, 2 and 3 runs
    // of the contracts query after three changes.
    const auto sent = [this](const QString &sql) {
        QList<QJsonObject> runs;
        for (const QJsonObject &run : Requests("GetQueryResult"))
            if (JournalParameter(run, "SQL").toString() == sql)
                runs << run;
        return runs;
    };
    Ask(AllKinds, input, [&](TModalForm &dialog) {
        auto *branch = Get<TcxLookupComboBox>(dialog, "dleBRANCH_ID");
        auto *contract = Get<TcxLookupComboBox>(dialog, "dleCONTRACT_ID");
        // Tells a list without a data set (-1) from one that is there but empty (0). The dependent
        // list must have its data set from the start and simply hold no rows.
        const auto rows = [](TcxLookupComboBox *lookup) {
            TdxMemData *list =
                static_cast<TcxLookupComboBoxProperties *>(lookup->Properties())->ListDataSet();
            return list ? list->RecordCount() : -1;
        };
        EXPECT_EQ(sent(branches).size(), 1);
        EXPECT_EQ(rows(branch), 2);
        EXPECT_TRUE(sent(contracts).isEmpty());
        EXPECT_EQ(rows(contract), 0);

        // The request is expected as soon as the value is set, with no event loop in between. A
        // refill put off to a timer or a queued call would make the counts below fail.
        branch->SetEditValue(20);
        QList<QJsonObject> runs = sent(contracts);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(rows(contract), 2);
        // Every parameter of the trigger goes as a bind parameter.
        EXPECT_EQ(JournalParameter(runs[0], "Parameter12").toString(), "BRANCH_ID");
        EXPECT_EQ(JournalParameter(runs[0], "Parameter12Beg").toString(), "20");
        EXPECT_EQ(JournalParameter(runs[0], "Parameter12Type").toString(), "1");
        EXPECT_EQ(JournalParameter(runs[0], "Parameter12ParameterID").toString(), "13");
        EXPECT_EQ(JournalParameter(runs[0], "Parameter14").toString(), "USER_PWD");

        // The note and the yes/no box are bound too (names in any case);
        // the amount is not.
        dialog.FindComponent<TControl>("edtNOTE")->SetText(QStringLiteral("н"));
        EXPECT_EQ(sent(contracts).size(), 2);
        dialog.FindComponent<TcxCheckBox>("chkURGENT_BOOL")->setChecked(true);
        // The third run belongs to the yes/no box. URGENT_BOOL is the eighth parameter, so it is
        // bound as number 7, and its ticked state goes as 1.
        runs = sent(contracts);
        ASSERT_EQ(runs.size(), 3);
        EXPECT_EQ(JournalParameter(runs[2], "Parameter7Beg").toString(), "1");
        dialog.FindComponent<TcxCurrencyEdit>("curAMOUNT")->SetValue(5);
        EXPECT_EQ(sent(contracts).size(), 3);
    });
}

// ---- result files ----

TEST_F(TriggerParameters, ResultFilesGoIntoTheChosenFolderUnderTheirBaseNames)
{
    QTemporaryDir folder;
    // A file name is cut at both kinds of slash and only its last part is used: "..\\..\\win.txt"
    // becomes "win.txt" inside the folder. An entry is taken as a file only when its value is a
    // blob; the same entry with a string value is passed over.
    const struct {
        const char *File;
        bool Blob;
        const char *Written; // relative to the folder; null: nothing
    } cases[] = {
        {"отчёт.txt", true, "отчёт.txt"},     {"строка.txt", false, nullptr},    {"../x.txt", true, "x.txt"},
        {"..\\..\\win.txt", true, "win.txt"}, {"/etc/abs.txt", true, "abs.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        QByteArray text;
        TPacker reply(&text);
        reply.AddString("Parameter1.Name", "R");
        reply.AddString("Parameter1.FILE", QString::fromUtf8(c.File));
        if (c.Blob)
            reply.AddBlob("Parameter1.VALUE", "bytes");
        else
            reply.AddString("Parameter1.VALUE", "bytes");
        FPort.ClearCalls();
        // The folder is scripted only where one will be asked for. Without a file to keep, the
        // call must return true and open no dialog.
        if (c.Written)
            FPort.AnswerFileDialog({folder.path()});
        EXPECT_TRUE(SaveTriggerResultFiles(reply));
        // A reply without a file to keep asks for no folder.
        EXPECT_EQ(FPort.Calls(TUiCallKind::FileDialog).size(), c.Written ? 1 : 0);
        if (c.Written) {
            QFile file(QDir(folder.path()).filePath(QString::fromUtf8(c.Written)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "bytes");
        }
        // Only files of the chosen folder, none above it.
        EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("../x.txt")));
    }
    // All cases write into the same folder, so four files must be left: five cases less the one
    // whose value is a string.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);

    // A file that cannot be replaced stops the rest.
    QDir(folder.path()).mkdir(QStringLiteral("busy.txt"));
    QByteArray text;
    TPacker reply(&text);
    for (int n : {1, 2}) {
        reply.AddString(Entry(n, ".Name"), "R");
        reply.AddString(Entry(n, ".FILE"), n == 1 ? "busy.txt" : "later.txt");
        reply.AddBlob(Entry(n, ".VALUE"), "bytes");
    }
    FPort.ClearCalls();
    FPort.AnswerFileDialog({folder.path()});
    FPort.AnswerQuestion(QStringLiteral("Заменить"));
    EXPECT_FALSE(SaveTriggerResultFiles(reply));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Caption, GetLangTextFmt(QStringLiteral("file_is_busy_cant_upload"), 0,
                                                 {QDir(folder.path()).filePath(QStringLiteral("busy.txt"))}));
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("later.txt")));

    // No folder chosen: nothing is kept, and the run goes on.
    FPort.ClearCalls();
    reply.AddString(Entry(1, ".FILE"), "kept.txt");
    // Giving no folder is not a failure: the result is true here, unlike for the file that could
    // not be replaced.
    EXPECT_TRUE(SaveTriggerResultFiles(reply));
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("kept.txt")));
}

// The names of the files in the folder with what they hold, hidden ones too.
QStringList FolderContents(const QString &path)
{
    QStringList contents;
    const QDir folder(path);
    // Hidden entries and directories are listed as well, so whatever ends up in the folder by
    // mistake shows in the comparison. A directory cannot be opened as a file and reads as "?".
    for (const QString &name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(folder.filePath(name));
        contents << name + u'='
                        + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                          : QStringLiteral("?"));
    }
    // Sorting makes the result independent of the file system's order. Expected lists must be in
    // this order too: "итог (2).txt" comes before "итог.txt", as a blank sorts before a dot.
    contents.sort();
    return contents;
}

// A name that would land as a hidden file (a shell's profile, a key folder)
// is refused, and the person told; the others are still kept.
TEST_F(TriggerParameters, AResultFileNamedAsAHiddenOneIsRefusedAndSaid)
{
    // Each name fails on its last part after the cut at a slash or backslash: it begins with a
    // dot, or, as in "папка/", nothing is left. The directories in front make no difference, so
    // "сервер/.config" is refused like ".profile".
    for (const char *name : {".profile", "..\\.bashrc", "/home/u/.ssh", "сервер/.config", "..", "папка/"}) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        QByteArray text;
        TPacker reply(&text);
        reply.AddString(Entry(1, ".Name"), "R");
        reply.AddString(Entry(1, ".FILE"), QString::fromUtf8(name));
        reply.AddBlob(Entry(1, ".VALUE"), "bytes");
        reply.AddString(Entry(2, ".Name"), "S");
        reply.AddString(Entry(2, ".FILE"), "итог.txt");
        reply.AddBlob(Entry(2, ".VALUE"), "итог");
        FPort.ClearCalls();
        FPort.AnswerFileDialog({folder.path()});
        // A refused name does not make the call fail, nor does it stop the entries after it. There
        // is one message, and it quotes the name as the reply gave it, not the part left after the
        // cut.
        EXPECT_TRUE(SaveTriggerResultFiles(reply));
        EXPECT_EQ(FolderContents(folder.path()), QStringList{"итог.txt=итог"});
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(Boxes()[0].Text.contains(QString::fromUtf8(name))) << Boxes()[0].Text.toStdString();
    }
}

// The files of a run's reply from the server go into the chosen folder; one
// of a name the folder holds already is replaced, kept beside it under a new
// name or skipped, as the person answers; a hidden one is refused.
TEST_F(TriggerParameters, AResultFileNeverReplacesAFileUnasked)
{
    // Before and After use the "name=contents" form of FolderContents. With nothing scripted the
    // outcome is the same as keeping both, so Enter never loses the old file. In the fourth case
    // number 2 is taken and the new file gets 3. In the last the folder is empty and no question
    // is asked.
    const struct {
        std::optional<QString> Answer; // nullopt: nothing scripted, as Enter
        QStringList Before;
        QStringList After;
    } cases[] = {
        {QStringLiteral("Заменить"), {"итог.txt=прежний"}, {"итог.txt=новый итог"}},
        {QStringLiteral("Оставить оба"),
         {"итог.txt=прежний"},
         {"итог (2).txt=новый итог", "итог.txt=прежний"}},
        {std::nullopt, {"итог.txt=прежний"}, {"итог (2).txt=новый итог", "итог.txt=прежний"}},
        {QStringLiteral("Оставить оба"),
         {"итог.txt=прежний", "итог (2).txt=второй"},
         {"итог (2).txt=второй", "итог (3).txt=новый итог", "итог.txt=прежний"}},
        {QStringLiteral("Пропустить"), {"итог.txt=прежний"}, {"итог.txt=прежний"}},
        {std::nullopt, {}, {"итог.txt=новый итог"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.Answer.value_or("(Enter)") + u' ' + c.Before.join(u',')).toStdString());
        QTemporaryDir folder;
        // Split at the first equals sign only; whatever follows, further equals signs included, is
        // the content of the file.
        for (const QString &entry : c.Before) {
            QFile file(QDir(folder.path()).filePath(entry.section(u'=', 0, 0)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(entry.section(u'=', 1).toUtf8());
        }
        TParameterButtonEditInfo runner(&Main, 0, Agents);
        QByteArray requestText;
        TPacker request(&requestText);
        // With AutoUpdate off the entries are gathered without rewriting the text each time. The
        // result of GetPacket is dropped because it is called for its effect on requestText, which
        // the run reads next, so it has to stay between the last entry and ExecuteTriggers.
        request.AutoUpdate = false;
        request.AddDouble("CallButtonTriggerID", 9220);
        request.AddDouble("Call_On_Table_ID", Agents);
        request.AddDouble("CALL_SYSTEM_TRIGGER_TYPE_ID", 12);
        request.GetPacket();
        QByteArray replyText;
        ASSERT_TRUE(runner.ExecuteTriggers(requestText, replyText));
        TPacker reply(&replyText);
        FPort.ClearCalls();
        FPort.AnswerFileDialog({folder.path()});
        if (c.Answer)
            FPort.AnswerQuestion(c.Answer);
        const bool asked = !c.Before.isEmpty();
        EXPECT_TRUE(SaveTriggerResultFiles(reply));
        // Every scripted answer must have been used. An answer left over would mean that the
        // folder or the question was never asked for.
        EXPECT_FALSE(FPort.HasPendingAnswers());
        EXPECT_EQ(FolderContents(folder.path()), c.After);
        const QList<TUiCall> questions = FPort.Calls(TUiCallKind::Question);
        ASSERT_EQ(questions.size(), asked ? 1 : 0);
        if (asked) {
            EXPECT_TRUE(questions[0].Text.contains(QStringLiteral("итог.txt")));
            // For a question, the recorded Answer lists the buttons offered, in their order, and
            // not the one that was chosen.
            EXPECT_EQ(questions[0].Answer, (QStringList{"Заменить", "Оставить оба", "Пропустить"}));
        }
        // The server's reply also holds a file named ".profile". It is refused in every case, so
        // one message is due even where nothing had to be asked.
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(Boxes()[0].Text.contains(QStringLiteral(".profile")));
    }
}

// ---- trigger menus ----

TEST_F(TriggerParameters, TriggerMenusOfferTheTablesMenuTriggers)
{
    auto *form = new TForm(Work);
    auto *agent = new TcxButtonEdit(form);
    agent->SetName(QStringLiteral("bdtAGENT_ID"));
    agent->SetParent(form);
    auto *client = new TcxButtonEdit(form);
    client->SetName(QStringLiteral("bdtCLIENT_ID"));
    client->SetParent(form);
    auto cell = std::make_shared<double>(7);

    // The names are made from the edit and the trigger: "Menu" plus the edit's name, and
    // "MenuItem" plus the trigger's id. Scripted answers pick an item by this name. The shared
    // cell is where a chosen trigger puts the key of its record.
    TPopupMenu *menu = CreateTriggerMenu(agent, Agents, cell);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Name(), QStringLiteral("MenubdtAGENT_ID"));
    ASSERT_EQ(menu->Items().Count(), 2);
    EXPECT_EQ(menu->Items().Items(0)->Name(), QStringLiteral("MenuItem9210"));
    EXPECT_EQ(menu->Items().Items(0)->Caption(), QStringLiteral("Агент по коду"));
    EXPECT_EQ(menu->Items().Items(1)->Name(), QStringLiteral("MenuItem9211"));

    // Shown through an edit's object: a table without menu triggers offers
    // only to cancel; a menu once built is reused as it is.
    TParameterButtonEditInfo clients(form, 2, Clients);
    clients.ShowLinkMenu(client);
    TParameterButtonEditInfo agents(form, 3, Agents);
    agents.ShowLinkMenu(agent);
    // The first menu was built by ShowLinkMenu itself and has the item to cancel. The second was
    // built above by CreateTriggerMenu, which adds none, and showing it does not add one either.
    EXPECT_EQ(Popups(), (QStringList{"Отмена", "Агент по коду|Агент не найден"}));
    auto *other = new TcxButtonEdit(form);
    other->SetName(QStringLiteral("bdtOTHER_ID"));
    EXPECT_EQ(CreateTriggerMenu(other, 12345, nullptr)->Items().Count(), 0) << "a table not described";

    // A trigger that hands back no record changes nothing.
    agent->SetText(QStringLiteral("набрано"));
    FPort.AnswerPopupMenu(QStringLiteral("MenuItem9211"));
    agents.ShowLinkMenu(agent);
    // The cell starts at 7 and the edit with a text, so a run that reset them to 0 or to nothing
    // would be noticed as well as one that filled them.
    EXPECT_EQ(*cell, 7);
    EXPECT_EQ(agent->Text(), QStringLiteral("набрано"));
    EXPECT_FALSE(agent->Properties()->ReadOnly());
}

// The menu result of the run fills the key cell and the edit.
TEST_F(TriggerParameters, AMenuTriggersRecordFillsTheKeyCellAndTheEdit)
{
    auto *form = new TForm(Work);
    auto *agent = new TcxButtonEdit(form);
    agent->SetName(QStringLiteral("bdtAGENT_ID"));
    agent->SetParent(form);
    auto cell = std::make_shared<double>(0);
    CreateTriggerMenu(agent, Agents, cell);
    TParameterButtonEditInfo agents(form, 3, Agents);
    FPort.AnswerPopupMenu(QStringLiteral("MenuItem9210"));
    agents.ShowLinkMenu(agent);
    const QList<QJsonObject> runs = Requests("ExecInputCheckingTriggers");
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(JournalParameter(runs[0], "CallButtonTriggerID").toString(), "9210");
    // Both values come from the record in the server's reply. The edit turns read-only with them,
    // so the text of a chosen record cannot be typed over while the key stays behind.
    EXPECT_EQ(*cell, 42);
    EXPECT_EQ(agent->Text(), QStringLiteral("Агент из меню"));
    EXPECT_TRUE(agent->Properties()->ReadOnly());
}

// A menu trigger whose run fails changes nothing.
TEST_F(TriggerParameters, AFailedMenuTriggerRunChangesNothing)
{
    auto *form = new TForm(Work);
    auto *agent = new TcxButtonEdit(form);
    agent->SetName(QStringLiteral("bdtAGENT_ID"));
    agent->SetParent(form);
    agent->SetText(QStringLiteral("набрано"));
    auto cell = std::make_shared<double>(3);
    CreateTriggerMenu(agent, Agents, cell);
    TParameterButtonEditInfo agents(form, 3, Agents);
    // Set only after the menu has been built, so that the error meets the run of the trigger and
    // not the preparation.
    Fault("DynoformsIce", "ExecInputCheckingTriggers", "BaseException", 1);
    FPort.AnswerPopupMenu(QStringLiteral("MenuItem9210"));
    EXPECT_NO_THROW(agents.ShowLinkMenu(agent));
    // Shows that the run really reached the server. Without this, an item that did nothing at all
    // would pass the checks below just as well.
    EXPECT_EQ(Requests("ExecInputCheckingTriggers").size(), 1);
    EXPECT_EQ(*cell, 3);
    EXPECT_EQ(agent->Text(), QStringLiteral("набрано"));
}

// A record form's link edit offers the linked table's menu triggers before
// its own items.
TEST_F(TriggerParameters, ARecordFormsAddMenuOffersTheLinkedTablesMenuTriggers)
{
    TMinderHandle minder = NewMinder();
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = 30;
    open.Container = Work;
    open.DataModule = &Module;
    open.StyleSheet = Module.MainGridStyleScheet;
    open.FormColors = Module.FormColors();
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
    TForm *contract = nullptr;
    // The form is not handed back by OpenTable, so it is found by name among the children of the
    // container. Its own engine is then a component of that form, separate from the handle that
    // opened it.
    for (QObject *child : Work->children())
        if (auto *form = qobject_cast<TForm *>(child); form && form->Name() == u"frmCONTRACTS0")
            contract = form;
    ASSERT_NE(contract, nullptr);
    auto *engine = contract->FindComponent<TMinder>(QStringLiteral("Minder"));
    auto *agent = contract->FindComponent<TcxButtonEdit>(QStringLiteral("bdtAGENT_ID"));
    auto *client = contract->FindComponent<TcxButtonEdit>(QStringLiteral("bdtCLIENT_ID"));
    ASSERT_TRUE(engine && agent && client);
    engine->ForTests().ShowLinkAddMenu(agent);
    engine->ForTests().ShowLinkAddMenu(client);
    // Here the linked table's triggers come first and the form's own items after them. CLIENTS has
    // no menu triggers, so only the form's two items remain.
    EXPECT_EQ(Popups(), (QStringList{"Агент по коду|Агент не найден|Добавить|Отмена", "Добавить|Отмена"}));
}

// ---- file and link edits of the dialog ----

TEST_F(TriggerParameters, TheFileEditTakesFilesUpToItsLimitAndOpensOnlyAPickedOne)
{
    QTemporaryDir folder;
    const auto make = [&](const char *name, qint64 size) {
        QFile file(folder.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the size counts, so the file is stretched to it without writing anything. The two
        // sizes lie on either side of the 5,000,000 bytes allowed.
        file.resize(size);
        return file.fileName();
    };
    const QString big = make("big.bin", 6'000'000);
    const QString small = make("small.bin", 1'000'000);
    QByteArray text;
    TPacker input(&text);
    ASSERT_TRUE(Ask(AllKinds, input, [&](TModalForm &dialog) {
        auto *scan = Get<TcxButtonEdit>(dialog, "bedSCAN");
        auto *info = Get<TParameterButtonEditInfo>(dialog, ButtonEditInfoName("SCAN"));
        ASSERT_TRUE(scan && info && info->KeyCell);
        // For a file edit the cell holds the largest size allowed, not the key of a record as it
        // does for a link edit.
        EXPECT_EQ(*info->KeyCell, 5000000);

        // From here the counts of boxes, menus and opened files add up over the steps below, so
        // their order matters.
        FPort.ClearCalls();
        scan->SetText(QStringLiteral("прежний.pdf"));
        FPort.AnswerFileDialog({big});
        scan->ClickButton(0);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Text, GetLangText(QStringLiteral("max_size_exceed"), 0));
        EXPECT_EQ(Boxes()[0].Caption, GetLangText(QStringLiteral("limitation"), 0));
        EXPECT_EQ(Boxes()[0].Flags & MB_ICONERROR, MB_ICONERROR);
        EXPECT_EQ(scan->Text(), QStringLiteral("прежний.pdf"));

        // A name that came from elsewhere is a stored file: its menu, no
        // desktop.
        info->FileButtonClick(scan, 1);
        EXPECT_TRUE(FPort.Calls(TUiCallKind::ShellOpen).isEmpty());
        EXPECT_EQ(FPort.Calls(TUiCallKind::PopupMenu).size(), 1);

        FPort.AnswerFileDialog({small});
        scan->ClickButton(0);
        EXPECT_EQ(scan->Text(), small);
        info->FileButtonClick(scan, 1);
        ASSERT_EQ(FPort.Calls(TUiCallKind::ShellOpen).size(), 1);
        EXPECT_EQ(FPort.Calls(TUiCallKind::ShellOpen)[0].Text, small);

        scan->SetText(QString());
        info->FileButtonClick(scan, 1);
        // With the edit empty there is nothing to open, and a beep is the only reaction. The path
        // is then put back as text and its contents are still sent: the pick is remembered by
        // path, not by what the edit last held.
        EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), 1);
        scan->SetText(small);
    }));
    EXPECT_EQ(input.GetBlob(Entry(9, ".Value")).size(), 1'000'000);
}

// Only a file picked with the edit's button in this session goes with the
// run: a path typed or pasted into the edit is never read.
TEST_F(TriggerParameters, TheFileEditSendsOnlyAFilePickedWithItsButton)
{
    QTemporaryDir folder;
    const auto make = [&](const char *name, const char *bytes) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when the local object goes out of scope, so the bytes are on disk
        // before the path is used.
        file.write(bytes);
        return file.fileName();
    };
    const QString picked = make("выбранный.txt", "выбранный");
    const QString typed = make("набранный.txt", "набранный");
    // The typed file exists and can be read, so an empty blob can only come from its not having
    // been picked. In the second case a pick was made, but for another path, which does not carry
    // over to the one in the edit at OK.
    const struct {
        const char *Name;
        bool Pick;
        QString Text; // what the edit holds at OK
        QString Sent;
    } cases[] = {
        {"typed", false, typed, "Blob (empty)"},
        {"picked, then another typed", true, typed, "Blob (empty)"},
        {"picked", true, picked, "Blob выбранный"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts without any earlier pick, so the order of the cases does not affect
        // what is sent.
        ForgetPickedFiles();
        QByteArray text;
        TPacker input(&text);
        ASSERT_TRUE(Ask(AllKinds, input, [&](TModalForm &dialog) {
            auto *scan = Get<TcxButtonEdit>(dialog, "bedSCAN");
            ASSERT_NE(scan, nullptr);
            if (c.Pick) {
                FPort.AnswerFileDialog({picked});
                scan->ClickButton(0);
                EXPECT_EQ(scan->Text(), picked);
            }
            scan->SetText(c.Text);
        }));
        EXPECT_EQ(Shown(input, Entry(9, ".Value")), c.Sent);
        // The name is sent as it stands in the edit even when the contents are held back.
        EXPECT_EQ(input.GetString(Entry(9, ".File")), c.Text);
    }
}

// A failure while the quick search shows its popup or its menu leaves the
// dialog open and writes a line in the log, whatever was raised.
TEST_F(TriggerParameters, AFailingQuickSearchWritesALogLine)
{
    // The second case throws an int, which no handler for std::exception catches; only a catch-all
    // does. Both must be caught within the key handler, or they would pass through the event code.
    const struct {
        const char *Name;
        std::function<void()> Raise;
    } cases[] = {
        {"an error", [] { throw std::runtime_error("меню сломано"); }},
        {"anything else", [] { throw 42; }},
    };
    QByteArray text;
    TPacker input(&text);
    Ask(
        AllKinds, input,
        [&](TModalForm &dialog) {
            auto *client = Get<TcxButtonEdit>(dialog, "bdtCLIENT_ID");
            auto *menu = dialog.FindComponent<TPopupMenu>(QStringLiteral("MenubdtCLIENT_ID"));
            ASSERT_TRUE(client && menu);
            for (const auto &c : cases) {
                SCOPED_TRACE(c.Name);
                // A text without a match makes the search show the edit's menu, so raising in
                // OnPopup hits just that step. The handler stays on the menu after the loop; what
                // it refers to is an element of the table, which outlives the dialog.
                menu->OnPopup = [&c](TComponent *) { c.Raise(); };
                client->SetText(QStringLiteral("Нет такого"));
                // Started anew in each round just before the key, so that exactly one line per
                // failure can be asked for.
                TLogCapture log;
                std::uint16_t key = VK_SPACE;
                EXPECT_NO_THROW(client->OnKeyDown(client, key, ssCtrl));
                EXPECT_EQ(log.Matching({"Err||TParameterButtonEditInfo"}).size(), 1)
                    << log.Lines().join(u'\n').toStdString();
                EXPECT_TRUE(dialog.isVisible());
            }
        },
        false);
}

TEST_F(TriggerParameters, QuickSearchInALinkEditPicksClearsAndKeepsItsKey)
{
    QByteArray text;
    TPacker input(&text);
    // Kept outside the dialog's work, because the key is compared once more with the packet after
    // the dialog has closed.
    double picked = 0;
    ASSERT_TRUE(Ask(AllKinds, input, [&](TModalForm &dialog) {
        auto *client = Get<TcxButtonEdit>(dialog, "bdtCLIENT_ID");
        auto *info = Get<TParameterButtonEditInfo>(dialog, ButtonEditInfoName("CLIENT_ID"));
        ASSERT_TRUE(client && info);
        EXPECT_FALSE(client->Properties()->HideCursor());

        // One letter goes with a blank, which goes again with the popup.
        client->SetText(QStringLiteral("в"));
        std::uint16_t key = VK_SPACE;
        client->OnKeyDown(client, key, ssCtrl);
        const QList<QJsonObject> searches = Requests("GetQuickSearchResult");
        ASSERT_EQ(searches.size(), 1);
        EXPECT_EQ(JournalParameter(searches[0], "Search_String").toString(), QStringLiteral("в "));
        EXPECT_EQ(JournalParameter(searches[0], "USE_HISTORY").toString(), "0");
        TForm *popup = info->QuickSearchPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_GE(popup->Width(), 400);
        auto *grid = popup->FindComponent<TcxGrid>(QStringLiteral("grdFindedValues"));
        ASSERT_NE(grid, nullptr);
        auto *view = dynamic_cast<TcxGridDBTableView *>(grid->Views(0));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Name(), QStringLiteral("viwFindedValues"));
        TdxMemData *rows = view->DataController().DataSet();
        ASSERT_FALSE(rows->IsEmpty());
        bool more = false;
        for (TComponent *component : popup->Components())
            if (auto *button = dynamic_cast<TcxButton *>(component))
                more = more || button->Caption() == QStringLiteral("Дополнительные действия");
        EXPECT_TRUE(more);

        // Nothing chosen yet: nothing to open.
        info->LinkButtonClick(client, 1);
        EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), 1);

        // Escape: no record.
        key = VK_ESCAPE;
        view->OnKeyDown(view, key, 0);
        // The popup's closing is finished in the event loop, so the events are run before the
        // results are checked. The key set to 0 tells the caller that it has been dealt with.
        QApplication::processEvents();
        EXPECT_EQ(key, 0);
        EXPECT_EQ(*info->KeyCell, 0);
        EXPECT_TRUE(client->Text().isEmpty());

        // Enter: the row's record, shown by its preview.
        client->SetText(QStringLiteral("в"));
        key = VK_SPACE;
        client->OnKeyDown(client, key, ssCtrl);
        // The second search has its own popup, so the popup, the view and the rows are fetched
        // again; the pointers from the first search must not be used any more.
        popup = info->QuickSearchPopup();
        ASSERT_NE(popup, nullptr);
        view = dynamic_cast<TcxGridDBTableView *>(
            popup->FindComponent<TcxGrid>(QStringLiteral("grdFindedValues"))->Views(0));
        rows = view->DataController().DataSet();
        // Key and name are copied before Enter is sent, because the popup goes away with it and
        // the rows can no longer be read.
        picked = rows->FieldByName(u"client_id").AsFloat();
        const QString name = rows->FieldByName(u"NAME").AsString();
        key = VK_RETURN;
        view->OnKeyDown(view, key, 0);
        QApplication::processEvents();
        EXPECT_EQ(*info->KeyCell, picked);
        EXPECT_TRUE(client->Text().contains(name)) << client->Text().toStdString();
        EXPECT_FALSE(client->Text().endsWith(u' '));
        EXPECT_TRUE(client->Properties()->ReadOnly());
        EXPECT_EQ(info->QuickSearchPopup(), nullptr);

        // Delete empties the edit; the chosen key stays.
        key = VK_DELETE;
        client->OnKeyDown(client, key, 0);
        EXPECT_TRUE(client->Text().isEmpty());
        EXPECT_FALSE(client->Properties()->ReadOnly());
        EXPECT_EQ(*info->KeyCell, picked);
    }));
    // 0 is what an edit without a choice sends, so the comparison below would prove nothing if the
    // picked key were 0.
    ASSERT_GT(picked, 0);
    EXPECT_EQ(input.GetDouble(Entry(11, ".Value")), picked);
}

TEST_F(TriggerParameters, NoMatchOffersTheTriggerMenuAndMoreActionsTooExceptInShortBooks)
{
    QByteArray text;
    TPacker input(&text);
    Ask(
        AllKinds, input,
        [&](TModalForm &dialog) {
            auto *client = Get<TcxButtonEdit>(dialog, "bdtCLIENT_ID");
            auto *agent = Get<TcxButtonEdit>(dialog, "bdtAGENT_ID");
            ASSERT_TRUE(client && agent);
            client->SetText(QStringLiteral("Нет такого"));
            std::uint16_t key = VK_SPACE;
            client->OnKeyDown(client, key, ssCtrl);
            // AGENTS is a short reference book: chosen from its list.
            agent->SetText(QStringLiteral("Нет такого"));
            key = VK_SPACE;
            agent->OnKeyDown(agent, key, ssCtrl);
            // The dialog built the edits' menus as it opened: CLIENTS has no menu
            // triggers.
            EXPECT_EQ(Popups(), QStringList{QString()});
            dialog.FindComponent<TParameterButtonEditInfo>(ButtonEditInfoName("AGENT_ID"))
                ->ShowMoreActions(nullptr);
            EXPECT_EQ(Popups(), (QStringList{QString(), "Агент по коду|Агент не найден"}));
        },
        false);
}

TEST_F(TriggerParameters, CtrlEnterOpensTheListWindowByLinkKind)
{
    QByteArray text;
    TPacker input(&text);
    QStringList windows;
    Ask(
        AllKinds, input,
        [&](TModalForm &dialog) {
            const auto press = [&](TcxButtonEdit *edit) {
                // No button is passed, so the work itself ends the list window with mrCancel. The
                // name is noted first, which lets the number of windows opened be counted across
                // all the key presses.
                const TAwaitedWindow list =
                    WhenModal("list window of agents", [&windows](TModalForm &window) {
                        windows << window.Name();
                        window.SetModalResult(mrCancel);
                    });
                std::uint16_t key = VK_RETURN;
                edit->OnKeyDown(edit, key, ssCtrl);
                EXPECT_EQ(key, 0);
            };
            auto *agent = Get<TcxButtonEdit>(dialog, "bdtAGENT_ID");
            ASSERT_NE(agent, nullptr);
            press(agent);
            EXPECT_EQ(windows.size(), 1);
            // Kinds 4 and 5 choose from a drop-down: the key does nothing.
            for (int kind : {4, 5}) {
                auto *other = new TcxButtonEdit(&dialog);
                other->SetParent(&dialog);
                // These edits are not made by the dialog, so the key cell and the key handler are
                // attached by hand. The info object has the dialog as its owner and is not deleted
                // here.
                auto *info = new TParameterButtonEditInfo(&dialog, kind, Agents);
                info->KeyCell = std::make_shared<double>(0);
                other->OnKeyDown = [info](TComponent *sender, std::uint16_t &key, TShiftState shift) {
                    info->EditKeyDown(sender, key, shift);
                };
                std::uint16_t key = VK_RETURN;
                other->OnKeyDown(other, key, ssAlt);
                EXPECT_EQ(key, 0);
            }
            // Gives a window whose opening was put off the chance to appear before it is counted.
            // The count must still be the one from the agent's edit, although the key was taken in
            // each case.
            QApplication::processEvents();
            EXPECT_EQ(windows.size(), 1);
        },
        false);
}

TEST_F(TriggerParameters, APictureOfADialogOfEveryKind)
{
    QByteArray text;
    TPacker input(&text);
    Ask(
        AllKinds, input,
        [&](TModalForm &dialog) {
            dialog.FindComponent<TControl>("edtNOTE")->SetText(QStringLiteral("Записка"));
            dialog.FindComponent<TControl>("edtUSER_PWD")->SetText(QStringLiteral("секрет"));
            // A few rounds of events let layout and painting settle before the picture is taken.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            const QString file =
                QDir(TestOutputFolder()).filePath(QStringLiteral("trigger-parameters-dialog.png"));
            EXPECT_TRUE(dialog.grab().save(file));
            EXPECT_FALSE(QImage(file).isNull());
            // A message box that came up while the dialog was opened or filled is reported with
            // its text, so the cause can be read from the test's output.
            for (const TUiCall &call : Boxes())
                ADD_FAILURE() << call.Text.toStdString();
            // Every value shows whole and every control can be reached.
            QStringList faults;
            CheckWindowGeometry(&dialog, dialog.Name(), faults);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
            // The prefix tells the kind of control: bed for a file, bdt for a link with a search,
            // dle for a drop-down list. STAMP_TIME appears twice because its day and its time have
            // an edit each.
            for (const char *name :
                 {"edtNOTE", "memCOMMENT", "datFROM_DATE", "datSTAMP_TIME", "dtiSTAMP_TIME", "spnCOPIES",
                  "curAMOUNT", "chkURGENT_BOOL", "bedSCAN", "dleOFFICE_ID", "bdtCLIENT_ID", "bdtAGENT_ID",
                  "dleBRANCH_ID", "dleCONTRACT_ID", "edtUSER_PWD"})
                EXPECT_NE(dialog.FindComponent(QLatin1String(name)), nullptr) << name;
        },
        false);
}

} // namespace
} // namespace vorn::test

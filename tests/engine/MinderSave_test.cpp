// Saving a record over Ice against the test server: the save request as
// the server reads it (held to golden files), the key the server gives, the
// list row that shows the record, the reference-book road, a work-only
// child's record carried by its parent's save, a picked file, refusals that
// send nothing and failures that keep what was typed.
#include "EngineGolden.h"
#include "Minder.h"
#include "RecordFormTest.h"

#include "ChangesTracer.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DynoformsFixtures.h"
#include "Grid.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LoadedModuleTest.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "SecurityErrors.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "TimeZones.h"
#include "Typing.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSpontaneKeyEvent>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>

namespace vorn::test {
namespace {

constexpr double Clients = 10;
constexpr double Risks = 40;
constexpr double Claims = 120;
// User 24 may view, create and edit clients, regions, contract risks and
// claims (role 24).
constexpr double Editor = 24;

QString Today()
{
    return QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

// A packet as the server read it: its parameters sorted by name with type
// and value, then its tables row by row; a blob holding a packet (the
// records of table 99) is shown as that packet, indented. Temporary keys
// and the minder identities read as names in order of appearance.
void DumpPacket(QByteArray text, const QString &indent, QStringList &lines)
{
    TPacker packet(&text);
    QStringList parameters;
    std::set<int> tables;
    static const QRegularExpression tablePart(QStringLiteral("^TABLE(\\d+)\\.(DATA|STRUCT|FOCUSEDROW)$"));
    for (int i = 0; i < packet.Count(); ++i) {
        const TPackerParameter parameter = *packet.ParameterAt(i);
        if (const QRegularExpressionMatch match = tablePart.match(parameter.Name); match.hasMatch()) {
            tables.insert(match.captured(1).toInt());
            continue;
        }
        QString value = parameter.Type == ptBlob || !parameter.Data.isEmpty()
                            ? QStringLiteral("bytes ") + QString::fromUtf8(parameter.Bytes())
                            : parameter.Value;
        // Defaults of today's date and time read the same every day.
        if (parameter.Type == ptDateTime && value.section(u'.', 0, 0) == Today())
            value = QStringLiteral("today");
        parameters << indent + parameter.Name + u' ' + TPacker::TypeToName(parameter.Type) + u' ' + value;
    }
    parameters.sort();
    lines << parameters;
    for (int number : tables) {
        TdxMemData table;
        PacketToMemoryData(packet, table, number);
        QStringList columns;
        for (int i = 0; i < table.FieldCount(); ++i)
            if (&table.Fields(i) != table.RecIdField())
                columns << table.Fields(i).FieldName();
        lines << indent + QStringLiteral("table %1: %2").arg(number).arg(columns.join(u' '));
        for (int row = 0; row < table.RowCount(); ++row) {
            QStringList values;
            QList<QByteArray> packets;
            for (int i = 0; i < table.FieldCount(); ++i) {
                const TField &field = table.Fields(i);
                if (&field == table.RecIdField())
                    continue;
                if (field.FieldName() == u"AddedByMinder") {
                    values << QStringLiteral("minder");
                } else if (field.IsBlob()) {
                    packets << table.RowValue(row, field).toByteArray();
                    values << QStringLiteral("(packet)");
                } else {
                    values << (table.RowIsNull(row, field) ? QStringLiteral("null")
                                                           : table.RowText(row, field));
                }
            }
            lines << indent + QStringLiteral("  ") + values.join(QStringLiteral(" | "));
            for (const QByteArray &inner : packets)
                DumpPacket(inner, indent + QStringLiteral("    "), lines);
        }
    }
}

QString RequestDump(const QJsonObject &entry)
{
    QStringList lines;
    DumpPacket(entry["packet"].toString().toUtf8(), QString(), lines);
    return NameTemporaryIds(lines.join(u'\n') + u'\n');
}

class SaveRecord : public TRecordFormTest {
protected:
    SaveRecord() { Setup.FramesPanel = true; }
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        ForgetPickedFiles();
        LogOnAs(Editor);
    }
    void TearDown() override
    {
        ForgetPickedFiles();
        TRecordFormTest::TearDown();
    }

    TForm *ShowList(const QString &table)
    {
        TMinderHandle minder = NewMinder();
        minder->ShowDirectory(ShellList(table));
        return FormNamed(QStringLiteral("frm") + table);
    }
    // Only a form still shown counts: one closed by a save may not be gone yet.
    TForm *FormNamed(const QString &name) const
    {
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child); form && form->Name() == name && form->isVisible())
                return form;
        return nullptr;
    }
    static TMinder *MinderOf(TForm *form) { return dynamic_cast<TMinder *>(FindMinder(form)); }
    static TdxMemData *ListRows(TForm *window, const QString &table)
    {
        auto *grid = window->FindComponent<TcxGrid>(QStringLiteral("grd") + table);
        if (!grid)
            grid = window->FindComponent<TcxGrid>(QStringLiteral("grdMain"));
        return grid ? grid->ActiveView()->DataController().DataSet() : nullptr;
    }
    static void Type(TForm *form, const char *editor, const QString &text)
    {
        auto *edit = form->FindComponent<TControl>(QLatin1String(editor));
        ASSERT_NE(edit, nullptr) << editor;
        edit->SetText(text);
    }
    static QString Text(TForm *form, const char *editor)
    {
        auto *edit = form->FindComponent<TControl>(QLatin1String(editor));
        return edit ? edit->Text() : QStringLiteral("(none)");
    }
    static void ClickSave(TForm *form) { form->FindComponent<TcxButton>(QStringLiteral("btnSave"))->Click(); }
    // The client's row as the server keeps it, read as the next search does.
    QString ServerName(double key)
    {
        TdxMemData rows;
        ServerRows(Clients, "client_id", key, rows);
        return rows.IsEmpty() ? QString() : rows.FieldByName(u"NAME").AsString();
    }
};

// A new client from the list: every field goes (mode 0), the server's key
// becomes the form's, the list shows the new row, the form closes.
TEST_F(SaveRecord, ANewRecordIsSentWholeAndTakesTheServersKey)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    window->FindComponent<TcxButton>("btnNew")->Click();
    QPointer<TForm> form = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    TMinder *minder = MinderOf(form);
    Type(form, "edtNAME", QStringLiteral("Новиков Никита"));
    FServer.ClearJournal();
    ClickSave(form);

    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Messages().join('\n').toStdString();
    ExpectGolden(QStringLiteral("save_new_record"), RequestDump(saves[0]));
    EXPECT_GT(minder->ForTests().Record().RecordKey, 500000) << "the key the server gave";
    const double key = minder->ForTests().Record().RecordKey;
    EXPECT_FALSE(form->isVisible()) << "saved and closed";
    TdxMemData *rows = ListRows(window, "CLIENTS");
    ASSERT_TRUE(rows->Locate("client_id", key));
    EXPECT_EQ(rows->FieldByName(u"NAME").AsString(), "Новиков Никита");
    EXPECT_EQ(ServerName(key), "Новиков Никита");
    EXPECT_TRUE(Messages().isEmpty());
}

// A stored client opened from the list: only the changed field goes (mode
// 3), the list row shows it; a second save of a form kept open sends the
// next change only, under the same key.
TEST_F(SaveRecord, AStoredRecordSendsItsChangesAndItsListRowShowsThem)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    TdxMemData *rows = ListRows(window, "CLIENTS");
    ASSERT_TRUE(rows->Locate("client_id", 2));
    window->FindComponent<TcxButton>("btnEdit")->Click();
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    TMinder *minder = MinderOf(form);
    Type(form, "edtNAME", QStringLiteral("Петров Пётр Петрович"));
    FServer.ClearJournal();
    // Kept open: the form is registered again and traced anew.
    minder->ForTests().Operation().CloseAfterSave = false;
    ASSERT_TRUE(minder->Save());

    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    ExpectGolden(QStringLiteral("save_stored_record"), RequestDump(saves[0]));
    ASSERT_TRUE(rows->Locate("client_id", 2));
    EXPECT_EQ(rows->FieldByName(u"NAME").AsString(), "Петров Пётр Петрович");
    EXPECT_EQ(ServerName(2), "Петров Пётр Петрович");
    EXPECT_EQ(minder->ForTests().Record().RecordKey, 2);
    EXPECT_FALSE(minder->ChangedMark());
    EXPECT_TRUE(minder->ForTests().Helpers().Tracer->Tracing());
    EXPECT_EQ(minder->ForTests().Helpers().Tracer->RecordID(), 2);
    ASSERT_NE(Bar->ActiveEntry(), nullptr);
    EXPECT_EQ(Bar->ActiveEntry()->Form, form);
    EXPECT_EQ(Bar->ActiveEntry()->RecordID, 2);

    FServer.ClearJournal();
    Type(form, "datBIRTH_DATE", QStringLiteral("16.06.1975"));
    ASSERT_TRUE(minder->Save());
    const QList<QJsonObject> again = Requests("SetTableRecords");
    ASSERT_EQ(again.size(), 1);
    EXPECT_TRUE(JournalParameter(again[0], "NAME").isNull()) << "saved before: not sent again";
    EXPECT_FALSE(JournalParameter(again[0], "BIRTH_DATE").isNull());
}

// A reference book goes to the reference-book service with its
// Directory_ID; a server's message of a reference book is never shown.
TEST_F(SaveRecord, AReferenceBookIsSavedThroughItsService)
{
    Open(20, 2);
    TForm *form = FormNamed(QStringLiteral("frmREGIONS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    Type(form, "edtREGION_NAME", QStringLiteral("Северный"));
    FServer.ClearJournal();
    ASSERT_TRUE(MinderOf(form)->Save());
    EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
    const QList<QJsonObject> saves = Requests("SetDirectoryItems");
    ASSERT_EQ(saves.size(), 1);
    ExpectGolden(QStringLiteral("save_reference_book"), RequestDump(saves[0]));
}

// A work-only child form keeps its record in the family's record data set
// and sends nothing; the parent's save carries it as table 99.
TEST_F(SaveRecord, AWorkOnlyChildRidesWithItsParentsSave)
{
    Open(Clients, 0);
    TForm *parentForm = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(parentForm, nullptr) << Messages().join('\n').toStdString();
    TMinder *parent = MinderOf(parentForm);
    ASSERT_TRUE(parent->ForTests().Record().OwnsRecordDataSet);
    Type(parentForm, "edtNAME", QStringLiteral("Орлов Олег"));

    auto *child = new TMinder(parent, parent->SharedEnvironment());
    TOpenTableArgs args;
    args.SelectorOption = true;
    args.TableID = Risks;
    args.Container = Work;
    args.DataModule = &Module;
    args.ParentDataSet = parent->ForTests().Record().DynamicDataSet;
    args.ChildRecordMode = true;
    args.KeepSavedRecord = true;
    child->OpenTable(args);
    ASSERT_NE(child->Form, nullptr) << Messages().join('\n').toStdString();
    ASSERT_TRUE(child->ForTests().Record().WorkOnlyWithDataSet);
    auto *childForm = dynamic_cast<TForm *>(child->Form);
    Type(childForm, "edtRISK_NAME", QStringLiteral("Пожар"));
    FServer.ClearJournal();

    ASSERT_TRUE(child->Save());
    EXPECT_TRUE(FServer.Journal().isEmpty()) << "a work-only form sends nothing";
    TdxMemData &records = *parent->ForTests().Record().DynamicDataSet;
    ASSERT_EQ(records.RecordCount(), 1);
    records.First();
    EXPECT_EQ(records.FieldByName(u"ddTableID").AsFloat(), Risks);
    // Saved again: the same row.
    ASSERT_TRUE(child->Save());
    EXPECT_EQ(records.RecordCount(), 1);

    ASSERT_TRUE(parent->Save());
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    ExpectGolden(QStringLiteral("save_work_only_child"), RequestDump(saves[0]));
}

// A file the person picked goes as the file field's Blob; the name keeps
// no folder; the request in the log shows neither the file's bytes nor the
// password-format field.
TEST_F(SaveRecord, APickedFileTravelsAsABlobUnderItsBaseName)
{
    Open(Claims, 0);
    TForm *form = FormNamed(QStringLiteral("frmCLAIMS0"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    TMinder *minder = MinderOf(form);
    // The name edit a form of files carries beside the file field.
    auto *fileName = new TcxTextEdit(form);
    fileName->SetName("edtFILE_NAME");
    fileName->SetParent(form);
    minder->ForTests().Helpers().Tracer->AddControl(fileName);
    const QString path = FHome.filePath("Заявление.pdf");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 scan");
    }
    FPort.AnswerFileDialog({path});
    minder->FileButtonClick(form->FindComponent<TcxButtonEdit>("bedSCAN"), 0);
    fileName->SetText(path); // as a form that shows the whole path has it
    Type(form, "edtCLAIM_NUMBER", QStringLiteral("У 2025/007"));
    Type(form, "edtACCESS_CODE", QStringLiteral("S3CR"));
    FServer.ClearJournal();
    ASSERT_TRUE(minder->Save()) << Messages().join('\n').toStdString();

    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    ExpectGolden(QStringLiteral("save_picked_file"), RequestDump(saves[0]));
    EXPECT_TRUE(Requests("SetBlob").isEmpty()) << "the file went with the request";

    // The request as the save writes it to the log.
    const QString log = MaskedSaveRequest(saves[0]["packet"].toString().toUtf8(), *GetTableInfo(Claims));
    EXPECT_TRUE(log.contains("CLAIM_NUMBER")) << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromLatin1(QByteArray("%PDF-1.4 scan").toBase64())))
        << "the file's bytes";
    // "S3CR" as the packet writes a text: Base64 of its UTF-16.
    const QString code =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(u"S3CR"), 8).toBase64());
    EXPECT_FALSE(log.contains(code)) << "the password-format field";
}

// Refusals send nothing: a read-only form (true, untouched), a required
// field left empty, a child form that refuses.
TEST_F(SaveRecord, RefusalsSendNothing)
{
    Open(Clients, 0);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(form, nullptr);
    TMinder *minder = MinderOf(form);
    FServer.ClearJournal();

    minder->ReadOnlyMode = 1;
    EXPECT_TRUE(minder->Save());
    minder->ReadOnlyMode = 0;
    // NAME is required.
    EXPECT_FALSE(minder->Save());
    EXPECT_TRUE(Requests("SetTableRecords").isEmpty());

    Type(form, "edtNAME", QStringLiteral("Лебедев Лев"));
    auto *child = new TMinder(minder, minder->SharedEnvironment());
    TOpenTableArgs args;
    args.SelectorOption = true;
    args.TableID = Risks;
    args.Container = Work;
    args.DataModule = &Module;
    args.ParentDataSet = minder->ForTests().Record().DynamicDataSet;
    args.ChildRecordMode = true;
    child->OpenTable(args);
    ASSERT_NE(child->Form, nullptr);
    FServer.ClearJournal();
    // The child's own required RISK_NAME is empty.
    EXPECT_FALSE(minder->Save());
    EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
    EXPECT_EQ(minder->ForTests().Record().RecordKey, 0);
}

// A click on Save while a changed editor has the focus: the editor's value
// is taken as it is left, and the same click saves, also when the editor's
// exit handler lets events through (as one waiting for the server does).
// The press goes the way the desktop's does, taking the focus on its way to
// the button, while the release already waits in the queue: an exit handler
// that lets it through would have it reach the button before the press.
TEST_F(SaveRecord, OneClickOnSaveLeavesTheEditorAndSaves)
{
    for (const bool pumps : {false, true}) {
        SCOPED_TRACE(pumps);
        Open(Clients, 1);
        QPointer<TForm> form = FormNamed(QStringLiteral("frmCLIENTS1"));
        ASSERT_NE(form, nullptr);
        auto *name = form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"));
        auto *save = form->FindComponent<TcxButton>(QStringLiteral("btnSave"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(save, nullptr);
        int exits = 0;
        TNotifyEvent exit = name->OnExit;
        name->OnExit = [exit, pumps, &exits](TComponent *sender) {
            ++exits;
            if (exit)
                exit(sender);
            if (pumps)
                QCoreApplication::processEvents();
        };
        Main.activateWindow();
        name->SetFocus();
        ASSERT_TRUE(name->Widget()->hasFocus());
        // The field the form opened with is selected whole; the person goes
        // to its end to add to it.
        QTest::keyClick(name->Widget(), Qt::Key_End);
        QTest::keyClicks(name->Widget(), pumps ? " Jr" : " Sr");
        FServer.ClearJournal();

        const QPoint at = save->rect().center();
        const QPointF global(save->mapToGlobal(at));
        QCoreApplication::postEvent(save, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(at), global,
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&press);
        QCoreApplication::instance()->notify(save, &press);
        EXPECT_TRUE(save->hasFocus()) << "the press takes the focus";
        EXPECT_EQ(exits, 1);
        // Held input comes back as posted events of its own.
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();

        const QList<QJsonObject> saves = Requests("SetTableRecords");
        ASSERT_EQ(saves.size(), 1) << Messages().join('\n').toStdString();
        EXPECT_EQ(JournalParameter(saves[0], "NAME").toString(),
                  pumps ? "Иванов Иван Sr Jr" : "Иванов Иван Sr");
        delete form.data();
    }
}

// An impossible date typed and not taken never goes as an empty value: the
// save stops, the date editor gets the focus with its text, and the person
// is told once, whether the editor still had the focus (a shortcut, a tool
// bar button that takes none) or was left before.
TEST_F(SaveRecord, AnImpossibleDateStopsTheSaveAndKeepsItsText)
{
    for (const bool leftBefore : {false, true}) {
        SCOPED_TRACE(leftBefore);
        Open(Clients, 1);
        QPointer<TForm> form = FormNamed(QStringLiteral("frmCLIENTS1"));
        ASSERT_NE(form, nullptr);
        auto *date = form->FindComponent<TcxDateEdit>(QStringLiteral("datBIRTH_DATE"));
        auto *name = form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"));
        ASSERT_NE(date, nullptr);
        Main.activateWindow();
        FPort.ClearCalls();
        date->SetFocus();
        date->selectAll();
        QTest::keyClicks(date, "31022026");
        if (leftBefore)
            name->SetFocus();
        FServer.ClearJournal();

        EXPECT_FALSE(MinderOf(form)->Save());
        EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8("'31022026' — неверная дата")})
            << (leftBefore ? "told on leaving, not again" : "told by the save");
        EXPECT_TRUE(date->hasFocus());
        EXPECT_EQ(date->Text(), "31022026");
        delete form.data();
    }
}

// A birth date whose midnight the machine's clock skipped, typed into a
// client and saved: the server keeps that day, and the client opened again
// shows it.
TEST_F(SaveRecord, ADayWhoseMidnightTheLocalClockSkippedIsSavedAndShownAgain)
{
    for (const TSkippedMidnight &day : SkippedMidnights()) {
        SCOPED_TRACE(std::string(day.Zone) + " " + day.Typed().toStdString());
        TLocalTimeZone zone(day.Zone);
        ExpectMidnightSkipped(day);
        Open(Clients, 2);
        QPointer<TForm> form = FormNamed(QStringLiteral("frmCLIENTS2"));
        ASSERT_NE(form, nullptr);
        auto *date = form->FindComponent<TcxDateEdit>(QStringLiteral("datBIRTH_DATE"));
        ASSERT_NE(date, nullptr);
        Main.activateWindow();
        date->SetFocus();
        date->selectAll();
        QTest::keyClicks(date, day.Typed());
        QTest::keyClick(date, Qt::Key_Tab);
        EXPECT_EQ(date->Text(), day.Typed());
        ASSERT_TRUE(MinderOf(form)->Save()) << Messages().join('\n').toStdString();
        TdxMemData kept;
        ServerRows(Clients, "client_id", 2, kept);
        ASSERT_FALSE(kept.IsEmpty());
        EXPECT_EQ(kept.FieldByName(u"BIRTH_DATE").Value(), QVariant(day.Day));
        delete form.data();

        Open(Clients, 2);
        form = FormNamed(QStringLiteral("frmCLIENTS2"));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(Text(form, "datBIRTH_DATE"), day.Typed());
        delete form.data();
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

// An empty required field refuses the save with a box naming it, also when
// the person may not edit the field or cannot reach it: the frame's flash
// alone goes unseen there.
TEST_F(SaveRecord, AnEmptyRequiredFieldIsNamedInABox)
{
    Open(Clients, 0);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(form, nullptr);
    TMinder *minder = MinderOf(form);
    auto *name = form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"));
    ASSERT_NE(name, nullptr);
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"editable", [] {}},
        {"read-only", [&] { name->Properties()->SetReadOnly(true); }},
        {"disabled", [&] { name->SetEnabled(false); }},
    };
    for (const auto &[what, make] : cases) {
        SCOPED_TRACE(what);
        make();
        FServer.ClearJournal();
        FPort.ClearCalls();
        EXPECT_FALSE(minder->Save());
        EXPECT_EQ(Messages(),
                  QStringList{QString::fromUtf8("Не указано обязательное поле \"Наименование\"")});
        EXPECT_TRUE(Requests("SetTableRecords").isEmpty());
    }
}

// A server error keeps every typed value, the key and the changes; a reply
// without "ID" is reported and the form keeps its key.
TEST_F(SaveRecord, AFailedSaveKeepsEverythingTyped)
{
    Open(Clients, 1);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS1"));
    ASSERT_NE(form, nullptr);
    TMinder *minder = MinderOf(form);
    Type(form, "edtNAME", QStringLiteral("Иванов Иван Ильич"));
    Fault("DynoformsIce", "SetTableRecords", "UnknownException", 1);
    EXPECT_FALSE(minder->Save());
    EXPECT_EQ(Text(form, "edtNAME"), "Иванов Иван Ильич");
    EXPECT_EQ(minder->ForTests().Record().RecordKey, 1);
    EXPECT_TRUE(minder->ChangedMark());
    EXPECT_EQ(ServerName(1), "Иванов Иван");

    // Answered without "ID": reported; the record keeps key 1.
    FServer.ClearFaults();
    FPort.ClearCalls();
    TFault echo;
    echo.Action = "echo";
    echo.Times = 1;
    FServer.SetFault("DynoformsIce", "SetTableRecords", echo);
    const bool saved = minder->Save();
    EXPECT_EQ(minder->ForTests().Record().RecordKey, 1);
    EXPECT_EQ(Messages().size(), 1) << "the missing key is reported";
    Q_UNUSED(saved);
}

// Once the server holds a new record, a step after it that fails is
// reported apart and the save stands: the form has the server's key, so a
// second save changes that record and adds none.
TEST_F(SaveRecord, AStoredRecordStaysSavedWhenALaterStepFails)
{
    // A list that is not open: writing the saved row into it fails after
    // the server stored the record.
    TdxMemData list;
    list.CreateField(QStringLiteral("client_id"), ftFloat);
    list.CreateField(QStringLiteral("NAME"), ftWideString, 200);
    TMinderHandle handle = NewMinder();
    auto &minder = dynamic_cast<TMinder &>(*handle);
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = Clients;
    open.Container = Work;
    open.DataModule = &Module;
    open.ParentDataSet = &list;
    open.KeepSavedRecord = true;
    minder.OpenTable(open);
    HandOverToForm(std::move(handle));
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    TMinder *saving = MinderOf(form);
    Type(form, "edtNAME", QStringLiteral("Зайцев Захар"));
    FServer.ClearJournal();
    FPort.ClearCalls();
    EXPECT_TRUE(saving->Save());
    EXPECT_GT(saving->ForTests().Record().RecordKey, 500000);
    EXPECT_EQ(Messages().size(), 1) << "the failed step is reported";

    FServer.ClearJournal();
    Type(form, "edtNAME", QStringLiteral("Зайцев Захар Захарович"));
    saving->Save();
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(JournalParameter(saves[0], "client_id").toString().toDouble(),
              saving->ForTests().Record().RecordKey);
}

// ---- the windows a form came from, closed before it is saved ----

// The list a client was opened from is closed (its tab's cross) before the
// client is changed and saved: the save reaches the server and the form
// holds no link to the list that is gone.
TEST_F(SaveRecord, ARecordSavedAfterItsListClosedIsStoredAndGoesNowhereElse)
{
    QPointer<TForm> window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ListRows(window, "CLIENTS")->Locate("client_id", 2));
    window->FindComponent<TcxButton>("btnEdit")->Click();
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    TMinder *minder = MinderOf(form);
    ASSERT_NE(minder->ParentDataSet(), nullptr);
    ASSERT_TRUE(window->Close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull()) << "the list stays";
    EXPECT_EQ(minder->ParentDataSet(), nullptr) << "the form still points at the list's rows";

    Type(form, "edtNAME", QStringLiteral("Петров Пётр Павлович"));
    FServer.ClearJournal();
    EXPECT_TRUE(minder->Save());
    EXPECT_EQ(Requests("SetTableRecords").size(), 1);
    EXPECT_EQ(ServerName(2), "Петров Пётр Павлович");
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

// A new client opened from a link edit of another form, whose form closes
// first: the save stores the client and hands its key back to nothing (the
// link the key was meant for went with its form).
TEST_F(SaveRecord, ANewRecordSavedAfterTheFormThatAskedForItClosedHandsNothingBack)
{
    QPointer<TForm> calling = new TForm(&Main);
    auto *edit = new TcxButtonEdit(calling);
    edit->SetName(QStringLiteral("bdtCLIENT_ID"));
    edit->SetParent(calling);
    // The link's key, as the calling minder keeps it, outlives the edit here
    // only so that the test can read it.
    auto keyPlace = std::make_unique<double>(-1);
    TMinderHandle handle = NewMinder();
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = Clients;
    open.Container = Work;
    open.DataModule = &Module;
    open.ReturnKey = keyPlace.get();
    open.CallingEdit = edit;
    open.KeepSavedRecord = true;
    dynamic_cast<TMinder &>(*handle).OpenTable(open);
    HandOverToForm(std::move(handle));
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    TMinder *minder = MinderOf(form);
    delete calling.data();

    Type(form, "edtNAME", QStringLiteral("Сидоров Семён"));
    EXPECT_TRUE(minder->Save());
    EXPECT_GT(minder->ForTests().Record().RecordKey, 500000);
    EXPECT_EQ(*keyPlace, -1) << "the key went into a link that is gone";
    EXPECT_EQ(minder->ForTests().Caller().CallingEdit, nullptr);
}

// A work-only child keeps its record in its parent form's rows: once the
// parent form is gone (freed before the child) the child's save has nowhere
// to go, says so, and keeps what was typed.
TEST_F(SaveRecord, AWorkOnlyChildWhoseParentFormIsGoneSaysSoAndKeepsWhatWasTyped)
{
    Open(Clients, 0);
    QPointer<TForm> parentForm = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(parentForm, nullptr) << Messages().join('\n').toStdString();
    TMinder *parent = MinderOf(parentForm);
    auto *child = new TMinder(parent, parent->SharedEnvironment());
    TOpenTableArgs args;
    args.SelectorOption = true;
    args.TableID = Risks;
    args.Container = Work;
    args.DataModule = &Module;
    args.ParentDataSet = parent->ForTests().Record().DynamicDataSet;
    args.ChildRecordMode = true;
    args.KeepSavedRecord = true;
    child->OpenTable(args);
    QPointer<TForm> childForm = dynamic_cast<TForm *>(child->Form);
    ASSERT_NE(childForm, nullptr) << Messages().join('\n').toStdString();
    delete parentForm.data();
    ASSERT_FALSE(childForm.isNull());

    Type(childForm, "edtRISK_NAME", QStringLiteral("Пожар"));
    FServer.ClearJournal();
    FPort.ClearCalls();
    EXPECT_FALSE(child->Save());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("закрыта"))) << Messages()[0].toStdString();
    EXPECT_TRUE(FServer.Journal().isEmpty());
    EXPECT_EQ(Text(childForm, "edtRISK_NAME"), "Пожар");
    EXPECT_TRUE(child->ChangedMark());
}

// ---- the list row of a saved record ----

// The list a record was opened from takes the saved record only as a whole
// row, read back from the server: a row it shows is replaced whole (also
// what another user changed meanwhile), a new record is added; a stored
// record the list no longer shows (searched again since), also when the
// save went through a reconnection, leaves the list as it is.
struct TListRowCase {
    const char *Name;
    double Key; // 0: a new client
    bool ShownInList;
    bool Reconnect;
};

std::ostream &operator<<(std::ostream &out, const TListRowCase &c)
{
    return out << c.Name;
}

class SavedListRow : public SaveRecord, public ::testing::WithParamInterface<TListRowCase> {};

TEST_P(SavedListRow, IsWholeOrNone)
{
    const TListRowCase &c = GetParam();
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    TdxMemData *rows = ListRows(window, "CLIENTS");
    if (c.Key > 0) {
        ASSERT_TRUE(rows->Locate("client_id", c.Key));
        window->FindComponent<TcxButton>("btnEdit")->Click();
    } else {
        window->FindComponent<TcxButton>("btnNew")->Click();
    }
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS%1").arg(c.Key));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    TMinder *minder = MinderOf(form);
    if (c.Key > 0) {
        // Another user moves the client meanwhile.
        QByteArray text;
        TPacker other(&text);
        other.AddDouble("Set_In_Table_ID", Clients);
        other.AddDouble("client_id", c.Key);
        other.AddString("Address", QStringLiteral("г. Караганда, ул. Ленина, 5"));
        ASSERT_TRUE(FDynoforms->SetTableRecords(text, false));
    }
    if (!c.ShownInList) {
        ASSERT_TRUE(rows->Locate("client_id", c.Key));
        rows->Delete();
    }
    const int shown = rows->RecordCount();
    if (c.Reconnect) {
        DropTheSaves([](bool) { return true; }, 1);
    }
    Type(form, "edtNAME", QStringLiteral("Кузнецов Карп"));
    minder->ForTests().Operation().CloseAfterSave = false;
    ASSERT_TRUE(minder->Save()) << Messages().join('\n').toStdString();
    const double key = minder->ForTests().Record().RecordKey;
    EXPECT_EQ(ServerName(key), "Кузнецов Карп");

    if (!c.ShownInList) {
        EXPECT_EQ(rows->RecordCount(), shown) << "a row the list never showed";
        EXPECT_FALSE(rows->Locate("client_id", key));
        return;
    }
    EXPECT_EQ(rows->RecordCount(), c.Key > 0 ? shown : shown + 1);
    ASSERT_TRUE(rows->Locate("client_id", key));
    EXPECT_EQ(rows->FieldByName(u"NAME").AsString(), "Кузнецов Карп");
    if (c.Key > 0) {
        EXPECT_EQ(rows->FieldByName(u"Address").AsString(), "г. Караганда, ул. Ленина, 5")
            << "the row as the server keeps it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SavedListRow,
    ::testing::Values(TListRowCase{"AShownRowIsReadBackWhole", 2, true, false},
                      TListRowCase{"ANewRecordIsAddedWhole", 0, true, false},
                      TListRowCase{"ARecordTheListNoLongerShowsLeavesIt", 2, false, false},
                      TListRowCase{"TheSameAfterAReconnection", 2, false, true}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- a record deleted while its form is open ----

// Another user deletes the client while its form is open with changes: the
// server refuses the update of a row that is gone and says why; the form
// stays with its values and its key, the server stores nothing, and the
// list shows no new row.
TEST_F(SaveRecord, TheSaveOfARecordDeletedMeanwhileIsRefusedAndTheFormKeepsItsValues)
{
    TForm *window = ShowList(QStringLiteral("CLIENTS"));
    ASSERT_NE(window, nullptr);
    TdxMemData *rows = ListRows(window, "CLIENTS");
    ASSERT_TRUE(rows->Locate("client_id", 2));
    window->FindComponent<TcxButton>("btnEdit")->Click();
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    TMinder *minder = MinderOf(form);
    Type(form, "edtNAME", QStringLiteral("Петров Пётр Львович"));
    QByteArray text;
    TPacker deletion(&text);
    deletion.AddDouble("client_id", 2);
    deletion.AddDouble("Del_In_Table_ID", Clients);
    ASSERT_TRUE(FDynoforms->DelTableRecord(text));
    const int shown = rows->RecordCount();
    FServer.ClearJournal();
    FPort.ClearCalls();

    EXPECT_FALSE(minder->Save());

    EXPECT_EQ(Requests("SetTableRecords").size(), 1);
    EXPECT_EQ(Messages(), QStringList{GoneRecordText});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Text(form, "edtNAME"), "Петров Пётр Львович");
    EXPECT_TRUE(minder->ChangedMark());
    EXPECT_EQ(minder->ForTests().Record().RecordKey, 2);
    EXPECT_EQ(ServerName(2), QString()) << "the server stored a half row";
    EXPECT_EQ(rows->RecordCount(), shown);
}

// The server goes while a changed record is open, and the person gives up
// reconnecting: the program ends, and every value typed is in the record's
// duplicate, whatever the setting of duplicates says.
TEST_F(SaveRecord, WhenTheServerIsGoneForGoodTheTypedValuesAreInTheDuplicate)
{
    Open(Clients, 1);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS1"));
    ASSERT_NE(form, nullptr);
    Type(form, "edtNAME", QStringLiteral("Иванов Иван Сергеевич"));
    Type(form, "datBIRTH_DATE", QStringLiteral("16.06.1975"));
    // As the start-up keeper answers once the person said No to another try.
    int terminations = 0;
    SetTerminateApplicationProc([&] { ++terminations; });
    DropTheSaves([](bool) {
        KeepUnsavedWork();
        return false;
    });

    EXPECT_FALSE(MinderOf(form)->Save());

    EXPECT_EQ(terminations, 1) << "the program ends";
    QFile duplicate(FHome.filePath(QStringLiteral("Dup/t10k1.txt")));
    ASSERT_TRUE(duplicate.open(QIODevice::ReadOnly)) << duplicate.fileName().toStdString();
    const QByteArray bytes = duplicate.readAll();
    // UTF-8 with LF, so that any editor here shows it as written.
    EXPECT_FALSE(bytes.contains('\r'));
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.startsWith(QStringLiteral(":TABLE=CLIENTS"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов Иван Сергеевич"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("16.06.1975"))) << text.toStdString();
    EXPECT_EQ(Text(form, "edtNAME"), "Иванов Иван Сергеевич");
}

// A claim's circumstances typed into its memo before the server went: the
// duplicate's table leaves long texts out, and the file beside it holds
// them as typed, line ends too.
TEST_F(SaveRecord, WhenTheServerIsGoneTheTypedMemoIsBesideTheDuplicate)
{
    Open(120, 1);
    TForm *form = FormNamed(QStringLiteral("frmCLAIMS1"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    auto *memo = form->FindComponent<TcxMemo>(QStringLiteral("memDESCRIPTION"));
    ASSERT_NE(memo, nullptr);
    Main.activateWindow();
    memo->SetFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Return);
    test::TypeText(memo, QStringLiteral("Свидетель: Петров"));
    form->FindComponent<TControl>(QStringLiteral("edtCLAIM_NUMBER"))->SetFocus();
    SetTerminateApplicationProc([] {});
    DropTheSaves([](bool) {
        KeepUnsavedWork();
        return false;
    });

    EXPECT_FALSE(MinderOf(form)->Save());

    ASSERT_TRUE(QFile::exists(FHome.filePath(QStringLiteral("Dup/t120k1.txt"))));
    QFile memos(FHome.filePath(QStringLiteral("Dup/t120k1.memo.txt")));
    ASSERT_TRUE(memos.open(QIODevice::ReadOnly)) << memos.fileName().toStdString();
    const QString text = QString::fromUtf8(memos.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral(":TABLE=CLAIMS;FIELD=DESCRIPTION\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(memo->Text() + u'\n')) << text.toStdString();
    EXPECT_TRUE(memo->Text().endsWith(QStringLiteral("Свидетель: Петров"))) << memo->Text().toStdString();
}

// Kept again (the desktop session saved, then ended), a record's typed
// values write over their own duplicate and nothing else: the duplicate an
// earlier end left, which the person may not have read yet, stays as it was.
TEST_F(SaveRecord, TypedValuesKeptAgainLeaveAnEarlierEndsDuplicateAsItWas)
{
    Open(Clients, 1);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS1"));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QDir().mkpath(FHome.filePath(QStringLiteral("Dup"))));
    QFile earlier(FHome.filePath(QStringLiteral("Dup/t10k1.txt")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier end's values\n");
    earlier.close();

    Type(form, "edtNAME", QStringLiteral("Иванов Иван Сергеевич"));
    const QStringList kept = KeepUnsavedWork();
    EXPECT_EQ(kept, QStringList{FHome.filePath(QStringLiteral("Dup/t10k1-2.txt"))});
    Type(form, "edtNAME", QStringLiteral("Иванов Иван Олегович"));
    EXPECT_EQ(KeepUnsavedWork(), kept) << "its own file again";

    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "an earlier end's values\n");
    QFile own(kept.value(0));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(own.readAll()).contains(QStringLiteral("Иванов Иван Олегович")));
    EXPECT_FALSE(QFile::exists(FHome.filePath(QStringLiteral("Dup/t10k1-3.txt"))));
}

// A duplicate that cannot be written: the folder "Dup" a plain file, a
// folder in the place of the form's own duplicate when it is kept again, or
// no room for its bytes (the system refuses them as a full disk does, here
// by a limit on the size of the files this process writes). Nothing is
// answered as written, and what could not be written is told with the file
// and the reason.
enum class TUnwritten { DupIsAFile, FolderInItsPlace, NoRoom };

struct TUnwrittenCase {
    const char *Name;
    TUnwritten Why;
    const char *Reason;
};

// While it lives, no file this process writes grows past a few bytes, and
// a write past them fails instead of ending the process.
class TNoRoomForFiles {
public:
    TNoRoomForFiles()
    {
        getrlimit(RLIMIT_FSIZE, &FBefore);
        FHandlerBefore = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit room{8, FBefore.rlim_max};
        setrlimit(RLIMIT_FSIZE, &room);
    }
    ~TNoRoomForFiles()
    {
        setrlimit(RLIMIT_FSIZE, &FBefore);
        std::signal(SIGXFSZ, FHandlerBefore);
    }
    TNoRoomForFiles(const TNoRoomForFiles &) = delete;
    TNoRoomForFiles &operator=(const TNoRoomForFiles &) = delete;

private:
    rlimit FBefore{};
    void (*FHandlerBefore)(int) = nullptr;
};

std::ostream &operator<<(std::ostream &out, const TUnwrittenCase &c)
{
    return out << c.Name;
}

class UnwrittenDuplicate : public SaveRecord, public ::testing::WithParamInterface<TUnwrittenCase> {};

TEST_P(UnwrittenDuplicate, IsToldWithItsReasonAndNeverAsWritten)
{
    const TUnwrittenCase &c = GetParam();
    Open(Clients, 1);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS1"));
    ASSERT_NE(form, nullptr);
    const QString dup = FHome.filePath(QStringLiteral("Dup"));
    const QString own = dup + QStringLiteral("/t10k1.txt");
    if (c.Why == TUnwritten::DupIsAFile) {
        QFile file(dup);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a folder\n");
    }
    Type(form, "edtNAME", QStringLiteral("Иванов Иван Сергеевич"));
    if (c.Why == TUnwritten::FolderInItsPlace) {
        // Kept once; the form's own duplicate is written over when kept again.
        ASSERT_EQ(KeepUnsavedWork(), QStringList{own});
        ASSERT_TRUE(QFile::remove(own));
        ASSERT_TRUE(QDir().mkpath(own));
    }

    {
        std::optional<TNoRoomForFiles> full;
        if (c.Why == TUnwritten::NoRoom)
            full.emplace();
        EXPECT_TRUE(KeepUnsavedWork().isEmpty());
    }
    EXPECT_FALSE(QFileInfo(own).isFile()) << "no empty or cut duplicate is left";

    const QStringList unkept = UnkeptWork();
    ASSERT_EQ(unkept.size(), 1);
    EXPECT_TRUE(unkept[0].contains(dup + QStringLiteral("/t10k1.txt"))) << unkept[0].toStdString();
    EXPECT_TRUE(unkept[0].contains(QString::fromUtf8(c.Reason))) << unkept[0].toStdString();
    EXPECT_EQ(Text(form, "edtNAME"), "Иванов Иван Сергеевич");
}

INSTANTIATE_TEST_SUITE_P(Duplicates, UnwrittenDuplicate,
                         ::testing::Values(TUnwrittenCase{"DupIsAPlainFile", TUnwritten::DupIsAFile,
                                                          "часть пути — файл, а не папка"},
                                           TUnwrittenCase{"AFolderInItsPlace", TUnwritten::FolderInItsPlace,
                                                          "на месте файла — папка"},
                                           TUnwrittenCase{"NoRoomForItsBytes", TUnwritten::NoRoom,
                                                          "файл больше допустимого размера"}),
                         [](const auto &info) { return std::string(info.param.Name); });

// No room for the bytes when the form's duplicate is kept again: the
// earlier duplicate stays as it was, since the new one takes its place
// only whole.
TEST_F(SaveRecord, ADuplicateWithNoRoomLeavesTheEarlierOneWhole)
{
    Open(Clients, 1);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS1"));
    ASSERT_NE(form, nullptr);
    const QString own = FHome.filePath(QStringLiteral("Dup/t10k1.txt"));
    Type(form, "edtNAME", QStringLiteral("Иванов Иван Сергеевич"));
    ASSERT_EQ(KeepUnsavedWork(), QStringList{own});
    QFile earlier(own);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    ASSERT_TRUE(QString::fromUtf8(before).contains(QStringLiteral("Иванов Иван Сергеевич")));

    Type(form, "edtNAME", QStringLiteral("Иванов Иван Петрович"));
    {
        const TNoRoomForFiles full;
        EXPECT_TRUE(KeepUnsavedWork().isEmpty());
    }

    EXPECT_EQ(UnkeptWork().size(), 1);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly)) << "the earlier duplicate is gone";
    EXPECT_EQ(earlier.readAll(), before);
}

// Forms without changes, and read-only ones, write nothing.
TEST_F(SaveRecord, WithNothingChangedNoDuplicateIsWritten)
{
    Open(Clients, 1);
    ASSERT_NE(FormNamed(QStringLiteral("frmCLIENTS1")), nullptr);
    EXPECT_TRUE(KeepUnsavedWork().isEmpty());
    EXPECT_FALSE(QDir(FHome.filePath(QStringLiteral("Dup"))).exists(QStringLiteral("t10k1.txt")));
}

} // namespace
} // namespace vorn::test

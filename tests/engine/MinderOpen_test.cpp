// Opening a record of a table over Ice against the test server: what the
// server is asked, the rights of the user on the table and on the record,
// the form in the work panel and on the bar of open forms.
#include "Minder.h"
#include "RecordFormTest.h"
#include "Typing.h"

#include "ControlClasses.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LoadedModuleTest.h"
#include "Packer.h"
#include "StdControls.h"
#include "TableForm.h"
#include "TestOutput.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <map>

namespace vorn::test {
namespace {

constexpr double Clients = 10;
constexpr double Applications = 134;
const QString NoRights = QStringLiteral("Нет прав на выполнение данного действия");

class OpenRecord : public TRecordFormTest {
protected:
    static bool ReadOnly(TForm *form, const char *editor)
    {
        auto *edit = form->FindComponent<TcxCustomEdit>(QLatin1String(editor));
        return edit && edit->Properties()->ReadOnly();
    }
    static bool SaveShown(TForm *form)
    {
        auto *save = form->FindComponent<TControl>(QStringLiteral("btnSave"));
        return save && save->Visible();
    }
    // What the form's bar says of why it is read-only; empty when it says nothing.
    static QString Notice(TForm *form)
    {
        auto *notice = form->FindComponent<TLabel>(QStringLiteral("lblReadOnly"));
        return notice && notice->isVisibleTo(form) ? notice->Text() : QString();
    }
};

// User 7 may view and create clients (roles 5 and 12), not edit them.
TEST_F(OpenRecord, AStoredRecordIsAskedOnceByItsKeyANewOneNever)
{
    LogOnAs(7);
    Open(Clients, 1);
    const QList<QJsonObject> searches = Requests("GetTableData");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(JournalParameter(searches[0], "Search_In_Table_ID").toString(), "10");
    EXPECT_EQ(JournalParameter(searches[0], "CLIENT_ID_Search_Type").toString(), "0");
    EXPECT_EQ(JournalParameter(searches[0], "CLIENT_ID_Search_Data_Type").toString(), "6");
    EXPECT_EQ(JournalParameter(searches[0], "CLIENT_ID_Search_Value").toString(), "1");
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS1"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->FindComponent<TControl>(QStringLiteral("edtNAME"))->Text(), "Иванов Иван");
    EXPECT_EQ(form->FindComponent<TControl>(QStringLiteral("datBIRTH_DATE"))->Text(), "01.02.1980");
    ASSERT_NE(FindMinder(form), nullptr) << "the form owns its minder";
    EXPECT_EQ(form->FindComponent<THookData>(HookDataName)->TableID, Clients);
    ASSERT_EQ(Bar->GetCount(), 1);
    EXPECT_EQ(Bar->ActiveEntry()->Form, form);
    EXPECT_EQ(Bar->ActiveEntry()->RecordID, 1);
    // Without the edit right it is shown read-only, and says so.
    EXPECT_TRUE(ReadOnly(form, "edtNAME"));
    EXPECT_FALSE(SaveShown(form));
    EXPECT_EQ(Notice(form), "Только просмотр: нет права на изменение");

    FServer.ClearJournal();
    Open(Clients, 0);
    EXPECT_TRUE(Requests("GetTableData").isEmpty()) << "a new record is never looked up";
    TForm *fresh = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(ReadOnly(fresh, "edtNAME"));
    EXPECT_TRUE(SaveShown(fresh));
    EXPECT_EQ(Notice(fresh), "");
    EXPECT_TRUE(Messages().isEmpty());
}

// A new record takes what is typed at once: the focus is in its first
// field a person may type into, not on the tool bar, also once the bar of
// open forms has brought the form forward.
TEST_F(OpenRecord, ANewRecordOpensWithTheFocusInItsFirstField)
{
    LogOnAs(7);
    Main.activateWindow();
    Open(Clients, 0);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS0"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    QCoreApplication::processEvents();
    auto *name = form->FindComponent<TcxTextEdit>(QStringLiteral("edtNAME"));
    ASSERT_NE(name, nullptr);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, name->Widget()) << focused->objectName().toStdString();
    test::TypeText(focused, QStringLiteral("Орлов"));
    EXPECT_EQ(name->Text(), QStringLiteral("Орлов"));
}

// Two stored clients open side by side: each form's caption, and so its tab
// in the bar of open forms, says which client it is.
TEST_F(OpenRecord, EachStoredRecordsCaptionNamesTheRecord)
{
    LogOnAs(7);
    Open(Clients, 1);
    Open(Clients, 2);
    TForm *first = FormNamed(QStringLiteral("frmCLIENTS1"));
    TForm *second = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(first, nullptr) << Messages().join('\n').toStdString();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->Caption(), second->Caption());
    EXPECT_TRUE(first->Caption().contains(QStringLiteral("Иванов Иван"))) << first->Caption().toStdString();
    EXPECT_TRUE(second->Caption().contains(QStringLiteral("Петров Пётр"))) << second->Caption().toStdString();
}

TEST_F(OpenRecord, AViewOnlyUserSeesRecordsReadOnlyAndCreatesNone)
{
    LogOnAs(11);
    Open(Clients, 2);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    EXPECT_EQ(form->FindComponent<TControl>(QStringLiteral("edtNAME"))->Text(), "Петров Пётр");
    EXPECT_TRUE(ReadOnly(form, "edtNAME"));
    EXPECT_TRUE(ReadOnly(form, "datBIRTH_DATE"));
    EXPECT_FALSE(SaveShown(form));

    Open(Clients, 0);
    EXPECT_EQ(FormNamed(QStringLiteral("frmCLIENTS0")), nullptr);
    EXPECT_EQ(Messages(), QStringList{NoRights});
}

// A record that may only be looked at looks so in every editor alike, not in
// its texts alone, and its date's drop button opens nothing.
TEST_F(OpenRecord, AReadOnlyRecordLooksReadOnlyInEveryEditor)
{
    LogOnAs(11);
    Open(Clients, 2);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    form->Widget()->resize(600, 400);
    QApplication::processEvents();
    const QImage shot = form->Widget()->grab().toImage();
    ASSERT_TRUE(shot.save(QDir(TestOutputFolder()).filePath(QStringLiteral("read-only-client.png"))));
    // The colour most of an editor's inside shows, within its frame.
    const auto ground = [&](const QWidget *widget) {
        std::map<QRgb, int> counts;
        const QRect inside = QRect(widget->mapTo(form->Widget(), QPoint(0, 0)), widget->size()).adjusted(3, 3, -3, -3);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[shot.pixel(x, y)];
        return QColor(std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
                          return a.second < b.second;
                      })->first);
    };
    // Texts the user may not change by the table's rights and the date and
    // lookup she might change in a record of her own look alike.
    std::map<QString, QColor> grounds;
    for (TComponent *component : form->Components())
        if (auto *edit = dynamic_cast<TcxCustomEdit *>(component); edit && edit->Widget()->isVisible())
            grounds[edit->Name()] = ground(edit->Widget());
    ASSERT_TRUE(grounds.count("edtNAME") && grounds.count("datBIRTH_DATE") && grounds.count("bdtREGION_ID"));
    for (const auto &[name, color] : grounds) {
        EXPECT_EQ(color, grounds["edtNAME"]) << name.toStdString();
        EXPECT_NE(color, clEditableEdit) << name.toStdString();
    }
    auto *date = form->FindComponent<TcxDateEdit>(QStringLiteral("datBIRTH_DATE"));
    date->DropDown();
    EXPECT_EQ(date->Calendar(), nullptr);
}

// User 2 edits only the clients whose REGION_ID is the user's own id.
TEST_F(OpenRecord, ARecordThatFailsTheUsersConditionOpensReadOnly)
{
    LogOnAs(2);
    Open(Clients, 1);
    Open(Clients, 2);
    TForm *other = FormNamed(QStringLiteral("frmCLIENTS1"));
    TForm *own = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(other, nullptr) << Messages().join('\n').toStdString();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(ReadOnly(other, "edtNAME"));
    EXPECT_FALSE(SaveShown(other));
    EXPECT_EQ(Notice(other), "Только просмотр: нет права на изменение этой записи");
    EXPECT_FALSE(ReadOnly(own, "edtNAME"));
    EXPECT_TRUE(SaveShown(own));
    EXPECT_EQ(Notice(own), "");
    EXPECT_TRUE(Messages().isEmpty());
}

// A record its opener asks to show read-only says no more than that, even
// to a user who could change it.
TEST_F(OpenRecord, ARecordOpenedForLookingAtSaysSo)
{
    LogOnAs(2);
    TMinderHandle minder = NewMinder();
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = Clients;
    open.RecordKey = 2;
    open.ReadOnlyMode = 1;
    open.Container = Work;
    open.DataModule = &Module;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS2"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    EXPECT_TRUE(ReadOnly(form, "edtNAME"));
    EXPECT_EQ(Notice(form), "Только просмотр");
    auto *notice = form->FindComponent<TControl>(QStringLiteral("lblReadOnly"));
    auto *bar = form->FindComponent<TControl>(QStringLiteral("pnlToolBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(notice->Parent(), bar);
    EXPECT_LE(notice->Left() + notice->Width(), bar->Width() - 38) << "clear of the close button";
}

TEST_F(OpenRecord, WithoutARightTheUserIsToldAndNoFormOpens)
{
    LogOnAs(9); // no roles
    TMinderHandle minder = NewMinder();
    TMinder witness(dynamic_cast<TMinder *>(minder.get()), nullptr);
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = Clients;
    open.RecordKey = 1;
    open.Container = Work;
    open.DataModule = &Module;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
    HandOverToForm(std::move(minder));
    EXPECT_EQ(Messages(), QStringList{NoRights});
    EXPECT_TRUE(Forms().isEmpty());
    EXPECT_EQ(Bar->GetCount(), 0);
    EXPECT_EQ(witness.ParentMinder(), nullptr) << "the minder that opened nothing is gone";
}

TEST_F(OpenRecord, ARecordTheServerDoesNotHaveIsNotOpened)
{
    LogOnAs(7);
    Open(Clients, 99);
    EXPECT_EQ(Requests("GetTableData").size(), 1);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Запись таблицы «Клиенты» не найдена: её удалили.")});
    EXPECT_TRUE(Forms().isEmpty());
}

// A record another person deleted, opened by its key: where no condition of
// her rights could keep a client from her, the record is gone and she is
// told so; where her right to look at clients carries a condition, the
// missing row may be hers not to see, and she is told she has no right.
class OpenDeletedRecord : public OpenRecord {
protected:
    // What she is told opening client 3 after another person deleted it,
    // with her roles' right to look at clients under the condition given.
    QStringList Told(const QString &viewCondition)
    {
        QFile actions(FFixtures.filePath("tables/ROLES_ACTIONS.tsv"));
        EXPECT_TRUE(actions.open(QIODevice::ReadOnly));
        QString rows = QString::fromUtf8(actions.readAll());
        actions.close();
        rows.replace(QStringLiteral("\n51\t5\t10\t1\t\n"),
                     QStringLiteral("\n51\t5\t10\t1\t%1\n").arg(viewCondition));
        EXPECT_TRUE(actions.open(QIODevice::WriteOnly | QIODevice::Truncate));
        actions.write(rows.toUtf8());
        actions.close();
        LogOnAs(7);
        QByteArray text;
        TPacker deletion(&text);
        deletion.AddDouble("client_id", 3);
        deletion.AddDouble("Del_In_Table_ID", Clients);
        EXPECT_TRUE(FDynoforms->DelTableRecord(text));
        FPort.ClearCalls();
        Open(Clients, 3);
        EXPECT_TRUE(Forms().isEmpty());
        return Messages();
    }
};

TEST_F(OpenDeletedRecord, WithoutAConditionSheIsToldItWasDeleted)
{
    EXPECT_EQ(Told({}), QStringList{QStringLiteral("Запись таблицы «Клиенты» не найдена: её удалили.")});
}

TEST_F(OpenDeletedRecord, WithAConditionOfHerViewSheIsToldSheHasNoRight)
{
    EXPECT_EQ(Told(QStringLiteral("REGION_ID <> 2")), QStringList{NoRights});
}

TEST_F(OpenRecord, ASecondOpenOfTheSameRecordActivatesItsForm)
{
    LogOnAs(7);
    Open(Clients, 1);
    Open(Clients, 2);
    ASSERT_EQ(Bar->GetCount(), 2);
    TForm *first = FormNamed(QStringLiteral("frmCLIENTS1"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(Bar->ActiveEntry()->Form, first);

    Open(Clients, 1);
    EXPECT_EQ(Bar->GetCount(), 2);
    EXPECT_EQ(Forms().size(), 2);
    EXPECT_EQ(Bar->ActiveEntry()->Form, first);
    EXPECT_TRUE(first->isVisible());
}

// A new record with a context is a form of its own per context; a key below
// 1 names the form with "_" for "-" and the context.
TEST_F(OpenRecord, NewRecordsAreKeyedByTheirContext)
{
    LogOnAs(7);
    Open(Clients, -5, QStringLiteral("ВИП"));
    Open(Clients, -5, QStringLiteral("ОСАГО"));
    Open(Clients, -5, QStringLiteral("ВИП"));
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS_5ВИП"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    EXPECT_TRUE(form->Caption().endsWith(QStringLiteral("(ВИП)"))) << form->Caption().toStdString();
    EXPECT_NE(FormNamed(QStringLiteral("frmCLIENTS_5ОСАГО")), nullptr);
    EXPECT_EQ(Forms().size(), 2);
    EXPECT_EQ(Bar->GetCount(), 2);
}

// In child record mode a row of the parent's data set is the record; its
// grid keeps its current row.
TEST_F(OpenRecord, ARecordOfAParentsRowsIsNotAskedOfTheServer)
{
    LogOnAs(7);
    TdxMemData rows;
    rows.CreateField(QStringLiteral("CLIENT_ID"), ftFloat);
    rows.CreateField(QStringLiteral("NAME"), ftWideString, 200);
    rows.Open();
    rows.AppendRecord({5, QStringLiteral("Сидоров Сидор")});
    rows.AppendRecord({6, QStringLiteral("Кузнецов Кузьма")});
    rows.First();
    TMinderHandle minder = NewMinder();
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = Clients;
    open.RecordKey = 6;
    open.Container = Work;
    open.DataModule = &Module;
    open.ParentDataSet = &rows;
    open.ChildRecordMode = true;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
    EXPECT_TRUE(Requests("GetTableData").isEmpty());
    EXPECT_EQ(rows.RecNo(), 1);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS6"));
    ASSERT_NE(form, nullptr) << Messages().join('\n').toStdString();
    EXPECT_EQ(form->FindComponent<TControl>(QStringLiteral("edtNAME"))->Text(), "Кузнецов Кузьма");
}

TEST_F(OpenRecord, TheLimitsOfOpeningAreBoxed)
{
    LogOnAs(7);
    // A new record of a parent's rows needs the parent's data set.
    TMinderHandle minder = NewMinder();
    TOpenTableArgs child;
    child.SelectorOption = true;
    child.TableID = Clients;
    child.Container = Work;
    child.DataModule = &Module;
    child.ChildRecordMode = true;
    child.KeepSavedRecord = true;
    minder->OpenTable(child);
    // An embedded form needs its container.
    minder = NewMinder();
    TOpenTableArgs embedded;
    embedded.SelectorOption = true;
    embedded.TableID = Clients;
    embedded.DataModule = &Module;
    embedded.Embedded = true;
    embedded.KeepSavedRecord = true;
    minder->OpenTable(embedded);
    const QList<TUiCall> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].Text, GetLangText(QStringLiteral("no_db_table"), 0));
    EXPECT_EQ(boxes[1].Text, GetLangText(QStringLiteral("cant_create_with_no_parent"), 0));
    for (const TUiCall &box : boxes) {
        EXPECT_EQ(box.Caption, GetLangText(QStringLiteral("limitation"), 0));
        EXPECT_EQ(box.Flags & MB_ICONERROR, MB_ICONERROR);
    }
    EXPECT_TRUE(Forms().isEmpty());
}

// Embedded in a panel of another form: not on the bar, the panel owns the
// minder.
TEST_F(OpenRecord, AnEmbeddedRecordStaysOffTheBar)
{
    LogOnAs(7);
    auto *panel = new TPanel(&Main);
    panel->SetParent(Work);
    TMinderHandle minder = NewMinder();
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = Clients;
    open.RecordKey = 1;
    open.Container = panel;
    open.DataModule = &Module;
    open.Embedded = true;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
    EXPECT_EQ(Bar->GetCount(), 0);
    ASSERT_NE(FindMinder(panel), nullptr);
    EXPECT_EQ(panel->FindComponent<TControl>(QStringLiteral("edtNAME"))->Text(), "Иванов Иван");
    EXPECT_EQ(panel->FindComponent(QStringLiteral("pnlToolBar")), nullptr);
}

// The tracer's trigger run goes to the server as the tracer wrote it: the
// journal holds every parameter of the input by name, type and value.
TEST_F(OpenRecord, TheTriggerInputGoesToTheServerAsItIs)
{
    LogOnAs(7);
    QByteArray request;
    TPacker input(&request);
    input.AutoUpdate = false;
    input.AddDouble(QStringLiteral("Call_On_Table_ID"), Clients);
    input.AddDouble(QStringLiteral("Call_System_Trigger_Type_ID8"), 8);
    input.AddString(QStringLiteral("NAME"), QString::fromUtf8("Иванов Иван"));
    input.AddInteger(QStringLiteral("CAN_COMPRESS"), 1);
    input.AddInteger(QStringLiteral("DIALOG_RES"), 0);
    input.UpdatePacket();

    TMinder minder;
    QByteArray reply;
    ASSERT_TRUE(minder.ForTests().ExecuteTriggers(request, reply));
    TPacker answer(&reply);
    EXPECT_EQ(answer.GetString(QStringLiteral("TRIGGER_RESULT")), "OK");

    const QList<QJsonObject> runs = Requests("ExecInputCheckingTriggers");
    ASSERT_EQ(runs.size(), 1);
    // The journal keeps the parameters in its own order: compared by name.
    const QJsonArray sent = runs[0]["params"].toArray();
    std::map<QString, QString> journal;
    for (const QJsonValue &parameter : sent)
        journal[parameter["name"].toString()] =
            parameter["type"].toString() + u' ' + parameter["value"].toString();
    std::map<QString, QString> written;
    for (int i = 0; i < input.Count(); ++i) {
        const TPackerParameter parameter = *input.ParameterAt(i);
        written[parameter.Name] = TPacker::TypeToName(parameter.Type) + u' ' + parameter.Value;
    }
    EXPECT_EQ(journal, written);
}

// Designed record forms of applications, configured by kind; each notes how
// it was started.
class TfrmLifeApplication : public TTableForm {
    Q_OBJECT
public:
    using TTableForm::TTableForm;
    void ExecuteWithKey(double key) override { Started << QStringLiteral("life %1").arg(key); }
    inline static QStringList Started;
};

class TfrmPropertyApplication : public TTableForm {
    Q_OBJECT
public:
    using TTableForm::TTableForm;
    void ExecuteWithKey(double key) override
    {
        TfrmLifeApplication::Started << QStringLiteral("property %1").arg(key);
    }
};

// A record of a table with a form class configured per kind opens that
// class, handed the minder, in the work panel; a new one asks for the kind
// first. Other tables still get the built form.
TEST_F(OpenRecord, AConfiguredFormOpensInsteadOfTheBuiltOne)
{
    RegisterComponentClass<TfrmLifeApplication>();
    RegisterComponentClass<TfrmPropertyApplication>();
    TfrmLifeApplication::Started.clear();
    LogOnAs(7);
    Open(Applications, 2);
    EXPECT_EQ(TfrmLifeApplication::Started, QStringList{"property 2"});
    ASSERT_EQ(Forms().size(), 1);
    auto *property = qobject_cast<TfrmPropertyApplication *>(Forms()[0]);
    ASSERT_NE(property, nullptr);
    EXPECT_NE(FindMinder(property), nullptr) << "the form owns its minder";
    EXPECT_EQ(property->FindComponent(QStringLiteral("pnlBody")), nullptr) << "nothing was built";

    FPort.AnswerPopupMenu(QStringLiteral("Страхование жизни"));
    Open(Applications, 0);
    EXPECT_EQ(TfrmLifeApplication::Started, (QStringList{"property 2", "life 0"}));
    const QList<TUiCall> menus = FPort.Calls(TUiCallKind::PopupMenu);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].Answer,
              (QStringList{"Страхование жизни", "Страхование имущества", "Страхование ответственности"}));

    Open(Clients, 1);
    EXPECT_NE(FormNamed(QStringLiteral("frmCLIENTS1")), nullptr);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

} // namespace
} // namespace vorn::test

#include "MinderOpen_test.moc"

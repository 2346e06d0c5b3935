// The report designer over Ice against the test server: new and stored
// templates, their save and its refusals, the change tracking, the SQL
// texts as stored, the test data sets of the layouts, the layout files and
// the run.
#include "frmReportDesigner.h"

#include "CellEditor.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DesignLayoutFile.h"
#include "FormsBar.h"
#include "LookupComboBox.h"
#include "Menus.h"
#include "Minder.h"
#include "QubrixFixtures.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TemplateSql.h"
#include "TemplateTest.h"
#include "TestOutput.h"
#include "TreeList.h"
#include "Typing.h"
#include "dmMain.h"
#include "frmPlainTextEditor.h"
#include "frmReportSettings.h"
#include "frmSQL.h"
#include "frxReport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace vorn::test {
namespace {

// The number Win32 gives the No button; a test hands it to the port as the person's answer.
constexpr int IDNO = 7;

// Holds one designer at a time on a real bar of open forms. A test opens it with Open, fills its
// tables with AddSql and AddParameter, acts on it, and then compares the boxes from BoxTexts and
// the requests from Saves. The designer's modal dialogs are replaced by functions, so nothing
// waits for a person.
class ReportDesignerTest : public TTemplateTest {
protected:
    // The categories and roles are put into Module before any designer opens. The bar is made once
    // Main and its panel exist, and the global pointer only borrows it.
    void SetUp() override
    {
        TTemplateTest::SetUp();
        AddCategories(Module, {{2, QStringLiteral("Договоры")}, {5, QStringLiteral("Убытки")}});
        // The roles the stored templates name, so that their grid shows names.
        auto *roles = new TdxMemData(&Module);
        roles->SetName(QStringLiteral("mddirROLES"));
        roles->CreateField(QStringLiteral("Role_Id"), ftFloat);
        roles->CreateField(QStringLiteral("Role"), ftString, 100);
        roles->Open();
        roles->AppendRecord({1.0, QStringLiteral("Администратор")});
        roles->AppendRecord({5.0, QStringLiteral("Оператор")});
        Main.SetBounds(0, 0, 1000, 700);
        Work = new TPanel(&Main);
        Work->SetName(QStringLiteral("pnlFrms"));
        Work->SetParent(&Main);
        Work->SetBounds(0, 60, 1000, 640);
        Bar = MakeFormsBar(Main);
        WindowsPanelManager = Bar.get();
        // Qt counts a child widget as visible only while its window is shown, and
        // EditingAndSavingFlows asks the designer for isVisible().
        Main.Show();
    }
    // The report hook goes first, as the one set by the run test holds references to that test's
    // locals. The designer is deleted while the bar still exists, and the global pointer is
    // cleared before the bar is freed.
    void TearDown() override
    {
        SetGenerateReportHook({});
        delete Designer.data();
        WindowsPanelManager = nullptr;
        Bar.reset();
        TTemplateTest::TearDown();
    }

    // A designer of the template (0: a new one) as the templates list opens it.
    TfrmReportDesigner &Open(double templateId)
    {
        // The answer is null when a designer of this template is already open, as the first-save
        // flow shows. Designer is a QPointer because a closed designer deletes itself later.
        Designer = OpenReportDesigner(Work, 2, templateId);
        if (!Designer)
            throw std::runtime_error("no designer opened");
        // Takes the place of the modal settings dialog. SettingsName is read when the dialog is
        // asked for, not now, so a test may set it after Open. Left empty it means Cancel;
        // otherwise the name and category 5 are filled in and OK is answered. SettingsShown counts
        // both.
        Designer->RunSettingsDialog = [this](TfrmReportSettings &dialog) {
            ++SettingsShown;
            if (!SettingsName.has_value())
                return int(mrCancel);
            dialog.edtTemplateName->SetText(*SettingsName);
            dialog.dleTemplateCategory->SetEditValue(5);
            return int(mrOk);
        };
        // Opening sends requests of its own; cleared here, the journal holds only what the test
        // does afterwards. Faults are left alone, so a test can set one before Open to disturb the
        // loading.
        FPort.ClearCalls();
        FServer.ClearJournal();
        return *Designer;
    }
    // Post completes the row, and it is there that the text takes its stored form and the designer
    // becomes modified.
    static void AddSql(TfrmReportDesigner &designer, const QString &name, const QString &text)
    {
        TdxMemData &sqls = *designer.dmQB->TemplateSQLs();
        sqls.Append();
        sqls.FieldByName(u"SQL_Name").SetAsString(name);
        sqls.FieldByName(u"SQL").SetAsString(text);
        sqls.Post();
    }
    // The type decides the columns of the test data: type 4 gives a pair, P_BEG and P_END, while
    // type 0 gives one column under the parameter's own name.
    static void AddParameter(TfrmReportDesigner &designer, const QString &name, int type)
    {
        TdxMemData &parameters = *designer.dmQB->TemplateParameters();
        parameters.Append();
        parameters.FieldByName(u"Parameter_Name").SetAsString(name);
        parameters.FieldByName(u"Parameter_Type").SetAsInteger(type);
        parameters.Post();
    }
    // The test server answers the check text of the SQL with the result table.
    void AnswerCheckOf(TfrmReportDesigner &designer, const QString &sql, const QString &result)
    {
        // The check text is built from the SQL and the template's present parameters, so
        // parameters have to be added before this call, or the server will be asked a text it has
        // no answer for.
        const QString check = PrepareSqlForCheck(sql, *designer.dmQB->TemplateParameters());
        QFile file(FFixtures.filePath(QStringLiteral("qubrix/queries.tsv")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The row is one line of tab-separated text, so breaks and tabs inside the SQL are written
        // as escapes. Backslashes are doubled first; done later, the doubling would also hit the
        // backslash of a fresh "\n" escape and turn it into a plain backslash and an "n".
        QString escaped = check;
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
        escaped.replace(u'\r', QStringLiteral("\\r")).replace(u'\t', QStringLiteral("\\t"));
        file.write((QStringLiteral("\t\t") + escaped + u'\t' + result + QStringLiteral("\t\n")).toUtf8());
        // Closed before the fixtures are installed again, so that the server reads the new row
        // with the others.
        file.close();
        InstallQubrixFixtures(FServer, FFixtures.path());
    }
    // Every request that changes the server, the header's first.
    QStringList Saves() const
    {
        QStringList lines;
        for (const QJsonObject &entry : FServer.Journal())
            if (entry["operation"].toString() == u"SetTemplate")
                lines << QStringLiteral("SetTemplate");
        return lines + Writes();
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TUiCall &call : Boxes())
            texts << call.Text;
        return texts;
    }
    // Leaves out the record id field that the table adds for itself, so that only the columns made
    // for the data set are compared.
    static QStringList FieldNames(const TdxMemData &table)
    {
        QStringList names;
        for (int i = 0; i < table.FieldCount(); ++i)
            if (&table.Fields(i) != table.RecIdField())
                names << table.Fields(i).FieldName();
        return names;
    }
    static void SavePng(QWidget &widget, const char *name)
    {
        QApplication::processEvents();
        const QString file = QDir(TestOutputFolder()).filePath(QLatin1String(name));
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    }

    TdmMain Module;
    TForm Main;
    TPanel *Work = nullptr;
    std::unique_ptr<TWindowsPanelManager> Bar;
    // Turns null when the deferred deletion of a closed designer is carried out, which the tests
    // use to see that it is gone.
    QPointer<TfrmReportDesigner> Designer;
    // Empty means that the person cancels the settings dialog.
    std::optional<QString> SettingsName;
    int SettingsShown = 0;
};

// ---- the flows of editing and saving ----

TEST_F(ReportDesignerTest, EditingAndSavingFlows)
{
    // One flow opens a designer, runs Act and compares what is left. An empty Saves means that no
    // write may be sent, and the single entry "*" that the list is not compared. Check is called
    // only while the designer still exists.
    struct TFlow {
        const char *Name;
        double TemplateId;
        // Runs the flow; its result is what the flow's last save answered.
        std::function<bool(TfrmReportDesigner &)> Act;
        bool Result;
        QStringList Boxes;
        bool ModifiedAfter;
        QStringList Saves;
        std::function<void(TfrmReportDesigner &)> Check;
    };
    // The flows keep a reference to this function, so it has to be declared ahead of them and
    // outlive the loop.
    const auto withSql = [](TfrmReportDesigner &d) { AddSql(d, "Q1", "select 1 from dual"); };
    const TFlow flows[] = {
        {"a new template asks to be saved on close", 0,
         [this](TfrmReportDesigner &d) {
             // A new template is modified from the start and already holds one role row: role 1
             // under the placeholder id -9999999, which is no stored row's id. Closing with No
             // returns true and leaves the modified mark set, as the designer is deleted only when
             // its deferred event is sent.
             EXPECT_TRUE(d.Modified());
             EXPECT_TRUE(d.btnSave->Enabled());
             TdxMemData &roles = *d.dmQB->TemplateRoles();
             EXPECT_EQ(roles.RecordCount(), 1);
             EXPECT_EQ(roles.FieldByName(u"Template_Role_Id").AsFloat(), -9999999);
             EXPECT_EQ(roles.FieldByName(u"Role_Id").AsFloat(), 1);
             FPort.AnswerMessageBox(IDNO);
             return d.Close();
         },
         true, {"Сохранить изменения?"}, true, {}, {}},
        {"no SQL, no save", 0,
         [this](TfrmReportDesigner &d) {
             // The name is ready, yet the dialog must not be shown: a template without SQL is
             // refused before its name is asked for.
             SettingsName = QStringLiteral("Отчет");
             return d.SaveTemplate();
         },
         false, {"Нельзя сохранить шаблон без SQL запросов!"}, true, {},
         [this](TfrmReportDesigner &) { EXPECT_EQ(SettingsShown, 0); }},
        {"no name: the settings open, cancelled", 0,
         [&](TfrmReportDesigner &d) {
             // SettingsName is empty here, so the dialog is cancelled and the save stops at the
             // missing name.
             withSql(d);
             return d.SaveTemplate();
         },
         false, {"Нельзя сохранить шаблон без имени!"}, true, {},
         [this](TfrmReportDesigner &) { EXPECT_EQ(SettingsShown, 1); }},
        {"the header refused", 0,
         [&](TfrmReportDesigner &d) {
             withSql(d);
             SettingsName = QStringLiteral("Отчет");
             // Only SetTemplate fails. It is the request that gives a new template its id, so the
             // id must still be 0 afterwards and no rows may follow.
             TFault fault;
             fault.Action = "raise";
             fault.Error = {"", "DatabaseException", 20001, "refused", 0};
             FServer.SetFault("QubrixIce", "SetTemplate", fault);
             return d.SaveTemplate();
         },
         // The store tells the server's refusal; the designer adds nothing.
         false, {"refused"}, true, {},
         [](TfrmReportDesigner &d) { EXPECT_EQ(d.TemplateID(), 0); }},
        {"a first save, found under its new id", 0,
         [&](TfrmReportDesigner &d) {
             withSql(d);
             SettingsName = QStringLiteral("Отчет");
             return d.SaveTemplate();
         },
         true, {}, false,
         {"SetTemplate", "SetTableRecords QB_TEMPLATES", "SetTableRecords TEMPLATES_ROLES", "SetTemplateBody"},
         [this](TfrmReportDesigner &d) {
             EXPECT_GT(d.TemplateID(), 0);
             EXPECT_EQ(d.TemplateName(), "Отчет");
             EXPECT_EQ(d.CategoryID(), 5);
             EXPECT_FALSE(d.btnSave->Enabled());
             // The bar lists open forms by class and id. After the first save the entry has to
             // move from 0 to the new id; left under 0, it would stand in the way of opening
             // another new template.
             TWindowsPanelManagerButton *found = Bar->FindForm("TfrmReportDesigner", {}, d.TemplateID());
             ASSERT_NE(found, nullptr);
             EXPECT_EQ(found->Form.data(), &d);
             EXPECT_EQ(Bar->FindForm("TfrmReportDesigner", {}, 0), nullptr);
             // The template is already open, so no second designer is made and null comes back.
             EXPECT_EQ(OpenReportDesigner(Work, 5, d.TemplateID()), nullptr);
         }},
        {"a stored template keeps how long its reports live", 3,
         [](TfrmReportDesigner &d) { return d.SaveTemplate(); }, true, {}, false, {"*"},
         [this](TfrmReportDesigner &d) {
             // The stored 30 has to go out again in the header row: a save that left it out would
             // lose the value without any message.
             const QList<QJsonObject> headers = Sent("SetTableRecords", "QB_TEMPLATES");
             ASSERT_EQ(headers.size(), 1);
             EXPECT_EQ(JournalParameter(headers[0], "LIVE_TIME").toString(), "30");
             EXPECT_EQ(d.dmQB->TemplateRow()->FieldByName(u"LiveTime").AsInteger(), 30);
         }},
        {"rows refused: still modified, and told", 3,
         [this](TfrmReportDesigner &d) {
             TFault fault;
             fault.Action = "raise";
             fault.Error = {"", "DatabaseException", 20001, "refused", 0};
             // The fault strikes only when the packet's table id is that of QB_TEMPLATE_SQLS, so
             // other SetTableRecords requests still pass. This makes a save that is accepted in
             // part: two boxes are told, the server's refusal and then the designer's, and the
             // changes stay marked.
             fault.WhenParameter = "Set_In_Table_Id";
             fault.WhenValue = QString::number(GetTableIDByName("QB_TEMPLATE_SQLS")).toStdString();
             FServer.SetFault("DynoformsIce", "SetTableRecords", fault);
             return d.SaveTemplate();
         },
         false,
         {"refused", "Шаблон сохранен не полностью: сервер принял не все изменения. Изменения остались в редакторе, "
          "сохраните шаблон еще раз."},
         true, {"*"}, {}},
        {"cancelled settings still mark it modified", 3,
         [](TfrmReportDesigner &d) {
             // SettingsName is empty, so the dialog is cancelled. The template counts as modified
             // all the same, since the click alone sets the mark.
             EXPECT_FALSE(d.Modified());
             d.btnSettings->Click();
             return true;
         },
         true, {}, true, {}, [this](TfrmReportDesigner &) { EXPECT_EQ(SettingsShown, 1); }},
        {"a deleted stored role is recorded, a new one is not", 3,
         [](TfrmReportDesigner &d) {
             // Role row 31 is on the server, so its deletion has to be remembered for the next
             // save. The second row has a negative placeholder id that the server does not know;
             // after Post it is the current row, so Delete removes it and must leave no trace in
             // DeletedRoleIDs.
             TdxMemData &roles = *d.dmQB->TemplateRoles();
             EXPECT_TRUE(roles.Locate("Template_Role_Id", 31));
             roles.Delete();
             roles.Append();
             roles.FieldByName(u"Template_Role_Id").SetAsFloat(-9999999);
             roles.FieldByName(u"Role_Id").SetAsFloat(7);
             roles.Post();
             roles.Delete();
             return true;
         },
         true, {}, true, {},
         [](TfrmReportDesigner &d) {
             EXPECT_EQ(d.dmQB->DeletedRoleIDs, QStringList{"31"});
         }},
        {"a type chosen from the parameters' drop-down enables the save at once", 3,
         [](TfrmReportDesigner &d) {
             EXPECT_FALSE(d.Modified());
             QTableView *grid = d.frmSQL->grdParametersView->Table();
             const QModelIndex index = grid->model()->index(0, d.frmSQL->grdParametersColumn3->Index());
             // Opening the cell makes its editor a child of the grid's viewport, which is where
             // the drop-down is looked for.
             grid->setCurrentIndex(index);
             grid->edit(index);
             auto *list = grid->viewport()->findChild<TcxLookupComboBox *>();
             // The ASSERT macros return without a value and so cannot be used in a function that
             // answers bool; the failure is added by hand.
             if (!list) {
                 ADD_FAILURE() << "no drop-down";
                 return false;
             }
             // Setting the index from code does not emit activated(), which Qt keeps for a
             // person's choice, so the signal is sent by hand. Check then finds the table back in
             // browse state with type 6: the value was posted without leaving the cell.
             list->setCurrentIndex(6);
             emit list->activated(6);
             EXPECT_EQ(grid->currentIndex(), index);
             return true;
         },
         true, {}, true, {},
         [](TfrmReportDesigner &d) {
             EXPECT_EQ(d.dmQB->TemplateParameters()->State(), dsBrowse);
             EXPECT_EQ(d.dmQB->TemplateParameters()->FieldByName(u"Parameter_Type").AsInteger(), 6);
         }},
        {"a deleted SQL is recorded by the model too", 3,
         [](TfrmReportDesigner &d) {
             EXPECT_FALSE(d.Modified());
             // The deletion is made on the model's table directly, without a button of the
             // designer, and must still reach both DeletedSQLIDs and the modified mark.
             d.dmQB->TemplateSQLs()->First();
             d.dmQB->TemplateSQLs()->Delete();
             return true;
         },
         true, {}, true, {},
         [](TfrmReportDesigner &d) { EXPECT_EQ(d.dmQB->DeletedSQLIDs().size(), 1); }},
    };
    for (const TFlow &flow : flows) {
        SCOPED_TRACE(flow.Name);
        // The name, the count and the faults of the last flow would change this one, so they are
        // put back before the designer opens.
        SettingsName.reset();
        SettingsShown = 0;
        FServer.ClearFaults();
        TfrmReportDesigner &designer = Open(flow.TemplateId);
        if (flow.TemplateId > 0) {
            EXPECT_EQ(designer.Caption(),
                      QStringLiteral("Редактирование шаблона отчета \"%1\"").arg(designer.TemplateName()));
            EXPECT_FALSE(designer.Modified());
        } else {
            EXPECT_EQ(designer.Caption(), "Создание нового отчета");
        }
        EXPECT_EQ(flow.Act(designer), flow.Result);
        EXPECT_EQ(BoxTexts(), flow.Boxes);
        // Act may have closed the designer. Its object usually still exists here because the
        // deletion is deferred, but the reference may be used only while the QPointer is not null.
        if (Designer) {
            EXPECT_EQ(designer.Modified(), flow.ModifiedAfter);
            EXPECT_EQ(designer.btnSave->Enabled(), flow.ModifiedAfter);
        }
        // Writes() is used here rather than Saves(): it does not list SetTemplate, so a header
        // that was sent and refused does not count as a write.
        if (flow.Saves.isEmpty()) {
            EXPECT_TRUE(Writes().isEmpty()) << Writes().join(", ").toStdString();
        } else if (flow.Saves != QStringList{"*"}) {
            EXPECT_EQ(Saves(), flow.Saves);
        }
        if (flow.Check && Designer)
            flow.Check(designer);
        // Closed without a question, whatever the flow left.
        if (Designer && Designer->isVisible()) {
            // With the mark taken off, Close() asks nothing, so no answer has to be laid ready.
            Designer->SetModified(false);
            Designer->Close();
        }
        // Carries out the deferred deletion now, so that the bar is empty and the next flow starts
        // with no designer open.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(Designer.isNull());
        EXPECT_EQ(Bar->GetCount(), 0);
    }
}

TEST_F(ReportDesignerTest, ClosingWithChangesSavesOnYesAndStaysWhenTheSaveFails)
{
    TfrmReportDesigner &designer = Open(0);
    // Yes starts a save, which fails as there is no SQL, and Close() must then answer false and
    // keep the designer open. One answer is enough: the second box only tells the reason.
    FPort.AnswerMessageBox(IDYES);
    EXPECT_FALSE(designer.Close());
    EXPECT_EQ(BoxTexts(), (QStringList{"Сохранить изменения?", "Нельзя сохранить шаблон без SQL запросов!"}));
    AddSql(designer, "Q1", "select 1 from dual");
    // Closing checks every SQL text with the server first.
    AnswerCheckOf(designer, QStringLiteral("select 1 from dual"), QStringLiteral("query_branches.tsv"));
    SettingsName = QStringLiteral("Новый");
    // The second question needs an answer of its own; the first one was used up above.
    FPort.AnswerMessageBox(IDYES);
    EXPECT_TRUE(designer.Close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Designer.isNull());
    // The journal still covers the first attempt, so one upload in all shows that the failed save
    // sent no body.
    EXPECT_EQ(Requests("SetTemplateBody").size(), 1);
}

// A template whose load broke off (the text of its second SQL was refused)
// is refused by the model; the designer sends nothing before that refusal,
// not even the header with the name and category.
TEST_F(ReportDesignerTest, ATemplateTheModelRefusesToSaveSendsNothing)
{
    TFault fault;
    fault.Action = "raise";
    fault.Error = {"", "DatabaseException", 20001, "refused", 0};
    // Only the blob with the key 302 is refused, so the other texts load and the template is left
    // half read.
    fault.WhenParameter = "Key_Value";
    fault.WhenValue = "302";
    FServer.SetFault("DynoformsIce", "GetBlob", fault);
    TfrmReportDesigner &designer = Open(3);
    // Taken away before the save, so that a refusal below can only come from the model and not
    // from the server. The fault had to be there during Open, which does the loading.
    FServer.ClearFaults();
    ASSERT_FALSE(designer.dmQB->TemplateSQLs()->IsEmpty());
    // The name and category the header would carry.
    SettingsName = QStringLiteral("Отчет");
    // Nothing was edited, so the mark is set by hand; it must still be there after the refusal.
    designer.SetModified(true);
    EXPECT_FALSE(designer.SaveTemplate());
    // Saves() is asked and not Writes(), as it would also show a SetTemplate request.
    EXPECT_TRUE(Saves().isEmpty()) << Saves().join(", ").toStdString();
    EXPECT_EQ(BoxTexts(), QStringList{"Шаблон отчета не загружен полностью и не может быть сохранен."});
    EXPECT_TRUE(designer.Modified());
    designer.SetModified(false);
}

// The FastReport layout is edited in the modal text editor; what it saved
// is what the template's save uploads.
TEST_F(ReportDesignerTest, TheSaveAfterTheLayoutEditorUploadsWhatTheEditorSaved)
{
    TfrmReportDesigner &designer = Open(0);
    AddSql(designer, "Q1", "select 1 from dual");
    SettingsName = QStringLiteral("Макет");
    InstallLayoutDesigner();
    const QString marker = QStringLiteral("<!-- правка макета -->");
    bool previewOffered = false;
    // Runs in place of the modal editor and answers with the runner it replaced, which is put back
    // below. The function adds the marker and presses the UTF-8 save, so the marker first reaches
    // the layout file and only then, with the template's save, the server.
    const TLayoutEditorRunner previous = SetLayoutEditorRunner([&](TfrmPlainTextEditor &editor) {
        // The editor itself is not shown in this test, so isVisible() would be false for each of
        // its buttons. isVisibleTo() tells whether the button would appear along with its window.
        previewOffered = editor.btnPreview->isVisibleTo(&editor);
        editor.memTemplate->SetText(editor.memTemplate->Text() + u'\n' + marker);
        editor.cxButton1->Click();
    });
    designer.miFastReportTemplateEdit->Click();
    // Both hooks are process-wide. They are undone before the first ASSERT, which could leave the
    // test early, because the runner refers to locals of this test.
    SetLayoutEditorRunner(previous);
    SetReportDesigner({});
    EXPECT_TRUE(previewOffered);
    EXPECT_TRUE(designer.Modified());
    ASSERT_TRUE(designer.SaveTemplate()) << BoxTexts().join('\n').toStdString();
    const QList<QJsonObject> bodies = Requests("SetTemplateBody");
    ASSERT_EQ(bodies.size(), 1);
    TSentPacket sent(bodies[0]);
    EXPECT_TRUE(sent->GetBlob("Template").contains(marker.toUtf8()));
}

TEST_F(ReportDesignerTest, ThePropertiesDialogShowsTheTemplateAndGivesBackWhatWasTaken)
{
    TfrmReportDesigner &designer = Open(3);
    // The cases follow each other in one designer. The second therefore finds category 5, taken
    // from the first, and keeps it when its own empty category is refused, although its name and
    // description have already replaced the old ones.
    const struct {
        const char *Name;
        const char *CategoryShown;
        QVariant Category;
        bool Result;
        QStringList Boxes;
        int ExportFormatAfter;
    } cases[] = {
        {"Переименован", "2", 5, true, {}, 1},
        // An empty category is an error after the name and the description
        // were taken.
        {"Без категории", "5", QVariant(), false, {"Не выбрана категория шаблона"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FPort.ClearCalls();
        QStringList shown;
        designer.RunSettingsDialog = [&](TfrmReportSettings &dialog) {
            // Read before anything is filled in, so these are the values the designer itself put
            // into the dialog.
            shown << dialog.edtTemplateName->Text() << dialog.dleTemplateCategory->EditValue().toString()
                  << dialog.lRevision->Caption() << CheckBoxValue(*dialog.cbTemplateVersion2).toString();
            dialog.edtTemplateName->SetText(QString::fromUtf8(c.Name));
            dialog.edtDescription->SetText(QStringLiteral("Описание ") + QString::fromUtf8(c.Name));
            dialog.dleTemplateCategory->SetEditValue(c.Category);
            dialog.dleReportExportFormat->SetEditValue(1);
            return int(mrOk);
        };
        // Read before the dialog runs, since EditSettings replaces it.
        const QString nameBefore = designer.TemplateName();
        EXPECT_EQ(designer.EditSettings(), c.Result);
        EXPECT_EQ(shown, (QStringList{nameBefore, c.CategoryShown, "1", "1"}));
        EXPECT_EQ(BoxTexts(), c.Boxes);
        EXPECT_EQ(designer.TemplateName(), QString::fromUtf8(c.Name));
        EXPECT_EQ(designer.Description(), QStringLiteral("Описание ") + QString::fromUtf8(c.Name));
        EXPECT_EQ(designer.CategoryID(), 5);
        EXPECT_EQ(designer.ExportFormat(), c.ExportFormatAfter);
    }
}

// ---- the SQL texts as stored ----

TEST_F(ReportDesignerTest, SqlTextsAreStoredOnceAsUtf8WithoutTrailingBreaks)
{
    const struct {
        const char *Typed;
        const char *Stored;
    } cases[] = {
        {"select 'Филиал' from dual", "select 'Филиал' from dual"},
        {"select 1 from dual\r\n\r\n", "select 1 from dual"},
        {"select 'Ё'\n", "select 'Ё'"},
        {"", ""},
    };
    TfrmReportDesigner &designer = Open(0);
    TdxMemData &sqls = *designer.dmQB->TemplateSQLs();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        AddSql(designer, "Q", QString::fromUtf8(c.Typed));
        const QByteArray utf8 = QByteArray(c.Stored);
        // Compares the raw bytes, not the text read back, since a text decoded as often as it was
        // encoded would look right either way.
        EXPECT_EQ(sqls.FieldByName(u"SQL").AsBytes(), utf8);
        // Posting again, the text unchanged, encodes nothing twice.
        designer.dmQB->SetLookupValue(sqls, "Master_Lookup", "Мастер");
        // A second Post on the same row. Encoding the stored bytes again would turn the two bytes
        // D0 A4 of "Ф" into four, C3 90 C2 A4. The lookup value is set before the edit to see that
        // it outlives the Post.
        sqls.Edit();
        sqls.FieldByName(u"Link_Field_Name").SetAsString("ID");
        sqls.Post();
        EXPECT_EQ(sqls.FieldByName(u"SQL").AsBytes(), utf8);
        EXPECT_EQ(designer.dmQB->LookupValue(sqls, "Master_Lookup"), "Мастер");
        EXPECT_TRUE(designer.Modified());
    }
}

// ---- test data for the layouts ----

TEST_F(ReportDesignerTest, TestDataNamesTheParametersAndTheColumnsOfEachSql)
{
    TfrmReportDesigner &designer = Open(0);
    // Added before AnswerCheckOf, which builds the check text from the parameters. P becomes the
    // pair P_BEG and P_END, Q stays one column, and UserName is there without being asked for.
    AddParameter(designer, "P", 4);
    AddParameter(designer, "Q", 0);
    AddSql(designer, "Branches", "select BRANCH_ID, NAME from BRANCHES");
    // The fixtures get an answer only for the Branches text, so the check of this one fails.
    AddSql(designer, "Failing", "select NOTHING from NOWHERE");
    AddSql(designer, "Later", "select BRANCH_ID, NAME from BRANCHES");
    AnswerCheckOf(designer, "select BRANCH_ID, NAME from BRANCHES", "query_branches.tsv");
    designer.PrepareTestData();

    const auto *params = designer.FindComponent<TdxMemData>("mdPARAMS");
    ASSERT_NE(params, nullptr);
    EXPECT_TRUE(params->Active());
    EXPECT_EQ(FieldNames(*params), (QStringList{"P_BEG", "P_END", "Q", "UserName"}));
    EXPECT_EQ(params->FieldByName(u"Q").Size(), 20);
    const auto *branches = designer.FindComponent<TdxMemData>("mdDATABranches");
    ASSERT_NE(branches, nullptr);
    // The columns and the size 50 of NAME come from the result table given to AnswerCheckOf, not
    // from reading the SQL.
    EXPECT_EQ(FieldNames(*branches), (QStringList{"BRANCH_ID", "NAME"}));
    EXPECT_EQ(branches->FieldByName(u"NAME").Size(), 50);
    EXPECT_EQ(designer.FindComponent<TfrxDBDataset>("dsDATABranches")->DataSet(), branches);
    EXPECT_EQ(designer.FindComponent<TfrxDBDataset>("dsPARAMS")->DataSet(), params);
    const auto *failing = designer.FindComponent<TdxMemData>("mdDATAFailing");
    ASSERT_NE(failing, nullptr);
    // The failing SQL still leaves its data set, but without columns, and the preparation ends
    // there. Later is not made, though its text is the same as that of Branches and would have
    // been answered.
    EXPECT_TRUE(FieldNames(*failing).isEmpty());
    EXPECT_EQ(designer.FindComponent("mdDATALater"), nullptr);

    // Rebuilt, they are made anew; the model's own tables stay.
    designer.RebuildReportDataSets();
    EXPECT_EQ(designer.FindComponent("mdPARAMS"), nullptr);
    EXPECT_EQ(designer.FindComponent("dsDATABranches"), nullptr);
    EXPECT_TRUE(designer.dmQB->TemplateSQLs()->Active());
}

TEST_F(ReportDesignerTest, AnSqlNameThatCannotNameAComponentStopsThePreparation)
{
    // The name of an SQL becomes part of the component names, mdDATAGood and dsDATAGood for
    // "Good". A space or a hyphen cannot stand in such a name, and "good" clashes with "Good"
    // because letter case does not count.
    const struct {
        const char *Name;
        const char *Error;
    } cases[] = {{"Мои данные", "недопустимое имя компонента"},
                 {"A-B", "недопустимое имя компонента"},
                 {"good", "already exists"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmReportDesigner &designer = Open(0);
        TdxMemData &sqls = *designer.dmQB->TemplateSQLs();
        for (const QString &name : {QStringLiteral("Good"), QString::fromUtf8(c.Name), QStringLiteral("After")}) {
            AddSql(designer, name, "begin null; end;");
            sqls.Edit();
            // A script is not sent to the server for its columns, so naming is the one thing that
            // can fail here.
            sqls.FieldByName(u"SQL_Type").SetAsString("1"); // a script: no test run
            sqls.Post();
        }
        try {
            designer.PrepareTestData();
            ADD_FAILURE() << "no naming error";
        } catch (const EComponentError &error) {
            EXPECT_NE(std::string(error.what()).find(c.Error), std::string::npos) << error.what();
        }
        // The error does not undo what came before it: the parameters and Good stay, while After,
        // which follows the bad name, is not reached.
        EXPECT_NE(designer.FindComponent("mdPARAMS"), nullptr);
        EXPECT_NE(designer.FindComponent("dsDATAGood"), nullptr);
        EXPECT_EQ(designer.FindComponent("mdDATAAfter"), nullptr);
        designer.SetModified(false);
        designer.Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReportDesignerTest, TheLayoutMenuAndItsFiveFunctions)
{
    TfrmReportDesigner &designer = Open(0);
    // The menu is closed without a choice, so none of the layouts opens and only its list of items
    // is read, from the Answer of the recorded call.
    FPort.AnswerPopupMenu(std::nullopt);
    designer.btnDesignTemplate->Click();
    const QList<TUiCall> menus = FPort.Calls(TUiCallKind::PopupMenu);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].Answer, (QStringList{"Шаблон Excel", "Шаблон FastReport", "Текстовый шаблон",
                                            "Шаблон JasperReport"}));
    const std::vector<TfrxFunction> &functions = designer.frMain->Functions();
    // Has to hold before functions[1] and functions[2] are read, as an index past the end of a
    // vector is undefined.
    ASSERT_EQ(functions.size(), 5u);
    for (const TfrxFunction &function : functions)
        EXPECT_EQ(function.Category, "Ядро");
    EXPECT_EQ(functions[2].Declaration,
              "function GetFieldByLink(aTableName,aFieldName:String;aID:Extended;aStart,aLength: Integer)");
    EXPECT_EQ(functions[1].Description, "Конвретирует сумму в текст(сумма прописью)");
}

// ---- the layout files ----

TEST_F(ReportDesignerTest, TheWorkbookIsWrittenOnlyWhenAbsentAndOpenedByTheShell)
{
    TfrmReportDesigner &designer = Open(0);
    const QString workbook = designer.WorkbookFileName();
    EXPECT_EQ(workbook, designer.BaseFileName() + ".xls");
    ASSERT_FALSE(QFile::exists(workbook));
    // A new template is modified from the start; without this line the check after the click would
    // prove nothing.
    designer.SetModified(false);
    designer.miExcelTemplateEdit->Click();
    EXPECT_EQ(ReadFile(workbook), designer.dmQB->XLSTemplateStream());
    EXPECT_TRUE(designer.Modified());
    // Stands for the person's work in the spreadsheet program. The second click must open this
    // file as it is and not write the model's workbook over it.
    WriteFile(workbook, "edited");
    designer.miExcelTemplateEdit->Click();
    EXPECT_EQ(ReadFile(workbook), "edited");
    const QList<TUiCall> opened = FPort.Calls(TUiCallKind::ShellOpen);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].Text, workbook);
    // The Excel item also prepares the test data, as the parameters' data set shows.
    EXPECT_NE(designer.FindComponent("mdPARAMS"), nullptr);
}

// "Шаблон Excel" says the workbook was opened only when a program opened
// it; where the machine has none, it says so in words with the workbook's
// path.
TEST_F(ReportDesignerTest, TheWorkbookWithoutAProgramIsToldWithItsPath)
{
    const struct {
        const char *Name;
        bool Program;
        QString Told, NotTold;
    } cases[] = {
        {"a program opens it", true, "книга открыта", "не найдена программа"},
        {"no program for it", false, "не найдена программа", "книга открыта"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmReportDesigner &designer = Open(0);
        // False makes the port answer as a machine without a program for the file. The same click
        // then has to tell the other text.
        FPort.SetShellOpenResult(c.Program);
        designer.miExcelTemplateEdit->Click();
        // The message shows the full path in the system's own spelling, so the expected text is
        // brought to that form first.
        const QString workbook =
            QDir::toNativeSeparators(QFileInfo(designer.WorkbookFileName()).absoluteFilePath());
        const QStringList told = BoxTexts();
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told[0].contains(c.Told)) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(c.NotTold)) << told[0].toStdString();
        if (!c.Program) {
            EXPECT_TRUE(told[0].contains(workbook)) << told[0].toStdString();
        }
        // The port serves the whole test, so the usual result is put back before the next pass.
        FPort.SetShellOpenResult(true);
        designer.SetModified(false);
        designer.Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReportDesignerTest, LoadingALayoutFileByItsEnding)
{
    QTemporaryDir folder;
    const QString xml = folder.filePath("layout.xml");
    const QString upper = folder.filePath("book.XLS");
    const QString html = folder.filePath("page.html");
    // All three files hold the same bytes, so only the ending can decide what happens to them.
    for (const QString &path : {xml, upper, html})
        WriteFile(path, "<TEMP_VAR PARAM.mdPARAMS>\r\nзагружен\r\n");
    // The empty name is a file dialog that was cancelled. The .XLS and .html files are chosen but
    // not taken as a text layout, and no file appears under the designer's own name.
    const struct {
        QString File;
        bool PlainTextOpened;
    } cases[] = {{xml, true}, {upper, false}, {html, false}, {{}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        TfrmReportDesigner &designer = Open(0);
        QString shownText;
        QStringList tree;
        // Runs in place of the modal text editor. It stays uncalled when the file is not a text
        // layout, and shownText then remains null.
        designer.RunPlainTextEditor = [&](TfrmPlainTextEditor &editor) {
            shownText = editor.memTemplate->Text();
            TdxMemData &rows = *editor.mdDatasetsTree;
            for (rows.First(); !rows.Eof(); rows.Next())
                tree << rows.FieldByName(u"item").AsString();
        };
        designer.SetModified(false);
        FPort.AnswerFileDialog(c.File.isEmpty() ? QStringList() : QStringList{c.File});
        designer.btnLoad->Click();
        // The click marks the template as modified in all four cases, also after a cancelled
        // dialog.
        EXPECT_TRUE(designer.Modified());
        const QString layout = designer.BaseFileName() + ".jrxml";
        if (c.PlainTextOpened) {
            // The file is copied byte for byte, with its Windows line ends; only the editor's text
            // below has bare line feeds.
            EXPECT_EQ(ReadFile(layout), ReadFile(c.File));
            EXPECT_EQ(shownText.trimmed(), "<TEMP_VAR PARAM.mdPARAMS>\nзагружен");
            // The template has no SQL and no parameters, so the tree holds just the parameters'
            // data set with its one standing field.
            EXPECT_EQ(tree, (QStringList{"mdPARAMS", "UserName"}));
        } else {
            EXPECT_TRUE(shownText.isNull());
            EXPECT_FALSE(QFile::exists(layout));
            EXPECT_FALSE(QFile::exists(designer.WorkbookFileName()));
        }
        designer.SetModified(false);
        designer.Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReportDesignerTest, TheJasperItemBuildsNoTestDataAndOpensTheLayoutByTheShell)
{
    TfrmReportDesigner &designer = Open(0);
    // Prepared beforehand, so that the missing mdPARAMS after the click shows that the item clears
    // the old data sets and builds no new ones.
    designer.PrepareTestData();
    ASSERT_NE(designer.FindComponent("mdPARAMS"), nullptr);
    designer.Jasper1->Click();
    EXPECT_EQ(designer.FindComponent("mdPARAMS"), nullptr);
    const QString layout = designer.BaseFileName() + ".jrxml";
    EXPECT_EQ(ReadFile(layout), designer.dmQB->PlaintextTemplateStream());
    const QList<TUiCall> opened = FPort.Calls(TUiCallKind::ShellOpen);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].Text, layout);
}

TEST_F(ReportDesignerTest, TheFastReportItemWritesItsLayoutOnceAndHandsItToTheDesigner)
{
    TfrmReportDesigner &designer = Open(0);
    const QString layout = designer.BaseFileName() + ".fr3";
    QStringList designed;
    // Stands in for the visual designer and notes which file the report was given. The test data
    // must exist by the time it is called, since the report's data sets are chosen from it.
    const TfrxDesigner previous = SetReportDesigner([&](TfrxReport &report) {
        designed << report.FileName();
        EXPECT_EQ(report.Owner(), &designer);
        EXPECT_NE(designer.FindComponent("dsPARAMS"), nullptr);
    });
    designer.miFastReportTemplateEdit->Click();
    EXPECT_EQ(ReadFile(layout), designer.dmQB->FRTemplateStream());
    // One more line break makes the file differ from the model's layout. The second click would
    // wipe it out if it wrote the file again.
    WriteFile(layout, designer.dmQB->FRTemplateStream() + "\n");
    designer.miFastReportTemplateEdit->Click();
    SetReportDesigner(previous);
    EXPECT_EQ(ReadFile(layout), designer.dmQB->FRTemplateStream() + "\n");
    EXPECT_EQ(designed, (QStringList{layout, layout}));
    EXPECT_EQ(designer.frMain->FileName(), layout);
    EXPECT_TRUE(BoxTexts().isEmpty());
}

// ---- the run ----

TEST_F(ReportDesignerTest, ARunSavesChangesFirstAndStartsNothingAfterAFailedSave)
{
    // Runs tells how many reports should start. With No nothing starts, even for a template that
    // is already stored; with Yes the report starts only after the save went through, which the
    // last case cannot manage without an SQL.
    struct TRun {
        const char *Name;
        double TemplateId;
        bool WithSql;
        int Answer; // 0: no question expected
        int Runs;
    };
    const TRun runs[] = {
        {"unchanged: no question", 3, false, 0, 1},
        {"changed, No", 3, false, IDNO, 0},
        {"changed, Yes, saved", 0, true, IDYES, 1},
        {"changed, Yes, refused", 0, false, IDYES, 0},
    };
    for (const TRun &run : runs) {
        SCOPED_TRACE(run.Name);
        QList<double> started;
        // Called instead of a real report run; the designer passes just the template's id and
        // leaves the other arguments empty or zero. It is set anew in each pass because started
        // belongs to the pass.
        SetGenerateReportHook([&](const QStringList *keys, int archiveMode, const QString &values,
                                  const QString &callerValues, double tableId, double templateId) {
            EXPECT_EQ(keys, nullptr);
            EXPECT_EQ(archiveMode, 0);
            EXPECT_TRUE(values.isEmpty());
            EXPECT_TRUE(callerValues.isEmpty());
            EXPECT_EQ(tableId, 0);
            started << templateId;
        });
        TfrmReportDesigner &designer = Open(run.TemplateId);
        if (run.WithSql)
            AddSql(designer, "Q1", "select 1 from dual");
        // A stored template opens unmodified and needs the mark set; a new one has it from the
        // start.
        if (run.TemplateId > 0 && run.Answer)
            designer.SetModified(true);
        SettingsName = QStringLiteral("Запуск");
        if (run.Answer)
            FPort.AnswerMessageBox(run.Answer);
        designer.btnCreateXLSTemplate->Click();
        const QList<TUiCall> boxes = Boxes();
        if (run.Answer) {
            ASSERT_FALSE(boxes.isEmpty());
            // Only the first box is the question. In the refused case a second follows it with the
            // reason, so the number of boxes is not compared.
            EXPECT_EQ(boxes[0].Text, "Перед тем как выгружать данные в отчет, необходимо сохранить шаблон. "
                                     "Сохранить и выполнить выгрузку?");
            EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONQUESTION);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
        }
        // An ASSERT, since started[0] is read next.
        ASSERT_EQ(started.size(), run.Runs);
        if (run.Runs) {
            // The hook must get the id the save has just given, not the 0 the new template was
            // opened with.
            EXPECT_EQ(started[0], designer.TemplateID());
        }
        // After a run the id must be above 0; without one, 0 is allowed, as the refused new
        // template still has none.
        EXPECT_GT(designer.TemplateID(), run.Runs ? 0 : -1);
        designer.SetModified(false);
        designer.Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// What a person sees of a template in its designer: the name, the queries,
// the parameters and the roles, one line each.
QStringList TemplateShown(TfrmReportDesigner &designer)
{
    QStringList lines{QStringLiteral("name ") + designer.TemplateName()};
    const auto each = [&lines](TdxMemData &rows, const char16_t *field, const QString &what) {
        QStringList values;
        // A table that is not open counts as having no rows, so its line holds just the word and a
        // space.
        for (int row = 0; rows.Active() && row < rows.RecordCount(); ++row)
            values << rows.RowText(row, rows.FieldByName(field));
        // Sorted as text, so the order in which the server or the table gives the rows does not
        // matter.
        values.sort();
        lines << what + u' ' + values.join(u',');
    };
    each(*designer.dmQB->TemplateSQLs(), u"SQL_Name", QStringLiteral("queries"));
    each(*designer.dmQB->TemplateParameters(), u"Parameter_Name", QStringLiteral("parameters"));
    each(*designer.dmQB->TemplateRoles(), u"Role_Id", QStringLiteral("roles"));
    return lines;
}

// A template made with "Новый" is one of its own: saved, it takes an id no
// template has, the template that had the next id keeps its name, queries
// and roles, and opened again the new one shows its own queries, parameters
// and the roles chosen for it.
TEST_F(ReportDesignerTest, ANewTemplateIsSavedAsOneOfItsOwn)
{
    // The old designer is closed and its deletion carried out before the next opens, so Designer
    // can be used for the new one. References to the old designer are invalid after this call.
    const auto reopen = [this](double templateId) {
        if (Designer) {
            Designer->Close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return TemplateShown(Open(templateId));
    };
    // The list of templates ends at 8; 9 is one of the template rows.
    const QStringList beyond = reopen(9);
    // Template 9 is read before the new one is made, to be compared with itself at the end.
    // value(0) gives an empty text instead of failing on an empty list.
    ASSERT_EQ(beyond.value(0), QStringLiteral("name Все виды параметров"));

    Designer->Close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TfrmReportDesigner &designer = Open(0);
    AddSql(designer, "PAYMENTS", "select 1 from dual");
    AddParameter(designer, "MONTH", 0);
    TdxMemData &roles = *designer.dmQB->TemplateRoles();
    roles.Append();
    // One above the placeholder of the role row that a new template starts with, so the two rows
    // have different ids. That first row is role 1, which is why the reopened template shows the
    // roles 1,5.
    roles.FieldByName(u"Template_Role_Id").SetAsFloat(-9999998);
    roles.FieldByName(u"QB_Template_Id").SetAsFloat(0);
    roles.FieldByName(u"Role_Id").SetAsFloat(5);
    roles.Post();
    SettingsName = QStringLiteral("Платежи за месяц");
    ASSERT_TRUE(designer.SaveTemplate()) << BoxTexts().join('\n').toStdString();
    // Copied out now, because reopen deletes the designer that the reference stands for.
    const double saved = designer.TemplateID();
    EXPECT_GT(saved, 12) << "past every template the server holds";
    const QStringList made{QStringLiteral("name Платежи за месяц"), QStringLiteral("queries PAYMENTS"),
                           QStringLiteral("parameters MONTH"), QStringLiteral("roles 1,5")};
    EXPECT_EQ(reopen(saved), made);
    // Catches a save that took an id already in use: template 9 would then show another name or
    // the new template's queries.
    EXPECT_EQ(reopen(9), beyond);
    Designer->Close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A parameter added with its button, its "Название" typed into its cell and
// the cell still open: however the template is saved, the name goes with
// it, and the template opened again shows it in the cell.
TEST_F(ReportDesignerTest, AParametersNameStillTypedInItsCellIsSaved)
{
    const struct {
        const char *Name;
        bool ByClosing;
    } ways[] = {{"the save button", false}, {"Да to the question of closing", true}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Name);
        TfrmReportDesigner &designer = Open(0);
        AddSql(designer, "Q1", "select 1 from dual");
        // Closing checks the SQL with the server, so an answer must be ready for the second way;
        // the save button is given the same setup.
        AnswerCheckOf(designer, QStringLiteral("select 1 from dual"), QStringLiteral("query_branches.tsv"));
        SettingsName = QStringLiteral("Отчет по периоду");
        designer.frmSQL->btnAddParameter->Click();
        QTableView *table = designer.frmSQL->grdParametersView->Table();
        ASSERT_EQ(table->model()->rowCount(), 1);
        // The column is found by its field, so the test does not depend on the order of the grid's
        // columns. The number is used again for the reopened designer, whose grid has the same
        // columns.
        const int caption =
            designer.frmSQL->grdParametersView->GetColumnByFieldName(QStringLiteral("Parameter_Caption"))
                ->Index();
        const QModelIndex cell = table->model()->index(0, caption);
        table->setCurrentIndex(cell);
        table->edit(cell);
        // indexWidget() gives the editor open in the cell; null means that the cell did not go
        // into editing.
        auto *line = qobject_cast<QLineEdit *>(table->indexWidget(cell));
        ASSERT_TRUE(line);
        // Selected, the old content is replaced by the first letter typed. Neither Enter nor a
        // change of focus follows, so the name is still only in the cell's editor when the save
        // begins.
        line->selectAll();
        TypeText(line, QStringLiteral("Начало периода"));

        if (way.ByClosing) {
            FPort.AnswerMessageBox(IDYES);
            ASSERT_TRUE(designer.Close()) << BoxTexts().join('\n').toStdString();
        } else {
            designer.btnSave->Click();
        }
        // Closed, the designer goes only once the events are next served.
        const double id = designer.TemplateID();
        ASSERT_GT(id, 0) << BoxTexts().join('\n').toStdString();
        // When the designer was closed by the question it must not be closed again; the save
        // button leaves it open.
        if (!way.ByClosing)
            designer.Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TfrmReportDesigner &reopened = Open(id);
        QAbstractItemModel *rows = reopened.frmSQL->grdParametersView->Table()->model();
        ASSERT_EQ(rows->rowCount(), 1);
        EXPECT_EQ(rows->index(0, caption).data().toString(), QStringLiteral("Начало периода"));
        reopened.Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A new template's designer on the bar of open forms: its tab says what its
// caption says, saved it is edited under its name, and its tab's cross
// closes it without a question.
TEST_F(ReportDesignerTest, TheTabNamesTheTemplateAndItsCrossClosesTheSavedDesigner)
{
    TfrmReportDesigner &designer = Open(0);
    ASSERT_EQ(Bar->GetCount(), 1);
    // ShownCaption is what the tab shows. It has to follow the caption again after the save, when
    // the designer takes the template's name.
    EXPECT_EQ(Bar->GetEntry(0)->ShownCaption, QStringLiteral("Создание нового отчета"));
    AddSql(designer, "Q1", "select 1 from dual");
    SettingsName = QStringLiteral("Платежи за декабрь");
    ASSERT_TRUE(designer.SaveTemplate()) << BoxTexts().join('\n').toStdString();
    const QString named = QStringLiteral("Редактирование шаблона отчета \"Платежи за декабрь\"");
    EXPECT_EQ(designer.Caption(), named);
    EXPECT_EQ(Bar->GetEntry(0)->ShownCaption, named);

    Bar->CloseButtonClick(Bar->GetEntry(0));
    // The cross does not have to close the designer within the click, so events are served until
    // the bar is empty or the wait runs out.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Bar->GetCount() == 0; }));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Designer.isNull());
    // No answer was laid ready: the saved template is unmodified and must close without asking.
    EXPECT_TRUE(Boxes().isEmpty()) << BoxTexts().join('\n').toStdString();
}

// ---- pictures ----

TEST_F(ReportDesignerTest, PicturesOfTheDesignerAndThePlainTextTree)
{
    TfrmReportDesigner &stored = Open(3);
    stored.resize(900, 500);
    SavePng(stored, "report-designer.png");
    stored.Close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TfrmReportDesigner &designer = Open(0);
    // Comes before AnswerCheckOf, as the parameters take part in the check text.
    AddParameter(designer, "PERIOD", 4);
    AddSql(designer, "Branches", "select BRANCH_ID, NAME from BRANCHES");
    AnswerCheckOf(designer, "select BRANCH_ID, NAME from BRANCHES", "query_branches.tsv");
    bool shown = false;
    // The editor is shown without its modal loop, opened out, photographed and hidden again, so
    // the click below returns by itself.
    designer.RunPlainTextEditor = [&shown](TfrmPlainTextEditor &editor) {
        editor.resize(760, 420);
        editor.Show();
        editor.cxDBTreeList1->expandAll();
        SavePng(editor, "report-designer-plaintext-tree.png");
        editor.hide();
        shown = true;
    };
    designer.miPlaintextTemplateEdit->Click();
    // Without this check a menu item that opened no editor would pass, with no picture made.
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace vorn::test

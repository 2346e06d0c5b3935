// The record form of a table's print layout opened over Ice against the test
// server as the configured form of TABLES_REPORTS: the design command's
// checks, the layout's download into the private folder and where a picked
// or typed path leads, and the table lookup locked while conditions exist.
#include "frmTableReport.h"

#include "RecordFormTest.h"

#include "ControlClasses.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DataFolder.h"
#include "DesignLayoutFile.h"
#include "Grid.h"
#include "HookedForm.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "Minder.h"
#include "ProgramWrites.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "frmPlainTextEditor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QTemporaryDir>

namespace vorn::test {
namespace {

constexpr double TablesReports = 150;
// CONTRACTS shows CONTRACT_RISKS, RISK_COVERS and, twice, CONTRACT_PAYMENTS
// as sub-tables in its form.
constexpr double Contracts = 30;
const QString UnknownFormat = QStringLiteral("Неизвестный формат файла.");
const QString NoTable = QStringLiteral("Не указана таблица отчета.");
const QString NoMinder = QStringLiteral("На форме не найден Minder.");

class TableReportForm : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        static const bool registered = [] {
            RegisterComponentClass<TfrmTableReport>();
            return true;
        }();
        (void)registered;
        LogOnAs(81);
        ForgetPickedFiles();
        // The editor is modal: the test stands in for the person at it.
        FPreviousRunner = SetLayoutEditorRunner([this](TfrmPlainTextEditor &editor) {
            ++FEditorsShown;
            EditorTexts << editor.memTemplate->Text();
        });
    }
    void TearDown() override
    {
        SetLayoutEditorRunner(FPreviousRunner);
        ForgetPickedFiles();
        TRecordFormTest::TearDown();
    }
    TfrmTableReport *OpenLayout(double key)
    {
        Open(TablesReports, key);
        auto *form = qobject_cast<TfrmTableReport *>(FormNamed(QStringLiteral("frmTableReport")));
        FServer.ClearJournal();
        FPort.ClearCalls();
        return form;
    }
    static QStringList Downloads()
    {
        return QDir(PrivateTempFolder()).entryList(QDir::Files);
    }
    // The editors shown so far, each closed before the call that showed it
    // returned.
    int OpenEditors() const { return FEditorsShown; }

    QStringList EditorTexts;

private:
    int FEditorsShown = 0;
    TLayoutEditorRunner FPreviousRunner;
};

TEST_F(TableReportForm, OpensWithTheRowItsConditionsAndTheTableFields)
{
    TfrmTableReport *form = OpenLayout(2);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TableReportID(), 2);
    EXPECT_NE(form->FindComponent(QStringLiteral("Minder")), nullptr);
    EXPECT_EQ(form->edtTABLE_REPORT->Text(), QStringLiteral("Клиент из Алматы"));
    EXPECT_EQ(form->dleTABLE_ID->EditValue().toDouble(), 10);
    EXPECT_EQ(form->mdTablesReportsConditions->RecordCount(), 2);
    EXPECT_GT(form->TmpFields->RecordCount(), 0);
    EXPECT_TRUE(form->dleTABLE_ID->Properties()->ReadOnly());
    // The comparison and the value's type show the books' texts.
    QStringList cells;
    const QAbstractItemModel *model = form->ConditionsView->Table()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList line;
        for (int column = 0; column < model->columnCount(); ++column)
            line << model->index(row, column).data().toString();
        cells << line.join(u'|');
    }
    cells.sort();
    EXPECT_EQ(cells, (QStringList{QStringLiteral("Дата рождения|>|Дата|01.01.1978"),
                                  QStringLiteral("Регион|=|Число|1")}));

    QWidget *shown = form;
    shown->resize(760, 520);
    EXPECT_TRUE(shown->grab().save(TestOutputFolder() + "/TableReportForm.png"));
}

// Conditions lock the table; the last one deleted frees it again.
TEST_F(TableReportForm, ConditionsLockThenUnlockTheTableLookup)
{
    TfrmTableReport *form = OpenLayout(1);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->mdTablesReportsConditions->RecordCount(), 0);
    EXPECT_FALSE(form->dleTABLE_ID->Properties()->ReadOnly());
    form->btnAddConditionClick(form->btnAddCondition);
    EXPECT_EQ(form->mdTablesReportsConditions->RecordCount(), 1);
    EXPECT_TRUE(form->dleTABLE_ID->Properties()->ReadOnly());
    form->btnAddConditionClick(form->btnAddCondition);
    form->btnDelConditionClick(form->btnDelCondition);
    EXPECT_TRUE(form->dleTABLE_ID->Properties()->ReadOnly());
    form->btnDelConditionClick(form->btnDelCondition);
    EXPECT_EQ(form->mdTablesReportsConditions->RecordCount(), 0);
    EXPECT_FALSE(form->dleTABLE_ID->Properties()->ReadOnly());
    form->btnDelConditionClick(form->btnDelCondition);
    EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), 1);
}

TEST_F(TableReportForm, ANewLayoutAddsNoConditionWithoutATable)
{
    TfrmTableReport *form = OpenLayout(0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TmpFields->RecordCount(), 0);
    form->btnAddConditionClick(form->btnAddCondition);
    EXPECT_EQ(form->mdTablesReportsConditions->RecordCount(), 0);
    EXPECT_FALSE(form->dleTABLE_ID->Properties()->ReadOnly());
}

struct TDesignCase {
    const char *Name;
    QString Text;
    double Table;
    bool RemoveMinder;
    QString Message; // empty: the design goes on
};

void PrintTo(const TDesignCase &c, std::ostream *out)
{
    *out << c.Name;
}

class DesignChecks : public TableReportForm, public ::testing::WithParamInterface<TDesignCase> {};

TEST_P(DesignChecks, RefuseWithTheirMessageOrDownload)
{
    const TDesignCase &c = GetParam();
    TfrmTableReport *form = OpenLayout(1);
    ASSERT_NE(form, nullptr);
    form->bedTABLE_REPORT_BODY->SetText(c.Text);
    if (c.Table == 0)
        form->dleTABLE_ID->SetEditValue(QVariant());
    if (c.RemoveMinder)
        form->FindComponent(QStringLiteral("Minder"))->SetName(QStringLiteral("Gone"));
    const QStringList before = Downloads();
    form->bedTABLE_REPORT_BODY->ClickButton(1);
    if (!c.Message.isEmpty()) {
        EXPECT_EQ(Messages(), QStringList{c.Message});
        EXPECT_EQ(Downloads(), before);
        EXPECT_EQ(form->bedTABLE_REPORT_BODY->Text(), c.Text);
        if (c.RemoveMinder)
            form->FindComponent(QStringLiteral("Gone"))->SetName(QStringLiteral("Minder"));
        return;
    }
    for (const QString &refusal : {UnknownFormat, NoTable, NoMinder})
        EXPECT_FALSE(Messages().contains(refusal));
    const QString path = form->bedTABLE_REPORT_BODY->Text();
    if (QFileInfo(path).suffix() == QLatin1String("xls")) {
        ASSERT_EQ(FPort.Calls(TUiCallKind::ShellOpen).size(), 1);
        EXPECT_EQ(FPort.Calls(TUiCallKind::ShellOpen).front().Text, path);
    } else {
        EXPECT_EQ(OpenEditors(), 1);
    }
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(PrivateTempFolder()).absolutePath());
    EXPECT_EQ(QFileInfo(path).suffix(), QFileInfo(c.Text).suffix());
    EXPECT_TRUE(IsPickedFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Карточка клиента"));
    file.close();
    QFile::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    TableReportForm, DesignChecks,
    ::testing::Values(TDesignCase{"Fr3", QStringLiteral("layout.Fr3"), 10, false, {}},
                      TDesignCase{"xls", QStringLiteral("layout.xls"), 10, false, {}},
                      TDesignCase{"fr3x", QStringLiteral("layout.fr3x"), 10, false, UnknownFormat},
                      TDesignCase{"none", QStringLiteral("layout"), 10, false, UnknownFormat},
                      TDesignCase{"table0", QStringLiteral("layout.fr3"), 0, false, NoTable},
                      TDesignCase{"noMinder", QStringLiteral("layout.fr3"), 10, true, NoMinder}),
    [](const ::testing::TestParamInfo<TDesignCase> &info) { return std::string(info.param.Name); });

TEST_F(TableReportForm, ASecondPressOpensTheDownloadWithoutFetchingAgain)
{
    TfrmTableReport *form = OpenLayout(1);
    ASSERT_NE(form, nullptr);
    form->bedTABLE_REPORT_BODY->SetText(QStringLiteral("layout.fr3"));
    form->bedTABLE_REPORT_BODY->ClickButton(1);
    const QString path = form->bedTABLE_REPORT_BODY->Text();
    ASSERT_TRUE(QFileInfo(path).isAbsolute());
    EXPECT_EQ(OpenEditors(), 1);
    const int files = Downloads().size();
    form->bedTABLE_REPORT_BODY->ClickButton(1);
    EXPECT_EQ(form->bedTABLE_REPORT_BODY->Text(), path);
    EXPECT_EQ(Downloads().size(), files);
    EXPECT_EQ(OpenEditors(), 2);
    QFile::remove(path);
}

// The downloaded layout is the person's file from then on: saving the
// layout stores what the designer left in it.
TEST_F(TableReportForm, SavingUploadsTheDownloadedLayout)
{
    TfrmTableReport *form = OpenLayout(1);
    ASSERT_NE(form, nullptr);
    form->bedTABLE_REPORT_BODY->SetText(QStringLiteral("layout.fr3"));
    form->bedTABLE_REPORT_BODY->ClickButton(1);
    const QString path = form->bedTABLE_REPORT_BODY->Text();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<TfrxReport Name=\"changed\"/>");
    file.close();
    FServer.ClearJournal();
    form->btnSave->Click();
    const QStringList operations = [this] {
        QStringList names;
        for (const QJsonObject &entry : FServer.Journal())
            names << entry.value(QStringLiteral("operation")).toString();
        return names;
    }();
    QStringList carried;
    for (const QJsonObject &entry : FServer.Journal())
        if (const QByteArray json = QJsonDocument(entry).toJson();
            json.contains("changed") || json.contains(QByteArray("<TfrxReport Name=\"changed\"/>").toBase64())
            || json.contains(QByteArray("<TfrxReport Name=\"changed\"/>").toHex()))
            carried << entry.value(QStringLiteral("operation")).toString();
    EXPECT_FALSE(carried.isEmpty()) << operations.join(u',').toStdString() << "|" << Messages().join(u'|').toStdString();
    QFile::remove(path);
}

// "Открыть" in the menu of a stored layout body hands the downloaded file
// to the desktop; where the machine has no program for it, the person is
// told so in words with the file's path, and nothing passes for opened.
TEST_F(TableReportForm, OpeningAStoredBodyWithoutAProgramSaysWhereTheFileIs)
{
    const struct {
        const char *Name;
        bool Program;
        int Boxes;
    } cases[] = {
        {"a program opens it", true, 0},
        {"no program for it", false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmTableReport *form = OpenLayout(1);
        ASSERT_NE(form, nullptr);
        form->bedTABLE_REPORT_BODY->SetText(QStringLiteral("layout.fr3"));
        auto *minder = form->FindComponent<TMinder>(QStringLiteral("Minder"));
        ASSERT_NE(minder, nullptr);
        minder->ShowBlobMenu(form->bedTABLE_REPORT_BODY);
        auto *open = form->FindComponent<TMenuItem>(QStringLiteral("MenuBlobOpen_bedTABLE_REPORT_BODY"));
        ASSERT_NE(open, nullptr);
        FPort.SetShellOpenResult(c.Program);
        if (!c.Program)
            FPort.AnswerMessageBox(IDNO); // the folder stays closed
        open->Click();
        FPort.SetShellOpenResult(true);
        const QString file = QDir(PrivateTempFolder()).filePath(QStringLiteral("layout.fr3"));
        ASSERT_EQ(FPort.Calls(TUiCallKind::ShellOpen).size(), 1);
        EXPECT_EQ(FPort.Calls(TUiCallKind::ShellOpen).front().Text, file);
        ASSERT_EQ(Boxes().size(), c.Boxes) << Messages().join(u'|').toStdString();
        if (c.Boxes) {
            EXPECT_TRUE(Boxes().front().Text.contains(QStringLiteral("не найдена программа")));
            EXPECT_TRUE(Boxes().front().Text.contains(QDir::toNativeSeparators(file)));
        }
        QFile::remove(file);
        form->Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A layout body as a person leaves it: changed in the designer and saved
// with the record, or loaded from a file by "…" and saved, it is the body
// the record opened again shows in the designer; opened in the designer and
// closed unchanged, it leaves the record unchanged.
TEST_F(TableReportForm, ALayoutBodyIsKeptAsSavedAndOpenedAgain)
{
    QTemporaryDir folder;
    const QString own = folder.filePath(QStringLiteral("own.fr3"));
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<TfrxReport Name=\"own\"/>");
    }
    const QString stored = QStringLiteral("Карточка клиента");
    const struct {
        const char *Name;
        bool FromFile;    // else the stored body in the designer
        QString Typed;    // what the designer's editor is left with and saves; empty: nothing
        bool Changed;     // the record counts as changed
        QString Reopened; // a text the body opened again holds
    } cases[] = {
        {"opened and closed unchanged", false, {}, false, stored},
        {"changed in the designer", false, QStringLiteral("<TfrxReport Name=\"changed\"/>"), true,
         QStringLiteral("Name=\"changed\"")},
        {"loaded from a file", true, {}, true, QStringLiteral("Name=\"own\"")},
    };
    QString typed;
    SetLayoutEditorRunner([&](TfrmPlainTextEditor &editor) {
        EditorTexts << editor.memTemplate->Text();
        if (!typed.isEmpty()) {
            editor.memTemplate->SetText(typed);
            editor.btnMySave->Click();
        }
    });
    // The body's name as the record shows it: no change of the person's.
    const auto shown = [](TfrmTableReport &form) {
        const TProgramWrites shown(HookedTracer(form));
        form.bedTABLE_REPORT_BODY->SetText(QStringLiteral("layout.fr3"));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmTableReport *form = OpenLayout(1);
        ASSERT_NE(form, nullptr);
        typed = c.Typed;
        if (c.FromFile) {
            FPort.AnswerFileDialog({own});
            form->bedTABLE_REPORT_BODY->ClickButton(0);
            ASSERT_EQ(form->bedTABLE_REPORT_BODY->Text(), own);
        } else {
            shown(*form);
            form->bedTABLE_REPORT_BODY->ClickButton(1);
        }
        ASSERT_NE(HookedTracer(*form), nullptr);
        EXPECT_EQ(HookedTracer(*form)->IsChanged(), c.Changed);
        if (c.Changed)
            form->btnSave->Click();
        FPort.ClearCalls();
        EXPECT_TRUE(form->Close());
        EXPECT_TRUE(Boxes().isEmpty()) << Messages().join(u'|').toStdString();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        form = OpenLayout(1);
        ASSERT_NE(form, nullptr);
        typed.clear();
        EditorTexts.clear();
        shown(*form);
        form->bedTABLE_REPORT_BODY->ClickButton(1);
        ASSERT_EQ(EditorTexts.size(), 1);
        EXPECT_TRUE(EditorTexts[0].contains(c.Reopened)) << EditorTexts[0].toStdString();
        form->Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A spreadsheet layout is designed over the table's columns and those of
// each sub-table its form shows; two references to one table give NAME and
// NAME1. The listing beside the opened workbook names them all.
TEST_F(TableReportForm, ASpreadsheetLayoutGetsTheTableAndEachSubTableWithoutRows)
{
    const QStringList payments{QStringLiteral("CONTRACT_PAYMENT_ID"), QStringLiteral("CONTRACT_ID"),
                               QStringLiteral("PAID_AT"), QStringLiteral("AMOUNT")};
    const QList<QPair<QString, QStringList>> expected{
        {QStringLiteral("FORM"),
         {QStringLiteral("CONTRACT_ID"), QStringLiteral("NUMBER"), QStringLiteral("CLIENT_ID"), QStringLiteral("CLIENT"),
          QStringLiteral("SIGNED_AT"), QStringLiteral("PREMIUM"), QStringLiteral("AGENT_ID"), QStringLiteral("AGENT"),
          QStringLiteral("OBJECT_TABLE_ID"), QStringLiteral("OBJECT_ID"), QStringLiteral("NOTES")}},
        {QStringLiteral("CONTRACT_RISKS"),
         {QStringLiteral("CONTRACT_RISK_ID"), QStringLiteral("CONTRACT_ID"), QStringLiteral("RISK_NAME"),
          QStringLiteral("SUM_INSURED")}},
        {QStringLiteral("RISK_COVERS"),
         {QStringLiteral("RISK_COVER_ID"), QStringLiteral("CONTRACT_ID"), QStringLiteral("CONTRACT_RISK_ID"),
          QStringLiteral("COVER_NAME"), QStringLiteral("COVER_LIMIT")}},
        {QStringLiteral("CONTRACT_PAYMENTS"), payments},
        {QStringLiteral("CONTRACT_PAYMENTS1"), payments}};

    TfrmTableReport *form = OpenLayout(1);
    ASSERT_NE(form, nullptr);
    TComponent module;
    form->CreateXlsDataSets(module, Contracts);
    EXPECT_EQ(LayoutDataSets(module), expected);
    for (const TComponent *component : module.Components())
        if (const auto *data = dynamic_cast<const TdxMemData *>(component)) {
            EXPECT_TRUE(data->Active()) << data->Name().toStdString();
            EXPECT_EQ(data->RecordCount(), 0) << data->Name().toStdString();
        }

    form->dleTABLE_ID->SetEditValue(Contracts);
    form->bedTABLE_REPORT_BODY->SetText(QStringLiteral("layout.xls"));
    FServer.ClearJournal();
    form->bedTABLE_REPORT_BODY->ClickButton(1);
    const QString path = form->bedTABLE_REPORT_BODY->Text();
    ASSERT_EQ(FPort.Calls(TUiCallKind::ShellOpen).size(), 1);
    ASSERT_EQ(Messages().size(), 1);
    QStringList listed = Messages().front().split(u'\n').mid(2);
    QStringList wanted;
    for (const auto &[name, columns] : expected)
        wanted << name + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
    EXPECT_EQ(listed, wanted);
    QFile::remove(path);
}

// A path opens only when the person picked it; a typed one reads nothing.
TEST_F(TableReportForm, APickedPathOpensATypedOneIsRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("own.fr3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<TfrxReport/>");
    file.close();
    TfrmTableReport *form = OpenLayout(1);
    ASSERT_NE(form, nullptr);
    const int files = Downloads().size();

    form->bedTABLE_REPORT_BODY->SetText(path);
    form->bedTABLE_REPORT_BODY->ClickButton(1);
    EXPECT_EQ(OpenEditors(), 0);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes().front().Text.contains(path));

    RememberPickedFile(path);
    form->bedTABLE_REPORT_BODY->ClickButton(1);
    EXPECT_EQ(OpenEditors(), 1);
    EXPECT_EQ(form->bedTABLE_REPORT_BODY->Text(), path);
    EXPECT_EQ(Downloads().size(), files);
}

// A picked layout file that does not exist yet is one still to be written:
// the editor opens empty, nothing is said, and no file is made until saved.
TEST_F(TableReportForm, AFileThatDoesNotExistYetOpensAnEmptyEditor)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("new.fr3"));
    TfrmTableReport *form = OpenLayout(1);
    ASSERT_NE(form, nullptr);
    form->bedTABLE_REPORT_BODY->SetText(path);
    RememberPickedFile(path);
    form->bedTABLE_REPORT_BODY->ClickButton(1);
    EXPECT_EQ(OpenEditors(), 1);
    EXPECT_EQ(EditorTexts, QStringList{QString()});
    EXPECT_TRUE(Boxes().isEmpty()) << Messages().join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
} // namespace vorn::test

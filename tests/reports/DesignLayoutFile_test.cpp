// The layout designer's stand-in: what each kind of layout file opens, the
// data sets it offers, and the placeholders of a FastReport layout.
#include "DesignLayoutFile.h"

#include "MemData.h"
#include "PrintJobPdf.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "TreeList.h"
#include "frmPlainTextEditor.h"
#include "frxReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vorn::test {
namespace {

class DesignLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Module.SetName("ReportEnvironment");
        // A report's module: a FastReport data set over one table, and two
        // bare tables as a workbook's data module has them.
        auto *form = Table("mdForm", {"POLICY_NO", "PREMIUM"});
        auto *dsForm = new TfrxDBDataset(&Module);
        dsForm->SetName("dsForm");
        dsForm->SetUserName("FORM");
        dsForm->SetDataSet(form);
        Table("NAME", {"CLIENT"});
        Table("NAME1", {"CLIENT", "REGION"});
        // The editor is modal: the test acts at it as the person would.
        FPreviousRunner = SetLayoutEditorRunner([this](TfrmPlainTextEditor &editor) {
            Shown << TShown{editor.FileName, editor.memTemplate->Text(), editor.lblHeading->Caption(),
                            editor.mdDatasetsTree->RecordCount(), editor.btnPreview->isVisibleTo(&editor)};
            if (AtEditor)
                AtEditor(editor);
        });
    }
    void TearDown() override { SetLayoutEditorRunner(FPreviousRunner); }
    TdxMemData *Table(const char *name, const QStringList &fields)
    {
        auto *table = new TdxMemData(&Module);
        table->SetName(name);
        for (const QString &field : fields)
            table->CreateField(field, ftString, 20);
        table->Open();
        return table;
    }
    QString File(const QString &name, const QByteArray &bytes = "<?xml version=\"1.0\"?>\n<TfrxReport/>")
    {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    struct TShown {
        QString File, Text, Heading;
        int TreeRows = 0;
        bool Preview = false;
    };
    QList<TShown> Shown;
    std::function<void(TfrmPlainTextEditor &)> AtEditor;
    TLayoutEditorRunner FPreviousRunner;
    QTemporaryDir Dir;
    TComponent Module;
    TScriptedUiPort Port;
    TUiPortScope PortScope{Port};
};

TEST_F(DesignLayout, TheDataSetsAreTheReportsNamesWithTheirColumns)
{
    const QList<QPair<QString, QStringList>> expected = {
        {"FORM", {"POLICY_NO", "PREMIUM"}}, {"NAME", {"CLIENT"}}, {"NAME1", {"CLIENT", "REGION"}}};
    EXPECT_EQ(LayoutDataSets(Module), expected);
}

TEST_F(DesignLayout, EachKindOfFileOpensItsWayAndSaysNoVisualDesignerExists)
{
    const struct {
        const char *File;
        bool Editor, Shell;
        const char *Says; // in a box, or in the editor's heading
    } cases[] = {
        {"layout.fr3", true, false, "визуального редактора макетов в этой программе нет"},
        {"LAYOUT.Fr3", true, false, "визуального редактора макетов в этой программе нет"},
        {"book.xls", false, true, "Визуального редактора макетов Excel в этой программе нет"},
        {"layout.fr3x", false, false, "Для макета \"layout.fr3x\" в этой программе нет редактора."},
        {"layout", false, false, "Для макета \"layout\" в этой программе нет редактора."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        Port.ClearCalls();
        Shown.clear();
        const QString path = File(c.File);
        EXPECT_EQ(DesignLayoutFile(path, Module), c.Editor);
        const QList<TUiCall> shell = Port.Calls(TUiCallKind::ShellOpen);
        ASSERT_EQ(shell.size(), c.Shell ? 1 : 0);
        if (c.Shell) {
            EXPECT_EQ(shell[0].Text, path);
        }
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(Shown.size(), c.Editor ? 1 : 0);
        if (c.Editor) {
            // The editor says it itself: no box stands before each of them.
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_TRUE(Shown[0].Heading.contains(QString::fromUtf8(c.Says))) << Shown[0].Heading.toStdString();
            EXPECT_EQ(Shown[0].File, path);
            EXPECT_EQ(Shown[0].Text, "<?xml version=\"1.0\"?>\n<TfrxReport/>");
            EXPECT_TRUE(Shown[0].Preview);
            continue;
        }
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].Text.contains(QString::fromUtf8(c.Says))) << boxes[0].Text.toStdString();
        if (c.Shell) {
            EXPECT_TRUE(
                boxes[0].Text.endsWith("FORM: POLICY_NO, PREMIUM\nNAME: CLIENT\nNAME1: CLIENT, REGION"));
        }
    }
}

// The window itself: application-modal, and the call returns only when the
// person has closed it.
TEST_F(DesignLayout, WithoutARunnerTheEditorIsAModalWindowTheCallWaitsFor)
{
    SetLayoutEditorRunner({});
    bool returned = false;
    int seenOpen = 0;
    Qt::WindowModality modality = Qt::NonModal;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<TfrmPlainTextEditor *>(window); editor && editor->isVisible()) {
                // Bounded only for a failure: a window nobody closes.
                if (returned || clock.elapsed() > 30000) {
                    editor->close();
                    continue;
                }
                ++seenOpen;
                modality = editor->windowModality();
                editor->Close();
            }
    });
    poll.start();
    EXPECT_TRUE(DesignLayoutFile(File("layout.fr3"), Module));
    returned = true;
    EXPECT_EQ(seenOpen, 1);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_LT(clock.elapsed(), 30000);
}

// A layout still to be written opens empty, without a word; nothing is
// made on disk until the person saves.
TEST_F(DesignLayout, AFileThatDoesNotExistYetOpensEmpty)
{
    const QString path = Dir.filePath("new.fr3");
    EXPECT_TRUE(DesignLayoutFile(path, Module));
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0].Text, QString());
    EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    AtEditor = [](TfrmPlainTextEditor &editor) {
        editor.memTemplate->SetText("<TfrxReport/>");
        editor.btnMySave->Click();
    };
    DesignLayoutFile(path, Module);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "<TfrxReport/>\r\n");
}

TEST_F(DesignLayout, AFastReportLayoutGetsDataSetFieldsByDoubleClick)
{
    AtEditor = [](TfrmPlainTextEditor &editor) {
        const struct {
            const char *Item;
            int Parent;
            QString Result;
        } cases[] = {
            {"PREMIUM", 1, "a[FORM.\"PREMIUM\"]b"},
            {"REGION", 6, "a[NAME1.\"REGION\"]b"},
            // A data set alone is no value to show: nothing is inserted.
            {"NAME", 0, "ab"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Item);
            editor.memTemplate->SetText("ab");
            QTextCursor cursor = editor.memTemplate->textCursor();
            cursor.setPosition(1);
            editor.memTemplate->setTextCursor(cursor);
            ASSERT_TRUE(editor.mdDatasetsTree->Locate("item;parent_id", QVariantList{c.Item, c.Parent}));
            editor.cxDBTreeList1DblClick(editor.cxDBTreeList1);
            EXPECT_EQ(editor.memTemplate->Text(), c.Result);
        }
    };
    EXPECT_TRUE(DesignLayoutFile(File("layout.fr3", "ab"), Module));
    EXPECT_EQ(Shown.size(), 1);
}

// A print layout says it is UTF-8: edited as text with Russian and Kazakh
// words and saved with "Сохранить", its bytes are what its declaration
// says, and the layout read again holds the words typed.
TEST_F(DesignLayout, APrintLayoutIsSavedInTheEncodingItDeclares)
{
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n";
    const QString path = File("print.fr3", declared + "<TfrxReport Name=\"old\"/>");
    const QString typed =
        QString::fromUtf8(declared)
        + QStringLiteral("<TfrxReport>\n<TfrxMemoView Text=\"Полис Қазақстан\"/>\n</TfrxReport>");
    AtEditor = [&](TfrmPlainTextEditor &editor) {
        editor.memTemplate->SetText(typed);
        editor.btnMySave->Click();
    };
    EXPECT_TRUE(DesignLayoutFile(path, Module));
    EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty())
        << Port.Calls(TUiCallKind::MessageBox).value(0).Text.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QString expected = typed + u'\n';
    expected.replace(u'\n', QStringLiteral("\r\n"));
    EXPECT_EQ(bytes, expected.toUtf8());

    AtEditor = {};
    EXPECT_TRUE(DesignLayoutFile(path, Module));
    ASSERT_EQ(Shown.size(), 2);
    // Its lines as written, the last one ended too.
    EXPECT_EQ(Shown[1].Text, typed + u'\n') << "the layout read again: " << Shown[1].Text.toStdString();
}

// The editor as the person sees it: its heading, its buttons and the tree.
TEST_F(DesignLayout, PictureOfTheLayoutEditor)
{
    QFile resource(":/reports/FRTEMPLATE");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    AtEditor = [](TfrmPlainTextEditor &editor) {
        editor.Show();
        editor.cxDBTreeList1->expandAll();
        QApplication::processEvents();
        EXPECT_TRUE(editor.grab().save(TestOutputFolder() + "/layout-editor.png"));
        // The heading is read whole beside the buttons, within the window's
        // own width.
        EXPECT_LE(editor.width(), 900);
        EXPECT_GE(editor.lblHeading->height(),
                  editor.lblHeading->heightForWidth(editor.lblHeading->width()));
        editor.hide();
    };
    EXPECT_TRUE(DesignLayoutFile(File("layout.fr3", resource.readAll()), Module));
}

// Installed, it designs every report: the report's owner gives the data
// sets, and the preview draws the text as edited, not as saved, over the
// report's data.
TEST_F(DesignLayout, InstalledItIsTheDesignerOfEveryReportAndPreviewsTheEditedText)
{
    QFile resource(":/reports/FRTEMPLATE");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray saved = resource.readAll();
    const QString path = File("report.fr3", saved);
    TdxMemData *form = Module.FindComponent<TdxMemData>("mdForm");
    form->AppendRecord({"П-2024-017", "1500"});
    AtEditor = [](TfrmPlainTextEditor &editor) {
        editor.memTemplate->SetText(QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
            "<TfrxReport><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
            "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Height=\"20\" DataSet=\"FORM\">"
            "<TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"18\" "
            "Text=\"Полис [FORM.&#34;POLICY_NO&#34;]\"/></TfrxMasterData></TfrxReportPage></TfrxReport>"));
        editor.btnPreview->Click();
    };
    InstallLayoutDesigner();
    {
        TfrxReport report(&Module);
        ASSERT_TRUE(report.LoadFromFile(path));
        report.DesignReport();
    }
    SetReportDesigner({});
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0].File, path);
    // Three data sets and their five fields.
    EXPECT_EQ(Shown[0].TreeRows, 3 + 5);
    const std::optional<TPrintJob> job = Port.LastPrintJob();
    ASSERT_TRUE(job) << Port.Calls(TUiCallKind::MessageBox).value(0).Text.toStdString();
    const QString pdf = Dir.filePath("preview.pdf");
    ASSERT_TRUE(PaintJobToPdf(*job, pdf));
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    ASSERT_TRUE(document);
    ASSERT_GE(document->numPages(), 1);
    const QString text = document->page(0)->text(QRectF());
    EXPECT_TRUE(text.contains(QStringLiteral("Полис П-2024-017"))) << text.toStdString();
    // The file keeps what the person saved; the preview saved nothing.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
}

} // namespace
} // namespace vorn::test

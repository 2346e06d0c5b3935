// The layout designer's stand-in: what each kind of layout file opens, the
// data sets it offers, and the placeholders of a FastReport layout.
#include "DesignLayoutFile.h"

#include "MemData.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "TreeList.h"
#include "frmPlainTextEditor.h"
#include "frxReport.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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
    }
    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<TfrmPlainTextEditor *>(window))
                delete editor;
    }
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
        const char *Says;
    } cases[] = {
        {"layout.fr3", true, false, "Визуального редактора макетов FastReport в этой программе нет"},
        {"LAYOUT.Fr3", true, false, "Визуального редактора макетов FastReport в этой программе нет"},
        {"book.xls", false, true, "Визуального редактора макетов Excel в этой программе нет"},
        {"layout.fr3x", false, false, "Для макета \"layout.fr3x\" в этой программе нет редактора."},
        {"layout", false, false, "Для макета \"layout\" в этой программе нет редактора."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        Port.ClearCalls();
        const QString path = File(c.File);
        QPointer<TfrmPlainTextEditor> editor = DesignLayoutFile(path, Module);
        EXPECT_EQ(!editor.isNull(), c.Editor);
        const QList<TUiCall> shell = Port.Calls(TUiCallKind::ShellOpen);
        ASSERT_EQ(shell.size(), c.Shell ? 1 : 0);
        if (c.Shell) {
            EXPECT_EQ(shell[0].Text, path);
        }
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].Text.contains(QString::fromUtf8(c.Says))) << boxes[0].Text.toStdString();
        if (c.Shell) {
            EXPECT_TRUE(
                boxes[0].Text.endsWith("FORM: POLICY_NO, PREMIUM\nNAME: CLIENT\nNAME1: CLIENT, REGION"));
        }
        if (editor) {
            EXPECT_EQ(editor->FileName, path);
            EXPECT_EQ(editor->memTemplate->Text(), "<?xml version=\"1.0\"?>\n<TfrxReport/>");
            delete editor;
        }
    }
}

TEST_F(DesignLayout, AFastReportLayoutGetsDataSetFieldsByDoubleClick)
{
    std::unique_ptr<TfrmPlainTextEditor> editor(DesignLayoutFile(File("layout.fr3", "ab"), Module));
    ASSERT_TRUE(editor);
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
        editor->memTemplate->SetText("ab");
        QTextCursor cursor = editor->memTemplate->textCursor();
        cursor.setPosition(1);
        editor->memTemplate->setTextCursor(cursor);
        ASSERT_TRUE(editor->mdDatasetsTree->Locate("item;parent_id", QVariantList{c.Item, c.Parent}));
        editor->cxDBTreeList1DblClick(editor->cxDBTreeList1);
        EXPECT_EQ(editor->memTemplate->Text(), c.Result);
    }
}

TEST_F(DesignLayout, InstalledItIsTheDesignerOfEveryReport)
{
    QFile resource(":/reports/FRTEMPLATE");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QString path = File("report.fr3", resource.readAll());
    InstallLayoutDesigner();
    {
        TfrxReport report(&Module);
        ASSERT_TRUE(report.LoadFromFile(path));
        report.DesignReport();
    }
    SetReportDesigner({});
    TfrmPlainTextEditor *opened = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<TfrmPlainTextEditor *>(window))
            opened = editor;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->FileName, path);
    // Three data sets and their five fields.
    EXPECT_EQ(opened->mdDatasetsTree->RecordCount(), 3 + 5);
}

} // namespace
} // namespace vorn::test

// The template properties dialog: the name it refuses, the export formats
// and categories it offers, and the marks it keeps.
#include "frmReportSettings.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "dmMain.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test {
namespace {

// Each test builds a central module with just the books it needs, opens a dialog and works it
// through its controls. The dialog is not handed the module, so the module has to exist before the
// dialog is constructed: the drop-down lists and the message about a missing book are checked
// right after construction. The scripted port is installed for the life of the fixture and records
// the message boxes the dialog asks for. A refusal is read from those records, an accepted close
// from ModalResult.
class ReportSettings : public ::testing::Test {
protected:
    // A central module with the books named, each with two rows.
    std::unique_ptr<TdmMain> Central(bool categories, bool templateTypes)
    {
        auto central = std::make_unique<TdmMain>();
        if (categories)
            Book(*central, "mddirTEMPLATE_CATEGORIES", "TEMPLATE_CATEGORY_ID", "TEMPLATE_CATEGORY",
                 {{7, "Договоры"}, {9, "Выплаты"}});
        if (templateTypes)
            Book(*central, "mddirQB_TEMPLATE_TYPES", "QB_TEMPLATE_TYPE_ID", "QB_TEMPLATE_TYPE",
                 {{4, "Plaintext"}, {6, "Word"}});
        return central;
    }
    static void Book(TdmMain &central, const char *name, const char *key, const char *text,
                     const QList<QPair<int, QString>> &rows)
    {
        // The module is passed as the owner, so nothing here deletes the table.
        auto *book = new TdxMemData(&central);
        book->SetName(name);
        book->CreateField(key, ftInteger);
        book->CreateField(text, ftString, 100);
        book->Open();
        for (const auto &[id, value] : rows)
            book->AppendRecord({id, value});
    }
    static QStringList Offered(const TcxLookupComboBox &box)
    {
        // Column 0 is the text a person sees. The texts are taken in list order, so a comparison
        // checks the order of the entries too.
        QStringList texts;
        for (int i = 0; i < box.Properties()->RecordCount(); ++i)
            texts << box.Properties()->DisplayText(i, 0);
        return texts;
    }

    TScriptedUiPort Port;
    TUiPortScope PortScope{Port};
};

TEST_F(ReportSettings, ABlankNameIsRefusedAndTheDialogStaysOpen)
{
    // Spaces and tabs alone count as blank, while a name with spaces around it is accepted, and
    // one letter is enough.
    const struct {
        const char *Name;
        bool Accepted;
    } cases[] = {{"", false}, {"   ", false}, {"\t \t", false}, {" Полис ", true}, {"Q", true}};
    const auto central = Central(true, false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The port outlives a single case. Without this, the second refused name would find two
        // boxes where one is expected.
        Port.ClearCalls();
        TfrmReportSettings dialog;
        dialog.edtTemplateName->SetText(QString::fromUtf8(c.Name));
        dialog.btnOk->Click();
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        if (c.Accepted) {
            EXPECT_EQ(dialog.ModalResult(), mrOk);
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            // A result of 0 means that no button has ended the dialog, so it is still open for
            // another name.
            EXPECT_EQ(dialog.ModalResult(), 0);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].Text, "Название шаблона не может быть пустым");
            EXPECT_EQ(boxes[0].Caption, "Ограничение");
            EXPECT_EQ(boxes[0].Flags, MB_ICONERROR);
        }
    }
}

TEST_F(ReportSettings, CancelClosesWithTheCancelResult)
{
    const auto central = Central(true, false);
    TfrmReportSettings dialog;
    dialog.btnCancel->Click();
    EXPECT_EQ(dialog.ModalResult(), mrCancel);
    EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(ReportSettings, TheExportFormatsAreTheTemplateTypesBookWhenItIsLoaded)
{
    const struct {
        const char *Name;
        bool Book;
        QStringList Offered;
        // With the built-in formats, key 3 is the third entry. With the book, the key is the row's
        // own id: 6 gives "Word", although that is the second row.
        QVariant Key;
        QString Shown;
    } cases[] = {
        {"built in",
         false,
         {"Excel", "FastReport", "Excel и FastReport", "Plaintext (html, xml, txt)",
          "Предпросмотр FastReport"},
         3,
         "Excel и FastReport"},
        {"QB_TEMPLATE_TYPES", true, {"Plaintext", "Word"}, 6, "Word"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto central = Central(true, c.Book);
        TfrmReportSettings dialog;
        EXPECT_EQ(Offered(*dialog.dleReportExportFormat), c.Offered);
        dialog.dleReportExportFormat->SetEditValue(c.Key);
        EXPECT_EQ(dialog.dleReportExportFormat->Text(), c.Shown);
    }
}

TEST_F(ReportSettings, TheCategoriesComeFromTheCentralBookOrAMessageSaysItIsMissing)
{
    {
        const auto central = Central(true, false);
        TfrmReportSettings dialog;
        EXPECT_EQ(Offered(*dialog.dleTemplateCategory), QStringList({"Договоры", "Выплаты"}));
        dialog.dleTemplateCategory->SetEditValue(9);
        EXPECT_EQ(dialog.dleTemplateCategory->Text(), "Выплаты");
        EXPECT_TRUE(Port.Calls(TUiCallKind::MessageBox).isEmpty());
    }
    for (const bool withCentral : {true, false}) {
        SCOPED_TRACE(withCentral ? "a central module without the book" : "no central module");
        Port.ClearCalls();
        // A module without books and no module at all must look the same to the dialog: an empty
        // list and one message.
        const auto central = withCentral ? Central(false, false) : nullptr;
        TfrmReportSettings dialog;
        EXPECT_EQ(dialog.dleTemplateCategory->Properties()->RecordCount(), 0);
        const QList<TUiCall> boxes = Port.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Text, "Не найден справочник \"TEMPLATE_CATEGORIES\"!!!");
        // The dialog still works: the name alone decides the OK.
        dialog.edtTemplateName->SetText("Отчет");
        dialog.btnOk->Click();
        EXPECT_EQ(dialog.ModalResult(), mrOk);
    }
}

TEST_F(ReportSettings, TheMarksKeepOneZeroAndTheUndeterminedState)
{
    const auto central = Central(true, false);
    TfrmReportSettings dialog;
    // In a new dialog the three-state mark starts undetermined, which reads as null, and the
    // two-state mark starts at 0.
    EXPECT_TRUE(CheckBoxValue(*dialog.cbRunOnceForGroup).isNull());
    EXPECT_EQ(CheckBoxValue(*dialog.cbTemplateVersion2), 0);
    const struct {
        QVariant Put, Read;
    } cases[] = {{1, 1}, {0, 0}, {QVariant(), QVariant()}};
    // The mark goes from null to 1, to 0 and back to null. Each value differs from the one before,
    // so a call that changed nothing would fail.
    for (const auto &c : cases) {
        SetCheckBoxValue(*dialog.cbRunOnceForGroup, c.Put);
        EXPECT_EQ(CheckBoxValue(*dialog.cbRunOnceForGroup), c.Read);
    }
    // A two-state mark has no undetermined state to fall into.
    SetCheckBoxValue(*dialog.cbTemplateVersion2, QVariant());
    EXPECT_EQ(CheckBoxValue(*dialog.cbTemplateVersion2), 0);
}

TEST_F(ReportSettings, Picture)
{
    const auto central = Central(true, false);
    TfrmReportSettings dialog;
    dialog.edtTemplateName->SetText("Реестр договоров за период");
    dialog.dleTemplateCategory->SetEditValue(7);
    dialog.dleReportExportFormat->SetEditValue(2);
    SetCheckBoxValue(*dialog.cbTemplateVersion2, 1);
    dialog.lRevision->SetCaption("12");
    dialog.edtDescription->SetText("Договоры филиала с премией и статусом оплаты.");
    dialog.Show();
    // Pending layout and paint events have to run before the window is grabbed.
    QApplication::processEvents();
    // Only the saving is checked; the picture is not compared with anything.
    EXPECT_TRUE(dialog.grab().save(TestOutputFolder() + "/ReportSettings.png"));
}

} // namespace
} // namespace vorn::test

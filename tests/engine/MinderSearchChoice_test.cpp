// Records chosen through the search window over Ice against the test server:
// the link edit of a contract's client, the table chooser of a dynamic link
// and the add-existing button of a register's grid of payments, each with a
// table of link class 3 that is searched and never read whole.
#include "Minder.h"
#include "RecordFormTest.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "Grid.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "ModalForm.h"
#include "ModalWindows.h"
#include "StdControls.h"
#include "TestOutput.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QTableView>
#include <QTest>

#include <functional>

namespace vorn::test {
namespace {

constexpr double Contracts = 30;
constexpr double Clients = 10;
constexpr double Registers = 140;
constexpr double Payments = 141;
// User 15 keeps contracts, registers of payments and payments.
constexpr double Underwriter = 15;

class SearchChoice : public TRecordFormTest {
protected:
    SearchChoice() { Setup.Height = 760; }
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        LogOnAs(Underwriter);
    }

    TMinder *OpenRecord(double table, double key)
    {
        Open(table, key);
        const TTableInfo *info = GetTableInfo(table);
        return info ? FormMinder(QStringLiteral("frm%1%2").arg(info->Table_Name).arg(key)) : nullptr;
    }

    template <class T = TComponent> static T *Find(TComponent &form, const QString &name)
    {
        auto *found = form.FindComponent<T>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The requests that read rows of the table, in order.
    QList<QJsonObject> ReadsOf(double table) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &entry : Requests("GetTableData"))
            if (JournalParameter(entry, "Search_In_Table_ID").toString().toDouble() == table)
                found << entry;
        return found;
    }
    // The fields a request puts conditions on.
    static QStringList ConditionFields(const QJsonObject &entry)
    {
        QStringList fields;
        for (const QJsonValue &parameter : entry["params"].toArray()) {
            const QString name = parameter["name"].toString();
            if (name.endsWith(QLatin1String("_Search_Value"), Qt::CaseInsensitive))
                fields << name.left(name.size() - 13);
        }
        return fields;
    }

    // A text condition of the page in front ("begins with") typed in and
    // searched, as a person does; the rows found.
    static TdxMemData *SearchFor(TModalForm &window, const QString &condition, const QString &text)
    {
        // A condition of the standard page is searched there.
        if (!condition.endsWith(QLatin1String("_Simple")))
            if (auto *pages = window.FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl")))
                if (auto *standard = window.FindComponent<TcxTabSheet>(QStringLiteral("StandartTabSheet")))
                    pages->SetActivePage(standard);
        Find<TcxCheckBox>(window, QStringLiteral("Enabled_") + condition)->SetChecked(true);
        Find<TcxComboBox>(window, QStringLiteral("pke") + condition)->SetItemIndex(2);
        Find<TControl>(window, QStringLiteral("edt") + condition)->SetText(text);
        const QString suffix = condition.endsWith(QLatin1String("_Simple")) ? QStringLiteral("_Simple") : QString();
        Find<TControl>(window, QStringLiteral("btnSearch") + suffix)->Click();
        auto *grid = Find<TcxGrid>(window, QStringLiteral("grdMain"));
        return grid && grid->ViewCount() > 0 ? grid->Views(0)->DataController().DataSet() : nullptr;
    }

    static void SavePicture(QWidget &widget, const char *name)
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        const QString file = QDir(TestOutputFolder()).filePath(QLatin1String(name));
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    }

    // What every choice through the search window keeps to: the window is
    // the table's search window, and its first request (after the reads
    // made before it opened) asks for the key 0 alone.
    void ExpectSearchOnly(double table, const QString &windowName, TModalForm &window, qsizetype readsBefore)
    {
        EXPECT_EQ(window.Name(), windowName);
        EXPECT_NE(window.FindComponent(QStringLiteral("SearchPageControl")), nullptr) << "a search window";
        const QList<QJsonObject> reads = ReadsOf(table).mid(readsBefore);
        // A table's empty answer is kept by the store after its first
        // read: a second opening may ask nothing.
        if (reads.isEmpty())
            return;
        const QString key = GetPrimaryKeyField(table);
        EXPECT_EQ(ConditionFields(reads[0]), QStringList{key});
        EXPECT_EQ(JournalParameter(reads[0], key + "_Search_Value").toString().toDouble(), 0);
    }
    void ExpectNoWholeRead(double table)
    {
        for (const QJsonObject &entry : ReadsOf(table))
            EXPECT_FALSE(ConditionFields(entry).isEmpty())
                << "read whole: " << QJsonDocument(entry).toJson().toStdString();
    }
};

// ---- link edits ----

struct TLinkChoiceCase {
    const char *Name;
    // The dynamic link's table chooser, or the link edit's own button.
    bool TableChooser;
    const char *Edit;
    double Table;
    const char *Window;
    const char *Condition;
    const char *Text;
    double Key;
    const char *Shown;
    const char *Picture;
};

class LinkChoices : public SearchChoice, public ::testing::WithParamInterface<TLinkChoiceCase> {
protected:
    // The contract's edit opens the search window of its table.
    void Choose(TMinder &minder, TcxButtonEdit &edit, const std::function<void(TModalForm &)> &work)
    {
        const TLinkChoiceCase &c = GetParam();
        WithModal<TModalForm>(
            "search window of the link's table",
            [&] {
                if (!c.TableChooser) {
                    // Ctrl+Enter, as a person opens the chooser from the keyboard.
                    std::uint16_t key = VK_RETURN;
                    edit.OnKeyDown(&edit, key, ssCtrl);
                    return;
                }
                minder.FileButtonClick(&edit, 0);
                auto *popup = minder.Form->FindComponent<TForm>(QStringLiteral("frmPopup") + edit.Name());
                ASSERT_NE(popup, nullptr);
                auto *tables = Find<TdxMemData>(*popup, QStringLiteral("mdDYNAMIC_LINKS_TABLES"));
                ASSERT_TRUE(tables && tables->Locate(QStringLiteral("Table_ID"), c.Table));
                TcxGridDBTableView *view = popup->findChild<TcxGrid *>()->Views(0);
                std::uint16_t key = VK_RETURN;
                view->OnKeyDown(view, key, 0);
            },
            work);
    }
};

TEST_P(LinkChoices, OkTakesTheFoundRecordAndCancelChangesNothing)
{
    const TLinkChoiceCase &c = GetParam();
    TMinder *minder = OpenRecord(Contracts, 1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *edit = minder->Form->FindComponent<TcxButtonEdit>(QLatin1String(c.Edit));
    if (!edit && c.TableChooser) {
        // The dynamic link's edit, as its panel holds it once a table was
        // chosen there.
        edit = new TcxButtonEdit(minder->Form);
        edit->SetName(QLatin1String(c.Edit));
        edit->SetParent(Find<TControl>(*minder->Form, QStringLiteral("pnlDynamicLinkOBJECT_ID")));
        minder->ForTests().SetButtonEditLink(edit, 0, 0);
        // As the form's hooking gives every link edit of a field.
        edit->Properties()->OnChange = [minder](TComponent *sender) { minder->ForTests().LinkEditChange(sender); };
    }
    ASSERT_NE(edit, nullptr);
    const double keyBefore = minder->GetButtonEditKey(edit);
    const QString textBefore = edit->Text();

    // The result columns of a window, fitted to the first rows it found.
    const auto widths = [](TModalForm &window) {
        QList<int> list;
        auto *grid = Find<TcxGrid>(window, QStringLiteral("grdMain"));
        TcxGridDBTableView *view = grid && grid->ViewCount() > 0 ? grid->Views(0) : nullptr;
        for (int i = 0; view && i < view->ColumnCount(); ++i)
            list << view->Columns(i)->Width();
        return list;
    };
    QList<int> firstWidths;

    // Cancel, after a search that found rows.
    qsizetype before = ReadsOf(c.Table).size();
    Choose(*minder, *edit, [&](TModalForm &window) {
        ExpectSearchOnly(c.Table, QLatin1String(c.Window), window, before);
        TdxMemData *rows = SearchFor(window, QLatin1String(c.Condition), QString::fromUtf8(c.Text));
        ASSERT_NE(rows, nullptr);
        EXPECT_GT(rows->RecordCount(), 0);
        firstWidths = widths(window);
        Find<TControl>(window, QStringLiteral("btnCancel"))->Click();
    });
    EXPECT_EQ(minder->GetButtonEditKey(edit), keyBefore);
    EXPECT_EQ(edit->Text(), textBefore);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // OK on the row found.
    before = ReadsOf(c.Table).size();
    Choose(*minder, *edit, [&](TModalForm &window) {
        ExpectSearchOnly(c.Table, QLatin1String(c.Window), window, before);
        TdxMemData *rows = SearchFor(window, QLatin1String(c.Condition), QString::fromUtf8(c.Text));
        ASSERT_TRUE(rows && rows->Locate(GetPrimaryKeyField(c.Table), c.Key));
        const QList<QJsonObject> reads = ReadsOf(c.Table).mid(before);
        ASSERT_FALSE(reads.isEmpty());
        QString field = QLatin1String(c.Condition);
        if (field.endsWith(QLatin1String("_Simple")))
            field.chop(7);
        EXPECT_EQ(JournalParameter(reads.last(), field + "_Search_Value").toString(), QString::fromUtf8(c.Text));
        // The second window fits its own columns to the same rows: the
        // name shows on one line.
        EXPECT_FALSE(firstWidths.isEmpty());
        EXPECT_EQ(widths(window), firstWidths);
        auto *grid = Find<TcxGrid>(window, QStringLiteral("grdMain"));
        ASSERT_TRUE(grid && grid->ViewCount() > 0);
        TcxGridDBTableView *view = grid->Views(0);
        for (int i = 0; i < view->ColumnCount(); ++i) {
            if (view->Columns(i)->FieldName().compare(u"NAME", Qt::CaseInsensitive) == 0) {
                EXPECT_GE(view->Columns(i)->Width(),
                          grid->fontMetrics().horizontalAdvance(QString::fromUtf8(c.Shown)));
            }
        }
        SavePicture(window, c.Picture);
        Find<TControl>(window, QStringLiteral("btnOk"))->Click();
    });
    // From the contract's opening on, nothing read the table whole.
    ExpectNoWholeRead(c.Table);
    // A dynamic link takes its key at the edit's next change, which the
    // shown text brought.
    EXPECT_EQ(minder->GetButtonEditKey(edit), c.Key);
    EXPECT_TRUE(edit->Text().contains(QString::fromUtf8(c.Shown))) << edit->Text().toStdString();
    if (!c.TableChooser) {
        EXPECT_TRUE(edit->Properties()->ReadOnly());
    }
    for (const TUiCall &call : Boxes())
        ADD_FAILURE() << "box: " << call.Text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Minder, LinkChoices,
    ::testing::Values(TLinkChoiceCase{"ContractClient", false, "bdtCLIENT_ID", Clients, "frmCLIENTS",
                                      "NAME_Simple", "Петров", 2, "Петров Пётр", "search-choice-client.png"},
                      TLinkChoiceCase{"DynamicLinkPayment", true, "bdtOBJECT_ID", Payments, "frmPAYMENTS",
                                      "PAYER", "Петров", 5, "ПП-0005", "search-choice-payment.png"}),
    [](const auto &info) { return std::string(info.param.Name); });

// Enter on a row the search found chooses it, as "Выбрать" does: the
// chooser closes with the client in the contract and opens no record.
TEST_F(SearchChoice, EnterOnAFoundRowChoosesIt)
{
    TMinder *minder = OpenRecord(Contracts, 1);
    ASSERT_NE(minder, nullptr) << Messages().join(u'\n').toStdString();
    auto *edit = minder->Form->FindComponent<TcxButtonEdit>(QStringLiteral("bdtCLIENT_ID"));
    ASSERT_NE(edit, nullptr);
    WithModal<TModalForm>(
        "search window of the clients",
        [&] {
            std::uint16_t key = VK_RETURN;
            edit->OnKeyDown(edit, key, ssCtrl);
        },
        [&](TModalForm &window) {
            TdxMemData *rows = SearchFor(window, QStringLiteral("NAME_Simple"), QStringLiteral("Петров"));
            ASSERT_TRUE(rows && rows->Locate(GetPrimaryKeyField(Clients), 2));
            QTableView *table = Find<TcxGrid>(window, QStringLiteral("grdMain"))->Views(0)->Table();
            table->setFocus();
            QTest::keyClick(table, Qt::Key_Return);
        });
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the chooser stays";
    EXPECT_EQ(minder->GetButtonEditKey(edit), 2);
    EXPECT_TRUE(edit->Text().contains(QStringLiteral("Петров Пётр"))) << edit->Text().toStdString();
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window->objectName().startsWith(QLatin1String("frmCLIENTS")))
            << "a client's record opened: " << window->objectName().toStdString();
}

// The contract's client field alone is of class 3: the clients stay a
// list where they are not chosen for a contract.
TEST_F(SearchChoice, TheListBranchStaysForOtherClasses)
{
    EXPECT_EQ(GetLinkObjectClassID(QStringLiteral("CLIENT_ID"), 0, Contracts), 3);
    EXPECT_EQ(GetLinkObjectClassID(QString(), 0, Clients), 2);
    EXPECT_EQ(GetLinkObjectClassID(QString(), 0, Payments), 3);
}

// ---- the add-existing button of a grid of class 3 rows ----

class AddExisting : public SearchChoice {
protected:
    // Register 3 has no payments yet.
    void SetUp() override
    {
        SearchChoice::SetUp();
        Minder = OpenRecord(Registers, 3);
        ASSERT_NE(Minder, nullptr) << Messages().join(u'\n').toStdString();
        Rows = Find<TdxMemData>(*Minder->Form, QStringLiteral("DynamicMD1401"));
        ASSERT_NE(Rows, nullptr);
        // The register's own payments were read by its key; what the grid's
        // button reads comes after them.
        ReadsBefore = ReadsOf(Payments).size();
    }
    void Click(const std::function<void(TModalForm &)> &work)
    {
        auto *button = Find<TcxButton>(*Minder->Form, QStringLiteral("btnDynamicGRD1401AddExistsButton"));
        ASSERT_TRUE(button && button->OnClick);
        WithModal<TModalForm>(
            "search window of payments", [&] { button->OnClick(button); }, work);
    }
    // The preset is on the standard page: the person turns to it and adds
    // the payer's name to the condition "no register".
    static TdxMemData *SearchFreePayments(TModalForm &window)
    {
        auto *pages = Find<TcxPageControl>(window, QStringLiteral("SearchPageControl"));
        auto *standard = Find<TcxTabSheet>(window, QStringLiteral("StandartTabSheet"));
        if (!pages || !standard)
            return nullptr;
        pages->SetActivePage(standard);
        return SearchFor(window, QStringLiteral("PAYER"), QStringLiteral("Петров"));
    }
    QString Keys() const
    {
        QStringList keys;
        for (int row = 0; row < Rows->RowCount(); ++row)
            keys << Rows->RowText(row, Rows->FieldByName(u"PAYMENT_ID")) + u'/'
                        + Rows->RowText(row, Rows->FieldByName(u"REGISTER_ID"));
        return keys.join(u',');
    }

    TMinder *Minder = nullptr; // the form's
    TdxMemData *Rows = nullptr;
    qsizetype ReadsBefore = 0;
};

TEST_F(AddExisting, OpensTheSearchWindowWithTheConditionNoRegister)
{
    Click([&](TModalForm &window) {
        ExpectSearchOnly(Payments, QStringLiteral("frmPAYMENTS"), window, ReadsBefore);
        auto *checked = Find<TcxCheckBox>(window, QStringLiteral("Enabled_REGISTER_ID"));
        auto *kind = Find<TcxComboBox>(window, QStringLiteral("pkeREGISTER_ID"));
        auto *link = Find<TcxButtonEdit>(window, QStringLiteral("bdtREGISTER_ID"));
        ASSERT_TRUE(checked && kind && link);
        EXPECT_TRUE(checked->Checked());
        EXPECT_EQ(kind->ItemIndex(), 2) << "no register";
        EXPECT_EQ(Minder->ForTests().Helpers().Selectors.back()->GetLinkKey(link), 1);
        Find<TControl>(window, QStringLiteral("btnCancel"))->Click();
    });
}

TEST_F(AddExisting, TheChosenRowsComeIntoTheGridWithTheRegistersKey)
{
    Click([&](TModalForm &window) {
        TdxMemData *found = SearchFreePayments(window);
        ASSERT_NE(found, nullptr);
        // Only free payments of that payer: 32 of the 37.
        EXPECT_EQ(found->RecordCount(), 32);
        const QList<QJsonObject> reads = ReadsOf(Payments).mid(ReadsBefore);
        ASSERT_EQ(reads.size(), 2);
        EXPECT_EQ(JournalParameter(reads[1], "REGISTER_ID_Search_Value").toString(), QString());
        EXPECT_EQ(JournalParameter(reads[1], "REGISTER_ID_Search_Type").toString(), "0");
        // Two rows chosen, as a person does with Ctrl held.
        TcxGridDBTableView *view = Find<TcxGrid>(window, QStringLiteral("grdMain"))->Views(0);
        QTableView *table = view->Table();
        table->selectionModel()->clearSelection();
        for (int row : {0, 2})
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The window leaves the rows found room: several show, not only the
        // grid's header.
        QApplication::processEvents();
        EXPECT_GE(table->rowAt(table->viewport()->height() - 1), 5);
        SavePicture(window, "search-choice-payments.png");
        Find<TControl>(window, QStringLiteral("btnOk"))->Click();
    });
    ExpectNoWholeRead(Payments);
    ASSERT_EQ(Rows->RecordCount(), 2);
    for (int row = 0; row < Rows->RowCount(); ++row)
        EXPECT_EQ(Rows->RowFloat(row, Rows->FieldByName(u"REGISTER_ID")), 3) << Keys().toStdString();
    EXPECT_EQ(Rows->RowText(0, Rows->FieldByName(u"PAYER")), QStringLiteral("Петров Пётр"));
    SavePicture(*Minder->Form->Widget(), "search-choice-register.png");
}

TEST_F(AddExisting, CancelLeavesTheGridAsItWas)
{
    Click([&](TModalForm &window) {
        TdxMemData *found = SearchFreePayments(window);
        ASSERT_TRUE(found && found->RecordCount() > 0);
        Find<TControl>(window, QStringLiteral("btnCancel"))->Click();
    });
    EXPECT_EQ(Rows->RecordCount(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace vorn::test

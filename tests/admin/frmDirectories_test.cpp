// The list of reference books against the test server: books grouped by
// kind, a book's list window opened by a double click or Enter, a new book
// made as a user's, and deletion refused for the system's books before any
// question.
#include "frmDirectories.h"

#include "ControlClasses.h"
#include "CxControls.h"
#include "Journal.h"
#include "RecordFormTest.h"
#include "TestOutput.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>

namespace vorn::test {
namespace {

constexpr double ListTable = 85;
constexpr double CarColors = 41; // a user's book
constexpr double Purposes = 42;  // a user's book
constexpr double Kinds = 40;     // the book of kinds, a service book (kind 3)
constexpr double Triggers = 8;   // an administrator's book (kind 2)
constexpr double Regions = 5;    // a book of the system (kind 1)

class Directories : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        static const bool registered = [] {
            RegisterComponentClass<TfrmDirectories>();
            return true;
        }();
        (void)registered;
        // The kinds and the user's books are listed here only: the other
        // tests load no more books.
        QFile list(FFixtures.filePath(QStringLiteral("description/mddirDIRECTORIES.tsv")));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write("40\t171\t3\t01.03.2024 10:00:00\tВиды справочников\n"
                   "41\t173\t4\t01.03.2024 10:00:00\tЦвета автомобилей\n"
                   "42\t174\t4\t01.03.2024 10:00:00\tНазначения платежей\n");
        list.close();
        // The administrator's role may keep the list and look into the books.
        QFile actions(FFixtures.filePath(QStringLiteral("tables/ROLES_ACTIONS.tsv")));
        ASSERT_TRUE(actions.open(QIODevice::Append));
        actions.write(
            "8501\t99\t85\t1\t\n8502\t99\t85\t2\t\n8503\t99\t85\t3\t\n17301\t99\t173\t1\t\n17401\t99\t174\t1\t\n");
        actions.close();
        LogOnAs(80);
    }

    TfrmDirectories *OpenList()
    {
        std::unique_ptr<TComponent> made(
            CreateControlByClass(GetControlClassByName(QStringLiteral("TfrmDirectories")), nullptr));
        auto *form = dynamic_cast<TfrmDirectories *>(made.get());
        if (!form)
            return nullptr;
        made.release();
        form->SetParent(Work);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        ExecuteTableForm(*form, 1, 0, QString());
        FServer.ClearJournal();
        FPort.ClearCalls();
        return form;
    }

    TdxMemData &List() const { return *Module.FindComponent<TdxMemData>(QStringLiteral("mddirDIRECTORIES")); }
    void Focus(double id) { ASSERT_TRUE(List().Locate(QStringLiteral("Directory_ID"), id)); }
    bool Listed(double id) const
    {
        return !List().Lookup(QStringLiteral("Directory_ID"), id, "Table").isNull();
    }
    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }

    // Each kind's group row with the names of its books, as the list shows them.
    static QStringList Shown(const TfrmDirectories &form)
    {
        QStringList lines;
        for (int i = 0; i < form.grdDirectories->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *group = form.grdDirectories->topLevelItem(i);
            QStringList books;
            for (int j = 0; j < group->childCount(); ++j)
                books << group->child(j)->text(0);
            lines << group->text(0) + ": " + books.join(", ");
        }
        return lines;
    }
};

TEST_F(Directories, BooksAreGroupedByKindAndTheFormOpensOnce)
{
    TfrmDirectories *form = OpenList();
    ASSERT_TRUE(form);
    EXPECT_EQ(
        Shown(*form),
        (QStringList{
            "Справочники системы: Агенты, Виды заявлений, Образцы конструктора, Операции сравнения, Пункты меню, "
            "Регионы, Роли системных триггеров, Системные картинки, Системные разделители, Типы данных, "
            "Формы таблиц",
            "Справочники администратора: Системные триггеры", "Служебные справочники: Виды справочников",
            "Справочники пользователя: Назначения платежей, Цвета автомобилей"}));
    EXPECT_EQ(form->lblCount->Caption(), QStringLiteral("Справочников: 15"));

    // The focus and the list's current book follow each other.
    Focus(CarColors);
    ASSERT_TRUE(form->grdDirectories->currentItem());
    EXPECT_EQ(form->grdDirectories->currentItem()->text(0), QStringLiteral("Цвета автомобилей"));
    form->grdDirectories->setCurrentItem(form->grdDirectories->topLevelItem(1)->child(0));
    EXPECT_EQ(List().FieldByName(u"Directory_ID").AsFloat(), Triggers);

    QPointer<TfrmDirectories> second = OpenList();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Forms().size(), 1);
}

struct TDeletionCase {
    const char *Name;
    double Book;
    int Answer; // the answer to the question; 0 where none is asked
    bool Refused;
    const char *Box; // the text of the only box shown
    bool Sent;
    bool Kept;
};

class Deletion : public Directories, public ::testing::WithParamInterface<TDeletionCase> {};

TEST_P(Deletion, OfAUsersBookOnlyAfterYes)
{
    const TDeletionCase &c = GetParam();
    TfrmDirectories *form = OpenList();
    ASSERT_TRUE(form);
    if (c.Refused) {
        TFault fault;
        fault.Action = "raise";
        fault.Error =
            TServerError{"", "DatabaseException", 20001, "ORA-02292: integrity constraint violated", 0};
        FServer.SetFault("DynoformsIce", "DelTableRecord", fault);
    }
    Focus(c.Book);
    if (c.Answer)
        FPort.AnswerMessageBox(c.Answer);
    form->btnDelete->Click();

    const QList<TUiCall> boxes = Boxes();
    ASSERT_GE(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, QString::fromUtf8(c.Box));
    if (QString::fromUtf8(c.Box) == QStringLiteral("Нельзя удалять системный справочник")) {
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Caption, QStringLiteral("Ограничение"));
        EXPECT_EQ(boxes[0].Flags & 0xF0, MB_ICONERROR);
    } else {
        EXPECT_EQ(boxes[0].Caption, QStringLiteral("Удаление справочника"));
        EXPECT_EQ(boxes[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    const QList<QJsonObject> deletions = Requests(QStringLiteral("DelTableRecord"));
    ASSERT_EQ(deletions.size(), c.Sent ? 1 : 0);
    if (c.Sent) {
        EXPECT_EQ(JournalNumber(deletions[0], QStringLiteral("Del_In_Table_ID")),
                  ListTable);
        EXPECT_EQ(JournalNumber(deletions[0], QStringLiteral("Directory_ID")),
                  c.Book);
    }
    EXPECT_EQ(Listed(c.Book), c.Kept);
    EXPECT_EQ(form->lblCount->Caption(), QStringLiteral("Справочников: %1").arg(c.Kept ? 15 : 14));
    // What the server lists from now on agrees with what the list shows.
    ASSERT_TRUE(FDirectories->GetDirectories(Module, 0));
    EXPECT_EQ(Listed(c.Book), c.Kept);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, Deletion,
    ::testing::Values(
        TDeletionCase{"SystemBook", Regions, 0, false, "Нельзя удалять системный справочник", false, true},
        TDeletionCase{"AdministratorsBook", Triggers, 0, false, "Нельзя удалять системный справочник", false,
                      true},
        TDeletionCase{"ServiceBook", Kinds, 0, false, "Нельзя удалять системный справочник", false, true},
        TDeletionCase{"UsersBookKeptOnNo", CarColors, IDNO, false, "Вы уверены ?", false, true},
        TDeletionCase{"UsersBookDeleted", CarColors, IDYES, false, "Вы уверены ?", true, false},
        TDeletionCase{"UsersBookTheServerRefuses", Purposes, IDYES, true, "Вы уверены ?", true, true}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(Directories, ABookOpensItsListWindowByDoubleClickOrEnter)
{
    TfrmDirectories *form = OpenList();
    ASSERT_TRUE(form);
    Focus(CarColors);
    form->grdDirectoriesDBTableView1DblClick(nullptr);
    ASSERT_EQ(Forms().size(), 2);
    EXPECT_EQ(Beeps(), 0);
    EXPECT_EQ(Forms()[1]->Caption(), QStringLiteral("Цвета автомобилей"));

    // Enter on the focused book, as the person presses it.
    Focus(Purposes);
    form->grdDirectories->setFocus();
    QTest::keyClick(form->grdDirectories, Qt::Key_Return);
    ASSERT_EQ(Forms().size(), 3);
    EXPECT_EQ(Forms()[2]->Caption(), QStringLiteral("Назначения платежей"));

    // A book whose table the description does not know cannot be shown.
    List().Edit();
    List().FieldByName(u"Table_ID").SetAsFloat(9999);
    List().Post();
    form->grdDirectoriesDBTableView1DblClick(nullptr);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(Forms().size(), 3);
}

// The record form hides the kind and the stamp; the save carries kind 4, and
// the book joins the user's group of the list.
TEST_F(Directories, ANewBookIsAUsersBook)
{
    TfrmDirectories *form = OpenList();
    ASSERT_TRUE(form);
    form->btnNew->Click();
    QPointer<TForm> record = FormNamed(QStringLiteral("frmDIRECTORIES0"));
    ASSERT_TRUE(record) << Messages().join('\n').toStdString();
    for (const char *hidden : {"curDIRECTORY_TYPE_ID", "datCHANGED_AT", "dtiCHANGED_AT"}) {
        auto *editor = record->FindComponent<TControl>(QLatin1String(hidden));
        EXPECT_TRUE(!editor || !editor->Visible()) << hidden;
    }
    ASSERT_TRUE(record->FindComponent<TControl>(QStringLiteral("edtTABLE")));
    ASSERT_TRUE(record->FindComponent<TControl>(QStringLiteral("curTABLE_ID")));
    record->FindComponent<TControl>(QStringLiteral("edtTABLE"))->SetText(QStringLiteral("Марки автомобилей"));
    record->FindComponent<TControl>(QStringLiteral("curTABLE_ID"))->SetText(QStringLiteral("173"));
    record->FindComponent<TcxButton>(QStringLiteral("btnSave"))->Click();

    const QList<QJsonObject> saves = Requests(QStringLiteral("SetTableRecords"));
    ASSERT_EQ(saves.size(), 1) << Messages().join('\n').toStdString();
    EXPECT_EQ(JournalNumber(saves[0], QStringLiteral("Directory_Type_ID")), 4);
    EXPECT_EQ(JournalParameter(saves[0], QStringLiteral("TABLE")).toString(),
              QStringLiteral("Марки автомобилей"));
    EXPECT_EQ(Shown(*form).last(),
              QStringLiteral(
                  "Справочники пользователя: Марки автомобилей, Назначения платежей, Цвета автомобилей"));
}

TEST_F(Directories, TheListOfBooksOpensThroughItsConfiguredForm)
{
    TMinderHandle minder = NewMinder();
    TShowDirectoryArgs list = ShellList(QString(), ListTable);
    list.Buttons = {sbkCreate, sbkOpen};
    minder->ShowDirectory(list);
    HandOverToForm(std::move(minder));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Forms().size(), 1);
    auto *form = dynamic_cast<TfrmDirectories *>(Forms()[0]);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->grdDirectories->topLevelItemCount(), 4);
}

// The list as a person sees it, for a person to look at.
TEST_F(Directories, PictureOfTheList)
{
    TfrmDirectories *form = OpenList();
    ASSERT_TRUE(form);
    Focus(CarColors);
    QApplication::processEvents();
    EXPECT_TRUE(form->grab().save(TestOutputFolder() + "/Directories.png"));
}

} // namespace
} // namespace vorn::test

// The menu designer in the main window, against the test application server:
// opened by its class name as a table form, driven through its controls,
// and the main menu built again from what the server then keeps.
#include "frmMenuDesigner.h"

#include "BarManager.h"
#include "ControlClasses.h"
#include "Grid.h"
#include "LoadedModuleTest.h"
#include "LookupComboBox.h"
#include "MainMenuText.h"
#include "StdControls.h"
#include "TreeList.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "frmMain.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QTableView>

#include <algorithm>

using namespace vorn;
using namespace vorn::test;

namespace {

class MenuDesignerForm : public TLoadedModuleTest {
protected:
    void SetUp() override
    {
        TLoadedModuleTest::SetUp();
        static const bool registered = [] {
            RegisterComponentClass<TfrmMenuDesigner>();
            return true;
        }();
        (void)registered;
        FMain = std::make_unique<TfrmMain>(QStringList{"vorn"}, &FModule);
        FMain->resize(1200, 700);
        FMain->Show();
    }
    void TearDown() override
    {
        FMain.reset();
        TLoadedModuleTest::TearDown();
    }

    // Opens a designer as the table-form configuration does (execute type 1).
    TfrmMenuDesigner *Open()
    {
        std::unique_ptr<TComponent> made(
            CreateControlByClass(GetControlClassByName("TfrmMenuDesigner"), nullptr));
        auto *form = dynamic_cast<TfrmMenuDesigner *>(made.get());
        if (!form)
            return nullptr;
        made.release();
        form->SetParent(FMain->pnlFrms);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        ExecuteTableForm(*form, 1, 0, QString());
        return form;
    }

    void Focus(TfrmMenuDesigner &designer, double itemId)
    {
        ASSERT_TRUE(designer.mdMainMenuItems->Locate("Main_Menu_Item_ID", itemId));
    }

    // The tree as shown: "Display" of each node, children in brackets.
    static QString Tree(const TfrmMenuDesigner &designer, const QModelIndex &parent = {})
    {
        const QAbstractItemModel *model = designer.dbt->model();
        const int display = FindTreeListColumnByFieldName(designer.dbt, "Display")->Index();
        QStringList nodes;
        for (int i = 0; i < model->rowCount(parent); ++i) {
            QString text = model->index(i, display, parent).data().toString();
            if (model->rowCount(model->index(i, 0, parent)) > 0)
                text += '[' + Tree(designer, model->index(i, 0, parent)) + ']';
            nodes << text;
        }
        return nodes.join(' ');
    }

    // Chooses a role in the roles grid's cell of the current row, as the
    // person does in its drop-down list.
    static void ChooseRole(TfrmMenuDesigner &designer, const QString &role)
    {
        QTableView *table = designer.grdRolesView->Table();
        const QModelIndex cell = table->currentIndex().siblingAtColumn(0);
        QAbstractItemDelegate *delegate = table->itemDelegateForIndex(cell);
        std::unique_ptr<QWidget> editor(delegate->createEditor(table->viewport(), {}, cell));
        auto *list = qobject_cast<QComboBox *>(editor.get());
        ASSERT_TRUE(list);
        list->setCurrentIndex(list->findText(role));
        delegate->setModelData(list, table->model(), cell);
        designer.grdRolesExit(designer.grdRoles);
    }

    QString MainMenu() const { return MainMenuText(*FMain->bm); }

    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }

    std::unique_ptr<TfrmMain> FMain;
};

TEST_F(MenuDesignerForm, OpensOnceByClassNameAndShowsTheMenuAsATree)
{
    TfrmMenuDesigner *designer = Open();
    ASSERT_TRUE(designer);
    EXPECT_EQ(frmMenuDesigner, designer);
    EXPECT_EQ(designer->Caption(), "Конструктор меню");
    ASSERT_EQ(WindowsPanelManager->GetCount(), 1);
    EXPECT_EQ(WindowsPanelManager->GetEntry(0)->Form, designer);
    EXPECT_TRUE(WindowsPanelManager->GetEntry(0)->Closable);
    EXPECT_EQ(Tree(*designer), "Справочники[Регионы Клиенты]");
    EXPECT_FALSE(designer->pnlEdit->Visible());
    EXPECT_TRUE(designer->chkNEED_SPACE_BOOL->Checked());
    EXPECT_TRUE(designer->chkSHOW_IN_WEB_BOOL->Checked());

    // A second opening selects the first and closes itself.
    QPointer<TfrmMenuDesigner> second = Open();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    EXPECT_EQ(WindowsPanelManager->GetCount(), 1);
    EXPECT_EQ(WindowsPanelManager->ActiveEntry()->Form, designer);
    EXPECT_EQ(frmMenuDesigner, designer);

    QPointer<TfrmMenuDesigner> first = designer;
    designer->btnClose->Click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(frmMenuDesigner, nullptr);
    EXPECT_EQ(WindowsPanelManager->GetCount(), 0);
}

TEST_F(MenuDesignerForm, TheItemTypeChoosesTheValueEditor)
{
    TfrmMenuDesigner *designer = Open();
    ASSERT_TRUE(designer);
    const struct {
        int Type;
        bool Table;
        const char *Label;
    } cases[] = {
        {4, true, "Таблица"}, {3, false, "Класс"},   {7, false, "Надпись"}, {5, true, "Таблица"},
        {0, true, "Таблица"}, {1, false, "Надпись"}, {2, false, "Надпись"}, {6, false, "Надпись"},
    };
    int arrangedBy = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Type);
        designer->edtValue->SetText("текст");
        designer->dleMENU_ITEM_TYPE_ID->SetEditValue(double(c.Type));
        if (c.Type >= 1 && c.Type <= 6)
            arrangedBy = c.Type;
        EXPECT_EQ(designer->dleTABLE_ID->Visible(), c.Table);
        // A form is chosen among the program's registered forms.
        EXPECT_EQ(designer->cmbFormClass->Visible(), arrangedBy == 3);
        EXPECT_EQ(designer->edtValue->Visible(), !c.Table && arrangedBy != 3);
        EXPECT_EQ(designer->lValue->Caption(), QString::fromUtf8(c.Label));
        // A type that chooses an editor empties both; any other keeps them.
        const bool arranged = c.Type >= 1 && c.Type <= 6;
        EXPECT_EQ(designer->edtValue->Text(), arranged ? "" : "текст");
    }
    designer->dleMENU_ITEM_TYPE_ID->SetEditValue(3.0);
    const QStringList forms = designer->cmbFormClass->Properties()->Items();
    ASSERT_FALSE(forms.isEmpty());
    EXPECT_TRUE(std::any_of(forms.begin(), forms.end(), [](const QString &item) {
        return item == QString::fromUtf8("Конструктор меню (TfrmMenuDesigner)");
    })) << forms.join(", ").toStdString();
}

TEST_F(MenuDesignerForm, RoleButtonsShowWhileThePointerIsOverTheGrid)
{
    TfrmMenuDesigner *designer = Open();
    ASSERT_TRUE(designer);
    designer->btnNewMouseDown();
    designer->miAddPrimary->Click();
    QApplication::processEvents();
    QCursor::setPos(designer->grdRoles->mapToGlobal(designer->grdRoles->rect().center()));
    // The offscreen platform, like X11, moves the pointer where it is told.
    ASSERT_TRUE(designer->grdRoles->rect().contains(designer->grdRoles->mapFromGlobal(QCursor::pos())));
    const QRect gridBefore(designer->grdRoles->mapTo(designer, QPoint()), designer->grdRoles->size());
    designer->TimerTimer(designer->Timer);
    EXPECT_TRUE(designer->pnlRoles->Visible());
    // The buttons stand beside the roles, not over the chosen role's name,
    // and showing them moves nothing.
    QApplication::processEvents();
    const QRect buttons(designer->pnlRoles->mapTo(designer, QPoint()), designer->pnlRoles->size());
    const QRect grid(designer->grdRoles->mapTo(designer, QPoint()), designer->grdRoles->size());
    EXPECT_FALSE(buttons.intersects(grid));
    EXPECT_EQ(grid, gridBefore);
    // The pointer on its way from the grid to the buttons keeps them.
    QCursor::setPos(designer->pnlRoles->mapToGlobal(designer->pnlRoles->rect().center()));
    designer->TimerTimer(designer->Timer);
    EXPECT_TRUE(designer->pnlRoles->Visible());
    QCursor::setPos(designer->dbt->mapToGlobal(designer->dbt->rect().center()));
    designer->TimerTimer(designer->Timer);
    EXPECT_FALSE(designer->pnlRoles->Visible());
    EXPECT_EQ(designer->Timer->Interval(), 300);
}

// Add, move, edit with role access, delete: each change reaches the server
// at once, and the main menu built again from the server's menu shows it.
// An item renamed in the edit panel and not saved is asked about on every
// way of closing the designer: its own "Закрыть" and the main window's end.
// "Отмена" keeps the designer with the name, "Нет" drops it, "Да" saves it
// first. An edit opened and left as it was asks nothing.
TEST_F(MenuDesignerForm, ARenamedItemIsAskedAboutOnEveryWayOfClosing)
{
    const struct {
        const char *Name;
        const char *Caption; // typed into "Название"; null: left as shown
        bool ProgramEnd;
        int Answer; // 0: no question
        bool Closed;
        bool Saved;
    } cases[] = {
        {"untouched", nullptr, true, 0, true, false},
        {"renamed, Cancel", "Области", false, IDCANCEL, false, false},
        {"renamed, No", "Области", false, IDNO, true, false},
        {"renamed, Yes", "Области", false, IDYES, true, true},
        {"renamed, program end, Cancel", "Области края", true, IDCANCEL, false, false},
        {"renamed, program end, Yes", "Области края", true, IDYES, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QPointer<TfrmMenuDesigner> designer = Open();
        ASSERT_TRUE(designer);
        FServer.ClearJournal();
        FPort.ClearCalls();
        Focus(*designer, 2);
        designer->btnEdit->Click();
        ASSERT_TRUE(designer->pnlEdit->Visible());
        if (c.Caption)
            designer->dleMAIN_MENU_ITEM_CAPTION->SetText(QString::fromUtf8(c.Caption));
        if (c.Answer)
            FPort.AnswerMessageBox(c.Answer);
        bool closed = false;
        if (c.ProgramEnd) {
            closed = WindowsPanelManager->CloseAllForms();
        } else {
            designer->btnClose->Click();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            closed = !designer;
        }
        EXPECT_EQ(closed, c.Closed);
        EXPECT_EQ(Boxes().size(), c.Answer ? 1 : 0);
        const QList<QJsonObject> saves = Requests("SetDirectoryItems");
        EXPECT_EQ(!saves.isEmpty(), c.Saved);
        if (c.Saved) {
            EXPECT_EQ(Param(saves[0], "MAIN_MENU_ITEM_CAPTION"), QString::fromUtf8(c.Caption));
        }
        if (!c.Closed) {
            EXPECT_EQ(designer->dleMAIN_MENU_ITEM_CAPTION->Text(), QString::fromUtf8(c.Caption));
        }
        delete designer.data();
    }
}

TEST_F(MenuDesignerForm, EditsReachTheServerAndTheRebuiltMainMenu)
{
    FMain->BuildMenu();
    ASSERT_EQ(MainMenu(), "Справочники[Регионы Клиенты]");
    TfrmMenuDesigner *designer = Open();
    ASSERT_TRUE(designer);
    FServer.ClearJournal();

    // Add "Договоры" under the sub-menu of the focused leaf, seen by role 5.
    Focus(*designer, 3);
    designer->btnNewMouseDown();
    EXPECT_TRUE(designer->pm->Menu()->isVisible());
    designer->miAddChild->Click();
    ASSERT_TRUE(designer->pnlEdit->Visible());
    EXPECT_EQ(designer->lEditType->Caption(), "Добавление");
    // A new item inside a sub-menu starts as a table's list, not as "Выход".
    EXPECT_EQ(designer->dleMENU_ITEM_TYPE_ID->EditValue().toDouble(), 4.0);
    EXPECT_TRUE(designer->dleTABLE_ID->Visible());
    EXPECT_EQ(designer->edtParent->Text(), "Справочники");
    designer->btnNewMouseDown(); // editing: only a beep
    EXPECT_EQ(Beeps(), 1);
    designer->dleMENU_ITEM_TYPE_ID->SetEditValue(4.0);
    designer->dleTABLE_ID->SetEditValue(30.0);
    designer->btnAddRole->Click();
    ChooseRole(*designer, "Оператор");
    designer->btnSaveItem->Click();
    EXPECT_FALSE(designer->pnlEdit->Visible());
    ASSERT_EQ(Requests("SetDirectoryItems").size(), 1);
    const QJsonObject added = Requests("SetDirectoryItems")[0];
    EXPECT_EQ(Param(added, "Main_Menu_Item_ID"), "0");
    EXPECT_EQ(Param(added, "Parent_Main_Menu_Item_ID"), "1");
    EXPECT_EQ(Param(added, "Item_Order_Number"), "3");
    EXPECT_EQ(Param(added, "Main_Menu_Item_Value"), "30");
    EXPECT_EQ(SentRoles(added), "-1:5:0");
    const double contracts = designer->Model().EditedID();
    EXPECT_EQ(Tree(*designer), "Справочники[Регионы Клиенты Договоры]");

    // Up twice: past "Клиенты", then past "Регионы"; then once more, at the
    // top of its sub-menu, which sends nothing.
    FServer.ClearJournal();
    Focus(*designer, contracts);
    designer->btnUp->Click();
    designer->btnUp->Click();
    EXPECT_EQ(Tree(*designer), "Справочники[Договоры Регионы Клиенты]");
    EXPECT_EQ(Requests("SetDirectoryItems").size(), 4);
    designer->btnUp->Click();
    EXPECT_EQ(Requests("SetDirectoryItems").size(), 4);
    EXPECT_EQ(Beeps(), 2);

    // Edit "Регионы": a caption, role 5 taken away and role 12 given.
    FServer.ClearJournal();
    Focus(*designer, 2);
    designer->btnEdit->Click();
    ASSERT_TRUE(designer->pnlEdit->Visible());
    EXPECT_EQ(designer->lEditType->Caption(), "Редактирование");
    EXPECT_EQ(designer->edtParent->Text(), "Справочники");
    EXPECT_TRUE(designer->dleTABLE_ID->Visible());
    EXPECT_EQ(designer->dleTABLE_ID->EditValue().toDouble(), 20);
    EXPECT_EQ(designer->mdRolesMenuAccess->RecordCount(), 1);
    EXPECT_EQ(designer->grdRolesView->Table()->model()->index(0, 0).data().toString(), "Оператор");
    designer->btnDelRole->Click();
    EXPECT_EQ(designer->mdRolesMenuAccess->RecordCount(), 0);
    designer->btnAddRole->Click();
    ChooseRole(*designer, "Аналитик");
    designer->dleMAIN_MENU_ITEM_CAPTION->SetText("Области");
    designer->btnSaveItem->Click();
    const QJsonObject edited = Requests("SetDirectoryItems").value(0);
    EXPECT_EQ(Param(edited, "Main_Menu_Item_ID"), "2");
    EXPECT_EQ(Param(edited, "MAIN_MENU_ITEM_CAPTION"), "Области");
    EXPECT_EQ(SentRoles(edited), "61:5:2x -2:12:2");
    EXPECT_EQ(Tree(*designer), "Справочники[Договоры Области Клиенты]");
    // The main menu follows the saved change at once, in the saved order.
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainMenu().contains(QString::fromUtf8("Области"))) << MainMenu().toStdString();
    EXPECT_FALSE(MainMenu().contains(QString::fromUtf8("Регионы"))) << MainMenu().toStdString();

    // Delete "Клиенты" after saying yes.
    FServer.ClearJournal();
    Focus(*designer, 3);
    FPort.AnswerMessageBox(IDYES);
    designer->btnDelete->Click();
    EXPECT_EQ(Boxes().value(0).Flags, 292);
    EXPECT_EQ(Param(Requests("DelDirectoryItem").value(0), "Main_Menu_Item_ID"), "3");
    EXPECT_EQ(Tree(*designer), "Справочники[Договоры Области]");

    // The next start reads the menu and the rights again: user 7 (roles 5
    // and 12) sees both items, in the saved order, under their sub-menu.
    ASSERT_TRUE(FDirectories->GetDirectories(FModule, MenuDirectory));
    ASSERT_TRUE(FDynoforms->GetUserRights(FModule));
    FMain->BuildMenu();
    EXPECT_EQ(MainMenu(), "Справочники[Договоры Области]");
}

} // namespace

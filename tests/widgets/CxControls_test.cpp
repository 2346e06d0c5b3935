#include "CxControls.h"

#include "Form.h"
#include "Menus.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

// A window that takes a modal result as a modal window does.
class TResultWindow : public TForm {
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
public:
    int ModalResult() const { return FResult; }
    void SetModalResult(int result) { FResult = result; }

private:
    int FResult = 0;
};

class CxControls : public ::testing::Test {
protected:
    template <class T> T *Make(const QString &name)
    {
        auto *control = new T(&FWindow);
        control->SetName(name);
        control->SetParent(&FWindow);
        return control;
    }

    TResultWindow FWindow;
};

// The window learns the result before the click handler runs; a button
// without a result leaves the window's alone.
TEST_F(CxControls, AButtonGivesItsWindowItsModalResultBeforeItsClickHandler)
{
    auto *ok = Make<TcxButton>("btnSave");
    ok->SetModalResult(mrOk);
    int seen = -1;
    ok->OnClick = [&](TComponent *) { seen = FWindow.ModalResult(); };
    auto *other = Make<TcxButton>("btnOther");
    FWindow.Show();

    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(seen, mrOk);
    FWindow.SetModalResult(0);
    other->Click();
    EXPECT_EQ(FWindow.ModalResult(), 0);
    EXPECT_EQ(ok->ClassName(), "TcxButton");
}

// A drop-down button clicks from its face and opens its menu from the
// arrow; the menu's items run their own handlers.
TEST_F(CxControls, ADropDownButtonCarriesItsMenu)
{
    auto *print = Make<TcxButton>("btnPrint");
    auto *menu = new TPopupMenu(&FWindow);
    menu->SetName("ppPrintDesigner");
    auto *item = new TMenuItem(&FWindow);
    item->SetName("miPrintDesigner");
    item->SetCaption("Дизайнер отчетов для принтера");
    menu->Items().Add(item);
    int clicks = 0;
    print->OnClick = [&](TComponent *) { ++clicks; };
    print->SetKind(cxbkDropDownButton);
    print->SetDropDownMenu(menu);

    EXPECT_EQ(print->menu(), menu->Menu());
    EXPECT_EQ(print->popupMode(), QToolButton::MenuButtonPopup);
    print->Click();
    EXPECT_EQ(clicks, 1);
    // A menu freed before its button leaves the button without one.
    delete menu;
    EXPECT_EQ(print->DropDownMenu(), nullptr);
    print->SetKind(cxbkStandard);
    EXPECT_EQ(print->menu(), nullptr);
}

TEST_F(CxControls, AStatusBarShowsTheTextsOfItsPanels)
{
    auto *bar = Make<TdxStatusBar>("statusBar");
    EXPECT_EQ(bar->PanelCount(), 0);
    EXPECT_EQ(bar->Height(), 20);
    TdxStatusBarPanel *panel = bar->AddPanel();
    EXPECT_EQ(bar->PanelCount(), 1);
    EXPECT_EQ(panel->Text(), "");
    panel->SetText(" Создан: Иванов 01.02.2024 10:00:00");
    EXPECT_EQ(bar->Panels(0)->Text(), " Создан: Иванов 01.02.2024 10:00:00");
    EXPECT_EQ(panel->Label()->parentWidget(), bar);
}

} // namespace

#include "CxControls_test.moc"

/*
 * Implements the button, borderless group box and text status bar as thin layers over Qt widgets.
 * Setters store their value and then bring the widget up to date: the button's kind and menu meet
 * in one method, its two colours in another. Its clicks all arrive through Qt's clicked signal.
 */
#include "CxControls.h"

#include "Menus.h"
#include "WindowHelpers.h"

#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace vorn {

void TcxGroupBox::SetBorder(bool border)
{
    FBorder = border;
    update();
}

void TcxGroupBox::paintEvent(QPaintEvent *event)
{
    if (FBorder) {
        QGroupBox::paintEvent(event);
        return;
    }
    // The base painting is skipped along with the frame, so the caption is drawn here, 2 pixels in
    // from each side.
    QPainter painter(this);
    style()->drawItemText(&painter, rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignTop, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}

TcxButton::TcxButton(TComponent *owner) : TControl(this, owner)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, &TcxButton::Clicked);
}

void TcxButton::SetText(const QString &text)
{
    setText(text);
}

void TcxButton::SetGlyph(const QPixmap &glyph)
{
    FGlyph = glyph;
    setIcon(ScreenIcon(glyph));
    // The size is in logical pixels: a 32x32 picture with device pixel ratio 2 gives 16x16. A null
    // picture leaves the icon size alone.
    if (!glyph.isNull())
        setIconSize(glyph.deviceIndependentSize().toSize());
}

void TcxButton::SetKind(int kind)
{
    FKind = kind;
    UpdateMenu();
}

void TcxButton::SetDropDownMenu(TPopupMenu *menu)
{
    FDropDownMenu = menu;
    UpdateMenu();
}

void TcxButton::UpdateMenu()
{
    // Kind and menu may be set in either order. A standard button remembers its menu without
    // attaching it, and a deleted menu reads as null through the QPointer.
    const bool dropDown = FDropDownMenu && FKind != cxbkStandard;
    setMenu(dropDown ? FDropDownMenu->Menu() : nullptr);
    setPopupMode(FKind == cxbkDropDownButton ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
}

void TcxButton::SetDefaultColor(const QColor &color)
{
    FDefaultColor = color;
    UpdateLook();
}

void TcxButton::SetHotColor(const QColor &color)
{
    FHotColor = color;
    UpdateLook();
}

void TcxButton::UpdateLook()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Button,
                     FDefaultColor.isValid() ? FDefaultColor : QPalette().color(QPalette::Button));
    if (FHotColor.isValid())
        palette.setColor(QPalette::Light, FHotColor);
    setPalette(palette);
}

void TcxButton::Clicked()
{
    // As a Windows button: the window learns the result before the click
    // handler runs, so that the handler may still change it.
    if (FModalResult != mrNone) {
        QWidget *window = this->window();
        // A window without this property is left alone, and the click handler still runs.
        if (HasProperty(window, "ModalResult"))
            SetPropValue(window, "ModalResult", FModalResult);
    }
    DoClick();
}

void TdxStatusBarPanel::SetWidth(int width)
{
    if (width > 0)
        FLabel->setFixedWidth(width);
    else
        FLabel->setMinimumWidth(0);
}

TdxStatusBar::TdxStatusBar(TComponent *owner) : TControl(this, owner)
{
    setSizeGripEnabled(false);
    resize(width(), 20);
}

TdxStatusBar::~TdxStatusBar() = default;

TdxStatusBarPanel *TdxStatusBar::AddPanel()
{
    auto *label = new QLabel(this);
    addWidget(label, 1);
    FPanels.push_back(std::make_unique<TdxStatusBarPanel>(label));
    // The vector owns panels through pointers, so this address stays valid as more are added.
    return FPanels.back().get();
}

} // namespace vorn

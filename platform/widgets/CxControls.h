// The controls of built record forms beside their editors: buttons with a
// picture and a modal result, a group box, a status bar of text panels, and
// the hint style of a window. Thin: what Qt does is left to Qt.
#pragma once

#include "Control.h"
#include "Menus.h"
#include "StdControls.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QToolButton>

#include <vector>

namespace vorn {

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TcxButtonKind { cxbkStandard, cxbkDropDown, cxbkDropDownButton };
// The modal results of buttons: the numbers of the buttons of a message box.
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// A button that shows a picture, a caption or both. A click with a modal
// result gives the button's window that result ("ModalResult"), then runs
// OnClick. A drop-down button opens its menu from the arrow and clicks from
// the rest; a drop-down opens its menu from anywhere.
class TcxButton : public QToolButton, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(int Kind READ Kind WRITE SetKind)
    Q_PROPERTY(int Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
public:
    explicit TcxButton(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override;
    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap &glyph);
    // Where the picture sits beside the caption (it matters only with both).
    int Layout() const { return FLayout; }
    void SetLayout(int layout) { FLayout = layout; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result) { FModalResult = result; }
    int Kind() const { return FKind; }
    void SetKind(int kind);
    TPopupMenu *DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(TPopupMenu *menu);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool tabStop) { setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus); }
    // The look of the platform instead of the flat one of the forms.
    bool NativeStyle() const { return !autoRaise(); }
    void SetNativeStyle(bool native) { setAutoRaise(!native); }
    // Background at rest, and under the pointer (hot); invalid: the style's.
    QColor DefaultColor() const { return FDefaultColor; }
    void SetDefaultColor(const QColor &color);
    QColor HotColor() const { return FHotColor; }
    void SetHotColor(const QColor &color);

    void Click() override { click(); }

private:
    void Clicked();
    void UpdateMenu();
    void UpdateLook();

    QPixmap FGlyph;
    int FLayout = blGlyphLeft;
    int FModalResult = mrNone;
    int FKind = cxbkStandard;
    QPointer<TPopupMenu> FDropDownMenu;
    QColor FDefaultColor;
    QColor FHotColor;
};

// A group box whose frame can be switched off; without it only the caption
// shows.
class TcxGroupBox : public TGroupBox {
    Q_OBJECT
    Q_PROPERTY(bool Border READ Border WRITE SetBorder)
public:
    explicit TcxGroupBox(TComponent *owner = nullptr) : TGroupBox(owner) {}
    bool Border() const { return FBorder; }
    void SetBorder(bool border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool FBorder = true;
};

// One text panel of a status bar.
class TdxStatusBarPanel {
public:
    explicit TdxStatusBarPanel(QLabel *label) : FLabel(label) {}
    QString Text() const { return FLabel->text(); }
    void SetText(const QString &text) { FLabel->setText(text); }
    int Width() const { return FLabel->minimumWidth(); }
    // 0 lets the panel take what the others leave.
    void SetWidth(int width);
    // The panel's text becomes the hint of the control under the pointer.
    bool AutoHint = false;
    QLabel *Label() const { return FLabel; }

private:
    QLabel *FLabel; // a child of the status bar
};

// A status bar of text panels, 20 high.
class TdxStatusBar : public QStatusBar, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
public:
    explicit TdxStatusBar(TComponent *owner = nullptr);
    ~TdxStatusBar() override;
    int PanelCount() const { return int(FPanels.size()); }
    TdxStatusBarPanel *Panels(int index) const { return FPanels.at(size_t(index)).get(); }
    TdxStatusBarPanel *AddPanel();
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool show) { FShowHint = show; }

private:
    std::vector<std::unique_ptr<TdxStatusBarPanel>> FPanels;
    bool FShowHint = true;
};

enum TcxHintIconType { cxhiNone, cxhiApplication, cxhiInformation, cxhiWarning, cxhiError, cxhiQuestion };
enum TcxHintIconSize { cxisDefault, cxisLarge, cxisSmall };
enum TcxCallOutPosition { cxbpNone, cxbpAuto, cxbpLeftBottom };
enum TcxHintAnimate { cxhaNone, cxhaAuto, cxhaFade, cxhaSlide };

// The look of the hints of a window. Qt draws tool tips its own way; the
// settings are kept for the window's code to read.
class TcxHintStyleController : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TcxHintStyleController(TComponent *owner = nullptr) : TComponent(owner) {}
    int IconType = cxhiNone;
    int IconSize = cxisDefault;
    bool Rounded = false;
    int CallOutPosition = cxbpNone;
    int Animate = cxhaAuto;
    int HintHidePause = 5000; // milliseconds
};

} // namespace vorn

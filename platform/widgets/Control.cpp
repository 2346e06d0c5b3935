#include "Control.h"

#include "EventBarrier.h"
#include "InputHoldBack.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

#include <optional>

namespace vorn {

namespace {

// The events TControl::Filter looks at; a window's widgets get many others
// (paint, polish, layout, palette), which pass untouched.
bool Watched(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Resize:
    case QEvent::HideToParent:
    case QEvent::ShowToParent:
        return true;
    default:
        return false;
    }
}

} // namespace

// Carries a control's widget events to the control.
class TControlWatcher : public QObject {
public:
    TControlWatcher(TControl *control, QWidget *widget) : QObject(widget), FControl(control) {}
    void Disarm() { FControl = nullptr; }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!FControl || !Watched(event->type()))
            return false;
        // The handlers have barriers of their own; this one catches what
        // the filter itself raises, and the event then goes on to Qt.
        bool handled = false;
        RunBarrier(QStringLiteral("TControl::eventFilter"),
                   [&] { handled = FControl->Filter(static_cast<QWidget *>(watched), event); });
        return handled;
    }

private:
    TControl *FControl;
};

namespace {

// Windows keeps a virtual-key code per physical key: the Cyrillic letters of
// the standard layout share the codes of the Latin keys they sit on.
const char16_t CyrillicKeys[] = u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
const std::uint16_t CyrillicCodes[] = {'Q',  'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O',  'P',  0xDB,
                                       0xDD, 'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K',  'L',  0xBA,
                                       0xDE, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', 0xBC, 0xBE, 0xC0};

struct TKeyCode {
    int Qt;
    std::uint16_t Vk;
};

const TKeyCode KeyCodes[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Meta, 0x5B},
    {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Colon, 0xBA},
    {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},
    {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},
    {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},
    {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
    // Shifted digits keep the digit's code.
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

const TKeyCode KeypadCodes[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

} // namespace

std::uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return std::uint16_t(0x60 + qtKey - Qt::Key_0);
        for (const TKeyCode &code : KeypadCodes)
            if (code.Qt == qtKey)
                return code.Vk;
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return std::uint16_t(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return std::uint16_t(VK_F1 + qtKey - Qt::Key_F1);
    for (const TKeyCode &code : KeyCodes)
        if (code.Qt == qtKey)
            return code.Vk;
    const QChar letter = QChar(char16_t(qtKey)).toUpper();
    for (size_t i = 0; i < std::size(CyrillicCodes); ++i)
        if (letter == QChar(CyrillicKeys[i]))
            return CyrillicCodes[i];
    return 0;
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers)
{
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    return shift;
}

TControl::TControl(QWidget *widget, TComponent *owner)
    : TComponent(owner), FWidget(widget), FWatcher(new TControlWatcher(this, widget))
{
    widget->installEventFilter(FWatcher);
}

TControl::~TControl()
{
    // The widget's own destruction comes after ours; its events must no
    // longer reach this half-destroyed control. The watcher stays on the
    // widgets it watches, disarmed, and goes with the widget: no search
    // through the widget's children, and no event sent to a widget whose
    // class is half gone.
    FWatcher->Disarm();
}

void TControl::WatchWidget(QWidget *widget)
{
    widget->installEventFilter(FWatcher);
}

TControl *ControlOfWidget(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto *control = dynamic_cast<TControl *>(widget))
            return control;
    return nullptr;
}

TControl *TControl::Parent() const
{
    return ControlOfWidget(FWidget->parentWidget());
}

void TControl::SetParent(TControl *parent)
{
    const QRect bounds = FWidget->geometry();
    const bool visible = FVisible;
    FWidget->setParent(parent ? parent->ClientWidget() : nullptr);
    FWidget->setGeometry(bounds);
    // Qt hides a widget that changes parent; the control keeps its flag.
    FVisible = visible;
    if (parent || FTopLevel)
        ShowWidget(visible);
}

bool TControl::Visible() const
{
    return FVisible;
}

void TControl::SetVisible(bool visible)
{
    FVisible = visible;
    if (FWidget->parentWidget() || FTopLevel)
        ShowWidget(visible);
}

void TControl::ShowWidget(bool visible)
{
    // A child of a parent not shown yet, never hidden on purpose, shows with
    // its parent: showing it now would polish it and post its layout
    // requests although it may never be seen (a page behind another).
    if (visible && !FWidget->isWindow() && !FWidget->isHidden())
        return;
    FWidget->setVisible(visible);
}

bool TControl::Enabled() const
{
    return !FWidget->testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool enabled)
{
    FWidget->setEnabled(enabled);
}

QString TControl::Hint() const
{
    return FWidget->toolTip();
}

void TControl::SetHint(const QString &hint)
{
    FWidget->setToolTip(hint);
}

QColor TControl::Color() const
{
    return FWidget->palette().color(FWidget->backgroundRole());
}

void TControl::SetColor(const QColor &color)
{
    QPalette palette = FWidget->palette();
    palette.setColor(FWidget->backgroundRole(), color);
    FWidget->setPalette(palette);
    FWidget->setAutoFillBackground(true);
}

int TControl::Left() const
{
    return FWidget->x();
}

void TControl::SetLeft(int left)
{
    FWidget->move(left, FWidget->y());
}

int TControl::Top() const
{
    return FWidget->y();
}

void TControl::SetTop(int top)
{
    FWidget->move(FWidget->x(), top);
}

int TControl::Width() const
{
    return FWidget->width();
}

void TControl::SetWidth(int width)
{
    FWidget->resize(width, FWidget->height());
}

int TControl::Height() const
{
    return FWidget->height();
}

void TControl::SetHeight(int height)
{
    FWidget->resize(FWidget->width(), height);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    FWidget->setGeometry(left, top, width, height);
}

bool TControl::Focused() const
{
    return FWidget->hasFocus();
}

void TControl::SetFocus()
{
    FWidget->setFocus(Qt::OtherFocusReason);
}

namespace {

bool IsName(QStringView name, const char *wanted)
{
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

} // namespace

TNotifyEvent *TControl::NotifyEvent(QStringView name)
{
    if (IsName(name, "OnClick"))
        return &OnClick;
    if (IsName(name, "OnDblClick"))
        return &OnDblClick;
    if (IsName(name, "OnChange"))
        return FHasChangeEvent ? &OnChange : nullptr;
    if (IsName(name, "OnEnter"))
        return FWindowed ? &OnEnter : nullptr;
    if (IsName(name, "OnExit"))
        return FWindowed ? &OnExit : nullptr;
    if (IsName(name, "OnResize"))
        return &OnResize;
    return nullptr;
}

TKeyEvent *TControl::KeyEvent(QStringView name)
{
    if (!FWindowed)
        return nullptr;
    if (IsName(name, "OnKeyDown"))
        return &OnKeyDown;
    if (IsName(name, "OnKeyUp"))
        return &OnKeyUp;
    return nullptr;
}

TKeyPressEvent *TControl::KeyPressEvent(QStringView name)
{
    return FWindowed && IsName(name, "OnKeyPress") ? &OnKeyPress : nullptr;
}

TEditingEvent *TControl::EditingEvent(QStringView)
{
    return nullptr;
}

void TControl::Click()
{
    DoClick();
}

bool TControl::Dispatch(const char *event, const TNotifyEvent &handler)
{
    if (!handler)
        return true;
    // A copy: the handler may well replace itself.
    return RunBarrier(DispatchPoint(*this, event), [&, copy = handler] { copy(this); });
}

void TControl::DoClick()
{
    Dispatch("OnClick", OnClick);
}

void TControl::DoChange()
{
    Dispatch("OnChange", OnChange);
}

void TControl::DoEnter()
{
    Dispatch("OnEnter", OnEnter);
}

void TControl::DoExit()
{
    Dispatch("OnExit", OnExit);
}

bool TControl::HandleKey(QWidget *widget, QKeyEvent *event)
{
    const bool down = event->type() == QEvent::KeyPress;
    std::uint16_t key = VirtualKeyFromQt(event->key(), event->modifiers());
    const TShiftState shift = ShiftStateFromQt(event->modifiers());
    // A key whose handler failed is swallowed: what the handler would have
    // decided about it is unknown.
    if (TKeyEvent handler = down ? OnKeyDown : OnKeyUp) {
        if (key != 0) {
            if (!RunBarrier(DispatchPoint(*this, down ? "OnKeyDown" : "OnKeyUp"),
                            [&] { handler(this, key, shift); }))
                return true;
            if (key == 0)
                return true;
        }
    }
    if (!down || event->text().isEmpty())
        return false;
    if (TKeyPressEvent handler = OnKeyPress) {
        QChar c = event->text().front();
        const QChar typed = c;
        if (!RunBarrier(DispatchPoint(*this, "OnKeyPress"), [&] { handler(this, c); }))
            return true;
        if (c.isNull())
            return true;
        if (c != typed) {
            // The handler changed the character: the widget gets the new one.
            QKeyEvent changed(QEvent::KeyPress, 0, event->modifiers(), QString(c));
            FResending = true;
            QCoreApplication::sendEvent(widget, &changed);
            FResending = false;
            return true;
        }
    }
    return false;
}

bool TControl::Filter(QWidget *widget, QEvent *event)
{
    if (FResending)
        return false;
    // Only the events Watched lists come here.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return HandleKey(widget, static_cast<QKeyEvent *>(event));
    case QEvent::FocusIn: {
        // Coming back from another window or a drop-down finds the focus
        // still here (see FocusOut): no new enter.
        if (FHasFocus)
            break;
        FHasFocus = true;
        DoEnter();
        break;
    }
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Switching windows or opening a drop-down is no leaving; moving
        // between the parts of one control neither.
        if (!FHasFocus || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
            || ControlOfWidget(QApplication::focusWidget()) == this)
            break;
        FHasFocus = false;
        // Left by a click, whose press is on its way to what was clicked: the
        // exit handler may let events through (a trigger waits for the
        // server), and the release must not reach the clicked button before
        // its press, or the click is lost.
        std::optional<TInputHoldBack> hold;
        if (reason == Qt::MouseFocusReason)
            hold.emplace(widget->window());
        DoExit();
        break;
    }
    case QEvent::MouseButtonDblClick:
        Dispatch("OnDblClick", OnDblClick);
        break;
    case QEvent::MouseButtonPress:
        FMousePressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease:
        if (FClickOnMouse && FMousePressed && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && widget->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            DoClick();
        FMousePressed = false;
        break;
    case QEvent::Resize:
        if (widget == FWidget)
            Dispatch("OnResize", OnResize);
        break;
    case QEvent::HideToParent:
        if (widget == FWidget)
            FVisible = false;
        break;
    case QEvent::ShowToParent:
        if (widget == FWidget)
            FVisible = true;
        break;
    default:
        break;
    }
    return false;
}

bool HasProperty(const QObject *object, const char *name)
{
    return object && object->metaObject()->indexOfProperty(name) >= 0;
}

QVariant GetPropValue(const QObject *object, const char *name)
{
    return HasProperty(object, name) ? object->property(name) : QVariant();
}

bool SetPropValue(QObject *object, const char *name, const QVariant &value)
{
    return HasProperty(object, name) && object->setProperty(name, value);
}

} // namespace vorn

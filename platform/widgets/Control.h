// The control layer: Qt widgets that are also named components, with the
// properties and replaceable event handlers the forms work with. A change
// made by code fires the same handler as a change made by the person.
#pragma once

#include "Component.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

class QEvent;
class QKeyEvent;
class QWidget;

namespace vorn {

// The shift state of key and mouse events.
enum TShiftFlag : int {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = int;

// Key handlers see Windows virtual-key codes, which the forms' shortcuts are
// written in; letters and digits are their upper-case ASCII codes.
inline constexpr std::uint16_t VK_BACK = 0x08;
inline constexpr std::uint16_t VK_TAB = 0x09;
inline constexpr std::uint16_t VK_RETURN = 0x0D;
inline constexpr std::uint16_t VK_SHIFT = 0x10;
inline constexpr std::uint16_t VK_CONTROL = 0x11;
inline constexpr std::uint16_t VK_MENU = 0x12;
inline constexpr std::uint16_t VK_PAUSE = 0x13;
inline constexpr std::uint16_t VK_ESCAPE = 0x1B;
inline constexpr std::uint16_t VK_SPACE = 0x20;
inline constexpr std::uint16_t VK_PRIOR = 0x21;
inline constexpr std::uint16_t VK_NEXT = 0x22;
inline constexpr std::uint16_t VK_END = 0x23;
inline constexpr std::uint16_t VK_HOME = 0x24;
inline constexpr std::uint16_t VK_LEFT = 0x25;
inline constexpr std::uint16_t VK_UP = 0x26;
inline constexpr std::uint16_t VK_RIGHT = 0x27;
inline constexpr std::uint16_t VK_DOWN = 0x28;
inline constexpr std::uint16_t VK_INSERT = 0x2D;
inline constexpr std::uint16_t VK_DELETE = 0x2E;
inline constexpr std::uint16_t VK_MULTIPLY = 0x6A;
inline constexpr std::uint16_t VK_ADD = 0x6B;
inline constexpr std::uint16_t VK_SUBTRACT = 0x6D;
inline constexpr std::uint16_t VK_DECIMAL = 0x6E;
inline constexpr std::uint16_t VK_DIVIDE = 0x6F;
inline constexpr std::uint16_t VK_F1 = 0x70; // VK_F1 + n - 1 is Fn, up to F24
inline constexpr std::uint16_t VK_F2 = 0x71;
inline constexpr std::uint16_t VK_F3 = 0x72;
inline constexpr std::uint16_t VK_F4 = 0x73;
inline constexpr std::uint16_t VK_F5 = 0x74;
inline constexpr std::uint16_t VK_F12 = 0x7B;

// The virtual-key code of a Qt key (0 when it has none). Cyrillic letters
// give the code of the Latin key they share on the standard layouts, as
// Windows reports them.
std::uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = {});
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers);

class TControl;

using TNotifyEvent = std::function<void(TComponent *sender)>;
// Setting key to 0 swallows the key.
using TKeyEvent = std::function<void(TComponent *sender, std::uint16_t &key, TShiftState shift)>;
// Setting key to a null character swallows the character.
using TKeyPressEvent = std::function<void(TComponent *sender, QChar &key)>;
// Runs as the person starts to change an editor's value; setting allow to
// false refuses the change.
using TEditingEvent = std::function<void(TComponent *sender, bool &allow)>;

// What every control adds to its Qt widget. Concrete controls derive from a
// Qt widget first and TControl second, and list VORN_CONTROL_PROPERTIES so
// that their properties can be reached by name as well.
class TControl : public TComponent {
public:
    TControl(QWidget *widget, TComponent *owner);
    ~TControl() override;

    QWidget *Widget() const { return FWidget; }
    // Where child controls go (a scroll box's inner area).
    virtual QWidget *ClientWidget() const { return FWidget; }
    // The nearest control up the widget tree.
    TControl *Parent() const;
    void SetParent(TControl *parent);

    // The control's own flag, not whether it is on the screen now.
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    QString Hint() const;
    void SetHint(const QString &hint);
    QColor Color() const;
    void SetColor(const QColor &color);
    int Left() const;
    void SetLeft(int left);
    int Top() const;
    void SetTop(int top);
    int Width() const;
    void SetWidth(int width);
    int Height() const;
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);
    bool Focused() const;
    void SetFocus();

    // Text and caption: what the control shows or holds as text. Controls
    // that show neither keep the text as a plain value.
    virtual QString Text() const { return FText; }
    virtual void SetText(const QString &text) { FText = text; }
    virtual QString Caption() const { return Text(); }
    virtual void SetCaption(const QString &caption) { SetText(caption); }

    // Replaceable handlers: save one, install another, put it back.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    // The control changed size (also a window never shown yet, when it
    // shows with its new size).
    TNotifyEvent OnResize;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    // A handler by its name (any letter case), or null when the control's
    // class has no such event, so that code working on any control hooks
    // only the events a class fires: "OnClick" and "OnDblClick" every
    // control, "OnChange" those whose value changes, "OnEnter", "OnExit"
    // and the key events the windowed ones, "OnResize" every control.
    virtual TNotifyEvent *NotifyEvent(QStringView name);
    TKeyEvent *KeyEvent(QStringView name);
    TKeyPressEvent *KeyPressEvent(QStringView name);
    // "OnEditing" of the editors.
    virtual TEditingEvent *EditingEvent(QStringView name);

    // A windowed control takes the focus and the keyboard; a graphic one
    // (label, picture, shape, speed button, bevel) only draws and is clicked.
    bool Windowed() const { return FWindowed; }

    // Clicks the control as the person would.
    virtual void Click();

protected:
    // The handlers run behind the event barrier (EventBarrier.h): what they
    // raise is logged and shown, and does not reach the caller or Qt.
    void DoClick();
    void DoChange();
    // The focus came to the control, or left it for another control of the
    // window; editors take what was typed before the exit handler runs.
    virtual void DoEnter();
    virtual void DoExit();
    // Runs a notify handler (if set) behind the barrier; false when it raised.
    bool Dispatch(const char *event, const TNotifyEvent &handler);
    // Watches a widget inside the control (an inner editor) for the
    // control's key, focus and double-click events.
    void WatchWidget(QWidget *widget);
    // Controls without a click of their own (labels, panels, images) are
    // clicked by a mouse press and release inside them.
    bool FClickOnMouse = false;
    // Windows (forms) show and hide themselves; other controls show only
    // once they sit in a parent.
    bool FTopLevel = false;
    bool FWindowed = true;
    // The control fires OnChange when its value changes.
    bool FHasChangeEvent = false;

private:
    friend class TControlWatcher;
    bool Filter(QWidget *widget, QEvent *event);
    bool HandleKey(QWidget *widget, QKeyEvent *event);
    void ShowWidget(bool visible);

    QWidget *FWidget;
    QString FText;
    bool FVisible = true;
    bool FHasFocus = false;
    bool FMousePressed = false;
    bool FResending = false;
    class TControlWatcher *FWatcher;
};

// Declares, inside a control class, the common properties under the names
// the forms use, so that they can be read and set by name.
#define VORN_CONTROL_PROPERTIES                                                                              \
    Q_PROPERTY(QString Name READ Name WRITE SetName)                                                         \
    Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)                                                             \
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)                                                   \
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)                                                   \
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)                                                         \
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)                                                       \
    Q_PROPERTY(int Left READ Left WRITE SetLeft)                                                             \
    Q_PROPERTY(int Top READ Top WRITE SetTop)                                                                \
    Q_PROPERTY(int Width READ Width WRITE SetWidth)                                                          \
    Q_PROPERTY(int Height READ Height WRITE SetHeight)

// The control a widget belongs to: the widget itself or its nearest
// ancestor that is a control; null when none.
TControl *ControlOfWidget(QWidget *widget);

// Reading and setting a property by its name, as code that works on any
// control does ("ReadOnly", "Text", "Caption" ...). Read gives an invalid
// value and Set false when the object has no property of that name.
bool HasProperty(const QObject *object, const char *name);
QVariant GetPropValue(const QObject *object, const char *name);
bool SetPropValue(QObject *object, const char *name, const QVariant &value);

} // namespace vorn

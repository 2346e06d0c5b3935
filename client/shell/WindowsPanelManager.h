// The bar of open forms: one small button per form opened in the main
// window's work area, exactly one of them visible at a time, a most recently
// used order that brings the previous form back when the active one goes,
// lookup by a key so that the same record is not opened twice, the cross on
// a button that closes its form, and closing every form when the program
// ends.
#pragma once

#include "Form.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QAction;
class QTimer;

namespace vorn {

class TEdit;
class TImage;
class TLabel;
class TPanel;
class TScrollBox;
class TShape;
class TTimer;

// Supplies a form's key and record id instead of its class name, for forms
// whose key changes while they are open; the third output is not used.
using TFormKeyCallback = std::function<void(QString &key, double &recordId, QString &other)>;
// Asks the form to close; false when it refuses.
using TFormCloseFunction = std::function<bool()>;

// One registered form and its button.
struct TWindowsPanelManagerButton {
    QPointer<TForm> Form;
    // The widget of the control to focus when the form is selected again.
    QPointer<QWidget> ActiveControl;
    // The form's own handlers, called from the bar's hooks.
    TCloseEvent SavedClose;
    TCloseQueryEvent SavedCloseQuery;
    TNotifyEvent SavedDestroy;
    // The button: a panel 23 high and as wide as its caption needs, holding
    // a shape, the icon and the caption edit, whose one button is the close
    // cross.
    QPointer<TPanel> Panel;
    TEdit *CaptionEdit = nullptr;
    QAction *CloseButton = nullptr;
    TImage *Icon = nullptr;
    TShape *Shape = nullptr;
    TFormKeyCallback KeyCallback;
    QString ClassNameKey;
    double RecordID = 0;
    TFormCloseFunction CloseFunction;
    // 0 for the active entry, 1 for the one before it, and so on.
    std::int32_t ActivationOrder = 0;
    // While this entry is active no other can be selected or closed from the bar.
    bool SwitchLock = false;
    // The cross closes the form, and the bar answers yes to a close query.
    bool Closable = false;

    // Identifies the entry for as long as the bar runs; never reused.
    std::uint64_t Serial = 0;
    bool ShowCloseButton = true;
    bool Hovered = false;
    bool Loading = false;
    QString ShownCaption;

    ~TWindowsPanelManagerButton();
};

class TWindowsPanelManager : public QObject {
    Q_OBJECT
public:
    // The buttons panel's owner is the main window, whose width decides
    // whether the buttons fit.
    TWindowsPanelManager(TPanel *buttonsPanel, TScrollBox *scrollBox, TPanel *arrowsPanel,
                         TImage *headerImage, TLabel *headerLabel, TImage *forwardArrow,
                         TImage *backwardArrow);
    // Gives every form its own handlers back; the forms stay open.
    ~TWindowsPanelManager() override;

    // Registers a form, or refreshes the registration of one already
    // registered (its record id and, with activate, its closable flag).
    void AddNewForm(TForm *form, bool activate, TFormKeyCallback keyCallback, bool showCloseButton,
                    double recordId, TFormCloseFunction closeFunction, bool switchLock, bool closable);
    // Drops the form's entry and selects the most recently active remaining one.
    void RemoveForm(TForm *form);
    // Selects the form's entry; nothing when it is not registered.
    void ActivateForm(TForm *form);
    // Makes the entry's form the visible, focused one.
    void SelectEntry(TWindowsPanelManagerButton *entry);
    // The first entry with that key (class name, or the key callback's) and
    // record id, and the form name when one is given; null when none.
    TWindowsPanelManagerButton *FindForm(const QString &key, const QString &formName, double recordId);
    // True when a matching form is open; it is selected unless the active
    // entry's switch lock prevents it.
    bool FindAndActivateForm(const QString &key, const QString &formName, double recordId, bool closable);
    void SetActiveControl(TForm *form, TControl *control);
    // Selects the entry after the active one in the bar's order (before it,
    // going back), round from the last to the first, as Ctrl+Tab and
    // Ctrl+Shift+Tab do; the active entry's switch lock holds it.
    void SelectNext(bool forward);
    // Asks every form that has a close function, each at most once; false
    // as soon as one refuses.
    bool CloseAllForms();

    int GetCount() const { return int(Forms.size()); }
    TWindowsPanelManagerButton *GetEntry(int index) const;
    TWindowsPanelManagerButton *ActiveEntry() const { return FActive; }
    // Shows the scroll arrows when the buttons do not fit; the active form's
    // button is scrolled into view unless the person scrolls the strip.
    void Arrange(bool showActive = true);

    // The button's events, as the person's clicks reach them.
    void CloseButtonClick(TWindowsPanelManagerButton *entry);
    void ButtonClick(TWindowsPanelManagerButton *entry);
    void ScrollForward();
    void ScrollBackward();
    // The form the deferred close will close, or null.
    TForm *PendingClose() const { return FPendingClose; }
    int ScrollPosition() const { return FScrollPos; }

    // A button is as wide as its icon, caption and cross, within these.
    static constexpr int MinButtonWidth = 90;
    static constexpr int MaxButtonWidth = 260;
    static constexpr int ButtonHeight = 23;
    static constexpr int CloseDelay = 100;
    static constexpr int ScrollIncrement = 50;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TWindowsPanelManagerButton *EntryOf(const TForm *form) const;
    TWindowsPanelManagerButton *EntryOfWidget(const QObject *widget) const;
    bool IsRegistered(const TWindowsPanelManagerButton *entry) const;
    void RemoveEntry(TWindowsPanelManagerButton *entry);
    // The caption into the button, read from its start; the strip is laid
    // out again when the button's width changes with it.
    void ShowCaption(TWindowsPanelManagerButton *entry, const QString &caption);
    // Puts the entry's caption into its tab as far as the tab has room for
    // it: a longer one ends in an ellipsis (the whole of it is the hint).
    void FitCaption(TWindowsPanelManagerButton *entry) const;
    int ButtonWidthFor(const TWindowsPanelManagerButton *entry) const;
    // Puts the focus into the entry's form: the control it keeps for it,
    // the one the form had it in, else the first a Tab reaches.
    void FocusForm(TWindowsPanelManagerButton &entry);
    // The active form gets the focus again when nothing in it has it.
    void RefocusActive();
    void Hook(TWindowsPanelManagerButton *entry);
    void Unhook(TWindowsPanelManagerButton *entry);
    void MakeButton(TWindowsPanelManagerButton *entry);
    void SetButtonLook(TWindowsPanelManagerButton *entry, bool white);
    void Highlight(TWindowsPanelManagerButton *entry, bool on);
    void UpdateCross(TWindowsPanelManagerButton *entry);
    void OnFormCloseQuery(TComponent *sender, bool &canClose);
    void OnFormClose(TComponent *sender, TCloseAction &action);
    void OnFormDestroy(TComponent *sender);
    void CloseTimerTick();
    void AnimateLoading();
    bool SwitchLocked(const TWindowsPanelManagerButton *except) const;
    void Beep();

    TPanel *FButtonsPanel;
    TScrollBox *FScrollBox;
    TPanel *FArrowsPanel;
    TImage *FForwardArrow;
    TImage *FBackwardArrow;
    TControl *FOwnerForm;
    TImage *FHeaderImage;
    TLabel *FHeaderLabel;
    QPointer<TForm> FPendingClose;
    std::unique_ptr<TTimer> FCloseTimer;
    QTimer *FAnimationTimer;
    int FAnimationFrame = 0;
    std::deque<std::unique_ptr<TWindowsPanelManagerButton>> Forms;
    TWindowsPanelManagerButton *FActive = nullptr;
    std::uint64_t FNextSerial = 1;
    int FScrollPos = 0;
    int FEndPosition = 0;
};

// The bar of the main window; null while there is none.
extern TWindowsPanelManager *WindowsPanelManager;

// The close function of a form that asks about its changes in its own close
// handler: the main window's end asks the form as its own "Закрыть" does,
// and goes on only when the form answers that it may go.
TFormCloseFunction AskingCloseFunction(TForm &form);

// Colours of the bar's buttons.
inline const QColor BarButtonPanelColor{222, 218, 210};
inline const QColor BarButtonInactiveColor{231, 227, 222};
inline const QColor BarButtonDimmedText{80, 73, 58};

} // namespace vorn

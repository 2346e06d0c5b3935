// A window that owns the components built on it.
#pragma once

#include "Control.h"

#include <QIcon>
#include <QWidget>

namespace vorn {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TComponent *sender, TCloseAction &action)>;
using TCloseQueryEvent = std::function<void(TComponent *sender, bool &canClose)>;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Forms start hidden; Show and Close show and hide them. OnCloseQuery may
// refuse the closing, and OnClose may refuse it too (caNone) or have the
// form freed (caFree). A form embedded in another window's panel closes,
// activates and deactivates the same way; the one who embedded it calls
// OnActivate and OnDeactivate, which only windows get from the system.
class TForm : public QWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TForm(TComponent *owner = nullptr);
    // Runs OnDestroy while the form is still whole as a form.
    ~TForm() override;

    QString Text() const override { return windowTitle(); }
    void SetText(const QString &text) override { setWindowTitle(text); }
    QIcon Icon() const { return windowIcon(); }
    void SetIcon(const QIcon &icon) { setWindowIcon(icon); }
    // bsNone drops the window frame; an embedded form has none anyway.
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    void Show();
    // False when OnCloseQuery or OnClose kept the form open.
    bool Close();

    TNotifyEvent OnShow;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnDestroy;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TFormBorderStyle FBorderStyle = bsSizeable;
};

} // namespace vorn

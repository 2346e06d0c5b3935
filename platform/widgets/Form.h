// A window that owns the components built on it.
#pragma once

#include "Control.h"

#include <QWidget>

namespace vorn {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TComponent *sender, TCloseAction &action)>;

// Forms start hidden; Show and Close show and hide them, and OnClose may
// refuse the closing (caNone) or have the form freed (caFree).
class TForm : public QWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TForm(TComponent *owner = nullptr);

    QString Text() const override { return windowTitle(); }
    void SetText(const QString &text) override { setWindowTitle(text); }
    void Show();
    void Close();

    TNotifyEvent OnShow;
    TCloseEvent OnClose;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

} // namespace vorn

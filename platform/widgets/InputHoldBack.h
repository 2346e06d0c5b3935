// Holds back the person's input to a part of the screen while code runs that
// must not be overtaken by it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace vorn {

// While it lives, keys, clicks and the wheel addressed to the widget or its
// children are held back; once it goes, what was held reaches its widgets
// in order, after whatever event is being delivered now. Input to other
// windows (a box the running code shows) passes. Paint and timers go on.
class TInputHoldBack : public QObject {
public:
    explicit TInputHoldBack(QWidget *scope);
    ~TInputHoldBack() override;
    TInputHoldBack(const TInputHoldBack &) = delete;
    TInputHoldBack &operator=(const TInputHoldBack &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> FScope;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> FHeld;
};

} // namespace vorn

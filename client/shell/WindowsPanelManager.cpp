#include "WindowsPanelManager.h"

#include "EventBarrier.h"
#include "Log.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace vorn {

TWindowsPanelManager *WindowsPanelManager = nullptr;

namespace {

const QString LogSource = QStringLiteral("TWindowsPanelManager");

// The caption starts one pixel right of the 16-pixel icon at 4; the cross
// takes its place at the caption's end.
constexpr int CaptionLeft = 21;
constexpr int CrossWidth = 20;

// The bar's own hooks carry this type, so that the bar can tell them from
// handlers someone installed after it.
struct TBarCloseHook {
    TWindowsPanelManager *Manager;
    std::function<void(TComponent *, TCloseAction &)> Call;
    void operator()(TComponent *sender, TCloseAction &action) const { Call(sender, action); }
};
struct TBarCloseQueryHook {
    std::function<void(TComponent *, bool &)> Call;
    void operator()(TComponent *sender, bool &canClose) const { Call(sender, canClose); }
};
struct TBarDestroyHook {
    std::function<void(TComponent *)> Call;
    void operator()(TComponent *sender) const { Call(sender); }
};

void LogFailure(const QString &operation, const char *message)
{
    if (message && *message)
        WriteLog(LogSource, operation + QStringLiteral(" - ошибка:") + QString::fromUtf8(message), llInfo);
    else
        WriteLog(LogSource, operation + QStringLiteral(" - ошибка"), llInfo);
}

// Runs a step and logs what it raises under the operation's name.
template <class F> void Logged(const QString &operation, F &&step)
{
    try {
        step();
    } catch (const std::exception &error) {
        LogFailure(operation, error.what());
    } catch (...) {
        LogFailure(operation, nullptr);
    }
}

QPixmap DefaultFormIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(80, 73, 58));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 2, 13, 11);
    painter.fillRect(2, 3, 12, 3, QColor(64, 96, 160));
    return pixmap;
}

QPixmap FormIcon(const TForm *form)
{
    if (form && !form->Icon().isNull())
        return form->Icon().pixmap(16, 16);
    return DefaultFormIcon();
}

// Every pixel becomes its grey value (red + green + blue) / 3.
QPixmap GreyIcon(const QPixmap &icon)
{
    QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int grey = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel));
        }
    }
    return QPixmap::fromImage(image);
}

// The loading animation: a ring of eight dots, one frame per step.
QPixmap LoadingFrame(int frame)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        const double angle = (i * 45.0) * 3.14159265358979 / 180.0;
        const int shade = ((i - frame + 8) % 8) * 28;
        painter.setBrush(QColor(shade, shade, shade));
        painter.drawEllipse(QPointF(8 + 5.5 * std::cos(angle), 8 + 5.5 * std::sin(angle)), 1.6, 1.6);
    }
    return pixmap;
}

// The 12 x 12 two-colour cross of the close button.
QIcon CrossIcon()
{
    return DrawnIcon(QSize(12, 12), [](QPainter &painter) {
        painter.setPen(QPen(QColor(80, 73, 58), 2));
        painter.drawLine(3, 3, 9, 9);
        painter.drawLine(9, 3, 3, 9);
    });
}

void SetTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void SetBaseColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
}

// How wide the strip shows its buttons while the arrows stand beside it. In
// the main window that is what the scroll box shows once the arrows took
// their room; a bar outside a laid-out window counts from its owner's width.
int StripWidth(TPanel *arrows, TScrollBox *scrollBox, int ownerWidth)
{
    QWidget *container = arrows->Widget()->parentWidget();
    if (container && container->layout() && scrollBox) {
        container->layout()->activate();
        return scrollBox->viewport()->width() - (arrows->Visible() ? 0 : arrows->Width());
    }
    return ownerWidth - 8 - arrows->Width();
}

} // namespace

TWindowsPanelManagerButton::~TWindowsPanelManagerButton()
{
    delete Panel.data();
}

TWindowsPanelManager::TWindowsPanelManager(TPanel *buttonsPanel, TScrollBox *scrollBox, TPanel *arrowsPanel,
                                           TImage *headerImage, TLabel *headerLabel, TImage *forwardArrow,
                                           TImage *backwardArrow)
    : FButtonsPanel(buttonsPanel), FScrollBox(scrollBox), FArrowsPanel(arrowsPanel),
      FForwardArrow(forwardArrow), FBackwardArrow(backwardArrow),
      FOwnerForm(dynamic_cast<TControl *>(buttonsPanel->Owner())), FHeaderImage(headerImage),
      FHeaderLabel(headerLabel), FCloseTimer(std::make_unique<TTimer>()), FAnimationTimer(new QTimer(this))
{
    FArrowsPanel->SetVisible(false);
    FForwardArrow->OnClick = [this](TComponent *) { ScrollForward(); };
    FBackwardArrow->OnClick = [this](TComponent *) { ScrollBackward(); };
    FCloseTimer->SetEnabled(false);
    FCloseTimer->SetInterval(CloseDelay);
    FCloseTimer->OnTimer = [this](TComponent *) { CloseTimerTick(); };
    FAnimationTimer->setInterval(100);
    connect(FAnimationTimer, &QTimer::timeout, this, &TWindowsPanelManager::AnimateLoading);
    // A window made wider or narrower fits its strip again.
    if (FOwnerForm)
        FOwnerForm->Widget()->installEventFilter(this);
}

TWindowsPanelManager::~TWindowsPanelManager()
{
    // A button's widgets send events to the filter while they are destroyed
    // (the one under the pointer a leave): the entries leave the list before
    // any of them goes, so that the filter finds none of them.
    std::deque<std::unique_ptr<TWindowsPanelManagerButton>> entries;
    entries.swap(Forms);
    FActive = nullptr;
    for (auto &entry : entries)
        Unhook(entry.get());
    entries.clear();
    if (WindowsPanelManager == this)
        WindowsPanelManager = nullptr;
}

TWindowsPanelManagerButton *TWindowsPanelManager::GetEntry(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return Forms[size_t(index)].get();
}

TWindowsPanelManagerButton *TWindowsPanelManager::EntryOf(const TForm *form) const
{
    if (!form)
        return nullptr;
    for (const auto &entry : Forms)
        if (entry->Form == form)
            return entry.get();
    return nullptr;
}

TWindowsPanelManagerButton *TWindowsPanelManager::EntryOfWidget(const QObject *widget) const
{
    for (const auto &entry : Forms)
        for (const QObject *part = widget; part; part = part->parent())
            if (entry->Panel && part == entry->Panel.data())
                return entry.get();
    return nullptr;
}

bool TWindowsPanelManager::IsRegistered(const TWindowsPanelManagerButton *entry) const
{
    return std::any_of(Forms.begin(), Forms.end(), [entry](const auto &e) { return e.get() == entry; });
}

// ---- registration ----

void TWindowsPanelManager::AddNewForm(TForm *form, bool activate, TFormKeyCallback keyCallback,
                                      bool showCloseButton, double recordId, TFormCloseFunction closeFunction,
                                      bool switchLock, bool closable)
{
    Logged(QStringLiteral("AddNewForm"), [&] {
        if (!form)
            throw std::invalid_argument("no form");
        if (TWindowsPanelManagerButton *entry = EntryOf(form)) {
            entry->RecordID = recordId;
            if (activate) {
                entry->Closable = closable;
                SelectEntry(entry);
            }
            return;
        }
        auto owned = std::make_unique<TWindowsPanelManagerButton>();
        TWindowsPanelManagerButton *entry = owned.get();
        entry->Serial = FNextSerial++;
        entry->Form = form;
        entry->KeyCallback = std::move(keyCallback);
        entry->CloseFunction = std::move(closeFunction);
        entry->RecordID = recordId;
        entry->SwitchLock = switchLock;
        entry->Closable = closable;
        entry->ClassNameKey = form->ClassName();
        entry->ActivationOrder = GetCount();
        entry->ShowCloseButton = showCloseButton;
        Forms.push_back(std::move(owned));
        // A form freed behind the bar's back (its destroy hook replaced)
        // still leaves the bar.
        const std::uint64_t serial = entry->Serial;
        connect(form, &QObject::destroyed, this, [this, serial] {
            for (auto &e : Forms)
                if (e->Serial == serial) {
                    RemoveEntry(e.get());
                    return;
                }
        });
        // The button says what the form says, also once the form names its
        // record anew (a new template saved under its name).
        connect(form, &QWidget::windowTitleChanged, this, [this, serial](const QString &caption) {
            for (auto &e : Forms)
                if (e->Serial == serial && e->CaptionEdit) {
                    ShowCaption(e.get(), caption);
                    e->Icon->SetHint(caption);
                    e->CaptionEdit->SetHint(caption);
                    e->Panel->SetHint(caption);
                    if (e.get() == FActive)
                        FHeaderLabel->SetCaption(caption);
                    Arrange();
                    return;
                }
        });

        Hook(entry);
        MakeButton(entry);
        ShowCaption(entry, form->Caption());
        SetButtonLook(entry, false);
        Highlight(entry, activate);
        // The loading animation stays until the button is next highlighted
        // or dimmed.
        entry->Loading = true;
        entry->Icon->SetPicture(LoadingFrame(FAnimationFrame));
        FAnimationTimer->start();
        entry->Icon->SetHint(form->Caption());
        entry->CaptionEdit->SetHint(form->Caption());
        entry->Panel->SetHint(form->Caption());
        entry->Panel->SetVisible(true);

        Arrange();
        if (activate)
            SelectEntry(entry);
        UpdateCross(entry);
    });
}

void TWindowsPanelManager::Hook(TWindowsPanelManagerButton *entry)
{
    TForm *form = entry->Form;
    entry->SavedClose = form->OnClose;
    entry->SavedCloseQuery = form->OnCloseQuery;
    entry->SavedDestroy = form->OnDestroy;
    form->OnClose = TBarCloseHook{this, [this](TComponent *s, TCloseAction &a) { OnFormClose(s, a); }};
    form->OnCloseQuery = TBarCloseQueryHook{[this](TComponent *s, bool &c) { OnFormCloseQuery(s, c); }};
    form->OnDestroy = TBarDestroyHook{[this](TComponent *s) { OnFormDestroy(s); }};
}

// Puts the form's own handlers back where the bar's hooks still sit; a
// hook left behind would call into a bar that may be gone.
void TWindowsPanelManager::Unhook(TWindowsPanelManagerButton *entry)
{
    TForm *form = entry->Form;
    if (!form)
        return;
    if (form->OnClose.target<TBarCloseHook>())
        form->OnClose = entry->SavedClose;
    if (form->OnCloseQuery.target<TBarCloseQueryHook>())
        form->OnCloseQuery = entry->SavedCloseQuery;
    if (form->OnDestroy.target<TBarDestroyHook>())
        form->OnDestroy = entry->SavedDestroy;
    QObject::disconnect(form, nullptr, this, nullptr);
}

void TWindowsPanelManager::MakeButton(TWindowsPanelManagerButton *entry)
{
    auto *panel = new TPanel;
    panel->SetParent(FButtonsPanel);
    panel->setFrameShape(QFrame::NoFrame);
    panel->SetBounds(0, 0, MinButtonWidth, ButtonHeight);
    panel->SetColor(BarButtonPanelColor);
    panel->SetVisible(false);
    entry->Panel = panel;

    auto *shape = new TShape(panel);
    shape->SetName(QStringLiteral("shp%1").arg(entry->Serial));
    shape->SetParent(panel);
    shape->SetShape(stRoundRect);
    shape->SetBounds(0, 0, MinButtonWidth, ButtonHeight);
    shape->SetPenColor(QApplication::palette().color(QPalette::Button));
    shape->installEventFilter(this);
    entry->Shape = shape;

    auto *icon = new TImage(panel);
    icon->SetParent(panel);
    icon->SetBounds(4, 4, 16, 16);
    icon->SetStretch(true);
    icon->installEventFilter(this);
    entry->Icon = icon;

    auto *edit = new TEdit(panel);
    edit->SetParent(panel);
    edit->SetBounds(CaptionLeft, 1, MinButtonWidth - CaptionLeft - 1, ButtonHeight - 2);
    edit->setFrame(false);
    edit->SetReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setCursor(Qt::ArrowCursor);
    edit->installEventFilter(this);
    const std::uint64_t serial = entry->Serial;
    entry->CloseButton = edit->addAction(CrossIcon(), QLineEdit::TrailingPosition);
    connect(entry->CloseButton, &QAction::triggered, this, [this, serial] {
        for (auto &e : Forms)
            if (e->Serial == serial) {
                CloseButtonClick(e.get());
                return;
            }
    });
    entry->CaptionEdit = edit;
}

void TWindowsPanelManager::SetButtonLook(TWindowsPanelManagerButton *entry, bool white)
{
    const QColor color = white ? QColor(Qt::white) : BarButtonInactiveColor;
    entry->Shape->SetBrushColor(color);
    SetBaseColor(entry->CaptionEdit, color);
}

void TWindowsPanelManager::Highlight(TWindowsPanelManagerButton *entry, bool on)
{
    entry->Loading = false;
    const QPixmap icon = FormIcon(entry->Form);
    entry->Icon->SetPicture(on ? icon : GreyIcon(icon));
    SetTextColor(entry->CaptionEdit, on ? QColor(Qt::black) : BarButtonDimmedText);
}

void TWindowsPanelManager::UpdateCross(TWindowsPanelManagerButton *entry)
{
    // A tab scrolled partly out on the left would show its cross alone,
    // with nothing to say which form it closes.
    const bool captionInSight = !entry->Panel || entry->Panel->Left() >= FScrollPos;
    entry->CloseButton->setVisible(entry->ShowCloseButton && (entry == FActive || entry->Hovered)
                                   && captionInSight);
}

void TWindowsPanelManager::AnimateLoading()
{
    FAnimationFrame = (FAnimationFrame + 1) % 8;
    bool any = false;
    for (auto &entry : Forms)
        if (entry->Loading) {
            entry->Icon->SetPicture(LoadingFrame(FAnimationFrame));
            any = true;
        }
    if (!any)
        FAnimationTimer->stop();
}

// ---- selection ----

namespace {

// The first control of the form a Tab would reach; null when none.
QWidget *FirstTabStop(QWidget &form)
{
    for (QWidget *next = form.nextInFocusChain(); next && next != &form; next = next->nextInFocusChain())
        if (form.isAncestorOf(next) && next->isVisible() && next->isEnabled()
            && (next->focusPolicy() & Qt::TabFocus))
            return next;
    return nullptr;
}

} // namespace

void TWindowsPanelManager::SelectEntry(TWindowsPanelManagerButton *entry)
{
    try {
        if (!entry || !IsRegistered(entry) || !entry->Form)
            return;
        TForm *form = entry->Form;
        const QString caption = form->Caption();
        if (entry == FActive) {
            FHeaderLabel->SetCaption(caption);
            FHeaderImage->SetPicture(FormIcon(form));
            ShowCaption(entry, caption);
            entry->Icon->SetHint(caption);
            entry->CaptionEdit->SetHint(caption);
            entry->Panel->SetHint(caption);
            Arrange();
            return;
        }
        if (TWindowsPanelManagerButton *previous = FActive) {
            FActive = nullptr;
            SetButtonLook(previous, previous->Hovered);
            UpdateCross(previous);
            Highlight(previous, false);
            if (TForm *previousForm = previous->Form) {
                if (TNotifyEvent handler = previousForm->OnDeactivate)
                    handler(previousForm);
                if (IsRegistered(previous) && previous->Form)
                    previous->Form->SetVisible(false);
            }
        }
        if (!IsRegistered(entry) || !entry->Form)
            return;
        const int k = entry->ActivationOrder;
        for (auto &other : Forms)
            if (other.get() != entry && other->ActivationOrder < k)
                ++other->ActivationOrder;
        entry->ActivationOrder = 0;
        FActive = entry;

        FHeaderLabel->SetCaption(caption);
        FHeaderImage->SetPicture(FormIcon(form));
        ShowCaption(entry, caption);
        // The chosen form's button scrolls into view.
        Arrange();
        entry->Icon->SetHint(caption);
        entry->CaptionEdit->SetHint(caption);
        entry->Panel->SetHint(caption);

        for (TControl *parent = form->Parent(); parent && parent != FOwnerForm; parent = parent->Parent()) {
            if (!parent->Visible())
                parent->SetVisible(true);
            if (parent->Widget()->isMinimized())
                parent->Widget()->showNormal();
            parent->Widget()->raise();
        }
        SetButtonLook(entry, true);
        UpdateCross(entry);
        if (form->isMinimized())
            form->showNormal();
        if (!form->Visible()) {
            form->SetVisible(true);
            form->repaint();
        }
        form->raise();

        FocusForm(*entry);
        Highlight(entry, true);
        // Embedded forms get no activation from the window system.
        if (TNotifyEvent handler = form->OnActivate)
            handler(form);
    } catch (const std::exception &error) {
        // Selecting is cosmetic: a failure leaves the bar as it stands.
        LogFailure(QStringLiteral("SelectEntry"), error.what());
    } catch (...) {
        LogFailure(QStringLiteral("SelectEntry"), nullptr);
    }
}

void TWindowsPanelManager::FocusForm(TWindowsPanelManagerButton &entry)
{
    TForm *form = entry.Form;
    if (!form)
        return;
    TControl *control = ControlOfWidget(entry.ActiveControl);
    if (control && control->Visible() && control->Widget()->isEnabled()
        && control->Widget()->focusPolicy() != Qt::NoFocus) {
        control->SetFocus();
    } else if (QWidget *last = form->focusWidget(); last && last->isVisible() && last->isEnabled()) {
        // The control the form had the focus in before: the keys (Ctrl+S,
        // Ctrl+F4) go on reaching the form, not the window around it.
        last->setFocus(Qt::OtherFocusReason);
    } else if (QWidget *first = FirstTabStop(*form)) {
        first->setFocus(Qt::TabFocusReason);
    } else {
        form->setFocus(Qt::OtherFocusReason);
    }
}

void TWindowsPanelManager::RefocusActive()
{
    if (!FActive || !FActive->Form || !FActive->Form->isVisible())
        return;
    TForm *form = FActive->Form;
    const QWidget *focus = QApplication::focusWidget();
    if (focus && (form->isAncestorOf(focus) || focus->window() != form->window()))
        return;
    FocusForm(*FActive);
}

void TWindowsPanelManager::ActivateForm(TForm *form)
{
    Logged(QStringLiteral("ActivateForm"), [&] {
        if (TWindowsPanelManagerButton *entry = EntryOf(form))
            SelectEntry(entry);
    });
}

void TWindowsPanelManager::SetActiveControl(TForm *form, TControl *control)
{
    if (TWindowsPanelManagerButton *entry = EntryOf(form))
        entry->ActiveControl = control ? control->Widget() : nullptr;
}

// ---- finding ----

TWindowsPanelManagerButton *TWindowsPanelManager::FindForm(const QString &key, const QString &formName,
                                                           double recordId)
{
    // A form whose key callback fails cannot tell which record it shows.
    // Answering "not open" would let the caller open the record a second
    // time; the form is taken as the match instead when nothing else
    // matches, provided it is of the class asked for (the key the callbacks
    // answer is their form's class name).
    TWindowsPanelManagerButton *undecided = nullptr;
    QString undecidedFailure;
    for (auto &entry : Forms) {
        if (!entry->Form || !(formName.isEmpty() || formName == entry->Form->Name()))
            continue;
        QString entryKey = entry->ClassNameKey;
        double entryId = entry->RecordID;
        if (entry->KeyCallback) {
            QString other, failure;
            entryId = 0;
            try {
                entry->KeyCallback(entryKey, entryId, other);
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            } catch (...) {
                failure = QString::fromUtf8("Неизвестная ошибка");
            }
            if (!failure.isNull()) {
                LogFailure(QStringLiteral("FindForm"), failure.toUtf8().constData());
                if (!undecided && entry->ClassNameKey == key) {
                    undecided = entry.get();
                    undecidedFailure = failure;
                }
                continue;
            }
        }
        if (entryKey == key && entryId == recordId)
            return entry.get();
    }
    if (undecided)
        ReportHandlerFailure(QStringLiteral("TWindowsPanelManager::FindForm"), undecidedFailure);
    return undecided;
}

bool TWindowsPanelManager::FindAndActivateForm(const QString &key, const QString &formName, double recordId,
                                               bool closable)
{
    TWindowsPanelManagerButton *match = FindForm(key, formName, recordId);
    if (!match)
        return false;
    if (closable)
        match->Closable = true;
    if (!SwitchLocked(match))
        ActivateForm(match->Form);
    // Found is found, even when selecting it failed.
    return true;
}

bool TWindowsPanelManager::SwitchLocked(const TWindowsPanelManagerButton *except) const
{
    return FActive && FActive != except && FActive->SwitchLock;
}

// ---- removal ----

void TWindowsPanelManager::RemoveForm(TForm *form)
{
    Logged(QStringLiteral("RemoveForm"), [&] {
        if (TWindowsPanelManagerButton *entry = EntryOf(form))
            RemoveEntry(entry);
        else
            Arrange();
    });
}

void TWindowsPanelManager::RemoveEntry(TWindowsPanelManagerButton *entry)
{
    Unhook(entry);
    if (FPendingClose && FPendingClose == entry->Form)
        FPendingClose = nullptr;
    const int k = entry->ActivationOrder;
    auto found =
        std::find_if(Forms.begin(), Forms.end(), [entry](const auto &e) { return e.get() == entry; });
    // Out of the list and not active before its button goes: the filter
    // hears from the button's widgets while they are destroyed.
    std::unique_ptr<TWindowsPanelManagerButton> removed = std::move(*found);
    Forms.erase(found);
    FActive = nullptr;
    removed.reset();
    for (auto &other : Forms)
        if (other->ActivationOrder > k)
            --other->ActivationOrder;
    for (auto &other : Forms)
        if (other->ActivationOrder == 0) {
            SelectEntry(other.get());
            break;
        }
    Arrange();
    // The form that went may take the focus with it as it is hidden and
    // freed after this: the form brought back gets it again once that is
    // over, so that its keys (Ctrl+S, Ctrl+F4) work without a Tab first.
    QTimer::singleShot(0, this, [this] { RefocusActive(); });
}

bool TWindowsPanelManager::CloseAllForms()
{
    try {
        // The close function is expected to take its form off the bar; a
        // form that stays is not asked again.
        std::set<std::uint64_t> asked;
        size_t i = 0;
        while (i < Forms.size()) {
            TWindowsPanelManagerButton *entry = Forms[i].get();
            if (!entry->CloseFunction || asked.count(entry->Serial)) {
                ++i;
                continue;
            }
            asked.insert(entry->Serial);
            try {
                SelectEntry(entry);
                TFormCloseFunction close = entry->CloseFunction;
                if (!close())
                    return false;
            } catch (const std::exception &error) {
                // The next form is asked.
                LogFailure(QStringLiteral("CloseAllForms"), error.what());
            } catch (...) {
                LogFailure(QStringLiteral("CloseAllForms"), nullptr);
            }
        }
    } catch (const std::exception &error) {
        LogFailure(QStringLiteral("CloseAllForms"), error.what());
    } catch (...) {
        LogFailure(QStringLiteral("CloseAllForms"), nullptr);
    }
    return true;
}

TFormCloseFunction AskingCloseFunction(TForm &form)
{
    return [guarded = QPointer<TForm>(&form)] {
        if (!guarded || !guarded->OnClose)
            return true;
        TCloseAction action = caFree;
        const TCloseEvent close = guarded->OnClose;
        close(guarded.data(), action);
        return action == caFree || action == caHide;
    };
}

// ---- hooks ----

void TWindowsPanelManager::OnFormCloseQuery(TComponent *sender, bool &canClose)
{
    Logged(QStringLiteral("OnFormClose"), [&] {
        TWindowsPanelManagerButton *entry = EntryOf(dynamic_cast<TForm *>(sender));
        if (!entry)
            return;
        canClose = entry->Closable;
        if (TCloseQueryEvent own = entry->SavedCloseQuery)
            own(sender, canClose);
    });
}

void TWindowsPanelManager::OnFormClose(TComponent *sender, TCloseAction &action)
{
    Logged(QStringLiteral("OnFormClose"), [&] {
        auto *form = dynamic_cast<TForm *>(sender);
        TWindowsPanelManagerButton *entry = EntryOf(form);
        if (!entry)
            return;
        if (TCloseEvent own = entry->SavedClose) {
            const int before = GetCount();
            own(sender, action);
            if ((action == caHide || action == caFree) && GetCount() == before && EntryOf(form))
                RemoveForm(form);
            return;
        }
        try {
            RemoveForm(form);
        } catch (const std::exception &error) {
            WriteLog(LogSource, QStringLiteral("OnFormClose::RemoveForm(Forms[i]->Form)") + error.what(),
                     llInfo);
        }
    });
}

void TWindowsPanelManager::OnFormDestroy(TComponent *sender)
{
    Logged(QStringLiteral("OnFormClose"), [&] {
        auto *form = dynamic_cast<TForm *>(sender);
        TWindowsPanelManagerButton *entry = EntryOf(form);
        if (!entry)
            return;
        if (TNotifyEvent own = entry->SavedDestroy)
            own(sender);
        RemoveForm(form);
    });
}

// ---- button events ----

void TWindowsPanelManager::Beep()
{
    if (HasUiPort())
        UiPort().Beep();
}

void TWindowsPanelManager::CloseButtonClick(TWindowsPanelManagerButton *entry)
{
    if (!entry || !IsRegistered(entry))
        return;
    if (SwitchLocked(entry)) {
        Beep();
        return;
    }
    if (!entry->Closable)
        return;
    // Closing from inside the cross's own event would free the button
    // under it: the timer closes the form once the click has returned.
    FPendingClose = entry->Form;
    FCloseTimer->SetEnabled(true);
}

void TWindowsPanelManager::CloseTimerTick()
{
    FCloseTimer->SetEnabled(false);
    if (TForm *form = FPendingClose) {
        FPendingClose = nullptr;
        form->Close();
    }
}

void TWindowsPanelManager::SelectNext(bool forward)
{
    const int count = GetCount();
    if (count < 2)
        return;
    int index = 0;
    while (index < count && Forms[size_t(index)].get() != FActive)
        ++index;
    if (index == count)
        index = forward ? count - 1 : 0;
    ButtonClick(Forms[size_t((index + (forward ? 1 : count - 1)) % count)].get());
}

void TWindowsPanelManager::ButtonClick(TWindowsPanelManagerButton *entry)
{
    if (!entry || !IsRegistered(entry))
        return;
    if (SwitchLocked(entry)) {
        Beep();
        return;
    }
    SelectEntry(entry);
}

bool TWindowsPanelManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (FOwnerForm && watched == FOwnerForm->Widget())
            QTimer::singleShot(0, this, [this] { Arrange(); });
        break;
    case QEvent::MouseButtonRelease:
        if (TWindowsPanelManagerButton *entry = EntryOfWidget(watched))
            ButtonClick(entry);
        break;
    case QEvent::Enter:
        if (TWindowsPanelManagerButton *entry = EntryOfWidget(watched);
            entry && watched == static_cast<QObject *>(static_cast<QLineEdit *>(entry->CaptionEdit))) {
            entry->Hovered = true;
            SetButtonLook(entry, true);
            if (entry->Form && entry->Form->Caption() != entry->ShownCaption) {
                ShowCaption(entry, entry->Form->Caption());
                entry->CaptionEdit->SetHint(entry->ShownCaption);
            }
            Highlight(entry, true);
            UpdateCross(entry);
        }
        break;
    case QEvent::Leave:
        if (TWindowsPanelManagerButton *entry = EntryOfWidget(watched);
            entry && watched == static_cast<QObject *>(static_cast<QLineEdit *>(entry->CaptionEdit))) {
            entry->Hovered = false;
            if (entry != FActive) {
                SetButtonLook(entry, false);
                Highlight(entry, false);
            }
            UpdateCross(entry);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- the strip ----

void TWindowsPanelManager::ShowCaption(TWindowsPanelManagerButton *entry, const QString &caption)
{
    entry->ShownCaption = caption;
    if (entry->Panel->Width() != ButtonWidthFor(entry))
        Arrange();
    else
        FitCaption(entry);
}

void TWindowsPanelManager::FitCaption(TWindowsPanelManagerButton *entry) const
{
    QLineEdit *edit = entry->CaptionEdit;
    if (!edit)
        return;
    // The room the edit leaves its text with the close cross shown (on the
    // active tab and under the mouse), less the edit's own margins.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = QRect(0, 0, edit->width(), edit->height());
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    int room = edit->style()
                   ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                   .marginsRemoved(edit->textMargins())
                   .width()
               - 2 * 2;
    int cross = 0;
    for (QToolButton *button : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        cross = std::max(cross, button->width());
    // The cross stands a few pixels off the text.
    room -= std::max(cross, CrossWidth) + 4;
    const QString shown =
        QFontMetrics(edit->font()).elidedText(entry->ShownCaption, Qt::ElideRight, std::max(room, 0));
    if (edit->text() != shown)
        entry->CaptionEdit->SetText(shown);
    // A line edit keeps its cursor in view: at the end of a long caption it
    // would show the caption's tail and hide its first letters.
    edit->setCursorPosition(0);
}

int TWindowsPanelManager::ButtonWidthFor(const TWindowsPanelManagerButton *entry) const
{
    if (!entry->CaptionEdit)
        return MinButtonWidth;
    const QFontMetrics metrics(entry->CaptionEdit->font());
    // The edit's own margins and the cross beside the text.
    const int text = metrics.horizontalAdvance(entry->ShownCaption) + 2 * 4 + 2 * 2;
    return std::clamp(CaptionLeft + text + CrossWidth + 1, MinButtonWidth, MaxButtonWidth);
}

void TWindowsPanelManager::Arrange(bool showActive)
{
    std::vector<int> lefts;
    int needed = 0;
    for (const auto &entry : Forms) {
        lefts.push_back(needed);
        needed += ButtonWidthFor(entry.get());
    }
    const int available =
        StripWidth(FArrowsPanel, FScrollBox,
                   FOwnerForm ? FOwnerForm->Width() : FButtonsPanel->Widget()->window()->width());
    const bool arrows = needed > available;
    if (FArrowsPanel->Visible() != arrows) {
        FArrowsPanel->SetVisible(arrows);
        // The scroll box gives the arrows their room now, not at the next
        // layout pass: scrolled before that, the end of the strip (the
        // active tab's cross) would stay under the arrows.
        if (QWidget *container = FArrowsPanel->Widget()->parentWidget(); container && container->layout())
            container->layout()->activate();
    }
    FEndPosition = arrows ? needed - available : 0;
    // The active form's button is always in view.
    for (size_t i = 0; i < Forms.size(); ++i)
        if (showActive && FActive && Forms[i].get() == FActive) {
            const int right = lefts[i] + ButtonWidthFor(FActive);
            if (lefts[i] < FScrollPos)
                FScrollPos = lefts[i];
            else if (right > FScrollPos + available)
                FScrollPos = right - available;
        }
    FScrollPos = std::clamp(FScrollPos, 0, std::max(FEndPosition, 0));
    // Both arrows stand while the strip scrolls, so that they do not jump;
    // the one that has nothing more to scroll to is drawn disabled.
    FBackwardArrow->SetVisible(arrows);
    FForwardArrow->SetVisible(arrows);
    FBackwardArrow->SetEnabled(FScrollPos != 0);
    FForwardArrow->SetEnabled(FScrollPos != FEndPosition);
    for (size_t i = 0; i < Forms.size(); ++i) {
        TWindowsPanelManagerButton *entry = Forms[i].get();
        if (!entry->Panel)
            continue;
        const int width = ButtonWidthFor(entry);
        entry->Panel->SetBounds(lefts[i], 0, width, ButtonHeight);
        entry->Shape->SetBounds(0, 0, width, ButtonHeight);
        entry->CaptionEdit->SetBounds(CaptionLeft, 1, width - CaptionLeft - 1, ButtonHeight - 2);
        FitCaption(entry);
        UpdateCross(entry);
    }
    FButtonsPanel->SetBounds(0, 0, std::max(needed, 1), ButtonHeight);
    if (FScrollBox) {
        FScrollBox->UpdateScrollRange();
        FScrollBox->horizontalScrollBar()->setValue(FScrollPos);
    }
}

void TWindowsPanelManager::ScrollForward()
{
    FScrollPos = std::min(FScrollPos + ScrollIncrement, FEndPosition);
    Arrange(false);
}

void TWindowsPanelManager::ScrollBackward()
{
    FScrollPos = std::max(FScrollPos - ScrollIncrement, 0);
    Arrange(false);
}

} // namespace vorn

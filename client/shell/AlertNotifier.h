// Alerts: the notifier polls the server for alerts addressed to the session
// and shows each as a button in the sub-menu "mimcAlerts" of the main menu,
// whose icon blinks when alerts arrive; a click opens the alert's record,
// and open lists of the alert's table are refreshed.
#pragma once

#include "BarManager.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace vorn {

class TComponent;
class TControl;
class TTimer;
class TcxGridTableViewStyleSheet;

// Where an alert's record opens: the main window's work panel, with the
// central data module and its grid style sheet.
struct TAlertOpenTarget {
    TControl *WorkPanel = nullptr;
    TComponent *DataModule = nullptr;
    TcxGridTableViewStyleSheet *StyleSheet = nullptr;
};

// An alert block whose Table_id or Pk_id is not a number.
class EAlertFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The blocks of an alert text: each is ended by two line feeds; text after
// the last pair is no alert.
std::vector<QString> SplitAlertBlocks(const QString &text);

// One alert.
class TAlertObject {
public:
    // Reads the block's "name:value" lines (names in any letter case, the
    // first of a name wins): PreviewText, Table_id and Pk_id; an absent or
    // empty number is 0. Raises EAlertFormat for a number that is none.
    explicit TAlertObject(const QString &blockText);
    // Frees the alert's button with it, so that the same alert coming back
    // later can take its name again.
    ~TAlertObject();
    TAlertObject(const TAlertObject &) = delete;
    TAlertObject &operator=(const TAlertObject &) = delete;

    double TableID = 0;
    double RecordKey = 0;
    QString PreviewText;

    // "mimc" + the integer parts of the table id and the record key.
    QString ButtonName() const;
    // Puts the alert's button on top of the sub-menu.
    void AddToBar(TdxBarSubItem &subItem, TdxBarManager &barManager);
    TdxBarButton *Button() const { return FButton; }
    // Opens the alert's record in a new minder (the click on its button).
    void Open();

    TAlertOpenTarget Target;

private:
    QPointer<TdxBarButton> FButton;
};

// Gives the alert text of the session (8-bit text, empty on failure).
using TAlertSource = std::function<QByteArray()>;

class TAlertNotifier : public QObject {
    Q_OBJECT
public:
    // Adds the sub-menu "mimcAlerts" to the end of the first bar, reads the
    // interval from "ALERTING_INTERVAL" and starts both timers (owned by the
    // owner form). The first poll comes one interval later.
    TAlertNotifier(TComponent *ownerForm, TdxBarManager *barManager, TAlertSource source,
                   TAlertOpenTarget target);
    // Stops the timers and drops the kept alerts; the sub-menu stays.
    ~TAlertNotifier() override;

    void Poll();
    void Blink();
    // Clicks "btnRefresh" on every open form hooked to that table.
    void RefreshOpenForms(double tableId);

    int MaxAlerts() const { return FMaxAlerts; }
    void SetMaxAlerts(int maxAlerts) { FMaxAlerts = maxAlerts; }
    int BlinkCount() const { return FBlinkCount; }
    int Interval() const { return FInterval; }
    int AlertCount() const { return int(FAlerts.size()); }
    TAlertObject *Alert(int index) const { return FAlerts.at(size_t(index)).get(); }
    TdxBarSubItem *AlertsItem() const { return FSubItem; }
    TTimer *PollTimer() const { return FPollTimer; }
    TTimer *BlinkTimer() const { return FBlinkTimer; }

    static constexpr int DefaultInterval = 10000;
    static constexpr int BlinkInterval = 1000;
    static constexpr int BlinkSteps = 10;

private:
    void ReportBadBlock(const QString &block, const QString &error);

    TdxBarManager *FBarManager;
    TAlertSource FSource;
    TAlertOpenTarget FTarget;
    QPointer<TdxBarSubItem> FSubItem;
    TTimer *FPollTimer = nullptr;
    TTimer *FBlinkTimer = nullptr;
    int FBlinkCount = BlinkSteps + 1;
    int FMaxAlerts = 10;
    int FInterval = DefaultInterval;
    bool FBusy = false;
    std::vector<std::unique_ptr<TAlertObject>> FAlerts;
    std::set<QString> FReportedBlocks;
};

// The text of the failure the reconnect procedure raises when it gives up.
inline const QString NoServerReachedMessage = QStringLiteral("Не удалось соединиться ни с одним сервером.");

} // namespace vorn

/*
 * Polls a source for alert text on a timer, cuts the text into blocks and keeps one alert object
 * with a menu button for each pair of table and record. Poll drives the work: it parses a block,
 * refreshes the open lists of its table, then either moves the known alert's button to the top or
 * adds a new one. Poll and Blink share FBlinkCount: setting it to 0 lets the second timer swap the
 * icon for ten ticks. The alert list owns the alerts, and an alert deletes its button when it
 * goes, so dropping an alert also clears its menu entry.
 */
#include "AlertNotifier.h"

#include "BarManager.h"
#include "CodePage.h"
#include "DataFormEngine.h"
#include "EventBarrier.h"
#include "Log.h"
#include "SecurityErrors.h"
#include "StdControls.h"
#include "SystemSettings.h"
#include "UiPort.h"
#include "WindowsPanelManager.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace vorn {
namespace {

const QString LogSource = QStringLiteral("TAlertNotifier");
// Bad blocks remembered so that each is reported once; a server that keeps
// sending new bad blocks cannot grow the memory without end.
constexpr size_t MaxReportedBlocks = 1000;

double AlertNumber(const QString &name, const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    QString normal = text;
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    const double number = normal.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw EAlertFormat(QStringLiteral("%1 \"%2\" is not a number").arg(name, text).toStdString());
    return number;
}

// Fixed notation keeps large ids in plain digits instead of an exponent; 345.7 gives "345".
QString IntegerPart(double value)
{
    return QString::number(std::trunc(value), 'f', 0);
}

} // namespace

std::vector<QString> SplitAlertBlocks(const QString &text)
{
    std::vector<QString> blocks;
    qsizetype position = 0;
    for (;;) {
        const qsizetype separator = text.indexOf(QStringLiteral("\n\n"), position);
        if (separator < 0)
            break;
        blocks.push_back(text.mid(position, separator - position));
        // Continues at the second line feed of the pair, so a following block begins with a line
        // feed: "a\n\nb\n\n" gives "a" and "\nb". The alert's constructor skips that empty line
        // because it has no colon.
        position = separator + 1;
    }
    return blocks;
}

// ---- one alert ----

TAlertObject::TAlertObject(const QString &blockText)
{
    QString preview, table, key;
    bool hasPreview = false, hasTable = false, hasKey = false;
    // The pair comes first in the pattern so that "\r\n" counts as one break and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : blockText.split(lineBreak)) {
        // Splits at the first colon, so the value may hold more of them: "PreviewText:Call at
        // 10:30" gives "Call at 10:30".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = line.left(colon);
        const QString value = line.mid(colon + 1);
        // Flags and not empty values mark a name as seen, so a first line with an empty value
        // still wins over a later one.
        if (!hasPreview && name.compare(QLatin1String("PreviewText"), Qt::CaseInsensitive) == 0) {
            preview = value;
            hasPreview = true;
        } else if (!hasTable && name.compare(QLatin1String("Table_id"), Qt::CaseInsensitive) == 0) {
            table = value;
            hasTable = true;
        } else if (!hasKey && name.compare(QLatin1String("Pk_id"), Qt::CaseInsensitive) == 0) {
            key = value;
            hasKey = true;
        }
    }
    PreviewText = preview;
    TableID = AlertNumber(QStringLiteral("Table_id"), table);
    RecordKey = AlertNumber(QStringLiteral("Pk_id"), key);
}

TAlertObject::~TAlertObject()
{
    // The pointer is guarded: if the bar manager has already freed the button it is null, and the
    // delete does nothing.
    delete FButton.data();
}

QString TAlertObject::ButtonName() const
{
    return QStringLiteral("mimc") + IntegerPart(TableID) + QLatin1Char('_') + IntegerPart(RecordKey);
}

void TAlertObject::AddToBar(TdxBarSubItem &subItem, TdxBarManager &barManager)
{
    TdxBarItemLink *link = subItem.ItemLinks().Insert(0);
    auto *button = new TdxBarButton(&barManager);
    FButton = button;
    link->SetItem(button);
    // The closure holds a plain pointer to this alert; that works because the destructor deletes
    // the button, so no click can outlive the alert.
    button->OnClick = [this](TComponent *) {
        RunBarrier(QStringLiteral("TAlertObject::Open"), [this] { Open(); });
    };
    button->SetCaption(PreviewText);
    // Two alerts whose ids differ only after the point would share a name.
    QString name = ButtonName();
    // Tries suffixes from 2 until a name is free: if "mimc12_345" is taken, the next tried is
    // "mimc12_345_2".
    for (int n = 2; barManager.FindComponent(name); ++n)
        name = ButtonName() + QLatin1Char('_') + QString::number(n);
    button->SetName(name);
    link->SetBeginGroup(false);
    link->SetVisible(true);
}

void TAlertObject::Open()
{
    // The alert stays in the sub-menu. Besides the record, only the selector
    // option and keeping the saved record are set, as for the shell's other
    // records.
    TMinderHandle minder = NewMinder();
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = TableID;
    open.RecordKey = RecordKey;
    open.Container = Target.WorkPanel;
    open.DataModule = Target.DataModule;
    open.StyleSheet = Target.StyleSheet;
    open.KeepSavedRecord = true;
    minder->OpenTable(open);
    // The handle is moved away, so the minder outlives this call; `minder` must not be used
    // afterwards.
    HandOverToForm(std::move(minder));
}

// ---- the notifier ----

TAlertNotifier::TAlertNotifier(TComponent *ownerForm, TdxBarManager *barManager, TAlertSource source,
                               TAlertOpenTarget target)
    : FBarManager(barManager), FSource(std::move(source)), FTarget(target)
{
    // A sub-menu left by an earlier notifier is reused, since the destructor does not remove it.
    auto *subItem = barManager->FindComponent<TdxBarSubItem>(QStringLiteral("mimcAlerts"));
    if (!subItem) {
        subItem = new TdxBarSubItem(barManager);
        subItem->SetName(QStringLiteral("mimcAlerts"));
    }
    FSubItem = subItem;
    // Linked only while it has no link yet, so a reused sub-menu does not appear twice.
    if (barManager->BarCount() > 0 && subItem->LinkCount() == 0) {
        TdxBarItemLink *link = barManager->Bar(0)->ItemLinks().Add();
        link->SetItem(subItem);
        link->SetVisible(true);
    }
    subItem->SetCaption(QStringLiteral(" "));
    subItem->SetImageIndex(0);

    if (TSystemSettings *settings = SystemSettings()) {
        bool ok = false;
        // "5000" is taken as it is; "abc", "0" and "-5" give the default of 10000.
        const int interval =
            ReadSettingOrDefault(*settings, QStringLiteral("ALERTING_INTERVAL"), false).trimmed().toInt(&ok);
        // A value that is no positive whole number cannot be an interval.
        FInterval = ok && interval > 0 ? interval : DefaultInterval;
    }
    FPollTimer = new TTimer(ownerForm);
    FPollTimer->SetInterval(FInterval);
    FPollTimer->OnTimer = [this](TComponent *) { Poll(); };
    FPollTimer->SetEnabled(true);
    FBlinkTimer = new TTimer(ownerForm);
    FBlinkTimer->SetInterval(BlinkInterval);
    FBlinkTimer->OnTimer = [this](TComponent *) { Blink(); };
    FBlinkTimer->SetEnabled(true);
}

TAlertNotifier::~TAlertNotifier()
{
    // The timers go first, so no tick can reach the notifier while it is being taken apart. The
    // owner form owns them too, so the notifier has to be destroyed before the form.
    delete FPollTimer;
    delete FBlinkTimer;
    // An exception leaving a destructor would end the program, so it is caught and logged here.
    try {
        FAlerts.clear();
    } catch (...) {
        LogCaughtFailure(QStringLiteral("TAlertNotifier::~TAlertNotifier"));
    }
}

void TAlertNotifier::Poll()
{
    // A message box or a refresh started below may let the timer tick again; such a nested poll is
    // dropped, and a later tick asks anew.
    if (FBusy)
        return;
    FBusy = true;
    struct TClearBusy {
        bool &Busy;
        ~TClearBusy() { Busy = false; }
    } clearBusy{FBusy};
    try {
        const QString text = AnsiToUnicode(FSource ? FSource() : QByteArray());
        for (const QString &block : SplitAlertBlocks(text)) {
            std::unique_ptr<TAlertObject> alert;
            // A bad block costs just itself: it is reported, and the loop goes on with the next
            // one.
            try {
                alert = std::make_unique<TAlertObject>(block);
            } catch (const EAlertFormat &error) {
                ReportBadBlock(block, QString::fromUtf8(error.what()));
                continue;
            }
            // Comes before the search for a known alert, so a repeated alert refreshes the lists
            // as well.
            RefreshOpenForms(alert->TableID);
            TAlertObject *kept = nullptr;
            for (auto &other : FAlerts)
                if (other->TableID == alert->TableID && other->RecordKey == alert->RecordKey) {
                    kept = other.get();
                    break;
                }
            if (kept) {
                // Moves the button to the top of the menu. The place in FAlerts stays, so the
                // limit below still drops alerts by first arrival, and the kept caption is not
                // changed.
                if (TdxBarButton *button = kept->Button())
                    for (int i = 0; i < button->LinkCount(); ++i)
                        button->Link(i)->SetIndex(0);
            } else if (FSubItem) {
                alert->Target = FTarget;
                alert->AddToBar(*FSubItem, *FBarManager);
                FAlerts.push_back(std::move(alert));
            }
            // Starts the blinking afresh for new and repeated alerts; a bad block never gets here.
            FBlinkCount = 0;
        }
        // With 12 alerts and a limit of 10 the two oldest go, together with their buttons.
        while (int(FAlerts.size()) > FMaxAlerts)
            FAlerts.erase(FAlerts.begin());
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        // This one failure ends the program; others are logged and shown, and the timer keeps
        // polling.
        if (message == NoServerReachedMessage) {
            if (HasUiPort())
                UiPort().ShowMessage(message);
            TerminateApplication();
            return;
        }
        WriteLog(LogSource, message, llError);
        if (HasUiPort())
            UiPort().MessageBox(message, QString::fromUtf8("Оповещения"), MB_OK | MB_ICONERROR);
    }
}

void TAlertNotifier::ReportBadBlock(const QString &block, const QString &error)
{
    if (FReportedBlocks.count(block))
        return;
    // Starting over at the limit means that a block reported before may be logged once more.
    if (FReportedBlocks.size() >= MaxReportedBlocks)
        FReportedBlocks.clear();
    FReportedBlocks.insert(block);
    WriteLog(LogSource, QStringLiteral("Оповещение пропущено: ") + error, llInfo);
}

void TAlertNotifier::Blink()
{
    // The counter starts at 11, above the limit of 10, so the icon rests until Poll sets it to 0.
    if (FBlinkCount >= BlinkSteps || !FSubItem)
        return;
    ++FBlinkCount;
    FSubItem->SetImageIndex(FSubItem->ImageIndex() == 0 ? 1 : 0);
}

void TAlertNotifier::RefreshOpenForms(double tableId)
{
    TWindowsPanelManager *bar = WindowsPanelManager;
    if (!bar)
        return;
    for (int i = 0; i < bar->GetCount(); ++i) {
        TWindowsPanelManagerButton *entry = bar->GetEntry(i);
        TForm *form = entry ? entry->Form.data() : nullptr;
        if (!form)
            continue;
        auto *hook = form->FindComponent<THookData>(HookDataName);
        if (!hook || hook->TableID != tableId)
            continue;
        // The click runs whatever the form wired to the button. For a selector's list that is
        // RefreshTimer, which ignores it while a refresh is running.
        if (auto *refresh = form->FindComponent<TControl>(QStringLiteral("btnRefresh")))
            refresh->Click();
    }
}

} // namespace vorn

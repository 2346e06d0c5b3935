/*
 * Builds the client's settings window, fills it from the settings store and writes it back on
 * Save. The constructor creates the controls, ties their handlers and then loads the values, so
 * loading can rely on every control being there. Reading goes past the store's cache, while
 * writing goes through the store's SetValue. Times live in the store as milliseconds and in the
 * edits as whole seconds, converted by one helper in each direction. The global frmClientSettings
 * points at the window from the end of its construction until it is closed or destroyed.
 */
#include "frmClientSettings.h"

#include "ClientStoreDirectories.h"
#include "CxEditors.h"
#include "LangResourceContainer.h"
#include "ShowIds.h"
#include "StdControls.h"
#include "SystemSettings.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTime>
#include <QVBoxLayout>

namespace vorn {

TfrmClientSettings *frmClientSettings = nullptr;

namespace {

// Serves both as the lowest value and as the starting value of a time edit. A setting that is
// missing from the store therefore shows as 10 and is saved as "10000".
constexpr int DesignSeconds = 10;

// The value set here is what remains when ShowSeconds finds nothing usable in the store, so it has
// to lie within the edit's own minimum.
TcxSpinEdit *MakeSeconds(TfrmClientSettings *form, TControl *parent, const QString &name)
{
    auto *edit = MakeControl<TcxSpinEdit>(form, parent, name);
    edit->Properties()->SetMinValue(DesignSeconds);
    edit->SetValue(DesignSeconds);
    return edit;
}

// The store is looked up on each call rather than kept. A null store is a mistake in the start-up
// order, so it throws here instead of failing later on a null pointer.
TSystemSettings &Settings()
{
    TSystemSettings *settings = SystemSettings();
    if (!settings)
        throw std::logic_error("The client settings are opened before the settings store is set");
    return *settings;
}

// The stored value itself, past the store's cache: another window may have
// changed it since the cache was filled.
QString Stored(const QString &name)
{
    return Settings().ReadValue(name, false);
}

// A time is stored in milliseconds and shown in whole seconds. A value that
// is no whole number leaves the edit as it is, as a missing one does, and is
// then saved as what the edit shows.
void ShowSeconds(TcxSpinEdit *edit, const QString &milliseconds)
{
    bool ok = false;
    const qlonglong value = milliseconds.trimmed().toLongLong(&ok);
    // The division drops the part of a second: "12500" shows as 12. The upper bound is checked on
    // the quotient, before the cast to int, and a negative value is passed over, so the edit keeps
    // its former number in both cases.
    if (ok && value / 1000 <= std::numeric_limits<int>::max() && value >= 0)
        edit->SetValue(int(value / 1000));
}

QString StoredMilliseconds(const TcxSpinEdit *edit)
{
    // The seconds are widened to 64 bits before they are multiplied: 3000000 seconds make
    // 3000000000 milliseconds, more than a 32-bit int holds. A stored "12500" that was shown as 12
    // comes back as "12000".
    return QString::number(qlonglong(edit->Value()) * 1000);
}

} // namespace

TfrmClientSettings::TfrmClientSettings(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("frmClientSettings"));
    SetCaption(QStringLiteral("Настройки клиентского приложения"));
    resize(520, 300);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnSave = MakeTool(this, pnlTools, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(pnlTools);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(grid);
    chkAllowAlert = MakeControl<TcxCheckBox>(this, this, QStringLiteral("chkAllowAlert"));
    chkAllowAlert->SetCaption(QStringLiteral("Разрешить уведомления от сервера"));
    grid->addWidget(chkAllowAlert, 0, 0, 1, 2);
    lblConnectTimeout = MakeLabel(this, this, QStringLiteral("lblConnectTimeout"),
                                  QStringLiteral("Время ожидания ответа от сервера (сек)"));
    edtConnectTimeout = MakeSeconds(this, this, QStringLiteral("edtConnectTimeout"));
    grid->addWidget(lblConnectTimeout, 1, 0);
    grid->addWidget(edtConnectTimeout, 1, 1);
    lblAlertInterval = MakeLabel(this, this, QStringLiteral("lblAlertInterval"),
                                 QStringLiteral("Интервал запроса уведомлений (сек)"));
    edtAlertInterval = MakeSeconds(this, this, QStringLiteral("edtAlertInterval"));
    grid->addWidget(lblAlertInterval, 2, 0);
    grid->addWidget(edtAlertInterval, 2, 1);
    chkAllowIDs = MakeControl<TcxCheckBox>(this, this, QStringLiteral("chkAllowIDs"));
    chkAllowIDs->SetCaption(QStringLiteral("Показывать идентификаторы"));
    grid->addWidget(chkAllowIDs, 3, 0, 1, 2);

    lblMisc = MakeLabel(this, this, QStringLiteral("lblMisc"), QStringLiteral("Разное"));
    lblUpdateFromNetworkPath = MakeLabel(this, this, QStringLiteral("lblUpdateFromNetworkPath"),
                                         QStringLiteral("Обновление с сетевого пути"));
    edtUpdateFromNetworkPath =
        MakeControl<TcxButtonEdit>(this, this, QStringLiteral("edtUpdateFromNetworkPath"));
    edtUpdateFromNetworkPath->Properties()->OnButtonClick = [this](TComponent *sender, int index) {
        edtUpdateFromNetworkPathPropertiesButtonClick(sender, index);
    };
    grid->addWidget(lblMisc, 4, 0, 1, 2);
    grid->addWidget(lblUpdateFromNetworkPath, 5, 0);
    grid->addWidget(edtUpdateFromNetworkPath, 5, 1);
    btnTest = MakeControl<TButton>(this, this, QStringLiteral("btnTest"));
    btnTest->SetCaption(QStringLiteral("Test"));
    grid->addWidget(btnTest, 6, 0);
    // The controls are hidden but still exist: LoadSettings fills the path edit and SaveSettings
    // writes it back, so removing the edit would take the stored path out of that round trip.
    for (TControl *hidden : std::initializer_list<TControl *>{lblMisc, lblUpdateFromNetworkPath,
                                                              edtUpdateFromNetworkPath, btnTest})
        hidden->SetVisible(false);
    grid->setColumnStretch(2, 1);
    layout->addStretch();

    btnSave->OnClick = [this](TComponent *sender) { btnSaveClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };
    btnTest->OnClick = [this](TComponent *sender) { btnTestClick(sender); };

    // Has to follow the creation of the controls, since it writes into the check boxes and edits
    // made above.
    LoadSettings();
    // Set last, so that a constructor that throws, as Settings() may during the load, leaves no
    // pointer to a form that was never finished.
    frmClientSettings = this;
}

TfrmClientSettings::~TfrmClientSettings()
{
    // Another settings form may have taken the pointer over in the meantime; it is cleared only if
    // it still means this one.
    if (frmClientSettings == this)
        frmClientSettings = nullptr;
}

// Opening only shows the values: writing them back at once would cut the
// stored times to whole seconds and switch off the automatic update before
// the person has chosen anything.
void TfrmClientSettings::LoadSettings()
{
    // The two flags have opposite defaults. Alerts are on unless the store says "0", so a missing
    // value ticks the box; ids are shown only on an exact "1", so a missing value leaves that box
    // empty.
    chkAllowAlert->SetChecked(Stored(QStringLiteral("ENABLE_ALERTING")) != QStringLiteral("0"));
    chkAllowIDs->SetChecked(Stored(QStringLiteral("SHOW_IDS")) == QStringLiteral("1"));
    // Hidden from the others, the box still carries the stored choice, so
    // that a save keeps it.
    chkAllowIDs->SetVisible(CanShowIds());
    edtUpdateFromNetworkPath->SetText(Stored(QStringLiteral("NetworkUpdatePath")));
    ShowSeconds(edtConnectTimeout, Stored(QStringLiteral("ConnectTimeout")));
    ShowSeconds(edtAlertInterval, Stored(QStringLiteral("ALERTING_INTERVAL")));
}

// Each value is written whether it was changed or not, so a first save also stores the defaults
// the window was showing. The names and the forms of the values must stay the same as those
// LoadSettings reads.
void TfrmClientSettings::SaveSettings()
{
    TSystemSettings &settings = Settings();
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    settings.SetValue(QStringLiteral("SHOW_IDS"), flag(chkAllowIDs->Checked()));
    settings.SetValue(QStringLiteral("ENABLE_ALERTING"), flag(chkAllowAlert->Checked()));
    settings.SetValue(QStringLiteral("ConnectTimeout"), StoredMilliseconds(edtConnectTimeout));
    settings.SetValue(QStringLiteral("ALERTING_INTERVAL"), StoredMilliseconds(edtAlertInterval));
    const QString path = edtUpdateFromNetworkPath->Text();
    // An empty path is written too, which is how a stored folder is removed. The test below trims
    // the path, but the text is stored as typed.
    settings.SetValue(QStringLiteral("NetworkUpdatePath"), path);
    // Updates from a network folder replace those the server offers.
    if (!path.trimmed().isEmpty())
        settings.SetValue(QStringLiteral("AutomaticGetNewVersion"), QStringLiteral("0"));
}

// The values are written before the message appears, so the restart it speaks of already finds
// them in the store. The window closes once the message has been answered.
void TfrmClientSettings::btnSaveClick(TComponent *)
{
    SaveSettings();
    UiPort().MessageBox(GetLangText(QStringLiteral("need_reboot"), 0), GetLangText(QStringLiteral("attention"), 0),
                        0);
    Close();
}

void TfrmClientSettings::btnCloseClick(TComponent *)
{
    Close();
}

void TfrmClientSettings::FormClose(TComponent *, TCloseAction &action)
{
    // The form frees itself on closing, so whoever opened it must not keep using its pointer. The
    // global pointer is dropped here already, without waiting for the destructor.
    action = caFree;
    if (frmClientSettings == this)
        frmClientSettings = nullptr;
}

// The dialog starts from the path in the edit. An empty list means nothing was chosen, and the
// text then stays as it was; the choice reaches the store only through Save.
void TfrmClientSettings::edtUpdateFromNetworkPathPropertiesButtonClick(TComponent *, int)
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Folder;
    dialog.Caption = QStringLiteral("Выберите сетевую папку");
    dialog.FileName = edtUpdateFromNetworkPath->Text();
    const QStringList chosen = UiPort().FileDialog(dialog);
    if (!chosen.isEmpty())
        edtUpdateFromNetworkPath->SetText(chosen.first());
}

// Runs the two loads 999 times in a row on the calling thread and shows the total, not the time of
// one pass. It does nothing without the store or the main data module.
void TfrmClientSettings::btnTestClick(TComponent *)
{
    TClientStoreDirectories *store = TClientStoreDirectories::Instance();
    if (!store || !dmMain)
        return;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 999; ++i) {
        store->GetDBDescription(*dmMain);
        store->GetDirectories(*dmMain, 0);
    }
    // QTime holds a time of day, so the elapsed milliseconds are taken modulo the 86400000 of one
    // day, which also lets them fit an int. A run of 61500 ms shows as 00:01:01:500.
    UiPort().ShowMessage(QTime::fromMSecsSinceStartOfDay(int(timer.elapsed() % 86400000))
                             .toString(QStringLiteral("hh:mm:ss:zzz")));
}

} // namespace vorn

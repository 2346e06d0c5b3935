#include "frmMain.h"

#include "ApplicationTitle.h"
#include "BarManager.h"
#include "ClientStoreConnectionManager.h"
#include "ClientStoreDirectories.h"
#include "ControlClasses.h"
#include "DataFolder.h"
#include "DataFormEngine.h"
#include "DesktopLook.h"
#include "EventBarrier.h"
#include "FileUtils.h"
#include "Grid.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MainMenuBuilder.h"
#include "MemData.h"
#include "OpenDocument.h"
#include "RoleRights.h"
#include "SecurityErrors.h"
#include "StdControls.h"
#include "SystemSettings.h"
#include "TableForm.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace vorn {

TfrmMain *frmMain = nullptr;

namespace {

// A table's list window in the work panel, as the menu and the hand-over
// from other programs open it.
TShowDirectoryArgs ListWindowArgs(double tableId, TPanel *container, TdmMain *module)
{
    return {.TableID = tableId,
            .Options = TDirectoryOption::ShowHeader,
            .Container = container,
            .DataModule = module,
            .StyleSheet = module ? module->MainGridStyleScheet : nullptr,
            .FormColors = module ? module->FormColors() : nullptr,
            .Buttons = ShellListButtons};
}

TfrmMain::TPreparedReportViewer &PreparedReportViewer()
{
    static TfrmMain::TPreparedReportViewer viewer;
    return viewer;
}

// The pictures of the bar manager: the alerts' bell, still and lit, from
// the icon theme; drawn when the theme has none.
QPixmap Bell(bool lit)
{
    if (const QPixmap themed = ThemePicture(lit ? QStringList{"mail-unread", "emblem-important"}
                                                : QStringList{"mail-read", "emblem-mail"},
                                            24);
        !themed.isNull())
        return themed;
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(80, 73, 58), 1.2));
    painter.setBrush(lit ? QColor(255, 176, 32) : QColor(231, 227, 222));
    QPainterPath bell;
    bell.moveTo(5, 18);
    bell.cubicTo(7, 15, 6, 6, 12, 5);
    bell.cubicTo(18, 6, 17, 15, 19, 18);
    bell.closeSubpath();
    painter.drawPath(bell);
    painter.drawEllipse(QPointF(12, 19.5), 2, 2);
    return pixmap;
}

// The bar's scroll arrows are drawn dark: a theme's grey arrows read as
// disabled, and a disabled arrow is drawn grey by the style.
QPixmap Arrow(bool forward)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(80, 73, 58));
    const QPointF points[3] = {forward ? QPointF(5, 3) : QPointF(11, 3),
                               forward ? QPointF(12, 8) : QPointF(4, 8),
                               forward ? QPointF(5, 13) : QPointF(11, 13)};
    painter.drawPolygon(points, 3);
    return pixmap;
}

// The work panel's colour 14936554 and the bar's 13818590.
const QColor WorkPanelColor(234, 233, 227);
const QColor BarColor(222, 218, 210);

// Enables a menu item again when a click's work is done, also after a
// failure; the item may be gone by then (a menu rebuilt meanwhile).
class TItemDisabled {
public:
    explicit TItemDisabled(TComponent *sender) : FItem(dynamic_cast<TdxBarItem *>(sender))
    {
        if (FItem)
            FItem->SetEnabled(false);
    }
    ~TItemDisabled()
    {
        if (FItem)
            FItem->SetEnabled(true);
    }
    TItemDisabled(const TItemDisabled &) = delete;
    TItemDisabled &operator=(const TItemDisabled &) = delete;

private:
    QPointer<TdxBarItem> FItem;
};

} // namespace

TfrmMain::TfrmMain(QStringList arguments, TdmMain *dataModule)
    : FArguments(std::move(arguments)), FDataModule(dataModule ? dataModule : dmMain)
{
    SetName(QStringLiteral("frmMain"));
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSize(8);
    setFont(font);
    resize(1024, 700);
    setWindowState(Qt::WindowMaximized);

    cxImageList1 = new TImageList(this, 24, 24);
    cxImageList1->SetName(QStringLiteral("cxImageList1"));
    cxImageList1->Add(Bell(false));
    cxImageList1->Add(Bell(true));

    bm = new TdxBarManager(this);
    bm->SetName(QStringLiteral("bm"));
    bm->SetImages(cxImageList1);
    bmBar1 = bm->AddBar(QStringLiteral("Главное меню"));

    dxBarDockControl1 = new TPanel(this);
    dxBarDockControl1->SetName(QStringLiteral("dxBarDockControl1"));
    dxBarDockControl1->setFixedHeight(3);

    pnlFormContainer = new TPanel(this);
    pnlFormContainer->SetName(QStringLiteral("pnlFormContainer"));
    pnlFormContainer->setFixedHeight(25);
    pnlFormContainer->SetColor(BarColor);
    pnlAlways = new TPanel(this);
    pnlAlways->SetName(QStringLiteral("pnlAlways"));
    pnlAlways->SetParent(pnlFormContainer);
    sbForms = new TScrollBox(this);
    sbForms->SetName(QStringLiteral("sbForms"));
    sbForms->SetParent(pnlAlways);
    // The strip scrolls by the arrows only; its scroll bar stays out of sight.
    sbForms->setFrameShape(QFrame::NoFrame);
    // The bar of open forms is worked by the mouse: Tab past a form's last
    // field comes round to its first one, never into the bar, where the
    // form's keys (Ctrl+S) would reach nothing.
    sbForms->setFocusPolicy(Qt::NoFocus);
    sbForms->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbForms->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AlignClient(sbForms);
    pnlForms = new TPanel(this);
    pnlForms->SetName(QStringLiteral("pnlForms"));
    pnlForms->setFrameShape(QFrame::NoFrame);
    pnlForms->SetParent(sbForms);
    pnlForms->SetColor(BarColor);
    pnlScrollForms = new TPanel(this);
    pnlScrollForms->SetName(QStringLiteral("pnlScrollForms"));
    pnlScrollForms->SetParent(pnlFormContainer);
    pnlScrollForms->setFixedWidth(40);
    iScrollBackward = new TImage(this);
    iScrollBackward->SetName(QStringLiteral("iScrollBackward"));
    iScrollBackward->SetParent(pnlScrollForms);
    iScrollBackward->SetBounds(2, 4, 16, 16);
    iScrollBackward->SetPicture(Arrow(false));
    iScrollForward = new TImage(this);
    iScrollForward->SetName(QStringLiteral("iScrollForward"));
    iScrollForward->SetParent(pnlScrollForms);
    iScrollForward->SetBounds(22, 4, 16, 16);
    iScrollForward->SetPicture(Arrow(true));
    auto *stripLayout = new QHBoxLayout(pnlFormContainer);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    stripLayout->addWidget(pnlAlways, 1);
    stripLayout->addWidget(pnlScrollForms);

    Shape1 = new TBevel(this);
    Shape1->SetName(QStringLiteral("Shape1"));
    Shape1->SetShape(bsTopLine);
    Shape1->setFixedHeight(1);

    pnlHeader = new TPanel(this);
    pnlHeader->SetName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(27);
    pnlOtherColor = new TPanel(this);
    pnlOtherColor->SetName(QStringLiteral("pnlOtherColor"));
    pnlOtherColor->SetParent(pnlHeader);
    AlignClient(pnlOtherColor);
    imgHeader = new TImage(this);
    imgHeader->SetName(QStringLiteral("imgHeader"));
    imgHeader->SetParent(pnlOtherColor);
    imgHeader->SetBounds(4, 5, 16, 16);
    lTitle = new TLabel(this);
    lTitle->SetName(QStringLiteral("lTitle"));
    lTitle->SetParent(pnlOtherColor);
    lTitle->SetBounds(26, 3, 800, 21);
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    lTitle->setFont(titleFont);

    pnlFrms = new TPanel(this);
    pnlFrms->SetName(QStringLiteral("pnlFrms"));
    pnlFrms->setFrameShape(QFrame::NoFrame);
    pnlFrms->SetColor(WorkPanelColor);
    pnlFrms->OnDblClick = [this](TComponent *sender) { pnlFrmsDblClick(sender); };

    ApplicationEvents1 = new THandOverReceiver(
        [this](const THandOverRequest &request) { ApplicationEvents1Message(request); }, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bmBar1->Widget());
    layout->addWidget(dxBarDockControl1);
    layout->addWidget(pnlFormContainer);
    layout->addWidget(Shape1);
    layout->addWidget(pnlHeader);
    layout->addWidget(pnlFrms, 1);
    pnlHeader->SetVisible(false);

    // The grid library's text of an empty grid, in the user's language. (The
    // group-by box, whose caption the library also takes, is not drawn.)
    SetGridNoDataText(QStringLiteral("Нет данных для отображения"));

    // The bar of open forms, published for the engine and the forms.
    WindowsPanelManager = new TWindowsPanelManager(pnlForms, sbForms, pnlScrollForms, imgHeader, lTitle,
                                                   iScrollForward, iScrollBackward);

    AlertSource = [] {
        TClientStoreConnectionManager *store = TClientStoreConnectionManager::GetInstance();
        return store ? store->GetAlerts() : QByteArray();
    };
    OnShow = [this](TComponent *sender) { FormShow(sender); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };
    // The open forms in the bar's order, as a desktop program's windows go.
    const auto switchForms = [this](QKeySequence keys, bool forward) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [forward] {
            if (WindowsPanelManager)
                WindowsPanelManager->SelectNext(forward);
        });
    };
    switchForms(QKeySequence(Qt::CTRL | Qt::Key_Tab), true);
    switchForms(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false);
    qApp->installEventFilter(this);
    frmMain = this;
    // A change saved in the menu designer shows in the menu at once; built
    // after the designer's click has returned, as the items it holds go.
    SetMainMenuChangedHandler([this] {
        QTimer::singleShot(0, this, [this] {
            TdxMemData *menu = MenuTable();
            if (menu && FDataModule && FDataModule->mdUserRolesMenuAccess)
                BuildMainMenu(*menu, *FDataModule->mdUserRolesMenuAccess, *bm,
                              [this](TComponent *sender) { MenuItemClick(sender); });
        });
    });
}

TfrmMain::~TfrmMain()
{
    SetMainMenuChangedHandler({});
    qApp->removeEventFilter(this);
    FAlertNotifier.reset();
    delete WindowsPanelManager;
    WindowsPanelManager = nullptr;
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::SetPreparedReportViewer(TPreparedReportViewer viewer)
{
    PreparedReportViewer() = std::move(viewer);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (IsInCryptoCall()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Timer:
        case QEvent::Paint:
        case QEvent::Close:
            return true;
        default:
            break;
        }
    }
    if (MenuKey(watched, event))
        return true;
    return TForm::eventFilter(watched, event);
}

bool TfrmMain::MenuKey(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        FAltAlone = false;
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // A key that a shortcut takes never comes as a press: Alt was not
        // alone.
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Alt)
            FAltAlone = false;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // Keys reach the window and then its widget: the widget's is the one
    // read. A popup shown or a window in front has the keys to itself.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || QApplication::activePopupWidget()
        || QApplication::activeModalWidget())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyPress) {
        const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier);
        // Alt pressed while the bar has the keys closes it, which the bar
        // does itself.
        FAltAlone = key->key() == Qt::Key_Alt && others == Qt::NoModifier && !MenuBarHasKeys();
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            OpenMenuBar(true);
            return true;
        }
        // Alt held with a menu's underlined letter opens that menu, as a
        // desktop program's bar does; lighting the item alone left the
        // person to press the letter once more.
        if (others == Qt::NoModifier && (key->modifiers() & Qt::AltModifier) && key->key() != Qt::Key_Alt
            && OpenMenuOfLetter(key->key()))
            return true;
        return false;
    }
    if (key->key() == Qt::Key_Alt && !key->isAutoRepeat() && std::exchange(FAltAlone, false))
        OpenMenuBar(false);
    return false;
}

bool TfrmMain::OpenMenuOfLetter(int key)
{
    QMenuBar *bar = bmBar1 ? bmBar1->Widget() : nullptr;
    if (!bar || !bar->isVisible() || key <= 0 || key > 0xffff)
        return false;
    const QChar letter = QChar(char16_t(key)).toUpper();
    for (QAction *action : bar->actions()) {
        if (!action->menu() || !action->isVisible() || !action->isEnabled())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        if (mnemonic.isEmpty() || QChar(char16_t(mnemonic[0].key())).toUpper() != letter)
            continue;
        bar->setFocus(Qt::MenuBarFocusReason);
        bar->setActiveAction(action);
        return true;
    }
    return false;
}

bool TfrmMain::MenuBarHasKeys() const
{
    // The bar keeps the focus while it has the keys; its lit item may stay
    // lit after a menu closed, which says nothing.
    const QMenuBar *bar = bmBar1 ? bmBar1->Widget() : nullptr;
    return bar && bar->hasFocus();
}

void TfrmMain::OpenMenuBar(bool dropFirst)
{
    QMenuBar *bar = bmBar1 ? bmBar1->Widget() : nullptr;
    // Where the bar heard the Alt itself, it has the keys already.
    if (!bar || !bar->isVisible() || MenuBarHasKeys())
        return;
    if (dropFirst) {
        // F10 opens the first menu: the arrows walk its items and the bar,
        // the underlined letters choose.
        for (QAction *action : bar->actions())
            if (action->menu() && action->isVisible() && action->isEnabled()) {
                bar->setFocus(Qt::MenuBarFocusReason);
                bar->setActiveAction(action);
                return;
            }
        return;
    }
    // The bar's own keyboard mode, as Alt gives it where the bar hears the
    // key: its first item lit, the arrows and the underlined letters
    // walking it, and the focus given back when it closes. The bar hears
    // Alt from the window's events.
    QKeyEvent pressed(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(this, &pressed);
    QKeyEvent released(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &released);
}

void TfrmMain::changeEvent(QEvent *event)
{
    TForm::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange && FShown)
        ApplicationEvents1->Listen(Caption());
}

TdxMemData *TfrmMain::MenuTable() const
{
    return FDataModule ? FDataModule->FindComponent<TdxMemData>(QStringLiteral("mddirMAIN_MENU_ITEMS"))
                       : nullptr;
}

// ---- show ----

void TfrmMain::FormShow(TComponent *)
{
    // Shown once: showing it again (restored, maximised) builds nothing.
    if (std::exchange(FShown, true))
        return;
    SetCaption(MainWindowCaption());
    ApplicationEvents1->Listen(Caption());
    RunBarrier(QStringLiteral("TfrmMain::FormShow"), [this] {
        BuildMenu();
        const THandOverRequest request = ReadCommandLineRequest(FArguments.mid(1));
        if (request.TableID > 0)
            OpenTableRequest(request);
    });
}

void TfrmMain::BuildMenu()
{
    TdxMemData *menu = MenuTable();
    if (menu && FDataModule && FDataModule->mdUserRolesMenuAccess)
        BuildMainMenu(*menu, *FDataModule->mdUserRolesMenuAccess, *bm,
                      [this](TComponent *sender) { MenuItemClick(sender); });
    if (TSystemSettings *settings = SystemSettings()) {
        // An empty value is written back as "0"; any other value but "1"
        // leaves the notifier as it is.
        if (ReadSettingOrDefault(*settings, QStringLiteral("ENABLE_ALERTING"), true) == QLatin1String("1")) {
            FAlertNotifier.reset();
            FAlertNotifier = std::make_unique<TAlertNotifier>(
                this, bm, AlertSource,
                TAlertOpenTarget{pnlFrms, FDataModule,
                                 FDataModule ? FDataModule->MainGridStyleScheet : nullptr});
            FAlertNotifier->SetMaxAlerts(10);
        }
    }
}

// ---- opening tables and records ----

void TfrmMain::OpenTableRequest(const THandOverRequest &request)
{
    // The menu offers only what the person's roles give; a table named on
    // the command line or by another instance is held to the same rights
    // before anything is asked of the server.
    TdxMemData *roleActions = FDataModule ? FDataModule->mdUserRolesActions : nullptr;
    if (const TTableInfo *table = GetTableInfo(request.TableID)) {
        const bool creating = request.RecordID == 0;
        if (creating ? !RolesAllow(atInsert, roleActions, request.TableID)
                     : !RolesAllowLooking(roleActions, request.TableID)) {
            UiPort().ShowMessage((creating ? QStringLiteral("Нет прав на создание записей таблицы «%1».")
                                           : QStringLiteral("Нет прав на просмотр таблицы «%1»."))
                                     .arg(table->Table_Caption));
            return;
        }
    }
    TMinderHandle minder = NewMinder();
    if (!request.Params.isEmpty())
        minder->AddManualParameter(QStringLiteral("Additional"), ManualParameterText, request.Params);
    TcxGridTableViewStyleSheet *styleSheet = FDataModule ? FDataModule->MainGridStyleScheet : nullptr;
    TFormColors *colors = FDataModule ? FDataModule->FormColors() : nullptr;
    if (request.RecordID >= 0) {
        TOpenTableArgs open;
        open.SelectorOption = true;
        open.TableID = request.TableID;
        open.RecordKey = request.RecordID;
        open.Container = pnlFrms;
        open.DataModule = FDataModule;
        open.StyleSheet = styleSheet;
        open.FormColors = colors;
        open.KeepSavedRecord = true;
        minder->OpenTable(open);
    } else {
        minder->ShowDirectory(ListWindowArgs(request.TableID, pnlFrms, FDataModule));
    }
    HandOverToForm(std::move(minder));
}

void TfrmMain::ApplicationEvents1Message(const THandOverRequest &request)
{
    RunBarrier(QStringLiteral("TfrmMain::ApplicationEvents1Message"), [&] { OpenTableRequest(request); });
    const bool port = HasUiPort();
    if (isMinimized())
        showNormal();
    if (port)
        UiPort().ProcessMessages();
    showMaximized();
    if (port)
        UiPort().ProcessMessages();
    raise();
    if (port)
        UiPort().ProcessMessages();
    activateWindow();
    if (port)
        UiPort().ProcessMessages();
}

// ---- the menu ----

bool TfrmMain::ConfirmExit()
{
    return UiPort().MessageBox(GetLangText(QStringLiteral("confirm_exit"), 0),
                               GetLangText(QStringLiteral("attention"), 0),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
           == IDYES;
}

void TfrmMain::MenuItemClick(TComponent *sender)
{
    if (!sender || !sender->Name().startsWith(QLatin1String("mimc")))
        return;
    TdxMemData *menu = MenuTable();
    bool numeric = false;
    const double itemId = sender->Name().mid(4).toDouble(&numeric);
    // A row gone since the menu was built (the table reloaded) does nothing.
    if (!menu || !numeric || !menu->Locate(QStringLiteral("MAIN_MENU_ITEM_ID"), itemId))
        return;
    const int type = menu->FieldByName(u"Menu_Item_Type_ID").AsInteger();
    const QString value = menu->FieldByName(u"Main_Menu_Item_Value").AsString();
    const TField *contextField = menu->FindField(u"MAIN_MENU_ITEM_CONTEXT");
    const QString context = contextField ? contextField->AsString() : QString();

    switch (type) {
    case 1:
        if (ConfirmExit())
            TerminateApplication();
        break;
    case 3:
        RunBarrier(QStringLiteral("TfrmMain::MenuItemClick"), [&] {
            if (WindowsPanelManager && WindowsPanelManager->FindAndActivateForm(value, QString(), 0, false))
                return;
            if (!GetControlClassByName(value)) {
                UiPort().ShowMessage(QStringLiteral("Не обнаружен класс формы \"") + value
                                     + QStringLiteral("\".\nВызов формы невозможен."));
                return;
            }
            TItemDisabled disabled(sender);
            OpenFormByClass(value);
        });
        break;
    case 4:
    case 5:
        RunBarrier(QStringLiteral("TfrmMain::MenuItemClick"), [&] {
            TItemDisabled disabled(sender);
            TMinderHandle minder = NewMinder();
            if (contextField)
                minder->SetContextText(context);
            bool ok = false;
            const double tableId = value.trimmed().toDouble(&ok);
            if (!ok)
                throw std::runtime_error(("\"" + value + QString::fromUtf8("\" — неверный номер таблицы")).toStdString());
            TcxGridTableViewStyleSheet *styleSheet = FDataModule ? FDataModule->MainGridStyleScheet : nullptr;
            TFormColors *colors = FDataModule ? FDataModule->FormColors() : nullptr;
            if (type == 4) {
                minder->ShowDirectory(ListWindowArgs(tableId, pnlFrms, FDataModule));
            } else {
                TOpenTableArgs open;
                open.SelectorOption = true;
                open.TableID = tableId;
                open.Container = pnlFrms;
                open.DataModule = FDataModule;
                open.StyleSheet = styleSheet;
                open.FormColors = colors;
                open.KeepSavedRecord = true;
                minder->OpenTable(open);
            }
            HandOverToForm(std::move(minder));
        });
        break;
    case 6:
        RunBarrier(QStringLiteral("TfrmMain::MenuItemClick"), [&] {
            if (auto *item = dynamic_cast<TdxBarItem *>(sender))
                item->SetEnabled(false); // the rebuild replaces it
            ResetLocalCache();
        });
        break;
    case 7:
        RunBarrier(QStringLiteral("TfrmMain::MenuItemClick"), [&] {
            TItemDisabled disabled(sender);
            OpenPreparedReport();
        });
        break;
    default: // 0, 2 (sub-menus open their items) and unknown types
        break;
    }
}

void TfrmMain::OpenFormByClass(const QString &className)
{
    std::unique_ptr<TComponent> made(CreateControlByClass(GetControlClassByName(className), nullptr));
    auto *form = dynamic_cast<TForm *>(made.get());
    if (!form)
        throw std::runtime_error((QString::fromUtf8("Класс ") + className + QString::fromUtf8(" не является формой")).toStdString());
    made.release();
    form->SetParent(pnlFrms);
    form->SetBorderStyle(bsNone);
    AlignClient(form);
    // A designed form opens itself: it takes its place in the work panel and
    // loads what it shows (the menu designer its items). Placed here without
    // that, it stayed empty. One that does nothing on opening is placed here.
    if (auto *designed = dynamic_cast<TTableForm *>(form)) {
        designed->Execute();
        if (WindowsPanelManager->FindAndActivateForm(className, QString(), 0, false))
            return;
    }
    WindowsPanelManager->AddNewForm(form, true, {}, true, 0, AskingCloseFunction(*form), false, true);
}

void TfrmMain::ResetLocalCache()
{
    TClientStoreDirectories *store = TClientStoreDirectories::Instance();
    const QString folder = store ? store->DirectoriesDir() : DataSubFolder(QStringLiteral("Directories"));
    FullRemoveDir(folder, true, false, false);
    if (store && FDataModule) {
        store->GetDBDescription(*FDataModule);
        store->GetDirectories(*FDataModule, 0);
    }
    BuildMenu();
}

void TfrmMain::OpenPreparedReport()
{
    const QString fileName = UiPort().GetOpenFileName(QString(), QString(), QStringLiteral("Отчеты (*.fp3)"));
    if (fileName.isEmpty())
        return;
    if (TPreparedReportViewer viewer = PreparedReportViewer())
        viewer(fileName);
    else
        OpenDocument(fileName);
}

// ---- closing ----

void TfrmMain::FormClose(TComponent *, TCloseAction &action)
{
    action = caNone;
    if (!ConfirmExit())
        return;
    if (WindowsPanelManager && !WindowsPanelManager->CloseAllForms())
        return;
    // The entry point frees the window once the message loop has ended.
    action = caHide;
    TerminateApplication();
}

} // namespace vorn

#include "frmUser.h"

#include "ChangesTracer.h"
#include "ClientStoreConnectionManager.h"
#include "ClientStoreDynoforms.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "Grid.h"
#include "HookedForm.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "Minder.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ProgramWrites.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "TableInfo.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "WorkArea.h"
#include "dmMain.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace vorn {

namespace {

constexpr int DefaultConnectingType = 4;

// A lookup's value, or null when it holds none or one below 1.
std::optional<double> PositiveValue(const TcxLookupComboBox *lookup)
{
    const QVariant value = lookup->EditValue();
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 1)
        return std::nullopt;
    return number;
}

// An id with its shown text, both empty strings when there is no id.
void AddLink(TPacker &packet, const QString &idName, const QString &textName, std::optional<double> id,
             const QString &text)
{
    if (id) {
        packet.AddDouble(idName, *id);
        packet.AddString(textName, text);
    } else {
        packet.AddString(idName, QString());
        packet.AddString(textName, QString());
    }
}

void AddDate(TPacker &packet, const QString &name, const TcxDateEdit *edit)
{
    // An empty or unreadable date is NullDate, far below the zero date.
    const TDateTime date = edit->Date();
    if (date > 0)
        packet.AddDateTime(name, date);
}

void ReadRows(TPacker &search, TdxMemData &target)
{
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetTableData(search, target);
    if (!target.Active())
        target.Open();
}

} // namespace

TfrmUser::TfrmUser(TComponent *owner) : THookedForm(owner)
{
    SetName(QStringLiteral("frmUser"));
    SetCaption(QStringLiteral("Пользователь"));
    resize(720, 560);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    PlaceControls();

    Timer = new QTimer(this);
    Timer->setInterval(300);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    btnMySave->OnClick = [this](TComponent *sender) { btnMySaveClick(sender); };
    btnMyClose->OnClick = [this](TComponent *sender) { btnMyCloseClick(sender); };
    // The chooser drops down as the button goes down, as a menu does.
    connect(btnAddRole, &QPushButton::pressed, this, [this] { btnAddRoleMouseDown(btnAddRole); });
    btnDelRole->OnClick = [this](TComponent *sender) { btnDelRoleClick(sender); };
    btnAddLegalAddress->OnClick = [this](TComponent *sender) { btnAddLegalAddressClick(sender); };
    btnDelLegalAddress->OnClick = [this](TComponent *sender) { btnDelLegalAddressClick(sender); };
    grdRoles->OnExit = [this](TComponent *sender) { grdRolesExit(sender); };
    grdUsersLegalAddresss->OnExit = [this](TComponent *sender) { grdUsersLegalAddresssExit(sender); };
}

void TfrmUser::ExecuteWithKey(double key)
{
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmUser"), QString(), key, true)) {
        FDuplicate = true;
        Close();
        return;
    }
    FUserID = key;
    if (key == 0) {
        TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
        const TConnectionInformation *session = store ? store->GetSessionRecord() : nullptr;
        const double branch = session ? session->BranchID : 0;
        dleBRANCH_ID->SetEditValue(branch == 0 ? 1.0 : branch);
        dleCONNECTING_TYPE_ID->SetEditValue(DefaultConnectingType);
    }
    TMinder *minder = FindMinder();
    if (minder)
        minder->HookForm();

    QByteArray text;
    TPacker search(&text);
    search.AutoUpdate = false;
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("Users_Roles")));
    search.AddInteger(QStringLiteral("User_ID_Search_Type"), 0);
    search.AddInteger(QStringLiteral("User_ID_Search_Data_Type"), 6);
    search.AddDouble(QStringLiteral("User_ID_Search_Value"), key);
    ReadRows(search, *mdUserRoles);
    search.AddDouble(QStringLiteral("Search_In_Table_ID"),
                     GetTableIDByName(QStringLiteral("Users_Legal_Addresses")));
    ReadRows(search, *mdUserLegalAddresses);

    if (TChangesTracer *tracer = Tracer()) {
        tracer->AddDataSet(mdUserRoles, QStringLiteral("User_Role_ID"),
                           GetTableIDByName(QStringLiteral("Users_Roles")), 0, true);
        tracer->AddDataSet(mdUserLegalAddresses, QStringLiteral("User_Legal_Address_ID"),
                           GetTableIDByName(QStringLiteral("Users_Legal_Addresses")), 1, true);
        // The lists are traced from here on; what the opening read into
        // them is no change of the person's.
        tracer->StopTracing(false);
        tracer->StartTracing(nullptr, tracer->RecordID());
    }
    // The card answers its closing itself (asking when something changed),
    // so it takes the bar's entry the hooking made, as one that may close.
    if (WindowsPanelManager) {
        WindowsPanelManager->RemoveForm(this);
        WindowsPanelManager->AddNewForm(this, true, {}, true, key, AskingCloseFunction(*this), false, true);
    }
    // The stored password (a hash at best) never shows, and emptying the
    // box is no change of the person's; nor is showing the client's name,
    // which the user's row does not hold, in place of its key.
    {
        const TProgramWrites shown(Tracer());
        ShowClientName();
        edtPASSWORD->SetText(QString());
        edtPASSWORD->Properties()->SetCharCase(ecNormal);
    }
    edtDISTINGUISHED_NAME->SetFocus();
}

void TfrmUser::ShowClientName()
{
    const TMinder *minder = FindMinder();
    const double client = minder ? minder->GetButtonEditKey(bdtCLIENT_ID) : 0;
    if (client == 0)
        return;
    const TFldInfo *field =
        GetFieldInfoByName(QStringLiteral("CLIENT_ID"), GetTableIDByName(QStringLiteral("Users")));
    const double clients = field ? GetLinkedTableID(field->Table_Field_ID) : 0;
    // Never the key as the name: a record that cannot be read shows none.
    bdtCLIENT_ID->SetText(
        clients > 0
            ? TSowerReaper(dmMain, nullptr).GetLinkedRecordText(clients, GetPrimaryKeyField(clients), client)
            : QString());
}

QString UserCheckText(TUserCheck check)
{
    switch (check) {
    case TUserCheck::None:
        break;
    case TUserCheck::Name:
        return QStringLiteral(
            "Не заполнено поле «Имя пользователя»: по этому имени пользователь входит в систему.");
    case TUserCheck::Branch:
        return QStringLiteral("Не выбран филиал пользователя (поле «Филиал»).");
    case TUserCheck::NewWithoutPassword:
        return QStringLiteral("Новому пользователю нужен пароль: заполните поля «Пароль» и «Подтверждение».");
    case TUserCheck::ConfirmationDiffers:
        return QStringLiteral(
            "Пароль и подтверждение не совпадают: введите пароль в поле «Подтверждение» еще раз.");
    case TUserCheck::SecrecyStamp:
        return QStringLiteral("Не выбран гриф секретности пользователя (поле «Гриф секретности»).");
    }
    return {};
}

TUserCheck TfrmUser::FirstFailedCheck() const
{
    if (edtDISTINGUISHED_NAME->Text().trimmed().isEmpty())
        return TUserCheck::Name;
    const QVariant branch = dleBRANCH_ID->EditValue();
    if (!branch.isValid() || branch.isNull() || branch.toDouble() == 0)
        return TUserCheck::Branch;
    if (FUserID == 0 && edtPASSWORD->Text().isEmpty())
        return TUserCheck::NewWithoutPassword;
    if (!edtPASSWORD->Text().isEmpty() && edtConfirmPassword->Text() != edtPASSWORD->Text())
        return TUserCheck::ConfirmationDiffers;
    if (dleSECRECY_STAMP_ID->Visible() && !PositiveValue(dleSECRECY_STAMP_ID))
        return TUserCheck::SecrecyStamp;
    return TUserCheck::None;
}

void TfrmUser::PutUserToPacket(TPacker &packet) const
{
    packet.AddDouble(QStringLiteral("Set_In_Table_ID"), GetTableIDByName(QStringLiteral("Users")));
    packet.AddDouble(QStringLiteral("User_ID"), FUserID);
    packet.AddString(QStringLiteral("Distinguished_Name"), edtDISTINGUISHED_NAME->Text());
    // The person's full name is a column of the user's row like the others:
    // a card that shows it saves it, or an edited name would be lost.
    packet.AddString(QStringLiteral("User_Name"), edtUSER_NAME->Text());
    AddLink(packet, QStringLiteral("Branch_ID"), QStringLiteral("Branch"), PositiveValue(dleBRANCH_ID),
            dleBRANCH_ID->Text());
    AddLink(packet, QStringLiteral("SYSTEM_DELIMITER_ID"), QStringLiteral("SYSTEM_DELIMITER"),
            PositiveValue(dleSYSTEM_DELIMITER_ID), dleSYSTEM_DELIMITER_ID->Text());
    const TMinder *minder = FindMinder();
    const double client = minder ? minder->GetButtonEditKey(bdtCLIENT_ID) : 0;
    AddLink(packet, QStringLiteral("Client_ID"), QStringLiteral("Client"),
            client != 0 ? std::optional<double>(client) : std::nullopt, bdtCLIENT_ID->Text());
    // A connection type is always sent as a number; an empty box sends 0,
    // which the server refuses rather than guessing one.
    const QVariant connecting = dleCONNECTING_TYPE_ID->EditValue();
    packet.AddDouble(QStringLiteral("Connecting_Type_ID"),
                     connecting.isValid() && !connecting.isNull() ? connecting.toDouble() : 0);
    packet.AddString(QStringLiteral("Connecting_Type"), dleCONNECTING_TYPE_ID->Text());
    AddLink(packet, QStringLiteral("Secrecy_Stamp_ID"), QStringLiteral("Secrecy_Stamp"),
            PositiveValue(dleSECRECY_STAMP_ID), dleSECRECY_STAMP_ID->Text());
    packet.AddInteger(QStringLiteral("Active_Bool"), chkACTIVE_BOOL->Checked() ? 1 : 0);
    AddDate(packet, QStringLiteral("ACTIVATE_AT"), datACTIVATE_AT);
    AddDate(packet, QStringLiteral("DEACTIVATE_AT"), datDEACTIVATE_AT);
}

std::vector<std::pair<QString, QString>> TfrmUser::UnsavedTexts() const
{
    return {{QStringLiteral("DISTINGUISHED_NAME"), edtDISTINGUISHED_NAME->Text()},
            {QStringLiteral("USER_NAME"), edtUSER_NAME->Text()}};
}

void TfrmUser::btnMySaveClick(TComponent *)
{
    if (Save())
        Close();
}

bool TfrmUser::Save()
{
    // A date or a name still being typed goes with the save, however it
    // was asked for.
    if (!TakeTypedValues(this))
        return false;
    const TUserCheck failed = FirstFailedCheck();
    TControl *box = nullptr;
    switch (failed) {
    case TUserCheck::None:
        break;
    case TUserCheck::Name:
        box = edtDISTINGUISHED_NAME;
        break;
    case TUserCheck::Branch:
        box = dleBRANCH_ID;
        break;
    case TUserCheck::NewWithoutPassword:
        box = edtPASSWORD;
        break;
    case TUserCheck::ConfirmationDiffers:
        edtConfirmPassword->SetText(QString());
        box = edtConfirmPassword;
        break;
    case TUserCheck::SecrecyStamp:
        box = dleSECRECY_STAMP_ID;
        break;
    }
    if (box) {
        // A beep and a jump of the focus alone leave the person guessing why
        // nothing was saved: the box says it. The focus goes first, so that
        // it is back in the box once the message is closed.
        box->SetFocus();
        UiPort().Beep();
        UiPort().MessageBox(UserCheckText(failed), QStringLiteral("Пользователь не сохранен"),
                            MB_OK | MB_ICONWARNING);
        return false;
    }
    QByteArray text;
    TPacker packet(&text);
    PutUserToPacket(packet);
    if (TChangesTracer *tracer = Tracer();
        tracer && !tracer->PutChangesToPacket(packet, nullptr, false, cpmOnlyChangedRows))
        return false;
    QByteArray request = text;
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store || !store->SetTableRecords(text, false))
        return false;
    TPacker kept(&request);
    if (FUserID == 0) {
        TPacker reply(&text);
        FUserID = reply.GetDouble(QStringLiteral("ID"));
        kept.AddDouble(QStringLiteral("User_ID"), FUserID);
    }
    const QString password = edtPASSWORD->Text();
    if (!password.isEmpty()) {
        TClientStoreConnectionManager *manager = TClientStoreConnectionManager::Instance();
        if (!manager)
            return false;
        const QString name = edtDISTINGUISHED_NAME->Text();
        std::optional<QString> current;
        // Changing one's own password takes the current one, which the store
        // does not keep past the logon: the person types it here.
        if (manager->IsSessionUser(name)) {
            QString typed;
            if (!UiPort().InputQuery(QStringLiteral("Смена пароля"), QStringLiteral("Текущий пароль"), typed,
                                     TInputEcho::Masked))
                return false;
            current = typed;
        }
        if (!manager->SetUserPassword(FUserID, name, password, current))
            return false;
    }
    TMinder *minder = FindMinder();
    if (minder && minder->ParentDataSet())
        PacketToRecord(*minder->ParentDataSet(), QStringLiteral("User_ID"), kept);
    RestartTracing();
    return true;
}

std::vector<const TdxMemData *> TfrmUser::TracedLists() const
{
    // An address the address form handed over is in the card only: closing
    // without a word would lose it as surely as a role.
    return {mdUserRoles, mdUserLegalAddresses};
}

void TfrmUser::FormClose(TComponent *, TCloseAction &action)
{
    action = caFree;
    if (FDuplicate)
        return;
    if (!IsChanged()) {
        RestartTracing();
        return;
    }
    const int answer = MessageUtils()
                           ? MessageUtils()->ShowMessageBox(MB_YESNOCANCEL | MB_ICONQUESTION, -101, -1)
                           : UiPort().MessageBox(QString(), QString(), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO) {
        RestartTracing();
        return;
    }
    // Yes saves now, so that the program's end waits for the answer too, and
    // closes when the save went through; a failed save keeps the card with
    // what was typed.
    action = answer == IDYES && Save() ? caFree : caNone;
}

void TfrmUser::btnMyCloseClick(TComponent *)
{
    Close();
}

void TfrmUser::keyPressEvent(QKeyEvent *event)
{
    // The card's buttons have names of their own, which the record forms'
    // keys (Ctrl+S saves, Ctrl+F4 closes) do not find: the card answers
    // them itself, as its buttons do.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        if (event->key() == Qt::Key_F4) {
            btnMyClose->Click();
            return;
        }
        if (event->key() == Qt::Key_S && btnMySave->Visible()) {
            btnMySave->Click();
            return;
        }
    }
    THookedForm::keyPressEvent(event);
}

void TfrmUser::TimerTimer()
{
    if (!btnMySave->Visible())
        return;
    const auto follow = [](TPanel *tools, TcxGrid *grid) {
        const bool over = grid->Widget()->rect().contains(grid->Widget()->mapFromGlobal(QCursor::pos()))
                          || tools->Widget()->underMouse();
        if (tools->Visible() != over)
            tools->SetVisible(over);
    };
    follow(pnlRolesTools, grdRoles);
    follow(pnlUsersLegalAddresssTools, grdUsersLegalAddresss);
}

bool TfrmUser::AddRole(double roleId)
{
    if (mdUserRoles->Locate(QStringLiteral("Role_ID"), roleId)) {
        // A beep alone says nothing on a machine without sound: the person
        // is told which role it is.
        UiPort().Beep();
        const QVariant role = dsRoles->DataSet()
                                  ? dsRoles->DataSet()->Lookup(QStringLiteral("Role_ID"), roleId, QStringLiteral("Role"))
                                  : QVariant();
        UiPort().MessageBox(QStringLiteral("Роль «%1» у пользователя уже есть.").arg(role.toString()),
                            QStringLiteral("Роль не добавлена"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    mdUserRoles->Append();
    mdUserRoles->FieldByName(u"Role_ID").SetAsFloat(roleId);
    mdUserRoles->FieldByName(u"User_ID").SetAsFloat(FUserID);
    mdUserRoles->Post();
    return true;
}

void TfrmUser::btnAddRoleMouseDown(TComponent *)
{
    TdxMemData *roles = dsRoles->DataSet();
    if (!roles)
        return;
    // The chooser lives on its own: it closes when it loses the focus and is
    // freed on closing.
    auto *chooser = new TForm(nullptr);
    try {
        chooser->SetName(QStringLiteral("frmRoleChooser"));
        chooser->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        // The chooser takes the mouse while the button is down: the button
        // never sees its release, so it comes up when the chooser goes.
        connect(chooser, &QObject::destroyed, btnAddRole, [button = btnAddRole] { button->setDown(false); });
        auto *chooserLayout = new QVBoxLayout(chooser);
        chooserLayout->setContentsMargins(0, 0, 0, 0);
        auto *grid = new TcxGrid(chooser);
        grid->SetName(QStringLiteral("grdChooser"));
        grid->SetParent(chooser);
        auto *view = grid->CreateView<TcxGridDBBandedTableView>();
        view->SetName(QStringLiteral("ChooserView"));
        view->DataController().SetDataSource(dsRoles);
        view->OptionsView.GroupByBox = false;
        // A list to pick from: nothing in it is edited, a pick is a whole
        // row, and its few rows need no filter.
        view->OptionsData.Editing = false;
        view->OptionsData.Inserting = false;
        view->OptionsData.Deleting = false;
        view->OptionsSelection.CellSelect = false;
        view->OptionsCustomize.ColumnFiltering = false;
        view->Styles.StyleSheet = dmMain ? dmMain->MainGridStyleScheet : nullptr;
        view->Bands.Add();
        grid->Levels()->Add()->SetGridView(view);
        TcxGridDBColumn *column = view->CreateColumn();
        column->SetFieldName(QStringLiteral("Role"));
        column->SetCaption(roles->FieldByName(u"Role").DisplayLabel());
        column->SetWidth(pnlRoles->Widget()->width());
        grid->Widget()->setFixedSize(pnlRoles->Widget()->width(), 70);
        chooserLayout->addWidget(grid->Widget());
        const QPointer<TForm> guard(chooser);
        // Closing the chooser gives the focus back to the card's roles.
        const auto leave = [this, guard] {
            if (guard)
                guard->close();
            grdRoles->SetFocus();
        };
        const auto take = [this, roles, leave] {
            if (AddRole(roles->FieldByName(u"Role_ID").AsFloat()))
                leave();
        };
        view->OnDblClick = [take](TComponent *) { take(); };
        // The grid's key handlers get the Windows key codes, not Qt's.
        view->OnKeyDown = [take, leave](TComponent *, std::uint16_t &key, TShiftState) {
            if (key == VK_ESCAPE)
                leave();
            else if (key == VK_RETURN)
                take();
            else
                return;
            key = 0;
        };
        // Under the button where the screen has room, else over it: a
        // chooser the screen cuts off can only be worked blind.
        QWidget *button = btnAddRole->Widget();
        const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QScreen *screen = button->screen() ? button->screen() : QGuiApplication::primaryScreen();
        chooser->adjustSize();
        chooser->setGeometry(screen ? DropDownWithinWorkArea(chooser->size(), anchor, screen->availableGeometry())
                                    : QRect(anchor.bottomLeft() + QPoint(0, 1), chooser->size()));
        chooser->show();
        chooser->raise();
        // The keys go to the rows, so the roles can be chosen without a mouse.
        grid->SetFocus();
    } catch (...) {
        delete chooser;
        throw;
    }
}

void TfrmUser::DeleteCurrentRow(TdxMemData *rows)
{
    if (rows->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    const int answer =
        MessageUtils()
            ? MessageUtils()->ShowMessageBox(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, -109, -1)
            : UiPort().MessageBox(QString(), QString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES)
        rows->Delete();
}

void TfrmUser::btnDelRoleClick(TComponent *)
{
    DeleteCurrentRow(mdUserRoles);
}

void TfrmUser::btnDelLegalAddressClick(TComponent *)
{
    DeleteCurrentRow(mdUserLegalAddresses);
}

void TfrmUser::btnAddLegalAddressClick(TComponent *)
{
    TMinderHandle minder = NewMinder();
    minder->AddManualParameter(QStringLiteral("User_ID"), 6, FUserID);
    const QStringList hidden{QStringLiteral("USER_ID")};
    const QStringList readOnly;
    TOpenTableArgs open;
    open.TableName = QStringLiteral("Users_Legal_Addresses");
    open.TableID = GetTableIDByName(open.TableName);
    open.RecordKey = 0;
    open.Container = dynamic_cast<TControl *>(Parent());
    open.DataModule = dmMain;
    open.StyleSheet = dmMain ? dmMain->MainGridStyleScheet : nullptr;
    open.FormColors = dmMain ? dmMain->FormColors() : nullptr;
    open.HiddenFields = &hidden;
    open.ReadOnlyFields = &readOnly;
    open.ParentDataSet = mdUserLegalAddresses;
    open.ChildRecordMode = true;
    minder->OpenTable(open);
}

void TfrmUser::PostPending(TcxGridDBBandedTableView *, TdxMemData *rows)
{
    if (rows->State() == dsEdit || rows->State() == dsInsert)
        rows->Post();
}

void TfrmUser::grdRolesExit(TComponent *)
{
    PostPending(RolesView, mdUserRoles);
}

void TfrmUser::grdUsersLegalAddresssExit(TComponent *)
{
    PostPending(UsersLegalAddresssView, mdUserLegalAddresses);
}

} // namespace vorn

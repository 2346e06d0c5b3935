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
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace vorn {

namespace {

constexpr int DefaultConnectingType = 4;

TButton *MakeButton(TfrmUser *form, TControl *parent, const QString &name, const QString &caption,
                    const QString &hint)
{
    auto *button = MakeControl<TButton>(form, parent, name);
    button->SetCaption(caption);
    button->SetHint(hint);
    return button;
}

TcxLookupComboBox *MakeLookup(TfrmUser *form, TControl *parent, const QString &name, TDataSource *list,
                              const QString &keyField, const QString &listField)
{
    auto *lookup = MakeControl<TcxLookupComboBox>(form, parent, name);
    if (list) {
        lookup->Properties()->SetListSource(list);
        lookup->Properties()->SetKeyFieldNames(keyField);
        lookup->Properties()->SetListFieldNames(listField);
    }
    return lookup;
}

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

TcxGridDBBandedTableView *MakeGrid(TfrmUser *form, TControl *parent, TcxGrid *&grid, const QString &gridName,
                                   const QString &viewName, TDataSource *source, const QString &band)
{
    grid = MakeControl<TcxGrid>(form, parent, gridName);
    auto *view = grid->CreateView<TcxGridDBBandedTableView>();
    view->SetName(viewName);
    view->DataController().SetDataSource(source);
    view->OptionsView.GroupByBox = false;
    view->Bands.Add()->SetCaption(band);
    grid->Levels()->Add()->SetGridView(view);
    return view;
}

} // namespace

TfrmUser::TfrmUser(TComponent *owner) : TTableForm(owner)
{
    SetName(QStringLiteral("frmUser"));
    SetCaption(QStringLiteral("Пользователь"));
    resize(720, 560);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    mdUserRoles = new TdxMemData(this);
    mdUserRoles->SetName(QStringLiteral("mdUserRoles"));
    mdUserRoles->CreateField(QStringLiteral("User_Role_ID"), ftFloat, 0);
    mdUserRoles->CreateField(QStringLiteral("Role_ID"), ftFloat, 0);
    mdUserRoles->CreateField(QStringLiteral("User_ID"), ftFloat, 0);
    mdUserRoles->Open();
    mdUserLegalAddresses = new TdxMemData(this);
    mdUserLegalAddresses->SetName(QStringLiteral("mdUserLegalAddresses"));
    mdUserLegalAddresses->CreateField(QStringLiteral("User_Legal_Address_ID"), ftFloat, 0);
    mdUserLegalAddresses->CreateField(QStringLiteral("User_Legal_Address"), ftWideString, 100);
    mdUserLegalAddresses->CreateField(QStringLiteral("User_ID"), ftFloat, 0);
    mdUserLegalAddresses->Open();
    auto *dsUserRoles = MakeDataSource(this, QStringLiteral("dsUserRoles"), mdUserRoles);
    auto *dsUserLegalAddresses =
        MakeDataSource(this, QStringLiteral("dsUserLegalAddresses"), mdUserLegalAddresses);
    dsRoles = MakeDataSource(this, QStringLiteral("dsRoles"), MainBook("mddirROLES"));
    dsSystemDelimiter =
        MakeDataSource(this, QStringLiteral("dsSystemDelimiter"), MainBook("mddirSYSTEM_DELIMITER"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *tools = MakeControl<TPanel>(this, this, QStringLiteral("pnlTools"));
    auto *toolsLayout = new QHBoxLayout(tools);
    toolsLayout->setContentsMargins(4, 2, 4, 2);
    btnMySave = MakeControl<TSpeedButton>(this, tools, QStringLiteral("btnMySave"));
    btnMySave->SetCaption(QStringLiteral("Сохранить"));
    btnMySave->SetHint(QStringLiteral("Сохранить"));
    toolsLayout->addWidget(btnMySave);
    toolsLayout->addStretch();
    btnMyClose = MakeControl<TSpeedButton>(this, tools, QStringLiteral("btnMyClose"));
    btnMyClose->SetCaption(QStringLiteral("Закрыть"));
    btnMyClose->SetHint(QStringLiteral("Закрыть"));
    toolsLayout->addWidget(btnMyClose);
    layout->addWidget(tools);

    auto *row = MakeControl<TPanel>(this, this, QStringLiteral("pnlUser"));
    auto *rowLayout = new QGridLayout(row);
    rowLayout->setContentsMargins(8, 4, 8, 4);
    int line = 0;
    const auto place = [&](const QString &labelName, const QString &caption, TControl *control, int column) {
        auto *label = MakeControl<TLabel>(this, row, labelName);
        label->SetCaption(caption);
        rowLayout->addWidget(label, line, column * 2);
        rowLayout->addWidget(control->Widget(), line, column * 2 + 1);
        if (column == 1)
            ++line;
    };
    edtDISTINGUISHED_NAME = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtDISTINGUISHED_NAME"));
    place(QStringLiteral("lDistinguishedName"), QStringLiteral("Имя пользователя"), edtDISTINGUISHED_NAME, 0);
    dleBRANCH_ID = MakeLookup(this, row, QStringLiteral("dleBRANCH_ID"), nullptr, {}, {});
    place(QStringLiteral("lBranch"), QStringLiteral("Филиал"), dleBRANCH_ID, 1);
    edtPASSWORD = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtPASSWORD"));
    edtPASSWORD->Properties()->SetEchoMode(eemPassword);
    place(QStringLiteral("lPassword"), QStringLiteral("Пароль"), edtPASSWORD, 0);
    edtConfirmPassword = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtConfirmPassword"));
    edtConfirmPassword->Properties()->SetEchoMode(eemPassword);
    place(QStringLiteral("lConfirmPassword"), QStringLiteral("Подтверждение"), edtConfirmPassword, 1);
    bdtCLIENT_ID = MakeControl<TcxButtonEdit>(this, row, QStringLiteral("bdtCLIENT_ID"));
    place(QStringLiteral("lClient"), QStringLiteral("Клиент"), bdtCLIENT_ID, 0);
    dleSYSTEM_DELIMITER_ID = MakeLookup(this, row, QStringLiteral("dleSYSTEM_DELIMITER_ID"), dsSystemDelimiter,
                                        QStringLiteral("System_Delimiter_ID"), QStringLiteral("System_Delimiter"));
    place(QStringLiteral("lSystemDelimiter"), QStringLiteral("Разделитель учета"), dleSYSTEM_DELIMITER_ID, 1);
    dleCONNECTING_TYPE_ID = MakeLookup(this, row, QStringLiteral("dleCONNECTING_TYPE_ID"), nullptr, {}, {});
    place(QStringLiteral("lConnectingType"), QStringLiteral("Соединение"), dleCONNECTING_TYPE_ID, 0);
    dleSECRECY_STAMP_ID = MakeLookup(this, row, QStringLiteral("dleSECRECY_STAMP_ID"), nullptr, {}, {});
    place(QStringLiteral("lSecrecyStamp"), QStringLiteral("Гриф секретности"), dleSECRECY_STAMP_ID, 1);
    datACTIVATE_AT = MakeControl<TcxDateEdit>(this, row, QStringLiteral("datACTIVATE_AT"));
    place(QStringLiteral("lActivateAt"), QStringLiteral("Активизировать"), datACTIVATE_AT, 0);
    datDEACTIVATE_AT = MakeControl<TcxDateEdit>(this, row, QStringLiteral("datDEACTIVATE_AT"));
    place(QStringLiteral("lDeactivateAt"), QStringLiteral("Деактивировать"), datDEACTIVATE_AT, 1);
    chkACTIVE_BOOL = MakeControl<TcxCheckBox>(this, row, QStringLiteral("chkACTIVE_BOOL"));
    chkACTIVE_BOOL->SetCaption(QStringLiteral("Активен"));
    chkACTIVE_BOOL->SetChecked(true);
    rowLayout->addWidget(chkACTIVE_BOOL, line, 1);
    rowLayout->setColumnStretch(1, 1);
    rowLayout->setColumnStretch(3, 1);
    layout->addWidget(row);

    // The two lists side by side, each with the buttons that show while the
    // mouse is over it.
    auto *lists = MakeControl<TPanel>(this, this, QStringLiteral("pnlLists"));
    auto *listsLayout = new QHBoxLayout(lists);
    listsLayout->setContentsMargins(8, 4, 8, 8);
    pnlRoles = MakeControl<TPanel>(this, lists, QStringLiteral("pnlRoles"));
    auto *rolesLayout = new QVBoxLayout(pnlRoles);
    rolesLayout->setContentsMargins(0, 0, 0, 0);
    pnlRolesTools = MakeControl<TPanel>(this, pnlRoles, QStringLiteral("pnlRolesTools"));
    auto *rolesTools = new QHBoxLayout(pnlRolesTools);
    rolesTools->setContentsMargins(0, 0, 0, 0);
    btnAddRole = MakeButton(this, pnlRolesTools, QStringLiteral("btnAddRole"), QStringLiteral("Добавить"),
                            QStringLiteral("Добавить роль"));
    btnDelRole = MakeButton(this, pnlRolesTools, QStringLiteral("btnDelRole"), QStringLiteral("Удалить"),
                            QStringLiteral("Удалить роль"));
    rolesTools->addWidget(btnAddRole);
    rolesTools->addWidget(btnDelRole);
    rolesTools->addStretch();
    RolesView = MakeGrid(this, pnlRoles, grdRoles, QStringLiteral("grdRoles"), QStringLiteral("RolesView"),
                         dsUserRoles, QStringLiteral("Роли пользователя"));
    RolesView->OptionsView.Header = false;
    TcxGridDBColumn *role = RolesView->CreateColumn();
    role->SetFieldName(QStringLiteral("Role_ID"));
    role->SetWidth(300);
    auto *roleList = role->SetPropertiesClass<TcxLookupComboBoxProperties>();
    roleList->SetListSource(dsRoles);
    roleList->SetKeyFieldNames(QStringLiteral("Role_ID"));
    roleList->SetListFieldNames(QStringLiteral("Role"));
    rolesLayout->addWidget(grdRoles, 1);
    rolesLayout->addWidget(pnlRolesTools);
    listsLayout->addWidget(pnlRoles, 1);

    auto *addresses = MakeControl<TPanel>(this, lists, QStringLiteral("pnlUsersLegalAddresss"));
    auto *addressesLayout = new QVBoxLayout(addresses);
    addressesLayout->setContentsMargins(0, 0, 0, 0);
    pnlUsersLegalAddresssTools =
        MakeControl<TPanel>(this, addresses, QStringLiteral("pnlUsersLegalAddresssTools"));
    auto *addressTools = new QHBoxLayout(pnlUsersLegalAddresssTools);
    addressTools->setContentsMargins(0, 0, 0, 0);
    btnAddLegalAddress = MakeButton(this, pnlUsersLegalAddresssTools, QStringLiteral("btnAddLegalAddress"),
                                    QStringLiteral("Добавить"), QStringLiteral("Добавить адрес"));
    btnDelLegalAddress = MakeButton(this, pnlUsersLegalAddresssTools, QStringLiteral("btnDelLegalAddress"),
                                    QStringLiteral("Удалить"), QStringLiteral("Удалить адрес"));
    addressTools->addWidget(btnAddLegalAddress);
    addressTools->addWidget(btnDelLegalAddress);
    addressTools->addStretch();
    UsersLegalAddresssView = MakeGrid(this, addresses, grdUsersLegalAddresss, QStringLiteral("grdUsersLegalAddresss"),
                                      QStringLiteral("UsersLegalAddresssView"), dsUserLegalAddresses,
                                      QStringLiteral("Разрешенные адреса пользователя"));
    TcxGridDBColumn *address = UsersLegalAddresssView->CreateColumn();
    address->SetFieldName(QStringLiteral("User_Legal_Address"));
    address->SetCaption(QStringLiteral("Адрес"));
    address->SetWidth(300);
    addressesLayout->addWidget(grdUsersLegalAddresss, 1);
    addressesLayout->addWidget(pnlUsersLegalAddresssTools);
    listsLayout->addWidget(addresses, 1);
    layout->addWidget(lists, 1);

    Timer = new QTimer(this);
    Timer->setInterval(300);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    btnMySave->OnClick = [this](TComponent *sender) { btnMySaveClick(sender); };
    btnMyClose->OnClick = [this](TComponent *sender) { btnMyCloseClick(sender); };
    btnAddRole->OnClick = [this](TComponent *sender) { btnAddRoleMouseDown(sender); };
    btnDelRole->OnClick = [this](TComponent *sender) { btnDelRoleClick(sender); };
    btnAddLegalAddress->OnClick = [this](TComponent *sender) { btnAddLegalAddressClick(sender); };
    btnDelLegalAddress->OnClick = [this](TComponent *sender) { btnDelLegalAddressClick(sender); };
    grdRoles->OnExit = [this](TComponent *sender) { grdRolesExit(sender); };
    grdUsersLegalAddresss->OnExit = [this](TComponent *sender) { grdUsersLegalAddresssExit(sender); };
}

TMinder *TfrmUser::FindMinder() const
{
    return HookedMinder(*this);
}

TChangesTracer *TfrmUser::Tracer() const
{
    return HookedTracer(*this);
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
        WindowsPanelManager->AddNewForm(this, true, {}, true, key, {}, false, true);
    }
    // The stored password (a hash at best) never shows, and emptying the
    // box is no change of the person's.
    TChangesTracer *tracer = Tracer();
    if (tracer)
        tracer->SuspendMarking();
    edtPASSWORD->SetText(QString());
    edtPASSWORD->Properties()->SetCharCase(ecNormal);
    if (tracer)
        tracer->ResumeMarking();
    edtDISTINGUISHED_NAME->SetFocus();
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

void TfrmUser::btnMySaveClick(TComponent *)
{
    if (Save())
        Close();
}

bool TfrmUser::Save()
{
    switch (FirstFailedCheck()) {
    case TUserCheck::None:
        break;
    case TUserCheck::Name:
        edtDISTINGUISHED_NAME->SetFocus();
        UiPort().Beep();
        return false;
    case TUserCheck::Branch:
        dleBRANCH_ID->SetFocus();
        UiPort().Beep();
        return false;
    case TUserCheck::NewWithoutPassword:
        edtPASSWORD->SetFocus();
        UiPort().Beep();
        return false;
    case TUserCheck::ConfirmationDiffers:
        edtConfirmPassword->SetText(QString());
        edtConfirmPassword->SetFocus();
        UiPort().Beep();
        return false;
    case TUserCheck::SecrecyStamp:
        dleSECRECY_STAMP_ID->SetFocus();
        UiPort().Beep();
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

void TfrmUser::RestartTracing()
{
    RestartHookedTracing(*this);
}

bool TfrmUser::IsChanged() const
{
    const TChangesTracer *tracer = Tracer();
    if (!tracer)
        return false;
    if (AnyEditorChanged(*this, *tracer))
        return true;
    // Only the roles count: an address alone is not worth the question.
    return tracer->IsDataSetChanged(mdUserRoles);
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
    // Yes saves (and closes when the save went through); a failed save keeps
    // the card with what was typed.
    action = caNone;
    if (answer == IDYES) {
        QPointer<TfrmUser> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->btnMySave->Click();
        });
    }
}

void TfrmUser::btnMyCloseClick(TComponent *)
{
    Close();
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
        UiPort().Beep();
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
        auto *chooserLayout = new QVBoxLayout(chooser);
        chooserLayout->setContentsMargins(0, 0, 0, 0);
        auto *grid = new TcxGrid(chooser);
        grid->SetName(QStringLiteral("grdChooser"));
        grid->SetParent(chooser);
        auto *view = grid->CreateView<TcxGridDBBandedTableView>();
        view->SetName(QStringLiteral("ChooserView"));
        view->DataController().SetDataSource(dsRoles);
        view->OptionsView.GroupByBox = false;
        view->Bands.Add();
        grid->Levels()->Add()->SetGridView(view);
        TcxGridDBColumn *column = view->CreateColumn();
        column->SetFieldName(QStringLiteral("Role"));
        column->SetCaption(roles->FieldByName(u"Role").DisplayLabel());
        column->SetWidth(pnlRoles->Widget()->width());
        grid->Widget()->setFixedSize(pnlRoles->Widget()->width(), 70);
        chooserLayout->addWidget(grid->Widget());
        const QPointer<TForm> guard(chooser);
        const auto take = [this, roles, guard] {
            const double role = roles->FieldByName(u"Role_ID").AsFloat();
            if (AddRole(role) && guard)
                guard->close();
        };
        view->OnDblClick = [take](TComponent *) { take(); };
        view->OnKeyDown = [take, guard](TComponent *, std::uint16_t &key, TShiftState) {
            if (key == Qt::Key_Escape && guard)
                guard->close();
            else if (key == Qt::Key_Return || key == Qt::Key_Enter)
                take();
        };
        chooser->move(btnAddRole->Widget()->mapToGlobal(QPoint(0, btnAddRole->Widget()->height())));
        chooser->show();
        chooser->raise();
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
    const int answer = MessageUtils() ? MessageUtils()->ShowMessageBox(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                                                       -109, -1)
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

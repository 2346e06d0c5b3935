// The user card's lists and controls and their places; what they do is frmUser.cpp's.
#include "frmUser.h"

#include "CxEditors.h"
#include "DataSource.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "StdControls.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Makes a lookup editor owned by the form and ties it to a list only when a source is given. With
// a null list both field names go unused, which is why such callers pass {} for them; of the four
// lookups on the card only the delimiter is given its list here.
TcxLookupComboBox *MakeLookup(TfrmUser *form, TControl *parent, const QString &name, TDataSource *list,
                              const QString &keyField, const QString &listField)
{
    auto *lookup = MakeControl<TcxLookupComboBox>(form, parent, name);
    if (list)
        SetLookupList(lookup->Properties(), list, keyField, listField);
    return lookup;
}

} // namespace

// Builds from the data outwards: the row sets first, then the sources over them, then the editors
// and grids that take those sources. The control pointers have no initialiser in the header, so
// nothing may touch them before this has run. It must run once per card, because each call creates
// a whole new set of data sets and controls.
void TfrmUser::PlaceControls()
{
    // The fields are created before Open, so the set is opened with its structure complete. A row
    // carries only keys; the role's name is not stored and comes from the roles book when the grid
    // draws it.
    mdUserRoles = MakeMemData(this, QStringLiteral("mdUserRoles"));
    mdUserRoles->CreateField(QStringLiteral("User_Role_ID"), ftFloat, 0);
    mdUserRoles->CreateField(QStringLiteral("Role_ID"), ftFloat, 0);
    mdUserRoles->CreateField(QStringLiteral("User_ID"), ftFloat, 0);
    mdUserRoles->Open();
    mdUserLegalAddresses = MakeMemData(this, QStringLiteral("mdUserLegalAddresses"));
    mdUserLegalAddresses->CreateField(QStringLiteral("User_Legal_Address_ID"), ftFloat, 0);
    // The address is kept as text in the row itself, so this field needs a size where the number
    // fields pass 0.
    mdUserLegalAddresses->CreateField(QStringLiteral("User_Legal_Address"), ftWideString, 100);
    mdUserLegalAddresses->CreateField(QStringLiteral("User_ID"), ftFloat, 0);
    mdUserLegalAddresses->Open();
    auto *dsUserRoles = MakeDataSource(this, QStringLiteral("dsUserRoles"), mdUserRoles);
    auto *dsUserLegalAddresses =
        MakeDataSource(this, QStringLiteral("dsUserLegalAddresses"), mdUserLegalAddresses);
    // These two sources stand over the main module's reference books, not over sets made by this
    // card. They are kept as members, while the two sources above are needed only for wiring the
    // grids below.
    dsRoles = MakeDataSource(this, QStringLiteral("dsRoles"), MainBook("mddirROLES"));
    dsSystemDelimiter =
        MakeDataSource(this, QStringLiteral("dsSystemDelimiter"), MainBook("mddirSYSTEM_DELIMITER"));

    // Stacks the card from top to bottom in the order of the addWidget calls: the tool bar, the
    // user's boxes, the two lists.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    TPanel *tools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnMySave = MakeTool(this, tools, QStringLiteral("btnMySave"), QStringLiteral("Сохранить"));
    AddToolsStretch(tools);
    btnMyClose = MakeTool(this, tools, QStringLiteral("btnMyClose"), QStringLiteral("Закрыть"));
    layout->addWidget(tools);

    auto *row = MakeControl<TPanel>(this, this, QStringLiteral("pnlUser"));
    auto *rowLayout = new QGridLayout(row);
    rowLayout->setContentsMargins(8, 4, 8, 4);
    int line = 0;
    // Puts a label and its editor into one half of the current row: column 0 takes grid cells 0
    // and 1, column 1 takes cells 2 and 3. The row advances only after column 1, so calls must
    // come in pairs, left then right. For example, the logon name goes to cells (1,0) and (1,1),
    // the branch to (1,2) and (1,3), and line becomes 2. A left call without its right one would
    // leave the next left control in the same cells.
    const auto place = [&](const QString &labelName, const QString &caption, TControl *control, int column) {
        TLabel *label = MakeLabel(this, row, labelName, caption);
        rowLayout->addWidget(label, line, column * 2);
        rowLayout->addWidget(control->Widget(), line, column * 2 + 1);
        if (column == 1)
            ++line;
    };
    // This box holds the person's full name; the logon name is in edtDISTINGUISHED_NAME below.
    edtUSER_NAME = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtUSER_NAME"));
    rowLayout->addWidget(
        MakeLabel(this, row, QStringLiteral("lUserName"), QStringLiteral("ФИО пользователя")), line, 0);
    // The editor spans the three remaining columns, which the place helper cannot do, so this row
    // is laid out and counted by hand.
    rowLayout->addWidget(edtUSER_NAME, line, 1, 1, 3);
    ++line;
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
    dleSYSTEM_DELIMITER_ID =
        MakeLookup(this, row, QStringLiteral("dleSYSTEM_DELIMITER_ID"), dsSystemDelimiter,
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
    // The box starts checked, before any user's row is shown in the card.
    chkACTIVE_BOOL->SetChecked(true);
    // Five pairs have followed row 0, so line is 6 here. The check box carries its own caption and
    // goes straight into the editors' column, with no label beside it.
    rowLayout->addWidget(chkACTIVE_BOOL, line, 1);
    // Only the two editor columns stretch, and equally; the labels keep their natural width when
    // the window grows.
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
    pnlRolesTools = MakeToolBar(this, pnlRoles, QStringLiteral("pnlRolesTools"), {});
    btnAddRole = MakeTool<TButton>(this, pnlRolesTools, QStringLiteral("btnAddRole"),
                                   QStringLiteral("Добавить"), QStringLiteral("Добавить роль"));
    btnDelRole = MakeTool<TButton>(this, pnlRolesTools, QStringLiteral("btnDelRole"),
                                   QStringLiteral("Удалить"), QStringLiteral("Удалить роль"));
    AddToolsStretch(pnlRolesTools);
    // The call returns the view and fills in grdRoles, so it has to come before the grid is added
    // to the layout.
    RolesView = MakeBandedGrid(this, pnlRoles, grdRoles, QStringLiteral("grdRoles"),
                               QStringLiteral("RolesView"), dsUserRoles, QStringLiteral("Роли пользователя"));
    RolesView->OptionsView.Header = false;
    // Each row's Role_ID is looked up in the roles book and the Role text of the matching record
    // is shown.
    AddLookupColumn(RolesView, QStringLiteral("Role_ID"), {}, 300, dsRoles, QStringLiteral("Role_ID"),
                    QStringLiteral("Role"));
    // The lookup column just added is the view's only one, so index 0 is valid only after it; the
    // roles are listed in ascending order.
    RolesView->Columns(0)->SetSortOrder(soAscending);
    // The grid goes above the buttons although their bar was created first. It alone stretches, so
    // it also takes the bar's height while the bar is hidden.
    rolesLayout->addWidget(grdRoles, 1);
    rolesLayout->addWidget(pnlRolesTools);
    listsLayout->addWidget(pnlRoles, 1);

    auto *addresses = MakeControl<TPanel>(this, lists, QStringLiteral("pnlUsersLegalAddresss"));
    auto *addressesLayout = new QVBoxLayout(addresses);
    addressesLayout->setContentsMargins(0, 0, 0, 0);
    pnlUsersLegalAddresssTools =
        MakeToolBar(this, addresses, QStringLiteral("pnlUsersLegalAddresssTools"), {});
    btnAddLegalAddress =
        MakeTool<TButton>(this, pnlUsersLegalAddresssTools, QStringLiteral("btnAddLegalAddress"),
                          QStringLiteral("Добавить"), QStringLiteral("Добавить адрес"));
    btnDelLegalAddress =
        MakeTool<TButton>(this, pnlUsersLegalAddresssTools, QStringLiteral("btnDelLegalAddress"),
                          QStringLiteral("Удалить"), QStringLiteral("Удалить адрес"));
    AddToolsStretch(pnlUsersLegalAddresssTools);
    UsersLegalAddresssView =
        MakeBandedGrid(this, addresses, grdUsersLegalAddresss, QStringLiteral("grdUsersLegalAddresss"),
                       QStringLiteral("UsersLegalAddresssView"), dsUserLegalAddresses,
                       QStringLiteral("Разрешенные адреса пользователя"));
    // A plain column, unlike the roles' one: the row holds the address text itself and there is no
    // book to look it up in.
    AddColumn(UsersLegalAddresssView, QStringLiteral("User_Legal_Address"), QStringLiteral("Адрес"), 300);
    addressesLayout->addWidget(grdUsersLegalAddresss, 1);
    addressesLayout->addWidget(pnlUsersLegalAddresssTools);
    // The same stretch as the roles panel, so the two lists share the width equally.
    listsLayout->addWidget(addresses, 1);
    // The only part of the card with a stretch: extra window height goes to the lists, and the
    // boxes above stay compact.
    layout->addWidget(lists, 1);
}

} // namespace vorn

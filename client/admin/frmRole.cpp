#include "frmRole.h"

#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "ConditionBuilder.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "Grid.h"
#include "HookedForm.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "Minder.h"
#include "Packer.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"

#include <QBuffer>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace vorn {

namespace {

const QString RoleActionID = QStringLiteral("Role_Action_ID");

TButton *MakeButton(TfrmRole *form, TControl *parent, const QString &name, const QString &caption,
                    const QString &hint)
{
    auto *button = MakeControl<TButton>(form, parent, name);
    button->SetCaption(caption);
    button->SetHint(hint);
    return button;
}

TcxGridDBBandedTableView *MakeGrid(TfrmRole *form, TControl *parent, TcxGrid *&grid, const QString &gridName,
                                   const QString &viewName, TDataSource *source, const QString &countField)
{
    grid = MakeControl<TcxGrid>(form, parent, gridName);
    auto *view = grid->CreateView<TcxGridDBBandedTableView>();
    view->SetName(viewName);
    view->DataController().SetDataSource(source);
    view->OptionsView.GroupByBox = false;
    view->OptionsView.Footer = true;
    view->Bands.Add();
    grid->Levels()->Add()->SetGridView(view);
    TcxGridDBTableSummaryItem &count = view->DataController().FooterSummaryItems().Add();
    count.FieldName = countField;
    count.Kind = skCount;
    count.Position = spFooter;
    return view;
}

TcxGridDBColumn *AddColumn(TcxGridDBBandedTableView *view, const QString &field, const QString &caption,
                           int width)
{
    TcxGridDBColumn *column = view->CreateColumn();
    column->SetFieldName(field);
    column->SetCaption(caption);
    column->SetWidth(width);
    return column;
}

TcxLookupComboBoxProperties *AddLookup(TcxGridDBBandedTableView *view, const QString &field,
                                       const QString &caption, int width, TDataSource *list,
                                       const QString &keyField, const QString &listFields)
{
    auto *lookup = AddColumn(view, field, caption, width)->SetPropertiesClass<TcxLookupComboBoxProperties>();
    lookup->SetListSource(list);
    lookup->SetKeyFieldNames(keyField);
    lookup->SetListFieldNames(listFields);
    return lookup;
}

double FloatOf(const TdxMemData &rows, const QString &field)
{
    const TField *found = rows.FindField(field);
    return found && !found->IsNull() ? found->AsFloat() : 0;
}

QString TextOf(const TdxMemData &rows, const QString &field)
{
    const TField *found = rows.FindField(field);
    return found ? found->AsString() : QString();
}

// The actions' fields as the server keeps them, before the first load.
void CreateActionFields(TdxMemData &rows)
{
    rows.CreateField(RoleActionID, ftFloat);
    rows.CreateField(QStringLiteral("Role_ID"), ftFloat);
    rows.CreateField(QStringLiteral("Table_ID"), ftFloat);
    rows.CreateField(QStringLiteral("Action_Type_ID"), ftFloat);
    rows.CreateField(QStringLiteral("Conditions_SQL"), ftWideString, 4000);
}

void ReadRows(TPacker &search, TdxMemData &target)
{
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        store->GetTableData(search, target);
    if (!target.Active())
        target.Open();
}

// Runs the work with the list's controls disabled, enabled again whatever
// happens.
template <class F> void WithControlsDisabled(std::initializer_list<TdxMemData *> lists, F work)
{
    for (TdxMemData *rows : lists)
        rows->DisableControls();
    try {
        work();
    } catch (...) {
        for (TdxMemData *rows : lists)
            rows->EnableControls();
        throw;
    }
    for (TdxMemData *rows : lists)
        rows->EnableControls();
}

} // namespace

TfrmRole::TfrmRole(TComponent *owner) : TTableForm(owner)
{
    SetName(QStringLiteral("frmRole"));
    SetCaption(QStringLiteral("Роль"));
    resize(900, 600);
    FRoles = MainBook("mddirROLES");

    mdRolesActions = new TdxMemData(this);
    mdRolesActions->SetName(QStringLiteral("mdRolesActions"));
    CreateActionFields(*mdRolesActions);
    mdRolesActions->Open();
    mdRolesActionsFields = new TdxMemData(this);
    mdRolesActionsFields->SetName(QStringLiteral("mdRolesActionsFields"));
    mdRolesActionsFields->CreateField(QStringLiteral("Role_Action_Field_ID"), ftFloat);
    mdRolesActionsFields->CreateField(RoleActionID, ftFloat);
    mdRolesActionsFields->CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    mdRolesActionsFields->Open();
    mdAcceptActionConditions = new TdxMemData(this);
    mdAcceptActionConditions->SetName(QStringLiteral("mdAcceptActionConditions"));
    mdAcceptActionConditions->CreateField(QStringLiteral("Accept_Action_Condition_ID"), ftFloat);
    mdAcceptActionConditions->CreateField(RoleActionID, ftFloat);
    mdAcceptActionConditions->CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    mdAcceptActionConditions->CreateField(QStringLiteral("Action_Condition_Type_ID"), ftFloat);
    mdAcceptActionConditions->CreateField(QStringLiteral("Value_Data_Type_ID"), ftFloat);
    mdAcceptActionConditions->CreateField(QStringLiteral("Value"), ftWideString, 200);
    mdAcceptActionConditions->Open();
    TmpFields = new TdxMemData(this);
    TmpFields->SetName(QStringLiteral("TmpFields"));
    TmpFields->CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    TmpFields->CreateField(QStringLiteral("Field_Name"), ftWideString, 32);
    TmpFields->CreateField(QStringLiteral("Field_Caption"), ftWideString, 255);
    if (TdxMemData *fields = MainBook("mddirTABLES_FIELDS"))
        for (const char *name : {"Field_Name", "Field_Caption"})
            if (const TField *label = fields->FindField(QString::fromLatin1(name)))
                TmpFields->FieldByName(QString::fromLatin1(name)).SetDisplayLabel(label->DisplayLabel());
    TmpFields->Open();
    mdProfFields = new TdxMemData(this);
    mdProfFields->SetName(QStringLiteral("mdProfFields"));
    mdProfFields->Open();

    auto *dsRolesActions = MakeDataSource(this, QStringLiteral("dsRolesActions"), mdRolesActions);
    auto *dsRolesActionsFields =
        MakeDataSource(this, QStringLiteral("dsRolesActionsFields"), mdRolesActionsFields);
    auto *dsAcceptActionConditions =
        MakeDataSource(this, QStringLiteral("dsAcceptActionConditions"), mdAcceptActionConditions);
    auto *dsTmpFields = MakeDataSource(this, QStringLiteral("dsTmpFields"), TmpFields);
    auto *dsActionsTypes =
        MakeDataSource(this, QStringLiteral("dsActionsTypes"), MainBook("mddirACTIONS_TYPES"));
    auto *dsTables = MakeDataSource(this, QStringLiteral("dsTables"), MainBook("mddirTABLES"));
    auto *dsConditionsTypes =
        MakeDataSource(this, QStringLiteral("dsConditionsTypes"), MainBook("mddirACTION_CONDITIONS_TYPES"));
    auto *dsDataTypes = MakeDataSource(this, QStringLiteral("dsDataTypes"), MainBook("mddirDATA_TYPES"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *tools = MakeControl<TPanel>(this, this, QStringLiteral("pnlTools"));
    auto *toolsLayout = new QHBoxLayout(tools);
    toolsLayout->setContentsMargins(4, 2, 4, 2);
    const auto toolButton = [&](const QString &name, const QString &caption, const QString &hint) {
        auto *button = MakeControl<TSpeedButton>(this, tools, name);
        button->SetCaption(caption);
        button->SetHint(hint);
        return button;
    };
    btnSave = toolButton(QStringLiteral("btnSave"), QStringLiteral("Сохранить"), QStringLiteral("Сохранить"));
    btnNew = toolButton(QStringLiteral("btnNew"), QStringLiteral("Новый"),
                        QStringLiteral("Новый(создать на основе текущего)"));
    btnClose = toolButton(QStringLiteral("btnClose"), QStringLiteral("Закрыть"), QStringLiteral("Закрыть"));
    toolsLayout->addWidget(btnSave);
    toolsLayout->addWidget(btnNew);
    toolsLayout->addStretch();
    toolsLayout->addWidget(btnClose);
    layout->addWidget(tools);

    auto *header = MakeControl<TPanel>(this, this, QStringLiteral("pnlHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 4, 8, 4);
    auto *roleLabel = MakeControl<TLabel>(this, header, QStringLiteral("lRole"));
    roleLabel->SetCaption(QStringLiteral("Роль"));
    edtROLE = MakeControl<TcxTextEdit>(this, header, QStringLiteral("edtROLE"));
    headerLayout->addWidget(roleLabel);
    headerLayout->addWidget(edtROLE, 1);
    layout->addWidget(header);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter, 1);
    const auto captioned = [&](QWidget *parent, const QString &name, const QString &caption) {
        auto *label = MakeControl<TLabel>(this, nullptr, name);
        label->SetCaption(caption);
        label->Widget()->setParent(parent);
        return label;
    };

    // Left: the actions.
    auto *left = MakeControl<TPanel>(this, nullptr, QStringLiteral("pnlTables"));
    splitter->addWidget(left);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 0, 4, 4);
    leftLayout->addWidget(captioned(left, QStringLiteral("lTables"), QStringLiteral("Разрешенные действия")));
    TablesView = MakeGrid(this, left, grdTables, QStringLiteral("grdTables"), QStringLiteral("TablesView"),
                          dsRolesActions, QStringLiteral("Table_ID"));
    TablesView->DataController().SetKeyFieldNames(RoleActionID);
    TablesView->OptionsData.Deleting = false;
    TablesView->OptionsData.Inserting = false;
    AddLookup(TablesView, QStringLiteral("Action_Type_ID"), QStringLiteral("Действие"), 110, dsActionsTypes,
              QStringLiteral("Action_Type_ID"), QStringLiteral("Action_Type"));
    auto *tablesLookup = AddLookup(TablesView, QStringLiteral("Table_ID"), QStringLiteral("Таблица"), 220,
                                   dsTables, QStringLiteral("Table_ID"),
                                   QStringLiteral("Table_Caption;Table_Name"));
    (void)tablesLookup;
    TablesView->DataController().FooterSummaryItems().Items(0).Column = TablesView->Columns(1);
    leftLayout->addWidget(grdTables, 1);
    pnlTablesTools = MakeControl<TPanel>(this, left, QStringLiteral("pnlTablesTools"));
    auto *tablesTools = new QHBoxLayout(pnlTablesTools);
    tablesTools->setContentsMargins(0, 0, 0, 0);
    btnAddTable = MakeButton(this, pnlTablesTools, QStringLiteral("btnAddTable"), QStringLiteral("Добавить"),
                             QStringLiteral("Добавить право"));
    btnAddTables = MakeButton(this, pnlTablesTools, QStringLiteral("btnAddTables"), QStringLiteral("Список"),
                              QStringLiteral("Добавить право на список таблиц"));
    btnDelTable = MakeButton(this, pnlTablesTools, QStringLiteral("btnDelTable"), QStringLiteral("Удалить"),
                             QStringLiteral("Удалить право"));
    tablesTools->addWidget(btnAddTable);
    tablesTools->addWidget(btnAddTables);
    tablesTools->addWidget(btnDelTable);
    tablesTools->addStretch();
    leftLayout->addWidget(pnlTablesTools);

    // Right: the fields above, the conditions below.
    auto *right = new QSplitter(Qt::Vertical, splitter);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    auto *fieldsPanel = MakeControl<TPanel>(this, nullptr, QStringLiteral("pnlFields"));
    right->addWidget(fieldsPanel);
    auto *fieldsLayout = new QVBoxLayout(fieldsPanel);
    fieldsLayout->setContentsMargins(4, 0, 4, 4);
    fieldsLayout->addWidget(captioned(fieldsPanel, QStringLiteral("lFields"), QStringLiteral("Поля")));
    FieldsView = MakeGrid(this, fieldsPanel, grdFields, QStringLiteral("grdFields"), QStringLiteral("FieldsView"),
                          dsRolesActionsFields, QStringLiteral("Table_Field_ID"));
    AddLookup(FieldsView, QStringLiteral("Table_Field_ID"), QStringLiteral("Поле"), 260, dsTmpFields,
              QStringLiteral("Table_Field_ID"), QStringLiteral("Field_Name;Field_Caption"));
    FieldsView->Columns(0)->SetSortOrder(soDescending);
    TcxGridDBColumn *fieldsAction = AddColumn(FieldsView, RoleActionID, RoleActionID, 60);
    fieldsAction->SetName(QStringLiteral("FieldsViewRole_Action_ID"));
    fieldsAction->SetVisible(false);
    FieldsView->DataController().FooterSummaryItems().Items(0).Column = FieldsView->Columns(0);
    fieldsLayout->addWidget(grdFields, 1);
    pnlFieldsTools = MakeControl<TPanel>(this, fieldsPanel, QStringLiteral("pnlFieldsTools"));
    auto *fieldTools = new QHBoxLayout(pnlFieldsTools);
    fieldTools->setContentsMargins(0, 0, 0, 0);
    pmField = new TPopupMenu(this);
    pmField->SetName(QStringLiteral("pmField"));
    N1 = new TMenuItem(this);
    N1->SetName(QStringLiteral("N1"));
    N1->SetCaption(QStringLiteral("Одно поле"));
    N2 = new TMenuItem(this);
    N2->SetName(QStringLiteral("N2"));
    N2->SetCaption(QStringLiteral("Все поля"));
    pmField->Items().Add(N1);
    pmField->Items().Add(N2);
    pnlAddField = MakeControl<TcxButton>(this, pnlFieldsTools, QStringLiteral("pnlAddField"));
    pnlAddField->SetCaption(QStringLiteral("Добавить"));
    pnlAddField->SetDropDownMenu(pmField);
    pnlDeleteField = MakeControl<TcxButton>(this, pnlFieldsTools, QStringLiteral("pnlDeleteField"));
    pnlDeleteField->SetCaption(QStringLiteral("Удалить"));
    fieldTools->addWidget(pnlAddField);
    fieldTools->addWidget(pnlDeleteField);
    fieldTools->addStretch();
    fieldsLayout->addWidget(pnlFieldsTools);

    auto *conditionsPanel = MakeControl<TPanel>(this, nullptr, QStringLiteral("pnlConditions"));
    right->addWidget(conditionsPanel);
    auto *conditionsLayout = new QVBoxLayout(conditionsPanel);
    conditionsLayout->setContentsMargins(4, 0, 4, 4);
    conditionsLayout->addWidget(
        captioned(conditionsPanel, QStringLiteral("lConditions"), QStringLiteral("Условия")));
    pc = MakeControl<TcxPageControl>(this, conditionsPanel, QStringLiteral("pc"));
    conditionsLayout->addWidget(pc, 1);
    const auto page = [&](TcxPageControl *control, const QString &name, const QString &caption) {
        auto *sheet = new TcxTabSheet(this);
        sheet->SetName(name);
        sheet->SetPageControl(control);
        sheet->SetCaption(caption);
        return sheet;
    };
    tStandart = page(pc, QStringLiteral("tStandart"), QStringLiteral("Стандартный"));
    // The professional page's caption has a Latin "a", as the system has it.
    tProf = page(pc, QStringLiteral("tProf"), QStringLiteral("Профессионaльный"));

    auto *standardLayout = new QVBoxLayout(tStandart);
    standardLayout->setContentsMargins(2, 2, 2, 2);
    ConditionsView = MakeGrid(this, tStandart, grdConditions, QStringLiteral("grdConditions"),
                              QStringLiteral("ConditionsView"), dsAcceptActionConditions,
                              QStringLiteral("Table_Field_ID"));
    AddLookup(ConditionsView, QStringLiteral("Table_Field_ID"), QStringLiteral("Поле"), 150, dsTmpFields,
              QStringLiteral("Table_Field_ID"), QStringLiteral("Field_Name;Field_Caption"));
    AddLookup(ConditionsView, QStringLiteral("Action_Condition_Type_ID"), QStringLiteral("Условие"), 100,
              dsConditionsTypes, QStringLiteral("Action_Condition_Type_ID"),
              QStringLiteral("Action_Condition_Type"));
    AddLookup(ConditionsView, QStringLiteral("Value_Data_Type_ID"), QStringLiteral("Тип"), 80, dsDataTypes,
              QStringLiteral("Data_Type_ID"), QStringLiteral("Data_Type;DB_Type_Name"));
    ConditionsView->Columns(2)->SetVisible(false);
    auto *value = AddColumn(ConditionsView, QStringLiteral("Value"), QStringLiteral("Значение"), 140);
    // The rights check puts the user's and the branch's ids for these.
    auto *recent = value->SetPropertiesClass<TcxComboBoxProperties>();
    recent->SetItems({QStringLiteral("%USER_ID%"), QStringLiteral("%BRANCH_ID%")});
    TcxGridDBColumn *conditionsAction = AddColumn(ConditionsView, RoleActionID, RoleActionID, 60);
    conditionsAction->SetName(QStringLiteral("ConditionsViewRole_Action_ID"));
    conditionsAction->SetVisible(false);
    ConditionsView->DataController().FooterSummaryItems().Items(0).Column = ConditionsView->Columns(0);
    standardLayout->addWidget(grdConditions, 1);
    pnlConditionsTools = MakeControl<TPanel>(this, tStandart, QStringLiteral("pnlConditionsTools"));
    auto *conditionTools = new QHBoxLayout(pnlConditionsTools);
    conditionTools->setContentsMargins(0, 0, 0, 0);
    btnAddCondition = MakeButton(this, pnlConditionsTools, QStringLiteral("btnAddCondition"),
                                 QStringLiteral("Добавить"), QStringLiteral("Добавить условие"));
    btnDelCondition = MakeButton(this, pnlConditionsTools, QStringLiteral("btnDelCondition"),
                                 QStringLiteral("Удалить"), QStringLiteral("Удалить условие"));
    conditionTools->addWidget(btnAddCondition);
    conditionTools->addWidget(btnDelCondition);
    conditionTools->addStretch();
    standardLayout->addWidget(pnlConditionsTools);

    auto *profLayout = new QVBoxLayout(tProf);
    profLayout->setContentsMargins(2, 2, 2, 2);
    pcProf = MakeControl<TcxPageControl>(this, tProf, QStringLiteral("pcProf"));
    profLayout->addWidget(pcProf);
    tFilter = page(pcProf, QStringLiteral("tFilter"), QStringLiteral("Фильтр"));
    tSQL = page(pcProf, QStringLiteral("tSQL"), QStringLiteral("SQL"));
    auto *filterLayout = new QVBoxLayout(tFilter);
    filterLayout->setContentsMargins(2, 2, 2, 2);
    dbFilter = MakeControl<TConditionBuilder>(this, tFilter, QStringLiteral("dbFilter"));
    dbFilter->SetDataSet(mdProfFields);
    dbFilter->SetDateFormat(QStringLiteral("dd.MM.yyyy"));
    // The captions are long ("Наименование (NAME)"): the columns follow them.
    dbFilter->Tree()->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    filterLayout->addWidget(dbFilter, 2);
    auto *filterTextRow = new QHBoxLayout;
    mFilterText = MakeControl<TMemo>(this, tFilter, QStringLiteral("mFilterText"));
    mFilterText->SetReadOnly(true);
    btnRefresh = MakeButton(this, tFilter, QStringLiteral("btnRefresh"), QStringLiteral("Обновить"),
                            QStringLiteral("Показать SQL фильтра"));
    filterTextRow->addWidget(mFilterText, 1);
    filterTextRow->addWidget(btnRefresh, 0, Qt::AlignTop);
    filterLayout->addLayout(filterTextRow, 1);
    auto *sqlLayout = new QVBoxLayout(tSQL);
    sqlLayout->setContentsMargins(2, 2, 2, 2);
    mSQL = MakeControl<TMemo>(this, tSQL, QStringLiteral("mSQL"));
    sqlLayout->addWidget(mSQL);
    pc->SetActivePage(tStandart);
    pcProf->SetActivePage(tFilter);

    for (TPanel *panel : {pnlTablesTools, pnlFieldsTools, pnlConditionsTools})
        panel->SetVisible(false);

    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    mdRolesActions->BeforeScroll = [this](TdxMemData &rows) { mdRolesActionsBeforeScroll(rows); };
    mdRolesActions->AfterScroll = [this](TdxMemData &rows) { mdRolesActionsAfterScroll(rows); };
    mdRolesActions->BeforeDelete = [this](TdxMemData &rows) { mdRolesActionsBeforeDelete(rows); };
    mdRolesActions->BeforePost = [this](TdxMemData &rows) { mdRolesActionsBeforePost(rows); };
    for (TdxMemData *rows : {mdRolesActionsFields, mdAcceptActionConditions}) {
        rows->BeforeInsert = [this](TdxMemData &list) { mdRolesActionsFieldsBeforeInsert(list); };
        rows->AfterInsert = [this](TdxMemData &list) { mdRolesActionsFieldsAfterInsert(list); };
    }
    mdRolesActionsFields->OnFilterRecord = [this](TdxMemData &rows, bool &accept) {
        mdRolesActionsFieldsFilterRecord(rows, accept);
    };
    mdAcceptActionConditions->OnFilterRecord = [this](TdxMemData &rows, bool &accept) {
        mdAcceptActionConditionsFilterRecord(rows, accept);
    };
    btnSave->OnClick = [this](TComponent *sender) { btnSaveClick(sender); };
    btnNew->OnClick = [this](TComponent *sender) { btnNewClick(sender); };
    grdTables->OnExit = [this](TComponent *sender) { grdTablesExit(sender); };
    btnAddTable->OnClick = [this](TComponent *sender) { btnAddTableClick(sender); };
    btnAddTables->OnClick = [this](TComponent *sender) { btnAddTablesClick(sender); };
    btnDelTable->OnClick = [this](TComponent *sender) { btnDelTableClick(sender); };
    N1->OnClick = [this](TComponent *sender) { N1Click(sender); };
    N2->OnClick = [this](TComponent *sender) { N2Click(sender); };
    pnlDeleteField->OnClick = [this](TComponent *sender) { pnlDeleteFieldClick(sender); };
    btnAddCondition->OnClick = [this](TComponent *sender) { btnAddConditionClick(sender); };
    btnDelCondition->OnClick = [this](TComponent *sender) { btnDelConditionClick(sender); };
    btnRefresh->OnClick = [this](TComponent *sender) { btnRefreshClick(sender); };
    OnClose = [](TComponent *, TCloseAction &action) { action = caFree; };
}

TfrmRole::~TfrmRole()
{
    // The lists go with the form: no handler may run on a half-freed form.
    for (TdxMemData *rows : {mdRolesActions, mdRolesActionsFields, mdAcceptActionConditions}) {
        rows->BeforeScroll = nullptr;
        rows->AfterScroll = nullptr;
        rows->BeforeDelete = nullptr;
        rows->BeforePost = nullptr;
        rows->BeforeInsert = nullptr;
        rows->AfterInsert = nullptr;
        rows->OnFilterRecord = nullptr;
    }
}

void TfrmRole::ExecuteWithKey(double key)
{
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmRole"), QString(), key, true)) {
        FDuplicate = true;
        Close();
        return;
    }
    FRoleID = key;
    if (key > 0) {
        if (!FRoles || !FRoles->Locate(QStringLiteral("Role_ID"), QString::number(key, 'f', 0)))
            return;
        const QString role = TextOf(*FRoles, QStringLiteral("Role"));
        SetCaption(QStringLiteral("Роль:") + role);
        edtROLE->SetText(role);
    } else {
        SetCaption(QStringLiteral("Роль:Новая"));
    }

    {
        QByteArray text;
        TPacker search(&text);
        search.AutoUpdate = false;
        search.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("Roles_Actions")));
        search.AddInteger(QStringLiteral("Role_ID_Search_Type"), 0);
        search.AddInteger(QStringLiteral("Role_ID_Search_Data_Type"), 6);
        search.AddDouble(QStringLiteral("Role_ID_Search_Value"), key);
        WithControlsDisabled({mdRolesActions}, [&] { ReadRows(search, *mdRolesActions); });
        search.AddDouble(QStringLiteral("Sub_Table_ID"), GetTableIDByName(QStringLiteral("Roles_Actions_Fields")));
        ReadRows(search, *mdRolesActionsFields);
        search.AddDouble(QStringLiteral("Sub_Table_ID"),
                         GetTableIDByName(QStringLiteral("Accept_Action_Conditions")));
        ReadRows(search, *mdAcceptActionConditions);
    }

    TMinder *minder = HookedMinder(*this);
    if (minder) {
        minder->HookForm();
        minder->AddManualParameter(QStringLiteral("Table1.ParentTableAlias0"), 5, 0);
        minder->AddManualParameter(QStringLiteral("Table2.ParentTableAlias0"), 5, 0);
    }
    if (TChangesTracer *tracer = HookedTracer(*this)) {
        tracer->AddControl(edtROLE);
        tracer->AddDataSet(mdRolesActions, RoleActionID, GetTableIDByName(QStringLiteral("Roles_Actions")), 0,
                           true);
        tracer->AddDataSet(mdRolesActionsFields, QStringLiteral("Role_Action_Field_ID"),
                           GetTableIDByName(QStringLiteral("Roles_Actions_Fields")), 1, true);
        tracer->AddDataSet(mdAcceptActionConditions, QStringLiteral("Accept_Action_Condition_ID"),
                           GetTableIDByName(QStringLiteral("Accept_Action_Conditions")), 2, true);
        // What the opening read is no change of the person's.
        tracer->StopTracing(false);
        tracer->StartTracing(nullptr, tracer->RecordID());
    }
    if (WindowsPanelManager)
        WindowsPanelManager->AddNewForm(this, true, {}, true, key, {}, false, true);

    if (mdRolesActions->Eof())
        mdRolesActions->SetTag(0);
    mdRolesActions->First();
    UiPort().ProcessMessages();
}

bool TfrmRole::ScrollGateOpenFor()
{
    if (mdRolesActions->Tag() != ScrollGateOpen) {
        mdRolesActions->SetTag(0);
        return false;
    }
    return isVisible() && !mdRolesActions->ControlsDisabled();
}

double TfrmRole::CurrentActionID() const
{
    return mdRolesActions->IsEmpty() ? 0 : FloatOf(*mdRolesActions, RoleActionID);
}

void TfrmRole::mdRolesActionsAfterScroll(TdxMemData &)
{
    if (ScrollGateOpenFor())
        ShowCurrentAction();
}

void TfrmRole::mdRolesActionsBeforeScroll(TdxMemData &)
{
    if (ScrollGateOpenFor() && !mdRolesActions->IsEmpty())
        CaptureCurrentAction();
}

void TfrmRole::ShowCurrentAction()
{
    TmpFields->Close();
    TmpFields->Open();
    dbFilter->Clear();
    mdProfFields->Close();
    mdProfFields->DeleteFields();
    mFilterText->SetText(QString());
    mSQL->SetText(QString());

    const double tableId = FloatOf(*mdRolesActions, QStringLiteral("Table_ID"));
    if (TdxMemData *fields = MainBook("mddirTABLES_FIELDS"); fields && tableId > 0) {
        const TField &table = fields->FieldByName(u"Table_ID");
        const TField &id = fields->FieldByName(u"Table_Field_ID");
        const TField &name = fields->FieldByName(u"Field_Name");
        const TField &caption = fields->FieldByName(u"Field_Caption");
        const TField &type = fields->FieldByName(u"Data_Type_ID");
        const TField *isVirtual = fields->FindField(u"Virtual_Bool");
        const TField *isKey = fields->FindField(u"Primary_Key_Bool");
        int row = 0;
        while (row < fields->RecordCount() && fields->RowValue(row, table).toDouble() != tableId)
            ++row;
        // The book keeps the fields of one table together.
        for (; row < fields->RecordCount() && fields->RowValue(row, table).toDouble() == tableId; ++row) {
            if ((isVirtual && fields->RowValue(row, *isVirtual).toInt() != 0)
                || (isKey && fields->RowValue(row, *isKey).toInt() != 0))
                continue;
            const QString fieldName = fields->RowValue(row, name).toString();
            const QString fieldCaption = fields->RowValue(row, caption).toString();
            TmpFields->AppendRecord({fields->RowValue(row, id), fieldName, fieldCaption});
            AddFilterField(*mdProfFields, fieldName, fields->RowValue(row, type).toInt(), fieldCaption);
        }
    }
    mdProfFields->Open();
    dbFilter->FieldsChanged();

    const double actionId = CurrentActionID();
    const QString conditions = TextOf(*mdRolesActions, QStringLiteral("Conditions_SQL"));
    if (!conditions.isEmpty()) {
        QBuffer kept;
        kept.open(QIODevice::ReadWrite);
        if (GetConditionFilter(&kept, actionId)) {
            dbFilter->LoadState(kept.data());
        } else if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance(); store && actionId > 0) {
            // An action not saved yet has no stored state to read.
            QByteArray text;
            TPacker blob(&text);
            blob.AddDouble(QStringLiteral("Table_ID"), GetTableIDByName(QStringLiteral("ROLES_ACTIONS")));
            blob.AddDouble(QStringLiteral("Key_Value"), actionId);
            blob.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("CONDITIONS_FILTER"));
            if (store->GetBlob(blob)) {
                const QByteArray state = blob.GetBlob(QStringLiteral("BLOB"));
                if (!state.isEmpty())
                    dbFilter->LoadState(state);
                StoreConditionFilter(actionId);
                FServerStates.emplace(actionId, state.isEmpty() ? QByteArray() : FConditionSQLs.back()->Bytes);
            }
        }
        mFilterText->SetText(conditions);
        mSQL->SetText(conditions);
    }

    if (conditions.isEmpty()) {
        pc->SetActivePage(tStandart);
    } else {
        pc->SetActivePage(tProf);
        pcProf->SetActivePage(dbFilter->FilterText().isEmpty() ? tSQL : tFilter);
    }
    const QVariant key = actionId;
    FieldsView->SetFieldFilter(RoleActionID, key);
    ConditionsView->SetFieldFilter(RoleActionID, key);
}

QString TfrmRole::CurrentConditionSql()
{
    if (pc->ActivePage() == tStandart) {
        dbFilter->Clear();
        mSQL->SetText(QString());
        return QString();
    }
    if (pcProf->ActivePage() == tFilter) {
        mSQL->SetText(QString());
        return FilterTextToSql(dbFilter->FilterText());
    }
    // Another program's state cannot be shown, so the SQL page stands for
    // it: it is kept as it came, not wiped by a save.
    if (!dbFilter->HasForeignState())
        dbFilter->Clear();
    return mSQL->Text();
}

void TfrmRole::CaptureCurrentAction()
{
    mdRolesActions->Edit();
    mdRolesActions->FieldByName(u"Conditions_SQL").SetAsString(CurrentConditionSql());
    StoreConditionFilter(CurrentActionID());
    mdRolesActions->Post();
}

void TfrmRole::AddFilterField(TdxMemData &dataSet, const QString &fieldName, int dataTypeId,
                              const QString &caption)
{
    TFieldType type;
    switch (dataTypeId) {
    case 1:
    case 6:
        type = ftString;
        break;
    case 2:
        type = ftMemo;
        break;
    case 3:
    case 4:
        type = ftDate;
        break;
    case 5:
        type = ftInteger;
        break;
    case 7:
        type = ftBoolean;
        break;
    default:
        return;
    }
    const bool active = dataSet.Active();
    if (active)
        dataSet.Close();
    TField &field = dataSet.CreateField(QStringLiteral("%ALIAS%.") + fieldName, type,
                                        type == ftString ? 255 : 0);
    field.SetDisplayLabel(caption + QStringLiteral(" (") + fieldName + u')');
    if (active)
        dataSet.Open();
}

QString TfrmRole::FilterTextToSql(const QString &text)
{
    return vorn::FilterTextToSql(text);
}

bool TfrmRole::GetConditionFilter(QIODevice *stream, double roleActionId) const
{
    for (const auto &entry : FConditionSQLs) {
        if (entry->RoleActionID != roleActionId)
            continue;
        if (stream) {
            stream->seek(0);
            stream->write(entry->Bytes.left(qsizetype(entry->Size)));
        }
        return true;
    }
    return false;
}

void TfrmRole::StoreConditionFilter(double roleActionId)
{
    const QByteArray state = dbFilter->SaveState();
    for (const auto &entry : FConditionSQLs)
        if (entry->RoleActionID == roleActionId) {
            entry->Bytes = state;
            entry->Size = double(state.size());
            return;
        }
    FConditionSQLs.push_back(std::make_unique<TConditionSQL>(TConditionSQL{roleActionId, double(state.size()), state}));
}

bool TfrmRole::IsConditionChanged(double roleActionId) const
{
    QByteArray kept;
    {
        QBuffer buffer(&kept);
        buffer.open(QIODevice::WriteOnly);
        if (!GetConditionFilter(&buffer, roleActionId))
            return false;
    }
    const auto stored = FServerStates.find(roleActionId);
    if (stored != FServerStates.end() && !stored->second.isEmpty())
        return kept != stored->second;
    // Nothing stored: only conditions of the control's make a change.
    TConditionBuilder empty;
    return kept != empty.SaveState();
}

void TfrmRole::TimerTimer()
{
    if (mdRolesActions->Tag() == 0) {
        mdRolesActions->SetTag(ScrollGateOpen);
        mdRolesActionsAfterScroll(*mdRolesActions);
    }
    if (!btnSave->Visible())
        return;
    const auto over = [](TcxGrid *grid) {
        return grid->Widget()->isVisible()
               && grid->Widget()->rect().contains(grid->Widget()->mapFromGlobal(QCursor::pos()));
    };
    const auto show = [](TPanel *panel, bool visible) {
        if (panel->Visible() != visible)
            panel->SetVisible(visible);
    };
    const bool hasTable = mdRolesActions->FindField(u"Table_ID") && !mdRolesActions->IsEmpty()
                          && FloatOf(*mdRolesActions, QStringLiteral("Table_ID")) > 0;
    const double actionType = FloatOf(*mdRolesActions, QStringLiteral("Action_Type_ID"));
    show(pnlTablesTools, over(grdTables) || pnlTablesTools->Widget()->underMouse());
    show(pnlFieldsTools, (over(grdFields) || pnlFieldsTools->Widget()->underMouse()) && hasTable
                             && actionType >= 0 && actionType < 4);
    show(pnlConditionsTools,
         (over(grdConditions) || pnlConditionsTools->Widget()->underMouse()) && hasTable && actionType >= 0);
}

void TfrmRole::btnSaveClick(TComponent *)
{
    if (SaveRole())
        Close();
}

double TfrmRole::SavedActionID(double roleId, const std::set<double> &savedIds)
{
    const double id = FloatOf(*mdRolesActions, RoleActionID);
    if (id > 0)
        return id;
    QByteArray text;
    TPacker search(&text);
    search.AutoUpdate = false;
    search.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("Roles_Actions")));
    // Another role may hold an action on the same table, of the same type
    // and condition: the role's key keeps its filter state from being
    // written over.
    search.AddInteger(QStringLiteral("ROLE_ID_Search_Type"), 0);
    search.AddInteger(QStringLiteral("ROLE_ID_Search_Data_Type"), 6);
    search.AddDouble(QStringLiteral("ROLE_ID_Search_Value"), roleId);
    const double tableId = FloatOf(*mdRolesActions, QStringLiteral("Table_ID"));
    if (tableId > 0) {
        search.AddInteger(QStringLiteral("TABLE_ID_Search_Type"), 0);
        search.AddInteger(QStringLiteral("TABLE_ID_Search_Data_Type"), 6);
        search.AddDouble(QStringLiteral("TABLE_ID_Search_Value"), tableId);
    }
    const double actionType = FloatOf(*mdRolesActions, QStringLiteral("Action_Type_ID"));
    if (actionType > 0) {
        search.AddInteger(QStringLiteral("ACTION_TYPE_ID_Search_Type"), 0);
        search.AddInteger(QStringLiteral("ACTION_TYPE_ID_Search_Data_Type"), 6);
        search.AddDouble(QStringLiteral("ACTION_TYPE_ID_Search_Value"), actionType);
    }
    search.AddInteger(QStringLiteral("CONDITIONS_SQL_Search_Type"), 0);
    search.AddInteger(QStringLiteral("CONDITIONS_SQL_Search_Data_Type"), 1);
    search.AddString(QStringLiteral("CONDITIONS_SQL_Search_Value"),
                     TextOf(*mdRolesActions, QStringLiteral("Conditions_SQL")));
    TdxMemData found;
    ReadRows(search, found);
    // The role may hold an older action just like the new one: the new one
    // is the row that none of the form's saved actions is.
    for (found.First(); !found.Eof(); found.Next()) {
        const double candidate = FloatOf(found, RoleActionID);
        if (!savedIds.contains(candidate))
            return candidate;
    }
    return 0;
}

bool TfrmRole::SaveRole()
{
    if (edtROLE->Text().trimmed().isEmpty()) {
        edtROLE->SetFocus();
        FlashControlFrame(edtROLE, Qt::red, 3, true, 300);
        return false;
    }
    if (!mdRolesActions->IsEmpty())
        CaptureCurrentAction();
    TMinder *minder = HookedMinder(*this);
    if (!minder || !minder->Save())
        return false;
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (store && dmMain)
        store->GetUserRights(*dmMain);

    const double roleId = minder->RecordKey();
    if (roleId > 0)
        FRoleID = roleId;
    std::set<double> savedIds;
    const TField &idField = mdRolesActions->FieldByName(RoleActionID);
    for (int row = 0; row < mdRolesActions->RecordCount(); ++row)
        if (const double id = mdRolesActions->RowValue(row, idField).toDouble(); id > 0)
            savedIds.insert(id);
    WithControlsDisabled({mdRolesActions}, [&] {
        for (mdRolesActions->First(); !mdRolesActions->Eof(); mdRolesActions->Next()) {
            const double actionId = CurrentActionID();
            // Only a state the person changed goes back: an action never
            // shown has none kept, and an empty packet would wipe the one
            // the server holds.
            if (!IsConditionChanged(actionId))
                continue;
            const double savedId = SavedActionID(FRoleID, savedIds);
            if (savedId <= 0)
                continue;
            QByteArray text;
            TPacker blob(&text);
            blob.AddDouble(QStringLiteral("Table_ID"), GetTableIDByName(QStringLiteral("Roles_Actions")));
            blob.AddDouble(QStringLiteral("Key_Value"), savedId);
            blob.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("CONDITIONS_FILTER"));
            QBuffer state;
            state.open(QIODevice::ReadWrite);
            GetConditionFilter(&state, actionId);
            blob.AddBlob(QStringLiteral("BLOB"), state.data());
            if (store)
                store->SetBlob(text);
        }
    });
    FConditionSQLs.clear();
    FServerStates.clear();
    return true;
}

void TfrmRole::btnNewClick(TComponent *)
{
    if (!SaveRole())
        return;
    if (TMinder *minder = HookedMinder(*this))
        minder->TreatAsNewRecord();
    FRoleID = 0;
    WithControlsDisabled({mdRolesActions, mdRolesActionsFields, mdAcceptActionConditions}, [&] {
        for (mdRolesActions->First(); !mdRolesActions->Eof(); mdRolesActions->Next()) {
            const QString oldId = TextOf(*mdRolesActions, RoleActionID);
            const QString newId = QString::number(TChangesTracer::GetNewID(), 'f', 0);
            TdmMain::SetFieldWhere(*mdRolesActionsFields, RoleActionID, newId, RoleActionID, oldId);
            TdmMain::SetFieldWhere(*mdAcceptActionConditions, RoleActionID, newId, RoleActionID, oldId);
            mdRolesActions->Edit();
            mdRolesActions->FieldByName(RoleActionID).SetAsString(newId);
            // The copy's actions are the new role's: left with the old
            // role's key they would be saved into the old role.
            if (TField *role = mdRolesActions->FindField(u"Role_ID"))
                role->Clear();
            mdRolesActions->Post();
        }
        TdmMain::SetFieldWhere(*mdRolesActionsFields, QStringLiteral("Role_Action_Field_ID"), QStringLiteral("0"),
                               QString(), QString());
        TdmMain::SetFieldWhere(*mdAcceptActionConditions, QStringLiteral("Accept_Action_Condition_ID"),
                               QStringLiteral("0"), QString(), QString());
    });
    mdRolesActions->First();
    edtROLE->SetText(QStringLiteral("Новая"));
}

void TfrmRole::grdTablesExit(TComponent *)
{
    if (mdRolesActions->State() == dsEdit || mdRolesActions->State() == dsInsert)
        mdRolesActions->Post();
}

void TfrmRole::btnAddTableClick(TComponent *)
{
    WithControlsDisabled({mdRolesActions}, [&] {
        mdRolesActions->Append();
        mdRolesActions->Post();
    });
    grdTables->SetFocus();
    // Back and forth, so that the scroll handlers see the new row.
    mdRolesActions->Prior();
    mdRolesActions->Next();
}

void TfrmRole::AddTables(const std::vector<double> &tableIds)
{
    for (const double tableId : tableIds) {
        if (mdRolesActions->Locate(QStringLiteral("Table_ID"), tableId))
            continue;
        mdRolesActions->Append();
        mdRolesActions->FieldByName(u"Table_ID").SetAsFloat(tableId);
        mdRolesActions->Post();
    }
}

void TfrmRole::btnAddTablesClick(TComponent *)
{
    TMinder *minder = HookedMinder(*this);
    if (!minder)
        return;
    TdxMemData chosen;
    chosen.CreateField(QStringLiteral("Table_ID"), ftFloat);
    chosen.CreateField(QStringLiteral("Table"), ftWideString, 100);
    chosen.Open();
    TSelectRecordArgs args;
    args.OwnerForm = this;
    args.TargetDataSet = &chosen;
    args.TargetKeyField = QStringLiteral("Table_ID");
    args.Buttons = {sbkExportToExcel, sbkRefresh};
    args.TableID = GetTableIDByName(QStringLiteral("Tables"));
    if (!minder->SelectFromList(args))
        return;
    std::vector<double> tables;
    for (chosen.First(); !chosen.Eof(); chosen.Next())
        tables.push_back(FloatOf(chosen, QStringLiteral("Table_ID")));
    AddTables(tables);
}

void TfrmRole::DeleteCurrentRow(TdxMemData &rows)
{
    if (rows.IsEmpty() || FloatOf(rows, RoleActionID) != CurrentActionID()) {
        UiPort().Beep();
        return;
    }
    rows.Delete();
}

void TfrmRole::btnDelTableClick(TComponent *)
{
    if (mdRolesActions->IsEmpty()) {
        UiPort().Beep();
        return;
    }
    WithControlsDisabled({mdRolesActions}, [&] { mdRolesActions->Delete(); });
    mdRolesActionsAfterScroll(*mdRolesActions);
}

void TfrmRole::DeleteActionFields(double roleActionId)
{
    TdmMain::DeleteRowsWhere(*mdRolesActionsFields, RoleActionID, QString::number(roleActionId, 'f', 0), false);
}

void TfrmRole::mdRolesActionsBeforeDelete(TdxMemData &)
{
    DeleteActionFields(CurrentActionID());
}

void TfrmRole::mdRolesActionsBeforePost(TdxMemData &)
{
    // Field lists belong only to viewing, creating and editing a table.
    const double actionType = FloatOf(*mdRolesActions, QStringLiteral("Action_Type_ID"));
    if (FloatOf(*mdRolesActions, QStringLiteral("Table_ID")) == 0 || actionType < 1 || actionType >= 4)
        DeleteActionFields(FloatOf(*mdRolesActions, RoleActionID));
}

void TfrmRole::N1Click(TComponent *)
{
    try {
        mdRolesActionsFields->Append();
    } catch (const EAbort &) {
        return; // a role without actions takes no rows
    }
    mdRolesActionsFields->Post();
    grdFields->SetFocus();
}

void TfrmRole::N2Click(TComponent *)
{
    const double actionId = CurrentActionID();
    for (TmpFields->First(); !TmpFields->Eof(); TmpFields->Next()) {
        const double fieldId = FloatOf(*TmpFields, QStringLiteral("Table_Field_ID"));
        if (mdRolesActionsFields->Locate(QStringLiteral("Role_Action_ID;Table_Field_ID"),
                                         QVariantList{actionId, fieldId}))
            continue;
        mdRolesActionsFields->Append();
        mdRolesActionsFields->FieldByName(RoleActionID).SetAsFloat(actionId);
        mdRolesActionsFields->FieldByName(u"Table_Field_ID").SetAsFloat(fieldId);
        mdRolesActionsFields->Post();
    }
}

void TfrmRole::pnlDeleteFieldClick(TComponent *)
{
    DeleteCurrentRow(*mdRolesActionsFields);
}

void TfrmRole::btnAddConditionClick(TComponent *)
{
    try {
        mdAcceptActionConditions->Append();
    } catch (const EAbort &) {
        return; // a role without actions takes no rows
    }
    mdAcceptActionConditions->Post();
    grdConditions->SetFocus();
}

void TfrmRole::btnDelConditionClick(TComponent *)
{
    DeleteCurrentRow(*mdAcceptActionConditions);
}

void TfrmRole::mdRolesActionsFieldsBeforeInsert(TdxMemData &)
{
    if (mdRolesActions->IsEmpty())
        Abort();
}

void TfrmRole::mdRolesActionsFieldsAfterInsert(TdxMemData &rows)
{
    if (isVisible())
        rows.FieldByName(RoleActionID).SetAsFloat(CurrentActionID());
}

void TfrmRole::mdRolesActionsFieldsFilterRecord(TdxMemData &rows, bool &accept)
{
    accept = !mdRolesActions->IsEmpty() && FloatOf(rows, RoleActionID) == CurrentActionID();
}

void TfrmRole::mdAcceptActionConditionsFilterRecord(TdxMemData &rows, bool &accept)
{
    mdRolesActionsFieldsFilterRecord(rows, accept);
}

void TfrmRole::btnRefreshClick(TComponent *)
{
    mFilterText->SetText(FilterTextToSql(dbFilter->FilterText()));
}

} // namespace vorn

// The trigger editor's data sets and controls and their places; what they do is frmSystemTrigger.cpp's.
#include "frmSystemTrigger.h"

#include "CxEditors.h"
#include "DataSource.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "StdControls.h"
#include "SynEdit.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Makes a lookup under the given parent and ties it to its list: keyField is the column whose
// value the lookup holds, listFields the columns it shows, several names parted by semicolons. The
// list's data source is passed in ready, so PlaceControls makes the sources before the first
// lookup.
TcxLookupComboBox *MakeLookup(TfrmSystemTrigger *form, TControl *parent, const QString &name,
                              TDataSource *list, const QString &keyField, const QString &listFields)
{
    auto *lookup = MakeControl<TcxLookupComboBox>(form, parent, name);
    SetLookupList(lookup->Properties(), list, keyField, listFields);
    return lookup;
}

// Gives a new memory table its structure from {name, type, size} triples, then opens it. Sizes are
// given for the wide strings; the numeric and memo fields pass 0. Names go through QLatin1String,
// so they have to stay within Latin-1.
void AddFields(TdxMemData *table, std::initializer_list<std::tuple<const char *, TFieldType, int>> fields)
{
    for (const auto &[name, type, size] : fields)
        table->CreateField(QLatin1String(name), type, size);
    // Opening comes last, once every field exists, so a table is ready for rows as soon as
    // AddFields returns; the button locations below rely on that.
    table->Open();
}

} // namespace

// Builds in a fixed order: memory tables, data sources over them, then controls bound to those
// sources. The members are plain pointers without initial values, so using one before the line
// that sets it would read garbage. Code that touches the controls or data sets must therefore run
// after this method. It does not create memComplete or dlgReplace.
void TfrmSystemTrigger::PlaceControls()
{
    mdTableFields = MakeMemData(this, QStringLiteral("mdTableFields"));
    AddFields(mdTableFields, {{"Table_Field_ID", ftFloat, 0},
                              {"Field_Name", ftWideString, 32},
                              {"Field_Caption", ftWideString, 100}});
    // The fields can be looked up by name only after AddFields has created them.
    mdTableFields->FieldByName(u"Field_Name").SetDisplayLabel(QStringLiteral("Имя поля"));
    mdTableFields->FieldByName(u"Field_Caption").SetDisplayLabel(QStringLiteral("Поле"));
    // Unlike its neighbours, this table gets no fields here and is not opened. Whatever fills it
    // has to supply Table_Field_ID, Field_Caption and Field_Name, because dleBUTTON_FIELD_ID is
    // bound to those names.
    mdButtonFields = MakeMemData(this, QStringLiteral("mdButtonFields"));
    mdInputCheckingFields = MakeMemData(this, QStringLiteral("mdInputCheckingFields"));
    // Table_Field is the text the right-hand list shows, as wide as Field_Caption in mdTableFields
    // (100). The three IDs are kept in the row but have no column in the grid.
    AddFields(mdInputCheckingFields, {{"Input_Checking_Field_ID", ftFloat, 0},
                                      {"System_Trigger_ID", ftFloat, 0},
                                      {"Table_Field_ID", ftFloat, 0},
                                      {"Table_Field", ftWideString, 100}});
    mdChildTables = MakeMemData(this, QStringLiteral("mdChildTables"));
    // The key is the reference, not the table: one Foreign_Table may stand in several rows, told
    // apart by Foreign_Field, which is why dleChildTables shows both.
    AddFields(mdChildTables, {{"Table_Reference_ID", ftFloat, 0},
                              {"Foreign_Field_ID", ftFloat, 0},
                              {"Foreign_Table", ftWideString, 100},
                              {"Foreign_Field", ftWideString, 30}});
    mdParameters = MakeMemData(this, QStringLiteral("mdParameters"));
    // Data_Type_ID and Table_ID store keys only; the parameters grid turns them into names through
    // lookup columns. SQL is a memo, so its length is not bounded by a field size as the name (60)
    // and caption (100) are.
    AddFields(mdParameters, {{"System_Trigger_Parameter_ID", ftFloat, 0},
                             {"System_Trigger_ID", ftFloat, 0},
                             {"Data_Type_ID", ftFloat, 0},
                             {"Parameter_Name", ftWideString, 60},
                             {"Parameter_Caption", ftWideString, 100},
                             {"Table_ID", ftFloat, 0},
                             {"SQL", ftWideMemo, 0}});
    mdSystemTriggerRoles = MakeMemData(this, QStringLiteral("mdSystemTriggerRoles"));
    AddFields(
        mdSystemTriggerRoles,
        {{"System_Trigger_Role_ID", ftFloat, 0}, {"System_Trigger_Id", ftFloat, 0}, {"ROLE_ID", ftFloat, 0}});
    mdButtonLocations = MakeMemData(this, QStringLiteral("mdButtonLocations"));
    AddFields(mdButtonLocations,
              {{"BUTTON_LOCATION_ID", ftInteger, 0}, {"BUTTON_LOCATION_NAME", ftWideString, 50}});
    // The locations are a fixed list held in code, not loaded from a book. The numbers 1 and 2 are
    // the values dleBUTTON_LOCATION yields, so changing them changes what the editor means by a
    // location.
    mdButtonLocations->AppendRecord({1, QStringLiteral("Браузер")});
    mdButtonLocations->AppendRecord({2, QStringLiteral("Форма редактирования")});

    dsTableFields = MakeDataSource(this, QStringLiteral("dsTableFields"), mdTableFields);
    dsInputCheckingFields =
        MakeDataSource(this, QStringLiteral("dsInputCheckingFields"), mdInputCheckingFields);
    dsChildTables = MakeDataSource(this, QStringLiteral("dsChildTables"), mdChildTables);
    dsParameters = MakeDataSource(this, QStringLiteral("dsParameters"), mdParameters);
    dsSystemTriggerRoles = MakeDataSource(this, QStringLiteral("dsSystemTriggerRoles"), mdSystemTriggerRoles);
    dsButtonLocations = MakeDataSource(this, QStringLiteral("dsButtonLocations"), mdButtonLocations);
    dsButtonFields = MakeDataSource(this, QStringLiteral("dsButtonFields"), mdButtonFields);
    // These five sources read the shared books of the main data module rather than tables of this
    // form. They are locals because only the bindings below need them; dsTables serves both
    // dleTABLE_ID and the table column of the parameters.
    auto *dsTables = MakeDataSource(this, QStringLiteral("dsTables"), MainBook("mddirTABLES"));
    auto *dsTypes = MakeDataSource(this, QStringLiteral("dsTypes"), MainBook("mddirSYSTEM_TRIGGER_TYPES"));
    auto *dsPictures = MakeDataSource(this, QStringLiteral("dsPictures"), MainBook("mddirSYSTEM_PICTURES"));
    auto *dsDataTypes = MakeDataSource(this, QStringLiteral("dsDataTypes"), MainBook("mddirDATA_TYPES"));
    auto *dsRoles = MakeDataSource(this, QStringLiteral("dsRoles"), MainBook("mddirROLES"));

    // The form is one column, and the order of the addWidget calls is the order on screen: tools,
    // row fields, pnlSet, input-checking fields, parameters and roles, body bar, body.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    TPanel *tools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnMySave = MakeTool(this, tools, QStringLiteral("btnMySave"), QStringLiteral("Сохранить"));
    btnTest = MakeTool(this, tools, QStringLiteral("btnTest"), QStringLiteral("Проверить"),
                       QStringLiteral("Проверить триггер"));
    // The stretch parts the tools: save and test stay at the start of the bar, close goes to its
    // far end.
    AddToolsStretch(tools);
    btnClose = MakeTool(this, tools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(tools);

    // The row's own fields.
    auto *row = MakeControl<TPanel>(this, this, QStringLiteral("pnlRow"));
    auto *rowLayout = new QGridLayout(row);
    rowLayout->setContentsMargins(8, 4, 8, 4);
    edtSYSTEM_TRIGGER = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtSYSTEM_TRIGGER"));
    edtPROJECT_NAME = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtPROJECT_NAME"));
    edtSYSTEM_TRIGGER_NAME = MakeControl<TcxTextEdit>(this, row, QStringLiteral("edtSYSTEM_TRIGGER_NAME"));
    for (TcxTextEdit *edit : {edtSYSTEM_TRIGGER, edtPROJECT_NAME, edtSYSTEM_TRIGGER_NAME})
        edit->Properties()->SetMaxLength(255);
    rowLayout->addWidget(
        MakeLabel(this, row, QStringLiteral("lSystemTrigger"), QStringLiteral("Системный триггер")), 0, 0);
    rowLayout->addWidget(edtSYSTEM_TRIGGER, 0, 1);
    rowLayout->addWidget(MakeLabel(this, row, QStringLiteral("lProject"), QStringLiteral("Проект")), 0, 2);
    rowLayout->addWidget(edtPROJECT_NAME, 0, 3);
    rowLayout->addWidget(MakeLabel(this, row, QStringLiteral("lName"), QStringLiteral("Название")), 1, 0);
    // The name spans columns 1 to 3, so it is as wide as the two editors of the line above
    // together with the label between them.
    rowLayout->addWidget(edtSYSTEM_TRIGGER_NAME, 1, 1, 1, 3);
    chkSUPPORT_ARRAY_PARAMS_BOOL =
        MakeControl<TcxCheckBox>(this, row, QStringLiteral("chkSUPPORT_ARRAY_PARAMS_BOOL"));
    chkSUPPORT_ARRAY_PARAMS_BOOL->SetCaption(QStringLiteral("Использовать динамические параметры"));
    rowLayout->addWidget(chkSUPPORT_ARRAY_PARAMS_BOOL, 2, 1);
    rowLayout->addWidget(
        MakeLabel(this, row, QStringLiteral("lRecordChangedAt"), QStringLiteral("Последнее изменение")), 2,
        2);
    auto *moment = new QHBoxLayout;
    datRECORD_CHANGED_AT = MakeControl<TcxDateEdit>(this, row, QStringLiteral("datRECORD_CHANGED_AT"));
    dtiRECORD_CHANGED_AT = MakeControl<TcxTimeEdit>(this, row, QStringLiteral("dtiRECORD_CHANGED_AT"));
    // The list type is spelled out because the two editors are of different classes: a bare braced
    // list, as used for the three text edits above, could not deduce a common element type.
    for (TcxCustomLineEdit *edit :
         std::initializer_list<TcxCustomLineEdit *>{datRECORD_CHANGED_AT, dtiRECORD_CHANGED_AT}) {
        // The moment of the last change is for display only, split into a date and a time editor
        // that the user can neither type into nor focus.
        edit->Properties()->SetReadOnly(true);
        edit->SetEnabled(false);
        moment->addWidget(edit);
    }
    rowLayout->addLayout(moment, 2, 3);
    // Only the editor columns 1 and 3 take extra width, in equal shares; the label columns keep
    // their own size.
    rowLayout->setColumnStretch(1, 1);
    rowLayout->setColumnStretch(3, 1);
    layout->addWidget(row);

    // The lookups, placed by hand: the panel's height cuts off those the
    // trigger type does not use.
    pnlSet = MakeControl<TPanel>(this, this, QStringLiteral("pnlSet"));
    const auto place = [this](const QString &labelName, const QString &text, TControl *lookup, int line) {
        TLabel *label = MakeLabel(this, pnlSet, labelName, text);
        label->SetBounds(8, 8 + line * RowHeight + 3, 110, 16);
        lookup->SetBounds(120, 8 + line * RowHeight, 420, LookupHeight);
        return label;
    };
    dleTABLE_ID = MakeLookup(this, pnlSet, QStringLiteral("dleTABLE_ID"), dsTables,
                             QStringLiteral("Table_ID"), QStringLiteral("Table_Caption;Table_Name"));
    place(QStringLiteral("lTable"), QStringLiteral("Таблица"), dleTABLE_ID, 0);
    dleSYSTEM_TRIGGER_TYPE_ID =
        MakeLookup(this, pnlSet, QStringLiteral("dleSYSTEM_TRIGGER_TYPE_ID"), dsTypes,
                   QStringLiteral("SYSTEM_TRIGGER_TYPE_ID"), QStringLiteral("SYSTEM_TRIGGER_TYPE"));
    place(QStringLiteral("lType"), QStringLiteral("Тип триггера"), dleSYSTEM_TRIGGER_TYPE_ID, 1);
    dleChildTables =
        MakeLookup(this, pnlSet, QStringLiteral("dleChildTables"), dsChildTables,
                   QStringLiteral("Table_Reference_ID"), QStringLiteral("Foreign_Table;Foreign_Field"));
    lChildTables = place(QStringLiteral("lChildTables"), QStringLiteral("Список"), dleChildTables, 2);
    dleSYSTEM_PICTURE_ID = MakeLookup(this, pnlSet, QStringLiteral("dleSYSTEM_PICTURE_ID"), dsPictures,
                                      QStringLiteral("SYSTEM_PICTURE_ID"), QStringLiteral("PICTURE_NAME"));
    lPicture = place(QStringLiteral("lPicture"), QStringLiteral("Картинка"), dleSYSTEM_PICTURE_ID, 2);
    dleBUTTON_LOCATION =
        MakeLookup(this, pnlSet, QStringLiteral("dleBUTTON_LOCATION"), dsButtonLocations,
                   QStringLiteral("BUTTON_LOCATION_ID"), QStringLiteral("BUTTON_LOCATION_NAME"));
    place(QStringLiteral("lLocation"), QStringLiteral("Расположение"), dleBUTTON_LOCATION, 3);
    // 0 is not a key of mdButtonLocations, whose rows are 1 and 2, so the lookup starts with no
    // location chosen.
    dleBUTTON_LOCATION->SetEditValue(0);
    dleBUTTON_FIELD_ID =
        MakeLookup(this, pnlSet, QStringLiteral("dleBUTTON_FIELD_ID"), dsButtonFields,
                   QStringLiteral("Table_Field_ID"), QStringLiteral("Field_Caption;Field_Name"));
    place(QStringLiteral("lButtonField"), QStringLiteral("Привязать к"), dleBUTTON_FIELD_ID, 4);
    pnlSet->setFixedHeight(ChildTablesTop);
    layout->addWidget(pnlSet);

    // The input-checking fields: the table's fields left, the chosen right.
    pnlInputCheckingFields = MakeControl<TPanel>(this, this, QStringLiteral("pnlInputCheckingFields"));
    auto *fields = new QHBoxLayout(pnlInputCheckingFields);
    fields->setContentsMargins(8, 2, 8, 2);
    // The helper returns the view and sets the grid pointer handed to it, so grdTableFields is
    // valid only after this call. The other three grids are made in the same way.
    TableFieldsView =
        MakeBandedGrid(this, pnlInputCheckingFields, grdTableFields, QStringLiteral("grdTableFields"),
                       QStringLiteral("TableFieldsView"), dsTableFields, QStringLiteral("Поля таблицы"));
    // Cells are not edited in either of the two lists; fields pass between them as whole rows.
    TableFieldsView->OptionsData.Editing = false;
    // The two lists share the panel's width: their columns fit it, so
    // neither list hides a column behind a scroll bar.
    TableFieldsView->OptionsView.ColumnAutoWidth = true;
    AddColumn(TableFieldsView, QStringLiteral("Field_Caption"), QStringLiteral("Поле"), 220);
    AddColumn(TableFieldsView, QStringLiteral("Field_Name"), QStringLiteral("Имя поля"), 180);
    fields->addWidget(grdTableFields, 1);
    auto *moves = new QVBoxLayout;
    btnAdd = MakeButton<TButton>(this, pnlInputCheckingFields, QStringLiteral("btnAdd"), QStringLiteral(">"),
                                 QStringLiteral("Добавить поле"));
    btnDel = MakeButton<TButton>(this, pnlInputCheckingFields, QStringLiteral("btnDel"), QStringLiteral("<"),
                                 QStringLiteral("Убрать поле"));
    // Equal stretches above and below keep the two buttons at mid-height between the lists.
    moves->addStretch();
    moves->addWidget(btnAdd);
    moves->addWidget(btnDel);
    moves->addStretch();
    fields->addLayout(moves);
    ICFView = MakeBandedGrid(this, pnlInputCheckingFields, grdICF, QStringLiteral("grdICF"),
                             QStringLiteral("ICFView"), dsInputCheckingFields,
                             QStringLiteral("Поля проверки ввода"));
    ICFView->OptionsData.Editing = false;
    ICFView->OptionsView.ColumnAutoWidth = true;
    AddColumn(ICFView, QStringLiteral("Table_Field"), QStringLiteral("Поле"), 240);
    fields->addWidget(grdICF, 1);
    // The fixed height keeps this panel from growing with the window, which leaves the added room
    // to the body.
    pnlInputCheckingFields->setFixedHeight(150);
    layout->addWidget(pnlInputCheckingFields);

    // Parameters and roles of a button or menu trigger.
    pnlParameters = MakeControl<TPanel>(this, this, QStringLiteral("pnlParameters"));
    auto *parameters = new QHBoxLayout(pnlParameters);
    parameters->setContentsMargins(8, 2, 8, 2);
    auto *parameterButtons = new QVBoxLayout;
    btnAddParameter = MakeButton<TButton>(this, pnlParameters, QStringLiteral("btnAddParameter"),
                                          QStringLiteral("+"), QStringLiteral("Добавить параметр"));
    btnDelParameter = MakeButton<TButton>(this, pnlParameters, QStringLiteral("btnDelParameter"),
                                          QStringLiteral("-"), QStringLiteral("Удалить параметр"));
    parameterButtons->addWidget(btnAddParameter);
    parameterButtons->addWidget(btnDelParameter);
    // A stretch only below holds the buttons at the top, beside the first rows of the grid.
    parameterButtons->addStretch();
    parameters->addLayout(parameterButtons);
    ParametersView =
        MakeBandedGrid(this, pnlParameters, grdParameters, QStringLiteral("grdParameters"),
                       QStringLiteral("ParametersView"), dsParameters, QStringLiteral("Параметры"));
    // The cell stores Data_Type_ID in mdParameters and shows the matching Data_Type from the book.
    AddLookupColumn(ParametersView, QStringLiteral("Data_Type_ID"), QStringLiteral("Тип данных"), 120,
                    dsDataTypes, QStringLiteral("Data_Type_ID"), QStringLiteral("Data_Type"));
    AddColumn(ParametersView, QStringLiteral("Parameter_Name"), QStringLiteral("Параметр"), 100);
    AddColumn(ParametersView, QStringLiteral("Parameter_Caption"), QStringLiteral("Надпись"), 120);
    AddLookupColumn(ParametersView, QStringLiteral("Table_ID"), QStringLiteral("Таблица"), 120, dsTables,
                    QStringLiteral("Table_ID"), QStringLiteral("Table_Caption;Table_Name"));
    AddColumn(ParametersView, QStringLiteral("SQL"), QStringLiteral("SQL"), 120);
    // A parameter's name, caption and SQL are typed into their cells.
    ParametersView->OptionsData.TextEditing = true;
    // The parameters have stretch 3 and the roles 1: if 800 pixels are left beside the button
    // columns, they get about 600 and 200.
    parameters->addWidget(grdParameters, 3);
    auto *roleButtons = new QVBoxLayout;
    btnAddRole = MakeButton<TButton>(this, pnlParameters, QStringLiteral("btnAddRole"), QStringLiteral("+"),
                                     QStringLiteral("Добавить роль"));
    btnDelRole = MakeButton<TButton>(this, pnlParameters, QStringLiteral("btnDelRole"), QStringLiteral("-"),
                                     QStringLiteral("Удалить роль"));
    roleButtons->addWidget(btnAddRole);
    roleButtons->addWidget(btnDelRole);
    roleButtons->addStretch();
    parameters->addLayout(roleButtons);
    RolesView =
        MakeBandedGrid(this, pnlParameters, grdSystemTriggerRoles, QStringLiteral("grdSystemTriggerRoles"),
                       QStringLiteral("RolesView"), dsSystemTriggerRoles, QStringLiteral("Роли"));
    // The role is the only column; the row's own key and System_Trigger_Id stay in the data set
    // unseen. TextEditing is not switched on for this view as it is for the parameters.
    AddLookupColumn(RolesView, QStringLiteral("ROLE_ID"), QStringLiteral("Роли"), 170, dsRoles,
                    QStringLiteral("ROLE_ID"), QStringLiteral("ROLE"));
    parameters->addWidget(grdSystemTriggerRoles, 1);
    pnlParameters->setFixedHeight(150);
    layout->addWidget(pnlParameters);

    // The body.
    TPanel *bodyBar = MakeToolBar(this, this, QStringLiteral("pnlBodyBar"), QMargins(8, 0, 8, 0));
    AddToRow(bodyBar, MakeLabel(this, bodyBar, QStringLiteral("lBody"), QStringLiteral("Триггер")));
    // Keeps the caption at the start of the bar and moves the two file buttons to its far end.
    AddToolsStretch(bodyBar);
    btnLoadTrigger = MakeTool(this, bodyBar, QStringLiteral("btnLoadTrigger"), QStringLiteral("Загрузить"),
                              QStringLiteral("Загрузить из файла"));
    btnSaveTrigger = MakeTool(this, bodyBar, QStringLiteral("btnSaveTrigger"), QStringLiteral("В файл"),
                              QStringLiteral("Сохранить в файл"));
    layout->addWidget(bodyBar);
    memSYSTEM_TRIGGER_BODY = MakeControl<TSynEdit>(this, this, QStringLiteral("memSYSTEM_TRIGGER_BODY"));
    // The body is the only item of the outer layout with a stretch, so it takes the height the
    // panels leave, including what pnlSet frees or claims when its fixed height changes.
    layout->addWidget(memSYSTEM_TRIGGER_BODY, 1);
}

} // namespace vorn

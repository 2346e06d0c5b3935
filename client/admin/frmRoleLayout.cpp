// The role editor's controls and their places; what they do is frmRole.cpp's.
#include "frmRole.h"

#include "ConditionBuilder.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "CxMRUEdit.h"
#include "DataSource.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "StdControls.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Three data sets share this field: it identifies a row of mdRolesActions, and in
// mdRolesActionsFields and mdAcceptActionConditions it names the action a row belongs to. One
// constant keeps the spelling the same in the field lists, the grid key and the hidden columns.
const QString RoleActionID = QStringLiteral("Role_Action_ID");

// The role's lists count their rows in the footer.
TcxGridDBBandedTableView *MakeGrid(TfrmRole *form, TControl *parent, TcxGrid *&grid, const QString &gridName,
                                   const QString &viewName, TDataSource *source, const QString &countField)
{
    // The view is the result, while the grid that holds it comes back through the reference, so
    // the caller's member is ready to be put into a layout once this returns.
    auto *view = MakeBandedGrid(form, parent, grid, gridName, viewName, source, {});
    view->OptionsView.Footer = true;
    // Callers reach this count as FooterSummaryItems().Items(0) to choose the column it stands
    // under. A summary item added ahead of it would be moved in its place.
    AddFooterCount(view, countField);
    return view;
}

// The actions' fields as the server keeps them, before the first load.
void CreateActionFields(TdxMemData &rows)
{
    // Ids are ftFloat in each data set built in this file, so an action's id has the same type
    // here as in the rows of fields and conditions that refer to it.
    rows.CreateField(RoleActionID, ftFloat);
    rows.CreateField(QStringLiteral("Role_ID"), ftFloat);
    rows.CreateField(QStringLiteral("Table_ID"), ftFloat);
    rows.CreateField(QStringLiteral("Action_Type_ID"), ftFloat);
    rows.CreateField(QStringLiteral("Conditions_SQL"), ftWideString, 4000);
}

} // namespace

// Builds the editor in the order its parts depend on each other: data sets, then data sources over
// them, then the grids and lookup columns that take those sources. It also fills the form's member
// pointers, so code that uses them has to run after it. Within each data set the fields are
// created before Open.
void TfrmRole::PlaceControls()
{
    mdRolesActions = MakeMemData(this, QStringLiteral("mdRolesActions"));
    CreateActionFields(*mdRolesActions);
    mdRolesActions->Open();
    // A row here ties one field to one action: Role_Action_ID names the action and Table_Field_ID
    // the field, next to the row's own id.
    mdRolesActionsFields = MakeMemData(this, QStringLiteral("mdRolesActionsFields"));
    mdRolesActionsFields->CreateField(QStringLiteral("Role_Action_Field_ID"), ftFloat);
    mdRolesActionsFields->CreateField(RoleActionID, ftFloat);
    mdRolesActionsFields->CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    mdRolesActionsFields->Open();
    // A condition is a field, a kind of comparison, a data type and a value. The value is kept as
    // text of up to 200 characters whatever its type, which is what lets a placeholder stand where
    // a number is expected.
    mdAcceptActionConditions = MakeMemData(this, QStringLiteral("mdAcceptActionConditions"));
    mdAcceptActionConditions->CreateField(QStringLiteral("Accept_Action_Condition_ID"), ftFloat);
    mdAcceptActionConditions->CreateField(RoleActionID, ftFloat);
    mdAcceptActionConditions->CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    mdAcceptActionConditions->CreateField(QStringLiteral("Action_Condition_Type_ID"), ftFloat);
    mdAcceptActionConditions->CreateField(QStringLiteral("Value_Data_Type_ID"), ftFloat);
    mdAcceptActionConditions->CreateField(QStringLiteral("Value"), ftWideString, 200);
    mdAcceptActionConditions->Open();
    // The list of fields to choose from. Both the fields grid and the conditions grid look up
    // Table_Field_ID in it, so a change of its rows is seen in both. It opens empty.
    TmpFields = MakeMemData(this, QStringLiteral("TmpFields"));
    TmpFields->CreateField(QStringLiteral("Table_Field_ID"), ftFloat);
    TmpFields->CreateField(QStringLiteral("Field_Name"), ftWideString, 32);
    TmpFields->CreateField(QStringLiteral("Field_Caption"), ftWideString, 255);
    // The labels are borrowed from the book of table fields, so the same words name these fields
    // in both places. If the book or one of its fields isn't there, the label stays as CreateField
    // left it.
    if (TdxMemData *fields = MainBook("mddirTABLES_FIELDS"))
        for (const char *name : {"Field_Name", "Field_Caption"})
            if (const TField *label = fields->FindField(QString::fromLatin1(name)))
                TmpFields->FieldByName(QString::fromLatin1(name)).SetDisplayLabel(label->DisplayLabel());
    TmpFields->Open();
    // Opened with no fields created here; the filter builder on the professional page is given
    // this set to work on.
    mdProfFields = MakeMemData(this, QStringLiteral("mdProfFields"));
    mdProfFields->Open();

    // The first four sources stand over the form's own data sets, the last four over books shared
    // through MainBook. Local pointers are enough, because the grids and lookup columns built
    // below hold on to the sources and nothing else here needs them by name.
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

    // The form is one column: tool bar, header with the role's name, then the splitter. The
    // splitter alone is added with a stretch, so it takes the height that is left.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    TPanel *tools = MakeToolBar(this, this, QStringLiteral("pnlTools"));
    btnSave = MakeTool(this, tools, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    btnNew = MakeTool(this, tools, QStringLiteral("btnNew"), QStringLiteral("Новый"),
                      QStringLiteral("Новый(создать на основе текущего)"));
    // The stretch goes in between the buttons: what was added before it stays at the left, and the
    // closing button added after it is pushed to the right.
    AddToolsStretch(tools);
    // A button of the class the minder's hooking gives its closing to.
    btnClose = MakeTool<TcxButton>(this, tools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    layout->addWidget(tools);

    auto *header = MakeControl<TPanel>(this, this, QStringLiteral("pnlHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 4, 8, 4);
    TLabel *roleLabel = MakeLabel(this, header, QStringLiteral("lRole"), QStringLiteral("Роль"));
    edtROLE = MakeControl<TcxTextEdit>(this, header, QStringLiteral("edtROLE"));
    headerLayout->addWidget(roleLabel);
    headerLayout->addWidget(edtROLE, 1);
    layout->addWidget(header);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter, 1);
    // Makes a heading above a list. The label is created without a parent and then put under the
    // panel through Qt, so a plain QWidget will do as the parent, while the form is still passed
    // as its owner.
    const auto captioned = [&](QWidget *parent, const QString &name, const QString &caption) {
        auto *label = MakeControl<TLabel>(this, nullptr, name);
        label->SetCaption(caption);
        label->Widget()->setParent(parent);
        return label;
    };

    // Left: the actions.
    auto *left = MakeControl<TPanel>(this, nullptr, QStringLiteral("pnlTables"));
    // The panel was made with no parent because the splitter takes it as its own child here. The
    // panels of the fields and of the conditions are handled the same way.
    splitter->addWidget(left);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 0, 4, 4);
    leftLayout->addWidget(captioned(left, QStringLiteral("lTables"), QStringLiteral("Разрешенные действия")));
    TablesView = MakeGrid(this, left, grdTables, QStringLiteral("grdTables"), QStringLiteral("TablesView"),
                          dsRolesActions, QStringLiteral("Table_ID"));
    // Rows of this list are told apart by Role_Action_ID. It is the one grid here given a key, as
    // the rows of the other two lists point to its rows.
    TablesView->DataController().SetKeyFieldNames(RoleActionID);
    // Rows come and go through the buttons under the grid, so the grid's own inserting and
    // deleting are switched off. The cells themselves can still be edited.
    TablesView->OptionsData.Deleting = false;
    TablesView->OptionsData.Inserting = false;
    // The order of these two calls matters: the action becomes Columns(0) and the table
    // Columns(1), and the code below sets footer, texts and width by those numbers.
    AddLookupColumn(TablesView, QStringLiteral("Action_Type_ID"), QStringLiteral("Действие"), 110,
                    dsActionsTypes, QStringLiteral("Action_Type_ID"), QStringLiteral("Action_Type"));
    TcxLookupComboBoxProperties *tables =
        AddLookupColumn(TablesView, QStringLiteral("Table_ID"), QStringLiteral("Таблица"), 220, dsTables,
                        QStringLiteral("Table_ID"), QStringLiteral("Table_Caption;Table_Name"));
    // A caption and a table name read whole only in a drop-down as wide as
    // they are: the cell's width would cut them in the middle.
    tables->SetDropDownAutoSize(true);
    // A table chosen offers its fields to the action's lists at once.
    tables->SetImmediatePost(true);
    // MakeGrid counts by Table_ID, so the count is placed under the column of that field, which is
    // the second one.
    TablesView->DataController().FooterSummaryItems().Items(0).Column = TablesView->Columns(1);
    // An action without a table or a kind of action grants it on every table
    // or every action: an empty cell would hide the widest right of all.
    const auto every = [](const QString &words) {
        // The words are captured by value, since the handler goes on living in the column after
        // this lambda's argument is gone. A cell that holds an id leaves the text as the lookup
        // made it.
        return [words](const TcxGridDBColumn &, const QVariant &value, QString &text) {
            if (value.isNull())
                text = words;
        };
    };
    TablesView->Columns(0)->OnGetDisplayText = every(QStringLiteral("Все действия"));
    TablesView->Columns(1)->OnGetDisplayText = every(QStringLiteral("Все таблицы"));
    // Every action of the book shows its name whole ("Поиск по всем полям"),
    // in the list and in its drop-down.
    if (TdxMemData *types = MainBook("mddirACTIONS_TYPES"); types && types->Active())
        if (const TField *name = types->FindField(u"Action_Type")) {
            const QFontMetrics metrics(TablesView->Table()->font());
            // The search starts from the column's present width, so the column can grow but not
            // shrink. Starting at 110, with a font 16 pixels high, a name 150 pixels long asks for
            // 150 + 2 * 16 = 182 and widens the column, while one of 60 asks for 92 and leaves it
            // at 110. The two font heights leave room beside the text.
            int widest = TablesView->Columns(0)->Width();
            for (int row = 0; row < types->RecordCount(); ++row)
                widest = std::max(widest, metrics.horizontalAdvance(types->RowText(row, *name))
                                              + 2 * metrics.height());
            TablesView->Columns(0)->SetWidth(widest);
        }
    leftLayout->addWidget(grdTables, 1);
    pnlTablesTools = MakeToolBar(this, left, QStringLiteral("pnlTablesTools"), {});
    btnAddTable = MakeTool<TButton>(this, pnlTablesTools, QStringLiteral("btnAddTable"),
                                    QStringLiteral("Добавить"), QStringLiteral("Добавить право"));
    btnAddTables =
        MakeTool<TButton>(this, pnlTablesTools, QStringLiteral("btnAddTables"), QStringLiteral("Список"),
                          QStringLiteral("Добавить право на список таблиц"));
    btnDelTable = MakeTool<TButton>(this, pnlTablesTools, QStringLiteral("btnDelTable"),
                                    QStringLiteral("Удалить"), QStringLiteral("Удалить право"));
    AddToolsStretch(pnlTablesTools);
    leftLayout->addWidget(pnlTablesTools);

    // Right: the fields above, the conditions below.
    auto *right = new QSplitter(Qt::Vertical, splitter);
    splitter->addWidget(right);
    // The stretch factors go by index, so they are set once both sides are in the splitter. Equal
    // factors share extra width evenly between actions and details.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    auto *fieldsPanel = MakeControl<TPanel>(this, nullptr, QStringLiteral("pnlFields"));
    right->addWidget(fieldsPanel);
    auto *fieldsLayout = new QVBoxLayout(fieldsPanel);
    fieldsLayout->setContentsMargins(4, 0, 4, 4);
    fieldsLayout->addWidget(captioned(fieldsPanel, QStringLiteral("lFields"), QStringLiteral("Поля")));
    FieldsView =
        MakeGrid(this, fieldsPanel, grdFields, QStringLiteral("grdFields"), QStringLiteral("FieldsView"),
                 dsRolesActionsFields, QStringLiteral("Table_Field_ID"));
    // Field_Name comes first in the list fields, so this grid shows the field's technical name in
    // the cell, while the conditions grid turns the order round and shows the caption.
    AddLookupColumn(FieldsView, QStringLiteral("Table_Field_ID"), QStringLiteral("Поле"), 260, dsTmpFields,
                    QStringLiteral("Table_Field_ID"), QStringLiteral("Field_Name;Field_Caption"));
    FieldsView->Columns(0)->SetSortOrder(soDescending);
    // Carries the id of the owning action in the view's rows without showing it. The column is
    // named by hand, from the view's name and the field's.
    TcxGridDBColumn *fieldsAction = AddColumn(FieldsView, RoleActionID, RoleActionID, 60);
    fieldsAction->SetName(QStringLiteral("FieldsViewRole_Action_ID"));
    fieldsAction->SetVisible(false);
    // The count goes by Table_Field_ID, so it stands under that field's column, the visible one.
    FieldsView->DataController().FooterSummaryItems().Items(0).Column = FieldsView->Columns(0);
    fieldsLayout->addWidget(grdFields, 1);
    pnlFieldsTools = MakeToolBar(this, fieldsPanel, QStringLiteral("pnlFieldsTools"), {});
    // The menu lets the user choose between adding one field and adding the whole list. It opens
    // from the adding button below, which gets it through SetDropDownMenu.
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
    // These two buttons are made with MakeControl, not MakeTool, so the caption is set separately
    // and AddToRow has to put them into the bar. That is done before the stretch, which keeps them
    // at the left.
    pnlAddField = MakeControl<TcxButton>(this, pnlFieldsTools, QStringLiteral("pnlAddField"));
    pnlAddField->SetCaption(QStringLiteral("Добавить"));
    pnlAddField->SetDropDownMenu(pmField);
    pnlDeleteField = MakeControl<TcxButton>(this, pnlFieldsTools, QStringLiteral("pnlDeleteField"));
    pnlDeleteField->SetCaption(QStringLiteral("Удалить"));
    AddToRow(pnlFieldsTools, pnlAddField);
    AddToRow(pnlFieldsTools, pnlDeleteField);
    AddToolsStretch(pnlFieldsTools);
    fieldsLayout->addWidget(pnlFieldsTools);

    auto *conditionsPanel = MakeControl<TPanel>(this, nullptr, QStringLiteral("pnlConditions"));
    right->addWidget(conditionsPanel);
    auto *conditionsLayout = new QVBoxLayout(conditionsPanel);
    conditionsLayout->setContentsMargins(4, 0, 4, 4);
    conditionsLayout->addWidget(
        captioned(conditionsPanel, QStringLiteral("lConditions"), QStringLiteral("Условия")));
    // Conditions can be given in two ways, each on its own page: rows of a grid on the standard
    // one, or a built filter and SQL text on the professional one.
    pc = MakeControl<TcxPageControl>(this, conditionsPanel, QStringLiteral("pc"));
    conditionsLayout->addWidget(pc, 1);
    // A sheet joins its page control through SetPageControl, so the order of the calls is the
    // order of the tabs. The same helper serves the outer control and the one nested in the
    // professional page.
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
    // A condition names its field as a person knows it: the cell shows the
    // first list field, the caption; the drop-down adds the name.
    AddLookupColumn(ConditionsView, QStringLiteral("Table_Field_ID"), QStringLiteral("Поле"), 150,
                    dsTmpFields, QStringLiteral("Table_Field_ID"),
                    QStringLiteral("Field_Caption;Field_Name"));
    AddLookupColumn(ConditionsView, QStringLiteral("Action_Condition_Type_ID"), QStringLiteral("Условие"),
                    100, dsConditionsTypes, QStringLiteral("Action_Condition_Type_ID"),
                    QStringLiteral("Action_Condition_Type"));
    // The one lookup whose two key names differ: the condition's Value_Data_Type_ID is matched
    // with Data_Type_ID of the book of data types.
    AddLookupColumn(ConditionsView, QStringLiteral("Value_Data_Type_ID"), QStringLiteral("Тип"), 80,
                    dsDataTypes, QStringLiteral("Data_Type_ID"), QStringLiteral("Data_Type;DB_Type_Name"));
    // Counted from 0, this is the data type's column, the third one added. The type stays in the
    // view's rows but isn't shown; a column added ahead of it would shift the number and hide the
    // wrong one.
    ConditionsView->Columns(2)->SetVisible(false);
    auto *value = AddColumn(ConditionsView, QStringLiteral("Value"), QStringLiteral("Значение"), 140);
    // A value is typed, or taken from the list beside it: the rights check
    // puts the user's and the branch's ids for these.
    auto *recent = value->SetPropertiesClass<TcxMRUEditProperties>();
    recent->SetLookupItems({QStringLiteral("%USER_ID%"), QStringLiteral("%BRANCH_ID%")});
    ConditionsView->OptionsData.TextEditing = true;
    // As in the fields grid, a hidden column keeps the id of the action the condition belongs to.
    TcxGridDBColumn *conditionsAction = AddColumn(ConditionsView, RoleActionID, RoleActionID, 60);
    conditionsAction->SetName(QStringLiteral("ConditionsViewRole_Action_ID"));
    conditionsAction->SetVisible(false);
    // The count goes by the condition's field, so it stands under the first column.
    ConditionsView->DataController().FooterSummaryItems().Items(0).Column = ConditionsView->Columns(0);
    standardLayout->addWidget(grdConditions, 1);
    pnlConditionsTools = MakeToolBar(this, tStandart, QStringLiteral("pnlConditionsTools"), {});
    btnAddCondition = MakeTool<TButton>(this, pnlConditionsTools, QStringLiteral("btnAddCondition"),
                                        QStringLiteral("Добавить"), QStringLiteral("Добавить условие"));
    btnDelCondition = MakeTool<TButton>(this, pnlConditionsTools, QStringLiteral("btnDelCondition"),
                                        QStringLiteral("Удалить"), QStringLiteral("Удалить условие"));
    AddToolsStretch(pnlConditionsTools);
    standardLayout->addWidget(pnlConditionsTools);

    // The professional page holds a page control of its own, with the filter builder on one sheet
    // and free SQL text on the other.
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
    // The stretches 2 and 1 give the builder two thirds of the spare height and the row with the
    // filter's text one third.
    filterLayout->addWidget(dbFilter, 2);
    // The row is made without a parent: its widgets already belong to tFilter, and addLayout below
    // hands the row itself to the page's layout.
    auto *filterTextRow = new QHBoxLayout;
    mFilterText = MakeControl<TMemo>(this, tFilter, QStringLiteral("mFilterText"));
    // This memo displays the text of the filter and can't be typed in. SQL written by hand goes
    // into mSQL on the other sheet, which isn't made read-only here.
    mFilterText->SetReadOnly(true);
    btnRefresh = MakeButton<TButton>(this, tFilter, QStringLiteral("btnRefresh"), QStringLiteral("Обновить"),
                                     QStringLiteral("Показать SQL фильтра"));
    filterTextRow->addWidget(mFilterText, 1);
    filterTextRow->addWidget(btnRefresh, 0, Qt::AlignTop);
    filterLayout->addLayout(filterTextRow, 1);
    auto *sqlLayout = new QVBoxLayout(tSQL);
    sqlLayout->setContentsMargins(2, 2, 2, 2);
    mSQL = MakeControl<TMemo>(this, tSQL, QStringLiteral("mSQL"));
    sqlLayout->addWidget(mSQL);
    // Chosen last, when the sheets are all in place: the editor opens on the standard page, and
    // the professional one opens on its filter.
    pc->SetActivePage(tStandart);
    pcProf->SetActivePage(tFilter);
}

} // namespace vorn

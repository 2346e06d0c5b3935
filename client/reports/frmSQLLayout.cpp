// The query editor's controls and their places; what they do is frmSQL.cpp's.
#include "frmSQL.h"

#include "CxEditors.h"
#include "DataSource.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "StdControls.h"
#include "SynEdit.h"
#include "WindowHelpers.h"
#include "dmQB.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace vorn {

namespace {

// Creates a control on the form but then hands it to the given parent. After setParent the Qt
// parent decides where the control is drawn and who deletes it, so the pointers kept in the form's
// members are only good as long as that parent lives.
template <class T> T *Make(TfrmSQL *form, QWidget *parent, const QString &name)
{
    auto *control = new T(form);
    control->SetName(name);
    control->setParent(parent);
    return control;
}

// Builds one of the three grids with the settings they share and returns its view, while the grid
// itself comes back through the reference, straight into the form's member. The view's name is
// derived from the grid's: "grdSQLs" gives "grdSQLsView". What a grid needs differently, such as a
// key field or no text editing, is set by the caller afterwards, since this function would
// overwrite it.
TcxGridDBBandedTableView *MakeGrid(TfrmSQL *form, QWidget *parent, TcxGrid *&grid, const QString &gridName,
                                   TDataSource *source, const QString &band)
{
    grid = Make<TcxGrid>(form, parent, gridName);
    auto *view = grid->CreateView<TcxGridDBBandedTableView>();
    view->SetName(gridName + QStringLiteral("View"));
    view->DataController().SetDataSource(source);
    view->OptionsView.GroupByBox = false;
    view->OptionsView.Indicator = true;
    // Rows are not added or removed in the grid itself; the "+" and "−" buttons of the tool panels
    // do that, each through its own handler of the form.
    view->OptionsData.Inserting = false;
    view->OptionsData.Deleting = false;
    view->OptionsData.TextEditing = true;
    view->OptionsBehavior.IncSearch = true;
    view->Bands.Add()->SetCaption(band);
    grid->Levels()->Add()->SetGridView(view);
    return view;
}

// Adds a named column. The inner call is not recursion: it passes four arguments and so picks the
// other AddColumn. This declaration hides any outer one from ordinary lookup, so the shorter form
// is found through the types of its arguments.
TcxGridDBColumn *AddColumn(TcxGridDBBandedTableView *view, const QString &name, const QString &field,
                           const QString &caption, int width)
{
    TcxGridDBColumn *column = AddColumn(view, field, caption, width);
    column->SetName(name);
    return column;
}

// Turns a column into a choice from a list: the column's own field holds the value of key, and the
// cell displays the field shown of the matching list row. The properties are returned so that a
// caller can go on to set immediate posting or a clear key.
TcxLookupComboBoxProperties *MakeLookup(TcxGridDBColumn *column, TDataSource *list, const QString &key,
                                        const QString &shown)
{
    auto *lookup = column->SetPropertiesClass<TcxLookupComboBoxProperties>();
    SetLookupList(lookup, list, key, shown);
    return lookup;
}

// A tool panel over a grid's left edge, shown while the pointer is over the grid.
TPanel *MakeToolPanel(TfrmSQL *form, const QString &name)
{
    // The parent is the form, not the grid, and no layout manages the panel, so it can lie over
    // the grid without pushing it aside. Qt stacks later siblings on top, hence the panels must be
    // made after the splitter that holds the grids.
    auto *panel = Make<TPanel>(form, form, name);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    panel->hide();
    return panel;
}

// Makes a small button and appends it to the bar's layout, so the order of the calls is the order
// on screen. The bar needs its layout beforehand: without one the button is still created, but
// nothing positions it.
TSpeedButton *MakeTool(TfrmSQL *form, QWidget *bar, const QString &name, const QString &caption,
                       const QString &hint)
{
    auto *button = Make<TSpeedButton>(form, bar, name);
    button->SetCaption(caption);
    button->SetHint(hint);
    button->setFixedSize(22, 22);
    if (bar->layout())
        bar->layout()->addWidget(button);
    return button;
}

// Sizes a panel to its buttons, which no layout does for it. It has to run after the last button
// is added. With four buttons the height is 4 × 22 + 3 × 1 of spacing + 2 × 1 of margin = 93, with
// two it is 47, and the width is 22 + 2 = 24, each before the frame is counted.
void Fit(TPanel *panel)
{
    panel->adjustSize();
    panel->resize(panel->sizeHint());
}

} // namespace

// Creates the controls in three steps: the splitter with its three parts, then the floating tool
// panels, then the indicator widths measured from those panels. FQB must be set before the call,
// because each grid and list is bound to the module's data here, and the control members assigned
// below must not be used until it has run.
void TfrmSQL::PlaceControls()
{
    dsTemplateSQLs = FQB->TemplateSQLsSource();
    // The module supplies ready sources for the template's queries, parameters and roles and for
    // the book of roles. The four lists here get a source made on the form instead.
    TDataSource *dsSQLTypes = MakeDataSource(this, QStringLiteral("dsSQLTypes"), FQB->SQLTypes());
    TDataSource *dsSQLName = MakeDataSource(this, QStringLiteral("dsSQLName"), FQB->SQLNames());
    TDataSource *dsParametersTypes =
        MakeDataSource(this, QStringLiteral("dsParametersTypes"), FQB->ParametersTypes());
    TDataSource *dsDirectories = MakeDataSource(this, QStringLiteral("dsDirectories"), FQB->Directories());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The splitter takes its parts in the order they are created with it as parent: queries and
    // roles, parameters, query text. The stretch factors at the end address them by that index, so
    // a part inserted between them shifts the numbers.
    auto *splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter);

    // The queries beside the roles.
    auto *top = new QWidget(splitter);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    pnlSQLs = Make<TPanel>(this, top, QStringLiteral("pnlSQLs"));
    auto *sqlsLayout = new QVBoxLayout(pnlSQLs);
    sqlsLayout->setContentsMargins(0, 0, 0, 0);
    grdSQLsView = MakeGrid(this, pnlSQLs, grdSQLs, QStringLiteral("grdSQLs"), dsTemplateSQLs,
                           QStringLiteral("Запросы"));
    sqlsLayout->addWidget(grdSQLs);
    // SQL_ID identifies a query's row, and it is also the value that Master_ID and a parameter's
    // SQL_ID store to point at a query. Names are for display, so renaming a query does not break
    // these references.
    grdSQLsView->DataController().SetKeyFieldNames(QStringLiteral("SQL_ID"));
    grdSQLsViewColumn1 = AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewColumn1"),
                                   QStringLiteral("SQL_Name"), QStringLiteral("Название"), 140);
    // Both columns whose names are checked, this one and the parameters' "Имя", get a text editor
    // of their own; the form declares a validate handler for each.
    grdSQLsViewColumn1->SetPropertiesClass<TcxTextEditProperties>();
    grdSQLsView->OptionsBehavior.IncSearchItem = grdSQLsViewColumn1;
    grdSQLsViewSQL_Type = AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewSQL_Type"),
                                    QStringLiteral("SQL_Type"), QStringLiteral("Тип"), 70);
    MakeLookup(grdSQLsViewSQL_Type, dsSQLTypes, QStringLiteral("SQL_Type"), QStringLiteral("SQL_Type_Txt"));
    // The link to a master is the SQL_ID of another query. If the query "Orders" has SQL_ID 7, a
    // row with Master_ID 7 displays "Orders" here.
    grdSQLsViewMaster_Lookup = AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewMaster_Lookup"),
                                         QStringLiteral("Master_ID"), QStringLiteral("Ссылка"), 110);
    MakeLookup(grdSQLsViewMaster_Lookup, dsSQLName, QStringLiteral("SQL_ID"), QStringLiteral("SQL_Name"));
    // The two link fields are typed as plain text, with no list to choose from, so a misspelt
    // column name can be entered. It comes to light only in CheckSQLs, which looks for them among
    // the result columns.
    AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewLink_Field_Name"), QStringLiteral("Link_Field_Name"),
              QStringLiteral("Поле"), 110);
    AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewMaster_Link_Field_Name"),
              QStringLiteral("Master_Link_Field_Name"), QStringLiteral("Поле мастер-датасета"), 150);
    topLayout->addWidget(pnlSQLs, 3);

    grdReportRolesView =
        MakeGrid(this, top, grdReportRoles, QStringLiteral("grdReportRoles"), FQB->TemplateRolesSource(),
                 QStringLiteral("Роли, имеющие доступ к отчету"));
    // Overrides what MakeGrid has just switched on, so it must stay after that call.
    grdReportRolesView->OptionsData.TextEditing = false;
    grdReportRolesViewRole = AddColumn(grdReportRolesView, QStringLiteral("grdReportRolesViewRole"),
                                       QStringLiteral("Role_Id"), QStringLiteral("Роли"), 200);
    // A role chosen is the template's change at once: the host's save
    // button follows the post, not a later row move.
    MakeLookup(grdReportRolesViewRole, FQB->RolesSource(), QStringLiteral("Role_Id"), QStringLiteral("Role"))
        ->SetImmediatePost(true);
    // With 3 for the queries and 1 for the roles, the roles get about a quarter of the row's
    // width.
    topLayout->addWidget(grdReportRoles, 1);

    // The parameters.
    pnlParameters = Make<TPanel>(this, splitter, QStringLiteral("pnlParameters"));
    auto *parametersLayout = new QVBoxLayout(pnlParameters);
    parametersLayout->setContentsMargins(0, 0, 0, 0);
    grdParametersView = MakeGrid(this, pnlParameters, grdParameters, QStringLiteral("grdParameters"),
                                 FQB->TemplateParametersSource(), QStringLiteral("Параметры"));
    parametersLayout->addWidget(grdParameters);
    TcxGridDBBandedTableView *p = grdParametersView;
    p->DataController().SetKeyFieldNames(QStringLiteral("Parameter_ID"));
    grdParametersViewColumn1 =
        AddColumn(p, QStringLiteral("grdParametersViewColumn1"), QStringLiteral("Parameter_Caption"),
                  QStringLiteral("Название"), 130);
    p->OptionsBehavior.IncSearchItem = grdParametersViewColumn1;
    // Only "Имя" is tied to a validate handler; the caption beside it is free text and gets no
    // properties of its own.
    grdParametersViewColumn2 = AddColumn(p, QStringLiteral("grdParametersViewColumn2"),
                                         QStringLiteral("Parameter_Name"), QStringLiteral("Имя"), 100);
    grdParametersViewColumn2->SetPropertiesClass<TcxTextEditProperties>();
    grdParametersColumn3 = AddColumn(p, QStringLiteral("grdParametersColumn3"),
                                     QStringLiteral("Parameter_Type"), QStringLiteral("Тип"), 100);
    // A parameter's choices are posted as they are made, as a typed cell is
    // when it is left; its book and query may be emptied with Del, its type
    // may not.
    MakeLookup(grdParametersColumn3, dsParametersTypes, QStringLiteral("Parameter_Type"),
               QStringLiteral("Parameter_Type_Txt"))
        ->SetImmediatePost(true);
    // This column and the query columns after it are created for every parameter, whatever its
    // type. Which of them may be edited depends on the current row and is the business of
    // ApplyParameterType, so nothing is locked here.
    grdParametersViewDirectory_Lookup =
        AddColumn(p, QStringLiteral("grdParametersViewDirectory_Lookup"), QStringLiteral("Directory"),
                  QStringLiteral("Справочник"), 100);
    // Key and displayed field are the same, so the parameter stores the very text that the cell
    // shows, unlike the query column next to it, which stores an id.
    TcxLookupComboBoxProperties *directory =
        MakeLookup(grdParametersViewDirectory_Lookup, dsDirectories, QStringLiteral("Directory"),
                   QStringLiteral("Directory"));
    grdParametersViewSQL_Lookup = AddColumn(p, QStringLiteral("grdParametersViewSQL_Lookup"),
                                            QStringLiteral("SQL_ID"), QStringLiteral("SQL запрос"), 90);
    // Shares dsSQLName with the "Ссылка" column, so both offer the same list of queries.
    TcxLookupComboBoxProperties *query = MakeLookup(grdParametersViewSQL_Lookup, dsSQLName,
                                                    QStringLiteral("SQL_ID"), QStringLiteral("SQL_Name"));
    for (TcxLookupComboBoxProperties *optional : {directory, query}) {
        optional->SetImmediatePost(true);
        optional->SetClearKey(Qt::Key_Delete);
    }
    grdParametersViewSQL_Key_Field =
        AddColumn(p, QStringLiteral("grdParametersViewSQL_Key_Field"), QStringLiteral("SQL_Key_Field"),
                  QStringLiteral("Ключевое поле"), 95);
    grdParametersViewSQL_Key_Field->SetPropertiesClass<TcxTextEditProperties>();
    grdParametersViewSQL_Display_Fields =
        AddColumn(p, QStringLiteral("grdParametersViewSQL_Display_Fields"),
                  QStringLiteral("SQL_Display_Fields"), QStringLiteral("Отображаемые поля"), 130);
    grdParametersViewSQL_Display_Fields->SetPropertiesClass<TcxTextEditProperties>();
    // A memo rather than a one-line editor, so a default value may span several lines.
    AddColumn(p, QStringLiteral("grdParametersViewDefault_Value"), QStringLiteral("Default_Value"),
              QStringLiteral("По-умолчанию"), 90)
        ->SetPropertiesClass<TcxMemoProperties>();
    AddColumn(p, QStringLiteral("grdParametersViewDont_Ask_From_Browser"),
              QStringLiteral("Dont_Ask_From_Browser_Bool"), QStringLiteral("Не запрашивать из браузера"), 165)
        ->SetPropertiesClass<TcxCheckBoxProperties>();
    AddColumn(p, QStringLiteral("grdParametersViewField_Format"), QStringLiteral("Field_Format"),
              QStringLiteral("Формат"), 60);

    // The text of the current query.
    auto *bottom = new QWidget(splitter);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(1);
    // The bar gets its layout before the buttons are made, because MakeTool looks for it.
    auto *bar = new QWidget(bottom);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 0, 2, 0);
    btnCheckSql = MakeTool(this, bar, QStringLiteral("btnCheckSql"), QStringLiteral("✓"),
                           QStringLiteral("Проверить SQL запрос"));
    btnFind = MakeTool(this, bar, QStringLiteral("btnFind"), QStringLiteral("?"), QStringLiteral("Поиск"));
    // A hidden widget takes no room in a Qt layout, so the bar looks as if it held the check
    // button alone.
    btnFind->hide();
    // Takes up the rest of the bar, which keeps the buttons at its left end.
    barLayout->addStretch();
    bottomLayout->addWidget(bar);
    sedSystemTriggerBody = Make<TSynEdit>(this, bottom, QStringLiteral("sedSystemTriggerBody"));
    // The stretch of 1 gives the editor all the height the bar leaves over.
    bottomLayout->addWidget(sedSystemTriggerBody, 1);
    // The memo is hidden and never added to the layout, so it does not affect the editor's place.
    mSQL = Make<TMemo>(this, bottom, QStringLiteral("mSQL"));
    mSQL->hide();
    // The query text has the largest factor. QSplitter weighs a factor by the part's initial size,
    // so the heights need not come out at exactly 2 : 2 : 3.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 3);

    // The tool panels float over the grids' left edges.
    pnlAddDeleteSQL = MakeToolPanel(this, QStringLiteral("pnlAddDeleteSQL"));
    btnAddSQL = MakeTool(this, pnlAddDeleteSQL, QStringLiteral("btnAddSQL"), QStringLiteral("+"),
                         QStringLiteral("Добавить запрос"));
    btnDeleteSQL = MakeTool(this, pnlAddDeleteSQL, QStringLiteral("btnDeleteSQL"), QStringLiteral("−"),
                            QStringLiteral("Удалить запрос"));
    btnBumpSQL = MakeTool(this, pnlAddDeleteSQL, QStringLiteral("btnBumpSQL"), QStringLiteral("▲"),
                          QStringLiteral("Переместить выше"));
    btnSinkSQL = MakeTool(this, pnlAddDeleteSQL, QStringLiteral("btnSinkSQL"), QStringLiteral("▼"),
                          QStringLiteral("Переместить ниже"));
    Fit(pnlAddDeleteSQL);
    pnlAddDeleteParameter = MakeToolPanel(this, QStringLiteral("pnlAddDeleteParameter"));
    btnAddParameter = MakeTool(this, pnlAddDeleteParameter, QStringLiteral("btnAddParameter"),
                               QStringLiteral("+"), QStringLiteral("Добавить параметр"));
    btnDeleteParameter = MakeTool(this, pnlAddDeleteParameter, QStringLiteral("btnDeleteParameter"),
                                  QStringLiteral("−"), QStringLiteral("Удалить параметр"));
    btnBumpParameter = MakeTool(this, pnlAddDeleteParameter, QStringLiteral("btnBumpParameter"),
                                QStringLiteral("▲"), QStringLiteral("Переместить выше"));
    btnSinkParameter = MakeTool(this, pnlAddDeleteParameter, QStringLiteral("btnSinkParameter"),
                                QStringLiteral("▼"), QStringLiteral("Переместить ниже"));
    Fit(pnlAddDeleteParameter);
    // Roles have no move buttons, so this panel is shorter than the other two but just as wide.
    pnlAddDeleteReportRole = MakeToolPanel(this, QStringLiteral("pnlAddDeleteReportRole"));
    btnAddReportRole = MakeTool(this, pnlAddDeleteReportRole, QStringLiteral("btnAddReportRole"),
                                QStringLiteral("+"), QStringLiteral("Добавить роль"));
    btnDelReportRole = MakeTool(this, pnlAddDeleteReportRole, QStringLiteral("btnDelReportRole"),
                                QStringLiteral("−"), QStringLiteral("Удалить роль"));
    Fit(pnlAddDeleteReportRole);
    // A panel floats over its grid's left edge while the pointer is over the
    // grid: the grid's indicator column, as wide as the panel, is what it
    // covers, so that the first letters of names stay in sight.
    const std::pair<TcxGridDBTableView *, TPanel *> covered[] = {
        {grdSQLsView, pnlAddDeleteSQL},
        {grdParametersView, pnlAddDeleteParameter},
        {grdReportRolesView, pnlAddDeleteReportRole}};
    // Runs after all three Fit calls, since the width is read from the finished panel; before that
    // it would be a size unrelated to the buttons.
    for (const auto &[view, panel] : covered) {
        view->OptionsView.Indicator = true;
        // Two pixels more than the panel, so a panel 26 wide gives an indicator of 28 and the
        // first column starts clear of its edge.
        view->OptionsView.IndicatorWidth = panel->width() + 2;
    }
}

} // namespace vorn

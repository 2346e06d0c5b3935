#include "frmSQL.h"

#include "ClientStoreQubrix.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "IniFile.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "SynEdit.h"
#include "TemplateSql.h"
#include "UiPort.h"
#include "dmQB.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <deque>

namespace vorn {

namespace {

const QString DuplicateName = QStringLiteral("Параметр с таким именем уже существет");
const QString ProfileSection = QStringLiteral("profile");

template <class T> T *Make(TfrmSQL *form, QWidget *parent, const QString &name)
{
    auto *control = new T(form);
    control->SetName(name);
    control->setParent(parent);
    return control;
}

TcxGridDBBandedTableView *MakeGrid(TfrmSQL *form, QWidget *parent, TcxGrid *&grid, const QString &gridName,
                                   TDataSource *source, const QString &band)
{
    grid = Make<TcxGrid>(form, parent, gridName);
    auto *view = grid->CreateView<TcxGridDBBandedTableView>();
    view->SetName(gridName + QStringLiteral("View"));
    view->DataController().SetDataSource(source);
    view->OptionsView.GroupByBox = false;
    view->OptionsView.Indicator = true;
    view->OptionsData.Inserting = false;
    view->OptionsData.Deleting = false;
    view->OptionsData.TextEditing = true;
    view->OptionsBehavior.IncSearch = true;
    view->Bands.Add()->SetCaption(band);
    grid->Levels()->Add()->SetGridView(view);
    return view;
}

TcxGridDBColumn *AddColumn(TcxGridDBBandedTableView *view, const QString &name, const QString &field,
                           const QString &caption, int width)
{
    TcxGridDBColumn *column = view->CreateColumn();
    column->SetName(name);
    column->SetFieldName(field);
    column->SetCaption(caption);
    column->SetWidth(width);
    return column;
}

TcxLookupComboBoxProperties *MakeLookup(TcxGridDBColumn *column, TDataSource *list, const QString &key,
                                        const QString &shown)
{
    auto *lookup = column->SetPropertiesClass<TcxLookupComboBoxProperties>();
    lookup->SetListSource(list);
    lookup->SetKeyFieldNames(key);
    lookup->SetListFieldNames(shown);
    return lookup;
}

// A tool panel over a grid's left edge, shown while the pointer is over the grid.
TPanel *MakeToolPanel(TfrmSQL *form, const QString &name)
{
    auto *panel = Make<TPanel>(form, form, name);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    panel->hide();
    return panel;
}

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

void Fit(TPanel *panel)
{
    panel->adjustSize();
    panel->resize(panel->sizeHint());
}

} // namespace

TfrmSQL::TfrmSQL(TComponent *owner, TdmQB *dataModule) : TForm(owner), FQB(dataModule)
{
    SetName(QStringLiteral("frmSQL"));
    SetCaption(QStringLiteral("Построитель запросов"));
    SetBorderStyle(bsNone);
    resize(900, 640);
    OnShow = [this](TComponent *sender) { FormShow(sender); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    dsTemplateSQLs = FQB->dsTemplateSQLs;
    TDataSource *dsSQLTypes = MakeDataSource(this, QStringLiteral("dsSQLTypes"), FQB->mdSQLTypes);
    TDataSource *dsSQLName = MakeDataSource(this, QStringLiteral("dsSQLName"), FQB->mdSQLName);
    TDataSource *dsParametersTypes =
        MakeDataSource(this, QStringLiteral("dsParametersTypes"), FQB->mdParametersTypes);
    TDataSource *dsDirectories = MakeDataSource(this, QStringLiteral("dsDirectories"), FQB->mdDirectories);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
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
    grdSQLsView->DataController().SetKeyFieldNames(QStringLiteral("SQL_ID"));
    grdSQLsViewColumn1 = AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewColumn1"), QStringLiteral("SQL_Name"),
                                   QStringLiteral("Название"), 140);
    grdSQLsViewColumn1->SetPropertiesClass<TcxTextEditProperties>()->OnValidate =
        [this](TComponent *sender, QVariant &value, QString &errorText, bool &error) {
            grdSQLsViewColumn1PropertiesValidate(sender, value, errorText, error);
        };
    grdSQLsView->OptionsBehavior.IncSearchItem = grdSQLsViewColumn1;
    grdSQLsViewSQL_Type = AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewSQL_Type"), QStringLiteral("SQL_Type"),
                                    QStringLiteral("Тип"), 70);
    MakeLookup(grdSQLsViewSQL_Type, dsSQLTypes, QStringLiteral("SQL_Type"), QStringLiteral("SQL_Type_Txt"));
    grdSQLsViewMaster_Lookup = AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewMaster_Lookup"),
                                         QStringLiteral("Master_ID"), QStringLiteral("Ссылка"), 110);
    MakeLookup(grdSQLsViewMaster_Lookup, dsSQLName, QStringLiteral("SQL_ID"), QStringLiteral("SQL_Name"));
    AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewLink_Field_Name"), QStringLiteral("Link_Field_Name"),
              QStringLiteral("Поле"), 110);
    AddColumn(grdSQLsView, QStringLiteral("grdSQLsViewMaster_Link_Field_Name"),
              QStringLiteral("Master_Link_Field_Name"), QStringLiteral("Поле мастер-датасета"), 150);
    topLayout->addWidget(pnlSQLs, 3);

    grdReportRolesView = MakeGrid(this, top, grdReportRoles, QStringLiteral("grdReportRoles"), FQB->dsTemplateRoles,
                                  QStringLiteral("Роли, имеющие доступ к отчету"));
    grdReportRolesView->OptionsData.TextEditing = false;
    grdReportRolesViewRole = AddColumn(grdReportRolesView, QStringLiteral("grdReportRolesViewRole"),
                                       QStringLiteral("Role_Id"), QStringLiteral("Роли"), 200);
    // A role chosen is the template's change at once: the host's save
    // button follows the post, not a later row move.
    MakeLookup(grdReportRolesViewRole, FQB->dsRoles, QStringLiteral("Role_Id"), QStringLiteral("Role"))
        ->SetImmediatePost(true);
    topLayout->addWidget(grdReportRoles, 1);

    // The parameters.
    pnlParameters = Make<TPanel>(this, splitter, QStringLiteral("pnlParameters"));
    auto *parametersLayout = new QVBoxLayout(pnlParameters);
    parametersLayout->setContentsMargins(0, 0, 0, 0);
    grdParametersView = MakeGrid(this, pnlParameters, grdParameters, QStringLiteral("grdParameters"),
                                 FQB->dsTemplateParameters, QStringLiteral("Параметры"));
    parametersLayout->addWidget(grdParameters);
    TcxGridDBBandedTableView *p = grdParametersView;
    p->DataController().SetKeyFieldNames(QStringLiteral("Parameter_ID"));
    grdParametersViewColumn1 = AddColumn(p, QStringLiteral("grdParametersViewColumn1"),
                                         QStringLiteral("Parameter_Caption"), QStringLiteral("Название"), 130);
    p->OptionsBehavior.IncSearchItem = grdParametersViewColumn1;
    grdParametersViewColumn2 = AddColumn(p, QStringLiteral("grdParametersViewColumn2"),
                                         QStringLiteral("Parameter_Name"), QStringLiteral("Имя"), 100);
    grdParametersViewColumn2->SetPropertiesClass<TcxTextEditProperties>()->OnValidate =
        [this](TComponent *sender, QVariant &value, QString &errorText, bool &error) {
            grdParametersViewColumn2PropertiesValidate(sender, value, errorText, error);
        };
    grdParametersColumn3 = AddColumn(p, QStringLiteral("grdParametersColumn3"), QStringLiteral("Parameter_Type"),
                                     QStringLiteral("Тип"), 100);
    // A parameter's choices are posted as they are made, as a typed cell is
    // when it is left; its book and query may be emptied with Del, its type
    // may not.
    MakeLookup(grdParametersColumn3, dsParametersTypes, QStringLiteral("Parameter_Type"),
               QStringLiteral("Parameter_Type_Txt"))
        ->SetImmediatePost(true);
    grdParametersViewDirectory_Lookup = AddColumn(p, QStringLiteral("grdParametersViewDirectory_Lookup"),
                                                  QStringLiteral("Directory"), QStringLiteral("Справочник"), 100);
    TcxLookupComboBoxProperties *directory = MakeLookup(grdParametersViewDirectory_Lookup, dsDirectories,
                                                        QStringLiteral("Directory"), QStringLiteral("Directory"));
    grdParametersViewSQL_Lookup = AddColumn(p, QStringLiteral("grdParametersViewSQL_Lookup"),
                                            QStringLiteral("SQL_ID"), QStringLiteral("SQL запрос"), 90);
    TcxLookupComboBoxProperties *query =
        MakeLookup(grdParametersViewSQL_Lookup, dsSQLName, QStringLiteral("SQL_ID"), QStringLiteral("SQL_Name"));
    for (TcxLookupComboBoxProperties *optional : {directory, query}) {
        optional->SetImmediatePost(true);
        optional->SetClearKey(Qt::Key_Delete);
    }
    grdParametersViewSQL_Key_Field = AddColumn(p, QStringLiteral("grdParametersViewSQL_Key_Field"),
                                               QStringLiteral("SQL_Key_Field"), QStringLiteral("Ключевое поле"), 95);
    grdParametersViewSQL_Key_Field->SetPropertiesClass<TcxTextEditProperties>();
    grdParametersViewSQL_Display_Fields =
        AddColumn(p, QStringLiteral("grdParametersViewSQL_Display_Fields"), QStringLiteral("SQL_Display_Fields"),
                  QStringLiteral("Отображаемые поля"), 130);
    grdParametersViewSQL_Display_Fields->SetPropertiesClass<TcxTextEditProperties>();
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
    auto *bar = new QWidget(bottom);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 0, 2, 0);
    btnCheckSql = MakeTool(this, bar, QStringLiteral("btnCheckSql"), QStringLiteral("✓"),
                           QStringLiteral("Проверить SQL запрос"));
    btnFind = MakeTool(this, bar, QStringLiteral("btnFind"), QStringLiteral("?"), QStringLiteral("Поиск"));
    btnFind->hide();
    barLayout->addStretch();
    bottomLayout->addWidget(bar);
    sedSystemTriggerBody = Make<TSynEdit>(this, bottom, QStringLiteral("sedSystemTriggerBody"));
    bottomLayout->addWidget(sedSystemTriggerBody, 1);
    mSQL = Make<TMemo>(this, bottom, QStringLiteral("mSQL"));
    mSQL->hide();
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
    btnAddParameter = MakeTool(this, pnlAddDeleteParameter, QStringLiteral("btnAddParameter"), QStringLiteral("+"),
                               QStringLiteral("Добавить параметр"));
    btnDeleteParameter = MakeTool(this, pnlAddDeleteParameter, QStringLiteral("btnDeleteParameter"),
                                  QStringLiteral("−"), QStringLiteral("Удалить параметр"));
    btnBumpParameter = MakeTool(this, pnlAddDeleteParameter, QStringLiteral("btnBumpParameter"),
                                QStringLiteral("▲"), QStringLiteral("Переместить выше"));
    btnSinkParameter = MakeTool(this, pnlAddDeleteParameter, QStringLiteral("btnSinkParameter"),
                                QStringLiteral("▼"), QStringLiteral("Переместить ниже"));
    Fit(pnlAddDeleteParameter);
    pnlAddDeleteReportRole = MakeToolPanel(this, QStringLiteral("pnlAddDeleteReportRole"));
    btnAddReportRole = MakeTool(this, pnlAddDeleteReportRole, QStringLiteral("btnAddReportRole"),
                                QStringLiteral("+"), QStringLiteral("Добавить роль"));
    btnDelReportRole = MakeTool(this, pnlAddDeleteReportRole, QStringLiteral("btnDelReportRole"),
                                QStringLiteral("−"), QStringLiteral("Удалить роль"));
    Fit(pnlAddDeleteReportRole);

    EditBarTimer = new QTimer(this);
    EditBarTimer->setObjectName(QStringLiteral("EditBarTimer"));
    EditBarTimer->setInterval(300);
    connect(EditBarTimer, &QTimer::timeout, this, &TfrmSQL::EditBarTimerTimer);
    EditBarTimer->start();

    dlgReplace = new TReplaceDialog(this);
    dlgReplace->SetName(QStringLiteral("dlgReplace"));
    AttachFindReplace(sedSystemTriggerBody, dlgReplace);
    dlgReplace->OnReplace = [this](TComponent *sender) { dlgReplaceReplace(sender); };

    btnAddSQL->OnClick = [this](TComponent *sender) { btnAddSQLClick(sender); };
    btnDeleteSQL->OnClick = [this](TComponent *sender) { btnDeleteSQLClick(sender); };
    btnBumpSQL->OnClick = [this](TComponent *sender) { btnBumpSQLClick(sender); };
    btnSinkSQL->OnClick = [this](TComponent *sender) { btnSinkSQLClick(sender); };
    btnAddParameter->OnClick = [this](TComponent *sender) { btnAddParameterClick(sender); };
    btnDeleteParameter->OnClick = [this](TComponent *sender) { btnDeleteParameterClick(sender); };
    btnBumpParameter->OnClick = [this](TComponent *sender) { btnBumpParameterClick(sender); };
    btnSinkParameter->OnClick = [this](TComponent *sender) { btnSinkParameterClick(sender); };
    btnAddReportRole->OnClick = [this](TComponent *sender) { btnAddReportRoleClick(sender); };
    btnDelReportRole->OnClick = [this](TComponent *sender) { btnDelReportRoleClick(sender); };
    btnCheckSql->OnClick = [this](TComponent *sender) { btnCheckSqlClick(sender); };
    sedSystemTriggerBody->OnChange = [this](TComponent *sender) { sedSystemTriggerBodyChange(sender); };
    mSQL->OnChange = [this](TComponent *) { Modified(true); };

    // The editor follows the current query, but not its own writes.
    connect(FQB->mdTemplateSQLs, &TdxMemData::DataEvent, this, [this](TDataEvent event, int) {
        if (event != deLayoutChange && event != deUpdateState && event != deRowDeleting)
            sedSystemTriggerBodyLoadData();
    });
    // A changed type is a change of the parameter's type cell, wherever it
    // came from; another parameter applies the type's rule afresh.
    connect(FQB->mdTemplateParameters, &TdxMemData::DataEvent, this, [this](TDataEvent event, int) {
        TdxMemData &parameters = *FQB->mdTemplateParameters;
        if (event == deDataSetScroll || event == deRowDeleted || event == deRowInserted) {
            FShownType = parameters.RowCount() ? parameters.FieldByName(u"Parameter_Type").Value() : QVariant();
            ApplyParameterType(true);
            return;
        }
        if (event != deFieldChange || parameters.RowCount() == 0)
            return;
        const QVariant type = parameters.FieldByName(u"Parameter_Type").Value();
        if (type != FShownType) {
            FShownType = type;
            grdParametersColumn3Change(grdParametersColumn3->GridView());
        }
    });
    connect(grdParametersView->Table()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (current.column() != previous.column())
                    grdParametersViewFocusedItemChanged();
            });
    sedSystemTriggerBodyLoadData();
}

void TfrmSQL::Modified(bool enableSave)
{
    if (OnTemplateModified)
        OnTemplateModified(enableSave);
}

// ---- showing and closing ----

void TfrmSQL::FormShow(TComponent *)
{
    TdxMemData &books = *FQB->mdDirectories;
    if (books.RecordCount() > 0)
        return;
    if (TClientStoreQubrix *store = TClientStoreQubrix::Instance())
        store->GetDirectories(books);
    // The server's list names its books in a field of its own.
    if (!books.FindField(u"Directory") && books.FindField(u"DIRECTORY_NAME")) {
        auto *lookup =
            qobject_cast<TcxLookupComboBoxProperties *>(grdParametersViewDirectory_Lookup->Properties());
        lookup->SetKeyFieldNames(QStringLiteral("DIRECTORY_NAME"));
        lookup->SetListFieldNames(QStringLiteral("DIRECTORY_NAME"));
    }
}

void TfrmSQL::FormClose(TComponent *, TCloseAction &)
{
    const TcxGridDBColumn *kept[] = {grdParametersViewColumn1,
                                     grdParametersViewColumn2,
                                     grdParametersColumn3,
                                     grdParametersViewDirectory_Lookup,
                                     grdParametersViewSQL_Lookup,
                                     grdParametersViewSQL_Key_Field,
                                     grdParametersViewSQL_Display_Fields,
                                     grdSQLsViewColumn1,
                                     grdSQLsViewSQL_Type,
                                     grdSQLsViewMaster_Lookup};
    try {
        TMemIniFile &ini = GetSettingsIniFile();
        ini.EraseSection(ProfileSection);
        for (const TcxGridDBColumn *column : kept)
            ini.WriteInteger(ProfileSection, column->Name() + QStringLiteral(".Width"), column->Width());
        ini.UpdateFile();
    } catch (const std::exception &e) {
        // The editor closes all the same; only the widths are not kept.
        WriteLog(QStringLiteral("TfrmSQL::FormClose"), QString::fromUtf8(e.what()), llWarning);
    }
}

// ---- tool panels ----

void TfrmSQL::EditBarTimerTimer()
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QPoint pointer = QCursor::pos();
    const std::pair<TcxGrid *, TPanel *> pairs[] = {{grdSQLs, pnlAddDeleteSQL},
                                                    {grdParameters, pnlAddDeleteParameter},
                                                    {grdReportRoles, pnlAddDeleteReportRole}};
    for (const auto &[grid, panel] : pairs) {
        const QPoint topLeft = grid->mapToGlobal(QPoint(0, 0));
        const bool over = pointer.x() > topLeft.x() && pointer.x() < topLeft.x() + grid->width() - scrollBar
                          && pointer.y() > topLeft.y() && pointer.y() < topLeft.y() + grid->height();
        if (!over) {
            panel->hide();
            continue;
        }
        if (panel->isVisible())
            continue;
        const QPoint gridTop = mapFromGlobal(topLeft);
        panel->move(gridTop.x() + 1, gridTop.y() + grid->height() / 2 - panel->height() / 2);
        panel->show();
        panel->raise();
    }
}

// ---- queries ----

void TfrmSQL::btnAddSQLClick(TComponent *)
{
    TdxMemData &sqls = *FQB->mdTemplateSQLs;
    sqls.Append();
    sqls.Post();
    Modified(false);
}

void TfrmSQL::DeleteRow(TdxMemData &table, const char *keyField, const QString &caption)
{
    if (table.RowCount() == 0 || table.FieldByName(QString::fromLatin1(keyField)).IsNull())
        return;
    if (UiPort().MessageBox(QStringLiteral("Вы уверены ?"), caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    table.Delete();
    Modified(false);
}

void TfrmSQL::btnDeleteSQLClick(TComponent *)
{
    DeleteRow(*FQB->mdTemplateSQLs, "SQL_ID", QStringLiteral("Удаление запроса"));
}

void TfrmSQL::MoveRow(TdxMemData &table, int distance)
{
    if (table.RowCount() == 0)
        return;
    if (table.State() == dsInsert)
        table.Post();
    const int from = table.RecNo();
    table.MoveCurRecordTo(from + distance);
    // The order is the template's order of data sets: a move is a change.
    if (table.RecNo() != from)
        Modified(false);
}

void TfrmSQL::btnBumpSQLClick(TComponent *)
{
    MoveRow(*FQB->mdTemplateSQLs, -1);
}

void TfrmSQL::btnSinkSQLClick(TComponent *)
{
    MoveRow(*FQB->mdTemplateSQLs, 1);
}

// ---- parameters ----

void TfrmSQL::btnAddParameterClick(TComponent *)
{
    FQB->mdTemplateParameters->Append();
    Modified(false);
}

void TfrmSQL::btnDeleteParameterClick(TComponent *)
{
    DeleteRow(*FQB->mdTemplateParameters, "Parameter_ID", QStringLiteral("Удаление параметра"));
}

void TfrmSQL::btnBumpParameterClick(TComponent *)
{
    MoveRow(*FQB->mdTemplateParameters, -1);
}

void TfrmSQL::btnSinkParameterClick(TComponent *)
{
    MoveRow(*FQB->mdTemplateParameters, 1);
}

void TfrmSQL::ApplyParameterType(bool onFocusMove)
{
    TdxMemData &parameters = *FQB->mdTemplateParameters;
    if (parameters.RowCount() == 0)
        return;
    const int type = parameters.FieldByName(u"Parameter_Type").AsInteger();
    const bool directory = type == 8 || (onFocusMove && type == 13);
    grdParametersViewDirectory_Lookup->Properties()->SetReadOnly(!directory);
    if (type == 12) {
        grdParametersViewSQL_Lookup->Properties()->SetReadOnly(false);
        grdParametersViewSQL_Key_Field->Properties()->SetReadOnly(false);
        grdParametersViewSQL_Display_Fields->Properties()->SetReadOnly(false);
    } else {
        grdParametersViewSQL_Lookup->Properties()->SetReadOnly(true);
        grdParametersViewSQL_Key_Field->Properties()->SetReadOnly(true);
    }
    grdParametersView->Changed();
}

void TfrmSQL::grdParametersColumn3Change(TComponent *)
{
    ApplyParameterType(false);
}

void TfrmSQL::grdParametersViewFocusedItemChanged()
{
    ApplyParameterType(true);
}

// ---- names ----

void TfrmSQL::ValidateName(TdxMemData &table, const char *keyField, const char *nameField, const QVariant &name,
                           QString &errorText, bool &error)
{
    if (table.RowCount() == 0)
        return;
    const TField &key = table.FieldByName(QString::fromLatin1(keyField));
    TField &names = table.FieldByName(QString::fromLatin1(nameField));
    const QVariant current = key.Value();
    const QString text = name.toString();
    // Names differing only in letter case would name the same control and
    // the same bind variable, so they clash as well.
    for (int row = 0; row < table.RowCount(); ++row)
        if (table.RowValue(row, key) != current && table.RowText(row, names).compare(text, Qt::CaseInsensitive) == 0) {
            error = true;
            errorText = DuplicateName;
            return;
        }
    if (table.State() == dsBrowse)
        table.Edit();
    names.SetAsString(text);
    table.Post();
}

void TfrmSQL::grdSQLsViewColumn1PropertiesValidate(TComponent *, QVariant &displayValue, QString &errorText,
                                                   bool &error)
{
    ValidateName(*FQB->mdTemplateSQLs, "SQL_ID", "SQL_Name", displayValue, errorText, error);
    // The module passes a name on to its lists when the row is opened for
    // editing, before the new name is in: pass the new one on as well.
    if (!error && FQB->mdTemplateSQLs->RowCount() > 0)
        FQB->mdTemplateSQLsAfterEdit(*FQB->mdTemplateSQLs);
}

void TfrmSQL::grdParametersViewColumn2PropertiesValidate(TComponent *, QVariant &displayValue, QString &errorText,
                                                         bool &error)
{
    ValidateName(*FQB->mdTemplateParameters, "Parameter_ID", "Parameter_Name", displayValue, errorText, error);
}

// ---- roles ----

void TfrmSQL::btnAddReportRoleClick(TComponent *)
{
    TdxMemData &roles = *FQB->mdTemplateRoles;
    const TdxMemData *all = FQB->dsRoles ? FQB->dsRoles->DataSet() : nullptr;
    if (all && roles.RecordCount() >= all->RecordCount())
        return;
    FRoleId -= 1;
    roles.Append();
    roles.FieldByName(u"Template_Role_Id").SetAsFloat(FRoleId);
    roles.FieldByName(u"QB_Template_Id").SetAsFloat(0);
    roles.FieldByName(u"Role_Id").SetAsFloat(1);
    roles.Post();
    Modified(false);
}

void TfrmSQL::btnDelReportRoleClick(TComponent *)
{
    TdxMemData &roles = *FQB->mdTemplateRoles;
    if (roles.RecordCount() <= 1)
        return;
    if (UiPort().MessageBox(QStringLiteral("Вы уверены ?"), QStringLiteral("Удаление параметра"),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    roles.Delete();
    Modified(false);
}

// ---- checks ----

QString TfrmSQL::SqlText() const
{
    const TdxMemData &sqls = *FQB->mdTemplateSQLs;
    return sqls.RowCount() == 0 ? QString() : DecodeAnsiOrUtf8String(sqls.FieldByName(u"SQL").AsBytes());
}

QString TfrmSQL::Prepared(const QString &sql)
{
    // Preparing walks the parameters: the person's current one stays.
    TdxMemData &parameters = *FQB->mdTemplateParameters;
    if (parameters.State() == dsInsert || parameters.State() == dsEdit)
        parameters.Post();
    TQuietDataSet quiet(parameters);
    const TBookmark current = parameters.GetBookmark();
    const QString prepared = PrepareSqlForCheck(sql, parameters);
    if (parameters.BookmarkValid(current))
        parameters.GotoBookmark(current);
    return prepared;
}

bool TfrmSQL::Test(const QString &sql, QStringList &columns)
{
    TClientStoreQubrix *store = TClientStoreQubrix::Instance();
    std::deque<QueryResultField> fields;
    if (!store || !store->TestSQL(sql, fields))
        return false;
    columns.clear();
    for (const QueryResultField &field : fields)
        columns << QString::fromLatin1(field.Name).toUpper();
    return true;
}

void TfrmSQL::btnCheckSqlClick(TComponent *)
{
    if (FQB->mdTemplateSQLs->RowCount() == 0)
        return;
    QStringList columns;
    if (Test(Prepared(SqlText()), columns))
        UiPort().MessageBox(QStringLiteral("SQL запрос составлен верно!"), QStringLiteral("SQL"),
                            MB_OK | MB_ICONINFORMATION);
}

bool TfrmSQL::CheckSQLs()
{
    TdxMemData &sqls = *FQB->mdTemplateSQLs;
    bool passed = true;
    {
        TQuietDataSet quiet(sqls);
        for (sqls.First(); !sqls.Eof() && passed; sqls.Next()) {
            if (sqls.FieldByName(u"SQL_Type").AsString().trimmed() == u"1")
                continue;
            QStringList columns;
            if (!Test(Prepared(SqlText()), columns)) {
                passed = false;
                break;
            }
            const QString master = FQB->LookupValue(sqls, QStringLiteral("Master_Lookup"));
            if (master.isEmpty())
                continue;
            if (!columns.contains(sqls.FieldByName(u"Link_Field_Name").AsString().toUpper())) {
                passed = false;
                break;
            }
            const QString masterLink = sqls.FieldByName(u"Master_Link_Field_Name").AsString().toUpper();
            const TBookmark detail = sqls.GetBookmark();
            if (!sqls.Locate(QStringLiteral("SQL_Name"), master, loCaseInsensitive)) {
                passed = false;
                break;
            }
            // The master is prepared like any query: its parameters are
            // binds that the server cannot fill during a test.
            QStringList masterColumns;
            if (!Test(Prepared(SqlText()), masterColumns)
                || !masterColumns.contains(masterLink)) {
                passed = false;
                break;
            }
            sqls.GotoBookmark(detail);
        }
    }
    if (!passed)
        sedSystemTriggerBody->setFocus();
    return passed;
}

// ---- the SQL editor ----

void TfrmSQL::sedSystemTriggerBodyLoadData()
{
    if (FLoading)
        return;
    QScopedValueRollback loading(FLoading, true);
    const QString text = SqlText();
    if (text != sedSystemTriggerBody->Text())
        sedSystemTriggerBody->SetText(text);
    sedSystemTriggerBody->SetReadOnly(FQB->mdTemplateSQLs->RowCount() == 0);
}

void TfrmSQL::sedSystemTriggerBodyChange(TComponent *)
{
    if (FLoading)
        return;
    TdxMemData &sqls = *FQB->mdTemplateSQLs;
    if (sqls.RowCount() > 0) {
        QScopedValueRollback loading(FLoading, true);
        if (sqls.State() == dsBrowse)
            sqls.Edit();
        sqls.FieldByName(u"SQL").SetAsBytes(Utf8EncodeToAnsiString(sedSystemTriggerBody->Text()));
    }
    Modified(true);
}

void TfrmSQL::dlgReplaceReplace(TComponent *)
{
    const QString replacement = dlgReplace->ReplaceText();
    const auto prompt = [this, &replacement](const QString &found) {
        const TReplaceAction action = AskReplace(found, replacement);
        if (action == TReplaceAction::Yes || action == TReplaceAction::All)
            Modified(false);
        return action;
    };
    if (sedSystemTriggerBody->SearchReplace(dlgReplace->FindText(), replacement, prompt) == 0)
        UiPort().MessageBox(QStringLiteral("Искомый текст не найден"), QString(), MB_OK | MB_ICONINFORMATION);
}

} // namespace vorn

/*
 * Edits a template's queries, parameters and roles, all held in the in-memory tables of the TdmQB
 * passed to the constructor. Buttons and cell validators write to those tables, and the tables'
 * DataEvent signals bring the SQL editor and the parameter columns back in line with the current
 * row. FLoading keeps the SQL editor and its table from answering each other's changes. Edits are
 * reported through Modified to OnTemplateModified. CheckSQLs runs the queries against the server
 * and verifies the links between detail and master queries, moving the current row of the same
 * table as it goes.
 */
#include "frmSQL.h"

#include "ClientStoreQubrix.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "IniFile.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "QueryEditorRules.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "SynEdit.h"
#include "TemplateSql.h"
#include "UiPort.h"
#include "dmQB.h"

#include <QApplication>
#include <QCursor>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <deque>

namespace vorn {

namespace {

const QString DuplicateName = QStringLiteral("Параметр с таким именем уже существет");
const QString ProfileSection = QStringLiteral("profile");

} // namespace

// The data module is used without a null check, and its query and parameter tables must exist
// already, because their signals are connected here.
TfrmSQL::TfrmSQL(TComponent *owner, TdmQB *dataModule) : TForm(owner), FQB(dataModule)
{
    SetName(QStringLiteral("frmSQL"));
    SetCaption(QStringLiteral("Построитель запросов"));
    SetBorderStyle(bsNone);
    resize(900, 640);
    OnShow = [this](TComponent *sender) { FormShow(sender); };
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };

    // The handlers assigned below are set on grid columns, buttons and editors, so the controls
    // have to be in place first.
    PlaceControls();
    grdSQLsViewColumn1->Properties()->OnValidate = [this](TComponent *sender, QVariant &value,
                                                          QString &errorText, bool &error) {
        grdSQLsViewColumn1PropertiesValidate(sender, value, errorText, error);
    };
    grdParametersViewColumn2->Properties()->OnValidate = [this](TComponent *sender, QVariant &value,
                                                                QString &errorText, bool &error) {
        grdParametersViewColumn2PropertiesValidate(sender, value, errorText, error);
    };

    EditBarTimer = new QTimer(this);
    EditBarTimer->setObjectName(QStringLiteral("EditBarTimer"));
    // The pointer is polled, so a tool panel can appear or vanish up to about 300 ms after the
    // pointer enters or leaves its grid.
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
    connect(FQB->TemplateSQLs(), &TdxMemData::DataEvent, this, [this](TDataEvent event, int) {
        // These three events cause no reload. Any other event, a scroll or a field change
        // included, compares the current row's text with the editor's.
        if (event != deLayoutChange && event != deUpdateState && event != deRowDeleting)
            sedSystemTriggerBodyLoadData();
    });
    // A changed type is a change of the parameter's type cell, wherever it
    // came from; another parameter applies the type's rule afresh.
    connect(FQB->TemplateParameters(), &TdxMemData::DataEvent, this, [this](TDataEvent event, int) {
        TdxMemData &parameters = *FQB->TemplateParameters();
        if (event == deDataSetScroll || event == deRowDeleted || event == deRowInserted) {
            // Remembering the type of the row just reached keeps its next field change from
            // passing for a change of type. After a move to a row of type 3, editing its name
            // finds 3 equal to 3 and does nothing. With no rows left the remembered type becomes
            // null.
            FShownType = parameters.RowCount() ? parameters.FieldByName(u"Parameter_Type").Value() : QVariant();
            ApplyParameterType(true);
            return;
        }
        // A field change in any column arrives here, so the type is compared with the remembered
        // one to pick out the changes that matter.
        if (event != deFieldChange || parameters.RowCount() == 0)
            return;
        const QVariant type = parameters.FieldByName(u"Parameter_Type").Value();
        if (type != FShownType) {
            FShownType = type;
            grdParametersColumn3Change(grdParametersColumn3->GridView());
        }
    });
    // After the row: a click that moves to another row and column has the
    // grid take the clicked row as the current record first; the columns
    // laid out again before that would put the cell back on the row left.
    connect(grdParametersView->Table()->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [this] { grdParametersViewFocusedItemChanged(); });
    // Rows that were in the table before the signals were connected raised no event here, so the
    // first text is loaded by hand.
    sedSystemTriggerBodyLoadData();
}

// The flag is handed on as it is: typing in a text editor passes true, while adding, deleting or
// moving a row passes false. Without a handler the call does nothing.
void TfrmSQL::Modified(bool enableSave)
{
    if (OnTemplateModified)
        OnTemplateModified(enableSave);
}

// ---- showing and closing ----

void TfrmSQL::FormShow(TComponent *)
{
    // The books are requested only while the table is empty. If the server gave none, or there was
    // no store, the next showing tries again.
    TdxMemData &books = *FQB->Directories();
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
        // The section is emptied first, so that widths of columns no longer in the list do not
        // linger. Anything else kept in this section would be lost on each close.
        ini.EraseSection(ProfileSection);
        // Widths are filed under the column's component name, so renaming a column orphans its
        // stored width.
        for (const TcxGridDBColumn *column : kept)
            ini.WriteInteger(ProfileSection, column->Name() + QStringLiteral(".Width"), column->Width());
        // A TMemIniFile holds its changes in memory; without this call the widths would not reach
        // the disk.
        ini.UpdateFile();
    } catch (const std::exception &e) {
        // The editor closes all the same; only the widths are not kept.
        WriteLog(QStringLiteral("TfrmSQL::FormClose"), QString::fromUtf8(e.what()), llWarning);
    }
}

// ---- tool panels ----

void TfrmSQL::EditBarTimerTimer()
{
    // Three grids each have a panel of buttons that shows only while the pointer is over the grid.
    // The test is done in screen coordinates, because QCursor::pos gives those, and the scroll bar
    // width is passed along for PointerOverGrid to take into account.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QPoint pointer = QCursor::pos();
    const std::pair<TcxGrid *, TPanel *> pairs[] = {{grdSQLs, pnlAddDeleteSQL},
                                                    {grdParameters, pnlAddDeleteParameter},
                                                    {grdReportRoles, pnlAddDeleteReportRole}};
    for (const auto &[grid, panel] : pairs) {
        const QPoint topLeft = grid->mapToGlobal(QPoint(0, 0));
        if (!PointerOverGrid(pointer, QRect(topLeft, grid->size()), scrollBar)) {
            panel->hide();
            continue;
        }
        // A panel already up is not moved again; its place is worked out once, each time it
        // appears.
        if (panel->isVisible())
            continue;
        // The grid's corner goes from screen to form coordinates here, since move works in the
        // parent's coordinates and not the screen's.
        panel->move(ToolPanelPlace(QRect(mapFromGlobal(topLeft), grid->size()), panel->height()));
        panel->show();
        panel->raise();
    }
}

// ---- queries ----

void TfrmSQL::btnAddSQLClick(TComponent *)
{
    TdxMemData &sqls = *FQB->TemplateSQLs();
    // The new query is posted at once, so it is a complete row before its name or text is filled
    // in.
    sqls.Append();
    sqls.Post();
    Modified(false);
}

// Shared by queries and parameters. An empty table or a current row with a null key is left alone
// without a question. The second button, No, is the default, so a stray Enter deletes nothing.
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
    DeleteRow(*FQB->TemplateSQLs(), "SQL_ID", QStringLiteral("Удаление запроса"));
}

// Moves the current row by distance places: from record 3, a distance of -1 asks for record 2. The
// outcome is read back from RecNo, so a row that stayed where it was, as at either end of the
// table, does not mark the template as changed.
void TfrmSQL::MoveRow(TdxMemData &table, int distance)
{
    if (table.RowCount() == 0)
        return;
    // A row still being inserted is posted first, so that it has a record number to move from.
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
    MoveRow(*FQB->TemplateSQLs(), -1);
}

void TfrmSQL::btnSinkSQLClick(TComponent *)
{
    MoveRow(*FQB->TemplateSQLs(), 1);
}

// ---- parameters ----

void TfrmSQL::btnAddParameterClick(TComponent *)
{
    // Unlike a new query, a new parameter is left in the insert state. MoveRow and Prepared
    // therefore post a pending row before they work on the table.
    FQB->TemplateParameters()->Append();
    Modified(false);
}

void TfrmSQL::btnDeleteParameterClick(TComponent *)
{
    DeleteRow(*FQB->TemplateParameters(), "Parameter_ID", QStringLiteral("Удаление параметра"));
}

void TfrmSQL::btnBumpParameterClick(TComponent *)
{
    MoveRow(*FQB->TemplateParameters(), -1);
}

void TfrmSQL::btnSinkParameterClick(TComponent *)
{
    MoveRow(*FQB->TemplateParameters(), 1);
}

// Opens or closes the lookup cells according to the current parameter's type. onFocusMove tells
// ParameterColumnsFor whether the user merely came to the cell or row, or changed the type itself.
// The read-only flags belong to whole columns, not to rows, so the rule must be applied again
// whenever another parameter becomes current.
void TfrmSQL::ApplyParameterType(bool onFocusMove)
{
    TdxMemData &parameters = *FQB->TemplateParameters();
    if (parameters.RowCount() == 0)
        return;
    const TParameterColumns open =
        ParameterColumnsFor(parameters.FieldByName(u"Parameter_Type").AsInteger(), onFocusMove);
    grdParametersViewDirectory_Lookup->Properties()->SetReadOnly(!open.Directory);
    grdParametersViewSQL_Lookup->Properties()->SetReadOnly(!open.Query);
    grdParametersViewSQL_Key_Field->Properties()->SetReadOnly(!open.KeyField);
    // The display fields column is only ever opened here: when the rule does not ask for it, its
    // state stays as it was.
    if (open.OpenDisplayFields)
        grdParametersViewSQL_Display_Fields->Properties()->SetReadOnly(false);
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
    // Checks a typed name against the other rows and, when it is free, writes and posts it
    // directly. A clash sets error and the message and leaves the table untouched.
    if (table.RowCount() == 0)
        return;
    const TField &key = table.FieldByName(QString::fromLatin1(keyField));
    TField &names = table.FieldByName(QString::fromLatin1(nameField));
    const QVariant current = key.Value();
    const QString text = name.toString();
    QStringList others;
    // The other rows are read by index, so the current record does not move. Rows are told apart
    // by key, so confirming a row's own unchanged name is not a clash.
    for (int row = 0; row < table.RowCount(); ++row)
        if (table.RowValue(row, key) != current)
            others << table.RowText(row, names);
    if (NameClashes(others, text)) {
        error = true;
        errorText = DuplicateName;
        return;
    }
    // A row already being inserted or edited goes on in that state; only a browsed one has to be
    // opened before the name is set.
    if (table.State() == dsBrowse)
        table.Edit();
    names.SetAsString(text);
    table.Post();
}

void TfrmSQL::grdSQLsViewColumn1PropertiesValidate(TComponent *, QVariant &displayValue, QString &errorText,
                                                   bool &error)
{
    ValidateName(*FQB->TemplateSQLs(), "SQL_ID", "SQL_Name", displayValue, errorText, error);
    // The module passes a name on to its lists when the row is opened for
    // editing, before the new name is in: pass the new one on as well.
    if (!error && FQB->TemplateSQLs()->RowCount() > 0)
        FQB->mdTemplateSQLsAfterEdit(*FQB->TemplateSQLs());
}

void TfrmSQL::grdParametersViewColumn2PropertiesValidate(TComponent *, QVariant &displayValue, QString &errorText,
                                                         bool &error)
{
    ValidateName(*FQB->TemplateParameters(), "Parameter_ID", "Parameter_Name", displayValue, errorText,
                 error);
}

// ---- roles ----

void TfrmSQL::btnAddReportRoleClick(TComponent *)
{
    TdxMemData &roles = *FQB->TemplateRoles();
    // The list of all roles may be absent; -1 then tells CanAddReportRole that the number of roles
    // is not known, which differs from a list of 0.
    const TdxMemData *all = FQB->RolesSource() ? FQB->RolesSource()->DataSet() : nullptr;
    if (!CanAddReportRole(roles.RecordCount(), all ? all->RecordCount() : -1))
        return;
    // The number goes down by one for each role added, so rows added in this editor do not share
    // an id: after -5 comes -6.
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
    TdxMemData &roles = *FQB->TemplateRoles();
    if (!CanDeleteReportRole(roles.RecordCount()))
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
    // Gives the current query's text, so whoever wants another query's text moves the table to it
    // first. The field holds bytes, which sedSystemTriggerBodyChange writes and which are decoded
    // here.
    const TdxMemData &sqls = *FQB->TemplateSQLs();
    return sqls.RowCount() == 0 ? QString() : DecodeAnsiOrUtf8String(sqls.FieldByName(u"SQL").AsBytes());
}

QString TfrmSQL::Prepared(const QString &sql)
{
    // Preparing walks the parameters: the person's current one stays.
    TdxMemData &parameters = *FQB->TemplateParameters();
    // A pending row is posted before the walk, so a value the user has just entered is part of the
    // prepared text.
    if (parameters.State() == dsInsert || parameters.State() == dsEdit)
        parameters.Post();
    TQuietDataSet quiet(parameters);
    const TBookmark current = parameters.GetBookmark();
    const QString prepared = PrepareSqlForCheck(sql, parameters);
    if (parameters.BookmarkValid(current))
        parameters.GotoBookmark(current);
    return prepared;
}

// False means that there is no store or that the test did not succeed; columns is then left as it
// was, so callers read it only after true.
bool TfrmSQL::Test(const QString &sql, QStringList &columns)
{
    TClientStoreQubrix *store = TClientStoreQubrix::Instance();
    std::deque<QueryResultField> fields;
    if (!store || !store->TestSQL(sql, fields))
        return false;
    QStringList names;
    for (const QueryResultField &field : fields)
        names << QString::fromLatin1(field.Name);
    columns = CheckedColumns(names);
    return true;
}

void TfrmSQL::btnCheckSqlClick(TComponent *)
{
    if (FQB->TemplateSQLs()->RowCount() == 0)
        return;
    QStringList columns;
    if (Test(Prepared(SqlText()), columns))
        UiPort().MessageBox(QStringLiteral("SQL запрос составлен верно!"), QStringLiteral("SQL"),
                            MB_OK | MB_ICONINFORMATION);
}

// Tests the queries in table order and stops at the first failure. A query with a master must also
// return its link column, and the master must return the column it is linked by. For a detail
// linked by ORDER_ID to a master's ID, the first has to be among the detail's columns and the
// second among the master's.
bool TfrmSQL::CheckSQLs()
{
    TdxMemData &sqls = *FQB->TemplateSQLs();
    bool passed = true;
    {
        TQuietDataSet quiet(sqls);
        for (sqls.First(); !sqls.Eof() && passed; sqls.Next()) {
            // A type that is not checked skips the link check as well as the test, but such a
            // query can still be tested as the master of another.
            if (!IsCheckedQuery(sqls.FieldByName(u"SQL_Type").AsString()))
                continue;
            QStringList columns;
            if (!Test(Prepared(SqlText()), columns)) {
                passed = false;
                break;
            }
            const QString master = FQB->LookupValue(sqls, QStringLiteral("Master_Lookup"));
            if (master.isEmpty())
                continue;
            if (!HasLinkColumn(columns, sqls.FieldByName(u"Link_Field_Name").AsString())) {
                passed = false;
                break;
            }
            // Read before Locate, which makes the master the current row; afterwards the same
            // field would give the master's own link.
            const QString masterLink = sqls.FieldByName(u"Master_Link_Field_Name").AsString();
            const TBookmark detail = sqls.GetBookmark();
            if (!sqls.Locate(QStringLiteral("SQL_Name"), master, loCaseInsensitive)) {
                passed = false;
                break;
            }
            // The master is prepared like any query: its parameters are
            // binds that the server cannot fill during a test.
            QStringList masterColumns;
            if (!Test(Prepared(SqlText()), masterColumns) || !HasLinkColumn(masterColumns, masterLink)) {
                passed = false;
                break;
            }
            // Returns to the detail so that Next goes on from it. If the master were record 1 and
            // the detail record 3, continuing from the master would lead to 2, then 3, then back
            // to 1 without end.
            sqls.GotoBookmark(detail);
        }
    }
    // The failure is shown by moving the focus to the SQL editor, after the quiet object has gone
    // out of scope.
    if (!passed)
        sedSystemTriggerBody->setFocus();
    return passed;
}

// ---- the SQL editor ----

void TfrmSQL::sedSystemTriggerBodyLoadData()
{
    // The guard works both ways. SetText below fires the editor's OnChange, which without it would
    // write the loaded text back to the row and mark the template as changed merely because
    // another query was selected.
    if (FLoading)
        return;
    QScopedValueRollback loading(FLoading, true);
    const QString text = SqlText();
    if (text != sedSystemTriggerBody->Text())
        sedSystemTriggerBody->SetText(text);
    // With no query there is no row to keep the text in, so the editor is closed to typing until
    // one is added.
    sedSystemTriggerBody->SetReadOnly(FQB->TemplateSQLs()->RowCount() == 0);
}

void TfrmSQL::sedSystemTriggerBodyChange(TComponent *)
{
    if (FLoading)
        return;
    TdxMemData &sqls = *FQB->TemplateSQLs();
    if (sqls.RowCount() > 0) {
        // Edit and SetAsBytes raise data events that lead to sedSystemTriggerBodyLoadData. While
        // the flag is set that method returns at once, so the text is not reloaded under the
        // user's typing.
        QScopedValueRollback loading(FLoading, true);
        if (sqls.State() == dsBrowse)
            sqls.Edit();
        // Each change goes straight into the row, which is not posted here and stays in the edit
        // or insert state.
        sqls.FieldByName(u"SQL").SetAsBytes(Utf8EncodeToAnsiString(sedSystemTriggerBody->Text()));
    }
    Modified(true);
}

void TfrmSQL::dlgReplaceReplace(TComponent *)
{
    // The prompt below holds this string by reference, so it has to live until SearchReplace
    // returns.
    const QString replacement = dlgReplace->ReplaceText();
    const auto prompt = [this, &replacement](const QString &found) {
        const TReplaceAction action = AskReplace(found, replacement);
        // The template is marked as changed only when the user agrees to a replacement, not for a
        // search in which every match is declined.
        if (action == TReplaceAction::Yes || action == TReplaceAction::All)
            Modified(false);
        return action;
    };
    if (sedSystemTriggerBody->SearchReplace(dlgReplace->FindText(), replacement, prompt) == 0)
        UiPort().MessageBox(QStringLiteral("Искомый текст не найден"), QString(), MB_OK | MB_ICONINFORMATION);
}

} // namespace vorn

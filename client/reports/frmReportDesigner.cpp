/*
 * Runs the full-window form in which a report template is created or edited, tested and stored on
 * the server. The template's tables live in dmQB, which the embedded SQL editor works on directly.
 * Handlers wrapped around the tables' events set the modified flag, and closing and report
 * generation look at that flag before they go on. Layouts live as files beside a common base name;
 * the layout commands first rebuild throw-away data sets so that a layout can find its fields by
 * component name. SaveTemplate is the one way to the server, and a failure part way leaves the
 * edits marked as unsaved.
 */
#include "frmReportDesigner.h"

#include "CellEditor.h"
#include "ClientStoreDynoforms.h"
#include "ClientStoreQubrix.h"
#include "CodePage.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DesignLayoutFile.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "Minder.h"
#include "Packer.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "SynEdit.h"
#include "TemplateSql.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"
#include "dmQB.h"
#include "frmPlainTextEditor.h"
#include "frmReportSettings.h"
#include "frmSQL.h"
#include "frxReport.h"

#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QSaveFile>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vorn {

namespace {

const QString FailureCaption = QStringLiteral("Сбой");
const QString LimitCaption = QStringLiteral("Ограничение");
const QString AttentionCaption = QStringLiteral("Внимание");
// A role row the server does not have yet.
constexpr double NewRoleKey = -9999999;

// Test data sets are found by the layouts under names made of the template's
// SQL and column names, which must therefore be names a component can have.
bool IsComponentName(const QString &name)
{
    // Accepts Latin letters, digits and the underscore, with no digit in first place: "Q1" and
    // "_tmp" pass, while "1Q", "A B", a Cyrillic name and an empty one do not.
    if (name.isEmpty() || name.at(0).isDigit())
        return false;
    for (const QChar c : name)
        if (!(c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

void CheckComponentName(const QString &name)
{
    if (!IsComponentName(name))
        throw EComponentError("\"" + name.toStdString() + "\" — недопустимое имя компонента");
}

// A component of the designer under a checked name; nothing is left behind
// when the name is refused.
template <class T> T *MakeNamed(TComponent *owner, const QString &name)
{
    // The name is checked before the component exists. After that the unique_ptr holds it until
    // SetName has gone through, so a throw there deletes it; release() then leaves it to its
    // owner.
    CheckComponentName(name);
    auto component = std::make_unique<T>(owner);
    component->SetName(name);
    return component.release();
}

// The bytes of the text of an SQL without the line breaks at its end.
QByteArray WithoutTrailingBreaks(QByteArray value)
{
    // Takes off CR and LF in any mix, but stops at the first other byte: "SELECT 1\r\n\r\n"
    // becomes "SELECT 1", while a text ending in a break and then a space keeps both.
    while (!value.isEmpty() && (value.endsWith('\r') || value.endsWith('\n')))
        value.chop(1);
    return value;
}

void WriteFileWhole(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it in place of the target at commit(). When
    // opening, writing or committing fails, an existing file keeps its old contents and the caller
    // gets an exception with the path and the system's reason.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Не удается записать файл \"%1\". %2").arg(path, file.errorString()).toStdString());
}

} // namespace

TfrmReportDesigner::TfrmReportDesigner(TComponent *owner) : TTableForm(owner)
{
    SetName(QStringLiteral("frmReportDesigner"));
    SetCaption(QStringLiteral("Редактирование шаблона"));
    SetBorderStyle(bsNone);
    setWindowState(Qt::WindowMaximized);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };
    OnCloseQuery = [this](TComponent *sender, bool &canClose) { FormCloseQuery(sender, canClose); };

    dmQB = new TdmQB(this);
    dmQB->SetName(QStringLiteral("dmQB"));
    // The handlers installed here call SetModified, which uses btnSave, and that button is made
    // further down. Nothing may therefore post to or delete from the tables of dmQB until the
    // toolbar is built.
    InstallChangeTracking();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlToolbar = MakeToolBar(this, this, QStringLiteral("pnlToolbar"), QMargins(2, 1, 2, 1));
    pnlToolbar->setFixedHeight(28);
    pnlToolbar->layout()->setSpacing(1);
    const auto button = [&](TSpeedButton *&target, const char *name, const QString &hint,
                            QStyle::StandardPixmap icon) {
        target = MakeTool(this, pnlToolbar, QLatin1String(name), QString(), hint);
        target->setIcon(style()->standardIcon(icon));
        target->setFixedSize(25, 25);
        target->setAutoRaise(true);
    };
    button(btnSave, "btnSave", QStringLiteral("Сохранить"), QStyle::SP_DialogSaveButton);
    button(btnLoad, "btnLoad", QStringLiteral("Загрузить шаблон отчета из файла"), QStyle::SP_DialogOpenButton);
    button(btnDesignTemplate, "btnDesignTemplate", QStringLiteral("Шаблон"), QStyle::SP_FileDialogDetailedView);
    button(btnCreateXLSTemplate, "btnCreateXLSTemplate", QStringLiteral("Сформировать отчет"),
           QStyle::SP_MediaPlay);
    button(btnSettings, "btnSettings", QStringLiteral("Настройки"), QStyle::SP_FileDialogInfoView);
    AddToolsStretch(pnlToolbar);
    button(btnClose, "btnClose", QStringLiteral("Закрыть"), QStyle::SP_DialogCloseButton);
    layout->addWidget(pnlToolbar);
    pnlBody = MakeControl<TPanel>(this, this, QStringLiteral("pnlBody"));
    pnlBody->setFrameShape(QFrame::NoFrame);
    layout->addWidget(pnlBody, 1);

    pmReportKind = new TPopupMenu(this);
    pmReportKind->SetName(QStringLiteral("pmReportKind"));
    // Each menu item gets its handler as a pointer to a member function, so one helper can create,
    // name and wire them all and still fill the matching field through the reference.
    const auto item = [&](TMenuItem *&target, const char *name, const QString &caption,
                          void (TfrmReportDesigner::*handler)(TComponent *)) {
        target = new TMenuItem(this);
        target->SetName(QLatin1String(name));
        target->SetCaption(caption);
        target->OnClick = [this, handler](TComponent *sender) { (this->*handler)(sender); };
        pmReportKind->Items().Add(target);
    };
    item(miExcelTemplateEdit, "miExcelTemplateEdit", QStringLiteral("Шаблон Excel"),
         &TfrmReportDesigner::ExcelTemplateEditClick);
    item(miFastReportTemplateEdit, "miFastReportTemplateEdit", QStringLiteral("Шаблон FastReport"),
         &TfrmReportDesigner::FastReportTemplateEditClick);
    item(miPlaintextTemplateEdit, "miPlaintextTemplateEdit", QStringLiteral("Текстовый шаблон"),
         &TfrmReportDesigner::PlaintextTemplateEditClick);
    item(Jasper1, "Jasper1", QStringLiteral("Шаблон JasperReport"), &TfrmReportDesigner::Jasper1Click);

    btnSave->OnClick = [this](TComponent *sender) { btnSaveClick(sender); };
    btnLoad->OnClick = [this](TComponent *sender) { btnLoadClick(sender); };
    btnDesignTemplate->OnClick = [this](TComponent *sender) { btnDesignTemplateClick(sender); };
    btnCreateXLSTemplate->OnClick = [this](TComponent *sender) { btnCreateXLSTemplateClick(sender); };
    btnSettings->OnClick = [this](TComponent *sender) { btnSettingsClick(sender); };
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };

    frmReportSettings = new TfrmReportSettings(this);
    // -1 marks a form that has no template yet. NewTemplate sets 0, and EditTemplate sets the id
    // it is given.
    FTemplateID = -1;
    FTemplateName.clear();
    FDescription.clear();

    // These steps are held as functions so that they can be replaced. RunSettingsDialog and
    // RunPlainTextEditor are called without a test for being empty, so they must stay set; TestSQL
    // is tested before use, and an empty one counts as a failed check.
    RunSettingsDialog = [](TfrmReportSettings &dialog) { return dialog.ShowModal(); };
    RunPlainTextEditor = [](TfrmPlainTextEditor &editor) { RunLayoutEditor(editor); };
    TestSQL = [](const QString &sql, std::deque<QueryResultField> &columns) {
        TClientStoreQubrix *qubrix = TClientStoreQubrix::Instance();
        // With no store instance the check fails like a refused query, and columns stays as the
        // caller passed it.
        return qubrix && qubrix->TestSQL(sql, columns);
    };
    // Needs both dmQB and pnlBody, so it comes after the two are made.
    EmbedDataSetEditor();

    frMain = new TfrxReport(this);
    frMain->SetName(QStringLiteral("frMain"));
    RegisterReportFunctions(*frMain);
    // Comes last so that the form starts unmodified with the save button off, whatever the steps
    // above reported as an edit.
    SetModified(false);
}

TfrmReportDesigner::~TfrmReportDesigner() = default;

// The data-set editor fills pnlBody and works on dmQB itself: it reports
// its edits here, the SQL normalisation reads the text as typed in its
// editor, and a save first asks it to check every SQL text.
void TfrmReportDesigner::EmbedDataSetEditor()
{
    frmSQL = new TfrmSQL(this, dmQB);
    // With enableSave false the edit sets the flag alone and leaves the save button as it is.
    // Closing the form or generating a report still asks about saving, because both look at
    // FModified and not at the button.
    frmSQL->OnTemplateModified = [this](bool enableSave) {
        if (enableSave)
            SetModified(true);
        else
            FModified = true;
    };
    frmSQL->SetParent(pnlBody);
    AlignClient(frmSQL);
    frmSQL->Show();
    SqlEditorText = [this] { return frmSQL->sedSystemTriggerBody->Text(); };
    PostEditorGrids = [this] {
        // Posting fires the BeforePost handlers, so an SQL row open for editing passes through
        // NormaliseSqlBeforePost here. The state is tested first because a table that is merely
        // being browsed has nothing to post.
        for (TdxMemData *dataSet : {dmQB->TemplateSQLs(), dmQB->TemplateParameters()})
            if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
                dataSet->Post();
    };
    CheckSQLs = [this] { return frmSQL->CheckSQLs(); };
}

bool TfrmReportDesigner::TakeTypedCells()
{
    // The order matters: text typed into a cell has to reach its row before the row is posted.
    // When a cell refuses its text, the function stops with false and the rows stay unposted, so
    // that the caller can leave the person in that cell.
    if (!PostCellEditors(this))
        return false;
    if (PostEditorGrids)
        PostEditorGrids();
    return true;
}

QString TfrmReportDesigner::CurrentSqlText() const
{
    // Used by NormaliseSqlBeforePost when no editor supplies the text. A table without the SQL
    // column gives an empty string instead of an exception.
    const TField *sql = dmQB->TemplateSQLs()->FindField(u"SQL");
    return sql ? DecodeUtf8IfValid(sql->AsBytes()) : QString();
}

void TfrmReportDesigner::SetModified(bool modified)
{
    // Keeps the flag and the save button in step. Code that sets FModified directly leaves the
    // button behind on purpose, as the SQL editor's callback does.
    FModified = modified;
    btnSave->SetEnabled(modified);
}

void TfrmReportDesigner::ShowFailure(const std::exception &error) const
{
    // The exceptions thrown in this form carry their Russian text as UTF-8, made by toStdString,
    // so what() has to be decoded the same way.
    UiPort().MessageBox(QString::fromUtf8(error.what()), FailureCaption, MB_ICONERROR);
}

// ---- change tracking ----

void TfrmReportDesigner::InstallChangeTracking()
{
    // The model keeps its own handler of each event and runs it first.
    const auto wrap = [](TDataSetNotifyEvent &event, std::function<void(TdxMemData &)> own) {
        // The old handler is moved into the new one, and the result is stored in the same event.
        // If the model's handler throws, the designer's part does not run, so a post the model
        // refuses in this way does not mark the template as modified.
        event = [model = std::move(event), own = std::move(own)](TdxMemData &dataSet) {
            if (model)
                model(dataSet);
            own(dataSet);
        };
    };
    const auto modified = [this](TdxMemData &) { SetModified(true); };
    TdxMemData &sqls = *dmQB->TemplateSQLs();
    TdxMemData &parameters = *dmQB->TemplateParameters();
    TdxMemData &roles = *dmQB->TemplateRoles();
    // BeforePost is the last point at which the row can still be changed, so the bytes put into
    // the SQL field here are the ones the post stores.
    wrap(sqls.BeforePost, [this](TdxMemData &dataSet) {
        SetModified(true);
        NormaliseSqlBeforePost(dataSet);
    });
    wrap(sqls.BeforeDelete, modified);
    wrap(parameters.BeforePost, modified);
    wrap(parameters.BeforeDelete, modified);
    // The key has to be read before the deletion, while the row is still there. Only positive keys
    // are listed in DeletedRoleIDs: a role added by NewTemplate carries NewRoleKey, -9999999,
    // which fails the test, because the server has no such row to delete.
    wrap(roles.BeforeDelete, [this](TdxMemData &dataSet) {
        SetModified(true);
        const double key = dataSet.FieldByName(u"Template_Role_Id").AsFloat();
        if (key > 0)
            dmQB->DeletedRoleIDs << FormatFloatGeneral(key);
    });
    wrap(roles.AfterPost, modified);
}

void TfrmReportDesigner::NormaliseSqlBeforePost(TdxMemData &sqls)
{
    // Writing a field needs a row in edit or insert state; in other states there is nothing about
    // to be stored.
    if (sqls.State() != dsEdit && sqls.State() != dsInsert)
        return;
    const QString text = SqlEditorText ? SqlEditorText() : CurrentSqlText();
    TField &sql = sqls.FieldByName(u"SQL");
    QByteArray value = sql.AsBytes();
    // A text as typed (its 8-bit form) is stored as its UTF-8 bytes; a
    // value that holds them already no longer equals the typed text, so a
    // second post leaves it alone.
    if (UnicodeToAnsi(text) == value) {
        // Plain Latin text has the same bytes in both forms and stays as it is. A letter such as
        // "Я" takes one byte in the 8-bit form and two in UTF-8, so the value grows here, and at
        // the next post the comparison above fails and the text is not encoded a second time.
        const QByteArray utf8 = Utf8EncodeToAnsiString(text);
        if (utf8 != value)
            value = utf8;
    }
    value = WithoutTrailingBreaks(value);
    // The master query's lookup value is read before the SQL field is written and set again
    // afterwards, so the row is posted with the same master it had before.
    const QString master = dmQB->LookupValue(sqls, QStringLiteral("Master_Lookup"));
    if (value != sql.AsBytes())
        sql.SetAsBytes(value);
    dmQB->SetLookupValue(sqls, QStringLiteral("Master_Lookup"), master);
}

// ---- the template ----

void TfrmReportDesigner::ExecuteWithKey(double)
{
}

void TfrmReportDesigner::NewTemplate(const QString &baseFileName)
{
    TWaitCursor wait;
    try {
        FBaseFileName = baseFileName;
        // An id of 0 stands for a template the server does not know. SaveTemplate passes it to
        // SetTemplate and takes over the id that comes back.
        FTemplateID = 0;
        SetModified(false);
        dmQB->LoadTemplate(baseFileName, 0);
        // The layout files share the base name and differ in the ending: a base of "r1" gives
        // r1.xls, r1.fr3 and r1.jrxml.
        FWorkbookFileName = baseFileName + QStringLiteral(".xls");
        FTemplateName.clear();
        FDescription.clear();
        FTemplateID = 0;
        SetCaption(QStringLiteral("Создание нового отчета"));
        TdxMemData &roles = *dmQB->TemplateRoles();
        roles.Open();
        roles.Append();
        roles.FieldByName(u"Template_Role_Id").SetAsFloat(NewRoleKey);
        roles.FieldByName(u"QB_Template_Id").SetAsFloat(FTemplateID);
        roles.FieldByName(u"Role_Id").SetAsFloat(1);
        // Posting this row fires the AfterPost handler of the roles, which sets the modified flag
        // again after it was cleared above. A new template thus starts with the save button on and
        // is asked about when the form closes.
        roles.Post();
        FRevision = 1;
        // 0 means that no category is chosen. EditSettings then presets none in its dialog and
        // accepts the settings only with a category in the box.
        FCategoryID = 0;
    } catch (const std::exception &error) {
        ShowFailure(error);
    }
}

void TfrmReportDesigner::EditTemplate(const QString &baseFileName, double categoryId, double templateId)
{
    TWaitCursor wait;
    try {
        FCategoryID = categoryId;
        // LoadTemplate reads the template by FTemplateID, so the id has to be set before the call.
        FTemplateID = templateId;
        LoadTemplate(baseFileName);
        FBaseFileName = baseFileName;
        FWorkbookFileName = baseFileName + QStringLiteral(".xls");

        QByteArray text;
        TPacker search(&text);
        search.AutoUpdate = false;
        // The search asks for the TEMPLATES_ROLES rows whose Qb_Template_Id equals this template's
        // id, and the answer fills the role table. Without a store instance the request is skipped
        // and the role table keeps what the load left in it.
        search.AddDouble(QStringLiteral("Search_In_Table_Id"), GetTableIDByName(QStringLiteral("TEMPLATES_ROLES")));
        search.AddDouble(QStringLiteral("Qb_Template_Id_Search_Data_Type"), 6);
        search.AddDouble(QStringLiteral("Qb_Template_Id_Search_Type"), 0);
        search.AddDouble(QStringLiteral("Qb_Template_Id_Search_Value"), FTemplateID);
        if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
            store->GetTableData(search, *dmQB->TemplateRoles());

        const QString name = dmQB->TemplateRow()->FieldByName(u"TemplateName").AsString();
        SetCaption(QStringLiteral("Редактирование шаблона отчета \"") + name + u'"');
        FTemplateName = name;
        FExportFormat = dmQB->TemplateRow()->FieldByName(u"ExportFormat").AsInteger();
        // Cleared after the last load step: a row posted or deleted while loading goes through the
        // tracking handlers and would otherwise leave an untouched template marked as modified.
        SetModified(false);
    } catch (const std::exception &error) {
        ShowFailure(error);
    }
}

bool TfrmReportDesigner::LoadTemplate(const QString &baseFileName)
{
    // SQLs and parameters are loaded only when the model has loaded the template itself. The rest
    // runs either way, so SQLNames and the form's own fields are brought into line with whatever
    // the model now holds.
    if (dmQB->LoadTemplate(baseFileName, FTemplateID))
        dmQB->LoadTemplateSQLsAndParameters();
    TdxMemData &names = *dmQB->SQLNames();
    TdxMemData &sqls = *dmQB->TemplateSQLs();
    names.DisableControls();
    {
        // The destructor switches the controls back on when the block ends, also when reading a
        // row throws. Without it the lists bound to SQLNames would stay frozen.
        struct TEnable {
            TdxMemData &DataSet;
            ~TEnable() { DataSet.EnableControls(); }
        } enable{names};
        names.Close();
        names.Open();
        if (sqls.Active()) {
            // The loop moves the cursor of the table the SQL editor works on; the guard puts it
            // back when the block ends.
            TKeptPlace place(sqls);
            for (sqls.First(); !sqls.Eof(); sqls.Next())
                names.AppendRecord(
                    {sqls.FieldByName(u"SQL_ID").Value(), sqls.FieldByName(u"SQL_Name").AsString()});
        }
    }
    const TdxMemData &t = *dmQB->TemplateRow();
    // With no template row the fields fall back to an empty name and zeros, and the empty name
    // later makes SaveTemplate open the settings dialog.
    const bool row = t.Active() && !t.IsEmpty();
    FTemplateName = row ? t.FieldByName(u"TemplateName").AsString() : QString();
    FExportFormat = row ? t.FieldByName(u"ExportFormat").AsInteger() : 0;
    FRunOnceForGroup = row ? t.FieldByName(u"RunOnceForGroup").AsInteger() : 0;
    // The version is kept as a check-box value: "2" becomes 1 and any other text 0. SaveTemplate
    // turns it back into "2" or "1".
    FTemplateVersion2 = dmQB->TemplateVersion == u"2" ? 1 : 0;
    FRevision = dmQB->TemplateRevision();
    FDescription = dmQB->TemplateDescription;
    return true;
}

bool TfrmReportDesigner::EditSettings()
{
    // Copies the form's fields into the dialog, shows it, and takes the values back after OK. The
    // result is true only when the person confirmed and a category was chosen. Failures are shown
    // here and come back as false, so callers need no handler of their own.
    TfrmReportSettings &dialog = *frmReportSettings;
    try {
        // A missing category directory is only reported; the dialog opens all the same.
        if (!dmMain || !dmMain->FindComponent(QStringLiteral("mddirTEMPLATE_CATEGORIES")))
            UiPort().ShowMessage(
                QStringLiteral("Не найдена таблица 'Категории шаблонов' в списке справочников!!!"));
        if (FCategoryID != 0)
            dialog.dleTemplateCategory->SetEditValue(FCategoryID);
        dialog.dleReportExportFormat->SetEditValue(FExportFormat);
        dialog.edtTemplateName->SetText(FTemplateName);
        dialog.edtDescription->SetText(FDescription);
        dialog.lRevision->SetCaption(FormatFloatGeneral(FRevision));
        SetCheckBoxValue(*dialog.cbRunOnceForGroup, FRunOnceForGroup);
        SetCheckBoxValue(*dialog.cbTemplateVersion2, FTemplateVersion2);
        // One dialog object serves repeated calls, so the result of an earlier showing is cleared
        // before the next.
        dialog.SetModalResult(0);
        if (RunSettingsDialog(dialog) != mrOk)
            return false;
        FTemplateName = dialog.edtTemplateName->Text();
        FDescription = dialog.edtDescription->Text();
        const QVariant category = dialog.dleTemplateCategory->EditValue();
        // The exception is caught below, shown to the person and turned into false.
        if (category.isNull() || !category.isValid())
            throw std::runtime_error("Не выбрана категория шаблона");
        FCategoryID = category.toDouble();
        FExportFormat = dialog.dleReportExportFormat->EditValue().toInt();
        FRunOnceForGroup = CheckBoxValue(*dialog.cbRunOnceForGroup).toInt();
        FTemplateVersion2 = CheckBoxValue(*dialog.cbTemplateVersion2).toInt();
        return true;
    } catch (const std::exception &error) {
        ShowFailure(error);
        return false;
    }
}

void TfrmReportDesigner::WriteLayoutIfAbsent(const QString &fileName, const QByteArray &stream) const
{
    // A file already on disk wins over the stored stream, because it may hold edits made by a
    // layout designer or a layout just loaded by btnLoadClick. The stream serves only to create a
    // missing file. A failed write is thrown on to the caller.
    if (!QFile::exists(fileName))
        WriteFileWhole(fileName, stream);
}

bool TfrmReportDesigner::SaveTemplate()
{
    // A name or a caption still typed into a grid's cell goes with the
    // save, and every row written is posted, however the save was asked for.
    if (!TakeTypedCells())
        return false;
    TdxMemData &sqls = *dmQB->TemplateSQLs();
    // TakeTypedCells posts this row only when PostEditorGrids is set; this covers a form without
    // it, so that the test for an empty table sees the row.
    if (sqls.State() == dsEdit || sqls.State() == dsInsert)
        sqls.Post();
    if (!sqls.Active() || sqls.IsEmpty()) {
        UiPort().MessageBox(QStringLiteral("Нельзя сохранить шаблон без SQL запросов!"), LimitCaption,
                            MB_ICONERROR);
        return false;
    }
    if (FTemplateName.isEmpty() && !EditSettings()) {
        UiPort().MessageBox(QStringLiteral("Нельзя сохранить шаблон без имени!"), LimitCaption, MB_ICONERROR);
        return false;
    }
    // The model refuses a template it did not load whole; the header must
    // not reach the server before that refusal.
    if (!dmQB->CheckSavable())
        return false;
    TClientStoreQubrix *qubrix = TClientStoreQubrix::Instance();
    // The header goes first because the later steps need the id it returns. Without a store
    // instance the id is 0 and the save ends here, which is why qubrix can be used below without a
    // test for null.
    const double id = qubrix ? qubrix->SetTemplate(FTemplateID, FTemplateName, FCategoryID) : 0;
    if (id == 0)
        return false;
    // Kept at once, before the other steps: if one of them fails, the next save sends this id
    // instead of 0 and so continues with the same template.
    FTemplateID = id;

    bool accepted = true;
    try {
        TdxMemData &t = *dmQB->TemplateRow();
        t.Open();
        const bool fresh = t.IsEmpty();
        if (fresh)
            t.Append();
        else
            t.Edit();
        t.FieldByName(u"TemplateID").SetAsFloat(FTemplateID);
        t.FieldByName(u"TemplateName").SetAsString(FTemplateName);
        // How long the server keeps the template's reports is set there,
        // not here: a save keeps it.
        if (fresh || t.FieldByName(u"LiveTime").IsNull())
            t.FieldByName(u"LiveTime").SetAsInteger(0);
        t.FieldByName(u"Portrait").SetAsBoolean(false);
        t.FieldByName(u"ExportFormat").SetAsInteger(FExportFormat);
        t.FieldByName(u"RunOnceForGroup").SetAsInteger(FRunOnceForGroup);
        t.Post();

        dmQB->TemplateVersion = FTemplateVersion2 == 1 ? QStringLiteral("2") : QStringLiteral("1");
        dmQB->TemplateDescription = FDescription;
        dmQB->TemplateCategoryID = FCategoryID;
        // Layouts that have no file yet are written from the model's streams before the model
        // saves. The .jrxml file holds the plain-text layout, which the text editor and the Jasper
        // command share.
        WriteLayoutIfAbsent(FBaseFileName + QStringLiteral(".fr3"), dmQB->FRTemplateStream());
        WriteLayoutIfAbsent(FBaseFileName + QStringLiteral(".xls"), dmQB->XLSTemplateStream());
        WriteLayoutIfAbsent(FBaseFileName + QStringLiteral(".jrxml"), dmQB->PlaintextTemplateStream());
    } catch (const std::exception &error) {
        // An exception between Append or Edit and Post leaves the row open. Cancelling drops the
        // half-filled values, so that the next save starts from a closed row.
        if (dmQB->TemplateRow()->State() == dsEdit || dmQB->TemplateRow()->State() == dsInsert)
            dmQB->TemplateRow()->Cancel();
        ShowFailure(error);
        accepted = false;
    }
    // The && makes each step depend on the one before: when writing the layouts or the model's
    // save fails, no template body is sent to the server.
    accepted = accepted && dmQB->SaveTemplate(FTemplateID);
    accepted = accepted && qubrix->SetTemplateBody(FTemplateID, dmQB->TemplateFileName);
    if (!accepted) {
        // Cleared, the flag would let the designer close on edits the
        // server does not have.
        UiPort().MessageBox(QStringLiteral("Шаблон сохранен не полностью: сервер принял не все изменения. "
                                           "Изменения остались в редакторе, сохраните шаблон еще раз."),
                            FailureCaption, MB_ICONERROR);
        SetModified(true);
        return false;
    }
    SetModified(false);
    // A new template, saved, is edited under its name from now on.
    SetCaption(QStringLiteral("Редактирование шаблона отчета \"") + FTemplateName + u'"');
    return true;
}

void TfrmReportDesigner::GetFormKey(QString &key, double &recordId) const
{
    // The window manager knows the form by this name and the template id, and OpenReportDesigner
    // searches with the same name. The id is read at each call, so a new template answers with its
    // server id once it has been saved.
    key = QStringLiteral("TfrmReportDesigner");
    recordId = FTemplateID;
}

// ---- closing and buttons ----

void TfrmReportDesigner::FormCloseQuery(TComponent *, bool &canClose)
{
    // What is still typed into a cell is a change to ask about; a text its
    // column refuses keeps the designer open with it.
    canClose = TakeTypedCells();
    if (!canClose || !FModified)
        return;
    // Any answer but Yes closes the form and drops the edits, since canClose is still true at this
    // point.
    if (UiPort().MessageBox(QStringLiteral("Сохранить изменения?"), AttentionCaption, MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // A query that fails the check keeps the form open before anything has been sent to the
    // server.
    if (CheckSQLs && !CheckSQLs()) {
        canClose = false;
        return;
    }
    // A save that fails for whatever reason also keeps the form open, with the edits still in it.
    canClose = SaveTemplate();
}

void TfrmReportDesigner::FormClose(TComponent *, TCloseAction &action)
{
    // The editor keeps its column widths.
    frmSQL->Close();
    // Closing destroys the form, so the pointer returned by OpenReportDesigner must not be used
    // afterwards.
    action = caFree;
}

void TfrmReportDesigner::btnSaveClick(TComponent *)
{
    SaveTemplate();
}

void TfrmReportDesigner::btnSettingsClick(TComponent *)
{
    EditSettings();
    SetModified(true);
}

void TfrmReportDesigner::btnCloseClick(TComponent *)
{
    Close();
}

// ---- layouts and test data ----

void TfrmReportDesigner::RebuildReportDataSets()
{
    // Deleting a component changes the list Components() walks over, so the doomed ones are
    // collected first. The report data sets go before the tables they point to. This has to run
    // before PrepareTestData, which creates sets under the same names again.
    std::vector<TComponent *> doomed;
    for (TComponent *component : Components())
        if (dynamic_cast<TfrxDBDataset *>(component))
            doomed.push_back(component);
    for (TComponent *component : doomed)
        delete component;
    doomed.clear();
    for (TComponent *component : Components())
        if (dynamic_cast<TdxMemData *>(component))
            doomed.push_back(component);
    for (TComponent *component : doomed)
        delete component;
}

void TfrmReportDesigner::PrepareTestData()
{
    // Builds tables that have fields but no rows: mdPARAMS for the parameters and one mdDATA table
    // per query, each paired with a report data set named with "ds" instead of "md". For a query
    // named Q1 these are mdDATAQ1 and dsDATAQ1. A query name that cannot be part of a component
    // name throws.
    auto *params = MakeNamed<TdxMemData>(this, QStringLiteral("mdPARAMS"));
    auto *paramsSet = MakeNamed<TfrxDBDataset>(this, QStringLiteral("dsPARAMS"));
    paramsSet->SetDataSet(params);
    // A name given twice is refused by the table ("Duplicate field name").
    const auto addText = [](TdxMemData &table, const QString &name, int size) {
        table.CreateField(name, ftString, size);
    };
    TdxMemData &parameters = *dmQB->TemplateParameters();
    if (parameters.Active()) {
        TKeptPlace place(parameters);
        for (parameters.First(); !parameters.Eof(); parameters.Next()) {
            const QString name = parameters.FieldByName(u"Parameter_Name").AsString();
            const int type = parameters.FieldByName(u"Parameter_Type").AsInteger();
            // Parameters of types 4 and 5 give two fields and none under the plain name: PERIOD
            // becomes PERIOD_BEG and PERIOD_END. Other types give one field.
            if (type == 4 || type == 5) {
                addText(*params, name + QStringLiteral("_BEG"), 20);
                addText(*params, name + QStringLiteral("_END"), 20);
            } else {
                addText(*params, name, 20);
            }
        }
    }
    // Added for every template, so a template parameter that is itself called UserName is refused
    // as a duplicate.
    addText(*params, QStringLiteral("UserName"), 20);
    params->Open();

    TdxMemData &sqls = *dmQB->TemplateSQLs();
    if (!sqls.Active())
        return;
    TKeptPlace place(sqls);
    for (sqls.First(); !sqls.Eof(); sqls.Next()) {
        const QString name = sqls.FieldByName(u"SQL_Name").AsString();
        auto *table = MakeNamed<TdxMemData>(this, QStringLiteral("mdDATA") + name);
        auto *dataSet = MakeNamed<TfrxDBDataset>(this, QStringLiteral("dsDATA") + name);
        dataSet->SetDataSet(table);
        std::deque<QueryResultField> columns;
        // Only queries of type 0 are run to learn their columns; text that is no number also reads
        // as 0. For the other types the table stays without added fields.
        if (sqls.FieldByName(u"SQL_Type").AsString().toInt() == 0) {
            const QString text =
                PrepareSqlForCheck(TdmQB::SqlText(sqls), parameters);
            if (!TestSQL || !TestSQL(text, columns))
                return;
        }
        for (const QueryResultField &column : columns) {
            const QString field = AnsiToUnicode(column.Name);
            // The check covers the joined name, such as mdDATAQ1 plus NAME. A column starting with
            // a digit passes because the prefix comes first, but one called COUNT(*) or written in
            // Cyrillic throws, and the layout is not opened.
            CheckComponentName(table->Name() + field);
            addText(*table, field, 50);
        }
    }
}

void TfrmReportDesigner::RegisterReportFunctions(TfrxReport &report)
{
    // Each entry declares a function by its Pascal signature, with a category and a hint. Layouts
    // call these functions by name and argument order, so changing a signature breaks the layouts
    // that use it.
    const QString category = QStringLiteral("Ядро");
    report.AddFunction(QStringLiteral("function GetClientAddress(aClientID: Extended;aStart,aLength: Integer)"),
                       category, QStringLiteral("Возвращает адрес клиента по его ClientID"));
    report.AddFunction(
        QStringLiteral("function ConvertAmountToText(aAmount: Extended;aStart,aLength: Integer)"), category,
        QStringLiteral("Конвретирует сумму в текст(сумма прописью)"));
    report.AddFunction(
        QStringLiteral(
            "function GetFieldByLink(aTableName,aFieldName:String;aID:Extended;aStart,aLength: Integer)"),
        category, QStringLiteral("Получает поле по ссылке"));
    report.AddFunction(
        QStringLiteral(
            "function GetFieldByCondition(aTableName,aFieldName,aCondition:String;aStart,aLength: Integer)"),
        category, QStringLiteral("Получает поле по указанному в формате SQL условию"));
    report.AddFunction(
        QStringLiteral("function GetFunctionResult(aFunctionCallStringWithParams:String;aStart,aLength: Integer)"),
        category, QStringLiteral("Первый параметр-строка вызова функции - с параметрами"));
}

void TfrmReportDesigner::btnDesignTemplateClick(TComponent *)
{
    // The menu opens at the button's lower left corner: (0, height) in the button's own
    // coordinates, turned into screen coordinates.
    pmReportKind->Popup(btnDesignTemplate->mapToGlobal(QPoint(0, btnDesignTemplate->height())));
}

void TfrmReportDesigner::ExcelTemplateEditClick(TComponent *)
{
    // The data sets must be ready before DesignLayoutFile, which is given this form to list them
    // from, and the workbook must exist before it can be opened.
    RebuildReportDataSets();
    PrepareTestData();
    WriteLayoutIfAbsent(FWorkbookFileName, dmQB->XLSTemplateStream());
    // Opens the workbook in the desktop's spreadsheet program with the test
    // data sets listed: the stand-in for a workbook designer.
    DesignLayoutFile(FWorkbookFileName, *this);
    SetModified(true);
}

void TfrmReportDesigner::FastReportTemplateEditClick(TComponent *)
{
    RebuildReportDataSets();
    PrepareTestData();
    const QString fileName = FBaseFileName + QStringLiteral(".fr3");
    frMain->SetFileName(fileName);
    WriteLayoutIfAbsent(fileName, dmQB->FRTemplateStream());
    // The file is loaded rather than the model's stream, so edits saved in an earlier design
    // session are what the person sees.
    frMain->LoadFromFile(fileName);
    frMain->DesignReport();
    // Set again so that the report points at the template's own file, whatever name the design
    // session left in it.
    frMain->SetFileName(fileName);
    SetModified(true);
}

void TfrmReportDesigner::PlaintextTemplateEditClick(TComponent *)
{
    RebuildReportDataSets();
    PrepareTestData();
    auto editor = std::make_unique<TfrmPlainTextEditor>();
    const QString fileName = FBaseFileName + QStringLiteral(".jrxml");
    editor->FileName = fileName;
    WriteLayoutIfAbsent(fileName, dmQB->PlaintextTemplateStream());
    editor->LoadFromFile(fileName);
    TdxMemData &tree = *editor->mdDatasetsTree;
    tree.Open();
    for (TComponent *component : Components()) {
        const auto *table = dynamic_cast<const TdxMemData *>(component);
        if (!table)
            continue;
        tree.Append();
        tree.FieldByName(u"item").SetAsString(table->Name());
        tree.FieldByName(u"parent_id").SetAsInteger(0);
        tree.Post();
        // The id is read after Post, because this code does not set it itself: the row receives it
        // while being posted. If mdPARAMS gets id 1, its field rows carry parent_id 1, which
        // places them under it in the tree.
        const int id = tree.FieldByName(u"id").AsInteger();
        for (int i = 0; i < table->FieldCount(); ++i) {
            const TField &field = table->Fields(i);
            // The table's internal record number is no column of the query or parameter list, so
            // it is not offered as a placeholder.
            if (&field == table->RecIdField())
                continue;
            tree.Append();
            tree.FieldByName(u"parent_id").SetAsInteger(id);
            tree.FieldByName(u"item").SetAsString(field.FieldName());
            tree.Post();
        }
    }
    tree.First();
    // A QPointer turns null when its object is destroyed. That tells the code below whether the
    // editor is already gone, in which case release() gives up the pointer and prevents a second
    // deletion; otherwise reset() deletes it.
    QPointer<TfrmPlainTextEditor> shown(editor.get());
    RunPlainTextEditor(*editor);
    // Closing may have freed it already.
    if (!shown)
        editor.release();
    editor.reset();
    SetModified(true);
}

void TfrmReportDesigner::Jasper1Click(TComponent *)
{
    // Drops the test data sets without making new ones, since the file goes to an outside program
    // that cannot see this form's components.
    RebuildReportDataSets();
    const QString fileName = FBaseFileName + QStringLiteral(".jrxml");
    WriteLayoutIfAbsent(fileName, dmQB->PlaintextTemplateStream());
    UiPort().ShellOpen(fileName);
    SetModified(true);
}

void TfrmReportDesigner::btnLoadClick(TComponent *)
{
    // The destructor marks the template as modified on every way out, also when a layout command
    // called below throws.
    struct TMarkModified {
        TfrmReportDesigner *Form;
        ~TMarkModified() { Form->SetModified(true); }
    } mark{this};
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::Open;
    dialog.Filter = QStringLiteral("Файлы Excel (*.xls);;Файлы FastReport (*.fr3);;"
                                   "Текстовые файлы(txt,xml) (*.xml *.html)");
    const QStringList chosen = UiPort().FileDialog(dialog);
    if (chosen.isEmpty())
        return;
    const QString source = chosen.first();
    const QString ending = source.right(3);
    // QFile::copy never overwrites: a layout file that could not be removed
    // stays as it was.
    if (ending == u"xls") {
        QFile::remove(FWorkbookFileName);
        QFile::copy(source, FWorkbookFileName);
        // The copied file now exists, so the command's WriteLayoutIfAbsent leaves it alone and the
        // loaded layout is the one opened. If the old file was removed but the copy failed, the
        // model's stored layout is written instead. The other two branches work the same way.
        ExcelTemplateEditClick(this);
    } else if (ending == u"fr3") {
        const QString target = FBaseFileName + QStringLiteral(".fr3");
        if (QFile::exists(target))
            QFile::remove(target);
        QFile::copy(source, target);
        FastReportTemplateEditClick(this);
    } else if (ending == u"xml" || ending == u"txt") {
        const QString target = FBaseFileName + QStringLiteral(".jrxml");
        if (QFile::exists(target))
            QFile::remove(target);
        QFile::copy(source, target);
        PlaintextTemplateEditClick(this);
    }
}

void TfrmReportDesigner::btnCreateXLSTemplateClick(TComponent *)
{
    if (FModified) {
        if (UiPort().MessageBox(QStringLiteral("Перед тем как выгружать данные в отчет, необходимо сохранить "
                                               "шаблон. Сохранить и выполнить выгрузку?"),
                                AttentionCaption, MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return;
        // The old template on the server is not what the person sees: a
        // run after a failed save would show a report of something else.
        if (!SaveTemplate())
            return;
    }
    // The report is requested by template id, so it is made from the server's copy. After the save
    // above, the id is the one the server returned, also for a template that was new.
    GenerateReport(nullptr, 0, QString(), QString(), 0, FTemplateID);
}

// ---- opening ----

TfrmReportDesigner *OpenReportDesigner(TControl *workPanel, double categoryId, double templateId,
                                       const QString &baseFileName)
{
    // When a designer for this template is already open, it is brought forward and the result is
    // null, so callers must be ready to get no form.
    if (WindowsPanelManager
        && WindowsPanelManager->FindAndActivateForm(QStringLiteral("TfrmReportDesigner"), QString(), templateId,
                                                    false))
        return nullptr;
    const QString base = baseFileName.isEmpty() ? CreateTempFileName(QStringLiteral(".adtg")) : baseFileName;
    // Created without an owner: the form frees itself on closing, through caFree in FormClose.
    auto *designer = new TfrmReportDesigner();
    if (workPanel) {
        designer->SetParent(workPanel);
        designer->setGeometry(workPanel->ClientWidget()->rect());
    }
    // The callbacks hold the bare pointer and are valid only while the form lives. The manager
    // closes the form through Close(), so the question about unsaved changes is asked on that way
    // too.
    if (WindowsPanelManager)
        WindowsPanelManager->AddNewForm(
            designer, true,
            [designer](QString &key, double &recordId, QString &) { designer->GetFormKey(key, recordId); },
            true, templateId, [designer] { return designer->Close(); }, false, true);
    // Both calls catch their exceptions and show them, so the form is shown even after a failed
    // load.
    if (templateId > 0)
        designer->EditTemplate(base, categoryId, templateId);
    else
        designer->NewTemplate(base);
    designer->Show();
    return designer;
}

} // namespace vorn

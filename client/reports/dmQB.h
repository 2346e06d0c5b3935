// One report template in memory: its header row, SQL data sets, parameters,
// roles and three layouts, loaded from and saved to the server in either of
// its two storage formats, and written to and read from export files.
#pragma once

#include "Component.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <tuple>

namespace vorn {

class TDataSource;
class TPacker;
class TdxMemData;

// The layout that belongs to an export format ("TEMPLATE_TYPE_ID").
enum class TTemplateLayout { None, Workbook, FastReport, PlainText };
// 1 and 3 the workbook, 2 and 5 FastReport, 4 and 6 to 11 plain text.
TTemplateLayout LayoutOfExportFormat(int exportFormat);
// ".xls", ".fr3", ".jrxml"; empty for none.
QString LayoutSuffix(TTemplateLayout layout);

class TdmQB : public TComponent {
public:
    explicit TdmQB(TComponent *owner = nullptr);
    ~TdmQB() override;

    // Components, owned by the module and found by name as well.
    // The template row (at most one); its table stream is the template blob,
    // with the two data sets below nested in it as table streams.
    TdxMemData *TemplateRow() const { return mdTemplate; }
    TdxMemData *TemplateSQLs() const { return mdTemplateSQLs; }
    // The SQL text of the data sets' current row: its memo keeps the text's
    // UTF-8 bytes, which read as the memo's 8-bit text would garble every
    // letter outside Latin.
    static QString SqlText(const TdxMemData &sqls);
    TdxMemData *TemplateParameters() const { return mdTemplateParameters; }
    TdxMemData *TemplateRoles() const { return mdTemplateRoles; }
    // Fixed lookup lists, and the names behind Master_Lookup and SQL_Lookup.
    TdxMemData *ParametersTypes() const { return mdParametersTypes; }
    TdxMemData *SQLTypes() const { return mdSQLTypes; }
    TdxMemData *SQLNames() const { return mdSQLName; }
    TdxMemData *Directories() const { return mdDirectories; }
    TDataSource *TemplateSQLsSource() const { return dsTemplateSQLs; }
    TDataSource *TemplateParametersSource() const { return dsTemplateParameters; }
    TDataSource *TemplateRolesSource() const { return dsTemplateRoles; }
    // Over dmMain's "mddirROLES"; its data set is not the module's.
    TDataSource *RolesSource() const { return dsRoles; }
    // The server's rows of the row format, with the fields the server sends.
    TdxMemData *ServerTemplateRows() const { return mdQB_TEMPLATES; }
    TdxMemData *ServerSQLRows() const { return mdQB_TEMPLATE_SQLS; }

    // Base path of the temporary files: the template blob, and the layouts
    // at this path followed by ".xls", ".fr3" and ".jrxml".
    QString TemplateFileName;
    QString TemplateVersion; // "2": the row format; anything else the blob format
    // The format the template was read in.
    const QString &LoadedTemplateVersion() const { return FLoadedTemplateVersion; }
    QString TemplateDescription;
    double TemplateCategoryID = 0;
    // 1 when the template row names none.
    double TemplateRevision() const { return FTemplateRevision; }
    // The last ids given to a new data set and a new parameter; the load
    // sets them.
    double SQLLastID = 0;
    double ParameterLastID = 0;
    double ElementLastID() const { return FElementLastID; }
    // Ids (as texts) of rows deleted since the load, for the next save.
    const QStringList &DeletedSQLIDs() const { return FDeletedSQLIDs; }
    const QStringList &DeletedParameterIDs() const { return FDeletedParameterIDs; }
    QStringList DeletedRoleIDs; // filled by the owner
    // The three layouts (LoadDefaultLayouts, LoadTemplate).
    const QByteArray &XLSTemplateStream() const { return FXLSTemplateStream; }
    const QByteArray &FRTemplateStream() const { return FFRTemplateStream; }
    const QByteArray &PlaintextTemplateStream() const { return FPlaintextTemplateStream; }

    bool GetTableData(TPacker &request, TdxMemData &dataSet);
    // The reply replaces the request's parameters; the value is "BLOB".
    bool GetBlob(TPacker &request);

    void LoadDefaults();
    // Each layout stream from its field of mdTemplate, or the default layout
    // where the field is null; then the layout files are deleted.
    void LoadDefaultLayouts();

    // Reads the template's rows and, in the blob format, its blob into
    // filePath. False, after a message, when anything could not be read; an
    // id of 0 or less starts a new, empty template.
    bool LoadTemplate(const QString &filePath, double templateId);
    // Fills the SQL data sets and the parameters after LoadTemplate; false,
    // after a message, when an SQL text or the layout could not be fetched.
    bool LoadTemplateSQLsAndParameters();

    // Writes the template blob file and every row, blob and role; true when
    // all of it was accepted. Refused, with a message, unless a template was
    // loaded whole: an incomplete copy must not replace the server's.
    bool SaveTemplate(double templateId);
    // The refusal of SaveTemplate, before anything is sent: false, after the
    // message, unless a template was loaded whole.
    bool CheckSavable() const;
    // Grants the template to role 1.
    bool SaveTemplateRoles(double templateId);

    // The export file, written aside and then put in place.
    void ExportTemplate(const QString &fileName, double templateId);
    // A template id above 0 names the template the file replaces; otherwise a
    // new one is made. Files that cannot be imported raise before anything is
    // sent. True when the template was stored.
    bool ImportTemplate(const QString &fileName, const QString &categoryText, double templateId);
    bool ImportTemplateV2(TPacker &packet, double &templateId, const QString &categoryText);
    // The template blob of a template as the model reads it (its queries,
    // parameters and layouts inside), for the single-blob file of a template
    // kept in rows, whose stored blob is not what runs. Raises when the
    // template cannot be read.
    QByteArray BuildTemplateBlob(double templateId);

    // The lookup texts of the data set's current row, kept beside the rows
    // and never written to a stream: "SQL_Type_txt" of mdTemplateSQLs and
    // "Parameter_Type_Txt" of mdTemplateParameters, the captions of their
    // types; and "Master_Lookup", "Directory_Lookup" and "SQL_Lookup", which
    // the handlers and the load set (cut to the size of the lists they come
    // from). Empty when none was set.
    QString LookupValue(const TdxMemData &dataSet, const QString &fieldName) const;
    void SetLookupValue(const TdxMemData &dataSet, const QString &fieldName, const QString &value);

    // Passes a query's name on to the lists that show it; installed by the
    // constructor, and run by the editor when a name is typed in place.
    void mdTemplateSQLsAfterEdit(TdxMemData &dataSet);

    // The tag of mdTemplateSQLs during a bulk change, when the edit and post
    // handlers stand aside.
    static constexpr int BulkChangeTag = 333;

private:
    // Description look-ups: 0 or empty for what is not described.
    double GetTableID(const QString &tableName) const;
    QString GetTableName(double tableId) const;
    double GetTableFieldID(const QString &fieldName, double tableId) const;
    bool LoadTemplateTables(TPacker &request);
    bool SaveTemplateTables(double templateId);
    QByteArray BuildExportPacket(double templateId);
    bool ImportTemplateV1(TPacker &packet, double &templateId, const QString &categoryText);
    // The queries, parameters and layouts of a template blob stored as the
    // rows of a template kept in rows, in place of those it had.
    bool StoreBlobAsRows(const QByteArray &blob, double templateId);
    // Handlers of the data sets, installed by the constructor.
    void adTemplateSQLsAfterInsert(TdxMemData &dataSet);
    void adTemplateParametersAfterInsert(TdxMemData &dataSet);
    void mdTemplateSQLsAfterPost(TdxMemData &dataSet);
    void mdTemplateSQLsBeforeDelete(TdxMemData &dataSet);
    void mdTemplateParametersBeforeDelete(TdxMemData &dataSet);

    QByteArray &LayoutStream(TTemplateLayout layout);
    bool FailLoad(const QString &what);
    bool LoadSQLsFromRows();
    bool LoadParametersFromRows();
    void LoadSQLNames();
    void SetMasterNames();
    bool SendRows(TdxMemData &rows, const QString &tableName, const QString &keyField, QStringList &deleted,
                  const QStringList &present);
    bool SendSQLBody(double sqlId, double key);
    bool SaveHeaderRow(double templateId);
    bool SendLayout(double templateId);
    bool SaveRoles(double templateId);
    bool SendRow(const QString &tableName, TPacker &packet, double *key);

    TdxMemData *mdTemplate;
    TdxMemData *mdTemplateSQLs;
    TdxMemData *mdTemplateParameters;
    TdxMemData *mdTemplateRoles;
    TdxMemData *mdParametersTypes;
    TdxMemData *mdSQLTypes;
    TdxMemData *mdSQLName;
    TdxMemData *mdDirectories;
    TDataSource *dsTemplateSQLs;
    TDataSource *dsTemplateParameters;
    TDataSource *dsTemplateRoles;
    TDataSource *dsRoles;
    TdxMemData *mdDirectoryPotentionalKeyFields;
    TdxMemData *mdQB_TEMPLATES;
    TdxMemData *mdQB_TEMPLATE_SQLS;
    TdxMemData *mdQB_TEMPLATE_PARAMETERS;
    double FTemplateRevision = 0;
    QStringList FDeletedSQLIDs;
    QByteArray FXLSTemplateStream;
    QByteArray FFRTemplateStream;
    QByteArray FPlaintextTemplateStream;
    QString FLoadedTemplateVersion;
    double FElementLastID = 0;
    QStringList FDeletedParameterIDs;
    // By data set, lookup name and the row's RecId.
    std::map<std::tuple<const TdxMemData *, QString, quint32>, QString> FLookupValues;
    // A template is held whole: loaded without a failure, in both steps for
    // the row format.
    bool FLoaded = false;
    bool FHeaderLoaded = false; // the first step succeeded
};

} // namespace vorn

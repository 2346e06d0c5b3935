// The client store of the report-template service: reference books and
// queries of report templates, templates and their bodies, the report
// archive, report runs, the right to run a template and the owner password
// of protected exports.
#pragma once

#include "ClientStore.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <set>

class QIODevice;

namespace vorn {

class TdxMemData;
class TPacker;

// One result column of a test query.
struct QueryResultField {
    QByteArray Name;
    std::uint8_t DataType = 0; // the field type ordinal (TFieldType)
    std::int32_t Size = 0;
};

// No operation repeats after a reconnection, and none lets an exception out:
// failures show only in the result.
class TClientStoreQubrix : public TClientStore<TClientStoreQubrix, TClientQubrix> {
public:
    TClientStoreQubrix(TReconnectProc reconnect, TSessionHeaderProc header, TConnectionInformation *session,
                       TCryptoOperator *crypto);

    bool GetDirectories(TdxMemData &dataSet);
    bool GetDirectory(const QString &directory, TdxMemData &dataSet, QString &primaryKeyColumn);
    // A stored query of a template, or an SQL text. Without a data set the
    // query runs as a script and its reply is not read. A caller's packer
    // sends its own parameters too; it is left with AutoUpdate off.
    bool GetQueryResult(double templateId, double queryId, TdxMemData *dataSet,
                        const QString &selectedRecords, TPacker *packer = nullptr);
    bool GetQueryResult(const QString &sql, TdxMemData *dataSet, const QString &selectedRecords,
                        TPacker *packer = nullptr);
    // The query's columns, without the data set's record-number field.
    bool TestSQL(const QString &sql, std::deque<QueryResultField> &fields);
    // The template's id as the server gives it back; 0 on failure.
    double SetTemplate(double templateId, const QString &templateName, double categoryId);
    bool DelTemplate(double templateId);
    bool SetTemplateBody(double templateId, const QString &filePath);
    bool SaveReportToArchive(double templateId, const QString &filePath, const QString &description);
    bool GetTemplateBody(double templateId, const QString &filePath);
    // Sends the packet as it stands. The report goes into output when given,
    // else into the file (every "|" of the path made "_"). On failure
    // reported is set unless the call timed out, which the caller reports.
    // While the server makes the report the person reads waitText (a
    // general text when empty) in a window kept painted.
    bool GenerateReport(const QByteArray &packet, const QString &outputPath, bool &reported,
                        QIODevice *output = nullptr, const QString &waitText = {});
    bool CheckUserRoleRight(double templateId, bool &hasRight);
    // Failures are logged, never boxed; empty on failure.
    QString GetOwnerPassword();
    // Whether this is the first report of the template the session asks
    // for (the server takes longest over it); later calls answer false.
    bool FirstRunOf(double templateId) { return FTemplatesRun.insert(templateId).second; }

private:
    std::set<double> FTemplatesRun;
    bool QueryResult(const std::function<void(TPacker &)> &addQuery, TdxMemData *dataSet,
                     const QString &selectedRecords, TPacker *packer);
    using TSlot = TRemoteMessage (TClientQubrix::*)(TRemoteMessage);
    bool SendFile(const TStoreOperation &operation, TSlot slot, double templateId, const QString &filePath,
                  const std::function<void(TPacker &, const QByteArray &)> &addFile);
};

} // namespace vorn

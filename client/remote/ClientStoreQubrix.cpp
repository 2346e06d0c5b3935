/*
 * Sends requests about report templates, their queries and generated reports to a remote service
 * and turns the replies into data sets, files or plain values. Each call except the owner password
 * one is described by a TStoreOperation and handed to Run with a callback that fills the request
 * body, the transport method to call and, where a reply matters, a callback that reads it. The
 * callbacks capture locals and arguments by reference, so they rely on Run finishing before the
 * method returns. Helpers that throw on file or number errors are called inside these callbacks,
 * so their exceptions are raised within Run.
 */
#include "ClientStoreQubrix.h"

#include "CodePage.h"
#include "Log.h"
#include "MemData.h"
#include "PacketUtils.h"
#include "UiPort.h"
#include "Waiting.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QSaveFile>

#include <stdexcept>

namespace vorn {
namespace {

const QString Prefix = QStringLiteral("TClientStoreQubrix::");

// An Ice error other than a refused or lost connection has no reaction of
// its own (no box, no reconnection): the log is where it shows.
void LogInternalError(const QString &operation, const InternalException &error)
{
    // The operation text must bring its own separator, since the exception name is appended
    // directly: "TClientStoreQubrix::TestSQL: " gives "TClientStoreQubrix::TestSQL:
    // Ice::TimeoutException" and then the message. An empty text makes the line start with the
    // exception name.
    WriteLog(QStringLiteral("Internal"),
             operation + QString::fromLatin1(error.IceName) + QStringLiteral(" ") + error.Message, llError);
}

// The operations of this store: none repeats, and their clauses react before
// they close the timing entry.
TStoreOperation Operation(const QString &name)
{
    TStoreOperation operation;
    operation.TimingName = Prefix + name + ": ";
    operation.Repeats = false;
    operation.ClauseOrder = TStoreOperation::ReactionFirst;
    // The name is captured by value because the handler is stored in the returned operation and
    // outlives the reference passed in.
    operation.OnInternal = [name](const InternalException &error) {
        LogInternalError(Prefix + name + ": ", error);
    };
    return operation;
}

// An entry opened and closed under the bare name ("...::GenerateReport"),
// whose catch-all line has a single blank.
TStoreOperation NamedOperation(const QString &name, const QString &start, const QString &stop)
{
    // Starts from the common settings, so the no-repeat rule, the clause order and the
    // internal-error logging hold here too. Start and stop texts are separate arguments because
    // callers differ in the trailing blank or colon: GetQueryResult opens with "GetQueryResult: "
    // and closes with "GetQueryResult:".
    TStoreOperation operation = Operation(name);
    operation.StartName = Prefix + start;
    operation.StopName = Prefix + stop;
    operation.UnknownErrorText = operation.TimingName + "unknown error";
    return operation;
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Не удается открыть файл " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    // readAll has no way to report a failure in its result, so the error state is checked
    // afterwards. Without that check a partly read file would be sent as if it were complete.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Не удается прочитать файл " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    return bytes;
}

// Written whole or not at all: a failed write never leaves a cut file in
// place of the previous one.
void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The tests run left to right and stop at the first failure, so commit is reached only after
    // every byte was accepted. QSaveFile writes to a temporary file and replaces the target on
    // commit; when the exception leaves this function uncommitted, the temporary file is
    // discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Не удается записать файл " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
}

// The template id the server answers with: a number as text.
double ReadNumber(const QByteArray &body)
{
    QString text = AnsiToUnicode(body).trimmed();
    // The C locale expects a dot whatever the regional settings of the machine, so a decimal comma
    // is turned into one first: " 12,5 " is trimmed, becomes "12.5" and reads as 12.5. An empty or
    // non-numeric body throws.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        throw std::runtime_error("'" + text.toStdString() + "' — неверное число");
    return value;
}

} // namespace

TClientStoreQubrix::TClientStoreQubrix(TReconnectProc reconnect, TSessionHeaderProc header,
                                       TConnectionInformation *session, TCryptoOperator *crypto)
    : TClientStore(&CreateClientQubrix, std::move(reconnect), std::move(header), session, crypto)
{
}

bool TClientStoreQubrix::GetDirectories(TdxMemData &dataSet)
{
    const TStoreOperation operation = NamedOperation("GetDirectories", "GetDirectories ", "GetDirectories");
    // The request callback leaves the body untouched because this call has no parameters.
    return Run(
        operation, [](QByteArray &) {}, &TClientQubrix::GetDirectories,
        [&](TRemoteMessage &reply) { PacketToTable(&reply.Body, dataSet, 0, true); }, {});
}

bool TClientStoreQubrix::GetDirectory(const QString &directory, TdxMemData &dataSet,
                                      QString &primaryKeyColumn)
{
    const TStoreOperation operation = NamedOperation("GetDirectory", "GetDirectory ", "GetDirectory");
    return Run(
        operation,
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddString("Directory", directory);
            packer.GetPacket();
        },
        &TClientQubrix::GetDirectory,
        [&](TRemoteMessage &reply) {
            // The reply holds both the name of the key column and the rows, so one packer is
            // opened over it and used for both. The name is assigned before the rows are loaded:
            // if loading throws, primaryKeyColumn is already changed, while a call that fails
            // earlier leaves it alone.
            TPacker packer(&reply.Body);
            primaryKeyColumn = packer.GetString("PrimaryKeyColumn");
            PacketToMemoryData(packer, dataSet, 0, true);
        },
        {});
}

// Common path of both GetQueryResult overloads. They differ only in addQuery, which names the
// query either by template and query ids or by its SQL text; the script flag, the record list and
// the reading of the reply are the same for both.
bool TClientStoreQubrix::QueryResult(const std::function<void(TPacker &)> &addQuery, TdxMemData *dataSet,
                                     const QString &selectedRecords, TPacker *packer)
{
    const TStoreOperation operation = NamedOperation("GetQueryResult", "GetQueryResult: ", "GetQueryResult:");
    return Run(
        operation,
        [&](QByteArray &body) {
            // Without a caller's packer a local one is built directly over the body. It is held
            // outside the if block because target points to it until the packet is made.
            std::unique_ptr<TPacker> own;
            TPacker *target = packer;
            if (!target) {
                own = std::make_unique<TPacker>(&body);
                target = own.get();
            }
            target->AutoUpdate = false;
            addQuery(*target);
            // The data set decides the mode: 0 when there is one to fill, 1 for a script. The same
            // pointer is tested again when the reply arrives, so the flag and the reading stay in
            // step.
            target->AddDouble("IsScript", dataSet ? 0 : 1);
            if (!selectedRecords.isEmpty())
                target->AddString("SELECTED_RECORDS_LIST", selectedRecords);
            const QByteArray *text = target->GetPacket();
            // A caller's packer writes to a buffer of its own, so its packet has to be copied into
            // the body. The local packer already works on the body and needs no copy.
            if (packer)
                body = *text;
        },
        &TClientQubrix::GetQueryResult,
        [&](TRemoteMessage &reply) {
            if (dataSet)
                PacketToTable(&reply.Body, *dataSet, 0, true);
        },
        {});
}

bool TClientStoreQubrix::GetQueryResult(double templateId, double queryId, TdxMemData *dataSet,
                                        const QString &selectedRecords, TPacker *packer)
{
    return QueryResult(
        [&](TPacker &target) {
            target.AddDouble("TemplateId", templateId);
            target.AddDouble("SQL_ID", queryId);
        },
        dataSet, selectedRecords, packer);
}

bool TClientStoreQubrix::GetQueryResult(const QString &sql, TdxMemData *dataSet,
                                        const QString &selectedRecords, TPacker *packer)
{
    return QueryResult([&](TPacker &target) { target.AddString("SQL", sql); }, dataSet, selectedRecords,
                       packer);
}

bool TClientStoreQubrix::TestSQL(const QString &sql, std::deque<QueryResultField> &fields)
{
    TStoreOperation operation = Operation("TestSQL");
    operation.Decompress = false;
    return Run(
        operation,
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddString("SQL", sql);
            packer.GetPacket();
        },
        &TClientQubrix::TestSQL,
        [&](TRemoteMessage &reply) {
            TdxMemData table;
            PacketToTable(&reply.Body, table, 0, true);
            table.First();
            // Field 0 is the data set's own record number, not a column.
            const int columns = std::max(table.FieldCount() - 1, 0);
            // With four fields in the table, columns is 3 and fields 1 to 3 go to entries 0 to 2.
            // A table without fields would give -1, which the max above turns into 0, leaving the
            // list empty. Resizing also drops entries left from an earlier call.
            fields.resize(static_cast<size_t>(columns));
            for (int i = 1; i <= columns; ++i) {
                const TField &field = table.Fields(i);
                fields[static_cast<size_t>(i - 1)] = {UnicodeToAnsi(field.FieldName()),
                                                      static_cast<std::uint8_t>(field.DataType()),
                                                      static_cast<std::int32_t>(field.Size())};
            }
        },
        {});
}

double TClientStoreQubrix::SetTemplate(double templateId, const QString &templateName, double categoryId)
{
    TStoreOperation operation = Operation("SetTemplate");
    // The reply is taken as plain text, neither decrypted nor decompressed, before ReadNumber
    // parses it.
    operation.Decrypt = false;
    operation.Decompress = false;
    double result = 0;
    const bool ok = Run(
        operation,
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddDouble("QB_Template_ID", templateId);
            packer.AddString("Template_Name", templateName);
            packer.AddDouble("Template_Category_Id", categoryId);
            packer.GetPacket();
        },
        &TClientQubrix::SetTemplate, [&](TRemoteMessage &reply) { result = ReadNumber(reply.Body); }, {});
    // A reply that is not a number throws in the read callback and counts as a failure, so the
    // caller gets 0 then as well.
    return ok ? result : 0;
}

bool TClientStoreQubrix::DelTemplate(double templateId)
{
    TStoreOperation operation = Operation("DelTemplate");
    // Goes together with the empty read callback passed to Run below: there is nothing to call for
    // a reply.
    operation.ReadsReply = false;
    return Run(operation,
               [&](QByteArray &body) {
                   TPacker packer(&body);
                   packer.AutoUpdate = false;
                   packer.AddDouble("QB_Template_ID", templateId);
                   packer.GetPacket();
               },
               &TClientQubrix::DelTemplate, {}, {});
}

// Common path of the two uploads. The caller's addFile adds the contents under the key its
// operation uses, after the template id. The operation passed in must have ReadsReply off, as no
// read callback is given.
bool TClientStoreQubrix::SendFile(const TStoreOperation &operation, TSlot slot, double templateId,
                                  const QString &filePath,
                                  const std::function<void(TPacker &, const QByteArray &)> &addFile)
{
    return Run(operation,
               [&](QByteArray &body) {
                   // Read inside the callback rather than before Run, so that a missing or
                   // unreadable file fails the operation instead of throwing at the caller.
                   const QByteArray contents = ReadWholeFile(filePath);
                   TPacker packer(&body);
                   packer.AutoUpdate = false;
                   packer.AddDouble("QB_Template_ID", templateId);
                   addFile(packer, contents);
                   packer.GetPacket();
               },
               slot, {}, {});
}

bool TClientStoreQubrix::SetTemplateBody(double templateId, const QString &filePath)
{
    TStoreOperation operation = Operation("SetTemplateBody");
    operation.Compress = true;
    operation.ReadsReply = false;
    return SendFile(
        operation, &TClientQubrix::SetTemplateBody, templateId, filePath,
        [](TPacker &packer, const QByteArray &contents) { packer.AddBlob("Template", contents); });
}

bool TClientStoreQubrix::SaveReportToArchive(double templateId, const QString &filePath,
                                             const QString &description)
{
    TStoreOperation operation = Operation("SaveReportToArchive");
    operation.Compress = true;
    operation.ReadsReply = false;
    return SendFile(operation, &TClientQubrix::SaveReportToArchive, templateId, filePath,
                    [&](TPacker &packer, const QByteArray &contents) {
                        packer.AddBlob("Report", contents);
                        // The file's ending with its dot (".xls", ".xlsx", ".pdf"), by which the
                        // server names the archived file; none for a file without one.
                        const QString suffix = QFileInfo(filePath).suffix();
                        // suffix() takes what follows the last dot, so "sales.2020.xlsx" gives
                        // ".xlsx". The key is added even when the text is empty.
                        packer.AddString("Report_Postfix", suffix.isEmpty() ? QString() : u'.' + suffix);
                        packer.AddString("Description", description);
                    });
}

bool TClientStoreQubrix::GetTemplateBody(double templateId, const QString &filePath)
{
    const TStoreOperation operation = Operation("GetTemplateBody");
    // The target file is written only once a reply has arrived, so a failed call leaves an
    // existing file as it was.
    return Run(
        operation,
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddDouble("QB_Template_ID", templateId);
            packer.GetPacket();
        },
        &TClientQubrix::GetTemplateBody, [&](TRemoteMessage &reply) { WriteWholeFile(filePath, reply.Body); },
        {});
}

bool TClientStoreQubrix::GenerateReport(const QByteArray &packet, const QString &outputPath, bool &reported,
                                        QIODevice *output, const QString &waitText)
{
    TStoreOperation operation = NamedOperation("GenerateReport", "GenerateReport", "GenerateReport");
    operation.ClauseOrder = TStoreOperation::LogFirst;
    operation.ShowsItsWait = true;
    bool timedOut = false;
    // The handler set by NamedOperation is copied into logged before the assignment replaces it,
    // so the new handler can still write the log line. Calling operation.OnInternal from inside
    // would call itself.
    operation.OnInternal = [&, logged = operation.OnInternal](const InternalException &error) {
        logged(error);
        // Remembered outside the handler because it decides two things: a time-out shows no box
        // here, and reported stays false so that the caller knows it must tell the person.
        timedOut = error.IceName == "Ice::TimeoutException";
        // A report the server refused or could not make leaves no file: the
        // person is told why instead of waiting for one.
        if (!timedOut)
            UiPort().MessageBox(QStringLiteral("Отчет не сформирован.\n") + error.Message, QString(),
                                MB_OK | MB_ICONERROR);
    };
    const auto read = [&](TRemoteMessage &reply) {
        if (output) {
            // A short write counts as a failure too, otherwise a cut report would pass for a whole
            // one.
            if (output->write(reply.Body) != reply.Body.size())
                throw std::runtime_error("Не удается записать отчет: " + output->errorString().toStdString());
            return;
        }
        QString path = outputPath;
        // The replacement is made on a copy, so the caller's path keeps its bars: "out/a|b.xls" is
        // written as "out/a_b.xls". A caller that opens the file afterwards must apply the same
        // replacement.
        path.replace(QLatin1Char('|'), QLatin1Char('_'));
        WriteWholeFile(path, reply.Body);
    };
    // The first report of a template may take the server many seconds: the
    // person is told what the program waits for, in a window kept painted.
    const QString what = waitText.isEmpty() ? QStringLiteral("Формируется отчет…") : waitText;
    const bool ok = Run(
        operation, [&](QByteArray &body) { body = packet; },
        [&](TClientQubrix &transport, const TRemoteMessage &request) {
            // The call is started without blocking, WaitFor holds here with the text on screen
            // until the reply is ready, and Wait then hands it over. Since this happens inside the
            // callback, an exception thrown by Wait passes into Run like one from an ordinary
            // transport call.
            const TPendingReply pending = transport.GenerateReportAsync(request);
            WaitFor(what, pending.Ready);
            return pending.Wait();
        },
        read, {});
    // Assigned only on failure; after success reported keeps whatever value the caller gave it.
    if (!ok)
        reported = !timedOut;
    return ok;
}

bool TClientStoreQubrix::CheckUserRoleRight(double templateId, bool &hasRight)
{
    // Cleared before anything can fail, so a caller that looks only at hasRight reads a failed
    // check as no right.
    hasRight = false;
    TStoreOperation operation =
        NamedOperation("CheckUserRoleRight", "CheckUserRoleRight", "CheckUserRoleRight");
    operation.ClauseOrder = TStoreOperation::LogFirst;
    operation.Decompress = false;
    return Run(
        operation,
        [&](QByteArray &body) {
            QByteArray text;
            TPacker packer(&text);
            packer.AutoUpdate = false;
            packer.AddDouble("QB_Template_ID", templateId);
            // The packet is built in a separate buffer, so the body receives it as a copy in one
            // step.
            body = *packer.GetPacket();
        },
        &TClientQubrix::CheckUserRoleRight,
        [&](TRemoteMessage &reply) {
            TPacker packer(&reply.Body);
            // Only exactly 1 grants the right; another number does not.
            hasRight = packer.GetInteger("HasRight") == 1;
        },
        {});
}

// Does by hand what the other operations leave to Run: fills the header, calls the transport,
// decrypts the reply and sorts the exceptions. The body is decrypted but not decompressed. An
// empty result may mean a failure or an empty reply, and the caller cannot tell the two apart.
QString TClientStoreQubrix::GetOwnerPassword()
{
    // A reconnection may replace this store while the clause runs.
    const std::shared_ptr<TClientStoreQubrix> keepAlive = shared_from_this();
    // Only a reference, valid as long as the store lives; keepAlive above guarantees that up to
    // the end of the method, even if the reconnection drops the last other owner.
    const TReconnectProc &reconnect = FPipeline.ReconnectProc();
    try {
        TWaitCursor cursor;
        TRemoteMessage request;
        if (FPipeline.HeaderProc())
            FPipeline.HeaderProc()(request.Header);
        // A missing transport is raised as an internal exception to reach the clause below. Its
        // name is neither of the two connection errors tested there, so it is logged and starts no
        // reconnection.
        if (!GetTransport())
            throw InternalException("IceUtil::NullHandleException", "NullHandleException");
        TRemoteMessage reply = GetTransport()->GetOwnerPassword(request);
        DecryptRemoteMessage(reply, *FPipeline.Crypto(), *FPipeline.Session());
        return AnsiToUnicode(reply.Body);
    } catch (const SecurityException &error) {
        HandleSecurityError(error.Code, false, QString(), reconnect);
    } catch (const UnknownException &error) {
        WriteLog("Unknown", error.Message, llError);
    } catch (const DatabaseException &error) {
        WriteLog("Database", error.Message, llError);
    } catch (const InternalException &error) {
        // A refused or lost connection is passed on as LostConnectionCode with the reconnect
        // procedure, the same route a security error takes. Other Ice errors, time-outs included,
        // only reach the log.
        if (error.IceName == "Ice::ConnectionRefusedException"
            || error.IceName == "Ice::ConnectionLostException")
            HandleSecurityError(LostConnectionCode, false, QString(), reconnect);
        else
            LogInternalError(QString(), error);
    } catch (const OtherException &error) {
        WriteLog("Other", error.Message, llError);
    } catch (...) {
        WriteLog("Unknown", QString(), llError);
    }
    // Reached after every catch clause, since none of them returns or rethrows.
    return QString();
}

} // namespace vorn

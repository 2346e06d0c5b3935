#include "QubrixFixtures.h"

#include "AppServer.h"
#include "FixtureTable.h"
#include "MemData.h"
#include "PacketUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace vorn::test {
namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture file missing: " + path.toStdString());
    return file.readAll();
}

// A body kept as hexadecimal text ("*.hex"): pairs of digits, with spaces,
// line breaks and comments from "#" to the line's end between them.
QByteArray ReadBody(const QString &path)
{
    const QByteArray text = ReadFile(path);
    if (!path.endsWith(QLatin1String(".hex")))
        return text;
    QByteArray digits;
    for (const QByteArray &line : text.split('\n'))
        digits +=
            line.left(line.indexOf('#') < 0 ? line.size() : line.indexOf('#')).simplified().replace(' ', "");
    return QByteArray::fromHex(digits);
}

[[noreturn]] void Refuse(const QString &message)
{
    throw TServerError{"", "UnknownException", 0, message.toStdString(), 0};
}

// Answers a request; a packet that cannot be read, or any other fault of the
// fixture, reaches the client as the module's UnknownException.
THandler Guarded(std::function<TWireMessage(TPacker &)> answer)
{
    return [answer = std::move(answer)](const TCallContext &, const TRequest &request) {
        QByteArray packet = request.Packet;
        try {
            TPacker in(&packet);
            return answer(in);
        } catch (const std::exception &error) {
            throw TServerError{"", "UnknownException", 0, error.what(), 0};
        }
    };
}

// A reply body, to be compressed and encrypted by the server as asked.
TWireMessage Reply(const QByteArray &body, bool crypted, bool compressed)
{
    TWireMessage reply;
    reply.Body.assign(body.begin(), body.end());
    reply.IsCrypted = crypted;
    reply.IsCompressed = compressed;
    return reply;
}

// A packet whose table 0 is the data set, after what fill adds.
QByteArray TablePacket(TdxMemData &table, const std::function<void(TPacker &)> &fill = {})
{
    QByteArray packet;
    TPacker packer(&packet);
    packer.AutoUpdate = false;
    if (fill)
        fill(packer);
    MemoryDataToPacket(table, nullptr, &packer, QString(), false, 0);
    return *packer.GetPacket();
}

// Calls visit on each row until it answers true; true when one did.
bool FindRow(TdxMemData &table, const std::function<bool(TdxMemData &)> &visit)
{
    for (table.First(); !table.Eof(); table.Next())
        if (visit(table))
            return true;
    return false;
}

QString Text(TdxMemData &table, const char *field)
{
    return table.FieldValue(QString::fromLatin1(field)).toString();
}

double Number(TdxMemData &table, const char *field)
{
    return table.FieldValue(QString::fromLatin1(field)).toDouble();
}

// Whether the request carries each "NAME=value" of the list (separated by
// ";") as the "Beg" of the report parameter named NAME.
bool CarriesValues(TPacker &request, const QString &list)
{
    for (const QString &pair : list.split(u';', Qt::SkipEmptyParts)) {
        const QString name = pair.section(u'=', 0, 0).trimmed();
        const QString value = pair.section(u'=', 1).trimmed();
        bool carried = false;
        for (int i = 0; request.HasParameter(QStringLiteral("Parameter%1").arg(i)) && !carried; ++i) {
            const QString key = QStringLiteral("Parameter%1").arg(i);
            carried = request.GetString(key) == name && request.HasParameter(key + "Beg")
                      && request.GetString(key + "Beg") == value;
        }
        if (!carried)
            return false;
    }
    return true;
}

// Whether the client sent the fixture's query text. The program sends a
// default-value query with its own now in the place of SYSDATE, as an
// Oracle date literal: the fixture's SYSDATE stands for any such moment.
bool SameQuery(const QString &fixture, const QString &sent)
{
    if (fixture == sent)
        return true;
    static const QRegularExpression sysdate(QStringLiteral("\\bsysdate\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!fixture.contains(sysdate))
        return false;
    const QStringList parts = fixture.split(sysdate);
    QStringList escaped;
    for (const QString &part : parts)
        escaped << QRegularExpression::escape(part);
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(escaped.join(QStringLiteral(
        "TO_DATE\\('\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d','dd\\.mm\\.yyyy hh24:mi:ss'\\)"))));
    return pattern.match(sent).hasMatch();
}

struct TTemplate {
    QString Name;
    double CategoryId = 0;
    QByteArray Body;
};

// What the report-template fixtures read once and what requests change.
struct TQubrixState {
    QString Folder;
    std::mutex Lock;
    std::unique_ptr<TdxMemData> Directories, Queries, Rights, Reports;
    std::map<double, TTemplate> Templates;
    // The last id given to a new template: a deleted one's is not given again.
    double LastGivenId = 0;
    QList<QPair<double, QByteArray>> Archive;

    // The table a query answers with; null for a script without result.
    std::unique_ptr<TdxMemData> QueryResult(TPacker &request)
    {
        const bool bySql = request.HasParameter("SQL");
        const QString sql = request.GetString("SQL");
        const double templateId = request.GetDouble("TemplateId");
        const double queryId = request.GetDouble("SQL_ID");
        QString result;
        const bool found = FindRow(*Queries, [&](TdxMemData &row) {
            const bool match =
                (bySql ? SameQuery(Text(row, "SQL"), sql)
                       : Number(row, "TEMPLATE_ID") == templateId && Number(row, "SQL_ID") == queryId)
                && CarriesValues(request, Text(row, "PARAMS"));
            if (match)
                result = Text(row, "RESULT");
            return match;
        });
        if (!found)
            Refuse(bySql ? "No fixture answers the query: " + sql
                         : QStringLiteral("No fixture answers query %1 of template %2")
                               .arg(queryId)
                               .arg(templateId));
        if (result.isEmpty())
            return nullptr;
        return ReadFixtureTable(Folder + "/" + result);
    }
};

} // namespace

std::function<QByteArray(double templateId)>
InstallQubrixFixtures(TAppServer &server, const QString &folder,
                      std::function<void(double templateId)> templateDeleted,
                      std::function<double()> highestRow)
{
    auto state = std::make_shared<TQubrixState>();
    state->Folder = folder + "/qubrix";
    state->Directories = ReadFixtureTable(state->Folder + "/directories.tsv");
    state->Queries = ReadFixtureTable(state->Folder + "/queries.tsv");
    state->Rights = ReadFixtureTable(state->Folder + "/rights.tsv");
    state->Reports = ReadFixtureTable(state->Folder + "/reports.tsv");
    const auto templates = ReadFixtureTable(state->Folder + "/templates.tsv");
    FindRow(*templates, [&](TdxMemData &row) {
        const QString body = Text(row, "BODY");
        state->Templates[Number(row, "QB_TEMPLATE_ID")] = {
            Text(row, "TEMPLATE_NAME"), Number(row, "TEMPLATE_CATEGORY_ID"),
            body.isEmpty() ? QByteArray() : ReadBody(state->Folder + "/" + body)};
        return false;
    });

    // Every handler reads the request's packet and works under the state's lock.
    const auto on = [&server, state](const char *operation,
                                     std::function<TWireMessage(TQubrixState &, TPacker &)> answer) {
        server.SetHandler("QubrixIce", operation, Guarded([state, answer](TPacker &in) {
                              std::lock_guard guard(state->Lock);
                              return answer(*state, in);
                          }));
    };

    on("GetDirectories",
       [](TQubrixState &s, TPacker &) { return Reply(TablePacket(*s.Directories), true, true); });
    on("GetDirectory", [](TQubrixState &s, TPacker &in) {
        // Only names of the list reach the file system.
        const QString name = in.GetString("Directory");
        QString key, file;
        if (!FindRow(*s.Directories, [&](TdxMemData &row) {
                if (Text(row, "DIRECTORY_NAME").compare(name, Qt::CaseInsensitive) != 0)
                    return false;
                key = Text(row, "PRIMARY_KEY_COLUMN");
                file = s.Folder + "/directory_" + Text(row, "DIRECTORY_NAME") + ".tsv";
                return true;
            }))
            Refuse("No reference book " + name);
        const auto table = ReadFixtureTable(file);
        return Reply(TablePacket(*table, [&](TPacker &out) { out.AddString("PrimaryKeyColumn", key); }), true,
                     true);
    });
    on("GetQueryResult", [](TQubrixState &s, TPacker &in) {
        const auto table = s.QueryResult(in);
        // A script answers with nothing the client reads.
        if (!table || in.GetInteger("IsScript") == 1)
            return Reply(QByteArray(), true, true);
        return Reply(TablePacket(*table), true, true);
    });
    on("TestSQL", [](TQubrixState &s, TPacker &in) {
        // A text no fixture knows is one the database cannot parse; a new,
        // empty query of the template editor is such a text.
        std::unique_ptr<TdxMemData> table;
        try {
            table = s.QueryResult(in);
        } catch (const TServerError &) {
            throw TServerError{"", "DatabaseException", 20900, "ORA-00900: invalid SQL statement", 900};
        }
        if (!table)
            Refuse("The query returns no columns");
        return Reply(TablePacket(*table), true, false);
    });
    // A new template's id is one no template ever had, as a database
    // sequence gives it: past the templates listed here and the template
    // rows of the table-data service (imported ones among them), whose
    // queries and roles would otherwise become the new template's.
    on("SetTemplate", [highestRow](TQubrixState &s, TPacker &in) {
        double id = in.GetDouble("QB_Template_ID");
        if (id <= 0) {
            id = std::max({s.LastGivenId, s.Templates.empty() ? 0.0 : s.Templates.rbegin()->first,
                           highestRow ? highestRow() : 0.0})
                 + 1;
            s.LastGivenId = id;
        }
        TTemplate &entry = s.Templates[id];
        entry.Name = in.GetString("Template_Name");
        entry.CategoryId = in.GetDouble("Template_Category_Id");
        // The new id as plain text, neither compressed nor encrypted.
        return Reply(QByteArray::number(id, 'g', 15), false, false);
    });
    on("DelTemplate", [templateDeleted](TQubrixState &s, TPacker &in) {
        const double id = in.GetDouble("QB_Template_ID");
        if (!s.Templates.erase(id))
            throw TServerError{"", "DatabaseException", 20001, "Шаблон не найден", 1403};
        if (templateDeleted)
            templateDeleted(id);
        return Reply(QByteArray(), false, false);
    });
    // A template made by a row save (an import) is not in the list; its
    // body is kept all the same.
    on("SetTemplateBody", [](TQubrixState &s, TPacker &in) {
        const double id = in.GetDouble("QB_Template_ID");
        if (id <= 0)
            throw TServerError{"", "DatabaseException", 20001, "Шаблон не найден", 1403};
        s.Templates[id].Body = in.GetBlob("Template");
        return Reply(QByteArray(), false, false);
    });
    on("GetTemplateBody", [](TQubrixState &s, TPacker &in) {
        const auto it = s.Templates.find(in.GetDouble("QB_Template_ID"));
        if (it == s.Templates.end())
            throw TServerError{"", "DatabaseException", 20001, "Шаблон не найден", 1403};
        return Reply(it->second.Body, true, true);
    });
    on("SaveReportToArchive", [](TQubrixState &s, TPacker &in) {
        s.Archive.append({in.GetDouble("QB_Template_ID"), in.GetBlob("Report")});
        return Reply(QByteArray(), false, false);
    });
    on("GenerateReport", [](TQubrixState &s, TPacker &in) {
        const int format = in.GetString("ReportExportFormat").toInt();
        QString file;
        if (!FindRow(*s.Reports, [&](TdxMemData &row) {
                if (Number(row, "REPORT_EXPORT_FORMAT") != format)
                    return false;
                file = Text(row, "FILE");
                return true;
            }))
            Refuse(QStringLiteral("No canned report for format %1").arg(format));
        return Reply(ReadFile(s.Folder + "/" + file), true, true);
    });
    on("CheckUserRoleRight", [](TQubrixState &s, TPacker &in) {
        const double id = in.GetDouble("QB_Template_ID");
        int right = 0;
        FindRow(*s.Rights, [&](TdxMemData &row) {
            if (Number(row, "QB_TEMPLATE_ID") != id)
                return false;
            right = static_cast<int>(Number(row, "HAS_RIGHT"));
            return true;
        });
        QByteArray packet;
        TPacker out(&packet);
        out.AddInteger("HasRight", right);
        return Reply(*out.GetPacket(), true, false);
    });
    on("GetOwnerPassword", [](TQubrixState &s, TPacker &) {
        return Reply(ReadFile(s.Folder + "/owner_password.txt").trimmed(), true, false);
    });
    return [state](double templateId) {
        std::lock_guard guard(state->Lock);
        const auto it = state->Templates.find(templateId);
        return it == state->Templates.end() ? QByteArray() : it->second.Body;
    };
}

namespace {

struct TASManageState {
    std::mutex Lock;
    int Status = 1;              // running
    std::string PausedBySession; // who paused it, while it is paused
    QString PausedByUser;
    std::unique_ptr<TdxMemData> Sessions;
    QByteArray ThreadDump;
};

} // namespace

TPausedFor InstallASManageFixtures(TAppServer &server, const QString &folder, TLiveSessions live)
{
    auto state = std::make_shared<TASManageState>();
    state->Sessions = ReadFixtureTable(folder + "/asmanage/sessions.tsv");
    state->ThreadDump = ReadFile(folder + "/asmanage/thread_dump.txt");

    server.SetHandler("ASManageIce", "SetServerStatus",
                      [state, live](const TCallContext &context, const TRequest &request) {
                          const QString user = live.User ? live.User(request.Session) : QString();
                          return Guarded([&](TPacker &in) {
                              std::lock_guard guard(state->Lock);
                              const int status = in.GetInteger("ServerStatus");
                              const bool changed = status != state->Status;
                              state->Status = status;
                              state->PausedBySession = status == 0 ? request.Session : std::string();
                              state->PausedByUser = status == 0 ? user : QString();
                              QByteArray answer;
                              TPacker out(&answer);
                              out.AddInteger("StatusChanged", changed ? 1 : 0);
                              return Reply(*out.GetPacket(), true, false);
                          })(context, request);
                      });
    server.SetHandler("ASManageIce", "GetConnectedUsers", Guarded([state, live](TPacker &) {
                          std::lock_guard guard(state->Lock);
                          // The sessions as they are now: a user who logged
                          // on or off meanwhile is in the list or gone.
                          TdxMemData sessions;
                          sessions.CreateFieldsFromDataSet(*state->Sessions);
                          sessions.Open();
                          sessions.LoadFromDataSet(*state->Sessions);
                          if (live.Append)
                              live.Append(sessions);
                          // Answered in clear, as the client reads it.
                          const QString dump = QString::fromUtf8(state->ThreadDump);
                          return Reply(
                              TablePacket(sessions, [&](TPacker &out) { out.AddString("ThreadDump", dump); }),
                              false, false);
                      }));
    server.SetHandler("ASManageIce", "DisconnectUser", Guarded([state, live](TPacker &in) {
                          std::lock_guard guard(state->Lock);
                          const QString name = in.GetString("Distinguished_Name");
                          const QString address = in.GetString("Address");
                          if (FindRow(*state->Sessions, [&](TdxMemData &row) {
                                  return Text(row, "DISTINGUISHED_NAME") == name
                                         && Text(row, "ADDRESS") == address;
                              }))
                              state->Sessions->Delete();
                          if (live.End)
                              live.End(name, address);
                          return Reply(QByteArray(), false, false);
                      }));
    return [state, live](const std::string &session) {
        if (session.empty())
            return false;
        const QString user = live.User ? live.User(session) : QString();
        std::lock_guard guard(state->Lock);
        if (state->Status != 0 || session == state->PausedBySession)
            return false;
        return user.isEmpty() || user.compare(state->PausedByUser, Qt::CaseInsensitive) != 0;
    };
}

} // namespace vorn::test

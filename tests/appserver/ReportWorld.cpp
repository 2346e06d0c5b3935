/*
 * Answers the report operations of the "QubrixIce" service by running the templates' SQL over an
 * in-memory SQLite copy of the fixture tables, with the Oracle functions and error texts the
 * templates expect imitated. A request enters through Handler, which checks the session; its
 * parameters become named binds, the copy is refreshed, and the query's rows fill a TdxMemData
 * that is sent back as a packet or drives a workbook or PDF layout. A template comes either from
 * the rows of the fixture tables or whole from one file, and both forms end as the same list of
 * queries. The handlers share one TReportWorld. Refreshing the copy needs two locks, the folder's
 * first and then the database's own, and that order has to stay.
 */
#include "ReportWorld.h"

#include "AppServer.h"
#include "Component.h"
#include "DataSource.h"
#include "Field.h"
#include "FixtureFolder.h"
#include "FlexCelReport.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ProtectedPdf.h"
#include "StringUtils.h"
#include "WallClock.h"
#include "XlsxPackage.h"
#include "frxReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::test {
namespace {

// A path below the fixtures root. WantsReportWorld asks only whether it exists; what it holds is
// not read here.
const QString Marker = QStringLiteral("qubrix/sqlite-world");

// Fails in the form of a database error, with an Oracle-like text. Being noreturn, it lets callers
// go on without a branch: Bind reads the value it looked up right after this check.
[[noreturn]] void DatabaseError(const QString &message)
{
    throw TServerError{"", "DatabaseException", 20900, message.toStdString(), 900};
}

// A refusal in words for the user, told apart from DatabaseError by its exception type and its
// zero codes. ReadTemplateFile relies on noreturn, as its catch block ends here without a return
// value.
[[noreturn]] void Refuse(const QString &message)
{
    throw TServerError{"", "BaseException", 0, message.toStdString(), 0};
}

// Dates live in SQLite as ISO texts, which compare in date order: a day
// alone as "yyyy-MM-dd", a moment with its time after a blank.
QString DateText(const QDateTime &moment)
{
    // Midnight drops the time: 5 March 2024 00:00 gives "2024-03-05", 14:30 gives "2024-03-05
    // 14:30:00". The day alone is a prefix of its moments, so it sorts before them.
    return moment.time() == QTime(0, 0) ? moment.date().toString(Qt::ISODate)
                                        : moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ---- the functions of Oracle that the templates use ---------------------

QString ArgumentText(sqlite3_value *value)
{
    // SQLite gives a null pointer for an SQL null, which becomes an empty text here; callers that
    // must tell the two apart check the value's type first. The text is copied at once, as the
    // buffer belongs to SQLite.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? QString::fromUtf8(text) : QString();
}

// Sets a function's result. SQLITE_TRANSIENT makes SQLite take its own copy, which is needed
// because the UTF-8 bytes die when this returns.
void ResultText(sqlite3_context *context, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// NVL(a, b): a unless it is null.
// SYSDATE: the server's clock, as the ISO text the tables hold.
void ServerNow(sqlite3_context *context, int, sqlite3_value **)
{
    // The pointer given when SERVER_NOW was registered in TSqlWorld's constructor. The folder
    // therefore has to outlive the connection.
    const auto *folder = static_cast<const TFixtureFolder *>(sqlite3_user_data(context));
    ResultText(context, folder->Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void Nvl(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // Hands the chosen value on as it is, so a number stays a number and a blob a blob.
    sqlite3_result_value(context, sqlite3_value_type(arguments[0]) == SQLITE_NULL ? arguments[1] : arguments[0]);
}

// Oracle's day, month, year, hours, minutes and seconds of a date format
// as Qt writes them.
QString QtDateFormat(const QString &oracle)
{
    // Upper-casing first lets a format in any case match the case-sensitive replacements.
    // "dd.mm.yyyy hh24:mi" becomes "DD.MM.YYYY HH24:MI" and then "dd.MM.yyyy hh:mm". Elements not
    // replaced here pass through in upper case.
    QString format = oracle.toUpper();
    format.replace(QLatin1String("HH24"), QLatin1String("hh"))
        .replace(QLatin1String("MI"), QLatin1String("mm"))
        .replace(QLatin1String("SS"), QLatin1String("ss"))
        .replace(QLatin1String("DD"), QLatin1String("dd"))
        .replace(QLatin1String("YYYY"), QLatin1String("yyyy"));
    // "MM" is the month once the minutes are "mm".
    return format;
}

// TO_DATE(text [, format]): the Oracle format's day, month, year, hours,
// minutes and seconds, as the ISO text the tables hold; null for a text
// that is no such date.
void ToDate(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    // Checked before the text is read, since ArgumentText would turn the null into an empty
    // string.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // '05.03.2024' without a format is read by "dd.MM.yyyy" and gives "2024-03-05"; with
    // 'DD.MM.YYYY HH24:MI' the text '05.03.2024 14:30' gives "2024-03-05 14:30:00".
    const QString format =
        QtDateFormat(count > 1 ? ArgumentText(arguments[1]) : QStringLiteral("DD.MM.YYYY"));
    const QDateTime moment = WallDateTimeFromString(ArgumentText(arguments[0]).trimmed(), format);
    // An unreadable date yields null instead of an error, so a comparison with it is not true for
    // any row and the query still runs.
    if (!moment.isValid()) {
        sqlite3_result_null(context);
        return;
    }
    ResultText(context, DateText(moment));
}

// TO_CHAR(x [, format]): a date (the ISO text the tables hold) in the
// Oracle format, "DD.MM.YYYY" without one; anything else as its text.
void ToChar(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    // A null stays null and does not become an empty text.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = ArgumentText(arguments[0]);
    // The form with a time is tried first, then a day alone, which is taken as midnight. These are
    // the two forms DateText writes.
    QDateTime moment = WallDateTimeFromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!moment.isValid())
        moment = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0), Qt::UTC);
    // Only a value SQLite holds as text can count as a date. A number, or a text that is no date,
    // goes back as its plain text and the format is not used.
    if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT || !moment.isValid()) {
        ResultText(context, text);
        return;
    }
    // For '2024-03-05' the format 'MM.YYYY' becomes "MM.yyyy" and the result is "03.2024".
    ResultText(context, moment.toString(QtDateFormat(count > 1 ? ArgumentText(arguments[1])
                                                               : QStringLiteral("DD.MM.YYYY"))));
}

// The day of a date's ISO text; invalid for anything else.
QDate DayOfText(sqlite3_value *value)
{
    // The first ten characters are the day: "2024-03-05 14:30:00" gives 5 March 2024. Trunc,
    // AddMonths and LastDay rely on an invalid day for nulls, numbers and other texts.
    return sqlite3_value_type(value) == SQLITE_TEXT
               ? QDate::fromString(ArgumentText(value).left(10), Qt::ISODate)
               : QDate();
}

// TRUNC(x [, 'MM' | 'YYYY']): a date's day, or the first day of its month or
// year; a number's whole part.
void Trunc(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    // SQLite has no date type, so the stored type decides: a text is handled as a date, and what
    // is neither null nor text as a number.
    switch (sqlite3_value_type(arguments[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_TEXT: {
        const QString unit = count > 1 ? ArgumentText(arguments[1]).toUpper() : QString();
        // For '2024-03-15 10:00:00' the unit 'MM' gives "2024-03-01", 'YYYY' gives "2024-01-01",
        // and no unit gives "2024-03-15".
        QDate day = DayOfText(arguments[0]);
        if (day.isValid() && (unit == u"MM" || unit == u"MONTH"))
            day = QDate(day.year(), day.month(), 1);
        else if (day.isValid() && (unit == u"YYYY" || unit == u"YEAR"))
            day = QDate(day.year(), 1, 1);
        // A text that is no date is not refused: its first ten characters are the result.
        ResultText(context, day.isValid() ? day.toString(Qt::ISODate) : ArgumentText(arguments[0]).left(10));
        return;
    }
    default:
        // Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2.
        sqlite3_result_double(context, std::trunc(sqlite3_value_double(arguments[0])));
    }
}

// ADD_MONTHS(date, n): the date n months on (back for a negative n), its
// time kept; the last day of a shorter month for a day it lacks.
void AddMonths(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const QDate day = DayOfText(arguments[0]);
    // Without a readable date or a count of months the result is null.
    if (!day.isValid() || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = ArgumentText(arguments[0]);
    // Only the day part is moved, and the rest of the text from character 10 is put back behind
    // it: '2024-01-31 08:00:00' and 1 give "2024-02-29 08:00:00". For a day alone that rest is
    // empty.
    ResultText(context, day.addMonths(sqlite3_value_int(arguments[1])).toString(Qt::ISODate) + text.mid(10));
}

// LAST_DAY(date): the last day of the date's month, its time kept.
void LastDay(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const QDate day = DayOfText(arguments[0]);
    if (!day.isValid()) {
        sqlite3_result_null(context);
        return;
    }
    // '2024-02-10 08:00:00' gives "2024-02-29 08:00:00"; as in AddMonths, the text after the tenth
    // character is carried over unchanged.
    ResultText(context, QDate(day.year(), day.month(), day.daysInMonth()).toString(Qt::ISODate)
                            + ArgumentText(arguments[0]).mid(10));
}

// The ISO text of a day or a moment, as the tables hold dates.
bool IsDateText(const QString &text)
{
    // The anchors demand that the whole text has the shape, so a remark that merely begins with a
    // date stays a text. Only the shape is tested; Value does the reading later. The pattern is
    // compiled once.
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}:\\d{2})?$"));
    return date.match(text).hasMatch();
}

// ---- the SQLite copy ---------------------------------------------------------

using TBinds = QHash<QString, QVariant>; // by upper-case name

// What Query learns about a result column before it creates the table's field. Size starts at 1
// and grows in Value to the longest text seen, so a text column of an empty result still has a
// width.
struct TColumn {
    QString Name;
    TFieldType Type = ftWideString;
    int Size = 1;
};

// Owns one SQLite connection and the mutex that serialises its use. Query, Refresh and Archive
// take FLock themselves; the private methods count on it being held and must not take it, as
// std::mutex is not recursive. Failures of the world's own statements are mostly
// std::runtime_error, those of a report's text TServerError.
class TSqlWorld {
public:
    // The caller must hold the folder's lock, because Refresh reads the folder's tables. The
    // functions have to be registered before the view that calls SERVER_NOW is read.
    explicit TSqlWorld(TFixtureFolder &folder) : FFolder(folder)
    {
        // The database lives as long as the connection and leaves no file behind, so each world
        // starts from the fixtures again.
        if (sqlite3_open(":memory:", &FDb) != SQLITE_OK)
            throw std::runtime_error("SQLite did not open");
        // These functions depend on nothing but their arguments, and the flag lets SQLite reuse a
        // result for equal arguments within a statement.
        const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        // The number is the count of arguments, which is why a function with an optional format or
        // unit is registered twice. A call with another count fails when the query is prepared.
        sqlite3_create_function(FDb, "NVL", 2, flags, nullptr, Nvl, nullptr, nullptr);
        sqlite3_create_function(FDb, "TO_DATE", 1, flags, nullptr, ToDate, nullptr, nullptr);
        sqlite3_create_function(FDb, "TO_DATE", 2, flags, nullptr, ToDate, nullptr, nullptr);
        sqlite3_create_function(FDb, "TO_CHAR", 1, flags, nullptr, ToChar, nullptr, nullptr);
        sqlite3_create_function(FDb, "TO_CHAR", 2, flags, nullptr, ToChar, nullptr, nullptr);
        sqlite3_create_function(FDb, "TRUNC", 1, flags, nullptr, Trunc, nullptr, nullptr);
        sqlite3_create_function(FDb, "TRUNC", 2, flags, nullptr, Trunc, nullptr, nullptr);
        sqlite3_create_function(FDb, "ADD_MONTHS", 2, flags, nullptr, AddMonths, nullptr, nullptr);
        sqlite3_create_function(FDb, "LAST_DAY", 1, flags, nullptr, LastDay, nullptr, nullptr);
        // Registered without SQLITE_DETERMINISTIC, as the clock gives another answer from call to
        // call, and with the folder as user data for ServerNow.
        sqlite3_create_function(FDb, "SERVER_NOW", 0, SQLITE_UTF8, &folder, ServerNow, nullptr, nullptr);
        // SYSDATE is a word of Oracle's, not a function: DUAL's column of
        // the moment the statement reads it.
        Execute("create view DUAL as select 'X' as DUMMY, SERVER_NOW() as SYSDATE;"
                "create table REPORTS_ARCHIVE (REPORT_ARCHIVE_ID integer primary key, QB_TEMPLATE_ID real,"
                " REPORT_POSTFIX text, DESCRIPTION text, USER_NAME text, SAVED_AT datetime, REPORT blob)");
        // The first fill: FCopied is still empty, so each table the folder has a version for is
        // copied.
        Refresh(folder);
        // While a report's text is prepared it may only read: no ATTACH
        // (which would make a file), no PRAGMA, nothing that writes.
        sqlite3_set_authorizer(FDb, &TSqlWorld::Authorize, this);
    }
    // sqlite3_close does not close a connection that still has open statements. The methods
    // therefore put each prepared statement under an owner that finalizes it, even when they
    // throw. Copying is forbidden because two objects would close one handle.
    ~TSqlWorld() { sqlite3_close(FDb); }
    TSqlWorld(const TSqlWorld &) = delete;
    TSqlWorld &operator=(const TSqlWorld &) = delete;

    // Runs one statement that only reads, its parameters bound by name;
    // the rows with their columns as Oracle names them (in upper case).
    void Query(const QString &sql, const TBinds &binds, TdxMemData &table)
    {
        // Held until the rows are in the table: the statement, the connection's last error message
        // and FReading are shared state.
        std::lock_guard guard(FLock);
        // SQLite asks the authorizer while it compiles a statement, so the flag needs to be up
        // only around Prepare.
        FReading = true;
        sqlite3_stmt *statement = nullptr;
        try {
            statement = Prepare(sql);
        } catch (...) {
            // Prepare throws for a refused text. If the flag stayed up, the next Refresh or
            // Archive would be denied its own writing statements.
            FReading = false;
            throw;
        }
        FReading = false;
        // From here on the statement is finalized on each way out, including the errors thrown
        // below.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(statement, sqlite3_finalize);
        // A second barrier beside the authorizer: it judges the compiled statement as a whole and
        // not its single actions.
        if (!sqlite3_stmt_readonly(statement))
            DatabaseError(QStringLiteral("ORA-01031: недостаточно привилегий: запрос отчета только читает"));
        Bind(statement, binds);

        const int count = sqlite3_column_count(statement);
        std::vector<TColumn> columns(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            columns[size_t(i)].Name = QString::fromUtf8(sqlite3_column_name(statement, i)).toUpper();
            // An expression has no declared type, so the pointer is null and the column starts as
            // text until its first value decides otherwise.
            columns[size_t(i)].Type = DeclaredType(sqlite3_column_decltype(statement, i));
        }
        // Rows are collected before the table's fields exist, because the type of an expression's
        // column and the width of a text column are known only after reading values.
        std::vector<QVariantList> rows;
        // Marks the expression columns whose type is settled, so that only the first value that is
        // not null decides.
        std::vector<bool> typed(static_cast<size_t>(count), false);
        // A step gives a row, the end, or an error; the error's text is read from the connection
        // while the lock is still held.
        for (int step; (step = sqlite3_step(statement)) != SQLITE_DONE;) {
            if (step != SQLITE_ROW)
                DatabaseError(QString::fromUtf8(sqlite3_errmsg(FDb)));
            QVariantList row;
            for (int i = 0; i < count; ++i) {
                TColumn &column = columns[size_t(i)];
                // In SQLite the type belongs to the value, not to the column. It has to be asked
                // before the value is read as text, since that may convert it.
                const int kind = sqlite3_column_type(statement, i);
                // A column of an expression takes the type of its first
                // value; a date's text is a date, as Oracle's date
                // functions give dates.
                if (!sqlite3_column_decltype(statement, i) && !typed[size_t(i)] && kind != SQLITE_NULL) {
                    // Whole numbers and reals both make a float column, so count(*) arrives as
                    // ftFloat.
                    column.Type = kind == SQLITE_BLOB ? ftBlob : kind != SQLITE_TEXT ? ftFloat : ftWideString;
                    if (kind == SQLITE_TEXT) {
                        const QString text = QString::fromUtf8(
                            reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
                        // The two date shapes differ in length: "2024-03-05" has 10 characters and
                        // gives ftDate, "2024-03-05 14:30:00" has 19 and gives ftDateTime.
                        if (IsDateText(text))
                            column.Type = text.size() > 10 ? ftDateTime : ftDate;
                    }
                    typed[size_t(i)] = true;
                }
                // The column goes along by reference, as Value widens its Size for texts.
                row << Value(statement, i, kind, column);
            }
            rows.push_back(std::move(row));
        }

        // The table may hold an earlier result. It is closed and stripped of its fields before the
        // new ones are made, and opened before records are added.
        table.Close();
        table.DeleteFields();
        for (const TColumn &column : columns)
            table.CreateField(column.Name, column.Type, column.Type == ftWideString ? column.Size : 0);
        table.Open();
        for (const QVariantList &row : rows)
            table.AppendRecord(row);
        // Leaves the cursor on the first row for callers that read from the current record on.
        table.First();
    }

    // Copies each table of the folder whose rows changed since its last
    // copy (the first time: every one), so that a report sees what was
    // saved through the program. The caller holds the folder's lock.
    void Refresh(TFixtureFolder &folder)
    {
        // Taken while the caller already holds the folder's lock. Taking the two in the opposite
        // order elsewhere could deadlock.
        std::lock_guard guard(FLock);
        // Collects the new versions apart from FCopied until the commit, so that a failed round
        // leaves FCopied as it was and the next Refresh tries the same tables again.
        QHash<QString, quint64> copied;
        const QDir tables(folder.Root() + QStringLiteral("/tables"));
        for (const QString &file : tables.entryList({QStringLiteral("*.tsv")}, QDir::Files)) {
            const QString path = QStringLiteral("tables/") + file;
            const quint64 version = folder.Version(path);
            const QString name = QFileInfo(file).completeBaseName().toUpper();
            // FCopied.value gives 0 for a table not copied yet, so the first copy happens as soon
            // as the folder reports a version other than 0.
            if (version == 0 || FCopied.value(name) == version)
                continue;
            // The transaction opens at the first changed table. A round without changes opens
            // none, and several changed tables become visible together.
            if (copied.isEmpty())
                Execute("begin");
            try {
                // The table is dropped and built anew, not updated, so that added, removed or
                // retyped columns are taken over as well as rows.
                Execute(QStringLiteral("drop table if exists \"%1\"").arg(name).toUtf8().constData());
                Copy(name, *folder.Table(path));
            } catch (...) {
                // Undoes the whole round, dropped tables included, and leaves the copy as it was
                // before this call.
                Execute("rollback");
                throw;
            }
            copied.insert(name, version);
        }
        // Nothing was begun in this case, and a commit outside a transaction is an error in
        // SQLite.
        if (copied.isEmpty())
            return;
        Execute("commit");
        FCopied.insert(copied);
    }

    // Adds a report to REPORTS_ARCHIVE, which exists only in this database. The key is left out of
    // the insert, so SQLite assigns it. The insert passes the authorizer because FReading is down.
    void Archive(double templateId, const QString &postfix, const QString &description, const QString &user,
                 const QByteArray &report)
    {
        std::lock_guard guard(FLock);
        sqlite3_stmt *statement =
            Prepare(QStringLiteral("insert into REPORTS_ARCHIVE (QB_TEMPLATE_ID, REPORT_POSTFIX, DESCRIPTION,"
                                   " USER_NAME, SAVED_AT, REPORT) values (?, ?, ?, ?, ?, ?)"));
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(statement, sqlite3_finalize);
        // The texts are bound with SQLITE_STATIC, so SQLite keeps only pointers; this array has to
        // stay unchanged until the step is done.
        const QByteArray texts[] = {postfix.toUtf8(), description.toUtf8(), user.toUtf8(),
                                    DateText(FFolder.Now()).toUtf8()};
        sqlite3_bind_double(statement, 1, templateId);
        // Place 1 is the template and place 6 the report, so texts[0] goes to place 2 and
        // texts[3], the moment of saving, to place 5.
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(statement, i + 2, texts[i].constData(), int(texts[i].size()), SQLITE_STATIC);
        // Bound without a copy too; the caller's bytes outlive the step.
        sqlite3_bind_blob(statement, 6, report.constData(), int(report.size()), SQLITE_STATIC);
        if (sqlite3_step(statement) != SQLITE_DONE)
            DatabaseError(QString::fromUtf8(sqlite3_errmsg(FDb)));
    }

private:
    // The callback SQLite asks for each action of a statement being compiled. The first argument
    // is the world registered with it, and outside a report's Prepare it allows everything.
    static int Authorize(void *world, int action, const char *, const char *, const char *, const char *)
    {
        if (!static_cast<TSqlWorld *>(world)->FReading)
            return SQLITE_OK;
        // A list of what is allowed, with denial as the default, so an action not thought of is
        // refused. SQLITE_DENY makes the preparation fail, which Prepare reports as a wrong query.
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
        }
    }

    // Runs the world's own statements, of which one text may hold several, as the constructor's
    // does. A failure is a plain runtime_error, which Handler turns into an unknown exception for
    // the client.
    void Execute(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before the buffer is given back, as SQLite allocated it and
            // sqlite3_free must release it.
            const QString message = QString::fromUtf8(error);
            sqlite3_free(error);
            throw std::runtime_error(message.toStdString());
        }
    }

    // One statement: a text that holds a second one is refused whole.
    sqlite3_stmt *Prepare(const QString &sql)
    {
        // The caller becomes the owner of the returned statement. The bytes are kept in a variable
        // because the tail pointer set below points into them.
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(FDb, text.constData(), int(text.size()), &statement, &tail) != SQLITE_OK)
            DatabaseError(QStringLiteral("ORA-00900: неверный запрос: ") + QString::fromUtf8(sqlite3_errmsg(FDb)));
        // A blank text or one of mere comments compiles without an error but gives no statement.
        if (!statement)
            DatabaseError(QStringLiteral("ORA-00900: пустой запрос"));
        // The tail is what follows the first statement. "select 1;" leaves nothing and passes, a
        // further lone semicolon is tolerated, while "select 1; select 2" is refused, and so is a
        // comment after the semicolon.
        if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";") {
            // No owner holds the statement yet, so it has to be finalized here before the error is
            // thrown.
            sqlite3_finalize(statement);
            DatabaseError(QStringLiteral("ORA-00933: в запросе отчета одна команда"));
        }
        return statement;
    }

    // Gives each parameter of the statement the value of the same name. Values the statement does
    // not mention are ignored; a parameter without an entry is an error, whereas an entry without
    // a value binds null.
    static void Bind(sqlite3_stmt *statement, const TBinds &binds)
    {
        // SQLite counts parameters from 1.
        for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i) {
            // The name comes with its prefix, which is cut off: ":date_beg" looks up "DATE_BEG". A
            // bare "?" has no name and ends in the error below, since ParameterBinds does not
            // produce an empty name.
            const char *raw = sqlite3_bind_parameter_name(statement, i);
            const QString name = raw ? QString::fromUtf8(raw + 1).toUpper() : QString();
            const auto found = binds.constFind(name);
            if (found == binds.constEnd())
                DatabaseError(QStringLiteral("ORA-01008: не задано значение переменной :%1").arg(name));
            const QVariant &value = *found;
            switch (value.typeId()) {
            case QMetaType::Double:
                sqlite3_bind_double(statement, i, value.toDouble());
                break;
            // Whole numbers and booleans share one way, so true is bound as 1.
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                sqlite3_bind_int64(statement, i, value.toLongLong());
                break;
            // Bound in the text form the tables hold, so that comparing it with a date column
            // compares like with like.
            case QMetaType::QDateTime: {
                const QByteArray text = DateText(value.toDateTime()).toUtf8();
                sqlite3_bind_text(statement, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QString: {
                const QByteArray text = value.toString().toUtf8();
                sqlite3_bind_text(statement, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            // An invalid variant, the mark of a parameter sent without a value, ends here as null.
            default:
                sqlite3_bind_null(statement, i);
            }
        }
    }

    // Reads back the type names that Copy and the archive table declare, so a name changed there
    // must change here. Some types come back wider: a currency column is stored as "real" and
    // returns as ftFloat, a boolean as "integer" and returns as ftInteger.
    static TFieldType DeclaredType(const char *declared)
    {
        const QString type = QString::fromLatin1(declared ? declared : "").toUpper();
        if (type == QLatin1String("DATE"))
            return ftDate;
        if (type == QLatin1String("DATETIME"))
            return ftDateTime;
        if (type == QLatin1String("REAL"))
            return ftFloat;
        if (type == QLatin1String("INTEGER"))
            return ftInteger;
        if (type == QLatin1String("BLOB"))
            return ftBlob;
        return ftWideString;
    }

    // Turns one cell into a variant by the type of the value itself, and only for texts by the
    // column's type. A null of any column gives an invalid variant.
    static QVariant Value(sqlite3_stmt *statement, int i, int kind, TColumn &column)
    {
        if (kind == SQLITE_NULL)
            return {};
        // The bytes are copied, as SQLite's buffer is valid only until the next step.
        if (kind == SQLITE_BLOB)
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, i)),
                              sqlite3_column_bytes(statement, i));
        // Whole numbers are given as doubles too, also for a column declared as integer.
        if (kind != SQLITE_TEXT)
            return sqlite3_column_double(statement, i);
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
        // Reads the form with a time first, then the first ten characters as a day at midnight. A
        // text in a date column that is neither becomes null.
        if (column.Type == ftDate || column.Type == ftDateTime) {
            QDateTime moment = WallDateTimeFromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (!moment.isValid())
                moment = QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime(0, 0), Qt::UTC);
            return moment.isValid() ? QVariant(moment) : QVariant();
        }
        // The width of the field Query will create: the longest text so far, in UTF-16 units.
        column.Size = std::max(column.Size, int(text.size()));
        return text;
    }

    // Creates one table and fills it from the fixture's rows. It runs inside Refresh's transaction
    // with both locks held, after the old table was dropped.
    void Copy(const QString &name, TdxMemData &rows)
    {
        // Grows in step with columns and marks, so that field i is bound at place i + 1.
        std::vector<const TField *> fields;
        QStringList columns, marks;
        for (int i = 0; i < rows.FieldCount(); ++i) {
            const TField &field = rows.Fields(i);
            // The data set's own record id is no column of the fixture and is left out of the
            // copy.
            if (&field == rows.RecIdField())
                continue;
            fields.push_back(&field);
            // Types not listed below are stored as text; the filling loop has the same default.
            QString type = QStringLiteral("text");
            switch (field.DataType()) {
            // SQLite accepts "date" and "datetime" as names without having such types. The ISO
            // texts remain texts in these columns, and the names let DeclaredType find the dates
            // again.
            case ftDate:
                type = QStringLiteral("date");
                break;
            case ftDateTime:
                type = QStringLiteral("datetime");
                break;
            case ftFloat:
            case ftCurrency:
                type = QStringLiteral("real");
                break;
            case ftInteger:
            case ftLargeint:
            case ftBoolean:
                type = QStringLiteral("integer");
                break;
            case ftBlob:
                type = QStringLiteral("blob");
                break;
            default:
                break;
            }
            // Quoting allows column names that are words of SQL.
            columns << QStringLiteral("\"%1\" %2").arg(field.FieldName().toUpper(), type);
            marks << QStringLiteral("?");
        }
        const QString quoted = QStringLiteral("\"%1\"").arg(name.toUpper());
        Execute(QStringLiteral("create table %1 (%2)").arg(quoted, columns.join(u',')).toUtf8().constData());
        // One insert is prepared and used again for each row.
        sqlite3_stmt *statement = Prepare(
            QStringLiteral("insert into %1 values (%2)").arg(quoted, marks.join(u',')));
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(statement, sqlite3_finalize);
        for (int row = 0; row < rows.RecordCount(); ++row) {
            // Resetting makes the statement ready for the next row but keeps its old bindings,
            // which is why each place is bound anew, nulls included.
            sqlite3_reset(statement);
            for (size_t i = 0; i < fields.size(); ++i) {
                const int place = int(i) + 1;
                const QVariant value = rows.RowValue(row, *fields[i]);
                if (rows.RowIsNull(row, *fields[i])) {
                    sqlite3_bind_null(statement, place);
                    continue;
                }
                switch (fields[i]->DataType()) {
                case ftDate:
                    // Written without a time, whatever the variant holds.
                    Text(statement, place, value.toDate().toString(Qt::ISODate));
                    break;
                case ftDateTime:
                    Text(statement, place, DateText(value.toDateTime()));
                    break;
                case ftFloat:
                case ftCurrency:
                    sqlite3_bind_double(statement, place, value.toDouble());
                    break;
                case ftInteger:
                case ftLargeint:
                case ftBoolean:
                    sqlite3_bind_int64(statement, place, value.toLongLong());
                    break;
                case ftBlob: {
                    const QByteArray bytes = value.toByteArray();
                    sqlite3_bind_blob(statement, place, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                    break;
                }
                default:
                    Text(statement, place, value.toString());
                }
            }
            // Leads to the rollback in Refresh, so a half-filled table does not remain.
            if (sqlite3_step(statement) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(FDb));
        }
    }

    // Binds a text with a copy, since the UTF-8 bytes are gone when this returns.
    static void Text(sqlite3_stmt *statement, int place, const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(statement, place, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }

    sqlite3 *FDb = nullptr;
    TFixtureFolder &FFolder;
    // Guards the connection, FReading and FCopied.
    std::mutex FLock;
    bool FReading = false; // a report's text is being prepared
    QHash<QString, quint64> FCopied; // the folder's version of each table copied, by upper-case name
};

// ---- requests ------------------------------------------------------------

// The values of the report parameters a request carries, by name: a
// period's ends also as NAME_BEG and NAME_END.
TBinds ParameterBinds(TPacker &request)
{
    TBinds binds;
    // The parameters are numbered from 0 without a gap; the first missing number ends the list.
    for (int i = 0; request.HasParameter(QStringLiteral("Parameter%1").arg(i)); ++i) {
        const QString key = QStringLiteral("Parameter%1").arg(i);
        // The key's own value is the name, its type and value stand under longer keys:
        // "Parameter0" = "client_id", "Parameter0Type" = 0 and "Parameter0Beg" = 17 bind CLIENT_ID
        // to 17.
        const QString name = request.GetString(key).toUpper();
        const int type = request.GetInteger(key + QStringLiteral("Type"));
        const QString beg = key + QStringLiteral("Beg");
        if (name.isEmpty())
            continue;
        // The parameter is named but has no value. The empty entry makes Bind give null, where a
        // missing one would raise ORA-01008.
        if (!request.HasParameter(beg)) {
            binds.insert(name, QVariant());
            continue;
        }
        switch (type) {
        case 0:
        case 7:
            binds.insert(name, request.GetInteger(beg));
            break;
        case 2:
        case 3:
        case 4:
        case 5: {
            const QDateTime from = DateTimeToQDateTime(request.GetDateTime(beg));
            binds.insert(name, from);
            // Types 4 and 5 are periods. A parameter PERIOD then gives three binds: PERIOD and
            // PERIOD_BEG with the start and PERIOD_END with the end.
            if (type >= 4) {
                binds.insert(name + QStringLiteral("_BEG"), from);
                binds.insert(name + QStringLiteral("_END"),
                             DateTimeToQDateTime(request.GetDateTime(key + QStringLiteral("End"))));
            }
            break;
        }
        case 6:
            binds.insert(name, request.GetString(beg));
            break;
        // Type 1 and numbers not listed above are read as doubles.
        default:
            binds.insert(name, request.GetDouble(beg));
        }
    }
    return binds;
}

// The two flags are part of each operation's answer: GetQueryResult and TestSQL send the same kind
// of packet, but only the first marks it as compressed.
TWireMessage Reply(const QByteArray &body, bool crypted, bool compressed)
{
    TWireMessage reply;
    reply.Body.assign(body.begin(), body.end());
    reply.IsCrypted = crypted;
    reply.IsCompressed = compressed;
    return reply;
}

QByteArray TablePacket(TdxMemData &table)
{
    return TFixtureFolder::TablePacket(table);
}

// One query of a template, filled from the fixture's rows by TemplateSqls or from a file by
// ReadTemplateFile, so that the rest need not know which. MasterId 0 means no master. The link
// fields are kept in upper case because Query names its columns so.
struct TTemplateSql {
    double SqlId = 0;
    double Order = 0;
    bool Script = false;
    QString Name;
    double MasterId = 0;
    QString LinkField, MasterLinkField;
    QString Text;
};

// A template kept whole in its file (the designer's template in the single-
// file form), as the program's own data sets read it back.
struct TTemplateFile {
    QString Name;
    std::vector<TTemplateSql> Sqls;
    QStringList Parameters; // upper-case names
    QByteArray Workbook, FastReport;
};

// The data set of a table stream the program wrote.
std::unique_ptr<TdxMemData> StreamTable(const QByteArray &bytes)
{
    // The bytes are read twice: first for the fields, which the new data set lacks, then for the
    // rows.
    auto table = std::make_unique<TdxMemData>();
    table->CreateFieldsFromStream(QByteArrayView(bytes));
    table->LoadFromStream(QByteArrayView(bytes));
    table->First();
    return table;
}

// The template row of the file with its data sets and parameters; a file
// that is no template is refused in words.
TTemplateFile ReadTemplateFile(double templateId, const QByteArray &body)
{
    // The file is a table with one row read, some of whose fields are table streams themselves.
    // Errors from reading either level end in the same refusal.
    try {
        const auto kept = StreamTable(body);
        if (kept->IsEmpty())
            throw std::runtime_error("в файле нет строки шаблона");
        // A field the file lacks gives empty bytes, so an older or smaller file fails only where
        // the content is indispensable.
        const auto bytes = [&kept](const char16_t *name) {
            const TField *field = kept->FindField(name);
            return field ? field->AsBytes() : QByteArray();
        };
        TTemplateFile file;
        if (const TField *name = kept->FindField(u"TemplateName"))
            file.Name = name->AsString();
        file.Workbook = bytes(u"XLSTemplate");
        file.FastReport = bytes(u"FRTemplate");
        const QByteArray sqlStream = bytes(u"TemplateSQLs");
        // The queries are required, whereas the parameters further down may be absent.
        if (sqlStream.isEmpty())
            throw std::runtime_error("в файле нет запросов шаблона");
        const auto sqls = StreamTable(sqlStream);
        const auto text = [](TdxMemData &rows, const char16_t *name) {
            const TField *field = rows.FindField(name);
            return field ? field->AsString() : QString();
        };
        const auto number = [](TdxMemData &rows, const char16_t *name) {
            const TField *field = rows.FindField(name);
            return field && !field->IsNull() ? field->AsFloat() : 0.0;
        };
        for (; !sqls->Eof(); sqls->Next()) {
            TTemplateSql sql;
            sql.SqlId = number(*sqls, u"SQL_ID");
            // The file has no order of its own here: the record's place is the order.
            sql.Order = sqls->RecNo();
            // "0" a query, "1" a script, as the designer's list of kinds.
            sql.Script = text(*sqls, u"SQL_Type").trimmed() == u"1";
            sql.Name = text(*sqls, u"SQL_Name");
            sql.MasterId = number(*sqls, u"Master_ID");
            sql.LinkField = text(*sqls, u"Link_Field_Name").toUpper();
            sql.MasterLinkField = text(*sqls, u"Master_Link_Field_Name").toUpper();
            if (const TField *field = sqls->FindField(u"SQL"))
                sql.Text = DecodeUtf8IfValid(field->AsBytes());
            file.Sqls.push_back(std::move(sql));
        }
        if (const QByteArray parameterStream = bytes(u"TemplateParameters"); !parameterStream.isEmpty()) {
            const auto parameters = StreamTable(parameterStream);
            for (; !parameters->Eof(); parameters->Next())
                if (const QString name = text(*parameters, u"Parameter_Name").trimmed().toUpper();
                    !name.isEmpty())
                    file.Parameters << name;
        }
        return file;
    } catch (const TServerError &) {
        // Already worded for the client, so it is passed on without a second wrapping.
        throw;
    } catch (const std::exception &error) {
        Refuse(QStringLiteral("Файл шаблона %1 не прочитан: %2")
                   .arg(templateId)
                   .arg(QString::fromUtf8(error.what())));
    }
}

// The values a file template's queries see: those of its own parameters (a
// period's ends among them), as a server binds a template's parameters.
TBinds FileBinds(const TTemplateFile &file, const TBinds &binds)
{
    // If the file declares only PERIOD, then PERIOD, PERIOD_BEG and PERIOD_END pass and a
    // CLIENT_ID sent along is dropped. A query that still asks for :CLIENT_ID fails in Bind.
    TBinds own;
    for (auto it = binds.constBegin(); it != binds.constEnd(); ++it)
        for (const QString &name : file.Parameters)
            if (it.key() == name || it.key() == name + QStringLiteral("_BEG")
                || it.key() == name + QStringLiteral("_END"))
                own.insert(it.key(), it.value());
    return own;
}

// The state behind the handlers. The methods that read the folder take its lock themselves, so
// they are called without it, and they give it up before a query runs.
struct TReportWorld {
    // Declared before Sql and so destroyed after it, as the SQL world keeps a reference to the
    // folder.
    std::shared_ptr<TFixtureFolder> Folder;
    std::unique_ptr<TSqlWorld> Sql;

    // The template's file when the template is kept in it: its row is not
    // in the row format and the client kept a file for it. Not under the
    // folder's lock, which the file's keeper must not wait behind.
    std::optional<TTemplateFile> KeptFile(double templateId)
    {
        {
            std::lock_guard guard(Folder->Lock);
            TdxMemData *rows = Folder->Table(QStringLiteral("tables/QB_TEMPLATES.tsv"));
            // Version "2" marks the row format. A missing table or column does not decide the
            // matter, and the file is asked for then.
            if (rows && rows->FindField(u"Template_Version")
                && rows->Lookup(QStringLiteral("QB_TEMPLATE_ID"), templateId,
                                QStringLiteral("Template_Version"))
                           .toString()
                           .trimmed()
                       == u"2")
                return std::nullopt;
        }
        // The lock is released by now. Without a keeper, or with an empty body, the template
        // counts as one kept in rows.
        const QByteArray body = Folder->TemplateBody ? Folder->TemplateBody(templateId) : QByteArray();
        if (body.isEmpty())
            return std::nullopt;
        return ReadTemplateFile(templateId, body);
    }

    // Runs a query of a template's file, or refuses in words naming it: the
    // server runs one statement that only reads, over the world's tables.
    void QueryOfFile(double templateId, const TTemplateFile &file, const TTemplateSql &sql,
                     const TBinds &binds, TdxMemData &table)
    {
        // Gives the reasons below one sentence, with the query's name and the template's number.
        const auto refuse = [&](const QString &why) {
            Refuse(QStringLiteral("Запрос «%1» шаблона %2 не выполнен: %3")
                       .arg(sql.Name)
                       .arg(templateId)
                       .arg(why));
        };
        // A file's script refuses the report, unlike a script among the rows, which Generate
        // passes over.
        if (sql.Script)
            refuse(QStringLiteral("скрипты шаблона сервер отчетов не выполняет"));
        if (sql.Text.trimmed().isEmpty())
            refuse(QStringLiteral("текст запроса пуст"));
        try {
            // The binds are narrowed to the file's own parameters here, so callers pass what the
            // request brought.
            Sql->Query(sql.Text, FileBinds(file, binds), table);
        } catch (const TServerError &error) {
            refuse(QString::fromStdString(error.Message));
        } catch (const std::exception &error) {
            refuse(QString::fromUtf8(error.what()));
        }
    }

    // Under the folder's lock: the template's SQL data sets in their order.
    std::vector<TTemplateSql> TemplateSqls(double templateId)
    {
        // The result is a copy, so the lock can be released before the queries run.
        std::lock_guard guard(Folder->Lock);
        std::vector<TTemplateSql> sqls;
        TdxMemData *rows = Folder->Table(QStringLiteral("tables/QB_TEMPLATE_SQLS.tsv"));
        TdxMemData *bodies = Folder->Table(QStringLiteral("blobs/QB_TEMPLATE_SQLS.tsv"));
        if (!rows)
            return sqls;
        // A missing column and a null both read as 0, which for MASTER_SQL_ID means no master.
        const auto number = [rows](int row, const char16_t *name) {
            const TField *field = rows->FindField(name);
            return field && !rows->RowIsNull(row, *field) ? rows->RowValue(row, *field).toDouble() : 0.0;
        };
        const auto text = [rows](int row, const char16_t *name) {
            const TField *field = rows->FindField(name);
            return field ? rows->RowText(row, *field) : QString();
        };
        for (int row = 0; row < rows->RecordCount(); ++row) {
            if (number(row, u"QB_TEMPLATE_ID") != templateId)
                continue;
            TTemplateSql sql;
            sql.SqlId = number(row, u"SQL_ID");
            sql.Order = number(row, u"SQL_ORDER");
            // In the rows a script has type 2; in a template's file it is marked "1".
            sql.Script = number(row, u"SQL_TYPE_ID") == 2;
            sql.Name = text(row, u"SQL_NAME");
            sql.MasterId = number(row, u"MASTER_SQL_ID");
            sql.LinkField = text(row, u"LINK_FIELD_NAME").toUpper();
            sql.MasterLinkField = text(row, u"MASTER_LINK_FIELD_NAME").toUpper();
            // The key that joins a query to its text. A stored body wins even when it is empty;
            // otherwise the text is taken from the bodies' row whose field at index 1 equals the
            // key.
            const double key = number(row, u"QB_TEMPLATE_SQL_ID");
            // A text the program stored (the designer's save, an import)
            // before the world's own.
            if (const QByteArray *body =
                    Folder->StoredBlob(QStringLiteral("QB_TEMPLATE_SQLS"), key, QStringLiteral("BODY")))
                sql.Text = QString::fromUtf8(*body);
            else if (bodies && bodies->FindField(u"BODY"))
                for (int b = 0; b < bodies->RecordCount(); ++b)
                    if (bodies->RowValue(b, bodies->Fields(1)).toDouble() == key)
                        sql.Text = bodies->RowText(b, bodies->FieldByName(u"BODY"));
            sqls.push_back(std::move(sql));
        }
        // A stable sort leaves queries with equal order numbers in the order of the table.
        std::stable_sort(sqls.begin(), sqls.end(),
                         [](const TTemplateSql &a, const TTemplateSql &b) { return a.Order < b.Order; });
        return sqls;
    }

    // Empty when the table is missing; Generate then falls back on the name in the template's
    // file.
    QString TemplateName(double templateId)
    {
        std::lock_guard guard(Folder->Lock);
        TdxMemData *rows = Folder->Table(QStringLiteral("tables/QB_TEMPLATES.tsv"));
        return rows ? rows->Lookup(QStringLiteral("QB_TEMPLATE_ID"), templateId, QStringLiteral("TEMPLATE_NAME"))
                          .toString()
                    : QString();
    }

    // The SQLite copy with what was saved since the last report.
    void Refresh()
    {
        // The folder's lock has to be held for TSqlWorld::Refresh, which takes the database's lock
        // after it.
        std::lock_guard guard(Folder->Lock);
        Sql->Refresh(*Folder);
    }

    // Empty when no session lookup is installed, and Handler then refuses the request.
    QString SessionUser(const TRequest &request)
    {
        return Folder->SessionUser ? Folder->SessionUser(request.Session) : QString();
    }

    // Whether one of the session user's roles may run the template, as her
    // roles and the template's stand now: a user the program made included.
    bool MayRun(const TRequest &request, double templateId)
    {
        // Asked before the folder's lock is taken. Without a lookup the user is 0 and has no
        // right.
        const double userId = Folder->SessionUserID ? Folder->SessionUserID(request.Session) : 0;
        if (userId <= 0)
            return false;
        std::lock_guard guard(Folder->Lock);
        TdxMemData *userRoles = Folder->Table(QStringLiteral("tables/USERS_ROLES.tsv"));
        TdxMemData *templateRoles = Folder->Table(QStringLiteral("tables/TEMPLATES_ROLES.tsv"));
        // A missing table means no right, not a right for everybody.
        if (!userRoles || !templateRoles)
            return false;
        const TField &roleUser = userRoles->FieldByName(u"USER_ID");
        const TField &userRole = userRoles->FieldByName(u"ROLE_ID");
        const TField &roleTemplate = templateRoles->FieldByName(u"QB_TEMPLATE_ID");
        const TField &templateRole = templateRoles->FieldByName(u"ROLE_ID");
        // Looks for one role on both sides: a user with roles 1 and 3 may run a template that
        // lists role 3. The first match ends the search.
        for (int row = 0; row < userRoles->RecordCount(); ++row) {
            if (userRoles->RowValue(row, roleUser).toDouble() != userId)
                continue;
            const double role = userRoles->RowValue(row, userRole).toDouble();
            for (int t = 0; t < templateRoles->RecordCount(); ++t)
                if (templateRoles->RowValue(t, roleTemplate).toDouble() == templateId
                    && templateRoles->RowValue(t, templateRole).toDouble() == role)
                    return true;
        }
        return false;
    }

    // A template's layout of the kind ("xls", "fr3"): the one the program
    // stored for the template's export format when it is of that kind (an
    // imported template has no other), else the world's.
    QByteArray Layout(double templateId, const char *suffix)
    {
        {
            std::lock_guard guard(Folder->Lock);
            TdxMemData *rows = Folder->Table(QStringLiteral("tables/QB_TEMPLATES.tsv"));
            const int format = rows ? rows->Lookup(QStringLiteral("QB_TEMPLATE_ID"), templateId,
                                                   QStringLiteral("TEMPLATE_TYPE_ID"))
                                          .toInt()
                                    : 0;
            // Formats 1 and 3 keep a workbook, 2 and 5 an fr3 layout. Others give an empty kind,
            // which matches neither suffix, so the stored body is not used for them.
            const char *kind = format == 1 || format == 3 ? "xls" : format == 2 || format == 5 ? "fr3" : "";
            const QByteArray *stored = Folder->StoredBlob(QStringLiteral("QB_TEMPLATES"), templateId,
                                                          QStringLiteral("TEMPLATE_BODY"));
            // Copied while the lock is still held, because the pointer leads into the folder's own
            // data.
            if (stored && !stored->isEmpty() && qstrcmp(kind, suffix) == 0)
                return *stored;
        }
        // Template 12 has its workbook in "qubrix/layouts/12.xls". The fixed format without
        // decimals keeps a large number from being written with an exponent.
        QFile file(QStringLiteral("%1/qubrix/layouts/%2.%3")
                       .arg(Folder->Root())
                       .arg(templateId, 0, 'f', 0)
                       .arg(QLatin1String(suffix)));
        // A layout that cannot be opened gives empty bytes, which Generate refuses in words.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Makes a report: checks the right and the format, finds the layout, runs the template's
    // queries into data sets, links details to their masters, and lets the workbook or the fr3
    // engine fill the layout. The order lets cheap refusals come before any query.
    QByteArray Generate(const TRequest &request, TPacker &in)
    {
        const double templateId = in.GetDouble(QStringLiteral("TemplateID"));
        if (!MayRun(request, templateId))
            Refuse(QStringLiteral("Нет прав на запуск отчета %1").arg(templateId));
        // toInt gives 0 for a text that is no number, and 0 is a valid format, so success has to
        // be asked for separately.
        bool known = false;
        const int format = in.GetString(QStringLiteral("ReportExportFormat")).toInt(&known);
        // Formats 0, 1 and 3 are answered with a workbook, format 2 with a PDF; others are
        // refused.
        const bool workbook = format == 0 || format == 1 || format == 3;
        if (!known || (!workbook && format != 2))
            Refuse(QStringLiteral("Формат отчета %1 не поддерживается сервером")
                       .arg(in.GetString(QStringLiteral("ReportExportFormat"))));
        const std::optional<TTemplateFile> kept = KeptFile(templateId);
        // A template kept in a file uses its own layout only; a kind the file lacks is refused and
        // not looked for in the fixtures.
        const QByteArray layout = kept ? (workbook ? kept->Workbook : kept->FastReport)
                                       : Layout(templateId, workbook ? "xls" : "fr3");
        if (layout.isEmpty())
            Refuse(QStringLiteral("У шаблона %1 нет макета для формата %2").arg(templateId).arg(format));

        const TBinds binds = ParameterBinds(in);
        Refresh();
        // The data sets and links created below are handed to this holder, and it also serves the
        // workbook report as its data module, so it must live until the output is made.
        TComponent holder;
        holder.SetName(QStringLiteral("ReportData"));
        // Keyed by the query's id, by which a detail names its master.
        std::map<double, TfrxDBDataset *> sets;
        // The links wait until the data sets exist, as a detail may come before its master. They
        // point into sqls, which must not change in the meantime.
        std::vector<std::pair<TfrxDBDataset *, const TTemplateSql *>> links;
        const std::vector<TTemplateSql> sqls = kept ? kept->Sqls : TemplateSqls(templateId);
        if (kept && sqls.empty())
            Refuse(QStringLiteral("В шаблоне %1 нет запросов").arg(templateId));
        for (const TTemplateSql &sql : sqls) {
            // Scripts and empty texts among the rows are passed over. For a file they go on to
            // QueryOfFile, which refuses them.
            if (!kept && (sql.Script || sql.Text.trimmed().isEmpty()))
                continue;
            auto *rows = new TdxMemData(&holder);
            rows->SetName(sql.Name);
            if (kept)
                QueryOfFile(templateId, *kept, sql, binds, *rows);
            else
                Sql->Query(sql.Text, binds, *rows);
            auto *set = new TfrxDBDataset(&holder);
            set->SetName(QStringLiteral("frx") + sql.Name);
            set->SetUserName(sql.Name);
            set->SetDataSet(rows);
            sets[sql.SqlId] = set;
            if (sql.MasterId > 0)
                links.emplace_back(set, &sql);
        }
        // A master that is not among the data sets, such as a script passed over, leaves the
        // detail without a link, and it then shows its full rows.
        for (const auto &[set, sql] : links)
            if (const auto master = sets.find(sql->MasterId); master != sets.end()) {
                // The master's field comes first, then the detail's.
                set->SetMasterLink(master->second, sql->MasterLinkField, sql->LinkField);
                // A workbook's bands follow the data sets' own master-detail
                // links: a detail shows the rows of its master's current row.
                if (workbook) {
                    auto *source = new TDataSource(&holder);
                    source->SetDataSet(master->second->DataSet());
                    set->DataSet()->SetMasterSource(source);
                    set->DataSet()->SetMasterFields(sql->MasterLinkField);
                    set->DataSet()->SetDetailFields(sql->LinkField);
                }
            }

        // The folder and its files vanish when this method returns, so the result is read into
        // memory before that.
        QTemporaryDir work;
        if (!work.isValid())
            Refuse(QStringLiteral("Нет временной папки для отчета"));
        const QString layoutFile = work.filePath(workbook ? QStringLiteral("layout.xls") : QStringLiteral("layout.fr3"));
        QFile file(layoutFile);
        // A short write counts as a failure too, since half a layout could still open.
        if (!file.open(QIODevice::WriteOnly) || file.write(layout) != layout.size())
            Refuse(QStringLiteral("Макет отчета не записан"));
        // Flushes the layout to disk before the engines open it by name.
        file.close();
        // A template whose layout names no data (the editor's empty one, never
        // designed) would make an empty file: it is refused in words instead.
        const QString name =
            TemplateName(templateId).isEmpty() && kept ? kept->Name : TemplateName(templateId);
        // Shared by both kinds of layout, each of which has its own test for being empty.
        const auto undesigned = [&] {
            Refuse(QStringLiteral("В макете шаблона «%1» нет ни одного поля данных: отчет был бы пустым. "
                                  "Задайте макет в редакторе шаблона.")
                       .arg(name));
        };
        if (workbook) {
            const TXlsxPackage package(XlsxLayoutFile(layoutFile));
            if (std::none_of(package.Parts().begin(), package.Parts().end(),
                             [](const TXlsxPackage::TPart &part) {
                                 // A data tag starts with "<#", which inside XML text is written
                                 // with an escaped bracket; both spellings are accepted in any
                                 // part of the package.
                                 return part.Data.contains("&lt;#") || part.Data.contains("<#");
                             }))
                undesigned();
        }
        if (workbook) {
            TXLSAdapter adapter;
            TFlexCelReport report;
            report.Adapter = &adapter;
            report.DataModule = &holder;
            report.Template = layoutFile;
            const QString output = work.filePath(QStringLiteral("report.xlsx"));
            report.Run(output);
            QFile made(output);
            if (!made.open(QIODevice::ReadOnly))
                Refuse(QStringLiteral("Книга отчета не создана"));
            // Read as a whole before the temporary folder is removed.
            return made.readAll();
        }
        TfrxReport report(&holder);
        report.LoadFromFile(layoutFile);
        // Also true for a layout without pages, which is refused in the same way.
        if (std::all_of(report.Layout().Pages.begin(), report.Layout().Pages.end(),
                        [](const TfrxPage &page) { return page.Bands.empty(); }))
            undesigned();
        // The report has to know the data sets before it is prepared.
        for (const auto &entry : sets)
            report.AddDataSet(entry.second);
        report.PrepareReport();
        // A field the data does not give refuses the PDF as it refuses the
        // workbook, in the same words, instead of printing the expression.
        if (!report.MissingFields().isEmpty()) {
            // The entry is the data set and the field with a dot between: "ORDERS.PRICE" is
            // reported as field PRICE of data set ORDERS. Only the first missing field is named.
            const QString missing = report.MissingFields().first();
            throw std::runtime_error(QStringLiteral("Поле %1 набора данных %2 не найдено")
                                         .arg(missing.section(u'.', 1), missing.section(u'.', 0, 0))
                                         .toStdString());
        }
        return ReportPdfBytes(report.PreparedPages(), name);
    }

    // A reference book of report parameters ("qubrix/directories.tsv") as
    // its table holds it now: the columns of "qubrix/directory_<NAME>.tsv"
    // (with their captions), filled from the rows of "tables/<NAME>.tsv",
    // so that a client saved through the program can be chosen at once.
    QByteArray Directory(const QString &name)
    {
        // Held to the end, as the tables read below belong to the folder.
        std::lock_guard guard(Folder->Lock);
        TdxMemData *books = Folder->Table(QStringLiteral("qubrix/directories.tsv"));
        // Stays -1 when the list is missing or has no such name; the loop stops at the first
        // match.
        int book = -1;
        for (int row = 0; books && row < books->RecordCount() && book < 0; ++row)
            if (books->RowText(row, books->FieldByName(u"DIRECTORY_NAME")).compare(name, Qt::CaseInsensitive)
                == 0)
                book = row;
        if (book < 0)
            Refuse(QStringLiteral("Нет справочника %1").arg(name));
        // The spelling of the list, not of the request, builds the file names. If the list has
        // "Clients", a request for "clients" reads "qubrix/directory_Clients.tsv" and
        // "tables/CLIENTS.tsv".
        const QString own = books->RowText(book, books->FieldByName(u"DIRECTORY_NAME"));
        TdxMemData *columns = Folder->Table(QStringLiteral("qubrix/directory_%1.tsv").arg(own));
        TdxMemData *rows = Folder->Table(QStringLiteral("tables/%1.tsv").arg(own.toUpper()));
        if (!columns)
            Refuse(QStringLiteral("Нет справочника %1").arg(name));
        TdxMemData answer;
        answer.CreateFieldsFromDataSet(*columns);
        answer.Open();
        if (rows) {
            for (int row = 0; row < rows->RecordCount(); ++row) {
                answer.Append();
                // Field 0 is left alone. Columns are matched by name, and one that the table lacks
                // or holds as null is not set.
                for (int i = 1; i < answer.FieldCount(); ++i)
                    if (const TField *from = rows->FindField(answer.Fields(i).FieldName());
                        from && !rows->RowIsNull(row, *from))
                        answer.Fields(i).SetValue(rows->RowValue(row, *from));
                answer.Post();
            }
        } else {
            // Without a table of that name the fixture's own rows are the answer.
            answer.LoadFromDataSet(*columns);
        }
        answer.First();
        QByteArray packet;
        TPacker out(&packet);
        out.AutoUpdate = false;
        out.AddString(QStringLiteral("PrimaryKeyColumn"),
                      books->RowText(book, books->FieldByName(u"PRIMARY_KEY_COLUMN")));
        MemoryDataToPacket(answer, nullptr, &out, QString(), false, 0);
        return *out.GetPacket();
    }

    // The stored SQL of a template's data set, or the text the request brings.
    void Query(TPacker &in, TdxMemData &table)
    {
        const TBinds binds = ParameterBinds(in);
        Refresh();
        // A text in the request goes before the template's numbers, and it sees the full set of
        // parameters.
        if (in.HasParameter(QStringLiteral("SQL")))
            return Sql->Query(in.GetString(QStringLiteral("SQL")), binds, table);
        const double templateId = in.GetDouble(QStringLiteral("TemplateId"));
        const double sqlId = in.GetDouble(QStringLiteral("SQL_ID"));
        // A template kept in a file is searched only there. Its queries run through QueryOfFile
        // with narrowed parameters, those from the rows get what the request brought.
        if (const std::optional<TTemplateFile> file = KeptFile(templateId)) {
            for (const TTemplateSql &sql : file->Sqls)
                if (sql.SqlId == sqlId)
                    return QueryOfFile(templateId, *file, sql, binds, table);
        } else {
            for (const TTemplateSql &sql : TemplateSqls(templateId))
                if (sql.SqlId == sqlId)
                    return Sql->Query(sql.Text, binds, table);
        }
        // Reached when neither search found the query's id.
        DatabaseError(QStringLiteral("Запрос %1 шаблона %2 не найден").arg(sqlId).arg(templateId));
    }
};

// Wraps an operation's answer for the server: refuses a session without a user, unpacks the
// request, and gives errors a form the client can read. The world is captured as a shared pointer
// and so lives as long as a handler does.
THandler Handler(std::shared_ptr<TReportWorld> world,
                 std::function<TWireMessage(TReportWorld &, const TRequest &, TPacker &)> answer)
{
    return [world, answer = std::move(answer)](const TCallContext &, const TRequest &request) {
        // Reports are the world's rows: only a session that logged on reads them.
        if (world->SessionUser(request).isEmpty())
            Refuse(QStringLiteral("Сеанс не открыт"));
        // The request is constant while TPacker takes a changeable packet, so it works on a copy.
        QByteArray packet = request.Packet;
        try {
            TPacker in(&packet);
            return answer(*world, request, in);
        } catch (const TServerError &) {
            throw;
        } catch (const std::exception &error) {
            // Turns other exceptions, such as a failed copy into SQLite or a missing field of a
            // report, into a server error with their own text.
            throw TServerError{"", "UnknownException", 0, error.what(), 0};
        }
    };
}

} // namespace

// Tells whether the fixtures root asks for this world, by the marker file alone.
bool WantsReportWorld(const QString &folder)
{
    return QFileInfo::exists(folder + u'/' + Marker);
}

// Builds the world and hands the operations to the server. The folder is shared, so data saved
// through other users of it reaches the reports at their next refresh.
void InstallReportWorld(TAppServer &server, std::shared_ptr<TFixtureFolder> folder)
{
    auto world = std::make_shared<TReportWorld>();
    world->Folder = folder;
    {
        // The constructor makes the first copy of the tables and needs this lock. It is released
        // before the handlers are set.
        std::lock_guard guard(folder->Lock);
        world->Sql = std::make_unique<TSqlWorld>(*folder);
    }
    // Captures by reference, which holds because it is called only inside this function; the
    // handlers themselves keep the shared pointer.
    const auto on = [&](const char *operation,
                        std::function<TWireMessage(TReportWorld &, const TRequest &, TPacker &)> answer) {
        server.SetHandler("QubrixIce", operation, Handler(world, std::move(answer)));
    };
    on("GetQueryResult", [](TReportWorld &w, const TRequest &, TPacker &in) {
        // A script answers with nothing the client reads.
        if (in.GetInteger(QStringLiteral("IsScript")) == 1)
            return Reply(QByteArray(), true, true);
        TdxMemData table;
        w.Query(in, table);
        return Reply(TablePacket(table), true, true);
    });
    on("TestSQL", [](TReportWorld &w, const TRequest &, TPacker &in) {
        // Runs the query in full like GetQueryResult, so a faulty text shows its error here;
        // IsScript is not looked at.
        TdxMemData table;
        w.Query(in, table);
        return Reply(TablePacket(table), true, false);
    });
    on("GenerateReport", [](TReportWorld &w, const TRequest &request, TPacker &in) {
        return Reply(w.Generate(request, in), true, true);
    });
    on("GetDirectory", [](TReportWorld &w, const TRequest &, TPacker &in) {
        return Reply(w.Directory(in.GetString(QStringLiteral("Directory"))), true, true);
    });
    on("CheckUserRoleRight", [](TReportWorld &w, const TRequest &request, TPacker &in) {
        QByteArray packet;
        TPacker out(&packet);
        // Answers with 1 or 0 by the same MayRun that Generate uses, so the two agree for the same
        // roles.
        out.AddInteger(QStringLiteral("HasRight"),
                       w.MayRun(request, in.GetDouble(QStringLiteral("QB_Template_ID"))) ? 1 : 0);
        return Reply(*out.GetPacket(), true, false);
    });
    on("SaveReportToArchive", [](TReportWorld &w, const TRequest &request, TPacker &in) {
        // The user's name is taken from the session, not from the request. The reply is an empty
        // body.
        w.Sql->Archive(in.GetDouble(QStringLiteral("QB_Template_ID")), in.GetString(QStringLiteral("Report_Postfix")),
                       in.GetString(QStringLiteral("Description")), w.SessionUser(request),
                       in.GetBlob(QStringLiteral("Report")));
        return Reply(QByteArray(), false, false);
    });
}

} // namespace vorn::test

#include "ClientStoreDirectories.h"

#include "DataFolder.h"
#include "LangResourceContainer.h"
#include "LoadingProgress.h"
#include "Log.h"
#include "MemData.h"
#include "OwnerTables.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ServerTextColumns.h"
#include "StringUtils.h"
#include "UiPort.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <map>
#include <mutex>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

std::mutex HookLock;
TClientStoreDirectories::TDescriptionLoadProc DescriptionLoadProc;
TClientStoreDirectories::TServerTitleProc ServerTitleProc;

const QString ListFileName = QStringLiteral("_dirDIRECTORIES.md");

// The tables of the description reply, in the order the server sends them.
const char *const DescriptionTables[] = {
    "mddirTABLES",
    "mddirTABLES_FIELDS",
    "mddirTABLES_REFERENCES",
    "mdRECORD_PREVIEW_FIELDS",
    "mdHISTORY_TABLES",
    "mdINPUT_CHECKING_FIELDS",
    "mdCONTEXT_INDEXES",
    "mdDYNAMIC_LINKS_TABLES",
    "mdSYSTEM_TRIGGERS_PARAMETERS",
    "mddirTABLES_FIELDS_GROUPS",
};

// Books the description itself holds, or that the logon loads: never cached.
bool IsSkippedTable(const QString &tableName)
{
    static const QSet<QString> names = {QStringLiteral("TABLES"), QStringLiteral("TABLES_FIELDS"),
                                        QStringLiteral("TABLES_REFERENCES"), QStringLiteral("DIRECTORIES"),
                                        QStringLiteral("SYSTEM_DELIMITER")};
    return names.contains(tableName);
}

// Books held in memory only (objects of class 3 and what IsSkippedTable
// names): never read from or written to the cache.
bool IsUncachedBook(int objectClass, const QString &tableName)
{
    return objectClass == 3 || IsSkippedTable(tableName);
}

// The menu is fetched at every start, however current its file.
bool IsAlwaysFetched(const QString &tableName)
{
    return tableName == u"MAIN_MENU_ITEMS";
}

TStoreOperation Operation(const char *name)
{
    TStoreOperation operation;
    operation.TimingName =
        QStringLiteral("TClientStoreDirectories::") + QLatin1String(name) + QStringLiteral(": ");
    return operation;
}

// A whole file into buffer, whose room is kept from file to file so that a
// start reading many books does not take and free memory for each; false
// when the file is not there and missing is allowed. One open, one size and
// one read: for files of the cache's sizes a QFile cost about as much again
// as the read itself.
bool ReadFileInto(const QString &path, QByteArray &buffer, bool *missing = nullptr)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (missing && error == ENOENT) {
            *missing = true;
            buffer.resize(0);
            return false;
        }
        DatabaseError(QStringLiteral("Не удается открыть файл \"%1\". %2").arg(path, qt_error_string(error)));
    }
    const auto fail = [&](int error) {
        ::close(fd);
        DatabaseError(
            QStringLiteral("Не удается прочитать файл \"%1\". %2").arg(path, qt_error_string(error)));
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        fail(errno);
    if (!S_ISREG(status.st_mode))
        fail(EISDIR);
    const auto size = qsizetype(status.st_size);
    if (buffer.capacity() < size)
        buffer = QByteArray(size, Qt::Uninitialized); // its old bytes need no copying
    else
        buffer.resize(size);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer.data() + done, size_t(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(errno);
        if (got == 0) // shorter than it was a moment ago
            break;
        done += got;
    }
    ::close(fd);
    buffer.resize(done);
    return true;
}

QByteArray ReadWholeFile(const QString &path, bool *missing = nullptr)
{
    QByteArray bytes;
    ReadFileInto(path, bytes, missing);
    return bytes;
}

// The rows of the description's fields (mddirTABLES_FIELDS) by table and
// field name in capitals, the first row of each, made once for a whole load and only for
// the listed books' tables: looking each field up in the table again was
// quadratic in the size of the description, and indexing every field of a
// large description cost more than the books it served.
class TFieldRows {
public:
    TFieldRows(const TdxMemData &fields, const QSet<double> &tableIds)
    {
        const TField &table = fields.FieldByName(u"Table_ID");
        const TField &name = fields.FieldByName(u"Field_Name");
        FRows.reserve(tableIds.size());
        for (int row = 0; row < fields.RecordCount(); ++row) {
            if (fields.RowIsNull(row, table) || fields.RowIsNull(row, name))
                continue;
            const double id = fields.RowFloat(row, table);
            if (!tableIds.contains(id))
                continue;
            QHash<QString, int> &rows = FRows[id];
            // The database knows a name in any case: a book's "Role" is the
            // description's "ROLE".
            const QString fieldName = fields.RowValue(row, name).toString().trimmed().toUpper();
            if (!rows.contains(fieldName))
                rows.insert(fieldName, row);
        }
    }
    // The rows of one table's fields by name; null when none is described.
    const QHash<QString, int> *Table(double tableId) const
    {
        const auto table = FRows.constFind(tableId);
        return table == FRows.cend() ? nullptr : &*table;
    }

private:
    QHash<double, QHash<QString, int>> FRows;
};

// Captions, visibility and widths of a book's fields from the description.
void SetFieldCaptions(TdxMemData &target, const TdxMemData &fields, const TFieldRows &rows, double tableId)
{
    const TField &caption = fields.FieldByName(u"Field_Caption");
    const TField &visible = fields.FieldByName(u"Visible_Bool");
    const TField &tableIdField = fields.FieldByName(u"Table_ID_Field_ID");
    const QHash<QString, int> *described = rows.Table(tableId);
    for (int i = 0; i < target.FieldCount(); ++i) {
        TField &field = target.Fields(i);
        const QString name = field.FieldName();
        if (name.compare(u"RECID", Qt::CaseInsensitive) == 0
            || name.compare(u"NEWID", Qt::CaseInsensitive) == 0
            || name.compare(u"LVL", Qt::CaseInsensitive) == 0) {
            field.SetVisible(false);
            continue;
        }
        if (!described)
            continue;
        const int row = described->value(name.trimmed().toUpper(), -1);
        if (row < 0)
            continue;
        field.SetDisplayLabel(fields.RowValue(row, caption).toString());
        field.SetVisible(fields.RowValue(row, visible).toInt() != 0);
        if (name.endsWith(QLatin1String("_ID")) || fields.RowValue(row, tableIdField).toDouble() > 0)
            field.SetVisible(false);
        field.SetDisplayWidth(qMin(int(field.DisplayLabel().size()), 30));
        if (field.DataType() == ftDate || field.DataType() == ftTime)
            field.SetDisplayWidth(10);
    }
}

// Cache files read while the list of books travels. A start rarely finds
// the server's list different from the one saved by the last start, so the
// files that list names are read in the meantime, and a book the new list
// confirms is loaded from these bytes. Only files are read here: no data set
// changes before the list is in, so a list that fails leaves every book as
// it was. A file that cannot be read is left to the ordinary read, which
// reports it.
class TCacheReadAhead {
public:
    // Beyond this the rest is read in turn, as the books are loaded.
    static constexpr qsizetype Budget = qsizetype(64) << 20;

    // Reads until the list is in. tableRows: the description's row of each
    // table id.
    void Read(const TPendingReply &list, const QString &listFile, const TdxMemData &tables,
              const QHash<double, int> &tableRows, const std::function<QString(double bookId)> &fileOf)
    {
        try {
            bool missing = false;
            FListBytes = ReadWholeFile(listFile, &missing);
            if (FListBytes.isEmpty())
                return;
            TdxMemData saved;
            saved.CreateFieldsFromStream(FListBytes);
            saved.LoadFromStream(FListBytes);
            const TField &bookIds = saved.FieldByName(u"Directory_ID");
            const TField &tableIds = saved.FieldByName(u"Table_ID");
            const TField &names = tables.FieldByName(u"TABLE_NAME");
            const TField &classes = tables.FieldByName(u"Link_Object_Class_ID");
            qsizetype total = 0;
            for (int row = 0; row < saved.RecordCount() && total < Budget && !list.Ready(); ++row) {
                const auto table = tableRows.constFind(saved.RowFloat(row, tableIds));
                if (table == tableRows.cend())
                    continue;
                const QString name = tables.RowValue(*table, names).toString();
                if (IsUncachedBook(tables.RowValue(*table, classes).toInt(), name) || IsAlwaysFetched(name))
                    continue;
                const QString path = fileOf(saved.RowFloat(row, bookIds));
                QByteArray bytes = ReadWholeFile(path, &missing);
                total += bytes.size();
                if (!bytes.isEmpty())
                    FFiles.insert(path, std::move(bytes));
            }
        } catch (const std::exception &) {
            // What was read stays; the rest is read, and any fault reported,
            // when its book is loaded.
        }
    }
    // The list file's bytes; empty when it was not read.
    const QByteArray &ListBytes() const { return FListBytes; }
    // The bytes of that file, handed over once.
    std::optional<QByteArray> Take(const QString &path)
    {
        const auto file = FFiles.find(path);
        if (file == FFiles.end())
            return std::nullopt;
        std::optional<QByteArray> bytes(std::move(*file));
        FFiles.erase(file);
        return bytes;
    }

private:
    QByteArray FListBytes;
    QHash<QString, QByteArray> FFiles;
};

// A book from its cache file; false when there is no file or it holds no
// fields (what an empty table was saved as). Raises when the file cannot be
// read or is cut.
// buffer: room for the file's bytes, kept from book to book.
bool ReadCachedBook(const QString &path, TCacheReadAhead &readAhead, QByteArray &buffer, TdxMemData &target,
                    const TdxMemData &fields, const TFieldRows &rows, double tableId)
{
    const std::optional<QByteArray> readBefore = readAhead.Take(path);
    bool missing = false;
    if (!readBefore && !ReadFileInto(path, buffer, &missing))
        return false;
    const QByteArrayView bytes = readBefore ? QByteArrayView(*readBefore) : QByteArrayView(buffer);
    target.Close();
    target.DeleteFields();
    target.CreateFieldsFromStream(bytes);
    if (target.FieldCount() <= 1) // only the data set's own "RecId"
        return false;
    SetFieldCaptions(target, fields, rows, tableId);
    target.LoadFromStream(bytes);
    return true;
}

// The list of the last complete load; empty when its file is missing or
// cannot be read, which makes every book look changed. Returns the file's
// bytes (empty when it is not usable). readBefore: the file's bytes when
// they were read already.
QByteArray ReadListFile(const QString &path, TdxMemData &list, const QByteArray &readBefore)
{
    if (readBefore.isEmpty() && !QFile::exists(path))
        return {};
    try {
        QByteArray bytes = readBefore.isEmpty() ? ReadWholeFile(path) : readBefore;
        list.LoadFromStream(bytes);
        return bytes;
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TClientStoreDirectories::GetDirectories"),
                 QStringLiteral("The list of cached reference books is not usable, every book is fetched: %1")
                     .arg(QString::fromLocal8Bit(error.what())),
                 llWarning);
        list.EmptyTable();
    }
    return {};
}

// The first row of each value of a number field, made once for a whole
// load: a Locate per book scanned the table again for every book.
QHash<double, int> FirstRows(const TdxMemData &table, const QString &fieldName)
{
    QHash<double, int> rows;
    if (!table.Active())
        return rows;
    const TField &key = table.FieldByName(fieldName);
    rows.reserve(table.RecordCount());
    for (int row = 0; row < table.RecordCount(); ++row)
        if (!table.RowIsNull(row, key) && !rows.contains(table.RowFloat(row, key)))
            rows.insert(table.RowFloat(row, key), row);
    return rows;
}

// The tables of the listed books.
QSet<double> ListedTables(const TdxMemData &directories)
{
    QSet<double> tables;
    const TField &table = directories.FieldByName(u"Table_ID");
    tables.reserve(directories.RecordCount());
    for (int row = 0; row < directories.RecordCount(); ++row)
        tables.insert(directories.RowFloat(row, table));
    return tables;
}

// Makes the row of that value current, as Locate does.
bool MoveToRow(TdxMemData &table, const QHash<double, int> &rows, double value)
{
    const auto row = rows.constFind(value);
    if (row == rows.cend())
        return false;
    table.SetCurrentRow(*row);
    return true;
}

void AppendRowOf(TdxMemData &target, const TdxMemData &source)
{
    target.Append();
    for (int i = 1; i < target.FieldCount(); ++i)
        if (const TField *from = source.FindField(target.Fields(i).FieldName()))
            target.Fields(i).SetValue(from->Value());
    target.Post();
}

void ReportProgress(double step, double &accumulated)
{
    TLoadingProgress *progress = LoadingProgress();
    if (!progress)
        return;
    if (step < 1) {
        accumulated += step;
        if (accumulated >= 1) {
            progress->StepCount += 1;
            accumulated = 0;
        }
    } else {
        progress->StepCount = static_cast<int>(progress->StepCount + step);
    }
    progress->Renew();
}

} // namespace

TClientStoreDirectories::TClientStoreDirectories(TReconnectProc reconnect, TSessionHeaderProc header,
                                                 TConnectionInformation *session, TCryptoOperator *crypto)
    : TClientStore(&CreateClientDirectories, std::move(reconnect), std::move(header), session, crypto),
      FDirectoriesDir(DataSubFolder(QStringLiteral("Directories")))
{
}

void TClientStoreDirectories::SetDescriptionLoadProc(TDescriptionLoadProc proc)
{
    std::lock_guard guard(HookLock);
    DescriptionLoadProc = std::move(proc);
}

void TClientStoreDirectories::SetServerTitleProc(TServerTitleProc proc)
{
    std::lock_guard guard(HookLock);
    ServerTitleProc = std::move(proc);
}

QString TClientStoreDirectories::FileOf(const QString &idText) const
{
    return FDirectoriesDir + QStringLiteral("/_dir") + idText + QStringLiteral(".md");
}

bool TClientStoreDirectories::GetMessages(TdxMemData &messages, TdxMemData &languages)
{
    TStoreOperation operation = Operation("GetMessages");
    operation.Header = false;
    operation.Encrypt = false;
    operation.Decrypt = false;
    return Run(
        operation, {}, &TClientDirectories::GetMessages,
        [&](TRemoteMessage &reply) {
            TPacker packer(&reply.Body);
            packer.AutoUpdate = false;
            PacketToMemoryData(packer, messages, 0, false);
            if (!packer.IsParameterEmpty(QStringLiteral("Table1.Data")))
                PacketToMemoryData(packer, languages, 1, false);
            const QString serverName = packer.GetString(QStringLiteral("SERVER_NAME"));
            if (!serverName.isEmpty()) {
                TServerTitleProc title;
                {
                    std::lock_guard guard(HookLock);
                    title = ServerTitleProc;
                }
                if (title)
                    title(serverName);
            }
        },
        [&](TClientStoreDirectories &current) { return current.GetMessages(messages, languages); });
}

bool TClientStoreDirectories::GetDBDescription(TComponent &owner)
{
    TStoreOperation operation = Operation("GetDBDescription");
    operation.Encrypt = false;
    return Run(
        operation, {}, &TClientDirectories::GetDBDescription,
        [&](TRemoteMessage &reply) {
            if (TLoadingProgress *progress = LoadingProgress()) {
                progress->StepCount += 5;
                progress->Renew();
            }
            TPacker packer(&reply.Body);
            packer.AutoUpdate = false;
            for (int i = 0; i < int(std::size(DescriptionTables)); ++i)
                PacketToMemoryData(packer, OwnedTable(owner, QLatin1String(DescriptionTables[i])), i, false);
        },
        [&](TClientStoreDirectories &current) { return current.GetDBDescription(owner); });
}

bool TClientStoreDirectories::GetDirectories(TComponent &owner, double directoryId)
{
    const TStoreOperation operation = Operation("GetDirectories");
    bool emptyList = false;
    const bool done = Guard(
        operation,
        [&] {
            TWaitCursor cursor;
            TdxMemData &tables = RequiredTable(owner, QStringLiteral("mddirTABLES"));
            TdxMemData &fields = RequiredTable(owner, QStringLiteral("mddirTABLES_FIELDS"));
            if (const TConnectionInformation *session = GetSessionRecord())
                LoadBuiltInLangResources(static_cast<int>(session->Language));

            const QString listFile = FDirectoriesDir + u'/' + ListFileName;
            TdxMemData *directories = nullptr;
            // The list as it was saved after the last complete load: what the
            // cache files hold. Only a full load compares against it.
            TdxMemData previous;
            const QHash<double, int> tableRows = FirstRows(tables, QStringLiteral("Table_ID"));
            TCacheReadAhead readAhead;
            QByteArray buffer; // each cached book's file in turn
            double step = 0;
            if (directoryId == 0) {
                TStoreOperation list = operation;
                list.Encrypt = false;
                // It reads the cache while the list comes.
                list.ShowsItsWait = true;
                TRemoteMessage reply =
                    Exchange(list, {}, [&](TClientDirectories &transport, const TRemoteMessage &request) {
                        const TPendingReply pending = transport.GetDirectoriesAsync(request);
                        readAhead.Read(pending, listFile, tables, tableRows,
                                       [this](double bookId) { return FileOf(FormatFloatGeneral(bookId)); });
                        return pending.Wait();
                    });
                directories = &OwnedTable(owner, QStringLiteral("mddirDIRECTORIES"));
                PacketToTable(&reply.Body, *directories, 0, false);
                if (directories->IsEmpty()) {
                    emptyList = true;
                    return;
                }
                if (TLoadingProgress *progress = LoadingProgress()) {
                    progress->StepCount += 2;
                    progress->Renew();
                    step = (100.0 - progress->StepCount) / directories->RecordCount();
                }
            } else {
                directories = &RequiredTable(owner, QStringLiteral("mddirDIRECTORIES"));
            }
            previous.CreateFieldsFromDataSet(*directories);
            previous.Open();
            const QByteArray previousBytes = ReadListFile(listFile, previous, readAhead.ListBytes());

            // Books whose table now holds what the server listed, and books
            // that are never cached; every other row keeps its old stamp in
            // the list file, so a book that failed is fetched next time.
            QSet<double> current;
            const QHash<double, int> previousRows = FirstRows(previous, QStringLiteral("Directory_ID"));
            std::optional<TFieldRows> fieldRows; // made when the first book comes from the cache
            double accumulated = 0;
            for (directories->First(); !directories->Eof(); directories->Next()) {
                const double bookId = directories->FieldByName(u"Directory_ID").AsFloat();
                const double tableId = directories->FieldByName(u"Table_ID").AsFloat();
                if (directoryId > 0 && bookId != directoryId)
                    continue;
                if (!MoveToRow(tables, tableRows, tableId)) {
                    WriteLog(QStringLiteral("TClientStoreDirectories::GetDirectories"),
                             QStringLiteral("Reference book %1: table %2 is not described")
                                 .arg(FormatFloatGeneral(bookId), FormatFloatGeneral(tableId)),
                             llWarning);
                    continue;
                }
                const QString tableName = tables.FieldByName(u"TABLE_NAME").AsString();
                if (IsUncachedBook(tables.FieldByName(u"Link_Object_Class_ID").AsInteger(), tableName)) {
                    current.insert(bookId);
                    continue;
                }
                // The id as a number: a text from the server never becomes a path.
                const QString file = FileOf(FormatFloatGeneral(bookId));
                bool fetch = directoryId != 0 || previous.IsEmpty()
                             || !MoveToRow(previous, previousRows, bookId)
                             || previous.FieldByName(u"Changed_At").AsDateTime()
                                    < directories->FieldByName(u"Changed_At").AsDateTime()
                             || IsAlwaysFetched(tableName);
                TdxMemData &target = OwnedTable(owner, QStringLiteral("mddir") + tableName);
                if (!fetch) {
                    try {
                        if (!fieldRows)
                            fieldRows.emplace(fields, ListedTables(*directories));
                        fetch = !ReadCachedBook(file, readAhead, buffer, target, fields, *fieldRows, tableId);
                    } catch (const std::exception &error) {
                        WriteLog(QStringLiteral("TClientStoreDirectories::GetDirectories"),
                                 QStringLiteral("The cache file %1 is not usable, the book is fetched: %2")
                                     .arg(file, QString::fromLocal8Bit(error.what())),
                                 llWarning);
                        target.Close();
                        fetch = true;
                    }
                    if (!fetch)
                        current.insert(bookId);
                }
                // A failed fetch keeps the file as it was: it never replaces
                // a good copy with an empty table.
                if (fetch && GetDirectory(target, false, bookId)) {
                    try {
                        target.SaveToBinaryFile(file);
                        current.insert(bookId);
                    } catch (const std::exception &error) {
                        WriteLog(QStringLiteral("TClientStoreDirectories::GetDirectories"),
                                 QString::fromLocal8Bit(error.what()), llWarning);
                    }
                }
                // A book's columns are its table's: a record form of the
                // table keeps in a wide column whatever the person types.
                if (target.Active())
                    RememberTextColumns(tableId, target);
                ReportProgress(step, accumulated);
            }

            TdxMemData saved;
            saved.CreateFieldsFromDataSet(*directories);
            saved.Open();
            const TField &bookIds = directories->FieldByName(u"Directory_ID");
            bool allCurrent = true;
            for (int row = 0; row < directories->RecordCount() && allCurrent; ++row)
                allCurrent = current.contains(directories->RowFloat(row, bookIds));
            try {
                // A start that found nothing changed leaves the file alone: an
                // atomic write waits for the disk. When every book is current
                // the saved list is the server's, compared without copying it.
                if (allCurrent) {
                    if (previousBytes.isEmpty() || saved.SaveToBytesFrom(*directories) != previousBytes) {
                        saved.LoadFromDataSet(*directories);
                        saved.SaveToBinaryFile(listFile);
                    }
                } else {
                    for (directories->First(); !directories->Eof(); directories->Next()) {
                        const double bookId = bookIds.AsFloat();
                        if (current.contains(bookId))
                            AppendRowOf(saved, *directories);
                        else if (MoveToRow(previous, previousRows, bookId))
                            AppendRowOf(saved, previous);
                    }
                    if (previousBytes.isEmpty() || saved.SaveToBytes() != previousBytes)
                        saved.SaveToBinaryFile(listFile);
                }
            } catch (const std::exception &error) {
                WriteLog(QStringLiteral("TClientStoreDirectories::GetDirectories"),
                         QString::fromLocal8Bit(error.what()), llWarning);
            }

            TDescriptionLoadProc load;
            {
                std::lock_guard guard(HookLock);
                load = DescriptionLoadProc;
            }
            if (load)
                load(owner);
        },
        [&](TClientStoreDirectories &current) { return current.GetDirectories(owner, directoryId); });
    if (!emptyList)
        return done;
    // A user without roles sees no reference book at all and cannot work:
    // the program ends, and its exit code says that it failed.
    WriteLog(QStringLiteral("TClientStoreDirectories::GetDirectories"),
             QStringLiteral("The server listed no reference book"), llError);
    UiPort().MessageBox(GetLangText(QStringLiteral("no_roles_set"), 0),
                        GetLangText(QStringLiteral("attention"), 0), MB_ICONERROR);
    TerminateApplication(NoRolesExitCode);
    return false;
}

bool TClientStoreDirectories::GetDirectory(TdxMemData &dataSet, bool extended, double directoryId)
{
    TStoreOperation operation = Operation("GetDirectory");
    operation.Encrypt = false;
    return Run(
        operation,
        [&](QByteArray &body) {
            TPacker packer(&body);
            packer.AutoUpdate = false;
            packer.AddDouble(QStringLiteral("DirectoryID"), directoryId);
            packer.AddDouble(QStringLiteral("CAN_COMPRESS"), 1);
            if (extended)
                packer.AddDouble(QStringLiteral("EXTENDED"), 1);
            packer.GetPacket();
        },
        &TClientDirectories::GetDirectory,
        [&](TRemoteMessage &reply) { PacketToTable(&reply.Body, dataSet, 0, false); },
        [&](TClientStoreDirectories &current) {
            return current.GetDirectory(dataSet, extended, directoryId);
        });
}

bool TClientStoreDirectories::SetDirectoryItems(QByteArray &packet)
{
    TStoreOperation operation = Operation("SetDirectoryItems");
    operation.Decompress = false;
    const QByteArray original = packet;
    return Run(
        operation, [&](QByteArray &body) { body = packet; }, &TClientDirectories::SetDirectoryItems,
        [&](TRemoteMessage &reply) { packet = reply.Body; },
        [&](TClientStoreDirectories &current) {
            packet = original;
            return current.SetDirectoryItems(packet);
        });
}

bool TClientStoreDirectories::DelDirectoryItem(QByteArray &packet)
{
    TStoreOperation operation = Operation("DelDirectoryItem");
    operation.ReadsReply = false;
    const QByteArray original = packet;
    return Run(
        operation, [&](QByteArray &body) { body = packet; }, &TClientDirectories::DelDirectoryItem, {},
        [&](TClientStoreDirectories &current) {
            packet = original;
            return current.DelDirectoryItem(packet);
        });
}

} // namespace vorn

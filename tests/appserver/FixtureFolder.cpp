/*
 * Keeps parsed fixture tables in memory by relative path and hands out pointers to them. Table is
 * the way in for the other lookups: it reads the file on each call but parses it again only when
 * the bytes differ, so rows that handlers post or delete last until the file's text changes. Table
 * ids become file names through mddirTABLES. No method here takes Lock; a caller holds it for as
 * long as it uses a returned table, because a reload destroys the old one.
 */
#include "FixtureFolder.h"

#include "DescriptionTablesFixtures.h"
#include "FixtureTable.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vorn::test {

TFixtureFolder::TFixtureFolder(const std::string &root) : FRoot(QString::fromStdString(root))
{
    // Unset or blank, it leaves FClockSet invalid, which is how Now knows to use the machine's
    // clock.
    const QString clock = qEnvironmentVariable("VORN_SERVER_CLOCK").trimmed();
    if (clock.isEmpty())
        return;
    FClockSet = QDateTime::fromString(clock, Qt::ISODate);
    if (!FClockSet.isValid())
        throw std::runtime_error("VORN_SERVER_CLOCK is no ISO date and time: " + clock.toStdString());
    FClockSetAt = QDateTime::currentDateTimeUtc();
}

QDateTime TFixtureFolder::Now() const
{
    if (!FClockSet.isValid())
        return QDateTime::currentDateTime();
    // The set moment plus the machine time passed since the start: set to 19:30:00Z and asked 90
    // seconds later, it gives 19:31:30Z, then turned into local time.
    return FClockSet.addMSecs(FClockSetAt.msecsTo(QDateTime::currentDateTimeUtc())).toLocalTime();
}

TdxMemData *TFixtureFolder::Table(const QString &relativePath)
{
    const QString path = FRoot + u'/' + relativePath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The rows go with the file, handlers' changes included; if it comes back it is parsed
        // afresh.
        FEntries.remove(relativePath);
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    // A new path gets a null entry here, which the failure branch below takes out again, as it
    // does an older table of that path.
    std::shared_ptr<TEntry> &entry = FEntries[relativePath];
    if (entry && entry->Bytes == bytes)
        return entry->Table.get();
    auto table = std::make_unique<TdxMemData>();
    try {
        table->SetName(QFileInfo(path).completeBaseName());
        LoadFixtureTable(*table, QString::fromUtf8(bytes), path);
    } catch (const std::exception &error) {
        FEntries.remove(relativePath);
        throw TServerError{"", "UnknownException", 1, error.what(), 0};
    }
    // One counter serves the whole folder, so a file dropped and read again does not return to a
    // number it had before.
    entry = std::make_shared<TEntry>(TEntry{bytes, std::move(table), ++FLastVersion});
    // The entry owns the table whose events point back at it.
    TEntry *changed = entry.get();
    // A raw pointer, since a shared one held by the table's own events would keep the entry alive
    // for good.
    const auto touch = [this, changed](TdxMemData &) { changed->Version = ++FLastVersion; };
    changed->Table->AfterPost = touch;
    changed->Table->AfterDelete = touch;
    return changed->Table.get();
}

quint64 TFixtureFolder::Version(const QString &relativePath)
{
    if (!Table(relativePath))
        return 0;
    return FEntries.value(relativePath)->Version;
}

TdxMemData &TFixtureFolder::DescriptionTable(const QString &name)
{
    if (TdxMemData *table = Table(QStringLiteral("description/") + name + QStringLiteral(".tsv")))
        return *table;
    throw TServerError{"", "UnknownException", 1, "No fixture table " + name.toStdString(), 0};
}

QString TFixtureFolder::TableName(double tableId)
{
    return DescriptionTable(QStringLiteral("mddirTABLES"))
        .Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Table_Name"))
        .toString();
}

QString TFixtureFolder::PrimaryKeyField(double tableId)
{
    return DescriptionTable(QStringLiteral("mddirTABLES"))
        .Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Primary_Key_Field"))
        .toString();
}

const QByteArray *TFixtureFolder::StoredBlob(const QString &tableName, double key, const QString &field)
{
    // The map is keyed by table id but asked by name, so it is scanned; the name comes last in the
    // test because each TableName call reads the description file.
    for (const auto &[where, blob] : StoredBlobs)
        if (std::get<1>(where) == key && std::get<2>(where).compare(field, Qt::CaseInsensitive) == 0
            && TableName(std::get<0>(where)).compare(tableName, Qt::CaseInsensitive) == 0)
            return &blob;
    return nullptr;
}

TdxMemData &TFixtureFolder::TableRows(double tableId)
{
    const QString name = TableName(tableId);
    // The description's own tables are the rows the description is served from.
    if (const QString description = DescriptionFileOf(name); !description.isEmpty())
        return DescriptionTable(description);
    TdxMemData *table =
        name.isEmpty() ? nullptr : Table(QStringLiteral("tables/") + name + QStringLiteral(".tsv"));
    if (!table)
        throw TServerError{"", "UnknownException", 1,
                           "No fixture rows for table " + QString::number(tableId).toStdString(), 0};
    return *table;
}

QByteArray TFixtureFolder::TablePacket(TdxMemData &table, int tableNo)
{
    QByteArray packet;
    MemoryDataToPacket(table, &packet, nullptr, {}, false, tableNo);
    return packet;
}

std::unique_ptr<TdxMemData> TFixtureFolder::CopyRows(const TdxMemData &source,
                                                     const std::function<bool(int row)> &accept)
{
    auto copy = std::make_unique<TdxMemData>();
    copy->CreateFieldsFromDataSet(source);
    copy->Open();
    for (int row = 0; row < source.RowCount(); ++row) {
        if (accept && !accept(row))
            continue;
        copy->Append();
        // Field 0 is not copied; the others match by index, as the copy's fields were made from
        // the source's.
        for (int i = 1; i < copy->FieldCount(); ++i)
            copy->Fields(i).SetValue(source.RowValue(row, source.Fields(i)));
        copy->Post();
    }
    copy->First();
    return copy;
}

THandler GuardedHandler(THandler handler)
{
    return [handler = std::move(handler)](const TCallContext &context, const TRequest &request) {
        try {
            return handler(context, request);
        } catch (const TServerError &) {
            throw;
        } catch (const std::exception &error) {
            throw TServerError{"", "UnknownException", 1, error.what(), 0};
        }
    };
}

TWireMessage FixtureReply(const QByteArray &packet, bool compressed, bool crypted)
{
    TWireMessage reply;
    reply.Body.assign(packet.begin(), packet.end());
    reply.IsCompressed = compressed;
    reply.IsCrypted = crypted;
    return reply;
}

bool FixtureValueEquals(const QVariant &value, const QString &searchValue)
{
    if (value.isNull())
        return false;
    const QString text = VariantToText(value);
    bool a = false, b = false;
    const double left = text.toDouble(&a);
    const double right = QString(searchValue).replace(u',', u'.').trimmed().toDouble(&b);
    // A stored text "007" therefore matches a search for "7" or "7,0", the comma being read as a
    // decimal point.
    if (a && b)
        return left == right;
    return text.compare(searchValue.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace vorn::test

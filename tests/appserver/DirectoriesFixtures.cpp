#include "DirectoriesFixtures.h"

#include "DateTime.h"
#include "DynoformsFixtures.h"
#include "FixtureFolder.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ServerRights.h"

#include <QDateTime>

#include <atomic>
#include <map>

namespace vorn::test {
namespace {

// The description's tables in the order of the reply.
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

QByteArray RequestPacket(const TRequest &request)
{
    return request.Packet;
}

// A reference book: "mddir" + its table's name, among the reference books
// or the description's own tables, with its table's key field, the rows of
// the same table the list windows search ("tables/" + its name) when the
// fixtures keep them apart, and its row in the list of books.
struct TBook {
    TdxMemData *Table = nullptr;
    QString KeyField;
    TdxMemData *Rows = nullptr;
    double DirectoryId = 0;
    double TableID = 0;
};

// A server keeps one table behind a book and its list: a saved item is in
// both, and the book's stamp says it changed, so that a client that keeps
// the book cached reads it again.
void KeepSavedItem(TFixtureFolder &fixtures, const TBook &book, double key)
{
    if (book.Rows && book.Rows != book.Table && book.Table->Locate(book.KeyField, key)) {
        book.Rows->Locate(book.KeyField, key) ? book.Rows->Edit() : book.Rows->Append();
        for (int i = 1; i < book.Rows->FieldCount(); ++i)
            if (const TField *value = book.Table->FindField(book.Rows->Fields(i).FieldName()))
                book.Rows->Fields(i).SetValue(value->Value());
        book.Rows->Post();
    }
    TdxMemData &books = fixtures.DescriptionTable(QStringLiteral("mddirDIRECTORIES"));
    if (TField *stamp = books.FindField(u"Changed_At");
        stamp && books.Locate(QStringLiteral("Directory_ID"), book.DirectoryId)) {
        books.Edit();
        stamp->SetAsDateTime(DaysFromDateTime(fixtures.Now()));
        books.Post();
    }
}

TBook BookOf(TFixtureFolder &fixtures, double directoryId)
{
    const QVariant tableId =
        fixtures.DescriptionTable(QStringLiteral("mddirDIRECTORIES"))
            .Lookup(QStringLiteral("Directory_ID"), directoryId, QStringLiteral("Table_ID"));
    if (tableId.isNull())
        return {};
    const QString file =
        QStringLiteral("mddir") + fixtures.TableName(tableId.toDouble()) + QStringLiteral(".tsv");
    TdxMemData *table = fixtures.Table(QStringLiteral("directories/") + file);
    if (!table)
        table = fixtures.Table(QStringLiteral("description/") + file);
    TdxMemData *rows = fixtures.Table(QStringLiteral("tables/") + fixtures.TableName(tableId.toDouble())
                                      + QStringLiteral(".tsv"));
    // A book an administrator has just made over a table has no rows of
    // its own: a server reads it from the table itself.
    if (!table)
        table = rows;
    return {table, fixtures.PrimaryKeyField(tableId.toDouble()), rows, directoryId, tableId.toDouble()};
}

// The book a save or a deletion names by "Directory_ID", when it names one.
TBook BookOf(TFixtureFolder &fixtures, TPacker &packer)
{
    return packer.HasParameter(QStringLiteral("Directory_ID"))
               ? BookOf(fixtures, packer.GetDouble(QStringLiteral("Directory_ID")))
               : TBook{};
}

// The depth of an item in a book that keeps one ("LVL", under the parent
// field "PARENT_" + key), worked out again for the saved item.
void SetDepth(TdxMemData &book, const QString &keyField, double key)
{
    TField *depth = book.FindField(u"LVL");
    const QString parentField = QStringLiteral("PARENT_") + keyField;
    if (!depth || !book.FindField(parentField) || !book.Locate(keyField, key))
        return;
    const double parent = book.FieldByName(parentField).AsFloat();
    const QVariant parentDepth =
        parent > 0 ? book.Lookup(keyField, parent, QStringLiteral("LVL")) : QVariant();
    book.Edit();
    depth->SetAsFloat(parentDepth.isNull() ? 1 : parentDepth.toDouble() + 1);
    book.Post();
}

// The menu's items with the number of roles each is given to, as the roles'
// menu access (ROLES_MENU_ACCESS) stands ("ROLE_COUNT"): an item that opens
// something is shown to the roles it is given to alone, not to a role that
// is given only its sub-menu. A sub-menu is counted as none (-1): it shows
// where it is given and wherever one of its items may be used.
std::unique_ptr<TdxMemData> MenuWithRoleCounts(TFixtureFolder &fixtures, TdxMemData &items)
{
    auto menu = std::make_unique<TdxMemData>();
    menu->CreateFieldsFromDataSet(items);
    if (!menu->FindField(u"ROLE_COUNT"))
        menu->CreateField(QStringLiteral("ROLE_COUNT"), ftInteger);
    menu->Open();
    menu->LoadFromDataSet(items);
    std::map<double, int> counts;
    if (TdxMemData *access = fixtures.Table(QStringLiteral("tables/ROLES_MENU_ACCESS.tsv")))
        if (const TField *item = access->FindField(u"MAIN_MENU_ITEM_ID"))
            for (int row = 0; row < access->RowCount(); ++row)
                if (!access->RowIsNull(row, *item))
                    ++counts[access->RowFloat(row, *item)];
    constexpr int SubMenu = 2;
    const TField *id = menu->FindField(u"MAIN_MENU_ITEM_ID");
    const TField *type = menu->FindField(u"MENU_ITEM_TYPE_ID");
    TField &count = menu->FieldByName(u"ROLE_COUNT");
    for (int row = 0; id && row < menu->RowCount(); ++row) {
        menu->SetRecNo(row + 1);
        menu->Edit();
        const auto found = counts.find(menu->RowFloat(row, *id));
        if (type && !menu->RowIsNull(row, *type) && menu->RowFloat(row, *type) == SubMenu)
            count.SetAsInteger(-1);
        else
            count.SetAsInteger(found == counts.end() ? 0 : found->second);
        menu->Post();
    }
    menu->First();
    return menu;
}

// The described tables with the flags of what the user may do with each
// as her roles give it: adding records by a right to create them, opening
// them by one to look at or to change them, deleting them by one to delete
// them; a flag the table itself has off stays off.
std::unique_ptr<TdxMemData> TablesAsGiven(TFixtureFolder &fixtures, const TAsker &asker,
                                          const TdxMemData &tables)
{
    std::unique_ptr<TdxMemData> hers = TFixtureFolder::CopyRows(tables, [](int) { return true; });
    const TField *id = hers->FindField(u"Table_ID");
    for (int row = 0; id && row < hers->RowCount(); ++row) {
        const double tableId = hers->RowFloat(row, *id);
        const auto gives = [&](int action) { return RoleGives(fixtures, asker, tableId, action); };
        const std::pair<const char16_t *, bool> flags[] = {
            {u"User_Can_Insert_Bool", gives(CreateAction)},
            {u"User_Can_Update_Bool", gives(ViewAction) || gives(EditAction)},
            {u"User_Can_Delete_Bool", gives(DeleteAction)}};
        hers->SetRecNo(row + 1);
        for (const auto &[name, given] : flags) {
            TField *flag = hers->FindField(name);
            if (!flag || given || flag->IsNull() || flag->AsInteger() == 0)
                continue;
            hers->Edit();
            flag->SetAsInteger(0);
            hers->Post();
        }
    }
    hers->First();
    return hers;
}

} // namespace

TdxMemData *BookRows(TFixtureFolder &fixtures, double tableId)
{
    const QVariant directoryId =
        fixtures.DescriptionTable(QStringLiteral("mddirDIRECTORIES"))
            .Lookup(QStringLiteral("Table_ID"), tableId, QStringLiteral("Directory_ID"));
    return directoryId.isNull() ? nullptr : BookOf(fixtures, directoryId.toDouble()).Table;
}

void InstallDirectoriesFixtures(TAppServer &server, const std::string &folder)
{
    InstallDirectoriesFixtures(server, std::make_shared<TFixtureFolder>(folder));
}

void InstallDirectoriesFixtures(TAppServer &server, std::shared_ptr<TFixtureFolder> fixtures)
{
    const auto set = [&server](const char *operation, THandler handler) {
        server.SetHandler("DirectoriesIce", operation, GuardedHandler(std::move(handler)));
    };

    // Before logon: no session, nothing encrypted, the reply compressed.
    set("GetMessages", [fixtures](const TCallContext &, const TRequest &) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray packet;
        TPacker packer(&packet);
        packer.AutoUpdate = false;
        TdxMemData *messages = fixtures->Table(QStringLiteral("messages/mdMESSAGES.tsv"));
        if (!messages)
            throw TServerError{"", "UnknownException", 1, "No fixture messages/mdMESSAGES.tsv", 0};
        MemoryDataToPacket(*messages, nullptr, &packer, {}, false, 0);
        if (TdxMemData *languages = fixtures->Table(QStringLiteral("messages/mdLANGUAGES.tsv")))
            MemoryDataToPacket(*languages, nullptr, &packer, {}, false, 1);
        packer.AddString(QStringLiteral("SERVER_NAME"), QString::fromUtf8("Тестовый сервер"));
        packer.GetPacket();
        return FixtureReply(packet, true, false);
    });

    // What she may do with a table is what her roles give at her logon, as
    // they stand then: the description's flags of adding, opening and
    // deleting records hold only where one of her rights gives the action.
    set("GetDBDescription", [fixtures](const TCallContext &, const TRequest &request) {
        const TAsker asker = AskerOf(*fixtures, request);
        std::lock_guard guard(fixtures->Lock);
        QByteArray packet;
        TPacker packer(&packet);
        packer.AutoUpdate = false;
        for (int i = 0; i < int(std::size(DescriptionTables)); ++i) {
            TdxMemData &table = fixtures->DescriptionTable(QLatin1String(DescriptionTables[i]));
            if (i == 0 && asker.UserID > 0) {
                const std::unique_ptr<TdxMemData> hers = TablesAsGiven(*fixtures, asker, table);
                MemoryDataToPacket(*hers, nullptr, &packer, {}, false, i);
            } else {
                MemoryDataToPacket(table, nullptr, &packer, {}, false, i);
            }
        }
        packer.GetPacket();
        return FixtureReply(packet, true, true);
    });

    // The reference books are listed by her roles: a user without a role is
    // listed none, and the program tells her she has no role and ends.
    set("GetDirectories", [fixtures](const TCallContext &, const TRequest &request) {
        const TAsker asker = AskerOf(*fixtures, request);
        std::lock_guard guard(fixtures->Lock);
        TdxMemData &books = fixtures->DescriptionTable("mddirDIRECTORIES");
        if (!HasARole(*fixtures, asker))
            return FixtureReply(
                TFixtureFolder::TablePacket(*TFixtureFolder::CopyRows(books, [](int) { return false; })),
                true, true);
        return FixtureReply(TFixtureFolder::TablePacket(books), true, true);
    });

    set("GetDirectory", [fixtures](const TCallContext &, const TRequest &request) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray packet = RequestPacket(request);
        TPacker in(&packet);
        const double id = in.GetDouble(QStringLiteral("DirectoryID"));
        const TBook book = BookOf(*fixtures, id);
        if (!book.Table)
            throw TServerError{"", "UnknownException", 1,
                               "No reference book " + QString::number(id).toStdString(), 0};
        const std::unique_ptr<TdxMemData> menu =
            fixtures->TableName(book.TableID).compare(u"MAIN_MENU_ITEMS", Qt::CaseInsensitive) == 0
                ? MenuWithRoleCounts(*fixtures, *book.Table)
                : nullptr;
        return FixtureReply(TFixtureFolder::TablePacket(menu ? *menu : *book.Table),
                            in.GetDouble(QStringLiteral("CAN_COMPRESS")) == 1, true);
    });

    // A save is acknowledged with the item's id ("ID"), a new one for key 0.
    // An item of a known book is kept in the book: its fields that the save
    // carries, its depth, and its sub-table rows. The reply is encrypted but
    // not compressed, as the client reads it.
    auto nextId = std::make_shared<std::atomic<int>>(100000);
    set("SetDirectoryItems", [fixtures, nextId](const TCallContext &, const TRequest &request) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = RequestPacket(request);
        TPacker packer(&in);
        const TBook book = BookOf(*fixtures, packer);
        double key = 0;
        if (book.Table && !book.KeyField.isEmpty() && packer.HasParameter(book.KeyField)) {
            key = packer.GetDouble(book.KeyField);
            // An item deleted since it was opened is not written again.
            if (const TField *column = book.Table->FindField(book.KeyField);
                key > 0 && column && book.Table->FindRowByKey(*column, key) < 0
                && fixtures->DeletedKeys.count({-book.DirectoryId, key}))
                throw TServerError{"", "DatabaseException", GoneRecordCode, GoneRecordText.toStdString(), 0};
            if (key <= 0)
                key = ++*nextId;
            packer.AddDouble(book.KeyField, key);
            PacketToRecord(*book.Table, book.KeyField, packer);
            SetDepth(*book.Table, book.KeyField, key);
            // Every table of the save, as a server keeps a role's actions
            // with their fields and conditions: rows of a new action
            // follow it to the key it is given.
            StoreSavedTables(*fixtures, packer, book.KeyField, key, *nextId);
            KeepSavedItem(*fixtures, book, key);
        } else {
            for (int i = 0; i < packer.Count(); ++i) {
                const auto parameter = packer.ParameterAt(i);
                if (parameter->Name.endsWith(QLatin1String("_ID")) && parameter->Name != u"DIRECTORY_ID")
                    key = packer.GetDouble(parameter->Name);
            }
            if (key <= 0)
                key = ++*nextId;
        }
        QByteArray packet;
        TPacker out(&packet);
        out.AddDouble(QStringLiteral("ID"), key);
        return FixtureReply(packet, false, true);
    });

    // The item goes from its book when the book and the item are known.
    set("DelDirectoryItem", [fixtures](const TCallContext &, const TRequest &request) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray in = RequestPacket(request);
        TPacker packer(&in);
        const TBook book = BookOf(*fixtures, packer);
        if (book.Table && !book.KeyField.isEmpty() && packer.HasParameter(book.KeyField)
            && book.Table->Locate(book.KeyField, packer.GetDouble(book.KeyField))) {
            book.Table->Delete();
            // Books are told apart from tables by the sign of their id.
            fixtures->DeletedKeys.insert({-book.DirectoryId, packer.GetDouble(book.KeyField)});
        }
        return FixtureReply({}, false, false);
    });
}

} // namespace vorn::test

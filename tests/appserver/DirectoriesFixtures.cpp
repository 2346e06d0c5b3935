#include "DirectoriesFixtures.h"

#include "FixtureFolder.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"

#include <atomic>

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

} // namespace

void InstallDirectoriesFixtures(TAppServer &server, const std::string &folder)
{
    auto fixtures = std::make_shared<TFixtureFolder>(folder);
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

    set("GetDBDescription", [fixtures](const TCallContext &, const TRequest &) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray packet;
        TPacker packer(&packet);
        packer.AutoUpdate = false;
        for (int i = 0; i < int(std::size(DescriptionTables)); ++i)
            MemoryDataToPacket(fixtures->DescriptionTable(QLatin1String(DescriptionTables[i])), nullptr,
                               &packer, {}, false, i);
        packer.GetPacket();
        return FixtureReply(packet, true, true);
    });

    set("GetDirectories", [fixtures](const TCallContext &, const TRequest &) {
        std::lock_guard guard(fixtures->Lock);
        return FixtureReply(TFixtureFolder::TablePacket(fixtures->DescriptionTable("mddirDIRECTORIES")), true,
                            true);
    });

    // A book's rows: "mddir" + its table's name, among the reference books
    // or the description's own tables.
    set("GetDirectory", [fixtures](const TCallContext &, const TRequest &request) {
        std::lock_guard guard(fixtures->Lock);
        QByteArray packet = RequestPacket(request);
        TPacker in(&packet);
        const double id = in.GetDouble(QStringLiteral("DirectoryID"));
        const QVariant tableId = fixtures->DescriptionTable(QStringLiteral("mddirDIRECTORIES"))
                                     .Lookup(QStringLiteral("Directory_ID"), id, QStringLiteral("Table_ID"));
        const QString file =
            QStringLiteral("mddir") + fixtures->TableName(tableId.toDouble()) + QStringLiteral(".tsv");
        TdxMemData *book =
            tableId.isNull() ? nullptr : fixtures->Table(QStringLiteral("directories/") + file);
        if (!book && !tableId.isNull())
            book = fixtures->Table(QStringLiteral("description/") + file);
        if (!book)
            throw TServerError{"", "UnknownException", 1,
                               "No reference book " + QString::number(id).toStdString(), 0};
        return FixtureReply(TFixtureFolder::TablePacket(*book),
                            in.GetDouble(QStringLiteral("CAN_COMPRESS")) == 1, true);
    });

    // Saves are acknowledged with the item's id ("ID"), a new one for key 0;
    // the reply is encrypted but not compressed, as the client reads it.
    auto nextId = std::make_shared<std::atomic<int>>(100000);
    set("SetDirectoryItems", [nextId](const TCallContext &, const TRequest &request) {
        QByteArray in = RequestPacket(request);
        TPacker packer(&in);
        double key = 0;
        for (int i = 0; i < packer.Count(); ++i) {
            const TPackerParameter *parameter = packer.ParameterAt(i);
            if (parameter->Name.endsWith(QLatin1String("_ID")) && parameter->Name != u"DIRECTORY_ID")
                key = packer.GetDouble(parameter->Name);
        }
        QByteArray packet;
        TPacker out(&packet);
        out.AddDouble(QStringLiteral("ID"), key > 0 ? key : double(++*nextId));
        return FixtureReply(packet, false, true);
    });

    set("DelDirectoryItem",
        [](const TCallContext &, const TRequest &) { return FixtureReply({}, false, false); });
}

} // namespace vorn::test

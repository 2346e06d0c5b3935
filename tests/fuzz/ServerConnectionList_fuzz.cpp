// libFuzzer target for the server list: any text must either read or fail
// with the reader's error, without a crash or a hang; a text that the check
// of a downloaded list accepts must read for any server type; every server
// read is handed out once, as the connect procedure takes them.
#include "ServerConnectionList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace vorn;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "server list broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const bool valid = IsValidServerList(text, &error);
    Check(valid || !error.isEmpty(), "a list refused without a reason");

    QString version;
    TServerConnectionGroupList groups;
    TServerLocatorList locators;
    bool read = true;
    try {
        ParseServerList(text, QByteArrayLiteral("RIVID4"), version, groups, locators);
    } catch (const std::runtime_error &) {
        read = false; // what was read before the error stays, and is used below
    }
    Check(!valid || read, "an accepted list does not read");

    int servers = 0;
    for (int i = 0; i < groups.Count(); ++i) {
        const TServerConnectionGroup *group = groups.At(i);
        servers += group->Count();
        (void)group->Name.size();
    }
    for (TServerLocator *locator = locators.First(); locator; locator = locators.Next())
        (void)locator->URL.toUtf8();
    int handedOut = 0;
    for (TServerConnectionGroup *group = groups.First(); group; group = groups.Next())
        for (TServerConnection *server = group->PickNext(); server; server = group->PickNext()) {
            Check(server->ServerType == QLatin1String("RIVID4"), "a server of another type");
            (void)(server->Name + server->Host + QString::number(server->Port));
            ++handedOut;
        }
    Check(handedOut == servers, "servers handed out");
    return 0;
}

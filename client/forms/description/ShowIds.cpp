#include "ShowIds.h"

#include "SystemSettings.h"

#include <mutex>

namespace vorn {

namespace {
std::mutex QueryLock;
TSystemAdministratorQuery Query;
} // namespace

void SetSystemAdministratorQuery(TSystemAdministratorQuery query)
{
    std::lock_guard lock(QueryLock);
    Query = std::move(query);
}

bool CanShowIds()
{
    TSystemAdministratorQuery query;
    {
        std::lock_guard lock(QueryLock);
        query = Query;
    }
    return query && query();
}

bool IsShowIdsEnabled()
{
    if (!CanShowIds())
        return false;
    // Read past the cache: the setting may be switched while the program runs.
    TSystemSettings *settings = SystemSettings();
    return settings && settings->ReadValue("SHOW_IDS", false) == "1";
}

} // namespace vorn

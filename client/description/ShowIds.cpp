#include "ShowIds.h"

#include "ClientStoreDynoforms.h"
#include "SystemSettings.h"

namespace vorn {

bool CanShowIds()
{
    // The store is held for the call: a reconnection may replace it meanwhile.
    const auto store = TClientStoreDynoforms::CurrentInstance();
    const TConnectionInformation *session = store ? store->GetSessionRecord() : nullptr;
    return session && session->SystemAdministrator;
}

bool IsShowIdsEnabled()
{
    if (!CanShowIds())
        return false;
    // Past the cache: the setting may be switched while the program runs.
    TSystemSettings *settings = SystemSettings();
    return settings && settings->ReadValue("SHOW_IDS", false) == "1";
}

} // namespace vorn

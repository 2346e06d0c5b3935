#include "ShowIds.h"

#include "ConnectionInformation.h"
#include "SystemSettings.h"

#include <mutex>

namespace vorn {

namespace {
std::mutex SourceLock;
TSessionSource Source;
} // namespace

void SetShowIdsSessionSource(TSessionSource source)
{
    std::lock_guard lock(SourceLock);
    Source = std::move(source);
}

bool CanShowIds()
{
    TSessionSource source;
    {
        std::lock_guard lock(SourceLock);
        source = Source;
    }
    const TConnectionInformation *session = source ? source() : nullptr;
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

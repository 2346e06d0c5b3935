// Whether record ids are shown to the user: only to a system administrator
// who switched them on in the per-user setting "SHOW_IDS".
#pragma once

#include <functional>

namespace vorn {

struct TConnectionInformation;

// Gives the session record of the dynamic-forms store, or null while there is
// no store. The store installs it when it is made; until then ids stay hidden.
using TSessionSource = std::function<const TConnectionInformation *()>;
void SetShowIdsSessionSource(TSessionSource source);

// The session's user is a system administrator.
bool CanShowIds();
// CanShowIds and "SHOW_IDS", read afresh rather than from the cache, being exactly "1".
bool IsShowIdsEnabled();

} // namespace vorn

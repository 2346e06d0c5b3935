// Whether record ids are shown to the user: only to a system administrator
// who switched them on in the per-user setting "SHOW_IDS".
#pragma once

#include <functional>

namespace vorn {

// Answers whether the logged-on user is a system administrator. The session
// keeper installs it at logon; without one, or without a session, ids stay hidden.
using TSystemAdministratorQuery = std::function<bool()>;
void SetSystemAdministratorQuery(TSystemAdministratorQuery query);

bool CanShowIds();
// CanShowIds and "SHOW_IDS" read afresh (not from the cache) being exactly "1".
bool IsShowIdsEnabled();

} // namespace vorn

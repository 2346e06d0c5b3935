// Whether record ids are shown to the user: only to a system administrator
// who switched them on in the per-user setting "SHOW_IDS".
#pragma once

namespace vorn {

// The session of the dynamic-forms store (while there is one) belongs to a
// system administrator.
bool CanShowIds();
// CanShowIds and "SHOW_IDS", read afresh rather than from the cache, being exactly "1".
bool IsShowIdsEnabled();

} // namespace vorn

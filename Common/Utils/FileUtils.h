// File-system helpers.
#pragma once

#include <QString>

namespace vorn {

// Removes the contents of a folder (and the folder itself with removeRoot).
// Symbolic links are removed as links and never followed, the root included,
// so nothing outside the folder is touched. A file without write permission
// counts as read-only: it is made writable first with resetAttributes and
// otherwise left (a failure). With stopOnError the first failure ends the
// work. True when everything asked for was removed; false for a missing folder.
bool FullRemoveDir(const QString &folder, bool resetAttributes, bool stopOnError, bool removeRoot);

} // namespace vorn

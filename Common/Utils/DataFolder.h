// Where the program keeps what it writes for its user: the log, the
// reference-book cache, the ini file, pictures and temporary files.
#pragma once

#include <QString>

namespace vorn {

// The per-user data folder: $VORN_HOME when set, else the XDG data home
// followed by "vorn". Created on first use.
QString DataFolder();

// A folder inside the data folder ("log", "Directories", "Dup" ...), created
// with any missing parents.
QString DataSubFolder(const QString &name);

// The private temporary folder (mode 0700, ours alone) inside the data folder.
QString PrivateTempFolder();

// The per-user settings file that stands in for the registry key of the user.
QString UserSettingsPath();

// The machine-wide settings file (only root can write it); $VORN_SYSTEM_SETTINGS
// overrides it.
QString SystemSettingsPath();

} // namespace vorn

// Where the program keeps what it writes for its user: the log, the
// reference-book cache, the ini file, pictures and temporary files.
#pragma once

#include <QDateTime>
#include <QString>

namespace vorn {

// The per-user data folder: $VORN_HOME when set, else the XDG data home
// ($XDG_DATA_HOME, else $HOME/.local/share) followed by "vorn". Created on
// first use. Raises (std::runtime_error, in Russian) where no folder can be
// named: never a folder at the root of the file system in place of a home
// that is not set.
QString DataFolder();

// Why the program cannot keep its data: the folder cannot be named, created
// or written, in Russian, naming the folder and the reason; empty when it can.
// Creates the folder where it is missing.
QString DataFolderProblem();

// The reason of a failed system call (its errno), in the program's language
// where it is a usual one (no space left, no rights, a read-only disk).
QString SystemErrorReason(int error);

// A folder inside the data folder ("log", "Directories", "Dup" ...), created
// with any missing parents.
QString DataSubFolder(const QString &name);

// The private temporary folder (mode 0700, ours alone) inside the data folder.
QString PrivateTempFolder();

// Removes the files earlier runs left in the private temporary folder
// (reports handed to a viewer, printer layouts) that were last written
// before the moment given: a younger one may still be open in a viewer or
// be another running instance's. Folders, sockets and links stay.
void SweepPrivateTempFolder(const QDateTime &writtenBefore);

// The per-user settings file that stands in for the registry key of the user.
QString UserSettingsPath();

// The machine-wide settings file (only root can write it); $VORN_SYSTEM_SETTINGS
// overrides it.
QString SystemSettingsPath();

} // namespace vorn

// Opening a file the program wrote for the person (a report, a workbook)
// with the program the desktop has for it.
#pragma once

#include <QString>

namespace vorn {

// Opens the file through the UI port's shell-open. When nothing opens it,
// the person is told so with the file's full path and offered its folder.
// False when the file was not opened.
bool OpenDocument(const QString &file);

} // namespace vorn

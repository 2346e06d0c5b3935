// The files the person picked with a file field's button in this session:
// only these are read, uploaded or opened from a file field, so a path that
// came from the server or was typed never reaches the disk or the desktop.
#pragma once

#include <QString>

namespace vorn {

void RememberPickedFile(const QString &path);
bool IsPickedFile(const QString &path);
void ForgetPickedFiles();

// A path the way it is compared: the absolute, cleaned path (the file may
// be gone by now, so no link is resolved).
QString PickedPathKey(const QString &path);

} // namespace vorn

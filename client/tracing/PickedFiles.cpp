/*
 * Holds one process-wide set of picked paths; storing and asking both use the same key, so
 * different spellings of one path match.
 */
#include "PickedFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vorn {
namespace {

QSet<QString> &PickedFiles()
{
    static QSet<QString> files; // main thread only
    return files;
}

} // namespace

QString PickedPathKey(const QString &path)
{
    // With "/a" as the working directory, "b/../c.txt" gives "/a/c.txt".
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void RememberPickedFile(const QString &path)
{
    if (!path.isEmpty())
        PickedFiles().insert(PickedPathKey(path));
}

bool IsPickedFile(const QString &path)
{
    return !path.isEmpty() && PickedFiles().contains(PickedPathKey(path));
}

void ForgetPickedFiles()
{
    PickedFiles().clear();
}

} // namespace vorn

#include "FileUtils.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vorn {
namespace {

// Removes the entries of the open folder dirFd (which it closes).
bool RemoveContents(int dirFd, bool resetAttributes, bool stopOnError)
{
    DIR *dir = fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool result = true;
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        bool ok = fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (ok && S_ISDIR(st.st_mode)) {
            if (resetAttributes)
                fchmodat(dirfd(dir), name, st.st_mode | S_IRWXU, 0);
            const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = child >= 0 && RemoveContents(child, resetAttributes, stopOnError);
            ok = ok && unlinkat(dirfd(dir), name, AT_REMOVEDIR) == 0;
        } else if (ok) {
            // A link goes as a link; anything else as a file, read-only ones
            // only when attributes may be reset.
            if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) {
                if (resetAttributes)
                    fchmodat(dirfd(dir), name, st.st_mode | S_IWUSR, 0);
                else
                    ok = false;
            }
            ok = ok && unlinkat(dirfd(dir), name, 0) == 0;
        }
        result = result && ok; // one failure is enough to report failure
        if (!ok && stopOnError)
            break;
    }
    closedir(dir);
    return result;
}

} // namespace

bool FullRemoveDir(const QString &folder, bool resetAttributes, bool stopOnError, bool removeRoot)
{
    QByteArray path = QFile::encodeName(folder);
    // A trailing "/" would make the system follow a link at the root.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool result = RemoveContents(fd, resetAttributes, stopOnError);
    if (result && removeRoot)
        result = ::rmdir(path.constData()) == 0;
    return result;
}

} // namespace vorn

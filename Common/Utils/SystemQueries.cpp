#include "SystemQueries.h"

#include <QSysInfo>

#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn {

std::uint64_t GetCurrentMemorySize()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

QString GetLocalName() { return QSysInfo::machineHostName(); }

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

} // namespace vorn

/*
 * Answers questions about the process and the machine from /proc, /sys, system calls and Qt. The
 * functions keep no state and can be called in any order; GetMACAdress merely joins what
 * GetMacAddresses collects. Failures show as plain values such as 0, -1 or an empty text, not as
 * exceptions.
 */
#include "SystemQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef VORN_VERSION
#define VORN_VERSION "0.0.0"
#endif

namespace vorn {

// The second field of statm counts resident pages, hence the factor of the page size. A failed
// open or parse gives 0.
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

QString GetLocalName()
{
    return QSysInfo::machineHostName();
}

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

std::uint32_t GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so a difference taken in unsigned arithmetic stays right
    // across one wrap.
    return static_cast<std::uint32_t>(ts.tv_sec * 1000ULL + ts.tv_nsec / 1000000);
}

int GetMacAddresses(const QString &, QStringList &list)
{
    list.clear();
    const QDir net(QStringLiteral("/sys/class/net"));
    if (!net.exists())
        return -1;
    const QStringList interfaces =
        net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : interfaces) {
        QFile file(net.filePath(name + "/address"));
        if (name == QLatin1String("lo") || !file.open(QIODevice::ReadOnly))
            continue;
        // The kernel writes lower case with colons and a line end.
        const QString address = QString::fromLatin1(file.readAll()).trimmed().toUpper().replace(':', '-');
        // Only Ethernet-like addresses of six bytes, and none that is all zero.
        if (address.size() == 17 && address != QLatin1String("00-00-00-00-00-00"))
            list << address;
    }
    // Counts loopback and skipped interfaces too, so it can exceed the length of list.
    return int(interfaces.size());
}

QString GetMACAdress()
{
    QStringList list;
    GetMacAddresses(QString(), list);
    QString result;
    for (const QString &address : list)
        result += address + ',';
    return result;
}

QString GetFileVersion(const QString &path)
{
    QString own = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    // Without an application object the kernel's link to the running executable gives the path.
    if (own.isEmpty())
        own = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // Canonical paths make a symbolic link to the program count as the program itself.
    if (path.isEmpty() || QFileInfo(path).canonicalFilePath() != QFileInfo(own).canonicalFilePath())
        return QStringLiteral("0.0.0.0");
    QStringList parts = QString::fromLatin1(VORN_VERSION).split('.');
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join('.');
}

} // namespace vorn

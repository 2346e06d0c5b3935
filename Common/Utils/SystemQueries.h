// Questions about the machine and the process, answered from Linux sources.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vorn {

// Resident set of the process in bytes (the working set of the log lines).
std::uint64_t GetCurrentMemorySize();

// The local host name.
QString GetLocalName();

// The kernel's id of the calling thread.
std::uint32_t CurrentThreadId();

// Milliseconds of a monotonic clock, 32 bits (wraps after 49 days; callers
// take differences modulo 2^32).
std::uint32_t GetTickCount();

// Hardware addresses of the network interfaces (loopback and all-zero ones
// left out), "AA-BB-CC-DD-EE-FF" each, into list; returns how many interfaces
// were enumerated, -1 when they cannot be. The name is not used here.
int GetMacAddresses(const QString &name, QStringList &list);
// Every address followed by ",", one after another; empty when there is none.
QString GetMACAdress();

// The four-part version of the program's own file (set at build time);
// "0.0.0.0" for any other file, which carries no version on this system.
QString GetFileVersion(const QString &path);

} // namespace vorn

// Questions about the machine and the process, answered from Linux sources.
#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// Resident set of the process in bytes (the working set of the log lines).
std::uint64_t GetCurrentMemorySize();

// The local host name.
QString GetLocalName();

// The kernel's id of the calling thread.
std::uint32_t CurrentThreadId();

} // namespace vorn

#pragma once

#include <cstddef>
#include <string>

namespace gb {

// The memory this process may use, in bytes: the machine's physical memory, or less where a
// limit is set on the process, the lowest of
//   - its control group's limit: memory.max and memory.high (cgroup v2) or
//     memory.limit_in_bytes (v1), the lowest on its way up to the hierarchy's root, as a
//     container or a systemd slice sets it;
//   - its address-space and data limits (RLIMIT_AS, RLIMIT_DATA, `ulimit -v`).
// A limit that cannot be read, or is unlimited, counts for nothing; 0 when none at all could
// be read. kind, when given, tells what the lowest counts: the memory touched (the machine's
// or a control group's), every mapping (RLIMIT_AS), or the private writable ones (RLIMIT_DATA).
enum class MemoryLimitKind { Resident, AddressSpace, Data };
size_t processMemoryLimit(MemoryLimitKind *kind = nullptr);

// The control groups' part of processMemoryLimit() (0: none), reading /proc/self and the
// cgroup mounts under root ("" for the system's own; tests give a folder of theirs).
size_t cgroupMemoryLimit(const std::string &root = {});

} // namespace gb

#pragma once

#include <cstdint>
#include <string>

namespace orv::test {

// The bytes of a hidden copy of the kind earlier versions of the program kept beside a file during a
// save in place ("ORVKEPT3"), fitted to the file as anyone who may read it could fit one: its inode and
// generation, its name, and the digests of its pieces, with `old` as the bytes it claims the file held
// before. `claimedOld` (when not 0) is the old size its header claims (a sparse copy of that size).
std::string FittedKeptCopy(const std::string& file, const std::string& old, uint64_t claimedOld = 0);

// A hidden copy's name of this host, of a process that does not run.
std::string DeadKeptName(int sequence);

} // namespace orv::test

#pragma once

#include "platform/fs/KeptCopy.h"

#include <string>

namespace orv::test {

// What anyone who may read a file can learn of it for a kept copy's header: its inode and generation,
// its name and size, and the digests of its own pieces, taken as the new bytes of a save.
KeptCopy::Header HeaderFittedTo(const std::string& file);

// The bytes of a kept copy fitted to the file (HeaderFittedTo) with `old` as its old bytes. The first
// piece's digest is spoilt: a sweep that believed the copy would find the file torn (its first piece
// the old one, when `old` begins as the file does, and the rest the new ones) and put `old` back.
std::string FittedKeptCopy(const std::string& file, const std::string& old);

// A kept copy's name of this host, of a process that does not run.
std::string DeadKeptName(int sequence);

} // namespace orv::test

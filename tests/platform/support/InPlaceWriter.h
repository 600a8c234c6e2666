#pragma once

#include "platform/fs/KeptCopy.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace orv::test {

// A writer in a child of its own (another program: with `records`, its records of writes in flight and its
// journals are its own, else this process's; with `user`, it is that user, the shared group its only
// other group) that writes `bytes`
// over the hard-linked file in place and stops (SIGSTOP) or dies at `step` once `after` bytes of it are
// done. Answers its process id once it did, -1 when it did not get there.
pid_t WriteInPlaceUntil(const std::string& path, const std::string& bytes, KeptCopy::Step step,
                        uint64_t after, int signal, const std::string& records = {},
                        std::optional<uid_t> user = std::nullopt);

// What the tests of kept copies look at.
struct stat StatOf(const std::string& path);
// The file's bytes (up to 64 MB), "<unreadable>" when it cannot be read.
std::string ReadBytes(const std::string& path);
// Leftovers of saves in a folder: partial files, and hidden copies of the kind earlier versions made.
std::vector<std::string> LeftoversIn(const std::string& folder);
// The path of the (first) journal in this process's journal folder, empty when none.
std::string JournalIn();
// The journals in this process's journal folder.
size_t JournalCount();
// Whether the file carries the mark of a save in place.
bool HasSaveMark(const std::string& path);

} // namespace orv::test

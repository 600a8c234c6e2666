#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace orv::test {

// Makes this process (a child of tests run as root) `user`, with `group` as its only supplementary
// group; false when it cannot.
bool BecomeUser(uid_t user, gid_t group);

// Runs `body` in a child process (as `user` with `group` as its only supplementary group when given and
// this process is root) and answers what it answered; a child killed says so.
std::string InChild(const std::function<std::string()>& body, std::optional<uid_t> user = std::nullopt,
                    gid_t group = 65534 /* nobody's */);

} // namespace orv::test

#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace orv::test {

// Two local users who share folders, as the tests of files left beside a project play them: the project's
// owner, an ordinary user, and a second user who may write the folder (a group folder, or a sticky one
// open to all) but not the owner's files. Only tests run as root can be them (others skip).
constexpr uid_t kOwner = 4300;
constexpr uid_t kSecondUser = 4301;
constexpr gid_t kSharedGroup = 4321; // both are members (their only supplementary group)

// Gives the two users and their shared group real entries in the user database ("orvtestowner",
// "orvtestsecond", "orvtestshared"), where they have none; false when they could not be made (not root,
// no useradd). Throw-away entries of the test machine: they are left for every later test.
bool MakeUserDatabaseEntries();

// A word for the shell.
std::string ShellQuoted(const std::string& text);

// Runs a shell command as the second user (setpriv: that user's own uid and gid, the shared group as
// the only other one); true when it exited 0.
bool RunAsSecondUser(const std::string& command);

// Runs `body` in a child process that is the owner (the shared group as its only other group), and
// answers what it answered (a body still running after a minute is ended by SIGALRM, which the answer
// names). A `step` the body's process reaches (Stop called there) is handed to
// `atStep` in this process, which may act as root (or as the second user) while the child waits.
std::string RunAsOwner(const std::function<std::string()>& body,
                       const std::function<void(int step)>& atStep = nullptr);
// Called in the owner's process: has the test's process run its `atStep` with `step`, and waits for it.
void Stop(int step);

// The growth of this process's resident memory over its size before `body` ran, in bytes.
uint64_t PeakGrowth(const std::function<void()>& body);

} // namespace orv::test

#pragma once

#include "platform/fs/AppPaths.h"

#include <string>

namespace orv::test {

// This process's records of writes in flight go to a folder of the test's own, for the scope: a sweep
// of the user's real records by another test process running at the same time would otherwise settle
// this one's kept copies.
class OwnRecords {
public:
    explicit OwnRecords(const std::string& folder) { SetUserDataFolderOverride(folder); }
    ~OwnRecords() { SetUserDataFolderOverride(""); }
    OwnRecords(const OwnRecords&) = delete;
    OwnRecords& operator=(const OwnRecords&) = delete;
};

} // namespace orv::test

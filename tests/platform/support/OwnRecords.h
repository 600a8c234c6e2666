#pragma once

#include "platform/fs/AppPaths.h"
#include "platform/fs/SaveJournal.h"

#include <string>

namespace orv::test {

// This process's records of writes in flight and its save journals go to a folder of the test's own
// ("<folder>/state" for the journals), for the scope: another test process settling the user's real
// journals at the same time would otherwise settle this one's.
class OwnRecords {
public:
    explicit OwnRecords(const std::string& folder) {
        SetUserDataFolderOverride(folder);
        SaveJournal::SetStateFolderOverride(folder + "/state");
    }
    ~OwnRecords() {
        SetUserDataFolderOverride("");
        SaveJournal::SetStateFolderOverride("");
    }
    OwnRecords(const OwnRecords&) = delete;
    OwnRecords& operator=(const OwnRecords&) = delete;
};

} // namespace orv::test

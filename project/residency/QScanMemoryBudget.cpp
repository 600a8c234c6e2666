/*
 * Works out the scan memory budget once, from the user setting and the machine's physical memory.
 * It caches the result in an atomic where 0 means not yet read. The count of held bytes is a
 * separate process-wide atomic that callers add to and remove from.
 */
#include "project/residency/QScanMemoryBudget.h"

#include "platform/registry/SettingsStore.h"

#include <algorithm>
#include <unistd.h>

namespace orv {

namespace {

constexpr const char* kMemoryKey = "Software\\QZV Technologies\\Orvilant\\Memory";
constexpr const char* kScanMemoryValue = "ScanMemoryMB";
constexpr uint64_t kMegabyte = 1024u * 1024u;

std::atomic<uint64_t> s_budget{0}; // 0: not read yet

uint64_t MachineBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // When sysconf fails (-1) or gives 0, the result is 0, which ChooseBudget treats as unknown
    // memory and applies no quarter cap.
    return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
}

uint32_t SettingMegabytes() {
    SettingsKey key;
    uint32_t megabytes = 0;
    if (SettingsStore::Instance().OpenKey(SettingsRoot::CurrentUser, kMemoryKey, SettingsAccess::Read, key) ==
            SettingsStatus::kSuccess &&
        key.GetDword(kScanMemoryValue, megabytes) == SettingsStatus::kSuccess) {
        return megabytes;
    }
    // A missing key or value gives 0, which selects the default.
    return 0;
}

} // namespace

std::atomic<uint64_t> QScanMemoryBudget::s_held{0};

uint64_t QScanMemoryBudget::ChooseBudget(uint32_t settingMegabytes, uint64_t machineBytes) {
    // With no setting on a 1 GiB machine, 512 MB is capped to 256 MB; a setting of 8 gives 8 MB,
    // which is raised to 16 MB.
    uint64_t budget =
        static_cast<uint64_t>(settingMegabytes != 0 ? settingMegabytes : kDefaultMegabytes) * kMegabyte;
    if (machineBytes != 0) {
        budget = std::min(budget, machineBytes / 4);
    }
    return std::max(budget, static_cast<uint64_t>(kLeastMegabytes) * kMegabyte);
}

uint64_t QScanMemoryBudget::GetBudgetBytes() {
    uint64_t budget = s_budget.load();
    if (budget == 0) {
        budget = ChooseBudget(SettingMegabytes(), MachineBytes());
        s_budget.store(budget);
    }
    return budget;
}

void QScanMemoryBudget::SetBudgetBytesForTest(uint64_t bytes) {
    s_budget.store(bytes);
}

} // namespace orv

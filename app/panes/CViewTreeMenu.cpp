/*
 * Builds the tree's right-click popups from constant tables of entries and offers lookups over the
 * QMenu that results. Each command action carries its numeric id in its data, so CommandOf,
 * FindCommand, RemoveCommand and EnableCommand work by id, not by caption. Fill walks a table in
 * order, turning id 0 into a separator and id 1 into the nested Add Node submenu. BuildPopup picks
 * one table per popup index and hands back a fresh menu that callers then prune or grey by id.
 */
#include "app/panes/CViewTreeMenu.h"

#include <QMenu>

#include <initializer_list>

namespace orv {
namespace {

using namespace TreeCommand;

// One entry of a popup: a command, a separator (id 0, no caption) or the "Add Node" submenu.
struct Entry {
    // A TreeCommand value, or one of the two reserved marker ids below.
    uint32_t id;
    // Latin-1 text for the menu; null only for separators, whose caption Fill never reads.
    const char* caption;
};

// Reserved ids that Fill treats as layout, not commands, so no TreeCommand may take either value;
// 0 is also what CommandOf returns for "no command".
constexpr uint32_t kSeparator = 0;
constexpr uint32_t kAddNodeSubmenu = 1;

// The Add Node submenu, nested by Fill wherever a table holds kAddNodeSubmenu; it has no markers
// of its own, so the nesting stops at one level.
constexpr Entry kAddNodeItems[] = {
    {kAddSpectral, "Spectral"},
    {kAddSpatial, "Spatial"},
    {kAddSpectralSpatial, "Spectral/Spatial"},
    {kAddHandHeldProbe, "Hand-Held Probe"},
    {kAddModule, "Module"},
    {kAddSpectralComparison, "Spectral Comparison"},
    {kAddSpatialComparison, "Spatial Comparison"},
    {kAddSpectralOverlay, "Spectral Overlay"},
    {kAddBlindSpotReduction, "Blind Spot Reduction"},
    {kAddSpatialBlindSpotReduction, "Spatial Blind Spot Reduction"},
    {kAddScripting, "Spectral/Spatial Scripting"},
    {kAddNote, "Note"},
    {kAddReportGenerator, "Report Generator"},
};

// The node popups share one layout; "Add Node" is the fourth item.
constexpr Entry kNodeItems[] = {
    {kRunOnce, "Run Once"},
    {kRunContinuously, "Run Continuously"},
    {kOpenView, "Open View"},
    {kAddNodeSubmenu, "Add Node"},
    {kSeparator, nullptr},
    {kDeleteNode, "Delete Node"},
    {kSeparator, nullptr},
    {kSettings, "Settings"},
    {kProperties, "Properties"},
    {kNodeViews, "Node Views"},
    {kNodeScanData, "Node Scan Data"},
};

// Trimmed layout with no run or add entries.
constexpr Entry kUserCompositeItems[] = {
    {kOpenView, "Open View"}, {kSeparator, nullptr},   {kDeleteNode, "Delete Node"},
    {kSeparator, nullptr},    {kSettings, "Settings"},
};

// Offered while a dropped node waits for the user to choose between copying and moving it.
constexpr Entry kCopyMoveItems[] = {
    {kCopyNodeWithSettings, "Copy Node With Settings"},
    {kCopyNodeWithSettingsAndData, "Copy Node With Settings And Data"},
    {kMoveNode, "Move Node"},
    {kSeparator, nullptr},
    {kCancelCopy, "Cancel"},
};

// Single notice entry; BuildPopup greys it.
constexpr Entry kReportGeneratorItems[] = {
    {kNoOperationReport, "No operation untill the report generator is closed !"},
};

constexpr Entry kOngoingScanItems[] = {
    {kNoOperationScan, "No operation untill the scan is done !"},
};

// Title for each popup index, also used as the QMenu title; the size is tied to kPopupCount.
constexpr const char* kPopupNames[CViewTreeMenu::kPopupCount] = {
    "Project Popup",
    "Spectral Popup",
    "Spatial Popup",
    "Spectral/Spatial Popup",
    "Spectral/Spatial Scripting",
    "Copy/Move Nodes",
    "Comparison Node",
    "Report Generator",
    "SS User Composite Node",
    "Ongoing Scan",
};

// The id is stored as a uint in the action's data, and CommandOf reads it back with toUInt.
QAction* AddCommand(QMenu& menu, const Entry& entry) {
    QAction* action = menu.addAction(QString::fromLatin1(entry.caption));
    action->setData(QVariant::fromValue<uint>(entry.id));
    return action;
}

// The submenu is a child QMenu of menu, so it goes when menu is deleted.
template <size_t N> void Fill(QMenu& menu, const Entry (&entries)[N]) {
    for (const Entry& entry : entries) {
        if (entry.id == kSeparator) {
            menu.addSeparator();
        } else if (entry.id == kAddNodeSubmenu) {
            QMenu* submenu = menu.addMenu(QString::fromLatin1(entry.caption));
            Fill(*submenu, kAddNodeItems);
        } else {
            AddCommand(menu, entry);
        }
    }
}

} // namespace

// Out-of-range indexes give empty text, not null.
const char* CViewTreeMenu::PopupName(int index) {
    return index >= 0 && index < kPopupCount ? kPopupNames[index] : "";
}

// Out-of-range indexes give null. Every index without its own case below gets the shared node
// layout in kNodeItems.
std::unique_ptr<QMenu> CViewTreeMenu::BuildPopup(int index) {
    if (index < 0 || index >= kPopupCount) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(QString::fromLatin1(kPopupNames[index]));
    switch (index) {
    case kCopyMovePopup:
        Fill(*menu, kCopyMoveItems);
        break;
    case kReportGeneratorPopup:
        Fill(*menu, kReportGeneratorItems);
        // The notices only say why nothing can be chosen: greyed, never an entry that does nothing.
        menu->actions().front()->setEnabled(false);
        break;
    case kUserCompositePopup:
        Fill(*menu, kUserCompositeItems);
        break;
    case kOngoingScanPopup:
        Fill(*menu, kOngoingScanItems);
        menu->actions().front()->setEnabled(false);
        break;
    default:
        Fill(*menu, kNodeItems);
        break;
    }
    return menu;
}

// Zero means no command: null (the popup was dismissed), a separator, or a submenu's entry, whose
// data carries no id.
uint32_t CViewTreeMenu::CommandOf(const QAction* action) {
    return action != nullptr && !action->isSeparator() && action->menu() == nullptr ? action->data().toUInt()
                                                                                    : 0;
}

// Depth first, with a submenu searched in place of its entry; if an id appears twice, only the
// first match is returned.
QAction* CViewTreeMenu::FindCommand(const QMenu& menu, uint32_t command) {
    for (QAction* action : menu.actions()) {
        if (QMenu* submenu = action->menu()) {
            if (QAction* found = FindCommand(*submenu, command)) {
                return found;
            }
        } else if (CommandOf(action) == command) {
            return action;
        }
    }
    return nullptr;
}

// Removes and deletes only the first match, searching submenus, and reports whether one was found.
bool CViewTreeMenu::RemoveCommand(QMenu& menu, uint32_t command) {
    for (QAction* action : menu.actions()) {
        if (QMenu* submenu = action->menu()) {
            if (RemoveCommand(*submenu, command)) {
                return true;
            }
        } else if (CommandOf(action) == command) {
            menu.removeAction(action);
            delete action;
            return true;
        }
    }
    return false;
}

// Ids that are missing are skipped, so one list can be applied to popups that lack some of them.
void CViewTreeMenu::RemoveCommands(QMenu& menu, std::initializer_list<uint32_t> commands) {
    for (const uint32_t command : commands) {
        RemoveCommand(menu, command);
    }
}

// Looks at top-level submenu entries only and matches the caption exactly; deleting the submenu
// also destroys its entry action, which the submenu owns.
bool CViewTreeMenu::RemoveSubmenu(QMenu& menu, const char* caption) {
    for (QAction* action : menu.actions()) {
        if (action->menu() != nullptr && action->text() == QLatin1String(caption)) {
            menu.removeAction(action);
            delete action->menu();
            return true;
        }
    }
    return false;
}

// A missing id is ignored, so an entry removed earlier can still be named here.
void CViewTreeMenu::EnableCommand(QMenu& menu, uint32_t command, bool enable) {
    if (QAction* action = FindCommand(menu, command)) {
        action->setEnabled(enable);
    }
}

} // namespace orv

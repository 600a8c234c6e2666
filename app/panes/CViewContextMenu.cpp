/*
 * Describes each view context menu as a constant table of entries and turns a (menu id, popup
 * index) pair into a new QMenu. FindPopup picks the table, and Fill adds its separators, submenus
 * and commands, storing each command's id as action data and making the mode commands checkable.
 * BuildViewPopup chooses the spectral or spatial popup for a node's state and enables its Run and
 * Stop commands. CheckCommand and RemoveSeparatorAt then adjust a built menu. The tables never
 * change; each call builds a fresh menu that the caller owns.
 */
#include "app/panes/CViewContextMenu.h"

#include "app/panes/CViewTreeMenu.h"
#include "core/TypeIds.h"
#include "protocol/QUIBBStateController.h"

#include <QAction>
#include <QMenu>

#include <span>

namespace orv {
namespace {

using namespace ViewCommand;

// One entry of a popup: a command, a separator (id 0, no caption) or a submenu (its entries given).
struct Entry {
    // The command id, stored as the action's data; 0 and 1 are taken by kSeparator and kSubmenu,
    // so no command may use them.
    uint32_t id;
    // Read as Latin-1; null only on a separator, whose caption Fill never reads.
    const char* caption;
    // Read only when id is kSubmenu; empty otherwise.
    std::span<const Entry> submenu = {};
};

constexpr uint32_t kSeparator = 0;
constexpr uint32_t kSubmenu = 1;

// Shared by the spectral and overlay popups as the entries of their export submenu.
constexpr Entry kExportSpectralDataItems[] = {
    {kExportAllData, "All Data"},
    {kExportAllPeaks, "All Peaks"},
};

// The spectral view of a node with shown data. The scripting module's removals by position (5, then
// 8 twice, counted after its removals by command) take out the separators that its missing groups
// leave: the groups are ordered so that exactly separators stand there.
constexpr Entry kSpectralItems[] = {
    {kRunOnce, "Run Once"},
    {kRunContinuously, "Run Continuously"},
    {kStopScan, "Stop Scan"},
    {kSeparator, nullptr},
    {kResetZoom, "Reset Zoom"},
    {kPreviousZoom, "Previous Zoom"},
    {kSeparator, nullptr},
    {kDeltaMarker, "Delta Marker Select"},
    {kSingleFrequencyMarker, "Single Frequency Marker Select"},
    {kMultiFrequencyMarkers, "Multi-Frequency Markers Select"},
    {kFrequencyMarkerSelect, "Frequency Marker Select"},
    {kFrequencyMarkerExclude, "Frequency Marker Exclude"},
    {kSeparator, nullptr},
    {kClearDeltaMarker, "Clear Selected Delta Marker"},
    {kClearFrequencyMarkers, "Clear Selected Frequency Markers"},
    {kSeparator, nullptr},
    {kOpenScanDataDescription, "Open Scan Data Description"},
    {kSeparator, nullptr},
    {kExportSpectralSpatialFull, "Export Spectral/Spatial Full Scan Data"},
    {kSeparator, nullptr},
    {kSubmenu, CViewContextMenu::kExportSpectralDataCaption, kExportSpectralDataItems},
    {kSeparator, nullptr},
    {kCopyScanData, "Copy Scan Data"},
    {kCopyImage, "Copy Image"},
    {kPaste, "Paste"},
    {kSeparator, nullptr},
    {kAddUserComposite, "Add User Composite Node"},
    {kSeparator, nullptr},
    {kSettings, "Settings"},
};

// Shown when the spectral view has no data: only running, stopping and the settings.
constexpr Entry kSpectralNoDataItems[] = {
    {kRunOnce, "Run Once"},   {kRunContinuously, "Run Continuously"},
    {kStopScan, "Stop Scan"}, {kSeparator, nullptr},
    {kSettings, "Settings"},
};

// A user composite is never run and exports nothing of its own: its scan belongs to the parent node.
constexpr Entry kSpectralUserCompositeItems[] = {
    {kResetZoom, "Reset Zoom"},
    {kPreviousZoom, "Previous Zoom"},
    {kSeparator, nullptr},
    {kDeltaMarker, "Delta Marker Select"},
    {kSingleFrequencyMarker, "Single Frequency Marker Select"},
    {kMultiFrequencyMarkers, "Multi-Frequency Markers Select"},
    {kFrequencyMarkerSelect, "Frequency Marker Select"},
    {kFrequencyMarkerExclude, "Frequency Marker Exclude"},
    {kSeparator, nullptr},
    {kClearDeltaMarker, "Clear Selected Delta Marker"},
    {kClearFrequencyMarkers, "Clear Selected Frequency Markers"},
    {kSeparator, nullptr},
    {kCopyImage, "Copy Image"},
    {kSeparator, nullptr},
    {kSettings, "Settings"},
};

// The views of a comparison or overlay node; each tab takes away what does not apply to it.
constexpr Entry kSpectralOverlayItems[] = {
    {kResetZoom, "Reset Zoom"},
    {kPreviousZoom, "Previous Zoom"},
    {kSeparator, nullptr},
    {kClearDeltaMarker, "Clear Selected Delta Marker"},
    {kSeparator, nullptr},
    {kCopyScanData, "Copy Scan Data"},
    {kSubmenu, CViewContextMenu::kExportSpectralDataCaption, kExportSpectralDataItems},
    {kOpenScanDataDescription, "Open Scan Data Description"},
    {kSeparator, nullptr},
    {kCopyImage, "Copy Image"},
    {kPaste, "Paste"},
};

// The comparison result offers only Paste.
constexpr Entry kSpectralComparisonItems[] = {
    {kPaste, "Paste"},
};

// The heat map of a node with shown data: what a node kind offers is taken out of it.
constexpr Entry kSpatialItems[] = {
    {SpatialCommand::kRunOnce, "Run Once"},
    {SpatialCommand::kRunContinuously, "Run Continuously"},
    {SpatialCommand::kStopScan, "Stop Scan"},
    {kSeparator, nullptr},
    {SpatialCommand::kResetZoom, "Reset Zoom"},
    {SpatialCommand::kPreviousZoom, "Previous Zoom"},
    {kSeparator, nullptr},
    {SpatialCommand::kSingleCellSelect, "Single Cell Select"},
    {SpatialCommand::kMultiCellsSelect, "Multi-Cells Select"},
    {SpatialCommand::kSingleCellExcluding, "Single Cell Excluding"},
    {SpatialCommand::kMultiCellsExcluding, "Multi-Cells Excluding"},
    {kSeparator, nullptr},
    {SpatialCommand::kClearSelectedCells, "Clear Selected Cells"},
    {kSeparator, nullptr},
    {SpatialCommand::kExportSpatialData, "Export Spatial Data"},
    {SpatialCommand::kExportSpectralSpatialFull, "Export Spectral/Spatial Full Scan Data"},
    {SpatialCommand::kOpenScanDataDescription, "Open Scan Data Description"},
    {SpatialCommand::kEditOverlay, "Edit Overlay"},
    {SpatialCommand::kSelectZoomCells, "Select Zoom Cells For New Scan"},
    {kSeparator, nullptr},
    {SpatialCommand::kCopyScanData, "Copy Scan Data"},
    {SpatialCommand::kCopyImage, "Copy Image"},
    {SpatialCommand::kPaste, "Paste"},
    {SpatialCommand::kSettings, "Settings"},
};

// Its Stop Scan is kStopScanNoData, a command of its own, which is why the spatial ViewMenu
// carries that id and BuildViewPopup enables it as it does kStopScan.
constexpr Entry kSpatialNoDataItems[] = {
    {SpatialCommand::kRunOnce, "Run Once"},         {SpatialCommand::kRunContinuously, "Run Continuously"},
    {SpatialCommand::kStopScanNoData, "Stop Scan"}, {kSeparator, nullptr},
    {SpatialCommand::kSettings, "Settings"},
};

// No run, selection or export commands, as in the spectral user composite.
constexpr Entry kSpatialUserCompositeItems[] = {
    {SpatialCommand::kResetZoom, "Reset Zoom"},
    {SpatialCommand::kPreviousZoom, "Previous Zoom"},
    {SpatialCommand::kOpenScanDataDescription, "Open Scan Data Description"},
    {SpatialCommand::kEditOverlay, "Edit Overlay"},
    {kSeparator, nullptr},
    {SpatialCommand::kCopyImage, "Copy Image"},
    {SpatialCommand::kSettings, "Settings"},
};

// The comparison and blind-spot views; the result pane takes away what belongs to an input scan.
constexpr Entry kSpatialComparisonItems[] = {
    {SpatialCommand::kResetZoom, "Reset Zoom"},
    {SpatialCommand::kPreviousZoom, "Previous Zoom"},
    {kSeparator, nullptr},
    {SpatialCommand::kOpenScanDataDescription, "Open Scan Data Description"},
    {kSeparator, nullptr},
    {SpatialCommand::kCopyImage, "Copy Image"},
    {SpatialCommand::kPaste, "Paste"},
};

// Only Paste, for the popup listed as "Spatial Comparison Right Click-1".
constexpr Entry kSpatialComparisonPasteItems[] = {
    {SpatialCommand::kPaste, "Paste"},
};

// The selection and marker modes of both views; one switch cannot hold duplicate case values, so
// the spatial and spectral ids listed here are all distinct.
bool IsCheckable(uint32_t id) {
    switch (id) {
    case SpatialCommand::kSingleCellSelect:
    case SpatialCommand::kMultiCellsSelect:
    case SpatialCommand::kSingleCellExcluding:
    case SpatialCommand::kMultiCellsExcluding:
    case kDeltaMarker:
    case kSingleFrequencyMarker:
    case kMultiFrequencyMarkers:
    case kFrequencyMarkerSelect:
    case kFrequencyMarkerExclude:
        return true;
    default:
        return false;
    }
}

// Entries are added in table order, so positions in the built menu count separators and submenu
// actions just as the table does; a submenu is owned by its parent menu and filled recursively.
void Fill(QMenu& menu, std::span<const Entry> entries) {
    for (const Entry& entry : entries) {
        if (entry.id == kSeparator) {
            menu.addSeparator();
        } else if (entry.id == kSubmenu) {
            Fill(*menu.addMenu(QString::fromLatin1(entry.caption)), entry.submenu);
        } else {
            QAction* action = menu.addAction(QString::fromLatin1(entry.caption));
            action->setData(QVariant::fromValue<uint>(entry.id));
            action->setCheckable(IsCheckable(entry.id));
        }
    }
}

// One popup: the menu id and index it is looked up by, its name, which becomes the menu's title,
// and its entries.
struct Popup {
    uint32_t menu;
    int index;
    const char* name;
    std::span<const Entry> entries;
};

// Ten popups, five per view; each (menu, index) pair must appear once, as FindPopup returns the
// first match.
constexpr Popup kPopups[] = {
    {CViewContextMenu::kSpectralMenu, CViewContextMenu::kSpectralPopup, "Spectral Right Click",
     kSpectralItems},
    {CViewContextMenu::kSpectralMenu, CViewContextMenu::kSpectralNoDataPopup, "Right click When No Data",
     kSpectralNoDataItems},
    {CViewContextMenu::kSpectralMenu, CViewContextMenu::kSpectralUserCompositePopup,
     "Spectral Right Click in SS User Composite", kSpectralUserCompositeItems},
    {CViewContextMenu::kSpectralMenu, CViewContextMenu::kSpectralOverlayPopup, "Spectral Overlay Right Click",
     kSpectralOverlayItems},
    {CViewContextMenu::kSpectralMenu, CViewContextMenu::kSpectralComparisonPopup,
     "Spectral Comparison Right Click", kSpectralComparisonItems},
    {CViewContextMenu::kSpatialMenu, CViewContextMenu::kSpatialPopup, "Spatial Right Click", kSpatialItems},
    {CViewContextMenu::kSpatialMenu, CViewContextMenu::kSpatialNoDataPopup, "Right Click When No Data",
     kSpatialNoDataItems},
    {CViewContextMenu::kSpatialMenu, CViewContextMenu::kSpatialUserCompositePopup,
     "Spatial Right Click in SS User Composite", kSpatialUserCompositeItems},
    {CViewContextMenu::kSpatialMenu, CViewContextMenu::kSpatialComparisonPopup,
     "Spatial Comparison Right Click", kSpatialComparisonItems},
    {CViewContextMenu::kSpatialMenu, CViewContextMenu::kSpatialComparisonPastePopup,
     "Spatial Comparison Right Click-1", kSpatialComparisonPasteItems},
};

// A linear search over the ten popups; null for a pair not listed.
const Popup* FindPopup(uint32_t menu, int index) {
    for (const Popup& popup : kPopups) {
        if (popup.menu == menu && popup.index == index) {
            return &popup;
        }
    }
    return nullptr;
}

} // namespace

// An empty string, not null, for an unknown pair, so the result can always be read.
const char* CViewContextMenu::PopupName(uint32_t menu, int popup) {
    const Popup* found = FindPopup(menu, popup);
    return found != nullptr ? found->name : "";
}

// The spectral no-data popup reuses kStopScan, so its no-data Stop id is 0 and BuildViewPopup
// skips it.
const CViewContextMenu::ViewMenu CViewContextMenu::kSpectralViewMenu{kSpectralMenu,
                                                                     kSpectralPopup,
                                                                     kSpectralNoDataPopup,
                                                                     kSpectralUserCompositePopup,
                                                                     ViewCommand::kRunOnce,
                                                                     ViewCommand::kRunContinuously,
                                                                     ViewCommand::kStopScan,
                                                                     0,
                                                                     ViewCommand::kCopyScanData,
                                                                     ViewCommand::kSettings};
// Fields in ViewMenu's order: the menu, its three popups, then the Run Once, Run Continuously,
// Stop Scan, no-data Stop Scan, copy-scan-data and settings commands.
const CViewContextMenu::ViewMenu CViewContextMenu::kSpatialViewMenu{kSpatialMenu,
                                                                    kSpatialPopup,
                                                                    kSpatialNoDataPopup,
                                                                    kSpatialUserCompositePopup,
                                                                    SpatialCommand::kRunOnce,
                                                                    SpatialCommand::kRunContinuously,
                                                                    SpatialCommand::kStopScan,
                                                                    SpatialCommand::kStopScanNoData,
                                                                    SpatialCommand::kCopyScanData,
                                                                    SpatialCommand::kSettings};

std::unique_ptr<QMenu> CViewContextMenu::BuildViewPopup(const ViewMenu& ids, bool hasData, uint16_t nodeKind,
                                                        int32_t workflowState, bool stopOffered) {
    // Missing data outranks node kind: a user composite without data gets the no-data popup.
    // Example: with data, a user composite node gets userCompositePopup and any other node kind
    // gets popup.
    const int popup = !hasData                                            ? ids.noDataPopup
                      : nodeKind == kTypeSpectralSpatialUserCompositeNode ? ids.userCompositePopup
                                                                          : ids.popup;
    // For kSpectralViewMenu and kSpatialViewMenu, every popup chosen above is listed in kPopups,
    // so BuildPopup finds it.
    std::unique_ptr<QMenu> menu = BuildPopup(ids.menu, popup);
    using Run = QUIBBStateController;
    // Both Run commands are enabled only in the kReady workflow state; the user composite popups
    // list neither.
    CViewTreeMenu::EnableCommand(*menu, ids.runOnce, workflowState == Run::kReady);
    CViewTreeMenu::EnableCommand(*menu, ids.runContinuously, workflowState == Run::kReady);
    // Stop stops what the project tool bar's Stop stops (a set-up waiting for the analyser, a Scan held
    // while the program connects), and is offered as that Stop is.
    const bool stoppable = stopOffered;
    // Stop Scan follows stopOffered alone, whatever the workflow state.
    CViewTreeMenu::EnableCommand(*menu, ids.stopScan, stoppable);
    // Zero means the view has no separate no-data Stop command.
    if (ids.stopScanNoData != 0) {
        // A node's first scan shows no data until its first cells arrive: that menu's Stop Scan stops
        // too.
        CViewTreeMenu::EnableCommand(*menu, ids.stopScanNoData, stoppable);
    }
    return menu;
}

std::unique_ptr<QMenu> CViewContextMenu::BuildPopup(uint32_t menu, int popup) {
    const Popup* found = FindPopup(menu, popup);
    // An unlisted pair gives null, not an empty menu; the caller must check before using it.
    if (found == nullptr) {
        return nullptr;
    }
    // Parentless: the unique_ptr is its only owner, and the popup's name becomes its title.
    auto built = std::make_unique<QMenu>(QString::fromLatin1(found->name));
    Fill(*built, found->entries);
    return built;
}

// Does nothing when the menu lacks the command, so a check can be set on any popup.
void CViewContextMenu::CheckCommand(QMenu& menu, uint32_t command, bool checked) {
    if (QAction* action = CViewTreeMenu::FindCommand(menu, command)) {
        action->setChecked(checked);
    }
}

bool CViewContextMenu::RemoveSeparatorAt(QMenu& menu, int position) {
    const QList<QAction*> actions = menu.actions();
    // Refuses a position out of range or an action that is not a separator, so a shifted position
    // never removes a command; positions count every action, separators and submenus included,
    // after earlier removals.
    if (position < 0 || position >= actions.size() || !actions[position]->isSeparator()) {
        return false;
    }
    QAction* separator = actions[position];
    menu.removeAction(separator);
    // Fill's separators are owned by the menu and deleted here; a separator owned elsewhere is
    // only taken out and left to its owner.
    if (separator->parent() == &menu) {
        delete separator;
    }
    return true;
}

} // namespace orv

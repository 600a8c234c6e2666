#pragma once

// The option panel under a result view: made by the maker its library installed, placed, shown and
// initialised. A maker that throws or makes no window leaves the view without a panel, and the user
// is told.
//
// User-interface thread only.

#include "platform/CLocale.h"
#include "platform/debug/DebugOutput.h"
#include "platform/ui/Prompt.h"

#include <QWidget>

#include <exception>
#include <memory>

namespace orv {

// `slot` holds the panel from the moment the maker returns it, so that the panel's own start-up
// finds it there. `viewName` names the view in the debug output.
template <typename Panel, typename Make>
void MakeOptionPanel(std::unique_ptr<Panel>& slot, const char* viewName, Make&& make) {
    try {
        slot = make();
    } catch (const std::exception& failure) {
        OutputDebugString(FormatC("%s: option panel: %s\n", viewName, failure.what()));
        slot.reset();
    }
    if (slot == nullptr || slot->GetWidget() == nullptr) {
        slot.reset();
        ShowPrompt("Failed in creating CMyFormView", "", PromptButtons::Ok, PromptIcon::None);
        return;
    }
    slot->GetWidget()->setGeometry(0, 0, 200, 150);
    slot->GetWidget()->show();
    slot->OnInitialUpdate();
}

} // namespace orv

#pragma once

// The set-up the scan settings pages' tests share: a node's sheet opened on the page, its controls
// found by id, its arrows and Apply clicked as the user does, every box answered by a script, and no
// scanner attached unless a test says otherwise.

#include "analyzers/CInstrumentInfo.h"
#include "dialogs/CSpinButtonCtrl.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/dialogs/support/SheetTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace orv::testing {

// The probe type the instrument state reports, put back afterwards.
class ScopedProbeType {
public:
    explicit ScopedProbeType(eProbeType type) : m_previous(GetInstrumentInfo().GetProbeType()) {
        GetInstrumentInfo().SetProbeType(type);
    }
    ~ScopedProbeType() { GetInstrumentInfo().SetProbeType(m_previous); }
    ScopedProbeType(const ScopedProbeType&) = delete;
    ScopedProbeType& operator=(const ScopedProbeType&) = delete;

private:
    eProbeType m_previous;
};

template <class Page> class ScanPageFixture : public SheetFixture {
protected:
    // Opens the node's sheet on its page `index`, which must be a `Page`.
    Page& OpenPage(QNodeMediator& node, int32_t index) {
        sheet = OpenSheet(node, index);
        EXPECT_NE(sheet, nullptr);
        auto* page = dynamic_cast<Page*>(sheet->GetActivePage());
        EXPECT_NE(page, nullptr);
        return *page;
    }
    template <class T = QWidget> T& Control(Page& page, int id) {
        auto* control = dynamic_cast<T*>(page.GetControl(id));
        EXPECT_NE(control, nullptr) << id;
        return *control;
    }
    QLineEdit& Edit(Page& page, int id) { return Control<QLineEdit>(page, id); }
    QComboBox& List(Page& page, int id) { return Control<QComboBox>(page, id); }
    QPushButton& ApplyButton() { return *sheet->GetButton(CNodeOptionsSheet::kApplyId); }
    void PressApply() { Click(ApplyButton()); }
    // Clicks one of the arrows of a spin control.
    void Spin(Page& page, int id, bool up) {
        auto& spin = Control<CSpinButtonCtrl>(page, id);
        Click(up ? *spin.GetUpButton() : *spin.GetDownButton());
    }

    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    ScopedProbeType probe{eProbeType::NoScanner};
    CNodeOptionsSheet* sheet = nullptr;
};

} // namespace orv::testing

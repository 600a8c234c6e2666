#pragma once

// How the tests of both view side panels drive a panel: real clicks on its controls and on its
// "Options" button, keys typed into its edits, and the project-modified marks posted meanwhile.
// `ViewTest` is the fixture of the view the panel sits under, `PanelType` the panel the view makes; each
// test opens its own nodes.

#include "project/windowinterfaces/NodeMessages.h"
#include "tests/views/support/MenuItems.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

template <class ViewTest, class PanelType> class SidePanelTest : public ViewTest {
public:
    ~SidePanelTest() override { this->mediator.reset(); }

protected:
    SidePanelTest() { PanelType::Install(); }

    // The view's panel (in place of the view fixture's recording one).
    PanelType& Panel() { return *dynamic_cast<PanelType*>(this->View().GetFormView()); }
    QAbstractButton* Box(int id) { return static_cast<QAbstractButton*>(Panel().GetControl(id)); }
    QLineEdit* Edit(int id) { return static_cast<QLineEdit*>(Panel().GetControl(id)); }
    // A click on the control's indicator, then the posted messages delivered.
    void Click(int id) {
        QWidget* control = Panel().GetControl(id);
        ASSERT_TRUE(control->isVisible()) << id;
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
        this->Pump();
    }
    // The project-modified marks posted since the node was opened.
    int ModifiedPosts() {
        this->Pump();
        const std::vector<uint32_t> ids = this->window.target.Ids();
        return static_cast<int>(std::count(ids.begin(), ids.end(), NodeMessage::kProjectModified));
    }
    // Opens the "Options" menu with a real click and chooses the command (0: none); answers what the
    // menu offered.
    std::vector<std::string> ChooseOption(uint32_t command) {
        std::vector<std::string> offered;
        Panel().SetMenuRunner([&](QMenu& menu, const QPoint& /*at*/) -> QAction* {
            offered = testing::MenuItems(menu);
            for (QAction* action : menu.actions()) {
                if (command != 0 && action->data().toUInt() == command) {
                    return action;
                }
            }
            return nullptr;
        });
        QTest::mouseClick(Panel().GetControl(PanelType::kOptionsButton), Qt::LeftButton);
        return offered;
    }
    // The edit's text replaced by keys typed into it.
    void Type(int id, const QString& text) {
        QLineEdit* edit = Edit(id);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // A left click on the panel's own ground, left of the "Options" button.
    void ClickGround() {
        QTest::mouseClick(&Panel(), Qt::LeftButton, {}, QPoint(2, 42));
        this->Pump();
    }
};

} // namespace orv::test

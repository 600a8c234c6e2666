#pragma once

// Project windows whose nodes open their views in the program's real view frames.

#include "app/projectwindows/CFormViewFactory.h"
#include "tests/app/support/ProjectWindowsFixture.h"
#include "tests/platform/support/TestName.h"
#include "views/spatial/CViewFrameMaker.h"

#include <string>

namespace orv::testing {

class ProjectViewsFixture : public ProjectWindowsFixture {
public:
    // The frame maker is global: the next test starts without this one's frames.
    ~ProjectViewsFixture() override { CFormViewFactory::SetFrameMaker({}); }
    ProjectViewsFixture(const ProjectViewsFixture&) = delete;
    ProjectViewsFixture& operator=(const ProjectViewsFixture&) = delete;

protected:
    explicit ProjectViewsFixture(const std::string& name = TestName()) : ProjectWindowsFixture(name) {
        CViewFrameMaker::Install();
    }
};

} // namespace orv::testing

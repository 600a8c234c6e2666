#pragma once

// The tab strip of the view bars and panels: a tab strip of its own type, drawn by the style, whose
// captions show whole (CTabStrip).

#include "app/controls/CTabStrip.h"

namespace orv {

class CDisplayTab : public CTabStrip {
public:
    using CTabStrip::CTabStrip;
};

} // namespace orv

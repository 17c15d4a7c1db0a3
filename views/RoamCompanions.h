#pragma once
// The panes that work beside the roam pane, as far as the roam pane drives
// them: the rulers, the corner box, the tools palette, the position readout,
// the magnifier and the overview panes, each with a header of its own. The
// pane that implements one is owned by its window, the roam pane only holds
// a plain pointer to it, and every call is skipped while that pointer is
// null.

#include "views/MagnBase.h"
#include "views/NavgBase.h"
#include "views/PositionBase.h"
#include "views/RulerBase.h"
#include "views/ToolsBase.h"

class CRoamBase;
class CRoamManager;

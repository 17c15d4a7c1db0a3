#pragma once
// Tests stand above the order and may include from any folder.
#include "ui/kit/Button.h"
#include "views/Pane.h"

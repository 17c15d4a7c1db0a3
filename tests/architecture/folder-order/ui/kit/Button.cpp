// Upward: the toolkit reaches into a pane above it.
#include "ui/kit/Button.h"
#include "views/Pane.h"

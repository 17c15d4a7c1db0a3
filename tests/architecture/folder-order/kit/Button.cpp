// Upward: the toolkit reaches into a pane above it.
#include "kit/Button.h"
#include "views/Pane.h"

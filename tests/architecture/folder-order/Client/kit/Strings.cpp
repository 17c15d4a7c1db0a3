// Across: the Client includes a folder of the Viewer.
#include "foundation/Text.h"

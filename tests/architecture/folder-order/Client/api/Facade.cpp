// Upward: the facade reaches the layout engine of a folder above it.
#include "Client/api/Facade.h"
#include "Client/workflow/logic/Engine.h"

// Into the tests: no folder of a chain includes them.
#include "app/Core.h"
#include "tests/kit/Helper.h"

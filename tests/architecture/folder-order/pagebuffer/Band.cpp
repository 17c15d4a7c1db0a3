// One layer: pagebuffer and barcode stand side by side.
#include "barcode/Reader.h"

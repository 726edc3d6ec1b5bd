// Planted: a runtime module the layer order does not know.
#include "rt/base/value.h"

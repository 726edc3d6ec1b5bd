// Planted: the expressions reaching up into the table engine.
#include "rt/rdd/work_area.h"

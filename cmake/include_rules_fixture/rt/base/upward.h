// Planted: the value layer reaching up into the table engine.
#include "rt/base/value.h"
#include "rt/rdd/dbf_table.h"

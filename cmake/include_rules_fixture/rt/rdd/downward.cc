// Allowed: the table engine on the expressions and the OS seam.
#include "rt/expr/compiler.h"
#include "rt/os/file.h"

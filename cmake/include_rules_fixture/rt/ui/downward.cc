// Allowed: the forms on the terminal, the expressions and the OS seam.
#include "rt/expr/compiler.h"
#include "rt/os/env.h"
#include "rt/term/keys.h"

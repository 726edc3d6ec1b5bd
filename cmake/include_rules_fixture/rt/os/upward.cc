// Planted: the OS seam reaching up into the terminal.
#include "rt/term/keys.h"

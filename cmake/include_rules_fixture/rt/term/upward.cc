// Planted: the terminal reaching up into the form loop.
#include "rt/ui/read.h"

#include "TAdvStringGrid.h"

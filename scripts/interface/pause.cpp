#include "interface/pause.h"

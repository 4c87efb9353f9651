#include "interface/touch.h"

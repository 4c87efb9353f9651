#include "side.h"

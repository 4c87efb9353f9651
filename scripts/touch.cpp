#include "touch.h"

#include "fights.h"

#include "activities/fights.h"

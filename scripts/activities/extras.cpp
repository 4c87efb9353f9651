#include "activities/extras.h"

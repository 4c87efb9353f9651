#include "activities/arsenal.h"

#include "activities/story2.h"

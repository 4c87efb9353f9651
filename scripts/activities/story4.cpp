#include "activities/story4.h"

#include "activities/story3.h"

#include "activities/tutorial.h"

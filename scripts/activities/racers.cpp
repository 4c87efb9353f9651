#include "activities/racers.h"

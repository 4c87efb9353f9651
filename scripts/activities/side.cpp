#include "activities/side.h"

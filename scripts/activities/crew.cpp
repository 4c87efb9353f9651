#include "activities/crew.h"

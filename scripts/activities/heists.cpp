#include "activities/heists.h"

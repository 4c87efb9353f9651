#include "activities/jobs2.h"

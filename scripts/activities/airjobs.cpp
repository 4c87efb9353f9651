#include "activities/airjobs.h"

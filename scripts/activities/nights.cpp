#include "activities/nights.h"

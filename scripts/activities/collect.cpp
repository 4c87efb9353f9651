#include "activities/collect.h"

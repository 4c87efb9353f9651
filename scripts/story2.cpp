#include "story2.h"

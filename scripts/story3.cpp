#include "story3.h"

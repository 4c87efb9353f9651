#include "story4.h"

#include "arsenal.h"

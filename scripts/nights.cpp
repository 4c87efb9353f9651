#include "nights.h"

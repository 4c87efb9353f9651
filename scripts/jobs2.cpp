#include "jobs2.h"

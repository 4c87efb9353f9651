#include "airjobs.h"

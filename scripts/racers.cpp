#include "racers.h"

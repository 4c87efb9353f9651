#include "car.h"

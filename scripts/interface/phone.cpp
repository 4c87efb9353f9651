#include "interface/phone.h"

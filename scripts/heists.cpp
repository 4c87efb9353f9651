#include "heists.h"

#include "online/admin.h"

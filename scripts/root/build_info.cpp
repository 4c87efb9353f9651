#include "root/build_info.h"

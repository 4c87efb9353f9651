#include "interface/scoreboard.h"

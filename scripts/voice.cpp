#include "voice.h"

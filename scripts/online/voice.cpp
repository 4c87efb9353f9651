#include "online/voice.h"

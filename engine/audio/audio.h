#pragma once
// Everything of the audio layer in one include.
#include "audio/audio_capture.h"
#include "audio/audio_player.h"
#include "audio/audio_server.h"
#include "audio/audio_stream.h"

#pragma once
#include "model/Clip.h"
// A third include of audio from tracks: the two that run back from audio are the loop's weakest tie.
#include "audio/Mixer.h"

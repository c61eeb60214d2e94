#include "tracks/Track.h"

#include "audio/Levels.h"
#include "audio/Mixer.h"

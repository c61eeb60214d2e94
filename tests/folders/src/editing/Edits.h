#pragma once
#include "tracks/Track.h"

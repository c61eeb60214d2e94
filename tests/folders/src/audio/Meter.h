#pragma once
// Angle brackets find the tree's header with src/ on the path, as quotes do.
#include <tracks/Track.h>

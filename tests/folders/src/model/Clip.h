#pragma once
// The model knows no track: #include "tracks/Track.h" stays a comment.
#include "platform/foundation/Time.h"

#include <vector>

// Read as every file of src/ is, whatever its name.
#include "tracks/Track.h"

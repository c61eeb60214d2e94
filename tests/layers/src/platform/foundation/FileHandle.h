#pragma once
// The platform may include system headers.
#include <unistd.h>

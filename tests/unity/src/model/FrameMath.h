#pragma once

namespace vtl {

// An ordinary function of another library: ClipTrim.cpp's file-local int overload meets the calls
// of ClipSpeed.cpp, which includes this header, in a unit.
double wholeSeconds(double seconds);

// Only ClipSpeed.cpp includes this header: its own file-local overload shows when it is compiled
// alone.
double clampedSpeed(double speed);

} // namespace vtl

namespace vtl::frame_math {

// Apart from the file-local ones in vtl::lengths and vtl::nudge.
int stepOf(double seconds);

} // namespace vtl::frame_math

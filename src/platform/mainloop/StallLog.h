#pragma once
// The stall log: with VISTREL_STALL_LOG=FILE set, the main thread appends to FILE one line for
// each main-queue task and each Qt event it spent more than 16 ms on, with its length, the
// processor time it used in that span, for outer events the time it waited for a processor
// ("queued"; a busy machine's share), and where it came from (the task's function; the event's
// type and receiver). An event inside another shows "?" for both times: its outer event holds them.
// The rest of a length was spent blocked. A measuring aid for developers; without the variable
// nothing is hooked and events are delivered as ever.

#include "platform/foundation/Result.h"

#include <filesystem>
#include <string_view>

namespace vtl {

// Main thread, after the QApplication exists. Does nothing when the variable is unset or empty; a
// file that cannot be opened is logged and nothing is hooked. Uninstalls itself when the
// application object goes away.
void installStallLogFromEnvironment();

// The same with the file and threshold given (tests). Installing again replaces the earlier log.
Status installStallLog(const std::filesystem::path& file, double thresholdSeconds = 0.016);
void uninstallStallLog();

// With the log installed, one line "T s: mark NAME (cpu C s)" on the log's clocks (C: the main
// thread's processor time since the install), so the time between two steps of a road (a key and
// the window it opens) reads off the same file as the stalls between them. Main thread; nothing
// without the log.
void markStallLog(std::string_view name);

} // namespace vtl

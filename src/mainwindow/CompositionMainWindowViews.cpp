// The destructors out of line give the interfaces one home for their type information.
#include "mainwindow/CompositionMainWindowViews.h"

#include "mainwindow/PlaybackPowerAssertion.h"

namespace vtl {

CompositionMainWindowViews::~CompositionMainWindowViews() = default;
PlaybackPowerAssertion::~PlaybackPowerAssertion() = default;

} // namespace vtl

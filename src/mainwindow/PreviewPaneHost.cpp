// The destructor out of line gives the interface one home for its type information, so the
// window and the preview, built into different libraries, agree on it.
#include "mainwindow/PreviewPaneHost.h"

namespace vtl {

PreviewPaneHost::~PreviewPaneHost() = default;

} // namespace vtl

#include "export_upload/support/FakeService.h"

namespace {

// Joins the batches of the timeline tests too, which name a function so.
int startService() {
    return 0;
}

} // namespace

int fakeServicePort() {
    return startService();
}

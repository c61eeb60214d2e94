#pragma once
// A drag holds the whole desktop's pointer until its button comes up. One the toolkit starts once
// the button is up already (a text entry's own timer carrying a quick flick out of its selection
// on, a press that reaches a list after its release) would wait for a release that has come and
// gone: no program could be clicked and no key would reach ours. A drag that finds no button down
// at the X server as it starts ends at once; one that does ends with its release or Escape, as
// always. Installed once for the application; main thread.

namespace vtl {

// Idempotent.
void endDragsWithoutAButton();

} // namespace vtl

#pragma once
// The contents of the language and speech groups: an object's language chooser, the chooser that
// adds a language, the speaker role, the help shown while speech has no language, and a
// language's text group (its text, the voices pop-up with a header per locale, the warning when
// the voice speaks another language, and the two preview segments).

#include <functional>

namespace vtl {

class InspectorContentViewRegistry;

void registerSpeechContentViews(InspectorContentViewRegistry& registry);
// What an empty preview sounds (the system's beep unless a test listens); null restores it.
void setSpeechPreviewBeeper(std::function<void()> beeper);

} // namespace vtl

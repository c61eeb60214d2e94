/*
 * Keeps the voice-over sheet's functions in one function-local static, both empty until set;
 * setting them again replaces the pair for holders of the reference.
 */
#include "mainwindow/views/VoiceOverSheetRegistry.h"

namespace vtl {

namespace {

VoiceOverSheetFactory& registeredVoiceOverSheetFactory() {
    static VoiceOverSheetFactory factory;
    return factory;
}

} // namespace

void setVoiceOverSheetFactory(VoiceOverSheetFactory factory) {
    registeredVoiceOverSheetFactory() = std::move(factory);
}

const VoiceOverSheetFactory& voiceOverSheetFactory() {
    return registeredVoiceOverSheetFactory();
}

} // namespace vtl

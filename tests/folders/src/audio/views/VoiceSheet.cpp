#include "audio/Mixer.h"
#include "document/Document.h"
#include "moc_VoiceSheet.cpp"

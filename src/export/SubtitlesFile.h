#pragma once
// Saves a language's captions of a composition as a SubRip (".srt") file: the caption text in
// UTF-8, written atomically, so a failed write leaves any earlier file as it was. The failure is
// the caller's to report.

#include "platform/foundation/Result.h"

#include <string>

namespace vtl {

class CompositionObjectsContainer;
class VistrelLanguage;

Status writeSubtitlesFile(const CompositionObjectsContainer& container, const VistrelLanguage& language,
                          const std::string& path);

} // namespace vtl

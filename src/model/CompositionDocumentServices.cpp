/*
 * Copies the speech preferences between documents and picks the folder for generated speech.
 */
#include "model/CompositionDocumentServices.h"

#include <filesystem>

namespace vtl {

// life_ is left out, so the copy gets its own token and references to the original do not follow
// it.
CompositionDocumentServices::CompositionDocumentServices(const CompositionDocumentServices& other)
    : recentlyUsedVoices_(other.recentlyUsedVoices_)
    , mostRecentLanguageName_(other.mostRecentLanguageName_) {}

CompositionDocumentServices&
CompositionDocumentServices::operator=(const CompositionDocumentServices& other) {
    recentlyUsedVoices_ = other.recentlyUsedVoices_;
    mostRecentLanguageName_ = other.mostRecentLanguageName_;
    return *this;
}

std::string CompositionDocumentServices::generatedSpeechBasePath() const {
    if (std::optional<std::string> package = packagePath()) return *package + "/GeneratedSpeech";
    // The error_code overload reports failure without throwing, which lets "/tmp" step in.
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) temporary = "/tmp";
    return (temporary / "GeneratedSpeech").string();
}

} // namespace vtl

/*
 * Decides the upload panel's next step from button presses and from the ends of the export and the
 * upload; the work itself is left to the caller, who acts on the returned step. The way through is
 * SignedIn, Details, Exporting, Uploading, Done: forward() makes the first moves, exportFinished()
 * and uploadFinished() the later ones. An event that does not fit the current state, or comes
 * after closing, yields None and changes nothing. The failure text is shared state: besides being
 * shown, it decides whether retry() is open.
 */
#include "export/YouTubeUploadFlow.h"

#include "platform/foundation/Log.h"

namespace vtl {

// Created, SignedIn and NotSignedIn fall to the default and share the sign-in page.
YouTubeUploaderPage YouTubeUploadFlow::page() const {
    switch (state_) {
    case YouTubeUploaderState::Details:
        return YouTubeUploaderPage::Details;
    case YouTubeUploaderState::Exporting:
        return YouTubeUploaderPage::Exporting;
    case YouTubeUploaderState::Uploading:
        return YouTubeUploaderPage::Uploading;
    case YouTubeUploaderState::Done:
        return YouTubeUploaderPage::Done;
    default:
        return YouTubeUploaderPage::SignIn;
    }
}

void YouTubeUploadFlow::setSignedIn(bool signedIn) {
    // Testing the page rather than one state lets the answer flip back and forth while signing in,
    // yet a late answer cannot pull the user off the details page.
    if (closed_ || page() != YouTubeUploaderPage::SignIn) return;
    state_ = signedIn ? YouTubeUploaderState::SignedIn : YouTubeUploaderState::NotSignedIn;
}

bool YouTubeUploadFlow::forwardEnabled(const YouTubeUploadForm& form) const {
    if (closed_) return false;
    switch (state_) {
    case YouTubeUploaderState::SignedIn:
    case YouTubeUploaderState::Done:
        return true;
    case YouTubeUploaderState::Details:
        return canUpload(form);
    default:
        return false;
    }
}

std::string YouTubeUploadFlow::forwardTitleKey() const {
    return state_ == YouTubeUploaderState::Done ? "YouTube_Done" : "YouTube_Next";
}

YouTubeUploadStep YouTubeUploadFlow::forward(const YouTubeUploadForm& form) {
    if (closed_) return YouTubeUploadStep::None;
    switch (state_) {
    case YouTubeUploaderState::SignedIn:
        state_ = YouTubeUploaderState::Details;
        return YouTubeUploadStep::ShowDetails;
    case YouTubeUploaderState::Details:
        // Checked again here, so an incomplete form starts no export even if the button's enabled
        // state was out of date.
        if (!canUpload(form)) return YouTubeUploadStep::None;
        state_ = YouTubeUploaderState::Exporting;
        failure_.clear();
        return YouTubeUploadStep::StartExport;
    case YouTubeUploaderState::Done:
        closed_ = true;
        return YouTubeUploadStep::ClosePanel;
    default:
        logMessage("unpredicted state");
        return YouTubeUploadStep::None;
    }
}

YouTubeUploadStep YouTubeUploadFlow::cancel() {
    if (!cancelEnabled()) return YouTubeUploadStep::None;
    // state_ keeps its value, so the switch can still tell which job to stop; the end that job
    // reports later meets closed_ and is ignored.
    closed_ = true;
    switch (state_) {
    case YouTubeUploaderState::Exporting:
        return YouTubeUploadStep::CancelExportAndClose;
    case YouTubeUploaderState::Uploading:
        return YouTubeUploadStep::CancelUploadAndClose;
    default:
        return YouTubeUploadStep::ClosePanel;
    }
}

YouTubeUploadStep YouTubeUploadFlow::retry() {
    if (!retryVisible()) return YouTubeUploadStep::None;
    // An empty failure hides Retry, so a second press does nothing until the upload fails again.
    // The state stays Uploading, which uploadFinished() requires.
    failure_.clear();
    return YouTubeUploadStep::ResumeUpload;
}

YouTubeUploadStep YouTubeUploadFlow::exportFinished(bool succeeded, const std::string& reason) {
    if (closed_ || state_ != YouTubeUploaderState::Exporting) return YouTubeUploadStep::None;
    if (!succeeded) {
        // A movie that did not come out whole is never sent; the reason stays on the export page.
        failure_ = reason.empty() ? std::string("The movie could not be exported.") : reason;
        return YouTubeUploadStep::None;
    }
    state_ = YouTubeUploaderState::Uploading;
    return YouTubeUploadStep::StartUpload;
}

YouTubeUploadStep YouTubeUploadFlow::uploadFinished(bool succeeded, const std::string& reason) {
    if (closed_ || state_ != YouTubeUploaderState::Uploading) return YouTubeUploadStep::None;
    if (!succeeded) {
        // The fallback text is needed for more than display: with an empty failure_,
        // retryVisible() would be false and the upload could not be resumed.
        failure_ = reason.empty() ? std::string("The upload failed.") : reason;
        return YouTubeUploadStep::None;
    }
    failure_.clear();
    state_ = YouTubeUploaderState::Done;
    return YouTubeUploadStep::ShowDone;
}

} // namespace vtl

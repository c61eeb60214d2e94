#pragma once
// The uploader's states and pages, and what each button does in each state: sign in, fill in the
// details, export, upload, done. A failed export or upload stays on its page with the reason and
// Retry (the upload resumes where the service stopped); Cancel leaves from every state but done,
// stopping the export or upload under way. The sheet asks this what to do and does it. Qt-free;
// owned by the uploader sheet; main thread only.

#include "export/YouTubeUploadForm.h"

#include <cstdint>
#include <string>

namespace vtl {

enum class YouTubeUploaderState : std::int32_t {
    Created = 0,
    SignedIn = 1,
    NotSignedIn = 2,
    Details = 3,
    Exporting = 4,
    Uploading = 5,
    Done = 6,
};

enum class YouTubeUploaderPage { SignIn = 0, Details = 1, Exporting = 2, Uploading = 3, Done = 4 };

// What the sheet is to do after a button or an event.
enum class YouTubeUploadStep {
    None,
    ShowDetails, // fetch the categories and show the details page
    StartExport,
    StartUpload,
    ResumeUpload,
    ShowDone,
    ClosePanel,
    CancelExportAndClose,
    CancelUploadAndClose,
};

class YouTubeUploadFlow {
public:
    YouTubeUploaderState state() const { return state_; }
    YouTubeUploaderPage page() const;
    // Set once the panel has been closed; later events change nothing.
    bool closed() const { return closed_; }
    // The reason of a failed export or upload, empty while none failed.
    const std::string& failure() const { return failure_; }

    // The sign-in state is known (keychain read, sign-in ended, signed out); counts on the sign-in
    // page only.
    void setSignedIn(bool signedIn);
    bool forwardEnabled(const YouTubeUploadForm& form) const;
    bool cancelEnabled() const { return !closed_ && state_ != YouTubeUploaderState::Done; }
    bool retryVisible() const {
        return !closed_ && state_ == YouTubeUploaderState::Uploading && !failure_.empty();
    }
    // The forward button's title key.
    std::string forwardTitleKey() const;

    YouTubeUploadStep forward(const YouTubeUploadForm& form);
    YouTubeUploadStep cancel();
    YouTubeUploadStep retry();
    // The export ended: a movie to upload, or the exporter's reason.
    YouTubeUploadStep exportFinished(bool succeeded, const std::string& reason = {});
    YouTubeUploadStep uploadFinished(bool succeeded, const std::string& reason = {});

private:
    YouTubeUploaderState state_ = YouTubeUploaderState::Created;
    std::string failure_;
    bool closed_ = false;
};

} // namespace vtl

// The uploader's rules without a window: the states and what each button does in them, the form's
// warnings, the tags split, the language choice and the movie's MIME type.

#include "export/YouTubeUploadFlow.h"
#include "export/YouTubeUploadForm.h"
#include "export/YouTubeUploadLanguages.h"
#include "model/VistrelLanguage.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using State = YouTubeUploaderState;
using Step = YouTubeUploadStep;

// A form that raises no warning. The comma counts towards the three characters the tags need, so
// "a,b" is just long enough.
YouTubeUploadForm validForm() {
    YouTubeUploadForm form;
    form.title = "Tour";
    form.tags = "a,b";
    form.rightsConfirmed = true;
    return form;
}

// Drives a fresh flow to a state along the only road there.
YouTubeUploadFlow flowIn(State target) {
    YouTubeUploadFlow flow;
    if (target == State::Created) return flow;
    // Every state after Created needs an answer about signing in first; only NotSignedIn is
    // reached with a no.
    flow.setSignedIn(target != State::NotSignedIn);
    if (target == State::SignedIn || target == State::NotSignedIn) return flow;
    // Forward is needed twice: from SignedIn it opens the details page, and from there, with a
    // valid form, it starts the export.
    flow.forward(validForm());
    if (target == State::Details) return flow;
    flow.forward(validForm());
    if (target == State::Exporting) return flow;
    flow.exportFinished(true);
    if (target == State::Uploading) return flow;
    // Only Done is left here, as each other state has returned above.
    flow.uploadFinished(true);
    return flow;
}

TEST(YouTubeUploadFlow, TheRoadThroughTheStatesAndPages) {
    YouTubeUploadFlow flow;
    EXPECT_EQ(flow.state(), State::Created);
    EXPECT_EQ(flow.page(), YouTubeUploaderPage::SignIn);
    // A valid form alone does not enable the button: the flow has not yet heard whether the user
    // is signed in.
    EXPECT_FALSE(flow.forwardEnabled(validForm()));
    flow.setSignedIn(false);
    EXPECT_EQ(flow.state(), State::NotSignedIn);
    flow.setSignedIn(true);
    EXPECT_EQ(flow.state(), State::SignedIn);
    EXPECT_EQ(flow.forward(validForm()), Step::ShowDetails);
    EXPECT_EQ(flow.page(), YouTubeUploaderPage::Details);
    // Signing in or out on the later pages changes nothing.
    flow.setSignedIn(false);
    EXPECT_EQ(flow.state(), State::Details);
    // Only the rights are missing, so nothing else can be the cause of the refusal. A refused
    // forward returns Step::None and leaves the state alone, so the user can complete the form and
    // try again.
    YouTubeUploadForm incomplete = validForm();
    incomplete.rightsConfirmed = false;
    EXPECT_EQ(flow.forward(incomplete), Step::None);
    EXPECT_EQ(flow.state(), State::Details);
    EXPECT_EQ(flow.forward(validForm()), Step::StartExport);
    EXPECT_EQ(flow.page(), YouTubeUploaderPage::Exporting);
    // The flow answers each event with the step its caller has to carry out. The test plays the
    // exporter and the uploader by reporting their ends itself.
    EXPECT_EQ(flow.exportFinished(true), Step::StartUpload);
    EXPECT_EQ(flow.page(), YouTubeUploaderPage::Uploading);
    EXPECT_EQ(flow.uploadFinished(true), Step::ShowDone);
    EXPECT_EQ(flow.page(), YouTubeUploaderPage::Done);
    EXPECT_EQ(flow.forwardTitleKey(), "YouTube_Done");
    EXPECT_FALSE(flow.cancelEnabled());
    EXPECT_EQ(flow.forward(validForm()), Step::ClosePanel);
    EXPECT_TRUE(flow.closed());
}

TEST(YouTubeUploadFlow, ForwardAndCancelInEachState) {
    struct Case {
        State state;
        bool forwardEnabled;
        Step cancel;
    };
    // The cancel step depends on what is running: nothing before the export, so the panel just
    // closes, then the export or the upload, which has to be stopped as well. In Done nothing is
    // left to cancel.
    const Case cases[] = {
        {State::Created, false, Step::ClosePanel},
        {State::SignedIn, true, Step::ClosePanel},
        {State::NotSignedIn, false, Step::ClosePanel},
        {State::Details, true, Step::ClosePanel},
        {State::Exporting, false, Step::CancelExportAndClose},
        {State::Uploading, false, Step::CancelUploadAndClose},
        {State::Done, true, Step::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        YouTubeUploadFlow flow = flowIn(c.state);
        // Checks the helper first, since the expectations below mean nothing in another state.
        ASSERT_EQ(flow.state(), c.state);
        EXPECT_EQ(flow.forwardEnabled(validForm()), c.forwardEnabled);
        EXPECT_EQ(flow.cancel(), c.cancel);
        // Any cancel step closes the flow at once. Done gives Step::None and stays open, so the
        // loop skips the checks on a closed panel for it.
        EXPECT_EQ(flow.closed(), c.cancel != Step::None);
        if (!flow.closed()) continue;
        // A closed panel takes no more events: a late export or upload end starts nothing.
        EXPECT_FALSE(flow.forwardEnabled(validForm()));
        EXPECT_EQ(flow.forward(validForm()), Step::None);
        EXPECT_EQ(flow.exportFinished(true), Step::None);
        EXPECT_EQ(flow.uploadFinished(true), Step::None);
        EXPECT_EQ(flow.cancel(), Step::None);
    }
}

TEST(YouTubeUploadFlow, AFailedExportIsNotUploaded) {
    YouTubeUploadFlow flow = flowIn(State::Exporting);
    // A failure has no state of its own: the flow stays in Exporting and holds the message. No
    // StartUpload is returned, so no unfinished movie is sent.
    EXPECT_EQ(flow.exportFinished(false, "The disk is full."), Step::None);
    EXPECT_EQ(flow.state(), State::Exporting);
    EXPECT_EQ(flow.failure(), "The disk is full.");
    // Retry belongs to uploads. After a failed export the way out is to cancel, which still gives
    // the step that ends the export.
    EXPECT_FALSE(flow.retryVisible());
    EXPECT_EQ(flow.cancel(), Step::CancelExportAndClose);
}

TEST(YouTubeUploadFlow, AFailedUploadOffersRetryAndCancel) {
    YouTubeUploadFlow flow = flowIn(State::Uploading);
    EXPECT_EQ(flow.retry(), Step::None) << "nothing to retry while the upload runs";
    EXPECT_EQ(flow.uploadFinished(false, "The service refused the movie."), Step::None);
    EXPECT_EQ(flow.page(), YouTubeUploaderPage::Uploading);
    EXPECT_EQ(flow.failure(), "The service refused the movie.");
    EXPECT_TRUE(flow.retryVisible());
    // Retrying clears the old message and hides the button, so the flow is back to a running
    // upload and can take a second failure, as the next lines do.
    EXPECT_EQ(flow.retry(), Step::ResumeUpload);
    EXPECT_TRUE(flow.failure().empty());
    EXPECT_FALSE(flow.retryVisible());
    EXPECT_EQ(flow.uploadFinished(false, ""), Step::None);
    EXPECT_FALSE(flow.failure().empty()) << "a failure without a message still shows one";
    EXPECT_EQ(flow.cancel(), Step::CancelUploadAndClose);
}

TEST(YouTubeUploadForm, TheForwardButtonAndItsWarnings) {
    struct Case {
        const char* title;
        const char* tags;
        bool rights;
        YouTubeFormWarnings warnings;
    };
    // The three warnings stand for title, tags and rights, in that order: "To" sets the first
    // only, "ab" the second only. In the last row "a, " passes because the comma and the space
    // count as characters, which makes three.
    const Case cases[] = {
        {"Tour", "abc", true, {}},
        {"To", "abc", true, {true, false, false}},
        {"Tour", "ab", true, {false, true, false}},
        {"Tour", "abc", false, {false, false, true}},
        {"", "", false, {true, true, true}},
        // Characters, not bytes: two accented letters are still too short.
        {"\xC3\xA9\xC3\xA9", "abc", true, {true, false, false}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", "a, ", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + "|" + c.tags);
        YouTubeUploadForm form;
        form.title = c.title;
        form.tags = c.tags;
        form.rightsConfirmed = c.rights;
        EXPECT_EQ(youTubeFormWarnings(form), c.warnings);
        // Uploading is allowed exactly when no warning is set, so the button and the warnings
        // cannot disagree.
        EXPECT_EQ(canUpload(form), c.warnings == YouTubeFormWarnings{});
    }
}

TEST(YouTubeUploadForm, TagsSplitAtEveryCommaWithoutTrimming) {
    using Tags = std::vector<std::string>;
    // The space after the comma stays part of the second tag.
    EXPECT_EQ(splitYouTubeTags("a, b"), (Tags{"a", " b"}));
    EXPECT_EQ(splitYouTubeTags("one"), (Tags{"one"}));
    EXPECT_EQ(splitYouTubeTags(""), Tags{});
    // Empty tags are kept, between two commas and after the last one: three commas give four tags.
    EXPECT_EQ(splitYouTubeTags("a,,b,"), (Tags{"a", "", "b", ""}));
}

TEST(YouTubeUploadForm, PrivacyAndMimeType) {
    EXPECT_EQ(youTubePrivacyStatus(youTubePrivacyFromIndex(0)), "public");
    EXPECT_EQ(youTubePrivacyStatus(youTubePrivacyFromIndex(1)), "unlisted");
    EXPECT_EQ(youTubePrivacyStatus(youTubePrivacyFromIndex(2)), "private");
    // An index outside the three choices falls back to public, the same as index 0.
    EXPECT_EQ(youTubePrivacyStatus(youTubePrivacyFromIndex(7)), "public");
    // The ending is matched without regard to case, and only in the file's own name: the dot in
    // "/a.b/file" belongs to the folder, so that file has no ending. A missing or unknown ending
    // gives video/mp4.
    const std::pair<const char*, const char*> types[] = {
        {"/tmp/x.m4v", "video/x-m4v"}, {"MOVIE.MOV", "video/quicktime"}, {"a.mp4", "video/mp4"},
        {"noextension", "video/mp4"},  {"/a.b/file", "video/mp4"},       {"x.unknown", "video/mp4"},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(mimeTypeForFilename(name), type) << name;
    // A second argument takes the place of video/mp4 as the answer for an unknown ending.
    EXPECT_EQ(mimeTypeForFilename("x.unknown", "application/octet-stream"), "application/octet-stream");
}

TEST(YouTubeUploadLanguagesChoice, OneLanguageHidesThePopUpAndMoreAreSortedByCode) {
    auto language = [](int code) { return VistrelLanguage::languageWithLanguageScript(code); };
    const YouTubeUploadLanguages none({});
    EXPECT_FALSE(none.showsChoice());
    // With no languages there is nothing to fall back to, so a caller has to expect a null
    // pointer.
    EXPECT_EQ(none.selected(0), nullptr);

    const YouTubeUploadLanguages one({language(2)});
    EXPECT_FALSE(one.showsChoice());
    // Index 5 lies past the single entry and still gives that language, so the hidden pop-up's
    // index does not matter.
    ASSERT_NE(one.selected(5), nullptr);
    EXPECT_EQ(one.selected(5)->languageScript(), 2);

    // Given out of order on purpose. An index counts in the sorted list 0, 3, 7, not in the order
    // given: index 1 is code 3, where the given order would have 0. Index 9 is past the end and
    // falls back to the first, code 0.
    const YouTubeUploadLanguages many({language(7), language(0), language(3)});
    EXPECT_TRUE(many.showsChoice());
    std::vector<int> codes;
    for (const auto& l : many.languages())
        codes.push_back(l->languageScript());
    EXPECT_EQ(codes, (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(many.selected(1)->languageScript(), 3);
    EXPECT_EQ(many.selected(9)->languageScript(), 0);
}

} // namespace
} // namespace vtl

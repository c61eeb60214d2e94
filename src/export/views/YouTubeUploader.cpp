/*
 * Leads the user through uploading a movie on a stack of five pages: sign-in, details, export,
 * upload and done. Buttons and finished work report to flow_, which answers with a step; perform
 * carries the step out and then refreshes failure texts and buttons, so the state lives in flow_
 * and the widgets follow it. The delegate makes and removes the temporary movie, the client signs
 * in and uploads. The movie's path arrives in exportDone and is kept for startUpload; the video's
 * id arrives in uploadDone and is kept for the browser button.
 */
#include "export/views/YouTubeUploader.h"

#include "export/YouTubeUploadForm.h"
#include "export/upload/VideoServiceClient.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

QString uploaderText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// `owner` only lends its style; the label has no parent until the layout in withWarning takes it
// in.
QLabel* warningImage(QWidget* owner) {
    auto* image = new QLabel;
    image->setPixmap(owner->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    image->setFixedSize(16, 16);
    return image;
}

// Puts a field and its warning into one widget, as a form row takes a single field. Without
// margins the field lines up with the rows that have no warning.
QWidget* withWarning(QWidget* field, QLabel* warning) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    layout->addWidget(warning);
    return row;
}

// Starts hidden; showFailure shows it once there is a text for its page.
QLabel* failureLabel() {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setStyleSheet("color: #b00020;");
    label->hide();
    return label;
}

// Both bars count thousandths of the whole, so a movie's length or a file's byte count, which may
// not fit an int, need not be the bar's range.
constexpr int uploaderProgressSteps = 1000;

} // namespace

// Delegate and client may be null, and uses of them check for it. The languages are read from the
// member delegate_, because the parameter has been moved from by then.
YouTubeUploader::YouTubeUploader(std::unique_ptr<YouTubeUploaderDelegate> delegate,
                                 std::unique_ptr<VideoServiceClient> client,
                                 std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent)
    , delegate_(std::move(delegate))
    , client_(std::move(client))
    , openUrl_(std::move(openUrl))
    , languages_(delegate_ ? delegate_->availableLanguages()
                           : std::vector<std::shared_ptr<VistrelLanguage>>{}) {
    setWindowTitle(uploaderText("YouTube_Title"));
    setWindowModality(Qt::WindowModal);
    // The pages come first: updateSignInGUI writes into widgets that are made here.
    buildPages();
    flow_.setSignedIn(client_ && client_->isSignedIn());
    updateSignInGUI();
}

YouTubeUploader::~YouTubeUploader() {
    // Whatever still runs stops here; the temporary movie goes with the delegate.
    if (client_) client_->cancel();
    if (delegate_) {
        // The export is stopped before its file is removed. The movie may have been removed
        // already, after the upload or on closing, so removeVideo must bear being called again.
        delegate_->cancelExport();
        delegate_->removeVideo();
    }
}

void YouTubeUploader::buildPages() {
    contentTabView_ = new QStackedWidget;

    // Page 0: sign-in.
    auto* signInPage = new QWidget;
    currentlyLoggedInAsField_ = new QLabel;
    registrationField_ = new QLabel(uploaderText("YouTube_NoRegistration"));
    registrationField_->setWordWrap(true);
    // Without a registration the sign-in button stays disabled as well (updateSignInGUI), and this
    // text tells why.
    registrationField_->setVisible(!client_ || !client_->hasRegistration());
    logoutButton_ = new QPushButton;
    logoutButton_->setObjectName("logoutButton");
    auto* signInLayout = new QVBoxLayout(signInPage);
    signInLayout->addWidget(new QLabel(uploaderText("YouTube_SignInExplanation")));
    signInLayout->addWidget(currentlyLoggedInAsField_);
    signInLayout->addWidget(registrationField_);
    signInLayout->addWidget(logoutButton_, 0, Qt::AlignLeft);
    signInLayout->addStretch(1);
    connect(logoutButton_, &QPushButton::clicked, this, &YouTubeUploader::toggleLoginState);

    // Page 1: details.
    auto* detailsPage = new QWidget;
    uploadTitleTextField_ = new QLineEdit;
    uploadTitleTextField_->setObjectName("uploadTitleTextField");
    descriptionTextField_ = new QLineEdit;
    descriptionTextField_->setObjectName("descriptionTextField");
    uploadTagsTextField_ = new QLineEdit;
    uploadTagsTextField_->setObjectName("uploadTagsTextField");
    uploadCategoryPopupButton_ = new QComboBox;
    uploadAccessPopup_ = new QComboBox;
    // form() passes the chosen index to youTubePrivacyFromIndex, so the order of these entries
    // must match what that function expects.
    uploadAccessPopup_->addItems({uploaderText("YouTube_Privacy_Public"),
                                  uploaderText("YouTube_Privacy_Unlisted"),
                                  uploaderText("YouTube_Privacy_Private")});
    languageChoiceLabel_ = new QLabel(uploaderText("YouTube_Language"));
    languageChoicePopupButton_ = new QComboBox;
    // The entries stand in the order of languages_, as selectedLanguage looks the language up by
    // index alone.
    for (const auto& language : languages_.languages())
        languageChoicePopupButton_->addItem(QString::fromStdString(language->name()));
    uploadAgreeCopyrightedMaterialsButton_ = new QCheckBox(uploaderText("YouTube_ConfirmRights"));
    uploadAgreeCopyrightedMaterialsButton_->setObjectName("uploadAgreeCopyrightedMaterialsButton");
    titleWarningImageView_ = warningImage(this);
    tagsWarningImageView_ = warningImage(this);
    rightsAgreedWarningImageView_ = warningImage(this);
    auto* form = new QFormLayout(detailsPage);
    form->addRow(uploaderText("YouTube_VideoTitle"),
                 withWarning(uploadTitleTextField_, titleWarningImageView_));
    form->addRow(uploaderText("YouTube_Description"), descriptionTextField_);
    form->addRow(uploaderText("YouTube_Tags"), withWarning(uploadTagsTextField_, tagsWarningImageView_));
    form->addRow(uploaderText("YouTube_Category"), uploadCategoryPopupButton_);
    form->addRow(uploaderText("YouTube_Privacy"), uploadAccessPopup_);
    form->addRow(languageChoiceLabel_, languageChoicePopupButton_);
    form->addRow(withWarning(uploadAgreeCopyrightedMaterialsButton_, rightsAgreedWarningImageView_));
    // Label and popup are hidden together when there is nothing to choose; selectedLanguage still
    // reads the popup's index then.
    languageChoiceLabel_->setVisible(languages_.showsChoice());
    languageChoicePopupButton_->setVisible(languages_.showsChoice());
    // Each edit of the title, the tags or the rights box judges the whole form again, which
    // updates the warnings and the forward button.
    connect(uploadTitleTextField_, &QLineEdit::textChanged, this,
            &YouTubeUploader::enableDisableUploadButton);
    connect(uploadTagsTextField_, &QLineEdit::textChanged, this, &YouTubeUploader::enableDisableUploadButton);
    connect(uploadAgreeCopyrightedMaterialsButton_, &QCheckBox::toggled, this,
            &YouTubeUploader::enableDisableUploadButton);

    // Page 2: export.
    auto* exportPage = new QWidget;
    exportProgressIndicator_ = new QProgressBar;
    exportProgressIndicator_->setRange(0, uploaderProgressSteps);
    exportProgressIndicator_->setValue(0);
    exportProgressIndicator_->setTextVisible(false);
    exportRemainingTimeTextField_ = new QLabel;
    exportFailureField_ = failureLabel();
    auto* exportLayout = new QVBoxLayout(exportPage);
    exportLayout->addWidget(new QLabel(uploaderText("YouTube_Exporting")));
    exportLayout->addWidget(exportProgressIndicator_);
    exportLayout->addWidget(exportRemainingTimeTextField_);
    exportLayout->addWidget(exportFailureField_);
    exportLayout->addStretch(1);

    // Page 3: upload.
    auto* uploadPage = new QWidget;
    uploadBigProgressIndicator_ = new QProgressBar;
    uploadBigProgressIndicator_->setRange(0, uploaderProgressSteps);
    uploadBigProgressIndicator_->setValue(0);
    uploadSmallProgressIndicator_ = new QProgressBar;
    // A range of 0 to 0 makes this bar a busy sign. It shows that the upload is running even while
    // the large bar stands still.
    uploadSmallProgressIndicator_->setRange(0, 0);
    uploadSmallProgressIndicator_->setTextVisible(false);
    uploadSmallProgressIndicator_->setMaximumWidth(80);
    failureField_ = failureLabel();
    retryButton_ = new QPushButton(uploaderText("YouTube_Retry"));
    retryButton_->setObjectName("retryButton");
    retryButton_->hide();
    auto* uploadLayout = new QVBoxLayout(uploadPage);
    auto* uploadRow = new QHBoxLayout;
    uploadRow->addWidget(new QLabel(uploaderText("YouTube_Uploading")), 1);
    uploadRow->addWidget(uploadSmallProgressIndicator_);
    uploadLayout->addLayout(uploadRow);
    uploadLayout->addWidget(uploadBigProgressIndicator_);
    uploadLayout->addWidget(failureField_);
    uploadLayout->addWidget(retryButton_, 0, Qt::AlignLeft);
    uploadLayout->addStretch(1);
    connect(retryButton_, &QPushButton::clicked, this, &YouTubeUploader::retry);

    // Page 4: done.
    auto* donePage = new QWidget;
    openInBrowserButton_ = new QPushButton(uploaderText("YouTube_OpenInBrowser"));
    openInBrowserButton_->setObjectName("openInBrowserButton");
    openInBrowserButton_->hide();
    auto* doneLayout = new QVBoxLayout(donePage);
    doneLayout->addWidget(new QLabel(uploaderText("YouTube_UploadDone")));
    doneLayout->addWidget(openInBrowserButton_, 0, Qt::AlignLeft);
    doneLayout->addStretch(1);
    connect(openInBrowserButton_, &QPushButton::clicked, this, &YouTubeUploader::openInBrowser);

    // The order must match the values of YouTubeUploaderPage, as perform casts them to stack
    // indexes.
    for (QWidget* page : {signInPage, detailsPage, exportPage, uploadPage, donePage})
        contentTabView_->addWidget(page);

    uploadCancelButton_ = new QPushButton(uploaderText("YouTube_Cancel"));
    uploadCancelButton_->setObjectName("uploadCancelButton");
    uploadButton_ = new QPushButton(uploaderText("YouTube_Next"));
    uploadButton_->setObjectName("uploadButton");
    uploadButton_->setDefault(true);
    connect(uploadCancelButton_, &QPushButton::clicked, this, &YouTubeUploader::cancel);
    connect(uploadButton_, &QPushButton::clicked, this, &YouTubeUploader::nextAction);
    // Return is the forward button's, wherever the focus is.
    for (QPushButton* button : {logoutButton_, retryButton_, openInBrowserButton_, uploadCancelButton_})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(uploadCancelButton_);
    buttons->addWidget(uploadButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(contentTabView_, 1);
    layout->addLayout(buttons);
    // The typing order runs down the form, then to the buttons (once all are in this window).
    QWidget* order[] = {uploadTitleTextField_,
                        descriptionTextField_,
                        uploadTagsTextField_,
                        uploadCategoryPopupButton_,
                        uploadAccessPopup_,
                        languageChoicePopupButton_,
                        uploadAgreeCopyrightedMaterialsButton_,
                        uploadCancelButton_,
                        uploadButton_};
    // Each widget is linked to the one after it: nine widgets give eight links, and the condition
    // stops before the last, which has no successor.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    setMinimumWidth(520);
}

void YouTubeUploader::showLoginPanel() {
    contentTabView_->setCurrentIndex(int(YouTubeUploaderPage::SignIn));
    show();
    raise();
    // Space signs in; Return goes on once signed in.
    logoutButton_->setFocus();
}

// Setting the text emits textChanged, so the title's warning and the forward button follow at
// once. The user can still edit the name.
void YouTubeUploader::setDocumentName(const QString& name) {
    uploadTitleTextField_->setText(name);
}

std::shared_ptr<VistrelLanguage> YouTubeUploader::selectedLanguage() const {
    return languages_.selected(languageChoicePopupButton_->currentIndex());
}

// Reads the widgets afresh at each call and keeps nothing, so an upload or a new try sends what
// the fields hold at that moment. With no categories in the popup, categoryId is an empty string.
YouTubeUploadForm YouTubeUploader::form() const {
    YouTubeUploadForm form;
    form.title = uploadTitleTextField_->text().toStdString();
    form.tags = uploadTagsTextField_->text().toStdString();
    form.description = descriptionTextField_->text().toStdString();
    form.categoryId = uploadCategoryPopupButton_->currentData().toString().toStdString();
    form.privacy = youTubePrivacyFromIndex(uploadAccessPopup_->currentIndex());
    form.rightsConfirmed = uploadAgreeCopyrightedMaterialsButton_->isChecked();
    return form;
}

// Asks the client for the sign-in state, hands it to flow_ and shows it. Without a client the user
// counts as signed out.
void YouTubeUploader::updateSignInGUI() {
    const bool signedIn = client_ && client_->isSignedIn();
    flow_.setSignedIn(signedIn);
    if (signedIn) {
        currentlyLoggedInAsField_->setText(
            uploaderText("YouTube_SignInState_SignedInAs").replace("%@", client_->userName()));
        logoutButton_->setText(uploaderText("YouTube_SignOut"));
    } else {
        currentlyLoggedInAsField_->setText(
            uploaderText(signingIn_ ? "YouTube_SignInState_Waiting" : "YouTube_SignInState_NotSignedIn"));
        logoutButton_->setText(uploaderText("YouTube_SignIn"));
    }
    // Also turns the button on again after toggleLoginState has disabled it for the time of a
    // sign-in.
    logoutButton_->setEnabled(client_ && client_->hasRegistration());
    enableDisableUploadButton();
}

// Brings the warnings and both buttons in line with the form and flow_. The warnings come from
// youTubeFormWarnings, while whether the user may go on is decided by flow_ with the same form.
void YouTubeUploader::enableDisableUploadButton() {
    const YouTubeUploadForm current = form();
    const YouTubeFormWarnings warnings = youTubeFormWarnings(current);
    titleWarningImageView_->setVisible(warnings.title);
    tagsWarningImageView_->setVisible(warnings.tags);
    rightsAgreedWarningImageView_->setVisible(warnings.rights);
    uploadButton_->setEnabled(flow_.forwardEnabled(current));
    uploadButton_->setText(uploaderText(flow_.forwardTitleKey().c_str()));
    uploadCancelButton_->setEnabled(flow_.cancelEnabled());
}

void YouTubeUploader::toggleLoginState() {
    if (!client_ || flow_.page() != YouTubeUploaderPage::SignIn) return;
    if (client_->isSignedIn()) {
        // A failed sign-out is only logged; updateSignInGUI then shows whatever state the client
        // reports.
        if (Status removed = client_->signOut(); !removed) logMessage(removed.error());
        updateSignInGUI();
        return;
    }
    // While this is set, a refresh of the page shows the waiting text and not the signed-out one.
    signingIn_ = true;
    logoutButton_->setEnabled(false);
    currentlyLoggedInAsField_->setText(uploaderText("YouTube_SignInState_Waiting"));
    client_->signIn(openUrl_, [this](Status status) {
        signingIn_ = false;
        updateSignInGUI();
        // Written after updateSignInGUI, which would otherwise replace the error with the plain
        // signed-out text.
        if (!status) currentlyLoggedInAsField_->setText(QString::fromStdString(status.error()));
    });
}

// The form goes along so that flow_ can judge it when it picks the next step.
void YouTubeUploader::nextAction() {
    perform(flow_.forward(form()));
}

void YouTubeUploader::cancel() {
    perform(flow_.cancel());
}

void YouTubeUploader::retry() {
    perform(flow_.retry());
}

void YouTubeUploader::reject() {
    // Escape is Cancel; on the done page it closes the finished sheet.
    if (flow_.state() == YouTubeUploaderState::Done)
        perform(flow_.forward(form()));
    else
        cancel();
}

// Carries out one step from flow_. It can be entered again from within: an export that fails to
// start, or an upload without a client, reports its end at once and so calls perform before the
// outer call has returned. The outer call then refreshes from flow_ as it stands by that time.
void YouTubeUploader::perform(YouTubeUploadStep step) {
    switch (step) {
    case YouTubeUploadStep::None:
        break;
    case YouTubeUploadStep::ShowDetails:
        fetchCategoriesAndPopulatePopup();
        contentTabView_->setCurrentIndex(int(YouTubeUploaderPage::Details));
        uploadTitleTextField_->setFocus();
        break;
    case YouTubeUploadStep::StartExport: {
        contentTabView_->setCurrentIndex(int(YouTubeUploaderPage::Exporting));
        exportFailureField_->hide();
        exportProgressIndicator_->setValue(0);
        // The next run must not estimate from the times of an earlier one; exportProgressedTo
        // makes a new estimate at its first report.
        estimate_.reset();
        Status started =
            delegate_ ? delegate_->generateVideo(
                            selectedLanguage(), [this](double seconds) { exportProgressedTo(seconds); },
                            [this](Result<std::string> path) { exportDone(std::move(path)); })
                      : Status(fail("There is nothing to export."));
        // A failed start takes the same way as a failure during the export, so flow_ learns of it
        // and its text appears on the export page.
        if (!started) exportDone(Result<std::string>(started.asFailure()));
        break;
    }
    case YouTubeUploadStep::StartUpload:
        contentTabView_->setCurrentIndex(int(YouTubeUploaderPage::Uploading));
        startUpload();
        break;
    case YouTubeUploadStep::ResumeUpload:
        failureField_->hide();
        uploadSmallProgressIndicator_->show();
        // If the client can resume, the upload goes on where it stopped. Otherwise it starts over,
        // and startUpload sets the bar back to 0.
        if (client_ && client_->canResume())
            client_->resumeUpload();
        else
            startUpload();
        break;
    case YouTubeUploadStep::ShowDone:
        contentTabView_->setCurrentIndex(int(YouTubeUploaderPage::Done));
        // Without an id there is no page to open, so the button stays hidden.
        openInBrowserButton_->setVisible(!videoId_.isEmpty());
        break;
    case YouTubeUploadStep::ClosePanel:
        hideCurrentPanel();
        break;
    case YouTubeUploadStep::CancelExportAndClose:
        // The export has to stop before hideCurrentPanel removes the movie it is writing.
        if (delegate_) delegate_->cancelExport();
        hideCurrentPanel();
        break;
    case YouTubeUploadStep::CancelUploadAndClose:
        if (client_) client_->cancel();
        hideCurrentPanel();
        break;
    }
    // These still run after a closing step, which works because hideCurrentPanel leaves the
    // deletion to the event loop.
    showFailure();
    enableDisableUploadButton();
}

// Fills the category popup when the details page is shown. The reply arrives through a callback,
// and until then the popup keeps what it had.
void YouTubeUploader::fetchCategoriesAndPopulatePopup() {
    if (!client_) return;
    // The territory's code comes from the user's locale: a German one in Germany gives "DE".
    const QString region = QLocale::territoryToCode(QLocale().territory());
    // The sheet may be gone when the reply arrives; the guarded pointer is null then and the reply
    // is dropped.
    QPointer<YouTubeUploader> self(this);
    client_->fetchCategories(region, [self](Result<std::vector<VideoCategory>> categories) {
        if (!self) return;
        // A failure is only logged: the popup keeps its entries and the user can go on with the
        // form.
        if (!categories) {
            logMessage("Could not fetch video category list: " + categories.error());
            return;
        }
        // Emptied first, as another visit to the page fetches again and would list the categories
        // twice.
        self->uploadCategoryPopupButton_->clear();
        for (const VideoCategory& category : *categories)
            self->uploadCategoryPopupButton_->addItem(category.title, category.id);
        self->uploadCategoryPopupButton_->setEnabled(true);
    });
}

void YouTubeUploader::exportProgressedTo(double seconds) {
    const double length = delegate_ ? delegate_->movieLengthSeconds() : 0;
    // Written as a negated comparison so that NaN is refused too; `length <= 0` would be false for
    // it. Without a length there is no share to show.
    if (!(length > 0) || !std::isfinite(seconds)) return;
    // Made at the first report, since the length is asked of the delegate here.
    if (!estimate_) estimate_.emplace(length);
    if (std::optional<double> remaining = estimate_->advance(seconds))
        exportRemainingTimeTextField_->setText(
            QString::fromStdString(ExportTimeEstimate::formatRemaining(*remaining)));
    // Progress is the share of the movie's length: 30 s of 120 s is 0.25, which is step 250. Times
    // outside the movie are held to its ends.
    exportProgressIndicator_->setValue(
        int(std::lround(std::clamp(seconds / length, 0.0, 1.0) * uploaderProgressSteps)));
}

void YouTubeUploader::exportDone(Result<std::string> path) {
    // Kept before perform is called, because the step that follows may be the upload, which reads
    // it.
    if (path) moviePath_ = *path;
    perform(flow_.exportFinished(path.ok(), path.ok() ? std::string() : path.error()));
}

// Starts the upload from its first byte, both after the export and on a new try that cannot
// resume. What an earlier try left on the page is cleared first.
void YouTubeUploader::startUpload() {
    failureField_->hide();
    uploadSmallProgressIndicator_->show();
    uploadBigProgressIndicator_->setValue(0);
    // A missing client is reported as a failed upload, so it reaches the user in the usual way.
    if (!client_) {
        uploadDone(Result<QString>(fail("There is no video service.")));
        return;
    }
    const YouTubeUploadForm current = form();
    QJsonObject snippet{{"title", QString::fromStdString(current.title)}};
    // An empty description is left out of the request, and so are empty tags below.
    if (!current.description.empty())
        snippet.insert("description", QString::fromStdString(current.description));
    if (!current.tags.empty()) {
        // The user types the tags as one line, while the request carries them as an array with one
        // entry each.
        QJsonArray tags;
        for (const std::string& tag : splitYouTubeTags(current.tags))
            tags.append(QString::fromStdString(tag));
        snippet.insert("tags", tags);
    }
    snippet.insert("categoryId", QString::fromStdString(current.categoryId));
    // The request keeps the video's description apart from its visibility: `snippet` holds the
    // texts, tags and category, `status` the privacy.
    const QJsonObject video{
        {"snippet", snippet},
        {"status",
         QJsonObject{{"privacyStatus", QString::fromStdString(youTubePrivacyStatus(current.privacy))}}}};
    // Progress and result can arrive after the sheet is deleted; both callbacks check this pointer
    // first.
    QPointer<YouTubeUploader> self(this);
    client_->startUpload(
        {QString::fromStdString(moviePath_), QJsonDocument(video).toJson(QJsonDocument::Compact),
         QString::fromStdString(mimeTypeForFilename(moviePath_))},
        [self](qint64 sent, qint64 total) {
            // A total of 0 or less gives no share to show and would spoil the division.
            if (!self || total <= 0) return;
            // Dividing as double avoids an integer result of 0 until the end: 3 MB of 12 MB gives
            // 250. The cast cuts off, so 9995 of 10000 bytes shows 999 and the full 1000 waits for
            // the last byte.
            self->uploadBigProgressIndicator_->setValue(
                int(double(sent) / double(total) * uploaderProgressSteps));
        },
        [self](Result<QString> videoId) {
            if (self) self->uploadDone(std::move(videoId));
        });
}

// Ends an upload either way. After a failure the movie is left in place, so that a retry has
// something to send.
void YouTubeUploader::uploadDone(Result<QString> videoId) {
    uploadSmallProgressIndicator_->hide();
    if (videoId) {
        // Stored before perform, as the done step uses it to decide whether the browser button is
        // shown.
        videoId_ = *videoId;
        uploadBigProgressIndicator_->setValue(uploaderProgressSteps);
        // The service has the movie: the temporary copy is no longer needed.
        if (delegate_) delegate_->removeVideo();
    }
    perform(flow_.uploadFinished(videoId.ok(), videoId.ok() ? std::string() : videoId.error()));
}

// flow_ holds a single failure text, and its page decides which label shows it. The other label is
// emptied, so no old failure is left when the page changes.
void YouTubeUploader::showFailure() {
    const QString failure = QString::fromStdString(flow_.failure());
    const bool exporting = flow_.page() == YouTubeUploaderPage::Exporting;
    exportFailureField_->setText(exporting ? failure : QString());
    exportFailureField_->setVisible(exporting && !failure.isEmpty());
    const bool uploading = flow_.page() == YouTubeUploaderPage::Uploading;
    failureField_->setText(uploading ? failure : QString());
    failureField_->setVisible(uploading && !failure.isEmpty());
    retryButton_->setVisible(flow_.retryVisible());
}

// Does nothing without a video id, a client to build the address or a way to open it.
void YouTubeUploader::openInBrowser() {
    if (videoId_.isEmpty() || !client_ || !openUrl_) return;
    openUrl_(client_->endpoints().watchUrl(videoId_));
}

// Called from a button's own signal or from Escape, so the sheet is hidden now and deleted once
// control is back in the event loop. The destructor then stops whatever still runs.
void YouTubeUploader::hideCurrentPanel() {
    if (delegate_) delegate_->removeVideo();
    hide();
    deleteLater();
}

} // namespace vtl

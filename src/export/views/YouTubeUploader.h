#pragma once
// The upload sheet over a composition window (window-modal): five pages in turn: sign-in, the
// upload details, the export, the upload and done. It asks YouTubeUploadFlow what each button
// does, the delegate for the temporary movie and the client for the service. A failed export shows
// the exporter's reason; a failed upload shows the service's, with Retry (going on from what the
// service holds) and Cancel. Cancel, Escape and closing the window stop what runs and leave no
// temporary movie. Owned by its parent window, and deletes itself once closed; main thread only.

#include "export/ExportTimeEstimate.h"
#include "export/YouTubeUploadFlow.h"
#include "export/YouTubeUploadLanguages.h"
#include "export/YouTubeUploaderDelegate.h"

#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace vtl {

class VideoServiceClient;

class YouTubeUploader : public QDialog {
    Q_OBJECT
public:
    // `openUrl` opens the system browser (sign-in page, watch page).
    YouTubeUploader(std::unique_ptr<YouTubeUploaderDelegate> delegate,
                    std::unique_ptr<VideoServiceClient> client, std::function<void(const QUrl&)> openUrl,
                    QWidget* parent);
    ~YouTubeUploader() override;

    // Shows the sheet on its window, on the sign-in page.
    void showLoginPanel();
    // Fills the title field.
    void setDocumentName(const QString& name);
    YouTubeUploaderState currentState() const { return flow_.state(); }
    std::shared_ptr<VistrelLanguage> selectedLanguage() const;
    YouTubeUploadForm form() const;

    // Outlets, for tests.
    QStackedWidget* contentTabView() const { return contentTabView_; }
    QLabel* currentlyLoggedInAsField() const { return currentlyLoggedInAsField_; }
    QPushButton* logoutButton() const { return logoutButton_; }
    QLineEdit* uploadTitleTextField() const { return uploadTitleTextField_; }
    QLineEdit* uploadTagsTextField() const { return uploadTagsTextField_; }
    QLineEdit* descriptionTextField() const { return descriptionTextField_; }
    QComboBox* uploadCategoryPopupButton() const { return uploadCategoryPopupButton_; }
    QComboBox* uploadAccessPopup() const { return uploadAccessPopup_; }
    QLabel* languageChoiceLabel() const { return languageChoiceLabel_; }
    QComboBox* languageChoicePopupButton() const { return languageChoicePopupButton_; }
    QCheckBox* uploadAgreeCopyrightedMaterialsButton() const {
        return uploadAgreeCopyrightedMaterialsButton_;
    }
    QLabel* rightsAgreedWarningImageView() const { return rightsAgreedWarningImageView_; }
    QLabel* tagsWarningImageView() const { return tagsWarningImageView_; }
    QLabel* titleWarningImageView() const { return titleWarningImageView_; }
    QPushButton* uploadButton() const { return uploadButton_; }
    QPushButton* uploadCancelButton() const { return uploadCancelButton_; }
    QProgressBar* exportProgressIndicator() const { return exportProgressIndicator_; }
    QLabel* exportRemainingTimeTextField() const { return exportRemainingTimeTextField_; }
    QProgressBar* uploadBigProgressIndicator() const { return uploadBigProgressIndicator_; }
    QProgressBar* uploadSmallProgressIndicator() const { return uploadSmallProgressIndicator_; }
    QPushButton* openInBrowserButton() const { return openInBrowserButton_; }
    QPushButton* retryButton() const { return retryButton_; }
    QLabel* failureField() const { return failureField_; }
    QLabel* exportFailureField() const { return exportFailureField_; }

public slots:
    void nextAction();
    void cancel();
    void toggleLoginState();
    void openInBrowser();
    void retry();

protected:
    void reject() override;

private:
    void buildPages();
    void updateSignInGUI();
    void enableDisableUploadButton();
    void fetchCategoriesAndPopulatePopup();
    void perform(YouTubeUploadStep step);
    void exportProgressedTo(double seconds);
    void exportDone(Result<std::string> path);
    void startUpload();
    void uploadDone(Result<QString> videoId);
    void showFailure();
    void hideCurrentPanel();

    std::unique_ptr<YouTubeUploaderDelegate> delegate_;
    std::unique_ptr<VideoServiceClient> client_;
    std::function<void(const QUrl&)> openUrl_;
    YouTubeUploadFlow flow_;
    YouTubeUploadLanguages languages_;
    std::optional<ExportTimeEstimate> estimate_;
    std::string moviePath_;
    QString videoId_;
    bool signingIn_ = false;

    QStackedWidget* contentTabView_ = nullptr;
    QLabel* currentlyLoggedInAsField_ = nullptr;
    QLabel* registrationField_ = nullptr;
    QPushButton* logoutButton_ = nullptr;
    QLineEdit* uploadTitleTextField_ = nullptr;
    QLineEdit* uploadTagsTextField_ = nullptr;
    QLineEdit* descriptionTextField_ = nullptr;
    QComboBox* uploadCategoryPopupButton_ = nullptr;
    QComboBox* uploadAccessPopup_ = nullptr;
    QLabel* languageChoiceLabel_ = nullptr;
    QComboBox* languageChoicePopupButton_ = nullptr;
    QCheckBox* uploadAgreeCopyrightedMaterialsButton_ = nullptr;
    QLabel* rightsAgreedWarningImageView_ = nullptr;
    QLabel* tagsWarningImageView_ = nullptr;
    QLabel* titleWarningImageView_ = nullptr;
    QPushButton* uploadButton_ = nullptr;
    QPushButton* uploadCancelButton_ = nullptr;
    QProgressBar* exportProgressIndicator_ = nullptr;
    QLabel* exportRemainingTimeTextField_ = nullptr;
    QLabel* exportFailureField_ = nullptr;
    QProgressBar* uploadBigProgressIndicator_ = nullptr;
    QProgressBar* uploadSmallProgressIndicator_ = nullptr;
    QLabel* failureField_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QPushButton* openInBrowserButton_ = nullptr;
};

} // namespace vtl

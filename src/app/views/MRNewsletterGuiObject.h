#pragma once
// The newsletter form, built in code: language, e-mail address, last and first name; it posts
// them as a multipart form and reports the result. Window-modal on a parent window, or a dialog of
// its own without one. Owned by MRNewsletterSubscription; main thread.

#include "platform/network/HttpPoster.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <string>

class QComboBox;

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vtl {

class MorluneNewsletterDelegate;

class MRNewsletterGuiObject : public QObject {
    Q_OBJECT
public:
    static constexpr int contentWidth = 500;

    MRNewsletterGuiObject();
    ~MRNewsletterGuiObject() override;

    void createGUI();
    // `parent` may be null: a dialog of its own.
    void openAsSheet(QWidget* parent);
    QDialog* window() const { return window_; }
    bool isOpen() const;

    MorluneNewsletterDelegate* delegate() const { return delegate_; }
    void setDelegate(MorluneNewsletterDelegate* delegate) { delegate_ = delegate; }
    const QUrl& facebookURL() const { return facebookURL_; }
    void setFacebookURL(const QUrl& url) { facebookURL_ = url; }
    // The post's time-out (tests shorten it).
    void setTimeoutSeconds(double seconds) { poster_.setTimeoutSeconds(seconds); }

    // Actions
    void ok();
    void cancel();
    void close();
    void facebookAction();

    static bool emailSymobolsIncludedIn(const std::string& email);
    static std::string
    dataForPOSTWithDictionary(const std::vector<std::pair<std::string, std::string>>& fields,
                              const std::string& boundary);
    void presentAlertWithTitle(const QString& title, const QString& message);

    // Widgets, for tests.
    QLineEdit* eMailAddressTextField() const { return eMailAddressTextField_; }
    QLineEdit* firstNameTextField() const { return firstNameTextField_; }
    QLineEdit* lastNameTextField() const { return lastNameTextField_; }
    QComboBox* languageSelectionPopUp() const { return languageSelectionPopUp_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* faceBookButton() const { return faceBookButton_; }
    QProgressBar* indicator() const { return indicator_; }
    bool requestRunning() const { return requestRunning_; }

private:
    void finished(const HttpReply& reply);
    void failed();
    void setBusy(bool busy);

    QPointer<QDialog> window_;
    bool isOpenAsSheet_ = false;
    QComboBox* languageSelectionPopUp_ = nullptr;
    QLabel* descriptionTextField_ = nullptr;
    QLineEdit* firstNameTextField_ = nullptr;
    QLineEdit* lastNameTextField_ = nullptr;
    QLineEdit* eMailAddressTextField_ = nullptr;
    QLabel* labelFirstNameTextField_ = nullptr;
    QLabel* labelLastNameTextField_ = nullptr;
    QLabel* labelEMailAddressTextField_ = nullptr;
    QLabel* labelLanguageSelectionPopUp_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* faceBookButton_ = nullptr;
    QProgressBar* indicator_ = nullptr;
    std::string emailString_;
    QUrl facebookURL_;
    MorluneNewsletterDelegate* delegate_ = nullptr;
    HttpPoster poster_;
    bool requestRunning_ = false;
};

} // namespace vtl

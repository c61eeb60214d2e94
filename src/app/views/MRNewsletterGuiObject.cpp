/*
 * Shows the newsletter form, checks the input, posts it and turns the reply into a message. The
 * dialog is built on first use and only hidden afterwards, so opening it again finds the same
 * widgets. A submit passes two checks, sets the busy state and starts the post; the reply either
 * records the subscription, tells the delegate and closes the form, or shows a warning and leaves
 * it open for another try. The delegate may be null and gets the first chance to present a
 * message. The flag for a running request, not the state of the buttons, keeps a second post from
 * starting.
 */
#include "app/views/MRNewsletterGuiObject.h"

#include "app/network/NetworkEndpoints.h"
#include "app/network/NewsletterForm.h"
#include "app/stats/StatsText.h"
#include "app/views/MRNewsletterSubscription.h"
#include "app/views/MorluneNewsletterDelegate.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace vtl {

namespace {

constexpr const char* newsletterTable = "MRNewsletter";

QString newsletterText(const char* key) {
    return QString::fromStdString(localizedString(key, newsletterTable));
}

// The layout is given with y growing upwards from the bottom edge; Qt's grows downwards.
QRect fromBottom(int x, int y, int width, int height, int contentHeight) {
    // With a content height of 260, a button 24 high at y 16 gets the top edge 260 - 16 - 24 =
    // 220.
    return QRect(x, contentHeight - y - height, width, height);
}

} // namespace

MRNewsletterGuiObject::MRNewsletterGuiObject() = default;

MRNewsletterGuiObject::~MRNewsletterGuiObject() {
    // A parent window given in openAsSheet() may have deleted the dialog already; the QPointer is
    // then null and this does nothing.
    delete window_.data();
}

bool MRNewsletterGuiObject::isOpen() const {
    return window_ && window_->isVisible();
}

void MRNewsletterGuiObject::createGUI() {
    // Later calls keep the existing widgets and the text typed into them. If a parent window
    // deleted the dialog, the pointer is null and a new one is built.
    if (window_) return;
    auto* window = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_ = window;
    window->setObjectName("NewsletterSheet");
    window->setWindowTitle(newsletterText("_NewsletterSubscription_Title"));

    // Rows from the bottom, as the cursor y walks up; the content height is known at the end.
    constexpr int bottomRow = 16, languageRow = bottomRow + 54, emailRow = languageRow + 30,
                  lastNameRow = emailRow + 30, firstNameRow = lastNameRow + 30,
                  descriptionRow = firstNameRow + 30, contentHeight = descriptionRow + 70;
    // The rows come out at 16, 70, 100, 130, 160 and 190, and the content height at 260. Each is
    // derived from the one below, so a changed gap moves everything above it.
    const int w = contentWidth;
    auto place = [&](QWidget* widget, int x, int y, int width, int height) {
        widget->setGeometry(fromBottom(x, y, width, height, contentHeight));
    };

    indicator_ = new QProgressBar(window);
    // An empty range makes Qt show a bar that is busy without a known end.
    indicator_->setRange(0, 0);
    indicator_->setTextVisible(false);
    place(indicator_, 24, 24, 24, 24);
    indicator_->hide();

    okButton_ = new QPushButton(newsletterText("_NewsletterSubscription_SubscribeButton"), window);
    okButton_->setObjectName("SubscribeButton");
    place(okButton_, w - 170, bottomRow, 150, 24);
    // Return in one of the text fields presses this button. The other buttons give up autoDefault
    // so that they do not take over Return when they have the focus.
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, [this] { ok(); });

    cancelButton_ = new QPushButton(newsletterText("_CANCEL"), window);
    cancelButton_->setObjectName("CancelButton");
    place(cancelButton_, w - 290, bottomRow, 120, 24);
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });

    // The address is read here only, so setFacebookURL() has to come before the dialog is built.
    // Without a usable address the button pointer stays null.
    if (facebookURL_.isValid() && !facebookURL_.isEmpty()) {
        faceBookButton_ = new QPushButton(newsletterText("_VISIT_ON_FACEBOOK"), window);
        faceBookButton_->setObjectName("FacebookButton");
        // The button fills the space left of Cancel: from 20 it is 190 wide and ends at 210, where
        // Cancel begins.
        place(faceBookButton_, 20, bottomRow, (w - 290) - 20, 24);
        faceBookButton_->setAutoDefault(false);
        connect(faceBookButton_, &QPushButton::clicked, this, [this] { facebookAction(); });
    }

    auto label = [&](const char* key, int y) {
        auto* text = new QLabel(newsletterText(key), window);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        text->setContentsMargins(0, 0, 8, 0); // clear of the field that overlaps the label's box
        // The box spans x 24 to 214 while the fields start at 210. The right margin of 8 ends the
        // text at 206, 4 pixels before the field.
        place(text, 24, y - 2, 190, 20);
        return text;
    };
    auto field = [&](const char* name, int y) {
        auto* edit = new QLineEdit(window);
        edit->setObjectName(name);
        place(edit, 210, y, 266, 22);
        return edit;
    };

    labelLanguageSelectionPopUp_ = label("_NewsletterSubscription_LanguageSelectionLabel", languageRow);
    languageSelectionPopUp_ = new QComboBox(window);
    // The number stored with each entry is what ok() sends as the language tag, so the entries can
    // be reordered or renamed without changing the post.
    languageSelectionPopUp_->addItem(newsletterText("_ENGLISH"), 0);
    languageSelectionPopUp_->addItem(newsletterText("_GERMAN"), 1);
    // The name ends in the territory, which decides here rather than the language: both de_DE and
    // en_DE preselect German.
    if (QLocale::system().name().endsWith("DE")) languageSelectionPopUp_->setCurrentIndex(1);
    place(languageSelectionPopUp_, 207, languageRow, 272, 22);

    // No address book here: the fields start empty.
    labelEMailAddressTextField_ = label("_NewsletterSubscription_EmailLabel", emailRow);
    eMailAddressTextField_ = field("EmailField", emailRow);
    labelLastNameTextField_ = label("_NewsletterSubscription_LastNameLabel", lastNameRow);
    lastNameTextField_ = field("LastNameField", lastNameRow);
    labelFirstNameTextField_ = label("_NewsletterSubscription_FirstNameLabel", firstNameRow);
    firstNameTextField_ = field("FirstNameField", firstNameRow);

    descriptionTextField_ = new QLabel(newsletterText("_NewsletterSubscription_DescriptionLabel"), window);
    descriptionTextField_->setWordWrap(true);
    descriptionTextField_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = descriptionTextField_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    descriptionTextField_->setFont(small);
    place(descriptionTextField_, 24, descriptionRow, 476 - 24, 50);

    window->setFixedSize(w, contentHeight);
    // Escape and the close box cancel.
    connect(window, &QDialog::rejected, this, [this] {
        if (delegate_) delegate_->didCancelNewsletterSheet();
    });
    QWidget::setTabOrder(languageSelectionPopUp_, eMailAddressTextField_);
    QWidget::setTabOrder(eMailAddressTextField_, lastNameTextField_);
    QWidget::setTabOrder(lastNameTextField_, firstNameTextField_);
    QWidget::setTabOrder(firstNameTextField_, okButton_);
}

void MRNewsletterGuiObject::openAsSheet(QWidget* parent) {
    createGUI();
    // A form that is already open is just brought to the front; it keeps its parent and modality
    // even if another parent is passed.
    if (isOpen()) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    isOpenAsSheet_ = parent != nullptr;
    // The flags are passed along because setParent() without them would turn the dialog into a
    // plain child inside the parent. It also hides the window, and the modality has to be set
    // before the window is shown again.
    window_->setParent(parent, window_->windowFlags());
    window_->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    setBusy(false);
    window_->show();
    window_->raise();
    window_->activateWindow();
    eMailAddressTextField_->setFocus();
}

// Hides without deleting, so the typed text is there at the next opening. The delegate is not told
// from here.
void MRNewsletterGuiObject::close() {
    if (window_) window_->hide();
}

void MRNewsletterGuiObject::cancel() {
    if (delegate_) delegate_->didCancelNewsletterSheet();
    close();
}

void MRNewsletterGuiObject::facebookAction() {
    if (facebookURL_.isValid() && !facebookURL_.isEmpty()) QDesktopServices::openUrl(facebookURL_);
}

bool MRNewsletterGuiObject::emailSymobolsIncludedIn(const std::string& email) {
    return NewsletterForm::emailSymbolsIncludedIn(email);
}

std::string MRNewsletterGuiObject::dataForPOSTWithDictionary(
    const std::vector<std::pair<std::string, std::string>>& fields, const std::string& boundary) {
    return multipartBody(fields, boundary);
}

void MRNewsletterGuiObject::setBusy(bool busy) {
    if (!okButton_) return;
    okButton_->setEnabled(!busy);
    cancelButton_->setEnabled(!busy);
    indicator_->setVisible(busy);
}

void MRNewsletterGuiObject::ok() {
    if (requestRunning_ || !window_) return;
    NewsletterForm form;
    form.languageTag = languageSelectionPopUp_->currentData().toInt();
    form.firstName = firstNameTextField_->text().toStdString();
    form.lastName = lastNameTextField_->text().toStdString();
    form.email = eMailAddressTextField_->text().trimmed().toStdString();
    form.applicationName = QCoreApplication::applicationName().toStdString();
    form.applicationVersion = QCoreApplication::applicationVersion().toStdString();
    // Tested ahead of the whole form so that a bad address gets its own explanation; what check()
    // refuses afterwards gets the general one.
    if (!emailSymobolsIncludedIn(form.email)) {
        presentAlertWithTitle(newsletterText("_EMAIL_INVALID"), newsletterText("_EMAIL_INVALID_INFO"));
        return;
    }
    if (!form.check()) {
        presentAlertWithTitle(newsletterText("_EMAIL_INVALID"), newsletterText("_FIELDS_INVALID_INFO"));
        return;
    }
    // Kept because the field stays editable while the post runs; the confirmation must name the
    // address that was sent.
    emailString_ = form.email;
    setBusy(true);
    // One boundary serves the body and the Content-Type header. If the two differed, the server
    // could not split the parts.
    const std::string boundary = stats::makeUniqueString();
    const std::string body = dataForPOSTWithDictionary(form.fields(), boundary);
    // Set before post(): if the reply came from within that call, setting it afterwards would
    // leave it on and block later submits.
    requestRunning_ = true;
    poster_.post(newsletterSubscribeUrl(), {{"Content-Type", "multipart/form-data; boundary=" + boundary}},
                 std::vector<std::uint8_t>(body.begin(), body.end()),
                 [this](HttpReply reply) { finished(reply); });
}

void MRNewsletterGuiObject::finished(const HttpReply& reply) {
    requestRunning_ = false;
    // Success needs an empty error text and status 200 or 302. A status of 500 without an error
    // text is logged as "the server answered 500" and goes to failed().
    if (reply.error.empty() && (reply.status == 200 || reply.status == 302)) {
        // A setting that cannot be saved is only logged, since the server has accepted the
        // subscription by then.
        if (Status stored = UserDefaults::standard().set(hasSubscribedToNewsletter, true); !stored)
            logMessage(stored.error());
        setBusy(false);
        // Without a delegate the form closes with no confirmation.
        if (delegate_) {
            presentAlertWithTitle(newsletterText("_EMAIL_SENT"),
                                  QString::fromStdString(stats::fillFormat(
                                      localizedString("_EMAIL_SENT_INFO", newsletterTable), {emailString_})));
            delegate_->didSubscribeToNewsletter();
        }
        close();
        return;
    }
    logMessage("The newsletter subscription failed: " +
               (reply.error.empty() ? "the server answered " + std::to_string(reply.status) : reply.error));
    failed();
}

void MRNewsletterGuiObject::failed() {
    // The reply can arrive after a parent window has taken the dialog down, and then there is
    // nothing to attach the alert to.
    if (!window_) return;
    indicator_->hide();
    auto* alert = new QMessageBox(
        QMessageBox::Warning, newsletterText("_NewsletterSubscription_SubscriptionFailedMessage"),
        newsletterText("_NewsletterSubscription_SubscriptionFailedMessage"), QMessageBox::Ok, window_);
    alert->setObjectName("NewsletterFailedAlert");
    alert->setInformativeText(newsletterText("_NewsletterSubscription_SubscriptionFailedInformative"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the buttons are enabled again while the alert is still up; its
    // window modality holds back input to the form until it is closed. The alert deletes itself on
    // closing.
    alert->open();
    setBusy(false);
}

void MRNewsletterGuiObject::presentAlertWithTitle(const QString& title, const QString& message) {
    // A true result means the delegate has shown the message. Note the order of its arguments:
    // message first, then title.
    if (delegate_ && delegate_->presentMessage(message.toStdString(), title.toStdString())) return;
    // The title serves as both window title and main text, and the message goes below as the
    // informative text.
    auto* alert = new QMessageBox(QMessageBox::Information, title, title, QMessageBox::Ok, window_);
    alert->setObjectName("NewsletterAlert");
    alert->setInformativeText(message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

} // namespace vtl

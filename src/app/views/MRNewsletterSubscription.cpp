/*
 * Forwards the newsletter form's operations to one GUI object, made in the constructor and kept
 * until destruction. The delegate and the URL are read from and written to that object, so no
 * second copy here can fall out of step. Only the subscribed flag bypasses the form: it comes
 * straight from the defaults passed in.
 */
#include "app/views/MRNewsletterSubscription.h"

#include "app/views/MRNewsletterGuiObject.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl {

MRNewsletterSubscription::MRNewsletterSubscription()
    : guiObject_(std::make_unique<MRNewsletterGuiObject>()) {}

// Defined here because the unique_ptr's deleter needs the complete GUI object type, which the
// header only forward-declares.
MRNewsletterSubscription::~MRNewsletterSubscription() = default;

void MRNewsletterSubscription::openAsSheet(QWidget* parent) {
    guiObject_->openAsSheet(parent);
}

QDialog* MRNewsletterSubscription::window() const {
    return guiObject_->window();
}

MorluneNewsletterDelegate* MRNewsletterSubscription::delegate() const {
    return guiObject_->delegate();
}

void MRNewsletterSubscription::setDelegate(MorluneNewsletterDelegate* delegate) {
    guiObject_->setDelegate(delegate);
}

const QUrl& MRNewsletterSubscription::facebookURL() const {
    return guiObject_->facebookURL();
}

void MRNewsletterSubscription::setFacebookURL(const QUrl& url) {
    guiObject_->setFacebookURL(url);
}

bool MRNewsletterSubscription::hasAlreadySubscribedToNewsletter(const UserDefaults& defaults) {
    return defaults.boolForKey(hasSubscribedToNewsletter);
}

} // namespace vtl

#pragma once
// The newsletter form as the application uses it: opens the form and says whether the user has
// subscribed already. Owned by the application; main thread.

#include <QUrl>
#include <memory>

class QDialog;
class QWidget;

namespace vtl {

class MorluneNewsletterDelegate;
class MRNewsletterGuiObject;
class UserDefaults;

inline constexpr const char* hasSubscribedToNewsletter = "hasSubscribedToNewsletter";

class MRNewsletterSubscription {
public:
    MRNewsletterSubscription();
    ~MRNewsletterSubscription();
    MRNewsletterSubscription(const MRNewsletterSubscription&) = delete;
    MRNewsletterSubscription& operator=(const MRNewsletterSubscription&) = delete;

    // Window-modal on `parent`, or a dialog of its own when it is null.
    void openAsSheet(QWidget* parent);
    QDialog* window() const;
    MRNewsletterGuiObject& guiObject() const { return *guiObject_; }
    MorluneNewsletterDelegate* delegate() const;
    void setDelegate(MorluneNewsletterDelegate* delegate);
    const QUrl& facebookURL() const;
    void setFacebookURL(const QUrl& url);

    static bool hasAlreadySubscribedToNewsletter(const UserDefaults& defaults);

private:
    std::unique_ptr<MRNewsletterGuiObject> guiObject_;
};

} // namespace vtl

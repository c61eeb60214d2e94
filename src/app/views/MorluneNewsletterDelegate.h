#pragma once
// What the newsletter form tells its user. Every operation is optional; presentMessage returns
// false when not implemented (the form then shows the message itself). Not owned.

#include <string>

namespace vtl {

class MorluneNewsletterDelegate {
public:
    virtual ~MorluneNewsletterDelegate() = default;
    virtual void didCancelNewsletterSheet() {}
    virtual void didSubscribeToNewsletter() {}
    virtual bool presentMessage(const std::string& message, const std::string& title) {
        (void)message;
        (void)title;
        return false;
    }
};

} // namespace vtl

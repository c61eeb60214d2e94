// The newsletter form against a loopback server: which addresses it sends, what it sends, how it
// takes each answer; and the statistics question's box.
#include "app/views/MRNewsletterGuiObject.h"
#include "app/views/MRNewsletterSubscription.h"
#include "app/views/MorluneNewsletterDelegate.h"
#include "app/views/StatsQuestionBox.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace vtl;
using vtl::test::LoopbackAnswer;
using vtl::test::LoopbackHttpServer;
using vtl::test::LoopbackRequest;
using vtl::test::processEventsFor;
using vtl::test::processEventsUntil;

namespace {

// The standard settings live in a folder of this test binary's own, never the user's.
const std::filesystem::path newsletterConfigHome = [] {
    // The lambda runs while the binary's globals are set up, before main, so the variable is
    // already in place when a test first asks for the standard settings. The process id in the
    // name keeps test runs at the same time in separate folders.
    const auto home =
        std::filesystem::temp_directory_path() / ("vistrel-newsletter-" + std::to_string(::getpid()));
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    return home;
}();

// Removes the settings folder once nothing is left to write.
class NewsletterConfigCleanup : public ::testing::Environment {
public:
    // Runs once, after the last test. The settings are written out first, while their folder still
    // exists; the error code overload then lets the removal fail without throwing.
    void TearDown() override {
        (void)UserDefaults::standard().synchronize();
        std::error_code error;
        std::filesystem::remove_all(newsletterConfigHome, error);
    }
};
// GoogleTest takes ownership of the environment and deletes it itself, so it must not be freed
// here. The variable exists only to make the registration happen before the tests start.
[[maybe_unused]] auto* const newsletterCleanup =
    ::testing::AddGlobalTestEnvironment(new NewsletterConfigCleanup);

// Searches all widgets of the application, because the tests hold no pointer to an alert. A box
// that was closed but not yet deleted does not count, and null means none is showing, so the call
// can serve as a wait condition.
QMessageBox* openAlert(const char* name) {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->objectName() == name && box->isVisible())
            return box;
    return nullptr;
}

// Closing may leave work in the event queue, so events run briefly before the caller goes on to
// open the next form.
void closeAlerts() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) box->close();
    processEventsFor(10);
}

// Counts the calls and keeps the messages. The tests hold it as a local, so each must set the
// subscription's delegate back to null before it goes out of scope.
class RecordingNewsletterDelegate : public MorluneNewsletterDelegate {
public:
    std::vector<std::string> messages;
    int subscribed = 0, cancelled = 0;
    void didCancelNewsletterSheet() override { ++cancelled; }
    void didSubscribeToNewsletter() override { ++subscribed; }
    bool presentMessage(const std::string& message, const std::string& title) override {
        messages.push_back(title + ": " + message);
        return true;
    }
};

class NewsletterSheetTest : public ::testing::Test {
protected:
    // The server's address goes into the environment before a test opens a form. Clearing the
    // stored flag makes each test start as not yet subscribed, whatever the one before it left
    // behind.
    void SetUp() override {
        ASSERT_TRUE(server.listening());
        setenv("VISTREL_NEWSLETTER_BASE_URL", server.baseUrl().c_str(), 1);
        UserDefaults::standard().remove(hasSubscribedToNewsletter);
        parent.resize(600, 400);
        parent.show();
    }
    // Closes the alerts while the form still exists, then drops the form before the parent window
    // and the server go.
    void TearDown() override {
        closeAlerts();
        subscription.reset();
        unsetenv("VISTREL_NEWSLETTER_BASE_URL");
    }

    // Replaces the previous subscription, so a reference from an earlier call must not be used
    // afterwards. The page address has to be set before the sheet opens; without it the form has
    // no third button.
    MRNewsletterGuiObject& open(bool withFacebook = true) {
        subscription = std::make_unique<MRNewsletterSubscription>();
        if (withFacebook) subscription->setFacebookURL(QUrl("https://example.invalid/page"));
        subscription->openAsSheet(&parent);
        return subscription->guiObject();
    }

    void fill(MRNewsletterGuiObject& gui, const QString& email, const QString& first = "Ada",
              const QString& last = "Lovelace") {
        gui.eMailAddressTextField()->setText(email);
        gui.firstNameTextField()->setText(first);
        gui.lastNameTextField()->setText(last);
    }

    // The value of a form-data part of the request's body.
    static std::string partOf(const LoopbackRequest& request, const std::string& name) {
        // Matches the part's header together with the blank line after it, then reads up to the
        // next line break. For "lng" with the value "de", start is at the "d" and the length is 2.
        // A part carrying a further header after this one would count as missing, and a value of
        // several lines would be cut at the first.
        const std::string body = request.body.toStdString();
        const std::string head = "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        const auto at = body.find(head);
        if (at == std::string::npos) return "(missing)";
        const auto start = at + head.size();
        return body.substr(start, body.find("\r\n", start) - start);
    }

    LoopbackHttpServer server;
    QMainWindow parent;
    std::unique_ptr<MRNewsletterSubscription> subscription;
};

TEST_F(NewsletterSheetTest, OnlyPlausibleAddressesAreSent) {
    struct Case {
        QString email;
        bool sent;
    };
    // The first address is the shortest form accepted here. The others each lack one thing: text
    // after the dot, a dot, the @ sign, or everything.
    const Case cases[] = {
        {"a@b.c", true}, {"a@b.", false}, {"ab@cd", false}, {"abc.de", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        server.requests.clear();
        MRNewsletterGuiObject& gui = open();
        fill(gui, c.email);
        gui.okButton()->click();
        if (c.sent) {
            // Waits for the answer as well as the request, so the next case does not replace a
            // form whose post is still running.
            EXPECT_TRUE(processEventsUntil([&] { return !server.requests.empty(); }));
            EXPECT_TRUE(processEventsUntil([&] { return !gui.requestRunning(); }));
        } else {
            // The alert shows that the form has reached its decision; only then does an empty
            // request list prove that nothing was sent.
            EXPECT_TRUE(processEventsUntil([&] { return openAlert("NewsletterAlert") != nullptr; }))
                << "the address is refused with an alert";
            EXPECT_TRUE(server.requests.empty());
            EXPECT_TRUE(gui.window()->isVisible()) << "the form stays open";
            EXPECT_TRUE(gui.okButton()->isEnabled());
        }
        closeAlerts();
    }
}

TEST_F(NewsletterSheetTest, ControlCharactersInAnyFieldAreRefused) {
    for (const QString& name : {QString("Ada\tB"), QString("A\x01")}) {
        server.requests.clear();
        MRNewsletterGuiObject& gui = open();
        // The address is a plausible one, so the refusal can come only from the control character
        // in the first name: a tab in one pass, the byte 1 in the other.
        fill(gui, "ada@example.org", name);
        gui.okButton()->click();
        EXPECT_TRUE(processEventsUntil([&] { return openAlert("NewsletterAlert") != nullptr; }));
        EXPECT_TRUE(server.requests.empty());
        closeAlerts();
    }
}

TEST_F(NewsletterSheetTest, FormIsPostedAsMultipartFields) {
    MRNewsletterGuiObject& gui = open();
    // The two escaped bytes are the UTF-8 form of one letter. The same bytes are expected in the
    // body below, so the name must travel as plain UTF-8; the apostrophe must arrive unescaped
    // too.
    fill(gui, "ada@example.org", QString::fromUtf8("J\xC3\xBCrgen"), "O'Neil");
    // The second entry of the list is the one posted as "de" below.
    gui.languageSelectionPopUp()->setCurrentIndex(1);
    QTest::keyClick(gui.eMailAddressTextField(), Qt::Key_Return);
    EXPECT_FALSE(gui.okButton()->isEnabled()) << "no second post while one runs";
    EXPECT_FALSE(gui.cancelButton()->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return !server.requests.empty(); })) << "Return posts the form";
    const LoopbackRequest& request = server.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/_newsletter/subscribe");
    const std::string contentType = request.headers.value("content-type").toStdString();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It must be fatal: the substr below throws if the header is shorter than the prefix.
    ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u) << contentType;
    const std::string boundary = contentType.substr(std::string("multipart/form-data; boundary=").size());
    const std::string body = request.body.toStdString();
    // A multipart body opens with two dashes and the boundary, and ends with the same line plus
    // two more dashes.
    EXPECT_EQ(body.rfind("--" + boundary + "\r\n", 0), 0u);
    EXPECT_TRUE(body.ends_with("--" + boundary + "--\r\n"));
    EXPECT_EQ(partOf(request, "firstname"), "J\xC3\xBCrgen");
    EXPECT_EQ(partOf(request, "lastname"), "O'Neil");
    EXPECT_EQ(partOf(request, "email"), "ada@example.org");
    EXPECT_EQ(partOf(request, "lng"), "de");
    EXPECT_EQ(partOf(request, "source").rfind("InAppNewsletter-", 0), 0u);
    EXPECT_EQ(partOf(request, "source").find(' '), std::string::npos);
    ASSERT_TRUE(processEventsUntil([&] { return !gui.requestRunning(); }));
}

TEST_F(NewsletterSheetTest, RedirectAndOkSucceedAndAServerErrorLetsTheUserRetry) {
    struct Case {
        int status;
        bool success;
    };
    for (const Case c : {Case{302, true}, Case{200, true}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        // A successful pass stores the flag, so without this the 500 case would find it still set
        // from the 200 case.
        UserDefaults::standard().remove(hasSubscribedToNewsletter);
        server.requests.clear();
        // The answer reads the case by reference, so the request has to finish within this pass.
        // Only the 302 names a target; following it would bring a second request and break the
        // count of one below.
        server.answer = [&c](const LoopbackRequest&) {
            return LoopbackAnswer{c.status, "", c.status == 302 ? "/thanks" : "", false};
        };
        RecordingNewsletterDelegate delegate;
        MRNewsletterGuiObject& gui = open();
        // Set after open(), which creates a new subscription without this delegate.
        subscription->setDelegate(&delegate);
        fill(gui, "ada@example.org");
        gui.okButton()->click();
        ASSERT_TRUE(processEventsUntil([&] { return !gui.requestRunning(); }));
        EXPECT_EQ(server.requests.size(), 1u) << "a redirect is not followed";
        EXPECT_EQ(MRNewsletterSubscription::hasAlreadySubscribedToNewsletter(UserDefaults::standard()),
                  c.success);
        EXPECT_EQ(gui.window()->isVisible(), !c.success);
        EXPECT_EQ(delegate.subscribed, c.success ? 1 : 0);
        if (c.success) {
            ASSERT_EQ(delegate.messages.size(), 1u);
            EXPECT_NE(delegate.messages[0].find("ada@example.org"), std::string::npos);
        } else {
            EXPECT_NE(openAlert("NewsletterFailedAlert"), nullptr);
            EXPECT_TRUE(gui.okButton()->isEnabled());
            EXPECT_TRUE(gui.cancelButton()->isEnabled());
            EXPECT_FALSE(gui.indicator()->isVisible());
        }
        // The delegate ends with this pass, while the subscription lives on until the next open().
        subscription->setDelegate(nullptr);
        closeAlerts();
    }
}

TEST_F(NewsletterSheetTest, LayoutAndTheOptionalThirdButton) {
    MRNewsletterGuiObject& withPage = open(true);
    QDialog* window = withPage.window();
    EXPECT_EQ(window->size(), QSize(500, 260));
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->parentWidget(), &parent);
    // The buttons join edge to edge: the third spans 20 to 210, cancel 210 to 330 and OK 330 to
    // 480, which leaves 20 on either side of the 500 wide form.
    EXPECT_EQ(withPage.okButton()->geometry(), QRect(330, 220, 150, 24));
    EXPECT_EQ(withPage.cancelButton()->geometry(), QRect(210, 220, 120, 24));
    ASSERT_NE(withPage.faceBookButton(), nullptr);
    EXPECT_EQ(withPage.faceBookButton()->geometry(), QRect(20, 220, 190, 24));
    EXPECT_EQ(withPage.eMailAddressTextField()->geometry(), QRect(210, 138, 266, 22));
    EXPECT_EQ(withPage.firstNameTextField()->geometry(), QRect(210, 78, 266, 22));
    EXPECT_TRUE(withPage.eMailAddressTextField()->text().isEmpty()) << "no contact card: empty fields";
    EXPECT_TRUE(withPage.okButton()->isDefault());

    RecordingNewsletterDelegate delegate;
    subscription->setDelegate(&delegate);
    QTest::keyClick(withPage.eMailAddressTextField(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate.cancelled, 1);
    subscription->setDelegate(nullptr);

    // This destroys the first form, so neither withPage nor window may be used from here on.
    MRNewsletterGuiObject& withoutPage = open(false);
    EXPECT_EQ(withoutPage.faceBookButton(), nullptr);
    subscription = std::make_unique<MRNewsletterSubscription>();
    subscription->openAsSheet(nullptr);
    EXPECT_EQ(subscription->window()->windowModality(), Qt::NonModal)
        << "a dialog of its own without a window";
}

TEST(StatsQuestionBox, AllowAndDenyGiveTheirCodes) {
    QMainWindow window;
    window.show();
    for (int button = 0; button < 2; ++button) {
        StatsQuestionBox presenter;
        // Starts empty, because 0 is a real answer, the code for Deny, and could not also mean
        // that none has come.
        std::optional<int> code;
        presenter.present(StatsQuestion{"Help?", "Counts only.", "Allow", "Deny"}, &window,
                          [&](int c) { code = c; });
        QMessageBox* box = presenter.box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->informativeText(), "Counts only.");
        QAbstractButton* chosen = nullptr;
        // Found by its text, so the test does not depend on the order in which the box lists its
        // buttons.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == (button == 0 ? "Allow" : "Deny")) chosen = b;
        ASSERT_NE(chosen, nullptr);
        chosen->click();
        ASSERT_TRUE(processEventsUntil([&] { return code.has_value(); }));
        EXPECT_EQ(*code, button == 0 ? StatsQuestionPresenter::defaultButtonCode : 0);
    }
    // Without a window from the delegate, the record window while it is shown.
    StatsQuestionBox onRecordWindow(&window);
    // Null stands for a delegate that names no window, so the one given to the constructor must
    // become the parent. The box is not answered here, hence the empty callback.
    onRecordWindow.present(StatsQuestion{"Help?", "", "Allow", "Deny"}, nullptr, [](int) {});
    ASSERT_NE(onRecordWindow.box(), nullptr);
    EXPECT_EQ(onRecordWindow.box()->parentWidget(), &window);
    EXPECT_EQ(onRecordWindow.box()->windowModality(), Qt::WindowModal);
}

} // namespace

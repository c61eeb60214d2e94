/*
 * Tests the life of a record window popover: who keeps it alive, whom it tells about opening and
 * closing, and what its help page does with links. A small subclass with or without content and a
 * journal as delegate make each step visible. A popover is opened at a view, may be let go of by
 * its opener while shown, and is freed through the event loop after closing, so its end is awaited
 * and not checked at once.
 */
#include "platform/ui/View.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/WebViewPopoverController.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace vtl;
using vtl::test::processEventsUntil;

namespace {

// Keeps the views in the order of the calls, so that a repeated or missing notice shows up as well
// as a wrong view.
struct PopoverJournal : VTLRecordingPopoverDelegate {
    void popoverOpenedForView(View* view) override { opened.push_back(view); }
    void popoverClosedForView(View* view) override { closed.push_back(view); }
    std::vector<View*> opened, closed;
};

// A popover with a plain label, or none at all (it then cannot show).
class LabelPopover : public BaseRecordWindowPopoverController {
protected:
    // Protected, with the base class as friend, so that an instance is made through the base's
    // create and is held by a shared pointer from the start.
    explicit LabelPopover(bool withContent)
        : withContent_(withContent) {}
    void createContentView() override {
        ++contentBuilds;
        // Without content contentView_ is left as it was, and that is how the popover that cannot
        // show is made.
        if (withContent_) contentView_ = new QLabel("content");
    }

public:
    int contentBuilds = 0;

private:
    friend class BaseRecordWindowPopoverController;
    bool withContent_;
};

// Two buttons in a shown window.
struct Buttons {
    Buttons() {
        window.resize(300, 100);
        first = new View(Rect(10, 10, 50, 50));
        second = new View(Rect(100, 10, 50, 50));
        first->setParent(&window);
        second->setParent(&window);
        window.show();
    }
    QWidget window;
    View* first = nullptr;
    View* second = nullptr;
};

TEST(RecordWindowPopover, ReleasedByItsOpenerItLivesUntilClosedAndNamesItsView) {
    Buttons b;
    PopoverJournal journal;
    std::weak_ptr<LabelPopover> watch;
    {
        // The only strong handle the test holds ends with this block; afterwards the popover has
        // to keep itself alive.
        auto popover = BaseRecordWindowPopoverController::create<LabelPopover>(true);
        popover->setPopoverDelegate(&journal);
        popover->openAttachedToView(b.first);
        EXPECT_TRUE(popover->isOpen());
        watch = popover;
    }
    ASSERT_FALSE(watch.expired()) << "kept alive while shown";
    EXPECT_EQ(journal.opened, (std::vector<View*>{b.first}));

    // Opened again at another view: told, but the popover neither moves nor changes its view.
    watch.lock()->openAttachedToView(b.second);
    EXPECT_EQ(journal.opened, (std::vector<View*>{b.first, b.second}));
    EXPECT_EQ(watch.lock()->currentAttachedView(), b.first);
    EXPECT_EQ(watch.lock()->contentBuilds, 1);

    // Closes the inner popover and not the controller, so the notices must also go out when the
    // closing does not start with the controller.
    watch.lock()->popover().close();
    EXPECT_EQ(journal.closed, (std::vector<View*>{b.first, b.second}))
        << "every view told opened hears closed";
    EXPECT_TRUE(processEventsUntil([&] { return watch.expired(); }));
}

TEST(RecordWindowPopover, CloseOnAClosedOneDoesNothingAndOneThatCannotShowRegistersNoView) {
    Buttons b;
    PopoverJournal journal;
    auto empty = BaseRecordWindowPopoverController::create<LabelPopover>(false);
    empty->setPopoverDelegate(&journal);
    // Never opened, so there is nothing to close; the journal must stay empty.
    empty->close();
    empty->openAttachedToView(b.first);
    EXPECT_FALSE(empty->isOpen());
    EXPECT_TRUE(journal.opened.empty()) << "a popover that cannot show never blocks its button";
    std::weak_ptr<LabelPopover> watch = empty;
    empty.reset();
    // A failed opening must not leave the popover holding on to itself, or it would never be
    // freed.
    EXPECT_TRUE(processEventsUntil([&] { return watch.expired(); }));

    auto shown = BaseRecordWindowPopoverController::create<LabelPopover>(true);
    shown->setPopoverDelegate(&journal);
    shown->openAttachedToView(b.second);
    shown->close();
    EXPECT_FALSE(shown->isOpen());
    EXPECT_EQ(journal.closed, (std::vector<View*>{b.second}));
    shown->close();
    // The second close adds no notice; the count stays at 1.
    EXPECT_EQ(journal.closed.size(), 1u);
    // It opens again with the content it made the first time.
    shown->openAttachedToView(b.second);
    EXPECT_TRUE(shown->isOpen());
    EXPECT_EQ(shown->contentBuilds, 1);
    shown->close();
}

// QDesktopServices calls the slot by its name, so the class needs Q_OBJECT, and the moc file
// included at the end supplies its meta-object.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST(RecordWindowPopover, HelpPageLinksOpenTheBrowserAndThePageStays) {
    Buttons b;
    UrlCatcher catcher;
    // The handler holds for the whole process. It keeps the link from starting a real browser and
    // is taken out again before the test ends.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    auto help = BaseRecordWindowPopoverController::create<WebViewPopoverController>();
    help->setUrlToLoad(WebViewPopoverController::helpPageUrl("HowToRecordIOSDevices"));
    help->openAttachedToView(b.first);
    ASSERT_TRUE(help->webView());
    EXPECT_TRUE(help->webView()->toPlainText().contains("device")) << "the page is shown";
    // Kept before the click, to show afterwards that the view did not follow the link itself.
    const QUrl page = help->webView()->source();
    // Emitting the signal replaces a mouse click, so the test need not know where a link stands on
    // the page.
    emit help->webView()->anchorClicked(QUrl("https://www.morlunesoftware.com/support"));
    EXPECT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(help->webView()->source(), page);
    QDesktopServices::unsetUrlHandler("https");
    help->close();
}

} // namespace

#include "RecordWindowPopoverTest.moc"

/*
 * Exercises a notification center that calls observers synchronously, matching each post against a
 * name and a sender, where an empty name or a null sender in the registration matches everything.
 * Registrations are identified by tokens, and the tests remove them by token, by sender or through
 * a scoped owner. Several tests change the set of observers from inside a callback or from a
 * capture's destructor, where the order of delivery and release decides the result. Most use a
 * local center; the scoped test shares the default one and so must leave nothing registered.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vtl {
namespace {

TEST(NotificationCenter, FiltersByNameAndSender) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    struct Case {
        const char* name;
        const void* object;
    };
    // The four combinations of filtering and not filtering; the position here is the position of
    // the counter in calls, and the counts add up from post to post.
    const Case observers[] = {{"changed", &senderA}, {"changed", nullptr}, {"", &senderA}, {"", nullptr}};
    std::vector<int> calls(std::size(observers));
    for (std::size_t i = 0; i < std::size(observers); ++i)
        center.addObserver(observers[i].name, observers[i].object,
                           [&calls, i](const Notification&) { ++calls[i]; });

    center.post("changed", &senderA);
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 1, 1}));
    // Another sender leaves out the two observers bound to senderA, so only the second and fourth
    // counters rise.
    center.post("changed", &senderB);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
    center.post("other", &senderA);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2, 3}));
    // A post without a sender does not match an observer bound to one; the fourth observer alone
    // has neither filter.
    center.post("other", nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2, 4}));
}

// Mixes the four kinds of filter, with two kinds repeated, so that a center which grouped
// observers by kind and called group after group would give another order than the one expected.
TEST(NotificationCenter, DeliversInTheOrderObserversWereAdded) {
    NotificationCenter center;
    int sender = 0;
    const struct {
        const char* what;
        const char* name;
        const void* object;
    } observers[] = {{"every name and sender", "", nullptr},
                     {"the name from the sender", "changed", &sender},
                     {"every name from the sender", "", &sender},
                     {"the name from every sender", "changed", nullptr},
                     {"the name from the sender again", "changed", &sender},
                     {"every name and sender again", "", nullptr}};
    std::vector<std::string> calls;
    for (const auto& observer : observers)
        center.addObserver(observer.name, observer.object,
                           [&calls, what = observer.what](const Notification&) { calls.push_back(what); });
    // This post matches all six registrations, so the expected list is simply the table from top
    // to bottom.
    center.post("changed", &sender);
    std::vector<std::string> everyOne;
    for (const auto& observer : observers)
        everyOne.push_back(observer.what);
    EXPECT_EQ(calls, everyOne);
}

TEST(NotificationCenter, DeliversUserInfoSynchronouslyOnThePostingThread) {
    NotificationCenter center;
    double time = 0;
    std::thread::id thread;
    center.addObserver("didStartPlay", nullptr, [&](const Notification& n) {
        thread = std::this_thread::get_id();
        if (auto* value = n.value<double>("currentTime")) time = *value;
        EXPECT_EQ(n.value<std::string>("currentTime"), nullptr); // wrong type gives null
        EXPECT_EQ(n.value<double>("missing"), nullptr);
    });
    std::thread poster([&] { center.post("didStartPlay", nullptr, {{"currentTime", 12.5}}); });
    // The id must be read before join, after which the thread object no longer stands for a
    // thread.
    auto posterId = poster.get_id();
    // Joining also makes the poster's writes to time and thread visible here, so neither needs to
    // be atomic.
    poster.join();
    EXPECT_EQ(time, 12.5);
    EXPECT_EQ(thread, posterId);
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared ahead of the callbacks, which capture them by reference and read the tokens only
    // when a post comes, after both have been assigned.
    NotificationCenter::Token second = 0, first = 0;
    first = center.addObserver("n", nullptr, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(second);
        center.removeObserver(first); // removing itself is safe too
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) { calls.push_back("second"); });
    center.addObserver("n", nullptr, [&](const Notification&) { calls.push_back("third"); });
    // The first post calls "first", which drops "second" and itself before "second" has its turn,
    // and then "third". The second post finds "third" alone.
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "third"}));
    center.removeObserver(12345); // unknown: ignored
}

// Removes a registration when destroyed, as an object holding a scoped observer does.
struct RemovesWhenDestroyed {
    NotificationCenter* center;
    NotificationCenter::Token token;
    ~RemovesWhenDestroyed() { center->removeObserver(token); }
};

// Releasing the callback of one observer runs a destructor that calls removeObserver again. If the
// center released it while holding a lock that cannot be taken twice, the outer call would never
// return; the thread and the time limit turn that into a failure instead of a hang.
TEST(NotificationCenter, RemovingAnObserverWhoseCapturesRemoveAnotherWhenReleased) {
    // Leaked if the removal never returns, so the stuck thread does not outlive the center.
    auto* center = new NotificationCenter();
    std::atomic<int> calls{0};
    const auto other = center->addObserver("n", nullptr, [&](const Notification&) { ++calls; });
    auto holder = std::shared_ptr<RemovesWhenDestroyed>(new RemovesWhenDestroyed{center, other});
    const auto first = center->addObserver("n", nullptr, [holder](const Notification&) {});
    // From here the registered callback keeps the holder alive, so removing it is what runs the
    // destructor.
    holder.reset();
    // Shared with the detached thread, which may still need the promise after this test has given
    // up waiting.
    auto done = std::make_shared<std::promise<void>>();
    std::thread([center, first, done] {
        center->removeObserver(first);
        done->set_value();
    }).detach();
    // A failed ASSERT returns from the test at once, which skips the delete below.
    ASSERT_EQ(done->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    center->post("n");
    EXPECT_EQ(calls.load(), 0);
    delete center;
}

// A sender that goes takes the observations of itself along, also those whose delivery is under
// way; observers of every sender, and of other senders, stay.
TEST(NotificationCenter, ASendersObserversGoWithIt) {
    NotificationCenter center;
    int gone = 0, other = 0;
    std::vector<std::string> calls;
    // Makes a callback that notes a label; the label is kept as a pointer, which is enough for
    // string literals.
    const auto record = [&calls](const char* what) {
        return [&calls, what](const Notification&) { calls.push_back(what); };
    };
    center.addObserver("n", &gone, [&](const Notification&) {
        calls.push_back("the sender's first");
        center.removeObserversForSender(&gone);
    });
    const NotificationCenter::Token second = center.addObserver("", &gone, record("the sender's second"));
    center.addObserver("n", nullptr, record("every sender's"));
    center.addObserver("n", &other, record("another sender's"));
    center.post("n", &gone);
    center.post("n", &gone);
    center.post("n", &other);
    // The first post gives the first two entries, as the sender's second observer is dropped
    // before its turn. The second post reaches the observer of every sender, and the third reaches
    // that one and the one bound to other.
    EXPECT_EQ(calls, (std::vector<std::string>{"the sender's first", "every sender's", "every sender's",
                                               "every sender's", "another sender's"}));
    center.removeObserver(second); // unknown now: ignored
    center.removeObserversForSender(&gone);
    center.removeObserversForSender(nullptr); // observers of every sender are nobody's to drop
    calls.clear();
    center.post("n", &other);
    EXPECT_EQ(calls, (std::vector<std::string>{"every sender's", "another sender's"}));
}

TEST(NotificationCenter, ObserverAddedDuringDeliveryWaitsForTheNextPost) {
    NotificationCenter center;
    int late = 0;
    // Each post adds one more observer. The second post calls the one added by the first, but not
    // the one it adds itself, so late ends at 1 and not 2.
    center.addObserver("n", nullptr, [&](const Notification&) {
        center.addObserver("n", nullptr, [&](const Notification&) { ++late; });
    });
    center.post("n");
    EXPECT_EQ(late, 0);
    center.post("n");
    EXPECT_EQ(late, 1);
}

TEST(NotificationCenter, ScopedObserverRemovesItsRegistration) {
    int calls = 0;
    auto& center = NotificationCenter::defaultCenter();
    {
        ScopedNotificationObserver scoped(
            center, center.addObserver("scoped", nullptr, [&](const Notification&) { ++calls; }));
        center.post("scoped");
        // The registration passes to the new owner: the source must no longer remove it, and the
        // next post is still heard. Both objects end with the block, and the third post finds no
        // observer.
        ScopedNotificationObserver moved = std::move(scoped);
        center.post("scoped");
    }
    center.post("scoped");
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace vtl

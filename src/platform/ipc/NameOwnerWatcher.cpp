/*
 * Tracks a bus name's owner and answers whether a caller is that owner, under the same user and,
 * on request, in a given process. Owner-change signals and the first GetNameOwner answer both feed
 * setOwner, which asks the bus for the new owner's user and process. judge tries decide at once
 * and queues the caller while facts are missing; arriving answers run settle, which goes through
 * the queue again. A judgement may destroy the watcher, so code that has run one must not touch
 * Impl before checking the alive guard.
 */
#include "platform/ipc/NameOwnerWatcher.h"

#include "platform/ipc/BusConnectionPrivate.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vtl {

namespace {

// Builds a call to the bus daemon itself; the methods asked for here take one string.
QDBusMessage busCall(const char* method, const std::string& argument) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    message << QString::fromStdString(argument);
    return message;
}

} // namespace

struct NameOwnerWatcher::Impl {
    BusConnection* bus = nullptr;
    std::string name;
    Handler handler;
    // Parent of the pending answers: they go with the watcher.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::unique_ptr<QDBusServiceWatcher> watcher;
    bool ownerKnown = false;
    std::string owner;
    // The answered flags stand apart from the optionals so that "no answer yet" differs from
    // "answered with an error": the first delays a judgement, the second refuses it.
    bool userAnswered = false;
    std::optional<std::uint32_t> ownerUser;
    bool processAnswered = false;
    std::optional<std::int64_t> ownerProcess;
    // This process's user as the bus sees it (a user namespace may show another one inside).
    bool ownUserAnswered = false;
    std::optional<std::uint32_t> ownUser;
    struct Waiting {
        std::string caller;
        std::optional<std::int64_t> requiredProcess;
        Judgement judgement;
    };
    std::vector<Waiting> waiting;
    // Expires with Impl. A weak_ptr to it, taken before a callback runs, tells afterwards whether
    // the watcher still exists.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Sends without blocking. The pending call is a child of context, so destroying Impl drops
    // unanswered calls, which is why the answers may capture Impl as a raw pointer.
    template <class Answer> void ask(const QDBusMessage& message, Answer answer) {
        auto* pending = new QDBusPendingCallWatcher(bus->impl().connection.asyncCall(message), context.get());
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, context.get(),
                         [pending, answer = std::move(answer)] {
                             // Deferred because the object is still emitting finished; its reply
                             // stays readable below.
                             pending->deleteLater();
                             answer(pending->reply());
                         });
    }

    // Records the owner and forgets what was known of the former one. With no owner there is
    // nobody to ask about, so both facts count as answered at once. The final settle has to stay
    // last, since a judgement may destroy this object.
    void setOwner(const std::string& newOwner) {
        if (ownerKnown && newOwner == owner) return;
        ownerKnown = true;
        owner = newOwner;
        ownerUser.reset();
        userAnswered = owner.empty();
        ownerProcess.reset();
        processAnswered = owner.empty();
        if (!owner.empty()) {
            ask(busCall("GetConnectionUnixProcessID", owner),
                [this, asked = owner](const QDBusMessage& reply) {
                    // Drops an answer about a former owner: if the name passed from :1.5 to :1.9
                    // in the meantime, the process id of :1.5 must not be taken for that of :1.9.
                    if (asked != owner) return;
                    processAnswered = true;
                    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                        ownerProcess = static_cast<std::int64_t>(reply.arguments().constFirst().toUInt());
                    settle();
                });
            ask(busCall("GetConnectionUnixUser", owner), [this, asked = owner](const QDBusMessage& reply) {
                if (asked != owner) return;
                userAnswered = true;
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    ownerUser = reply.arguments().constFirst().toUInt();
                settle();
            });
        }
        settle();
    }

    // nullopt while the answer depends on what the bus has not said yet.
    std::optional<std::pair<bool, std::string>> decide(const std::string& caller,
                                                       std::optional<std::int64_t> requiredProcess) const {
        if (caller.empty()) return std::pair(false, std::string("the caller has no bus name"));
        if (!ownerKnown) return std::nullopt;
        // Needs neither user nor process, so a caller that is not the owner is refused as soon as
        // the owner is known.
        if (owner.empty() || caller != owner) return std::pair(false, "the caller does not own " + name);
        if (!userAnswered || !ownUserAnswered) return std::nullopt;
        if (!ownerUser) return std::pair(false, std::string("the caller's user is not known"));
        // When the bus gave an error for this process's own user, the effective user id is
        // compared instead.
        if (*ownerUser != ownUser.value_or(static_cast<std::uint32_t>(::geteuid())))
            return std::pair(false, std::string("the caller runs as another user"));
        if (requiredProcess) {
            // The process id is waited for just when one is required. An error reply leaves
            // ownerProcess empty, which refuses the caller.
            if (!processAnswered) return std::nullopt;
            if (!ownerProcess || *requiredProcess <= 0 || *ownerProcess != *requiredProcess)
                return std::pair(false, "the caller is not the process this one trusts as " + name);
        }
        return std::pair(true, std::string());
    }

    // Gives the verdicts that have become possible, in the order the callers came. It works by
    // index because a judgement may queue another caller and reallocate the vector. With A
    // undecided and B and C decidable, i moves to 1, B is erased, C slides to 1 and is taken next.
    void settle() {
        std::weak_ptr<int> guard = alive;
        std::size_t i = 0;
        while (i < waiting.size()) {
            std::optional<std::pair<bool, std::string>> verdict =
                decide(waiting[i].caller, waiting[i].requiredProcess);
            if (!verdict) {
                ++i;
                continue;
            }
            // Taken out of the queue before it runs, so that a judgement calling back into the
            // watcher does not find its own entry there.
            Judgement judgement = std::move(waiting[i].judgement);
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
            judgement(verdict->first, verdict->second);
            // A judgement may end the watcher's owner and with it the watcher.
            if (guard.expired()) return;
        }
    }
};

NameOwnerWatcher::NameOwnerWatcher(BusConnection& bus, std::string name, Handler handler)
    : impl_(std::make_unique<Impl>()) {
    Impl* impl = impl_.get();
    impl->bus = &bus;
    impl->name = std::move(name);
    impl->handler = std::move(handler);
    impl->watcher = std::make_unique<QDBusServiceWatcher>(
        QString::fromStdString(impl->name), bus.impl().connection, QDBusServiceWatcher::WatchForOwnerChange);
    // Every change after this point comes as a signal, in order among themselves; the first
    // answer only stands for what came before, and may arrive after later signals.
    QObject::connect(impl->watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, impl->context.get(),
                     [impl](const QString&, const QString& oldOwner, const QString& newOwner) {
                         // setOwner may run a judgement that destroys the watcher, so the guard is
                         // checked before impl is read again. The handler comes second and finds
                         // owner() already updated.
                         std::weak_ptr<int> guard = impl->alive;
                         impl->setOwner(newOwner.toStdString());
                         if (!guard.expired() && impl->handler)
                             impl->handler(oldOwner.toStdString(), newOwner.toStdString());
                     });
    // Asked once, as the answer serves for later owners too. Until it comes, a caller that owns
    // the name has to wait.
    impl->ask(busCall("GetConnectionUnixUser", bus.uniqueName()), [impl](const QDBusMessage& reply) {
        impl->ownUserAnswered = true;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            impl->ownUser = reply.arguments().constFirst().toUInt();
        impl->settle();
    });
    impl->ask(busCall("GetNameOwner", impl->name), [impl](const QDBusMessage& reply) {
        if (impl->ownerKnown) return;
        // No owner, or no bus to ask: nobody may call.
        bool owned = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        impl->setOwner(owned ? reply.arguments().constFirst().toString().toStdString() : std::string());
    });
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
NameOwnerWatcher::~NameOwnerWatcher() = default;

const std::string& NameOwnerWatcher::name() const {
    return impl_->name;
}

const std::string& NameOwnerWatcher::owner() const {
    return impl_->owner;
}

bool NameOwnerWatcher::ownerKnown() const {
    return impl_->ownerKnown;
}

// Passing nullopt skips the process check, unlike a required process of 0, which refuses.
void NameOwnerWatcher::judgeCaller(const std::string& callerBusName, Judgement judgement) {
    judge(callerBusName, std::nullopt, std::move(judgement));
}

void NameOwnerWatcher::judgeCaller(const std::string& callerBusName, std::int64_t requiredProcessId,
                                   Judgement judgement) {
    judge(callerBusName, requiredProcessId, std::move(judgement));
}

// The judgement may run before this returns, so callers must have their own state ready
// beforehand.
void NameOwnerWatcher::judge(const std::string& callerBusName, std::optional<std::int64_t> requiredProcess,
                             Judgement judgement) {
    if (std::optional<std::pair<bool, std::string>> verdict = impl_->decide(callerBusName, requiredProcess)) {
        judgement(verdict->first, verdict->second);
        return;
    }
    // Bounds the memory held while the bus has not answered: with 64 waiting, the next caller is
    // refused at once.
    if (impl_->waiting.size() >= maximumWaitingJudgements) {
        judgement(false, "too many callers wait for " + impl_->name + "'s owner to be known");
        return;
    }
    impl_->waiting.push_back({callerBusName, requiredProcess, std::move(judgement)});
}

} // namespace vtl

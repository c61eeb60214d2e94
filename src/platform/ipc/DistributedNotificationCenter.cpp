/*
 * Sends and receives named notifications as D-Bus signals on one object path and interface, with
 * the notification's name as the signal's member. A post encodes the user info as a binary
 * property list in a single byte array; each observer has a receiver of its own that decodes it
 * again and calls the observer. Subscriptions are held by token and use the connection passed in,
 * which must outlive the center.
 */
#include "platform/ipc/DistributedNotificationCenter.h"

#include "platform/foundation/Log.h"
#include "platform/ipc/BusConnectionPrivate.h"
#include "platform/ipc/NotificationReceiver.h"
#include "platform/ipc/VistrelBusNames.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QObject>
#include <map>

namespace vtl {

struct DistributedNotificationCenter::Impl {
    BusConnection* bus = nullptr;
    struct Subscription {
        std::string name;
        std::unique_ptr<NotificationReceiver> receiver;
    };
    std::map<Token, Subscription> subscriptions;
    Token nextToken = 1;

    // The arguments must match those of the connect call in addObserver, or the match is not found
    // and the receiver stays subscribed.
    void disconnect(Subscription& subscription) {
        bus->impl().connection.disconnect(QString(), toQString(objectPath), toQString(notificationsInterface),
                                          QString::fromStdString(subscription.name),
                                          subscription.receiver.get(), SLOT(deliver(QDBusMessage)));
    }
};

DistributedNotificationCenter::DistributedNotificationCenter(BusConnection& bus)
    : impl_(std::make_unique<Impl>()) {
    impl_->bus = &bus;
}

// Runs before the map, and with it the receivers, is destroyed, while each receiver pointer is
// still good.
DistributedNotificationCenter::~DistributedNotificationCenter() {
    for (auto& [token, subscription] : impl_->subscriptions)
        impl_->disconnect(subscription);
}

bool DistributedNotificationCenter::post(std::string_view name, const PropertyList& userInfo) {
    QByteArray bytes;
    // With no user info, or with one that fails to encode, the signal still goes out carrying an
    // empty byte array, which observers take as no user info.
    if (!userInfo.isNone()) {
        Result<PlistBytes> encoded = userInfo.toBytes(PropertyListFormat::Binary);
        if (encoded)
            bytes = QByteArray(reinterpret_cast<const char*>(encoded.value().data()),
                               static_cast<qsizetype>(encoded.value().size()));
        else
            logMessage("The user info of " + std::string(name) + " cannot be sent: " + encoded.error());
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(toQString(objectPath), toQString(notificationsInterface), toQString(name));
    signal << bytes;
    // True means the message was queued for sending, not that anyone received it.
    return impl_->bus->impl().connection.send(signal);
}

DistributedNotificationCenter::Token DistributedNotificationCenter::addObserver(std::string name,
                                                                                Observer observer) {
    std::string notificationName = name;
    // The handler keeps its own copy of the name, since `name` is moved into the subscription
    // further down.
    auto receiver = std::make_unique<NotificationReceiver>([notificationName, observer = std::move(observer)](
                                                               const QDBusMessage& message) {
        DistributedNotification notification;
        notification.name = notificationName;
        notification.senderBusName = message.service().toStdString();
        if (!message.arguments().isEmpty()) {
            QByteArray bytes = message.arguments().constFirst().toByteArray();
            if (!bytes.isEmpty()) {
                Result<PropertyList> parsed = PropertyList::fromBytes(
                    std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                  static_cast<std::size_t>(bytes.size())));
                // Unreadable user info does not hold the notification back: the observer is called
                // with the name and sender, and the info left at its default.
                if (parsed)
                    notification.userInfo = std::move(parsed.value());
                else
                    logMessage("The user info of " + notificationName + " cannot be read: " + parsed.error());
            }
        }
        observer(notification);
    });
    // The empty service name accepts the signal from any sender on the bus.
    bool connected = impl_->bus->impl().connection.connect(
        QString(), toQString(objectPath), toQString(notificationsInterface), QString::fromStdString(name),
        receiver.get(), SLOT(deliver(QDBusMessage)));
    if (!connected) {
        logMessage("Notifications named " + name + " cannot be observed.");
        return 0;
    }
    // Tokens start at 1, so the 0 returned on failure never names a subscription.
    Token token = impl_->nextToken++;
    impl_->subscriptions.emplace(token, Impl::Subscription{std::move(name), std::move(receiver)});
    return token;
}

void DistributedNotificationCenter::removeObserver(Token token) {
    auto found = impl_->subscriptions.find(token);
    if (found == impl_->subscriptions.end()) return;
    // Must come before the release below, as it needs the receiver pointer that the subscription
    // still holds.
    impl_->disconnect(found->second);
    // The receiver may be the one delivering right now: let Qt delete it later.
    found->second.receiver.release()->deleteLater();
    impl_->subscriptions.erase(found);
}

} // namespace vtl

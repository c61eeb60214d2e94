/*
 * Serves a table of methods at the bus path "/" and puts each call through checks before its
 * handler runs. handleMessage finds the method and asks the caller check, which may answer at once
 * or later; perform then checks size and signature, converts the arguments, runs the handler and
 * sends the reply. A Call record carries the message through these steps, and its answered flag
 * keeps a call from being answered twice. Since a handler may destroy the server, perform copies
 * what it needs first, and delayed verdicts look at the alive guard.
 */
#include "platform/ipc/RemoteObjectServer.h"

#include "platform/foundation/Log.h"
#include "platform/ipc/BusConnectionPrivate.h"
#include "platform/ipc/IpcValueQt.h"
#include "platform/ipc/VistrelBusNames.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace vtl {

namespace {

// Writes one arg element per value: "sayi" gives the types s, ay and i, because an 'a' takes the
// following letter with it.
QString introspectionArguments(const std::string& signature, const char* direction) {
    QString xml;
    // Signatures here are sequences of single values: "ay" is one value, other codes are one letter.
    for (std::size_t i = 0; i < signature.size(); ++i) {
        std::string type(1, signature[i]);
        if (signature[i] == 'a' && i + 1 < signature.size()) type += signature[++i];
        xml += QStringLiteral("      <arg type=\"%1\" direction=\"%2\"/>\n")
                   .arg(QString::fromStdString(type), QString::fromLatin1(direction));
    }
    return xml;
}

} // namespace

struct RemoteObjectServer::Impl final : public QDBusVirtualObject {
    BusConnection* bus = nullptr;
    std::string interfaceName;
    std::vector<IpcMethod> methods;
    IpcCallerCheck callerCheck;

    QString introspect(const QString&) const override {
        QString xml =
            QStringLiteral("  <interface name=\"%1\">\n").arg(QString::fromStdString(interfaceName));
        for (const IpcMethod& method : methods) {
            xml += QStringLiteral("    <method name=\"%1\">\n").arg(QString::fromStdString(method.name));
            xml += introspectionArguments(method.inSignature, "in");
            xml += introspectionArguments(method.outSignature, "out");
            // This just advertises the method as one-way; whether a reply is sent depends on the
            // flag in the incoming message.
            if (method.oneWay)
                xml += QStringLiteral(
                    "      <annotation name=\"org.freedesktop.DBus.Method.NoReply\" value=\"true\"/>\n");
            xml += QStringLiteral("    </method>\n");
        }
        xml += QStringLiteral("  </interface>\n");
        return xml;
    }

    // A call on its way through the checks; the message goes as soon as it is answered.
    struct Call {
        QDBusMessage message;
        QDBusConnection connection;
        // Points into Impl::methods, which does not change after create has filled it, so it is
        // valid as long as the server lives.
        const IpcMethod* method = nullptr;
        std::size_t argumentBytes = 0;
        bool answered = false;
    };

    // Counts refusals by the caller check, not calls turned away for an unknown method, their size
    // or their arguments.
    int refused = 0;
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Says nothing to a caller that asked for no reply.
    static void replyError(Call& call, const char* name, const std::string& text) {
        if (call.message.isReplyRequired())
            call.connection.send(
                call.message.createErrorReply(QString::fromLatin1(name), QString::fromStdString(text)));
    }

    // Clearing the message frees its arguments even while a pending caller check still holds the
    // Call.
    static void finish(Call& call) {
        call.answered = true;
        call.message = QDBusMessage();
    }

    // Returning false leaves the message to Qt; true means it has been dealt with here, even if
    // the reply is an error or comes later.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        QString interface = message.interface();
        // D-Bus lets a caller omit the interface, so an empty one is accepted and the member name
        // decides.
        if (!interface.isEmpty() && interface != QString::fromStdString(interfaceName)) return false;
        std::string member = message.member().toStdString();
        // Were a name listed twice, the later entry would win, as the loop does not stop at a
        // match.
        const IpcMethod* method = nullptr;
        for (const IpcMethod& m : methods)
            if (m.name == member) method = &m;
        // Shared, because the caller check may keep its callback, and with it the Call, long after
        // this function has returned.
        auto call = std::make_shared<Call>(Call{message, connection, method, argumentBytes(message)});
        if (!method) {
            replyError(*call, "org.freedesktop.DBus.Error.UnknownMethod",
                       "There is no operation " + member + ".");
            return true;
        }
        if (!callerCheck || method->anyCaller) {
            perform(*call);
            return true;
        }
        std::weak_ptr<int> guard = alive;
        std::string caller = message.service().toStdString();
        // The guard is tested before anything of this object is used, as the verdict may come
        // after the server is gone. A verdict for a call already answered, such as one refused for
        // its size or judged before, has no effect.
        callerCheck(caller, [this, guard, call, caller](bool allowed, const std::string& why) {
            if (guard.expired() || call->answered) return;
            if (allowed) {
                perform(*call);
                return;
            }
            ++refused;
            const std::string& name = call->method->name;
            logMessage("Refused the call of " + name + " from " + caller + ": " + why + ".");
            replyError(*call, "org.freedesktop.DBus.Error.AccessDenied",
                       "The call of " + name + " is refused: " + why + ".");
            finish(*call);
        });
        // Not decided yet: a large call does not wait in memory for it.
        if (!call->answered && call->argumentBytes > method->maximumArgumentBytes) refuseSize(*call);
        return true;
    }

    // Estimates the memory the arguments take: byte arrays by length, strings at two bytes per
    // UTF-16 unit, other values at a flat 8. The string "hello", 100 bytes and one integer make 10
    // + 100 + 8 = 118.
    static std::size_t argumentBytes(const QDBusMessage& message) {
        std::size_t bytes = 0;
        for (const QVariant& value : message.arguments()) {
            if (value.metaType().id() == QMetaType::QByteArray)
                bytes += static_cast<std::size_t>(value.toByteArray().size());
            else if (value.metaType().id() == QMetaType::QString)
                bytes += static_cast<std::size_t>(value.toString().size()) * sizeof(QChar);
            else
                bytes += 8;
        }
        return bytes;
    }

    static void refuseSize(Call& call) {
        replyError(call, "org.freedesktop.DBus.Error.LimitsExceeded",
                   "The arguments of " + call.method->name + " take " + std::to_string(call.argumentBytes) +
                       " bytes; it accepts at most " + std::to_string(call.method->maximumArgumentBytes) +
                       ".");
        finish(call);
    }

    // Runs a call whose caller is accepted. The size comes first, so that oversized arguments are
    // never converted; a call of exactly maximumArgumentBytes still passes.
    void perform(Call& call) {
        const IpcMethod& method = *call.method;
        if (call.argumentBytes > method.maximumArgumentBytes) {
            refuseSize(call);
            return;
        }
        const std::string signature = call.message.signature().toStdString();
        // The match is exact: a method declared as "su" refuses a call with "s" or "si", so the
        // handler can rely on the number and types of its arguments.
        if (signature != method.inSignature) {
            replyError(call, "org.freedesktop.DBus.Error.InvalidArgs",
                       method.name + " takes (" + method.inSignature + "), not (" + signature + ").");
            finish(call);
            return;
        }
        IpcArguments arguments;
        for (const QVariant& value : call.message.arguments()) {
            std::optional<IpcValue> converted = fromQVariant(value);
            // The signature already matches here, so this happens when inSignature itself names a
            // type that fromQVariant does not read, such as "x".
            if (!converted) {
                replyError(call, "org.freedesktop.DBus.Error.InvalidArgs",
                           method.name + " received a value it cannot read.");
                finish(call);
                return;
            }
            arguments.push_back(std::move(*converted));
        }
        // The handler may withdraw this object (the program quits): keep what is needed.
        auto handler = method.handler;
        // method refers into the server's table and must not be used once the handler has run,
        // hence the copies. The message is copied too, as finish clears the one in the call.
        std::string name = method.name;
        std::string outSignature = method.outSignature;
        QDBusMessage message = call.message;
        QDBusConnection connection = call.connection;
        // Marked as answered before the handler runs: handleMessage tests this flag first on
        // return and so does not reach for the method of a server the handler destroyed.
        finish(call);
        // A missing handler counts as a success without a value, which the result check below
        // turns into an error if outSignature promises one.
        IpcReply result = handler ? handler(arguments) : IpcReply{};
        if (!message.isReplyRequired()) return;
        if (!result.ok()) {
            connection.send(message.createErrorReply(
                QString::fromStdString(result.errorName.empty() ? "org.freedesktop.DBus.Error.Failed"
                                                                : result.errorName),
                QString::fromStdString(result.error)));
            return;
        }
        QVariantList out;
        if (!outSignature.empty()) {
            // The result must have exactly the declared type: for "u", a std::int32_t, whose code
            // is "i", is answered with an error. When outSignature is empty, a returned value is
            // dropped.
            if (!result.value || ipcSignature(*result.value) != outSignature) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                         QString::fromStdString(name + " gave no result.")));
                return;
            }
            out << toQVariant(*result.value);
        }
        connection.send(message.createReply(out));
    }
};

RemoteObjectServer::RemoteObjectServer(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

std::unique_ptr<RemoteObjectServer> RemoteObjectServer::create(BusConnection& bus, std::string interfaceName,
                                                               std::vector<IpcMethod> methods,
                                                               IpcCallerCheck callerCheck,
                                                               std::string& error) {
    if (!bus.isConnected()) {
        error = "The session bus cannot be reached: " + bus.lastError();
        return nullptr;
    }
    // Filled in completely before it is registered, since calls can be dispatched to it from then
    // on.
    auto impl = std::make_unique<Impl>();
    impl->bus = &bus;
    impl->interfaceName = std::move(interfaceName);
    impl->methods = std::move(methods);
    impl->callerCheck = std::move(callerCheck);
    // SingleNode serves "/" itself and no paths below it. If registration fails, impl is destroyed
    // on return and error tells why.
    if (!bus.impl().connection.registerVirtualObject(toQString(objectPath), impl.get(),
                                                     QDBusConnection::SingleNode)) {
        error = "The object path / is already served on this connection.";
        return nullptr;
    }
    return std::unique_ptr<RemoteObjectServer>(new RemoteObjectServer(std::move(impl)));
}

// Unregisters while impl_ still exists, so the connection does not keep a pointer to a destroyed
// object. The BusConnection therefore has to outlive the server.
RemoteObjectServer::~RemoteObjectServer() {
    impl_->bus->impl().connection.unregisterObject(toQString(objectPath));
}

int RemoteObjectServer::refusedCalls() const {
    return impl_->refused;
}

} // namespace vtl

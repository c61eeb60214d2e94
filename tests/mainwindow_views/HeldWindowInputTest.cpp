// The hold on a window's input during a save, event by event: typed keys are kept and handed on
// later, pointer input is let go of, drops are refused, a shortcut is taken for the focus widget,
// the rest goes on; another window's input, what is handed on and the keys the program sends itself
// pass, as does the window's question whether the entry with the keys takes a key. The table asks
// the filter itself: Qt delivers a drag move or drop only inside a drag, and a key only after its
// shortcut check.

#include "mainwindow/views/HeldWindowInput.h"

#include "platform/ui/TextEntryKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {
namespace held_window_input_test {

// A widget that notes every event it is given.
class NotingWidget final : public QWidget {
public:
    explicit NotingWidget(QWidget* parent)
        : QWidget(parent) {
        setAcceptDrops(true);
    }
    std::vector<QEvent::Type> seen;

protected:
    bool event(QEvent* event) override {
        seen.push_back(event->type());
        return QWidget::event(event);
    }
};

enum class Held { Kept, LetGo, Refused, TakenForFocusWidget, GoesOn };

struct EventCase {
    std::string name;
    std::function<std::unique_ptr<QEvent>()> make;
    Held expected;
};

const QMimeData& dropped() {
    static const QMimeData data;
    return data;
}

// An event as the window system delivers it: what the user did.
std::unique_ptr<QEvent> typed(std::unique_ptr<QEvent> event) {
    QSpontaneKeyEvent::setSpontaneous(event.get());
    return event;
}

std::unique_ptr<QEvent> mouse(QEvent::Type type) {
    return std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                         type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                         Qt::NoModifier);
}

std::vector<EventCase> eventCases() {
    return {
        {"KeyPress",
         [] { return typed(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a")); },
         Held::Kept},
        {"KeyRelease",
         [] {
             return typed(std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
         },
         Held::Kept},
        // An Edit item acting in a field sends its key there itself: kept, it would come back to the
        // hand-on that sent it.
        {"ProgramsOwnKeyPress",
         [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier); },
         Held::GoesOn},
        {"ProgramsOwnKeyRelease",
         [] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier); },
         Held::GoesOn},
        {"ShortcutOverride",
         [] { return std::make_unique<QKeyEvent>(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier); },
         Held::TakenForFocusWidget},
        {"MouseButtonPress", [] { return mouse(QEvent::MouseButtonPress); }, Held::LetGo},
        {"MouseButtonRelease", [] { return mouse(QEvent::MouseButtonRelease); }, Held::LetGo},
        {"MouseButtonDblClick", [] { return mouse(QEvent::MouseButtonDblClick); }, Held::LetGo},
        {"MouseMove", [] { return mouse(QEvent::MouseMove); }, Held::LetGo},
        {"Wheel",
         [] {
             return std::make_unique<QWheelEvent>(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120),
                                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         },
         Held::LetGo},
        {"ContextMenu",
         [] { return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, QPoint(5, 5)); },
         Held::LetGo},
        {"DragEnter",
         [] {
             return std::make_unique<QDragEnterEvent>(QPoint(5, 5), Qt::CopyAction, &dropped(),
                                                      Qt::LeftButton, Qt::NoModifier);
         },
         Held::Refused},
        {"DragMove",
         [] {
             return std::make_unique<QDragMoveEvent>(QPoint(5, 5), Qt::CopyAction, &dropped(), Qt::LeftButton,
                                                     Qt::NoModifier);
         },
         Held::Refused},
        {"Drop",
         [] {
             return std::make_unique<QDropEvent>(QPointF(5, 5), Qt::CopyAction, &dropped(), Qt::LeftButton,
                                                 Qt::NoModifier);
         },
         Held::Refused},
        {"FocusIn", [] { return std::make_unique<QFocusEvent>(QEvent::FocusIn, Qt::OtherFocusReason); },
         Held::GoesOn},
        {"Enter", [] { return std::make_unique<QEvent>(QEvent::Enter); }, Held::GoesOn},
    };
}

bool contains(const std::vector<QEvent::Type>& seen, QEvent::Type type) {
    return std::find(seen.begin(), seen.end(), type) != seen.end();
}

class HeldWindowInputTable : public ::testing::TestWithParam<EventCase> {};

// The filter's answer for an event to a widget of the held window, and of another window.
TEST_P(HeldWindowInputTable, AnEventToTheHeldWindowIsKeptLetGoOrPassed) {
    const EventCase& c = GetParam();
    QWidget window;
    auto* field = new NotingWidget(&window);
    QWidget other;
    auto* otherField = new NotingWidget(&other);
    HeldWindowInput hold(window);
    QObject& filter = hold;

    std::unique_ptr<QEvent> event = c.make();
    // Refusing and taking are told by the event's acceptance: it comes in the other way.
    if (c.expected == Held::Refused) event->accept();
    if (c.expected == Held::TakenForFocusWidget) event->ignore();
    const bool stopped = filter.eventFilter(field, event.get());
    std::optional<HeldWindowInput::Held> kept = hold.next();

    EXPECT_EQ(stopped, c.expected != Held::GoesOn);
    ASSERT_EQ(kept.has_value(), c.expected == Held::Kept);
    if (c.expected == Held::Refused) {
        EXPECT_FALSE(event->isAccepted()) << "the drop was not refused";
    }
    if (c.expected == Held::TakenForFocusWidget) {
        EXPECT_TRUE(event->isAccepted());
    }
    if (kept) {
        EXPECT_EQ(kept->receiver.data(), field);
        ASSERT_EQ(kept->event->type(), event->type());
        EXPECT_FALSE(hold.next()) << "kept twice";
        // Handed on past the hold, the kept event reaches the widget it was meant for.
        hold.handOn(kept->receiver, kept->event.get());
        EXPECT_TRUE(contains(field->seen, event->type()));
    }

    // Another window's input goes on.
    std::unique_ptr<QEvent> another = c.make();
    EXPECT_FALSE(filter.eventFilter(otherField, another.get()));
    EXPECT_FALSE(hold.next());
}

INSTANTIATE_TEST_SUITE_P(Events, HeldWindowInputTable, ::testing::ValuesIn(eventCases()),
                         [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

// A kept key handed on to its item asks the entry with the keys whether it takes the key, as Qt
// asks before a shortcut acts: the entry answers, not the hold, and the question is no typed key.
TEST(HeldWindowInput, TheEntryAnswersWhetherItTakesAKey) {
    QWidget window;
    auto* editable = new QLineEdit(&window);
    auto* readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    const QKeySequence undo(Qt::CTRL | Qt::Key_Z);
    ASSERT_TRUE(entryTakesKey(*editable, undo));
    ASSERT_FALSE(entryTakesKey(*readOnly, undo)) << "a field that cannot change leaves Ctrl+Z to the window";
    HeldWindowInput hold(window);
    EXPECT_TRUE(entryTakesKey(*editable, undo));
    EXPECT_FALSE(entryTakesKey(*readOnly, undo)) << "the hold answered for the entry";
    EXPECT_FALSE(hold.next()) << "the question was kept as a typed key";
}

// Installed for the whole application while it lives: keys sent to the window are kept in order.
TEST(HeldWindowInput, KeysAreKeptInTheirOrderAndGoOnOnceTheHoldEnds) {
    QWidget window;
    auto* field = new NotingWidget(&window);
    auto hold = std::make_unique<HeldWindowInput>(window);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QSpontaneKeyEvent::setSpontaneous(&a);
    QSpontaneKeyEvent::setSpontaneous(&b);
    // Delivered as the window system delivers them (sendEvent would make them the program's own).
    qApp->notify(field, &a);
    qApp->notify(field, &b);
    std::optional<HeldWindowInput::Held> first = hold->next();
    std::optional<HeldWindowInput::Held> second = hold->next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(static_cast<QKeyEvent&>(*first->event).key(), Qt::Key_A);
    EXPECT_EQ(static_cast<QKeyEvent&>(*second->event).key(), Qt::Key_B);

    EXPECT_FALSE(contains(field->seen, QEvent::KeyPress)) << "a key reached the held window";

    hold.reset();
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QSpontaneKeyEvent::setSpontaneous(&c);
    qApp->notify(field, &c);
    EXPECT_TRUE(contains(field->seen, QEvent::KeyPress)) << "the hold outlived its end";
}

} // namespace held_window_input_test
} // namespace vtl

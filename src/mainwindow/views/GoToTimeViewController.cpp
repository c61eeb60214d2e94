/*
 * Builds the row of time fields on first need, fills it from the window's current time and turns
 * what is typed into a jump. Typing reaches fieldEdited, which moves the focus on when a field is
 * complete and notes that in focusMovedByItself_; the event filter passes that note on when it
 * decides whether a key is swallowed. Return in a field and a click on the button both end in
 * goAction, which jumps and then closes the popover. The view must have been loaded before
 * goAction runs, since it reads the fields unchecked.
 */
#include "mainwindow/views/GoToTimeViewController.h"

#include "mainwindow/CompositionMainWindowController.h"
#include "platform/foundation/Localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <functional>

namespace vtl {

namespace {

// Hands the fields' and the button's events to the controller before the widgets see them.
class GoToTimeEventFilter : public QObject {
public:
    explicit GoToTimeEventFilter(std::function<bool(QEvent*)> filter)
        : filter_(std::move(filter)) {}

protected:
    // Returning true stops the event before the widget gets it. The watched object is dropped
    // because the decision rests on the event alone.
    bool eventFilter(QObject*, QEvent* event) override { return filter_(event); }

private:
    std::function<bool(QEvent*)> filter_;
};

// Shift+Tab may arrive as Key_Backtab or as Key_Tab with the Shift modifier, so both count as
// Backtab.
GoToTimeKey goToTimeKeyOf(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backtab ||
        (event.key() == Qt::Key_Tab && event.modifiers().testFlag(Qt::ShiftModifier)))
        return GoToTimeKey::Backtab;
    return event.key() == Qt::Key_Tab ? GoToTimeKey::Tab : GoToTimeKey::Other;
}

} // namespace

GoToTimeViewController::GoToTimeViewController(CompositionMainWindowController& window)
    : window_(window) {}

QWidget* GoToTimeViewController::popoverView() {
    // The QPointer turns null when the view is deleted elsewhere, so a later call builds a new
    // one.
    if (!view_) loadView();
    return view_;
}

void GoToTimeViewController::loadView() {
    // Made without a parent and not deleted by this class, so whoever shows it has to take it
    // over.
    view_ = new QWidget;
    view_->setObjectName(interfaceName);
    auto* layout = new QHBoxLayout(view_);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    const char* names[] = {"hourField", "minuteField", "secondField"};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        auto* field = new QLineEdit(view_);
        field->setObjectName(names[i]);
        field->setMaxLength(2);
        field->setFixedWidth(34);
        field->setAlignment(Qt::AlignCenter);
        // Lets through nothing but digits, at most two, and also an empty field. It sets no upper
        // limit: 75 passes here.
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), field));
        fields_[i] = field;
        if (i > 0) layout->addWidget(new QLabel(QStringLiteral(":"), view_));
        layout->addWidget(field);
        // The position in fields_ doubles as the GoToTimeField value, here and in fieldEdited, so
        // the two orders must agree.
        const auto which = static_cast<GoToTimeField>(i);
        // textEdited reports the user's edits and not setText, so filling the fields from code
        // neither calls fieldEdited nor moves the focus.
        QObject::connect(field, &QLineEdit::textEdited, field, [this, which] { fieldEdited(which); });
        QObject::connect(field, &QLineEdit::returnPressed, field, [this] { goAction(); });
    }
    goButton_ = new QPushButton(QString::fromStdString(localizedString("GoToTime_Go")), view_);
    goButton_->setObjectName("goButton");
    goButton_->setDefault(true);
    layout->addSpacing(6);
    layout->addWidget(goButton_);
    QObject::connect(goButton_.data(), &QPushButton::clicked, goButton_.data(), [this] { goAction(); });
    // Goes with this controller: the view may outlive it while its popover closes.
    eventFilter_ =
        std::make_unique<GoToTimeEventFilter>([this](QEvent* event) { return filterEvent(event); });
    // A destroyed filter object is dropped by the widgets it watched, so their events no longer
    // reach filterEvent once the controller is gone.
    for (QLineEdit* field : fields_)
        field->installEventFilter(eventFilter_.get());
    goButton_->installEventFilter(eventFilter_.get());
    view_->adjustSize();
}

void GoToTimeViewController::setupWithInfo(const PopoverInfo&) {
    // Comes before the focus is set, because it loads the view if there is none yet and the fields
    // are null until then.
    setCurrentTime(window_.currentTime());
    if (QLineEdit* hours = fields_[0]) {
        hours->setFocus(Qt::PopupFocusReason);
        hours->selectAll();
    }
}

void GoToTimeViewController::setCurrentTime(double seconds) {
    if (!view_) loadView();
    const std::array<std::string, 3> texts = goToTimeFieldTexts(seconds);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setText(QString::fromStdString(texts[i]));
}

void GoToTimeViewController::fieldEdited(GoToTimeField which) {
    QLineEdit* field = fields_[std::size_t(which)];
    if (!field) return;
    const GoToTimeFieldEdit edit = goToTimeFieldEdited(field->text().toStdString());
    // Written back only when the text differs, since setText moves the cursor to the end and
    // clears the field's undo history.
    if (edit.text != field->text().toStdString()) field->setText(QString::fromStdString(edit.text));
    if (!edit.complete) return;
    GoToTimeField next{};
    // Without a next field the focus goes to the Go button. A next field is selected whole, so the
    // digits typed there replace the old ones.
    if (goToTimeNextField(which, next)) {
        fields_[std::size_t(next)]->setFocus(Qt::TabFocusReason);
        fields_[std::size_t(next)]->selectAll();
    } else if (goButton_) {
        goButton_->setFocus(Qt::TabFocusReason);
    }
    focusMovedByItself_ = true;
}

bool GoToTimeViewController::filterEvent(QEvent* event) {
    // A click puts the focus where the user wants it: the next Tab moves on from there.
    if (event->type() == QEvent::MouseButtonPress) focusMovedByItself_ = false;
    if (event->type() != QEvent::KeyPress) return false;
    // The cast relies on the KeyPress check just above. Other event types are not held back.
    return goToTimeKeyIsTaken(goToTimeKeyOf(*static_cast<QKeyEvent*>(event)), focusMovedByItself_);
}

void GoToTimeViewController::goAction() {
    const double seconds = goToTimeSeconds(fields_[0]->text().toStdString(), fields_[1]->text().toStdString(),
                                           fields_[2]->text().toStdString());
    window_.goToCompositionTime(seconds);
    cancelAction();
}

void GoToTimeViewController::cancelAction() {
    // Closed once the click is over: closing deletes this controller and its buttons.
    if (!view_) return;
    // The zero timer fires on a later pass of the event loop and is dropped if the view is deleted
    // first. The check inside keeps another popover, opened in the meantime, from being closed.
    QTimer::singleShot(0, view_.data(), [this] {
        if (window_.popovers().currentController() == this) window_.popovers().closeCurrentPopover();
    });
}

} // namespace vtl

/*
 * Builds the timer popover's controls and keeps the countdown length in step with the defaults.
 * The check boxes and the sound are bound when the content is made, while the maximum duration is
 * written by its own handler. The length takes a longer way: the spin box reports an entry,
 * timerTimeEntered passes it to rules_, and the number that comes back is shown. rules_ exists
 * from popoverWillOpen until popoverDidCloseHook, so an entry outside that span is ignored.
 */
#include "recordui/views/TimerConfigurationRecordWindowPopoverController.h"

#include "audio/BuiltInAudioPlayer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/DefaultsBinding.h"
#include "recordui/CountdownSound.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {
constexpr const char* recordDurationKey = "recordDuration";
constexpr qint64 secondsFrom1970To2001 = 978307200;

QString tr8(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// Takes any whole number while typing (5000 becomes 1800 when committed) instead of refusing the
// keystroke that leaves the range.
class RecordDelaySpinBox : public QSpinBox {
public:
    // A whole number that QSpinBox would refuse becomes Intermediate, so it stays until fixup
    // corrects it; one too big for 64 bits is still refused.
    QValidator::State validate(QString& text, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state != QValidator::Invalid) return state;
        bool ok = false;
        text.trimmed().toLongLong(&ok);
        return ok ? QValidator::Intermediate : QValidator::Invalid;
    }
    void fixup(QString& input) const override {
        bool ok = false;
        const qlonglong typed = input.trimmed().toLongLong(&ok);
        // With the range 4 to 1800, 2 becomes 4; text that is no number is left as it is.
        if (ok) input = QString::number(std::clamp<qlonglong>(typed, minimum(), maximum()));
    }
};

// The maximum duration is kept as a date whose clock time is the length.
QTime recordDurationTime(const UserDefaults& defaults) {
    // A missing entry, one that is no date and a date that is not finite all end at the 30 minutes
    // below; casting NaN or infinity to an integer would be undefined.
    const std::optional<PropertyList> stored = defaults.objectForKey(recordDurationKey);
    if (stored)
        if (const std::optional<PlistDate> date = stored->dateValue();
            date && std::isfinite(date->secondsSince2001))
            return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(date->secondsSince2001)) +
                                                 secondsFrom1970To2001)
                .time();
    return QTime(0, 30);
}

// The clock time on a day in the user's time zone, as the recording settings read it back.
PlistDate recordDurationDate(QTime time) {
    // Only the clock time is read back, so the day just has to be a fixed one. In UTC, 00:01:30
    // gives 978307290 - 978307200 = 90; one hour east of UTC the same length is stored as -3510.
    const QDateTime local(QDate(2001, 1, 1), time);
    return PlistDate{static_cast<double>(local.toSecsSinceEpoch() - secondsFrom1970To2001)};
}
} // namespace

TimerConfigurationRecordWindowPopoverController::TimerConfigurationRecordWindowPopoverController(
    UserDefaults& defaults, RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , defaults_(defaults) {}

// Defined here because the header only declares BuiltInAudioPlayer, and its unique_ptr needs the
// full type to delete it.
TimerConfigurationRecordWindowPopoverController::~TimerConfigurationRecordWindowPopoverController() = default;

std::vector<std::int64_t> TimerConfigurationRecordWindowPopoverController::offeredSounds() {
    return shippedCountdownSounds();
}

void TimerConfigurationRecordWindowPopoverController::playSound(std::int64_t number) {
    if (playOverride_) return playOverride_(number);
    // A new sound stops the one still playing.
    preview_.reset();
    const std::filesystem::path path = countdownSoundPath(number);
    // The former sound is already stopped, so a number without a file leaves silence.
    if (path.empty()) return;
    preview_ = BuiltInAudioPlayer::create(path.string());
    if (preview_) preview_->play();
}

void TimerConfigurationRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    content->setObjectName("TimerConfiguration");
    auto* layout = new QVBoxLayout(content);
    auto* countdown = new QCheckBox(tr8("TimerConfiguration_EnableCountdown"));
    countdown->setObjectName("enableRecordDelay");
    bindCheckBox(countdown, defaults_, "values.enableRecordDelay");
    layout->addWidget(countdown);
    auto* form = new QFormLayout;
    timerTimeField_ = new RecordDelaySpinBox;
    timerTimeField_->setObjectName("recordDelaySeconds");
    // Has to come before setValue: a new QSpinBox ranges from 0 to 99 and would cut a stored 300
    // to 99.
    timerTimeField_->setRange(static_cast<int>(minimumRecordDelaySeconds),
                              static_cast<int>(maximumRecordDelaySeconds));
    // Otherwise typing 300 would report 30 on the way and commit it.
    timerTimeField_->setKeyboardTracking(false);
    // Set before the signals are connected, so showing the stored length is not taken for an
    // entry.
    timerTimeField_->setValue(static_cast<int>(shownRecordDelaySeconds(defaults_)));
    QObject::connect(timerTimeField_, &QSpinBox::editingFinished, timerTimeField_,
                     [this] { timerTimeEntered(); });
    QObject::connect(timerTimeField_, qOverload<int>(&QSpinBox::valueChanged), timerTimeField_,
                     [this](int) { timerTimeEntered(); });
    form->addRow(tr8("TimerConfiguration_CountdownLength"), timerTimeField_);
    auto* sound = new QComboBox;
    sound->setObjectName("countdownSoundNumber");
    sound->addItem(tr8("TimerConfiguration_NoSound"), 0);
    for (std::int64_t n : offeredSounds())
        sound->addItem(QString::fromStdString(localizedString("TimerConfiguration_Sound"))
                           .replace("%d", QString::number(n)),
                       static_cast<qlonglong>(n));
    bindPopUp(sound, defaults_, "values.countdownSoundNumber");
    form->addRow(tr8("TimerConfiguration_CountdownSound"), sound);
    layout->addLayout(form);
    auto* resolution = new QCheckBox(tr8("TimerConfiguration_ResolutionChangeTriggersRecord"));
    resolution->setObjectName("resolutionChangeTriggersRecord");
    bindCheckBox(resolution, defaults_, "values.resolutionChangeTriggersRecord");
    layout->addWidget(resolution);
    auto* limit = new QCheckBox(tr8("TimerConfiguration_EnableRecordDuration"));
    limit->setObjectName("enableRecordDuration");
    bindCheckBox(limit, defaults_, "values.enableRecordDuration");
    durationPicker_ = new QTimeEdit;
    durationPicker_->setObjectName("recordDuration");
    durationPicker_->setDisplayFormat("HH:mm:ss");
    // Also set before connecting, so the 30 minute fallback is shown but not written until the
    // time is changed.
    durationPicker_->setTime(recordDurationTime(defaults_));
    QObject::connect(durationPicker_, &QTimeEdit::timeChanged, durationPicker_, [this](QTime time) {
        logIfFailed(defaults_.set(recordDurationKey, PropertyList(recordDurationDate(time))),
                    "The recording duration was not kept");
    });
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(limit);
    limitRow->addWidget(durationPicker_);
    layout->addLayout(limitRow);
    contentView_ = content;
}

void TimerConfigurationRecordWindowPopoverController::popoverWillOpen() {
    // The rules observe the defaults only while the popover is shown.
    if (!rules_)
        rules_ = std::make_unique<TimerConfiguration>(defaults_, [this](std::int64_t n) { playSound(n); });
    if (timerTimeField_) {
        // rules_ exists by now, so an unblocked setValue would commit the shown length as if it
        // had been typed.
        const QSignalBlocker quiet(timerTimeField_);
        timerTimeField_->setValue(static_cast<int>(shownRecordDelaySeconds(defaults_)));
    }
}

void TimerConfigurationRecordWindowPopoverController::popoverDidCloseHook() {
    // timerTimeEntered does nothing without rules_, so a last typed length must be committed
    // before this; popoverWillClose does that.
    rules_.reset();
    preview_.reset();
}

void TimerConfigurationRecordWindowPopoverController::timerTimeEntered() {
    if (!timerTimeField_ || !rules_) return;
    // The spin box already holds typed text within its range; text it has not taken yet is read too.
    bool ok = false;
    const QString text = timerTimeField_->cleanText().trimmed();
    const qlonglong typed = text.toLongLong(&ok);
    // Text that is no number, such as an emptied field, falls back to the spin box's last value. A
    // typed number goes on unclamped, and the field then shows what the commit returned.
    const std::int64_t stored = rules_->commitRecordDelay(ok ? typed : timerTimeField_->value());
    // Without this, setValue could emit valueChanged and enter this method again.
    const QSignalBlocker block(timerTimeField_);
    timerTimeField_->setValue(static_cast<int>(stored));
}

void TimerConfigurationRecordWindowPopoverController::popoverWillClose(Popover& popover) {
    // A typed length that was not confirmed counts too.
    timerTimeEntered();
    BaseRecordWindowPopoverController::popoverWillClose(popover);
}

} // namespace vtl

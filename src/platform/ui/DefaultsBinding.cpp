/*
 * Ties each control to one key of the user defaults in both directions. Every bind function gives
 * follow() a closure that loads the stored value into the control; it runs at once and again from
 * an observer on the key. The control's own change signal goes through store(), which runs the
 * same closure when the write is refused. Loading happens with the control's signals blocked, so a
 * shown value is not written back.
 */
#include "platform/ui/DefaultsBinding.h"

#include "platform/foundation/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>
#include <functional>

namespace vtl {

namespace {

// Shows the value now and after each write; the observer goes with the control. Answers `show`.
std::function<void()> follow(QWidget* control, UserDefaults& defaults, const std::string& key,
                             std::function<void()> show) {
    // The observer holds a guarded pointer because `show` itself uses the bare control. The
    // defaults are captured by reference and used again when the control is destroyed, so they
    // must outlive it.
    show();
    QPointer<QWidget> guard(control);
    const UserDefaults::ObserverToken token = defaults.addObserver(key, [guard, show] {
        if (guard) show();
    });
    QObject::connect(control, &QObject::destroyed, [&defaults, token] { defaults.removeObserver(token); });
    return show;
}

// Writes what the user chose; where the settings refuse it (set() logs why), the control shows
// again what they hold.
void store(UserDefaults& defaults, const std::string& key, PropertyList value,
           const std::function<void()>& show) {
    if (!defaults.set(key, std::move(value))) show();
}

// Finds the item for a stored tag, the first one winning among duplicates. With items whose data
// are 10, none and 30, tag 30 gives index 2 and tag 1 gives index 1, by position. No match gives
// -1, which leaves the pop-up with nothing selected.
int popUpIndexForTag(const QComboBox& popUp, std::int64_t tag) {
    for (int i = 0; i < popUp.count(); ++i) {
        const QVariant data = popUp.itemData(i);
        if (data.isValid() ? data.toLongLong() == tag : i == tag) return i;
    }
    return -1;
}

} // namespace

// Only a leading prefix is cut: "values.showGrid" gives "showGrid", while "my.values.showGrid"
// stays whole.
std::string defaultsKeyFromBindingPath(const std::string& keyPath) {
    static constexpr std::string_view prefix = "values.";
    return keyPath.compare(0, prefix.size(), prefix) == 0 ? keyPath.substr(prefix.size()) : keyPath;
}

void bindCheckBox(QCheckBox* box, UserDefaults& defaults, const std::string& keyPath) {
    const std::string key = defaultsKeyFromBindingPath(keyPath);
    const std::function<void()> show = follow(box, defaults, key, [box, &defaults, key] {
        const QSignalBlocker quiet(box);
        box->setChecked(defaults.boolForKey(key));
    });
    QObject::connect(box, &QCheckBox::toggled, box,
                     [&defaults, key, show](bool on) { store(defaults, key, PropertyList(on), show); });
}

void bindPopUp(QComboBox* popUp, UserDefaults& defaults, const std::string& keyPath) {
    const std::string key = defaultsKeyFromBindingPath(keyPath);
    const std::function<void()> show = follow(popUp, defaults, key, [popUp, &defaults, key] {
        const QSignalBlocker quiet(popUp);
        popUp->setCurrentIndex(popUpIndexForTag(*popUp, defaults.integerForKey(key)));
    });
    // activated comes only from the user's choice, even when the same item is picked again, not
    // from setCurrentIndex().
    QObject::connect(popUp, &QComboBox::activated, popUp, [popUp, &defaults, key, show](int index) {
        const QVariant data = popUp->itemData(index);
        store(defaults, key,
              PropertyList(static_cast<std::int64_t>(data.isValid() ? data.toLongLong() : index)), show);
    });
}

void bindField(QLineEdit* field, UserDefaults& defaults, const std::string& keyPath) {
    const std::string key = defaultsKeyFromBindingPath(keyPath);
    const std::function<void()> show = follow(field, defaults, key, [field, &defaults, key] {
        const QSignalBlocker quiet(field);
        // A key without a string shows as an empty field.
        field->setText(QString::fromStdString(defaults.stringForKey(key).value_or("")));
    });
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, &defaults, key, show] {
        store(defaults, key, PropertyList(field->text().toStdString()), show);
    });
}

void bindStepper(QSpinBox* stepper, UserDefaults& defaults, const std::string& keyPath) {
    const std::string key = defaultsKeyFromBindingPath(keyPath);
    const std::function<void()> show = follow(stepper, defaults, key, [stepper, &defaults, key] {
        const QSignalBlocker quiet(stepper);
        // The spin box clamps the number to its own range; with signals blocked, the clamped
        // number is not stored over the original.
        stepper->setValue(static_cast<int>(defaults.integerForKey(key)));
    });
    QObject::connect(stepper, &QSpinBox::valueChanged, stepper, [&defaults, key, show](int value) {
        store(defaults, key, PropertyList(static_cast<std::int64_t>(value)), show);
    });
}

void bindStepper(QDoubleSpinBox* stepper, UserDefaults& defaults, const std::string& keyPath) {
    const std::string key = defaultsKeyFromBindingPath(keyPath);
    const std::function<void()> show = follow(stepper, defaults, key, [stepper, &defaults, key] {
        const QSignalBlocker quiet(stepper);
        const double value = defaults.doubleForKey(key);
        // NaN and infinity are shown as 0, or the nearest value the range allows, and the stored
        // value stays as it is.
        stepper->setValue(std::isfinite(value) ? value : 0.0);
    });
    QObject::connect(stepper, &QDoubleSpinBox::valueChanged, stepper, [&defaults, key, show](double value) {
        store(defaults, key, PropertyList(value), show);
    });
}

} // namespace vtl

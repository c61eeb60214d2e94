#pragma once
// Binds controls to user defaults ("values.KEY", or the bare key): the control shows the value at
// once and after every write of the key by any code; a change by the user is written. Check
// boxes hold booleans, pop-ups the selected item's tag (its data, else its index), fields text,
// steppers numbers. A binding lasts as long as its control. Main thread.

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QDoubleSpinBox;

namespace vtl {

class UserDefaults;

void bindCheckBox(QCheckBox* box, UserDefaults& defaults, const std::string& keyPath);
void bindPopUp(QComboBox* popUp, UserDefaults& defaults, const std::string& keyPath);
// Written when editing ends (Return or leaving the field).
void bindField(QLineEdit* field, UserDefaults& defaults, const std::string& keyPath);
void bindStepper(QSpinBox* stepper, UserDefaults& defaults, const std::string& keyPath);
void bindStepper(QDoubleSpinBox* stepper, UserDefaults& defaults, const std::string& keyPath);

// "values.KEY" → "KEY"; other paths unchanged.
std::string defaultsKeyFromBindingPath(const std::string& keyPath);

} // namespace vtl

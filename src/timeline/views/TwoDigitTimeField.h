#pragma once
// A field of two digits, 0 to 99, that takes digits only: one part of a time in the clip details
// popover. Owned by its parent widget.

#include <QSpinBox>
#include <QString>
#include <QValidator>
#include <QWidget>

namespace vtl {

// A field of two digits, 0 to 99, that takes digits only.
class TwoDigitTimeField : public QSpinBox {
    Q_OBJECT
public:
    explicit TwoDigitTimeField(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& text, int& position) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

} // namespace vtl

#pragma once
// The transport bar's eight-digit clock (hours, minutes, seconds, hundredths) drawn from prepared
// digit images; leading zeros of hours and minutes show faint, and a change redraws only the digits
// that changed. Clicking it opens the menu its bar provides. Owned by the transport bar.

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QMenu;

namespace vtl {

class CompositionTimeDisplay : public QWidget {
    Q_OBJECT
public:
    explicit CompositionTimeDisplay(QWidget* parent = nullptr);

    void setTime(double seconds);
    void setNumber(std::int32_t number);
    std::int32_t representedNumber() const { return representedNumber_; }
    bool isNegative() const { return negative_; }
    // The menu a click opens (the bar's display modes); none without a provider.
    void setMenuProvider(std::function<QMenu*()> provider) { menuProvider_ = std::move(provider); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect digitRect(int index) const;

    std::int32_t representedNumber_ = 0;
    bool negative_ = false;
    std::array<int, 8> digits_{};
    // 0-9 the digits, 10 ":", 11 "-".
    std::array<QImage, 12> images_;
    std::function<QMenu*()> menuProvider_;
};

} // namespace vtl

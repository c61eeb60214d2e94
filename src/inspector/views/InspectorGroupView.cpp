#include "inspector/views/InspectorGroupView.h"

#include "inspector/InspectorGroupViewController.h"
#include "inspector/InspectorTitleBarLayout.h"
#include "inspector/views/VTLDisclosureButton.h"
#include "platform/foundation/Localization.h"

#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace vtl {

namespace {

struct ButtonLook {
    QStyle::StandardPixmap icon;
    const char* tooltipKey;
};

ButtonLook lookOf(InspectorTitleBarControl control) {
    using C = InspectorTitleBarControl;
    switch (control) {
    case C::EditMask:
        return {QStyle::SP_FileDialogDetailedView, "Inspector_EditEffectMaskTooltip"};
    case C::EditCenter:
        return {QStyle::SP_DialogResetButton, "Inspector_EditEffectCenterTooltip"};
    case C::EndMarker:
    case C::EndMarkerActive:
        return {QStyle::SP_MediaStop, "Inspector_SetEffectEndMarkerTooltip"};
    case C::MoveDown:
        return {QStyle::SP_ArrowDown, "Inspector_MoveEffectDownTooltip"};
    case C::MoveUp:
        return {QStyle::SP_ArrowUp, "Inspector_MoveEffectUpTooltip"};
    case C::Presets:
        return {QStyle::SP_FileDialogListView, "Inspector_AudioEffectPresetTooltip"};
    case C::Remove:
    case C::RemoveEffect:
        return {QStyle::SP_DialogCloseButton, "Inspector_RemoveTooltip"};
    case C::ProgressSpinner:
        return {QStyle::SP_BrowserReload, ""};
    }
    return {QStyle::SP_CustomBase, ""};
}

} // namespace

InspectorGroupView::InspectorGroupView(const QString& title, std::uint32_t options, bool expanded,
                                       InspectorGroupViewController& controller, QWidget* content,
                                       QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , options_(options)
    , expanded_(expanded)
    , controller_(controller)
    , content_(content) {
    const InspectorTitleBarLayout layout(options_, 0);
    titleBarHeight_ = static_cast<int>(layout.height());
    content_->setParent(this);
    if (layout.hasTitleBar()) {
        triangle_ = new VTLDisclosureButton(this);
        triangle_->setState(expanded_);
        triangle_->setAction([this](VTLDisclosureButton& button) {
            expanded_ = button.state();
            content_->setVisible(expanded_);
            if (toggled_) toggled_(expanded_);
        });
        const InspectorTitleBarLayout buttons(options_, 300);
        for (const InspectorTitleBarItem& item : buttons.items()) {
            const ButtonLook look = lookOf(item.control);
            auto* button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setIcon(style()->standardIcon(look.icon));
            button->setIconSize(QSize(14, 14));
            if (*look.tooltipKey)
                button->setToolTip(QString::fromStdString(localizedString(look.tooltipKey)));
            using C = InspectorTitleBarControl;
            const C control = item.control;
            connect(button, &QToolButton::clicked, this, [this, control] {
                switch (control) {
                case C::Remove:
                    controller_.removeProperty();
                    break;
                case C::RemoveEffect:
                    controller_.removeEffect();
                    break;
                case C::EditCenter:
                    controller_.editCenter();
                    break;
                case C::EditMask:
                    controller_.editMask();
                    break;
                case C::EndMarker:
                case C::EndMarkerActive:
                    controller_.toggleEndMarker();
                    break;
                case C::MoveUp:
                    controller_.moveEffectUp();
                    break;
                case C::MoveDown:
                    controller_.moveEffectDown();
                    break;
                case C::Presets:
                case C::ProgressSpinner:
                    break;
                }
            });
            // The presets menu and the spinner belong to the audio and speech groups.
            if (control == C::Presets || control == C::ProgressSpinner) button->setEnabled(false);
            buttons_.emplace_back(static_cast<int>(control), button);
        }
    }
    content_->setVisible(expanded_);
}

void InspectorGroupView::setExpanded(bool expanded) {
    expanded_ = expanded;
    if (triangle_) triangle_->setState(expanded);
    content_->setVisible(expanded);
}

QString InspectorGroupView::elidedTitle() const {
    const InspectorTitleBarLayout layout(options_, width());
    QFont font = this->font();
    font.setPixelSize(16);
    return QFontMetrics(font).elidedText(title_, Qt::ElideRight,
                                         static_cast<int>(layout.maximumTitleWidth()));
}

void InspectorGroupView::placeChildren() {
    content_->setGeometry(0, titleBarHeight_, width(), content_->height());
    if (triangle_) triangle_->move(0, (titleBarHeight_ - triangle_->height()) / 2);
    const InspectorTitleBarLayout layout(options_, width());
    for (std::size_t i = 0; i < buttons_.size() && i < layout.items().size(); ++i) {
        const InspectorTitleBarItem& item = layout.items()[i];
        buttons_[i].second->setGeometry(
            static_cast<int>(item.x), static_cast<int>(InspectorTitleBarLayout::buttonTop),
            static_cast<int>(item.width), static_cast<int>(InspectorTitleBarLayout::buttonHeight));
    }
}

void InspectorGroupView::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void InspectorGroupView::paintEvent(QPaintEvent*) {
    if (titleBarHeight_ == 0) return;
    QPainter painter(this);
    painter.fillRect(QRect(-1, 0, width() + 2, titleBarHeight_), QColor(0, 0, 0, 26));
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(static_cast<int>(InspectorTitleBarLayout::titleX), 0, width(), titleBarHeight_),
                     Qt::AlignVCenter | Qt::AlignLeft, elidedTitle());
}

} // namespace vtl

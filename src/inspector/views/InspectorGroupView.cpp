/*
 * Builds and runs one collapsible inspector group: a painted title bar over a content widget. The
 * constructor turns the option bits into a list of title bar items and makes one widget per item;
 * a resize later asks the layout again, with the real width, and places those widgets by index, so
 * both lists must keep the same order. Clicks go straight to the controller, and some of them can
 * end this group, so code after such a call must check the controller's lifetime token first.
 * Presets and working state are read from the controller on refresh rather than kept here.
 */
#include "inspector/views/InspectorGroupView.h"

#include "drawing/views/VTLGeneralMessagePopover.h"
#include "inspector/InspectorGroupViewController.h"
#include "inspector/InspectorTitleBarLayout.h"
#include "inspector/views/VTLDisclosureButton.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/SpinningProgressIndicator.h"
#include "platform/ui/View.h"

#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <map>

namespace vtl {

namespace {

// An empty tooltip key means the button gets no tooltip; the key is dereferenced, so it must not
// be null.
struct ButtonLook {
    QStyle::StandardPixmap icon;
    const char* tooltipKey;
};

// Controls that share a case look the same: an active end marker has the icon and tooltip of an
// inactive one.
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
    // Reached only by a value the switch doesn't list.
    return {QStyle::SP_CustomBase, ""};
}

// The style's icons decode their pictures on every request: a pane of many effect groups asks for
// the same few again and again.
QIcon titleBarIcon(QStyle& style, QStyle::StandardPixmap pixmap) {
    static std::map<std::pair<const QStyle*, int>, QIcon> icons;
    // One lookup serves both cases: a new key gets an empty icon that the next line fills, a known
    // key returns the stored one. The style's address is part of the key, so two styles alive
    // together keep separate icons.
    auto [it, inserted] = icons.try_emplace({&style, int(pixmap)});
    if (inserted) it->second = style.standardIcon(pixmap);
    return it->second;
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
    // Width 0 will do here, since only the bar's height and presence are read.
    const InspectorTitleBarLayout layout(options_, 0);
    titleBarHeight_ = static_cast<int>(layout.height());
    content_->setParent(this);
    // Without a title bar the triangle, spinner and presets pointers stay null and the button list
    // stays empty, which is why the other methods test them.
    if (layout.hasTitleBar()) {
        triangle_ = new VTLDisclosureButton(this);
        triangle_->setState(expanded_);
        triangle_->setAction([this](VTLDisclosureButton& button) {
            // The button's state is taken as the new one, and the content is shown or hidden
            // before the handler runs, so the handler sees the group as it now is.
            expanded_ = button.state();
            content_->setVisible(expanded_);
            if (toggled_) toggled_(expanded_);
        });
        // Only the kinds and order of the items matter here; 300 is a provisional width, and the
        // positions come from placeChildren.
        const InspectorTitleBarLayout buttons(options_, 300);
        for (const InspectorTitleBarItem& item : buttons.items()) {
            const ButtonLook look = lookOf(item.control);
            using C = InspectorTitleBarControl;
            if (item.control == C::ProgressSpinner) {
                // Hidden while stopped.
                spinner_ = new SpinningProgressIndicator();
                spinner_->setParent(this);
                spinner_->hide();
                // Every branch of this loop adds exactly one entry, the spinner included. Skipping
                // one would shift each later button into its neighbour's place.
                buttons_.emplace_back(static_cast<int>(item.control), spinner_);
                continue;
            }
            auto* button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setIcon(titleBarIcon(*style(), look.icon));
            button->setIconSize(QSize(14, 14));
            if (*look.tooltipKey)
                button->setToolTip(QString::fromStdString(localizedString(look.tooltipKey)));
            // Copied because the handler outlives the local layout that holds the item.
            const C control = item.control;
            if (control == C::Presets) {
                // The unit's presets, read when the menu opens; the present one is checked.
                presetsButton_ = button;
                auto* menu = new QMenu(button);
                button->setMenu(menu);
                button->setPopupMode(QToolButton::InstantPopup);
                connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                    // The menu is refilled on each opening, so the index an action captures
                    // belongs to the list just read.
                    menu->clear();
                    const auto presets = controller_.titleBarPresets();
                    for (std::size_t i = 0; i < presets.size(); ++i) {
                        QAction* action = menu->addAction(QString::fromStdString(presets[i].name));
                        action->setCheckable(true);
                        action->setChecked(presets[i].checked);
                        const std::weak_ptr<const void> alive = controller_.groupLifetime();
                        connect(action, &QAction::triggered, this, [this, i, alive] {
                            // Choosing rebuilds the pane, which ends this group: nothing after.
                            if (!alive.expired()) controller_.titleBarPresetChosen(i);
                        });
                    }
                });
                buttons_.emplace_back(static_cast<int>(control), button);
                continue;
            }
            // Nothing follows the switch, and no member should be touched there: the controller
            // call may have ended this group.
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
                case C::EditMask: {
                    // The token is taken before the call, as the group may be gone when editMask
                    // returns; only a local is then tested before this object is used again.
                    const std::weak_ptr<const void> alive = controller_.groupLifetime();
                    controller_.editMask();
                    if (!alive.expired()) showEditMaskInstruction();
                    break;
                }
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
                // Both kinds left the loop before this connection was made; they are listed to
                // complete the switch.
                case C::Presets:
                case C::ProgressSpinner:
                    break;
                }
            });
            buttons_.emplace_back(static_cast<int>(control), button);
        }
    }
    content_->setVisible(expanded_);
    refreshTitleBar();
}

void InspectorGroupView::showEditMaskInstruction() {
    // A transient note at the middle of the edit-mask button says what to do on the canvas.
    for (const auto& [control, button] : buttons_) {
        if (control != static_cast<int>(InspectorTitleBarControl::EditMask)) continue;
        // The anchor is made on first use and then kept. It covers the button, so it lets mouse
        // events through to it.
        if (!maskAnchor_) {
            maskAnchor_ = new View();
            maskAnchor_->setParent(this);
            maskAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // The frame is set anew each time because the button may have moved. Its y counts up from
        // the bottom: a button at y 5, 18 high, in a group 200 high gives 200 - 5 - 18 = 177.
        maskAnchor_->setFrame(Rect{{double(button->x()), double(height() - button->y() - button->height())},
                                   {double(button->width()), double(button->height())}});
        maskAnchor_->show();
        VTLGeneralMessagePopover::showMessage(localizedString("EditEffectMaskShortInstruction"),
                                              Point{button->width() / 2.0, button->height() / 2.0},
                                              maskAnchor_, 10);
        return;
    }
}

void InspectorGroupView::refreshTitleBar() {
    if (presetsButton_) presetsButton_->setEnabled(!controller_.titleBarPresets().empty());
    // Acts only when the working state differs from the animation, so repeated refreshes don't
    // restart a running spinner.
    if (spinner_ && controller_.isWorking() != spinner_->isAnimating()) {
        if (controller_.isWorking())
            spinner_->startAnimation();
        else
            spinner_->stopAnimation();
        spinner_->setVisible(controller_.isWorking());
    }
}

void InspectorGroupView::setExpanded(bool expanded) {
    expanded_ = expanded;
    if (triangle_) triangle_->setState(expanded);
    content_->setVisible(expanded);
}

QString InspectorGroupView::elidedTitle() const {
    const InspectorTitleBarLayout layout(options_, width());
    // The font size must match the one in paintEvent, or the title would be cut for a width it
    // isn't drawn at.
    QFont font = this->font();
    font.setPixelSize(16);
    return QFontMetrics(font).elidedText(title_, Qt::ElideRight,
                                         static_cast<int>(layout.maximumTitleWidth()));
}

void InspectorGroupView::placeChildren() {
    // The content takes the group's width but keeps its own height, even when that reaches past
    // the group's bottom.
    content_->setGeometry(0, titleBarHeight_, width(), content_->height());
    if (triangle_) triangle_->move(0, (titleBarHeight_ - triangle_->height()) / 2);
    const InspectorTitleBarLayout layout(options_, width());
    // Entry i of the buttons belongs to item i of the layout, as the constructor added them in
    // that order.
    for (std::size_t i = 0; i < buttons_.size() && i < layout.items().size(); ++i) {
        const InspectorTitleBarItem& item = layout.items()[i];
        const QRect place(static_cast<int>(item.x), static_cast<int>(InspectorTitleBarLayout::buttonTop),
                          static_cast<int>(item.width),
                          static_cast<int>(InspectorTitleBarLayout::buttonHeight));
        if (buttons_[i].second == spinner_) {
            // A view places itself by its frame, y counted up from this widget's bottom.
            spinner_->setFrame(Rect{{double(place.x()), double(height() - place.bottom() - 1)},
                                    {double(place.width()), double(place.height())}});
            continue;
        }
        buttons_[i].second->setGeometry(place);
    }
}

void InspectorGroupView::resizeEvent(QResizeEvent*) {
    // The only call that places the children. Qt sends a resize event before a widget is first
    // shown, so the constructor needn't do it.
    placeChildren();
}

void InspectorGroupView::paintEvent(QPaintEvent*) {
    if (titleBarHeight_ == 0) return;
    QPainter painter(this);
    // Black at 26 of 255, about a tenth, tints whatever lies behind; the rectangle runs one pixel
    // past each side.
    painter.fillRect(QRect(-1, 0, width() + 2, titleBarHeight_), QColor(0, 0, 0, 26));
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The rectangle reaches past the right edge, so it is the elided text, not the rectangle, that
    // keeps the title off the buttons.
    painter.drawText(QRect(static_cast<int>(InspectorTitleBarLayout::titleX), 0, width(), titleBarHeight_),
                     Qt::AlignVCenter | Qt::AlignLeft, elidedTitle());
}

} // namespace vtl

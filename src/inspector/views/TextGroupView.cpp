/*
 * Builds the text group's content: a text entry, a resize switch, and a look area holding either a
 * preset pop-up or the object's own font, colour and alignment. Both look views are nested
 * contents over the same controller, placed in a container that fades between them. A refresh of
 * the outer content refreshes both nested ones, then compares usesPreset with what the container
 * shows and swaps if they differ. Edits go back through whileAlive handlers, so they do nothing
 * once the group is gone.
 */
#include "inspector/views/TextGroupView.h"

#include "inspector/TextGroupController.h"
#include "inspector/TextVisualizationController.h"
#include "inspector/views/GroupViewSupport.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "inspector/views/InspectorTextEdit.h"
#include "inspector/views/TextPropertiesPopoverViewController.h"
#include "inspector/views/TypingAfterCommit.h"
#include "inspector/views/VisualizationEditorView.h"
#include "inspector/views/VisualizationPresetComboBox.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"

#include <QFontDialog>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>

namespace vtl {

namespace {

using detail::localizedText;
using detail::qtText;
using detail::whileAlive;
using TextGroup = TextPropertiesViewController;

// The look part of the group: the preset view or the object's own settings, exactly one shown.
// Swapping fades one out and the other in while the group's height follows the difference, the
// pane moving the groups below at every step.
class TextLookContainer final : public QWidget {
public:
    // Takes both views as children and gives each its own opacity effect, which the view then
    // owns. opacity() casts without checking, so these effects must stay in place for the
    // container's whole life.
    TextLookContainer(InspectorContentView& content, QWidget* presetView, QWidget* ownView)
        : QWidget(&content)
        , content_(content)
        , presetView_(presetView)
        , ownView_(ownView) {
        setObjectName("presetContainerView");
        for (QWidget* view : {presetView_, ownView_}) {
            view->setParent(this);
            auto* fade = new QGraphicsOpacityEffect(view);
            view->setGraphicsEffect(fade);
        }
        animation_.setDuration(swapMilliseconds);
        QObject::connect(&animation_, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) { step(value.toDouble()); });
        // Qt emits finished only when the animation reaches its end, not when stop() cuts it
        // short.
        QObject::connect(&animation_, &QVariantAnimation::finished, this, [this] { finish(); });
    }

    static constexpr int swapMilliseconds = 220;

    // During a swap this already names the view being faded in, because swapTo() sets the flag at
    // the start. A refresh in the middle of a fade thus sees the target and does not start the
    // swap again.
    bool showsPresetView() const { return showingPreset_; }
    bool isSwapping() const { return animation_.state() == QAbstractAnimation::Running; }
    // Both heights come from size hints rather than actual sizes, so a hidden view can be measured
    // before it is shown.
    int presetHeight() const { return presetView_->sizeHint().height(); }
    int ownHeight() const { return ownView_->sizeHint().height(); }

    // Shows the view at once (the group's first values).
    void showAtOnce(bool preset) {
        animation_.stop();
        showingPreset_ = preset;
        QWidget* shown = preset ? presetView_ : ownView_;
        QWidget* hidden = preset ? ownView_ : presetView_;
        opacity(shown)->setOpacity(1);
        opacity(hidden)->setOpacity(0);
        hidden->hide();
        shown->show();
        // Only the container's height is set here; unlike a swap, this path reports no height to
        // the content.
        setFixedHeight(preset ? presetHeight() : ownHeight());
    }

    void swapTo(bool preset) {
        if (preset == showingPreset_ && !isSwapping()) return;
        // Stopping does not run finish(), so everything the new swap needs is set up again below.
        animation_.stop();
        // The old state has to be read before the next line overwrites it, as the height
        // calculation needs the direction of the swap.
        const bool leavingPreset = showingPreset_;
        showingPreset_ = preset;
        incoming_ = preset ? presetView_ : ownView_;
        outgoing_ = preset ? ownView_ : presetView_;
        opacity(incoming_)->setOpacity(0);
        incoming_->show();
        // Both views start at the container's top left corner, so the incoming one is raised to
        // lie above the outgoing one.
        incoming_->raise();
        const int contentHeight = content_.height();
        fromHeight_ = contentHeight;
        toHeight_ = int(
            std::lround(textGroupHeightAfterSwap(contentHeight, presetHeight(), ownHeight(), leavingPreset)));
        // What remains is the height of everything outside the container, which stays constant
        // during the swap. With a content of 300 and a container of 120 it is 180; if the target
        // is 260, the halfway step gives a content of 280 and a container of 100, and the end
        // gives 260 and 80.
        fixedPart_ = contentHeight - height();
        // The animation runs from 0 to 1 as plain progress; step() derives both opacities and the
        // height from it.
        animation_.setStartValue(0.0);
        animation_.setEndValue(1.0);
        animation_.start();
    }

protected:
    // Each view keeps its own full height whatever the container's height is. During a swap the
    // container therefore clips the taller view instead of squeezing it.
    void resizeEvent(QResizeEvent*) override {
        for (QWidget* view : {presetView_, ownView_})
            view->setGeometry(0, 0, width(), view->sizeHint().height());
    }

private:
    static QGraphicsOpacityEffect* opacity(QWidget* view) {
        return static_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    }

    void step(double progress) {
        // finish() clears both pointers, so a value that arrives with no swap under way is
        // ignored.
        if (!incoming_ || !outgoing_) return;
        opacity(outgoing_)->setOpacity(1 - progress);
        opacity(incoming_)->setOpacity(progress);
        const int contentHeight = int(std::lround(fromHeight_ + (toHeight_ - fromHeight_) * progress));
        // A widget cannot have a negative height, so the result is held at 0 or above.
        setFixedHeight(std::max(0, contentHeight - fixedPart_));
        // The whole content's height is reported, not the container's, since that is what the
        // groups below have to follow.
        content_.reportHeight(contentHeight);
    }

    // Sets the end state outright instead of relying on the last step, and hides the outgoing view
    // so that it no longer takes part in input or focus.
    void finish() {
        if (outgoing_) outgoing_->hide();
        if (incoming_) opacity(incoming_)->setOpacity(1);
        setFixedHeight(std::max(0, toHeight_ - fixedPart_));
        content_.reportHeight(toHeight_);
        incoming_ = outgoing_ = nullptr;
    }

    InspectorContentView& content_;
    QWidget* presetView_;
    QWidget* ownView_;
    QWidget* incoming_ = nullptr;
    QWidget* outgoing_ = nullptr;
    QVariantAnimation animation_;
    bool showingPreset_ = true;
    int fromHeight_ = 0;
    int toHeight_ = 0;
    // Height of the content outside this container, fixed when a swap starts.
    int fixedPart_ = 0;
};

// Builds the preset pop-up and installs the opener that the controller calls to show the preset
// editor. The opener is stored in the group and can outlive these widgets, which is why it holds
// them through QPointers.
QWidget* makePresetView(TextGroup& group, InspectorContentView& content) {
    auto* view = detail::makeGroupContent(group, &content);
    view->setObjectName("presetView");
    // The editor's popover is placed beside a view laid over the preset pop-up.
    auto* presets = new VisualizationPresetComboBox();
    presets->setObjectName("visualizationPresetPopup");
    auto* anchor = new View();
    anchor->setObjectName("visualizationPresetAnchor");
    anchor->setParent(presets);
    // The anchor covers the pop-up, so without this attribute it would take the clicks meant for
    // it.
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    presets->setChosenHandler(whileAlive(group, [shown = QPointer(view)](TextGroup& g, std::size_t index) {
        InspectorContentView::showIfRefused(shown, g.chooseMenuItem(index));
    }));
    view->addWidget(localizedText("TextGroup_Preset"), presets, [&group, presets] {
        presets->setMenu(group.values().presetMenu, group.values().presetIndex);
        presets->setEnabled(group.values().enabled);
    });

    QPointer<View> anchorGuard(anchor);
    QPointer<InspectorContentView> contentGuard(&content);
    // Opens the editor on the object's current look and installs a matching closer. Nothing
    // happens if the group has no text object or the anchor has been deleted.
    group.setPresetEditorOpener([&group, anchorGuard, contentGuard] {
        std::shared_ptr<CompositionTextObject> text = group.textObject();
        if (!text || !anchorGuard) return;
        // The anchor has no layout to follow the pop-up, so it is fitted to the pop-up's present
        // size each time the editor opens.
        if (QWidget* popUp = anchorGuard->parentWidget())
            anchorGuard->setFrame(Rect{{0, 0}, {double(popUp->width()), double(popUp->height())}});
        auto* editorView = new TextPropertiesPopoverViewController(group.store());
        std::shared_ptr<Popover> popover = showVisualizationEditor(
            editorView, text->textVisualizationStyle(), text, group.container(),
            whileAlive(group,
                       [contentGuard](TextGroup& g, const std::shared_ptr<BaseVisualization>& chosen) {
                           // A chosen look that is not a TextVisualization becomes null in this
                           // cast and is handed on as null.
                           InspectorContentView::showIfRefused(
                               contentGuard,
                               g.setTextVisualization(std::dynamic_pointer_cast<TextVisualization>(chosen)));
                       }),
            anchorGuard, anchorGuard->bounds(), whileAlive(group, [contentGuard](TextGroup& g) {
                // The presets may have changed while the popover was open.
                g.setPresetEditorCloser({});
                // The pop-up's entries must be rebuilt before the refresh, which reads presetMenu
                // and presetIndex from the group's values.
                g.rebuildVisualizationsPopup();
                if (contentGuard) contentGuard->refresh();
            }));
        // The closer holds the popover weakly, so the group does not keep it alive, and calling
        // the closer after the popover is gone does nothing.
        std::weak_ptr<Popover> weak = popover;
        group.setPresetEditorCloser([weak] {
            if (std::shared_ptr<Popover> open = weak.lock()) open->close();
        });
    });
    return view;
}

// Builds the object's own font, colour and alignment controls. The three share one enabled
// condition.
QWidget* makeOwnLookView(TextGroup& group, InspectorContentView& content) {
    auto* view = detail::makeGroupContent(group, &content);
    view->setObjectName("nonPresetView");
    // These controls are also disabled while a preset is in use, which matters during a swap, when
    // the outgoing view is still visible.
    const auto enabled = [&group] { return group.values().enabled && !group.values().usesPreset; };

    // The font dialog is the group's, not modal; it ends with the group.
    auto* fontButton = new QPushButton();
    fontButton->setObjectName("fontButton");
    QPointer<InspectorContentView> contentGuard(&content);
    // The lifetime token is tested before the captured group reference is touched. This handler
    // does by hand what whileAlive does for the others, as it also needs the content.
    QObject::connect(
        fontButton, &QPushButton::clicked, fontButton, [&group, contentGuard, alive = group.groupLifetime()] {
            if (alive.expired() || !contentGuard) return;
            // The dialog is found again by its object name, so later clicks reuse it with its
            // connection. Being a child of the content, it is destroyed along with it.
            auto* dialog = contentGuard->findChild<QFontDialog*>("textFontDialog");
            if (!dialog) {
                dialog = new QFontDialog(contentGuard);
                dialog->setObjectName("textFontDialog");
                dialog->setWindowFlag(Qt::Tool);
                // The font is applied whenever the selection in the dialog changes, without
                // waiting for the dialog to be accepted.
                QObject::connect(dialog, &QFontDialog::currentFontChanged, dialog,
                                 whileAlive(group, [contentGuard](TextGroup& g, const QFont& font) {
                                     InspectorContentView::showIfRefused(
                                         contentGuard,
                                         g.setFont(font.family().toStdString(), font.pointSizeF()));
                                 }));
                QPointer<QFontDialog> dialogGuard(dialog);
                group.setFontPanelCloser([dialogGuard] {
                    if (dialogGuard) dialogGuard->close();
                });
            }
            QFont font(qtText(group.values().fontName));
            // Qt requires a point size above zero; otherwise the font keeps its default size.
            if (group.values().fontSize > 0) font.setPointSizeF(group.values().fontSize);
            // Without the blocker, loading the group's font into the dialog would emit
            // currentFontChanged and write it back as an edit.
            const QSignalBlocker block(dialog);
            dialog->setCurrentFont(font);
            dialog->show();
            dialog->raise();
        });
    view->addWidget(localizedText("TextGroup_Font"), fontButton, [&group, fontButton, enabled] {
        // The title joins name and size, for example "Serif 12.5".
        fontButton->setText(
            QString("%1 %2").arg(qtText(group.values().fontName)).arg(group.values().fontSize));
        fontButton->setEnabled(enabled());
    });
    view->addColor(
        localizedText("TextGroup_Colour"),
        [&group] { return std::optional<RGBAColor>(group.values().color); },
        whileAlive(group, [](TextGroup& g, const RGBAColor& color) { return g.setColor(color); }), enabled);
    view->addChoice(
        localizedText("TextGroup_Alignment"),
        {localizedText("TextGroup_Left"), localizedText("TextGroup_Centre"), localizedText("TextGroup_Right"),
         localizedText("TextGroup_Justified")},
        [&group] { return group.values().alignment; },
        whileAlive(group, [](TextGroup& g, int alignment) { return g.setAlignment(alignment); }), enabled);
    return view;
}

// Assembles the whole group and returns null for a controller of another type. The entry and the
// switch come first, then the look container with its two nested contents.
InspectorContentView* makeTextGroupView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<TextGroup*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);

    // A committed edit goes to setText, while the separate typed handler below sends text still
    // being entered to typeText.
    auto* textField = new InspectorTextEdit(
        [group] { return group->values().text; },
        whileAlive(*group, [](TextGroup& g, const std::string& text) { return g.setText(text); }));
    // The canvas and the clip follow the words as they are typed.
    textField->setTyped(
        whileAlive(*group, [](TextGroup& g, const std::string& text) { return g.typeText(text); }));
    textField->setObjectName("textField");
    textField->setFixedHeight(72);
    content->addFullWidthWidget(textField, [group, textField] {
        textField->refresh();
        textField->setEnabled(group->values().enabled);
    });
    // Forwards a commit request to the entry, so pending typing can be taken without the entry
    // losing focus.
    content->addCommitter([textField](TypingAfterCommit after) { textField->commitEditing(after); });
    content->setFocusTarget(textField);

    content->addCheckBox(
        localizedText("TextGroup_AutoResize"), [group] { return group->values().autoResizeMode; },
        whileAlive(*group, [](TextGroup& g, bool on) { return g.autoResizeModeChanged(on); }),
        [group] { return group->values().enabled; });

    QWidget* presetView = makePresetView(*group, *content);
    QWidget* ownView = makeOwnLookView(*group, *content);
    auto* look = new TextLookContainer(*content, presetView, ownView);
    // Copied into the mutable closure, where it persists between refreshes: the first one places
    // the right view without a fade, and later ones may animate.
    bool first = true;
    content->addFullWidthWidget(look, [group, look, presetView, ownView, first]() mutable {
        // Both views are refreshed before any swap, so the container measures them with their new
        // values. The casts hold because both builders return a group content as a plain QWidget
        // pointer.
        static_cast<InspectorContentView*>(presetView)->refresh();
        static_cast<InspectorContentView*>(ownView)->refresh();
        const bool preset = group->values().usesPreset;
        if (first) {
            first = false;
            look->showAtOnce(preset);
        } else if (preset != look->showsPresetView()) {
            look->swapTo(preset);
        }
    });
    // This first refresh runs the closures above and so makes the container's initial choice of
    // view.
    content->refresh();
    return content;
}

} // namespace

void registerTextGroupContentView(InspectorContentViewRegistry& registry) {
    registry.registerView("TextPropertiesView.nib", makeTextGroupView);
}

} // namespace vtl

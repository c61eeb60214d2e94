/*
 * Builds the content views of the audio groups and gives their makers to the registry by nib name.
 * Each maker casts the controller to the type it serves, answers null on a mismatch, adds its rows
 * and ends with a refresh so that they start filled. Writes go through whileAlive() while reads go
 * straight to the group, so a refresh needs a living group. An effect unit's view comes from one
 * factory stored for the whole program, and a watcher passes its growth on as the content's new
 * height.
 */
#include "inspector/views/AudioGroupViews.h"

#include "inspector/AudioPropertiesController.h"
#include "inspector/AudioTrackVolumeDeltaController.h"
#include "inspector/AudioUnitPropertiesViewController.h"
#include "inspector/views/GroupViewSupport.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "platform/foundation/Localization.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>

namespace vtl {

namespace {

using detail::localizedText;
using detail::qtText;
using detail::whileAlive;

// The one stored factory, empty until setAudioUnitViewFactory() writes through this reference.
AudioUnitViewFactory& unitViewFactory() {
    static AudioUnitViewFactory factory;
    return factory;
}

// Follows the height the unit's view wants: a view that grows (showing more controls) grows its
// group; one that reports no height yet is not taken at its word.
class UnitViewHeightWatcher final : public QObject {
public:
    UnitViewHeightWatcher(InspectorContentView& content, QWidget& unitView)
        : QObject(&unitView)
        , content_(&content)
        , unitView_(&unitView)
        , contentObject_(&content)
        , unitObject_(&unitView) {
        // The watcher is a child of the unit's view, so it is deleted with that view, and Qt then
        // drops its filters from both widgets.
        unitView.installEventFilter(this);
        content.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared by address only: the content may be half destroyed when its last events come.
        const bool relevant = (watched == unitObject_ && event->type() == QEvent::Resize) ||
                              (watched == contentObject_ && event->type() == QEvent::LayoutRequest);
        // Reporting a height can resize the unit's view and bring a new Resize in here before
        // report() has returned; the flag stops that recursion.
        if (relevant && !reporting_) report();
        return false;
    }

private:
    void report() {
        if (!content_ || !unitView_) return;
        // A plain widget without a layout hints -1 and has a minimum of 0, which gives 0 here and
        // no report. A hint of 200 under a minimum of 240 gives 240.
        const int wanted = unitView_->sizeHint()
                               .expandedTo(unitView_->minimumSize())
                               .boundedTo(unitView_->maximumSize())
                               .height();
        if (wanted <= 0) return;
        reporting_ = true;
        // Drops the layout's cached sizes, so that the sizeHint() below counts the unit's present
        // height.
        if (QLayout* layout = content_->layout()) layout->invalidate();
        const int height = content_->sizeHint().height();
        // The stored height starts at -1, so the first one found is passed on; later an unchanged
        // height stops here and the groups below are not moved for nothing.
        if (height != lastReported_) {
            lastReported_ = height;
            content_->reportHeight(height);
        }
        reporting_ = false;
    }

    QPointer<InspectorContentView> content_;
    QPointer<QWidget> unitView_;
    // Plain addresses for eventFilter() to compare; they are not dereferenced, and they stay
    // comparable after the QPointers above have turned null.
    const QObject* contentObject_;
    const QObject* unitObject_;
    int lastReported_ = -1;
    bool reporting_ = false;
};

InspectorContentView* makeMuteView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<AudioPropertiesController*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    content->addCheckBox(
        localizedText("AudioGroup_Muted"), [group] { return group->values().muted; },
        whileAlive(*group, [](AudioPropertiesController& g, bool muted) { return g.setMuted(muted); }),
        [group] { return group->values().enabled; });
    content->refresh();
    return content;
}

InspectorContentView* makeVolumeView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<AudioTrackVolumeDeltaController*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    content->addNumber({localizedText("AudioGroup_Volume"), [group] { return group->values().slider; },
                        whileAlive(*group, [](AudioTrackVolumeDeltaController& g,
                                              double slider) { return g.volumeDeltaChanged(slider); }),
                        2, true, 0, 1, [group] { return group->values().enabled; }});
    content->refresh();
    return content;
}

InspectorContentView* makeUnitView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<AudioUnitPropertiesViewController*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    QWidget* unitView = nullptr;
    // Decided once, when the content is made. No unit view, no installed factory and a null from
    // the factory all lead to the note below.
    if (group->values().hasUnitView && unitViewFactory())
        unitView = unitViewFactory()(group->handle(), content);
    if (!unitView) {
        content->addText(QString(), [group] {
            return group->values().note.empty() ? localizedText("Inspector_AudioEffectUnavailable")
                                                : qtText(group->values().note);
        });
        content->refresh();
        return content;
    }
    unitView->setObjectName("currentAudioUnitPropertiesView");
    content->addFullWidthWidget(unitView, {});
    content->setFocusTarget(unitView);
    new UnitViewHeightWatcher(*content, *unitView);
    content->refresh();
    return content;
}

} // namespace

// Takes effect for unit views made from now on; those already built stay as they are. Setting an
// empty factory makes later groups show their note.
void setAudioUnitViewFactory(AudioUnitViewFactory factory) {
    unitViewFactory() = std::move(factory);
}

void registerAudioContentViews(InspectorContentViewRegistry& registry) {
    registry.registerView("AudioTrackMuteProperty.nib", makeMuteView);
    registry.registerView("AudioTrackVolumeDeltaProperty.nib", makeVolumeView);
    registry.registerView("AudioUnitProperties", makeUnitView);
}

} // namespace vtl

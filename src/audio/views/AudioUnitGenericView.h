#pragma once
// The generic editing view of an effect unit: a row per parameter (a slider, or a menu for a
// parameter with named values) and, unless its host offers them elsewhere, the unit's factory
// presets. The view never keeps the unit: it reaches it through its edit target, which answers
// null once the unit has gone (a track's chain is replaced on move, removal, preset and undo);
// the view then writes nothing. A slider drag is bracketed for the target, so its owner can make
// it one change. Owned by the Qt parent it is given; shares the target.

#include "audio/AudioUnitEditTarget.h"

#include <QWidget>
#include <memory>

class QComboBox;

namespace vtl {

class AudioUnitGenericView : public QWidget {
    Q_OBJECT
public:
    enum class PresetRow { Shown, Hidden };

    explicit AudioUnitGenericView(std::shared_ptr<AudioUnitEditTarget> target,
                                  PresetRow presets = PresetRow::Shown, QWidget* parent = nullptr);

    // The editing view of a unit reached through the target; null when it has no unit now.
    static std::unique_ptr<QWidget> propertiesViewForUnit(std::shared_ptr<AudioUnitEditTarget> target,
                                                          PresetRow presets = PresetRow::Shown);

    // Shows the unit's present values again (after a preset or an undo); with the unit gone the
    // controls are disabled.
    void refresh();

private:
    std::shared_ptr<AudioUnitEditTarget> target_;
    QComboBox* presets_ = nullptr;
};

} // namespace vtl

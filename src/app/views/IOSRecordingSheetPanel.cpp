/*
 * Builds the sheet's widgets once and from then on copies the rules' current controls onto them.
 * Control runs in a circle: a click calls the rules, the rules report a change through the handler
 * set in the constructor, and the refresh reads the whole set of controls again, so no widget
 * state is decided here. The refresh also opens and hides the panel. The record window owns the
 * panel as its Qt parent and may delete it first, which is why the panel is held by a QPointer and
 * tested before use.
 */
#include "app/views/IOSRecordingSheetPanel.h"

#include "app/views/DashedSurfacePlaceholderView.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/IOSurfaceView.h"
#include "platform/ui/SpinningProgressIndicator.h"

#include <QCheckBox>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vtl {

namespace {

// The live picture's place: a phone standing upright.
constexpr int previewWidth = 240;
constexpr int previewHeight = 420;

// Built on the first call, so a registration made while other statics are still being initialised
// already finds a constructed object.
SheetStatusIndicatorFactory& registeredSheetStatusFactory() {
    static SheetStatusIndicatorFactory factory;
    return factory;
}

QString sheetText(const std::string& key) {
    return QString::fromStdString(localizedString(key));
}

QLabel* hintLabel(const std::string& key) {
    auto* label = new QLabel(sheetText(key));
    label->setWordWrap(true);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    return label;
}

// Views keep to their own frames inside their parent, so a layout places a plain holder of the
// view's size instead of the view.
QWidget* holderOf(QWidget* view, int width, int height) {
    // The holder starts without a parent and gets one from the layout it is added to. To hide such
    // a view, hide its holder, as refresh() does.
    auto* holder = new QWidget;
    holder->setFixedSize(width, height);
    view->setParent(holder);
    // A View is placed through its own frame, any other widget through Qt's geometry; both fill
    // the holder from its top left corner.
    if (auto* v = dynamic_cast<View*>(view))
        v->setFrame(Rect(0, 0, width, height));
    else
        view->setGeometry(0, 0, width, height);
    // Changing the parent hides a widget, so without this the view would stay hidden when its
    // holder appears.
    view->show();
    return holder;
}

// Draws a widget through a transparent layer of its own, laid over what is under it: a view that
// clears its area before drawing would otherwise punch a hole into the opaque sheet.
class OwnLayerEffect : public QGraphicsEffect {
protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        // The pixmap and its offset come in device coordinates. The painter's transform is
        // therefore reset while drawing; otherwise the widget's position would be applied a second
        // time. save() and restore() keep the reset from reaching whatever is painted next.
        const QPixmap layer = sourcePixmap(Qt::DeviceCoordinates, &offset);
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, layer);
        painter->restore();
    }
};

} // namespace

// Takes effect for panels constructed afterwards, since build() asks for the factory once. An
// empty function leaves new panels without a status view.
void setIOSSheetStatusIndicatorFactory(SheetStatusIndicatorFactory factory) {
    registeredSheetStatusFactory() = std::move(factory);
}

const SheetStatusIndicatorFactory& iosSheetStatusIndicatorFactory() {
    return registeredSheetStatusFactory();
}

IOSRecordingSheetPanel::IOSRecordingSheetPanel(IOSRecordingSheet& rules, QWidget* recordWindow)
    : rules_(rules) {
    panel_ = new QWidget(recordWindow, Qt::Sheet);
    panel_->setObjectName("IOSRecordingSheet");
    // Blocks input to the record window the sheet belongs to, not to the program's unrelated
    // windows.
    panel_->setWindowModality(Qt::WindowModal);
    build();
    // Set after build(), because refresh() uses the widgets without testing them one by one. The
    // call that follows brings in the state the rules already had.
    rules_.setChangeHandler([this] { refresh(); });
    refresh();
}

IOSRecordingSheetPanel::~IOSRecordingSheetPanel() {
    // The handler holds `this`, so it goes first, and the rules must still be alive here. The
    // QPointer is null when the record window has already deleted the panel, and deleting null
    // does nothing.
    rules_.setChangeHandler(nullptr);
    delete panel_.data();
}

void IOSRecordingSheetPanel::build() {
    title_ = new QLabel;
    title_->setObjectName("title");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);

    if (const SheetStatusIndicatorFactory& make = iosSheetStatusIndicatorFactory()) status_ = make();

    // The picture, the empty frame with its hint and the progress share one place.
    preview_ = new QWidget;
    preview_->setObjectName("preview");
    preview_->setFixedSize(previewWidth, previewHeight);
    surfaceView_ = new IOSurfaceView(preview_);
    surfaceView_->setObjectName("surfaceView");
    surfaceView_->setOriginalViewFrame(Rect(0, 0, previewWidth, previewHeight));
    placeholder_ = new DashedSurfacePlaceholderView(Rect(0, 0, previewWidth, previewHeight));
    placeholder_->setObjectName("placeholder");
    deactivatedHint_ = new QLabel(sheetText("iosRecordSheet_PreviewDeactivated"));
    deactivatedHint_->setObjectName("deactivatedHint");
    deactivatedHint_->setAlignment(Qt::AlignCenter);
    deactivatedHint_->setWordWrap(true);
    // Leaves 30 pixels on either side of the centred text: 240 - 60 = 180.
    deactivatedHint_->setFixedWidth(previewWidth - 60);
    progress_ = new SpinningProgressIndicator(Rect(0, 0, 32, 32));
    progress_->setObjectName("progress");
    auto* picture = new QWidget;
    picture->setFixedSize(previewWidth, previewHeight);
    // All four go into the one cell, and a widget added later lies above the earlier ones. The
    // progress comes last so that it stays on top of the picture and the placeholder.
    auto* pictureLayout = new QGridLayout(picture);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->addWidget(preview_, 0, 0);
    placeholderHolder_ = holderOf(placeholder_, previewWidth, previewHeight);
    pictureLayout->addWidget(placeholderHolder_, 0, 0);
    pictureLayout->addWidget(deactivatedHint_, 0, 0, Qt::AlignCenter);
    progressHolder_ = holderOf(progress_, 32, 32);
    pictureLayout->addWidget(progressHolder_, 0, 0, Qt::AlignCenter);

    playAudio_ = new QCheckBox(sheetText("iosRecordSheet_PlayAudio"));
    playAudio_->setObjectName("playAudio");
    playVideo_ = new QCheckBox(sheetText("iosRecordSheet_PlayVideo"));
    playVideo_->setObjectName("playVideo");
    audioCheckboxHint_ = hintLabel("iosRecordSheet_AudioCheckboxHint");
    audioCheckboxHint_->setObjectName("audioCheckboxHint");
    videoCheckboxHint_ = hintLabel("iosRecordSheet_VideoCheckboxHint");
    videoCheckboxHint_->setObjectName("videoCheckboxHint");
    audioDisabledHint_ = hintLabel("iosRecordSheet_AudioDisabledHint");
    audioDisabledHint_->setObjectName("audioDisabledHint");
    videoDisabledHint_ = hintLabel("iosRecordSheet_VideoDisabledHint");
    videoDisabledHint_->setObjectName("videoDisabledHint");
    stop_ = new QPushButton(sheetText("iosRecordSheet_StopRecord"));
    stop_->setObjectName("stop");
    pauseResume_ = new QPushButton;
    pauseResume_->setObjectName("pauseResume");

    // Only the user's clicks reach the rules; the refresh below sets the boxes without a signal.
    QObject::connect(playAudio_, &QCheckBox::clicked, panel_,
                     [this](bool on) { rules_.playAudioToggled(on); });
    QObject::connect(playVideo_, &QCheckBox::clicked, panel_,
                     [this](bool on) { rules_.playVideoToggled(on); });
    QObject::connect(stop_, &QPushButton::clicked, panel_, [this] { rules_.stopClicked(); });
    QObject::connect(pauseResume_, &QPushButton::clicked, panel_, [this] { rules_.pauseResumeClicked(); });

    auto* heading = new QHBoxLayout;
    if (status_.widget) {
        // The factory's widget must arrive with its final size, as the holder is fixed to the size
        // read here.
        const QSize size = status_.widget->size();
        status_.widget->setGraphicsEffect(new OwnLayerEffect);
        heading->addWidget(holderOf(status_.widget, size.width(), size.height()), 0, Qt::AlignVCenter);
    }
    heading->addWidget(title_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pauseResume_);
    buttons->addWidget(stop_);
    auto* side = new QVBoxLayout;
    side->addLayout(heading);
    side->addSpacing(12);
    side->addWidget(playVideo_);
    side->addWidget(videoCheckboxHint_);
    side->addWidget(videoDisabledHint_);
    side->addSpacing(8);
    side->addWidget(playAudio_);
    side->addWidget(audioCheckboxHint_);
    side->addWidget(audioDisabledHint_);
    side->addStretch(1);
    side->addLayout(buttons);
    // Installing this layout makes the widgets created without a parent descendants of the panel,
    // the status view included. Deleting the panel then frees them all.
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addLayout(side, 1);
    panel_->setMinimumWidth(620);
}

void IOSRecordingSheetPanel::refresh() {
    // Once the record window has deleted the panel, the plain widget pointers are stale as well,
    // so nothing below may run.
    if (!panel_) return;
    const IOSSheetControls& c = rules_.controls();
    title_->setText(QString::fromStdString(c.title));
    pauseResume_->setText(QString::fromStdString(c.pauseTitle));
    if (status_.showStatus) status_.showStatus(c.status);
    stop_->setEnabled(c.stopEnabled);
    pauseResume_->setEnabled(c.pauseEnabled);
    playAudio_->setEnabled(c.audioCheckboxEnabled);
    playVideo_->setEnabled(c.videoCheckboxEnabled);
    // Changing a box from code emits toggled() but not clicked(), so this does not call back into
    // the rules.
    playAudio_->setChecked(c.audioChecked);
    playVideo_->setChecked(c.videoChecked);
    playAudio_->setVisible(c.audioCheckboxVisible);
    playVideo_->setVisible(c.videoCheckboxVisible);
    audioCheckboxHint_->setVisible(c.audioCheckboxHintVisible);
    videoCheckboxHint_->setVisible(c.videoCheckboxHintVisible);
    audioDisabledHint_->setVisible(c.audioDisabledHintVisible);
    videoDisabledHint_->setVisible(c.videoDisabledHintVisible);
    surfaceView_->setSurfaceID(c.surfaceID);
    preview_->setVisible(c.previewVisible);
    placeholderHolder_->setVisible(c.placeholderVisible);
    deactivatedHint_->setVisible(c.deactivatedHintVisible);
    progressHolder_->setVisible(c.progressVisible);
    // Started and stopped only when the state differs, so a refresh during a running animation
    // leaves it alone.
    if (c.progressVisible && !progress_->isAnimating())
        progress_->startAnimation();
    else if (!c.progressVisible && progress_->isAnimating())
        progress_->stopAnimation();
    // Comes last, so the panel opens with its content set and adjustSize() measures the controls
    // that are really visible. An open panel is neither resized nor raised again by later
    // refreshes.
    if (c.visible && !panel_->isVisible()) {
        panel_->adjustSize();
        panel_->show();
        panel_->raise();
    } else if (!c.visible && panel_->isVisible()) {
        panel_->hide();
    }
}

} // namespace vtl

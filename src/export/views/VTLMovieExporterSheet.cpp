/*
 * Edits an ExportSettings in place. A changed control writes its value to the settings at once,
 * and updateControls then reads back what they allow and shows it, so controls that depend on one
 * another stay in step. Accepting or rejecting only sets the dialog's result; the values were
 * written before that. Separately, layout requests and changes of width lead to
 * fitHeightToContents, which keeps the sheet exactly as tall as its contents.
 */
#include "export/views/VTLMovieExporterSheet.h"

#include "platform/foundation/Localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vtl {

namespace {

QString sheetText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

} // namespace

// `settings` is held by reference and must outlive the sheet. The controls get their first values
// before their signals are connected, so filling them writes nothing back.
VTLMovieExporterSheet::VTLMovieExporterSheet(ExportSettings& settings, QWidget* parent)
    : QDialog(parent)
    , settings_(settings) {
    setWindowTitle(sheetText("ExportSheet_Title"));
    setWindowModality(Qt::WindowModal);
    auto* form = new QFormLayout;

    scalingSlider_ = new QSlider(Qt::Horizontal);
    scalingSlider_->setRange(ExportSettings::minimumScalingPercent, ExportSettings::maximumScalingPercent);
    scalingSlider_->setValue(settings_.scalingPercent());
    resultingMovieSizeField_ = new QLabel;
    resultingMovieSizeField_->setFont(QFont("monospace"));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(scalingSlider_, 1);
    sizeRow->addWidget(resultingMovieSizeField_);
    form->addRow(sheetText("ExportSheet_Size"), sizeRow);
    sizeWarningContainer_ = new QLabel(sheetText("ExportSheet_SizeWarning"));
    // Wrapping makes the label's height depend on its width, which is why the sheet has to work
    // out its own height.
    static_cast<QLabel*>(sizeWarningContainer_)->setWordWrap(true);
    form->addRow(QString(), sizeWarningContainer_);

    videoCodecPopup_ = new QComboBox;
    // Each entry carries its enum value as data, and the handler below reads that back, so the
    // order of the entries can change freely.
    videoCodecPopup_->addItem("H.264", int(ExportVideoCodec::H264));
    videoCodecPopup_->addItem("ProRes 422", int(ExportVideoCodec::ProRes422));
    videoCodecPopup_->addItem("ProRes 4444", int(ExportVideoCodec::ProRes4444));
    form->addRow(sheetText("ExportSheet_VideoCodec"), videoCodecPopup_);
    audioCodecPopup_ = new QComboBox;
    audioCodecPopup_->addItem("AAC", 0);
    form->addRow(sheetText("ExportSheet_AudioCodec"), audioCodecPopup_);
    frameRatePopup_ = new QComboBox;
    for (int rate : ExportSettings::frameRates)
        frameRatePopup_->addItem(QString::number(rate), rate);
    // For a rate that is not in the list findData gives -1, and the popup shows no entry.
    frameRatePopup_->setCurrentIndex(frameRatePopup_->findData(settings_.frameRate()));
    form->addRow(sheetText("ExportSheet_FrameRate"), frameRatePopup_);

    bitrateAutomaticCheckbox_ = new QCheckBox(sheetText("ExportSheet_AutomaticBitrate"));
    bitrateAutomaticCheckbox_->setChecked(settings_.wantsAutomaticBitrate());
    bitrateField_ = new QSpinBox;
    // Spin box and slider show the same number over the same range; both work with int, hence the
    // casts.
    bitrateField_->setRange(int(ExportSettings::minimumBitrateUnits),
                            int(ExportSettings::maximumBitrateUnits));
    bitrateField_->setValue(int(settings_.bitrateUnits()));
    bitrateSlider_ = new QSlider(Qt::Horizontal);
    bitrateSlider_->setRange(int(ExportSettings::minimumBitrateUnits),
                             int(ExportSettings::maximumBitrateUnits));
    bitrateSlider_->setValue(int(settings_.bitrateUnits()));
    auto* bitrateRow = new QHBoxLayout;
    bitrateRow->addWidget(bitrateAutomaticCheckbox_);
    bitrateRow->addWidget(bitrateSlider_, 1);
    bitrateRow->addWidget(bitrateField_);
    form->addRow(sheetText("ExportSheet_Bitrate"), bitrateRow);

    auto* buttons = new QDialogButtonBox;
    QPushButton* exportButton =
        buttons->addButton(sheetText("ExportSheet_Export"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    exportButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(scalingSlider_, &QSlider::valueChanged, this, [this](int value) {
        settings_.setScalingPercent(value);
        updateControls();
    });
    connect(videoCodecPopup_, &QComboBox::currentIndexChanged, this, [this] {
        settings_.setVideoCodec(ExportVideoCodec(videoCodecPopup_->currentData().toInt()));
        updateControls();
    });
    // Unlike the others, this handler leaves the remaining controls as they are.
    connect(frameRatePopup_, &QComboBox::currentIndexChanged, this,
            [this] { settings_.setFrameRate(frameRatePopup_->currentData().toInt()); });
    connect(bitrateAutomaticCheckbox_, &QCheckBox::toggled, this, [this](bool automatic) {
        settings_.setWantsAutomaticBitrate(automatic);
        updateControls();
    });
    // Typing 20 stores 20, and updateControls moves the slider to 20 with its signals blocked, so
    // the slider's handler below does not store it again. Moving the slider works the same way
    // round.
    connect(bitrateField_, &QSpinBox::valueChanged, this, [this](int value) {
        settings_.setBitrateUnits(std::uint64_t(value));
        updateControls();
    });
    connect(bitrateSlider_, &QSlider::valueChanged, this, [this](int value) {
        settings_.setBitrateUnits(std::uint64_t(value));
        updateControls();
    });
    // The first call fills in what was not set above: the size text, the warning's visibility and
    // which controls are enabled.
    updateControls();
}

void VTLMovieExporterSheet::updateControls() {
    // setValue and setCurrentIndex would emit change signals, and the bit rate handlers would call
    // back into this method. The blockers restore the signals when it returns.
    const QSignalBlocker blockField(bitrateField_), blockSlider(bitrateSlider_), blockAudio(audioCodecPopup_);
    resultingMovieSizeField_->setText(QString::fromStdString(settings_.resultingSizeText()));
    // Showing or hiding the warning makes Qt post a layout request, through which event() adjusts
    // the height.
    sizeWarningContainer_->setVisible(settings_.showsSizeWarning());
    // The entry is found by its data; a value without an entry gives -1 and leaves the popup
    // blank.
    audioCodecPopup_->setCurrentIndex(audioCodecPopup_->findData(settings_.audioCodec()));
    audioCodecPopup_->setEnabled(settings_.audioCodecEnabled());
    bitrateAutomaticCheckbox_->setEnabled(settings_.automaticBitrateEnabled());
    bitrateField_->setEnabled(settings_.bitrateControlsEnabled());
    bitrateSlider_->setEnabled(settings_.bitrateControlsEnabled());
    // Both controls take the value the settings hold, so if a setter adjusted the number, the
    // adjusted one is shown.
    bitrateField_->setValue(int(settings_.bitrateUnits()));
    bitrateSlider_->setValue(int(settings_.bitrateUnits()));
}

bool VTLMovieExporterSheet::event(QEvent* event) {
    // The dialog handles the event first and its answer is returned unchanged; the height is an
    // addition.
    const bool handled = QDialog::event(event);
    // A control shown, hidden or given a new text asks for a new layout.
    if (event->type() == QEvent::LayoutRequest) fitHeightToContents();
    return handled;
}

void VTLMovieExporterSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Only a new width can change how the text wraps. The resize in fitHeightToContents keeps the
    // width, so it does not start another round from here.
    if (event->size().width() != event->oldSize().width()) fitHeightToContents();
}

void VTLMovieExporterSheet::fitHeightToContents() {
    QLayout* contents = layout();
    // Events can arrive before the constructor has set the layout.
    if (!contents) return;
    // Brings a pending layout up to date, so that the sizes asked for next count what was just
    // shown or hidden.
    contents->activate();
    const int needed = contents->hasHeightForWidth() ? contents->totalHeightForWidth(width())
                                                     : contents->totalMinimumSize().height();
    // The minimum is set before the resize, because Qt does not make a window smaller than its
    // minimum. If the contents drop from 310 to 270, the old minimum of 310 would hold the sheet
    // at 310.
    setMinimumHeight(needed);
    // The warning going also gives its lines back.
    if (height() != needed) resize(width(), needed);
}

} // namespace vtl

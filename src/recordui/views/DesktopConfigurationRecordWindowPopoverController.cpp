/*
 * Builds the popover for hiding the desktop and its icons and for choosing the picture, stretch
 * mode and fill colour that stand in. The user defaults hold the state: the controls write there,
 * and redoSurface() reads it back to set the preview and what is enabled. It runs when the popover
 * opens, after a picture is taken or removed, and, while the popover is open, when the observed
 * default changes. Both dialogs run modally, so their handlers hold a reference to this object
 * until they return.
 */
#include "recordui/views/DesktopConfigurationRecordWindowPopoverController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DefaultsBinding.h"
#include "platform/ui/FilePanel.h"
#include "recordui/DesktopConfiguration.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPixmap>
#include <QVBoxLayout>

namespace vtl {

namespace {
QString desktopText(const char* key) {
    return QString::fromStdString(localizedString(key));
}
} // namespace

DesktopConfigurationRecordWindowPopoverController::DesktopConfigurationRecordWindowPopoverController(
    UserDefaults& defaults, std::filesystem::path folder, ArchivedStyleCodec codec,
    RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , defaults_(defaults)
    , folder_(std::move(folder))
    , codec_(std::move(codec)) {}

DesktopConfigurationRecordWindowPopoverController::~DesktopConfigurationRecordWindowPopoverController() {
    // The observer's callback captures this object, so it must not outlive it, even when the
    // popover goes without having been closed. An observer_ of 0 means none is registered.
    if (observer_) defaults_.removeObserver(observer_);
}

void DesktopConfigurationRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    content->setObjectName("DesktopConfiguration");
    auto* layout = new QVBoxLayout(content);
    auto* cover = new QCheckBox(desktopText("DesktopConfiguration_HideDesktop"));
    cover->setObjectName("hideDesktopBackground");
    bindCheckBox(cover, defaults_, "values.hideDesktopBackground");
    layout->addWidget(cover);
    auto* icons = new QCheckBox(desktopText("DesktopConfiguration_HideDesktopIcons"));
    icons->setObjectName("hideDesktopIcons");
    bindCheckBox(icons, defaults_, "values.hideDesktopIcons");
    layout->addWidget(icons);
    imageView_ = new QLabel;
    imageView_->setObjectName("desktopImageView");
    imageView_->setFixedSize(240, 135);
    imageView_->setAlignment(Qt::AlignCenter);
    imageView_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(imageView_, 0, Qt::AlignHCenter);
    stretchMode_ = new QComboBox;
    stretchMode_->setObjectName("desktopImageStretchMode");
    const char* modes[] = {"DesktopConfiguration_StretchFill", "DesktopConfiguration_StretchFit",
                           "DesktopConfiguration_StretchStretch", "DesktopConfiguration_StretchCenter"};
    // The tag is kept as the item's data, and it is the tag that is stored, not the position: Fill
    // is 0, Fit 1, Stretch 2 and Center 3. A new order of the entries must keep each one's tag.
    for (int tag = 0; tag < 4; ++tag)
        stretchMode_->addItem(desktopText(modes[tag]), tag);
    // The activated signal comes only from the user's choice, so redoSurface() can set the index
    // without writing it back to the defaults.
    QObject::connect(stretchMode_, &QComboBox::activated, stretchMode_, [this](int index) {
        setDesktopStretchMode(defaults_, stretchMode_->itemData(index).toInt());
    });
    layout->addWidget(stretchMode_);
    // This row has no parent widget until addLayout() below, which makes its buttons children of
    // the content.
    auto* buttons = new QHBoxLayout;
    setImageButton_ = new QPushButton(desktopText("DesktopConfiguration_SetImage"));
    setImageButton_->setObjectName("setImageButton");
    removeImageButton_ = new QPushButton(desktopText("DesktopConfiguration_RemoveImage"));
    removeImageButton_->setObjectName("removeImageButton");
    auto* colour = new QPushButton(desktopText("DesktopConfiguration_FillColor"));
    colour->setObjectName("desktopBackgroundColor");
    QObject::connect(setImageButton_, &QPushButton::clicked, content, [this] { selectNewImage(); });
    QObject::connect(removeImageButton_, &QPushButton::clicked, content, [this] { removeExistingImage(); });
    // With either conversion missing the button stays disabled, so the click handler can call both
    // without testing them.
    colour->setEnabled(codec_.colorFromData && codec_.dataFromColor);
    QObject::connect(colour, &QPushButton::clicked, content, [this] {
        // A modal panel runs the event loop, in which the record window may let go of this popover.
        const std::shared_ptr<BaseRecordWindowPopoverController> hold = weak_from_this().lock();
        // Opaque black is the dialog's starting colour when nothing is stored or the stored data
        // cannot be decoded.
        ArchivedColor current{0, 0, 0, 1};
        if (std::optional<PlistBytes> data = defaults_.dataForKey("desktopBackgroundColor"))
            current = codec_.colorFromData(*data).value_or(current);
        const QColor picked =
            QColorDialog::getColor(QColor::fromRgbF(current.red, current.green, current.blue), contentView_,
                                   desktopText("DesktopConfiguration_FillColor"));
        // A cancelled dialog gives an invalid colour, and the stored one stays as it was.
        if (!picked.isValid()) return;
        logIfFailed(defaults_.set("desktopBackgroundColor",
                                  PropertyList(codec_.dataFromColor(
                                      ArchivedColor{picked.redF(), picked.greenF(), picked.blueF(), 1}))),
                    "The desktop colour was not kept");
    });
    buttons->addWidget(setImageButton_);
    buttons->addWidget(removeImageButton_);
    buttons->addWidget(colour);
    layout->addLayout(buttons);
    message_ = new QLabel;
    message_->setObjectName("desktopMessage");
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);
    contentView_ = content;
}

// The controls are refreshed first because changes made while the popover was closed were not
// observed. The test on observer_ keeps a second opening without a close from registering twice.
void DesktopConfigurationRecordWindowPopoverController::popoverWillOpen() {
    redoSurface();
    if (!observer_) observer_ = defaults_.addObserver(hideDesktopBackgroundKey, [this] { redoSurface(); });
}

void DesktopConfigurationRecordWindowPopoverController::popoverDidCloseHook() {
    if (observer_) defaults_.removeObserver(observer_);
    // Back to 0, so the next opening registers again and the destructor does not remove the same
    // observer twice.
    observer_ = 0;
}

void DesktopConfigurationRecordWindowPopoverController::redoSurface() {
    // Null until createContentView() has run, which makes the other controls as well, so this one
    // test covers them all.
    if (!setImageButton_) return;
    const DesktopControlsState state = desktopControlsState(defaults_, folder_);
    setImageButton_->setEnabled(state.setEnabled);
    removeImageButton_->setEnabled(state.removeEnabled);
    stretchMode_->setEnabled(state.stretchModeEnabled);
    // The buttons and the stretch mode's enabling are up to date by now; the preview and the
    // selected mode stay as they are.
    if (!state.updateImage) return;
    QPixmap picture;
    // An empty path and a file that fails to load both leave the pixmap null, which clears the
    // preview.
    if (!state.image.empty()) picture.load(QString::fromStdString(state.image.string()));
    if (picture.isNull())
        imageView_->clear();
    else
        imageView_->setPixmap(
            picture.scaled(imageView_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A stored mode that matches no tag gives -1 and shows the first entry, Fill; the stored value
    // is not changed.
    const int index = stretchMode_->findData(state.stretchMode);
    stretchMode_->setCurrentIndex(index < 0 ? 0 : index);
}

void DesktopConfigurationRecordWindowPopoverController::selectNewImage() {
    // A modal panel runs the event loop, in which the record window may let go of this popover.
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = weak_from_this().lock();
    std::optional<std::filesystem::path> chosen;
    // A picker that has been set replaces the panel, and its answer takes the same path through
    // takePicture().
    if (picker_) {
        chosen = picker_();
    } else {
        QStringList filters;
        // The filter follows the image plugins Qt finds at run time: with png and jpeg alone it
        // would read "Images (*.png *.jpeg)".
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            filters << "*." + QString::fromLatin1(format);
        FilePanel panel(contentView_, FilePanel::Kind::OpenFile,
                        desktopText("DesktopConfiguration_SetImage"));
        panel.setNameFilter("Images (" + filters.join(' ') + ")");
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
            chosen = std::filesystem::path(panel.selectedFiles().front().toStdString());
    }
    // Nothing is chosen when the panel is cancelled, and then neither the defaults nor the message
    // change.
    if (chosen) takePicture(*chosen);
}

bool DesktopConfigurationRecordWindowPopoverController::takePicture(const std::filesystem::path& picture) {
    // Without a content view there is no label to show the text, and the false result alone tells
    // the caller.
    const auto refuse = [this](const std::string& text) {
        if (message_) {
            message_->setText(QString::fromStdString(text));
            message_->show();
        }
        return false;
    };
    // Decoded before it is copied: a file that is no picture never becomes the desktop.
    QImageReader reader(QString::fromStdString(picture.string()));
    if (!reader.canRead()) return refuse(localizedString("DesktopConfiguration_NotAPicture"));
    const Status chosen = chooseDesktopPicture(defaults_, picture, folder_);
    // A refusal returns before redoSurface(), so the preview keeps showing what it did.
    if (!chosen) return refuse(chosen.error());
    // Takes away the text of an earlier refusal, which would otherwise stay beside the new
    // picture.
    if (message_) message_->hide();
    redoSurface();
    return true;
}

void DesktopConfigurationRecordWindowPopoverController::removeExistingImage() {
    removeDesktopPicture(defaults_);
    // The observer listens to the hideDesktopBackgroundKey default alone, so removing a picture,
    // like taking one, has to refresh the controls itself.
    redoSurface();
}

} // namespace vtl

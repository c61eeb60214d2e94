/*
 * Lets the user pick a camera and preview it, with configuration_ deciding and the controls
 * following. A toggled check box, a list choice, a failed preview or a change of the available
 * cameras is passed to configuration_, and refreshControls then updates the list, the check box
 * and the hint from its answers. configuration_ reaches the preview through the callback it is
 * given. lister_ supplies the cameras, and knownIDs_ keeps the last set so that camerasChanged can
 * tell what came and went.
 */
#include "recordui/views/iSightConfigurationRecordWindowPopoverController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/DefaultsBinding.h"
#include "recordui/RecordWindowController.h"

#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace vtl {

// Marks a camera as in use when its ID is not among the available ones: with cameras A and B and
// only A available, B is in use.
std::vector<CameraListEntry> cameraListEntries(const std::vector<std::string>& availableIDs) {
    std::vector<CameraListEntry> entries;
    for (const CameraDescription& camera : listCameras())
        entries.push_back(
            {camera.uniqueID, camera.localizedName,
             std::find(availableIDs.begin(), availableIDs.end(), camera.uniqueID) == availableIDs.end()});
    return entries;
}

iSightConfigurationRecordWindowPopoverController::iSightConfigurationRecordWindowPopoverController(
    UserDefaults& defaults, RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , defaults_(defaults) {
    // Without a controller the list of available IDs is empty, so every camera comes out as in
    // use.
    lister_ = [controller] {
        return cameraListEntries(controller ? controller->availableCameras() : std::vector<std::string>{});
    };
}

iSightConfigurationRecordWindowPopoverController::~iSightConfigurationRecordWindowPopoverController() =
    default;

void iSightConfigurationRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    content->setObjectName("CameraConfiguration");
    auto* layout = new QVBoxLayout(content);
    enableCamera_ =
        new QCheckBox(QString::fromStdString(localizedString("CameraConfiguration_RecordCamera")));
    enableCamera_->setObjectName("iSightCapture");
    bindCheckBox(enableCamera_, defaults_, "values.iSightCapture");
    layout->addWidget(enableCamera_);
    cameraList_ = new QComboBox;
    cameraList_->setObjectName("cameraList");
    layout->addWidget(cameraList_);
    preview_ = new CameraPreviewView;
    preview_->setObjectName("cameraPreview");
    preview_->setFixedSize(320, 240);
    if (opener_) preview_->setOpener(opener_);
    hint_ =
        new QLabel(QString::fromStdString(localizedString("CameraConfiguration_NoCameraSelected")), preview_);
    hint_->setObjectName("noCameraSelected");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setGeometry(0, 0, 320, 240);
    layout->addWidget(preview_);
    contentView_ = content;

    // Made before the signals below are connected, as their handlers use it unchecked. The
    // callback returns the result of setCamera, or false when there is no preview.
    configuration_ =
        std::make_unique<CameraConfiguration>(defaults_, [this](const std::optional<std::string>& id) {
            return preview_ && preview_->setCamera(id);
        });
    // A camera that fails after its start was queued: cleared, with the hint.
    preview_->setFailureCallback([this](const std::string&) {
        configuration_->previewFailed();
        refreshControls();
    });
    QObject::connect(enableCamera_, &QCheckBox::toggled, content, [this](bool) {
        configuration_->useCameraClicked();
        refreshControls();
    });
    // activated reports only the user's choices, so refilling the list does not come back here.
    QObject::connect(cameraList_, &QComboBox::activated, content, [this](int index) {
        configuration_->cameraListSelectionChanged(cameraList_->itemData(index).toString().toStdString());
        refreshControls();
    });
    std::vector<CameraListEntry> cameras = lister_();
    for (const CameraListEntry& c : cameras)
        knownIDs_.push_back(c.uniqueID);
    // The list is moved away here, so knownIDs_ has to be filled first.
    configuration_->start(std::move(cameras));
    refreshControls();
    if (RecordWindowController* controller = recordWindowController())
        controller->setCamerasChangedHandler([this] { camerasChanged(); });
}

void iSightConfigurationRecordWindowPopoverController::camerasChanged() {
    if (!configuration_) return;
    std::vector<CameraListEntry> cameras = lister_();
    std::vector<std::string> ids;
    for (const CameraListEntry& c : cameras)
        if (!c.inUse) ids.push_back(c.uniqueID);
    const auto has = [](const std::vector<std::string>& list, const std::string& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // With A and B known and B and C free now, A is reported gone and then C added. A camera that
    // is still attached but in use counts as gone.
    for (const std::string& gone : knownIDs_)
        if (!has(ids, gone)) configuration_->cameraDisconnected(gone, cameras);
    for (const std::string& added : ids)
        if (!has(knownIDs_, added)) configuration_->cameraConnected(added, cameras);
    // Replaced only now, since both loops compare with the former list.
    knownIDs_ = ids;
    refreshControls();
}

void iSightConfigurationRecordWindowPopoverController::refreshControls() {
    if (!cameraList_) return;
    const QSignalBlocker quiet(cameraList_);
    cameraList_->clear();
    const QString unnamed = QString::fromStdString(localizedString("Unnamed camera"));
    for (const CameraListEntry& c : configuration_->listed())
        cameraList_->addItem(c.name.empty() ? unnamed : QString::fromStdString(c.name),
                             QString::fromStdString(c.uniqueID));
    // findData gives -1 for a selection that is not listed, which leaves the box without a current
    // entry.
    if (configuration_->selection())
        cameraList_->setCurrentIndex(
            cameraList_->findData(QString::fromStdString(*configuration_->selection())));
    enableCamera_->setEnabled(configuration_->checkBoxEnabled());
    hint_->setVisible(configuration_->hintVisible());
}

void iSightConfigurationRecordWindowPopoverController::popoverWillCloseHook() {
    // The handler captures this controller, so it is withdrawn on closing, before the preview is
    // told to show no camera.
    if (RecordWindowController* controller = recordWindowController())
        controller->setCamerasChangedHandler(nullptr);
    if (preview_) preview_->setCamera(std::nullopt);
}

} // namespace vtl

/*
 * Builds the preferences widgets on first showing and passes what the user does on to
 * GeneralPreferences, then refreshes what is displayed. The key widgets report the start and end
 * of an edit back through the two view event methods. The folder button leads through a dialog to
 * chooseLibraryFolder(), which changes the label only when the new folder was accepted. Until the
 * window is built the widget pointers are null, so the methods that can run earlier check them.
 */
#include "app/views/GeneralPreferencesWindow.h"

#include "app/AppHotKeys.h"
#include "app/GeneralPreferences.h"
#include "app/StatusMenu.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/FilePanel.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vtl {

namespace {

QString preferencesText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

} // namespace

GeneralPreferencesWindow::GeneralPreferencesWindow(GeneralPreferences& preferences, AppHotKeys& hotKeys)
    : preferences_(preferences)
    , hotKeys_(hotKeys) {}

// The body runs before the window_ member is destroyed, so the key widgets, which that window
// owns, still exist here.
GeneralPreferencesWindow::~GeneralPreferencesWindow() {
    // An edit still open gives the keys back.
    for (HotKeyWidget* key : keys_)
        if (key && key->waitingForKeyDown()) hotKeys_.enableStartHotKeys(true);
}

// Widgets and layouts made with plain new end up owned by window_ once their layout is attached,
// so path_, usageData_ and keys_ are valid for as long as window_ is and are not deleted
// separately.
void GeneralPreferencesWindow::build() {
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(preferencesText("Preferences_Title"));
    window_->setObjectName("GeneralPreferences");
    auto* layout = new QVBoxLayout(window_.get());

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(preferencesText("Preferences_LibraryFolder")));
    path_ = new QLabel;
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path_->setMinimumWidth(260);
    folderRow->addWidget(path_, 1);
    auto* choose = new QPushButton(preferencesText("Preferences_ChooseFolder"));
    QObject::connect(choose, &QPushButton::clicked, window_.get(), [this] { changeLibraryPathClicked(); });
    folderRow->addWidget(choose);
    layout->addLayout(folderRow);

    auto* keysBox = new QGroupBox;
    auto* form = new QFormLayout(keysBox);
    // The references name the HotKey objects behind hotKeys_, so the address given to each widget
    // stays good after this local table is gone.
    struct Row {
        const char* label;
        HotKey& key;
    };
    const Row rows[] = {{"Preferences_HotKey_FixedArea", hotKeys_.fixedAreaHotKey()},
                        {"Preferences_HotKey_FullScreen", hotKeys_.fullScreenHotKey()},
                        {"Preferences_HotKey_SingleWindow", hotKeys_.singleWindowHotKey()},
                        {"Preferences_HotKey_Stop", hotKeys_.stopHotKey()},
                        {"Preferences_HotKey_PauseResume", hotKeys_.pauseResumeHotKey()}};
    // The count 5 also stands in the size of keys_ and in the bound of hotKeyWidget(); another key
    // needs those changed together with the table above.
    for (int i = 0; i < 5; ++i) {
        keys_[i] = new HotKeyWidget;
        keys_[i]->setupWithHotKey(&rows[i].key, &hotKeys_, this);
        keys_[i]->setMinimumSize(200, 36);
        form->addRow(preferencesText(rows[i].label), keys_[i]);
    }
    auto* reset = new QPushButton(preferencesText("Preferences_ResetHotKeys"));
    QObject::connect(reset, &QPushButton::clicked, window_.get(), [this] { setDefaultHotkeys(); });
    form->addRow(QString(), reset);
    layout->addWidget(keysBox);

    usageData_ = new QCheckBox(preferencesText("Preferences_SendUsageData"));
    // Set before the signal is connected, so showing the stored choice is not taken for a change
    // by the user.
    usageData_->setChecked(preferences_.collectingStatsAllowed());
    QObject::connect(usageData_, &QCheckBox::toggled, window_.get(),
                     [this](bool on) { preferences_.sendUsageDataToggled(on); });
    layout->addWidget(usageData_);
    showLibraryFolder();
}

void GeneralPreferencesWindow::showPreferencesWindow() {
    // Sizing and centering happen only on the first showing; later the window stays where the user
    // moved it. For an area of 1920 by 1040 at (0, 0), whose center is (959, 519), a 600 by 400
    // window goes to (659, 319).
    if (!window_) {
        build();
        window_->adjustSize();
        if (const QScreen* screen = window_->screen()) {
            const QRect area = screen->availableGeometry();
            window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void GeneralPreferencesWindow::showLibraryFolder() {
    if (path_) path_->setText(QString::fromStdString(preferences_.libraryFolder().string()));
}

void GeneralPreferencesWindow::changeLibraryPathClicked() {
    // dialog_ is a QPointer and becomes null when the closed dialog deletes itself, so further
    // clicks are ignored only while a dialog exists.
    if (!window_ || dialog_) return;
    dialog_ = new FilePanel(window_.get(), FilePanel::Kind::OpenFolder, preferencesText("Choose"),
                            QString::fromStdString(preferences_.libraryFolder().string()));
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setLabelText(QFileDialog::Accept, preferencesText("Choose"));
    dialog_->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog_, &QFileDialog::fileSelected, window_.get(),
                     [this](const QString& folder) { chooseLibraryFolder(folder.toStdString()); });
    // Returns at once; the choice arrives later through fileSelected, and a cancelled dialog
    // changes nothing.
    dialog_->open();
}

void GeneralPreferencesWindow::chooseLibraryFolder(const std::filesystem::path& folder) {
    if (Status changed = preferences_.changeLibraryPath(folder); !changed) {
        const QString message = QString::fromStdString(
            formatLocalized(localizedString("Preferences_FolderNotWritable"), {folder.string()}));
        // A handler that is set takes the place of the message box, which otherwise needs the
        // window as its parent.
        if (showMessage_)
            showMessage_(message);
        else if (window_) {
            auto* box = new QMessageBox(QMessageBox::Warning, preferencesText("Preferences_Title"), message,
                                        QMessageBox::Ok, window_.get());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        }
        return;
    }
    showLibraryFolder();
}

void GeneralPreferencesWindow::setDefaultHotkeys() {
    preferences_.setDefaultHotkeys();
    // A repaint is enough, since the widgets point at the hot keys themselves. Before the window
    // is built the entries are null.
    for (HotKeyWidget* key : keys_)
        if (key) key->update();
}

void GeneralPreferencesWindow::beginEditHotKeyInView(HotKeyWidget&) {
    preferences_.beginEditHotKey();
}

void GeneralPreferencesWindow::endEditHotKeyInView(HotKeyWidget& view) {
    // A widget with no hot key has nothing to store; the repaint still runs.
    if (view.hotKey()) preferences_.endEditHotKey(*view.hotKey());
    for (HotKeyWidget* key : keys_)
        if (key) key->update();
}

QFileDialog* GeneralPreferencesWindow::folderDialog() const {
    return dialog_.data();
}

// Null for an index outside 0 to 4, and for any index before the window is built.
HotKeyWidget* GeneralPreferencesWindow::hotKeyWidget(int index) const {
    return index >= 0 && index < 5 ? keys_[index] : nullptr;
}

} // namespace vtl

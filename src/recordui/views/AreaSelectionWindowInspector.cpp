// The inspector of the area selection: its controls, the preset and ratio menus, both tables,
// and keeping the controls in step with the record area.
#include "drawing/views/ActivatablePanel.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/views/AreaSelectionWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vtl {

namespace ra = record_area;

namespace {

QString inspectorText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

QLineEdit* numberField() {
    auto* edit = new QLineEdit;
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(64);
    return edit;
}

// Shows `value` unless the user is typing in the field.
void showNumber(QLineEdit* edit, std::int64_t value) {
    // Both conditions count: a focused field that was not edited still follows the area, and an
    // edited one is overwritten once it loses the focus.
    if (edit->hasFocus() && edit->isModified()) return;
    const QString shown = QString::number(value);
    // setText moves the text cursor to the end and drops the selection, so it is skipped when the
    // text is already right.
    if (edit->text() != shown) edit->setText(shown);
}

} // namespace

// Builds the three pages first and fills the menus last, because the rebuild methods use the
// button and the chooser made with the first page. The last call ends in attributesChanged, which
// gives the controls their first values; for that, the content view and the details label must
// exist already.
void AreaSelectionWindow::buildInspector() {
    pages_ = new QStackedWidget;
    inspectorContent_ = buildInspectorContent();
    managePresetsView_ = buildManagePresets();
    aspectRatioEditView_ = buildAspectRatioEditor();
    pages_->addWidget(inspectorContent_);
    pages_->addWidget(managePresetsView_);
    pages_->addWidget(aspectRatioEditView_);
    // The first page sets the panel's size, with a width of at least 300. The panel is centred on
    // this window, which therefore needs its final geometry by now: with the centre at x 960, a
    // panel 300 wide starts at x 810.
    const QSize size = inspectorContent_->sizeHint().expandedTo(QSize(300, 0));
    const QRect screen = geometry();
    inspector_ = std::make_unique<ActivatablePanel>(Rect(screen.center().x() - size.width() / 2,
                                                         screen.center().y() - size.height() / 2,
                                                         size.width(), size.height()));
    inspector_->setWindowFlag(Qt::WindowStaysOnTopHint);
    inspector_->setWindowTitle(inspectorText("_AreaSelection_InspectorTitle"));
    auto* layout = new QVBoxLayout(inspector_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the panel the parent of the pages, so the controls are destroyed with
    // inspector_ and the plain member pointers to them are valid only as long as it lives.
    layout->addWidget(pages_);
    // The controls sit on the ordinary window colour: without a compositing manager the panel's
    // own translucent background would show black behind their texts.
    pages_->setAutoFillBackground(true);
    pages_->setBackgroundRole(QPalette::Button);
    pages_->setContentsMargins(12, 12, 12, 12);
    rebuildPresetsMenu();
    rebuildAspectRatioMenu();
}

QWidget* AreaSelectionWindow::buildInspectorContent() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);

    displayChooser_ = new QComboBox;
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        const AreaSelectionScreen& screen = screens_[i];
        // The order is width, height, bits per pixel, x, y, and fractions are cut off: a 1920 x
        // 1080 screen at the origin with 24 bits gives 1920, 1080, 24, 0, 0.
        const std::int64_t values[5] = {std::int64_t(screen.frame.width()),
                                        std::int64_t(screen.frame.height()), screen.bitsPerPixel,
                                        std::int64_t(screen.frame.minX()), std::int64_t(screen.frame.minY())};
        const std::string description =
            ra::monitorDescription(localizedString("_VideoOptionsController_MonitorDesc"), values);
        displayChooser_->addItem(
            QString::fromStdString(ra::displayChooserTitle(screen.displayName, description)));
    }
    // Items stand in the order of screens_, so an item's index is a screen index. Setting it from
    // code does not emit activated, which is left for the user's own choice.
    displayChooser_->setCurrentIndex(screenIndex_);
    displayChooser_->setEnabled(screens_.size() > 1);
    connect(displayChooser_, &QComboBox::activated, this,
            [this](int index) { displaySelectionChanged(index); });
    form->addRow(inspectorText("_AreaSelection_Display"), displayChooser_);

    presetButton_ = new QPushButton(inspectorText("_AreaSelection_Presets"));
    // The button keeps this one menu for good; rebuildPresetsMenu empties and refills it.
    presetButton_->setMenu(new QMenu(presetButton_));
    form->addRow(inspectorText("_AreaSelection_Preset"), presetButton_);

    widthField_ = numberField();
    heightField_ = numberField();
    xField_ = numberField();
    yField_ = numberField();
    for (const auto& [edit, which] :
         {std::pair{widthField_, RecordAreaField::Width}, std::pair{heightField_, RecordAreaField::Height},
          std::pair{xField_, RecordAreaField::X}, std::pair{yField_, RecordAreaField::Y}}) {
        // Plain copies for the lambdas below, as structured bindings could not be captured before
        // C++20.
        QLineEdit* e = edit;
        const RecordAreaField f = which;
        // textEdited reports typing only, so the setText inside does not come back here. Text that
        // is no whole number yet, such as an empty field or a lone minus sign, is left for the
        // user to finish. Otherwise the field shows the number as typedFieldValue returns it, so a
        // typed "007" loses its zeros.
        connect(e, &QLineEdit::textEdited, this, [e](const QString& typed) {
            bool ok = false;
            const qlonglong value = typed.toLongLong(&ok);
            if (!ok) return;
            const QString shown = QString::number(ra::typedFieldValue(value));
            if (shown != typed) e->setText(shown);
            // setText clears the modified mark. Without setting it again, the handler below would
            // ignore the entry and showNumber could overwrite it.
            e->setModified(true);
        });
        // Qt emits this on Return and again when the focus leaves. The mark is cleared before the
        // value is passed on, so the second signal does nothing and showNumber may put the
        // resulting value into the field while it still has the focus. Text that is not a number
        // is passed on as 0.
        connect(e, &QLineEdit::editingFinished, this, [this, e, f] {
            if (updatingControls_ || !e->isModified()) return;
            e->setModified(false);
            attributes_.endEditing(f, e->text().toLongLong());
        });
    }
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(widthField_);
    sizeRow->addWidget(new QLabel(QStringLiteral("x")));
    sizeRow->addWidget(heightField_);
    sizeRow->addStretch();
    form->addRow(inspectorText("_AreaSelection_Size"), sizeRow);
    auto* positionRow = new QHBoxLayout;
    positionRow->addWidget(xField_);
    positionRow->addWidget(new QLabel(QStringLiteral(",")));
    positionRow->addWidget(yField_);
    positionRow->addStretch();
    form->addRow(inspectorText("_AreaSelection_Position"), positionRow);
    inverseLabel_ = new QLabel;
    form->addRow(QString(), inverseLabel_);

    lockRatio_ = new QCheckBox(inspectorText("_AreaSelection_LockRatio"));
    ratioChooser_ = new QComboBox;
    // toggled also fires when attributesChanged sets the box, hence the check of updatingControls_
    // here and in the other toggled handler.
    connect(lockRatio_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updatingControls_) attributes_.setLockAspectRatio(on);
    });
    connect(ratioChooser_, &QComboBox::activated, this, [this](int index) {
        const std::int64_t tag = ratioChooser_->itemData(index).toLongLong();
        // A true result means that the entry for managing ratios was picked, which opens the
        // editor page. The chooser already displays the clicked entry, so the refresh afterwards
        // sets it back to the ratio in force.
        if (attributes_.setAspectRatio(tag)) manageAspectRatios();
        attributesChanged();
    });
    auto* ratioRow = new QHBoxLayout;
    ratioRow->addWidget(lockRatio_);
    ratioRow->addWidget(ratioChooser_);
    form->addRow(inspectorText("_AreaSelection_AspectRatio"), ratioRow);

    safeAreas_ = new QComboBox;
    safeAreas_->addItem(inspectorText("_AreaSelection_SafeNone"));
    safeAreas_->addItem(inspectorText("_AreaSelection_SafeMode1"));
    safeAreas_->addItem(inspectorText("_AreaSelection_SafeMode2"));
    // The item's index is the display mode itself, and attributesChanged turns the mode back into
    // an index, so the three items must keep their order.
    connect(safeAreas_, &QComboBox::activated, this,
            [this](int index) { attributes_.setActionTitleSafeDisplayMode(index); });
    form->addRow(inspectorText("_AreaSelection_SafeAreas"), safeAreas_);

    showAreaWhileRecording_ = new QCheckBox(inspectorText("_AreaSelection_ShowWhileRecording"));
    // The choice goes to the attributes and to the stored defaults. Failure to store it is only
    // logged, and the choice still holds for this selection. The check keeps a mere refresh from
    // writing to the defaults.
    connect(showAreaWhileRecording_, &QCheckBox::toggled, this, [this](bool on) {
        if (updatingControls_) return;
        attributes_.setShowRecordAreaWhileRecording(on);
        logIfFailed(defaults_.set(ra::showRecordAreaWhileRecordingKey, PropertyList(on)),
                    "Showing the record area while recording was not kept");
    });
    form->addRow(QString(), showAreaWhileRecording_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(inspectorText("_AreaSelection_Cancel"));
    auto* record = new QPushButton(inspectorText("_AreaSelection_Record"));
    record->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelRecord(); });
    connect(record, &QPushButton::clicked, this, [this] { startRecord(); });
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(record);
    form->addRow(buttons);
    return page;
}

QWidget* AreaSelectionWindow::buildManagePresets() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    presetsTable_ = new QTableWidget(0, 3);
    presetsTable_->setHorizontalHeaderLabels({inspectorText("_AreaSelection_NameColumn"),
                                              inspectorText("_AreaSelection_SizeColumn"),
                                              inspectorText("_AreaSelection_PositionColumn")});
    presetsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    presetsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    presetsTable_->horizontalHeader()->setStretchLastSection(true);
    presetsTable_->verticalHeader()->hide();
    // Filling the table emits itemChanged too, so changes made under updatingControls_ are
    // skipped. A row is the preset's index in the custom settings. A refused name causes a beep
    // and a reload that brings back the stored one; an accepted name is written out at once.
    connect(presetsTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (updatingControls_ || item->column() != 0) return;
        if (!attributes_.setPresetName(item->row(), item->text().toStdString())) {
            QApplication::beep();
            reloadPresetsTable();
            return;
        }
        writePresets();
    });
    // The button is made further down. That works because the lambda reads the member only when
    // the selection changes, and the table has no rows yet.
    connect(presetsTable_, &QTableWidget::itemSelectionChanged, this,
            [this] { removePreset_->setEnabled(presetsTable_->selectionModel()->hasSelection()); });
    layout->addWidget(presetsTable_);
    auto* buttons = new QHBoxLayout;
    removePreset_ = new QPushButton(inspectorText("_AreaSelection_Remove"));
    removePreset_->setEnabled(false);
    connect(removePreset_, &QPushButton::clicked, this, [this] { removePreset(); });
    auto* done = new QPushButton(inspectorText("_AreaSelection_Done"));
    connect(done, &QPushButton::clicked, this, [this] { manageCustomSettingsDone(); });
    buttons->addWidget(removePreset_);
    buttons->addStretch();
    buttons->addWidget(done);
    layout->addLayout(buttons);
    return page;
}

QWidget* AreaSelectionWindow::buildAspectRatioEditor() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ratiosTable_ = new QTableWidget(0, 2);
    ratiosTable_->setHorizontalHeaderLabels(
        {inspectorText("_AreaSelection_WidthColumn"), inspectorText("_AreaSelection_HeightColumn")});
    ratiosTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    ratiosTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    ratiosTable_->horizontalHeader()->setStretchLastSection(true);
    ratiosTable_->verticalHeader()->hide();
    connect(ratiosTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (updatingControls_) return;
        bool ok = false;
        const double value = item->text().toDouble(&ok);
        const char* column = item->column() == 0 ? "width" : "height";
        if (!ok || !attributes_.setAspectRatioCell(item->row(), column, value)) {
            // A side of 0, below 0 or not a number would make the area infinite.
            QApplication::beep();
            reloadAspectRatioTable();
        }
    });
    connect(ratiosTable_, &QTableWidget::itemSelectionChanged, this,
            [this] { removeRatio_->setEnabled(ratiosTable_->selectionModel()->hasSelection()); });
    layout->addWidget(ratiosTable_);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"));
    connect(add, &QPushButton::clicked, this, [this] { addNewAspectRatio(); });
    removeRatio_ = new QPushButton(QStringLiteral("-"));
    removeRatio_->setEnabled(false);
    connect(removeRatio_, &QPushButton::clicked, this, [this] { removeSelectedAspectRatio(); });
    auto* done = new QPushButton(inspectorText("_AreaSelection_Done"));
    connect(done, &QPushButton::clicked, this, [this] { manageAspectRatiosDone(); });
    buttons->addWidget(add);
    buttons->addWidget(removeRatio_);
    buttons->addStretch();
    buttons->addWidget(done);
    layout->addLayout(buttons);
    return page;
}

// Must run again whenever the presets change: each action keeps the tag and index it had when the
// menu was built, and removing a preset would shift the indexes of those behind it. Clearing the
// menu deletes its old actions with their connections, so repeated calls do not pile up entries.
void AreaSelectionWindow::rebuildPresetsMenu() {
    QMenu* menu = presetButton_->menu();
    menu->clear();
    for (const AreaMenuItem& item : attributes_.presetMenu()) {
        if (item.isSeparator) {
            menu->addSeparator();
            continue;
        }
        // Tag 0 is the custom size entry, whose title comes from the localized strings instead of
        // the item.
        const QString title =
            item.tag == 0 ? inspectorText("_AreaSelection_CustomSize") : QString::fromStdString(item.title);
        QAction* action = menu->addAction(title);
        action->setEnabled(item.enabled);
        const std::int64_t tag = item.tag;
        const int index = item.customIndex;
        connect(action, &QAction::triggered, this, [this, tag, index] { setFromPresetTag(tag, index); });
    }
    menu->addSeparator();
    connect(menu->addAction(inspectorText("_AreaSelection_SavePreset")), &QAction::triggered, this, [this] {
        // The dialog lives on the stack while exec waits, and it owns the name field and the check
        // box, so both can still be read after exec returns. Cancelling or closing it saves
        // nothing.
        QDialog sheet(inspector_.get());
        sheet.setWindowModality(Qt::WindowModal);
        auto* form = new QFormLayout(&sheet);
        auto* name = new QLineEdit;
        auto* position = new QCheckBox(inspectorText("_AreaSelection_SavePosition"));
        form->addRow(inspectorText("_AreaSelection_PresetName"), name);
        form->addRow(QString(), position);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(box, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
        form->addRow(box);
        if (sheet.exec() == QDialog::Accepted) savePreset(name->text().toStdString(), position->isChecked());
    });
    connect(menu->addAction(inspectorText("_AreaSelection_ManagePresets")), &QAction::triggered, this,
            [this] { manageCustomSettings(); });
}

void AreaSelectionWindow::rebuildAspectRatioMenu() {
    updatingControls_ = true;
    ratioChooser_->clear();
    for (const AreaMenuItem& item : attributes_.aspectRatioMenu()) {
        if (item.isSeparator) {
            // A separator takes up an index of its own, so positions do not match tags. That is
            // why each entry carries its tag as data and is looked up by it.
            ratioChooser_->insertSeparator(ratioChooser_->count());
            continue;
        }
        const QString title = item.tag == ra::manageRatiosTag ? inspectorText("_AreaSelection_ManageRatios")
                                                              : QString::fromStdString(item.title);
        ratioChooser_->addItem(title, QVariant::fromValue<qlonglong>(item.tag));
    }
    // updatingControls_ is a plain flag and not a count: attributesChanged raises and lowers it
    // itself, so it is called after this block and not within it. The call is needed because
    // clearing the chooser lost its current entry.
    updatingControls_ = false;
    attributesChanged();
}

void AreaSelectionWindow::reloadPresetsTable() {
    updatingControls_ = true;
    const std::vector<RecordingPreset>& presets = attributes_.customSettings();
    presetsTable_->setRowCount(int(presets.size()));
    // These keys must stand in the order of the column headers set in buildManagePresets.
    static const char* const columns[] = {"name", "size", "position"};
    for (int row = 0; row < int(presets.size()); ++row)
        for (int column = 0; column < 3; ++column) {
            auto* item =
                new QTableWidgetItem(QString::fromStdString(attributes_.presetCell(row, columns[column])));
            // Only the name can be edited; size and position are for display. The table owns the
            // items and deletes those that are replaced.
            if (column != 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            presetsTable_->setItem(row, column, item);
        }
    updatingControls_ = false;
}

void AreaSelectionWindow::reloadAspectRatioTable() {
    updatingControls_ = true;
    const std::vector<CustomAspectRatio>& ratios = attributes_.customAspectRatios();
    ratiosTable_->setRowCount(int(ratios.size()));
    for (int row = 0; row < int(ratios.size()); ++row)
        for (int column = 0; column < 2; ++column) {
            // Read without a check, since the row comes from the size of the same list and the two
            // keys are those the editor writes with. Six significant digits are shown: 16 stays
            // 16, and 16/9 appears as 1.77778.
            const double value = *attributes_.aspectRatioCell(row, column == 0 ? "width" : "height");
            ratiosTable_->setItem(row, column, new QTableWidgetItem(QString::number(value, 'g', 6)));
        }
    updatingControls_ = false;
}

// Brings the view and the controls in step with the attributes, and is the way back for a change
// from any side, be it a typed number, a menu or a ratio. It does nothing until the view and the
// fields exist. The flag stays up throughout, so that setting the controls is not taken for user
// input and fed back into the attributes.
void AreaSelectionWindow::attributesChanged() {
    if (!content_ || !widthField_) return;
    updatingControls_ = true;
    content_->setSelectedRect(attributes_.recordRect());
    showNumber(widthField_, attributes_.recordWidth());
    showNumber(heightField_, attributes_.recordHeight());
    showNumber(xField_, attributes_.recordXPosition());
    showNumber(yField_, attributes_.recordYPosition());
    // The placeholders sit in the localized text, so a translation can put the two distances in
    // another order.
    inverseLabel_->setText(QString::fromStdString(localizedString("_AreaSelection_Distances"))
                               .arg(attributes_.recordInverseXPosition())
                               .arg(attributes_.recordInverseYPosition()));
    details_->setText(QStringLiteral("%1, %2   %3 x %4")
                          .arg(attributes_.recordXPosition())
                          .arg(attributes_.recordYPosition())
                          .arg(attributes_.recordWidth())
                          .arg(attributes_.recordHeight()));
    lockRatio_->setChecked(attributes_.lockAspectRatio());
    const int ratioIndex = ratioChooser_->findData(QVariant::fromValue<qlonglong>(attributes_.aspectRatio()));
    // If the current ratio has no entry in the chooser, findData gives -1 and the entry shown
    // before stays.
    if (ratioIndex >= 0) ratioChooser_->setCurrentIndex(ratioIndex);
    safeAreas_->setCurrentIndex(int(attributes_.actionTitleSafeDisplayMode()));
    // A mode without percentages turns the bands off. Otherwise the sizes are set before the bands
    // are switched on, so they are never shown with old sizes.
    if (const std::optional<SafeAreaPercentages> safe =
            ra::safeAreaPercentages(attributes_.actionTitleSafeDisplayMode())) {
        content_->setActionSafeSize(safe->actionSafe, safe->titleSafe);
        content_->setShowActionTitleSafeAreas(true);
    } else {
        content_->setShowActionTitleSafeAreas(false);
    }
    showAreaWhileRecording_->setChecked(attributes_.showRecordAreaWhileRecording());
    updatingControls_ = false;
}

} // namespace vtl

#pragma once
// The area selection: a frameless window above everything covering exactly one screen, whose
// content view shows and edits the area, a floating inspector with the area's numbers, presets,
// aspect ratios and a display chooser, and a magnifier beside the pointer while the user drags.
// It tells its delegate to start, to cancel or to move to another screen, and never starts a
// recording itself. Made and closed by whoever opened it (the record window's controller through
// its handle); main thread.

#include "platform/foundation/Geometry.h"
#include "recordui/AreaSelectionDelegate.h"
#include "recordui/AreaSelectionMagnifier.h"
#include "recordui/RecordAreaAttributes.h"
#include "recordui/views/AreaSelectionWindowContentView.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;
class QStackedWidget;
class QTableWidget;

namespace vtl {

class ActivatablePanel;
class AreaSelectionMagnificationView;
class AreaSelectionMagnificationWindow;
class ScreenGrabber;
class UserDefaults;

// One screen the selection can be on, in the order of the screen list.
struct AreaSelectionScreen {
    QScreen* screen = nullptr;
    Rect frame;                  // global points, y up from the primary screen's lower-left corner
    std::uint32_t displayID = 0; // for grabs; 0 when unknown
    std::string displayName;     // the product name; may be empty
    int bitsPerPixel = 24;
};

class AreaSelectionWindow : public QWidget, private AreaSelectionContentViewOwner {
public:
    // `grabber` may be null (no X display): the magnifier and the backdrop then stay empty.
    AreaSelectionWindow(std::vector<AreaSelectionScreen> screens, int screenIndex, const Rect& rect,
                        AreaSelectionDelegate* delegate, UserDefaults& defaults,
                        std::shared_ptr<ScreenGrabber> grabber);
    ~AreaSelectionWindow() override;

    void setRecordRect(const Rect& rect) { attributes_.setRecordRect(rect); }
    std::int64_t recordXPosition() const { return attributes_.recordXPosition(); }
    std::int64_t recordYPosition() const { return attributes_.recordYPosition(); }
    std::int64_t recordWidth() const { return attributes_.recordWidth(); }
    std::int64_t recordHeight() const { return attributes_.recordHeight(); }
    Rect recordRect() const { return attributes_.recordRect(); }
    // The screen's frame when the window was made (global points).
    Rect screenRect() const { return originalScreenRect_; }
    int screenIndex() const { return screenIndex_; }
    bool showRecordAreaWhileRecording() const { return attributes_.showRecordAreaWhileRecording(); }
    void setShowRecordAreaWhileRecording(bool show);
    // 1 record window, 2 status menu, 3 hot key, 0 unknown.
    void setSourceIdentifierForStats(int source) { sourceIdentifierForStats_ = source; }
    int sourceIdentifierForStats() const { return sourceIdentifierForStats_; }
    // Where starts are counted; none counts nothing.
    void setStatisticsCounter(std::function<void(const std::string&)> count) {
        countStatistic_ = std::move(count);
    }

    // Shows the window over its screen, the inspector beside it, and starts the border moving.
    void present();
    void startAnimation();
    void stopAnimation();
    void animateOneStep();
    // Closes the inspector and the magnifier too; the delegate hears nothing.
    void closeSelection();

    // Inspector actions.
    void startRecord();
    void cancelRecord();
    // What Ctrl+Q in the selection does once the selection is cancelled: the application's Quit.
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }
    void displaySelectionChanged(int index);

    // The parts, for tests and the bench.
    RecordAreaAttributes& attributes() { return attributes_; }
    AreaSelectionWindowContentView* selectionView() const { return content_; }
    ActivatablePanel* inspectorPanel() const { return inspector_.get(); }
    AreaSelectionMagnificationWindow* magnificationWindow() const { return magnifierWindow_.get(); }
    AreaSelectionMagnificationView* magnificationView() const { return magnifier_; }
    QComboBox* displayChooser() const { return displayChooser_; }
    QLineEdit* field(RecordAreaField field) const;
    QPushButton* presetButton() const { return presetButton_; }
    QComboBox* aspectRatioChooser() const { return ratioChooser_; }
    QCheckBox* lockAspectRatioCheckbox() const { return lockRatio_; }
    QTableWidget* presetsTable() const { return presetsTable_; }
    QTableWidget* aspectRatioTable() const { return ratiosTable_; }
    QPushButton* removePresetButton() const { return removePreset_; }
    QPushButton* removeAspectRatioButton() const { return removeRatio_; }
    bool currentlyDragging() const { return currentlyDragging_; }
    bool isTranslucent() const { return translucent_; }

    // Presets and ratios (also the inspector's menu actions).
    void setFromPresetTag(std::int64_t tag, int customIndex);
    void savePreset(const std::string& name, bool savePosition);
    void manageCustomSettings();
    void manageCustomSettingsDone();
    void removePreset();
    void manageAspectRatios();
    void manageAspectRatiosDone();
    void addNewAspectRatio();
    void removeSelectedAspectRatio();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // AreaSelectionContentViewOwner.
    bool allowsUserDefinedSize() const override { return attributes_.allowsUserDefinedSize(); }
    std::optional<double> lockedRatio() const override;
    void mouseDownInSelectionView(Point p) override;
    void mouseDraggedInSelectionView(Point p) override;
    void mouseDraggedInSelectionView(Point p, const Rect& area) override;
    void mouseUpInSelectionView() override;
    void reselectDisplayWithPoint(QPoint globalPosition) override;
    void selectedRectChanged(const Rect& rect) override;

    void buildInspector();
    QWidget* buildInspectorContent();
    QWidget* buildManagePresets();
    QWidget* buildAspectRatioEditor();
    void rebuildPresetsMenu();
    void rebuildAspectRatioMenu();
    void reloadPresetsTable();
    void reloadAspectRatioTable();
    void attributesChanged();
    void repositionMagnificationWindowForMouseAtPoint(Point p);
    void showInspector();
    void showOverScreen();
    void writePresets();
    void writeAspectRatios();
    std::vector<QImage> picturesOfScreenRects(const std::vector<Rect>& rects) const;

    std::vector<AreaSelectionScreen> screens_;
    int screenIndex_;
    AreaSelectionDelegate* delegate_;
    std::function<void()> quit_;
    UserDefaults& defaults_;
    std::shared_ptr<ScreenGrabber> grabber_;
    Rect originalScreenRect_;
    RecordAreaAttributes attributes_;
    MagnifierPlacement placement_;
    AreaSelectionWindowContentView* content_ = nullptr;
    AreaSelectionMagnificationView* magnifier_ = nullptr;
    QLabel* details_ = nullptr;
    std::unique_ptr<AreaSelectionMagnificationWindow> magnifierWindow_;
    std::unique_ptr<ActivatablePanel> inspector_;
    QStackedWidget* pages_ = nullptr;
    QWidget* inspectorContent_ = nullptr;
    QWidget* managePresetsView_ = nullptr;
    QWidget* aspectRatioEditView_ = nullptr;
    QComboBox* displayChooser_ = nullptr;
    QPushButton* presetButton_ = nullptr;
    QLineEdit* widthField_ = nullptr;
    QLineEdit* heightField_ = nullptr;
    QLineEdit* xField_ = nullptr;
    QLineEdit* yField_ = nullptr;
    QLabel* inverseLabel_ = nullptr;
    QCheckBox* lockRatio_ = nullptr;
    QComboBox* ratioChooser_ = nullptr;
    QComboBox* safeAreas_ = nullptr;
    QCheckBox* showAreaWhileRecording_ = nullptr;
    QTableWidget* presetsTable_ = nullptr;
    QPushButton* removePreset_ = nullptr;
    QTableWidget* ratiosTable_ = nullptr;
    QPushButton* removeRatio_ = nullptr;
    QTimer animationTimer_;
    int sourceIdentifierForStats_ = 0;
    std::function<void(const std::string&)> countStatistic_;
    bool currentlyDragging_ = false;
    bool translucent_ = false;
    bool updatingControls_ = false;
    bool closed_ = false;
};

} // namespace vtl

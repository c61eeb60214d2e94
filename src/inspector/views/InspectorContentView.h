#pragma once
// The content of one inspector group below its title bar: rows of standard controls bound to the
// group controller's values and actions. Rows are added by the group's view factory; refresh()
// shows the controller's values again (fields with uncommitted typing keep it). Owned by its
// group view.

#include "inspector/views/TypingAfterCommit.h"
#include "platform/foundation/Result.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFormLayout;
class QVBoxLayout;
class QColorDialog;

namespace vtl {

class InspectorGroupViewController;
class InspectorNumberField;
struct RGBAColor;

class InspectorContentView final : public QWidget {
public:
    explicit InspectorContentView(QWidget* parent = nullptr);

    // The group whose continuous edit holds a slider drag's undo step (set before rows are added).
    void setGroupController(InspectorGroupViewController* controller);

    struct NumberRow {
        QString label;
        std::function<double()> read;
        std::function<Status(double)> commit;
        int decimals = 1;
        // With a range the row gets a slider beside the field. A drag commits as it moves, so the
        // preview follows, and is one undo step through the group's continuous edit.
        bool hasSlider = false;
        double minimum = 0;
        double maximum = 1;
        std::function<bool()> enabled;
    };
    InspectorNumberField* addNumber(NumberRow row);
    void addCheckBox(const QString& label, std::function<bool()> read, std::function<Status(bool)> commit,
                     std::function<bool()> enabled = {});
    void addChoice(const QString& label, const QStringList& items, std::function<int()> read,
                   std::function<Status(int)> commit, std::function<bool()> enabled = {});
    void addColor(const QString& label, std::function<std::optional<RGBAColor>()> read,
                  std::function<Status(const RGBAColor&)> commit, std::function<bool()> enabled = {});
    void addText(const QString& label, std::function<QString()> read);
    // A control of a group's own (a preset pop-up): the view takes it, and `refresh` shows the
    // controller's values in it.
    void addWidget(const QString& label, QWidget* widget, std::function<void()> refresh);
    void addButton(const QString& title, std::function<void()> clicked, std::function<bool()> enabled);
    // A control of a group's own across the whole width (a text view, a unit's editing view).
    void addFullWidthWidget(QWidget* widget, std::function<void()> refresh);
    // A message centred in whatever height the view gets.
    void setMessage(const QString& message);

    // What the pane's commit also commits (text typed into a group's own control).
    void addCommitter(std::function<void(TypingAfterCommit)> commit) {
        committers_.push_back(std::move(commit));
    }
    // The control the pane focuses when it opens the group focused (the first number otherwise).
    void setFocusTarget(QWidget* widget) { focusTarget_ = widget; }
    QWidget* focusTarget() const;

    // A group whose content changes its height (a swap, a unit's view that grows) reports the new
    // height here; the pane moves the groups below.
    void setHeightChangedHandler(std::function<void(int height)> handler) {
        heightChanged_ = std::move(handler);
    }
    void reportHeight(int height);

    void refresh();
    // Fields with uncommitted typing commit it.
    void commitEditing(TypingAfterCommit after = TypingAfterCommit::Ends);

    std::vector<InspectorNumberField*> numberFields() const { return fields_; }

    // A change refused by the model, made from a group's own control: logged, and the view (when
    // the change has not rebuilt the pane under it) shows the group's values again.
    static void showIfRefused(const QPointer<InspectorContentView>& view, const Status& done);

private:
    // Null once the group has ended (a row's action may end it).
    InspectorGroupViewController* controller() const;
    // A row's refused change: logged, and the rows show the group's values again.
    void showIfRefused(const Status& done);

    InspectorGroupViewController* controller_ = nullptr;
    std::weak_ptr<const void> controllerAlive_;
    std::vector<std::function<void(TypingAfterCommit)>> committers_;
    QWidget* focusTarget_ = nullptr;
    std::function<void(int)> heightChanged_;
    QVBoxLayout* outer_;
    QFormLayout* form_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
    std::vector<InspectorNumberField*> fields_;
};

} // namespace vtl

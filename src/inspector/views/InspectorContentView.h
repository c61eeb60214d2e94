#pragma once
// The content of one inspector group below its title bar: rows of standard controls bound to the
// group controller's values and actions. Rows are added by the group's view factory; refresh()
// shows the controller's values again (fields with uncommitted typing keep it). Owned by its
// group view.

#include "platform/foundation/Result.h"

#include <QString>
#include <QWidget>
#include <functional>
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
    void setGroupController(InspectorGroupViewController* controller) { controller_ = controller; }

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
    // A message centred in whatever height the view gets.
    void setMessage(const QString& message);

    void refresh();
    // Fields with uncommitted typing commit it.
    void commitEditing();

    std::vector<InspectorNumberField*> numberFields() const { return fields_; }

private:
    InspectorGroupViewController* controller_ = nullptr;
    QVBoxLayout* outer_;
    QFormLayout* form_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
    std::vector<InspectorNumberField*> fields_;
};

} // namespace vtl

#pragma once
// The sheet that names a new custom snippet: a name field that opens with the localized "New
// Snippet", OK (enabled while the name, spaces at its ends left out, has three characters or
// more) and Cancel. Told once of the name on OK, or of nothing on Cancel. Window-modal on the
// composition window, which owns it; it deletes itself when done.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace vtl {

class SnippetNamingSheet : public QDialog {
public:
    SnippetNamingSheet(std::function<void(std::optional<std::string> name)> finished, QWidget* window);

    void begin();
    QLineEdit* nameField() const { return name_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void done(int result) override;

private:
    std::function<void(std::optional<std::string>)> finished_;
    QLineEdit* name_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace vtl

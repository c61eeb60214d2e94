#pragma once
// Every open and save panel of the program: Qt's own file dialog, the same on every desktop, made
// a chooser rather than a file manager. It offers no Delete, neither in its menu nor on the Delete
// key (Qt's removes a folder and everything under it for good), and moves nothing by a drag; New
// Folder and Rename, which lose nothing, stay. A save panel can check the chosen name before it
// closes: a refused name is told in an alert on the panel, which stays open with the name as
// typed. Owned by whoever makes it: its parent window (set WA_DeleteOnClose) or the caller's
// stack for a modal run.

#include "platform/foundation/Result.h"

#include <QFileDialog>
#include <QPointer>
#include <functional>
#include <string>

class QMessageBox;

namespace vtl {

class FilePanel : public QFileDialog {
public:
    enum class Kind {
        OpenFile,   // one existing file
        OpenFiles,  // one or more existing files
        OpenFolder, // one existing folder; only folders are listed
        Save,       // a name to write, existing or not (an existing file is asked about)
    };
    // The path to write for the chosen one, or the sentence that refuses it.
    using NameCheck = std::function<Result<std::string>(const std::string& chosenPath)>;

    // An empty `directory` starts where Qt's panels start: the folder visited last, else the
    // working folder.
    FilePanel(QWidget* parent, Kind kind, const QString& title, const QString& directory = QString());

    // Save panels only; the path it answers is the one selected, and asked about when it exists.
    void setNameCheck(NameCheck check) { nameCheck_ = std::move(check); }

    // The alert that refused the last name, while it shows.
    QMessageBox* refusal() const;

    void accept() override;

private:
    void removeDestructiveEditing();

    NameCheck nameCheck_;
    QPointer<QMessageBox> refusal_;
};

} // namespace vtl

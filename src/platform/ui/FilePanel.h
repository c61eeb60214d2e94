#pragma once
// Every open and save panel of the program: Qt's own file dialog, the same on every desktop, made
// a chooser rather than a file manager, that lists a document package (a composition, a recording)
// as one document. It offers no Delete, neither in its menu nor on the Delete key (Qt's removes a
// folder and everything under it for good), renames nothing (F2 and the menu's Rename would rename
// any folder for good) and moves nothing by a drag; New Folder, which loses nothing, stays, its new
// folder named as it is made.
// A package shows with a document's icon and kind, only where the panel's filter takes its name,
// never in a panel that chooses a folder; its inside is never listed, and a way into it (a double
// click, Return, a typed path, the sidebar, the history) shows the folder that holds it instead,
// with the package chosen in an open panel. An open panel chooses a package as it does a file.
// A save panel refuses, told in an alert on the panel, which stays open with the name as typed: a
// name in a folder that is not there, cannot be written or is a package (or lies in one), and a
// name its check refuses; an existing package chosen is asked about as a file would be. Owned by
// whoever makes it: its parent window (set WA_DeleteOnClose) or the caller's stack for a modal run.

#include "platform/foundation/Result.h"

#include <QFileDialog>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <string>

class QLineEdit;
class QMessageBox;

namespace vtl {

class FilePanelListing;

class FilePanel : public QFileDialog {
public:
    enum class Kind {
        OpenFile,   // one existing file or package
        OpenFiles,  // one or more existing files or packages
        OpenFolder, // one existing folder; only folders are listed, packages not among them
        Save,       // a name to write, existing or not (an existing file or package is asked about)
    };
    // The path to write for the chosen one, or the sentence that refuses it.
    using NameCheck = std::function<Result<std::string>(const std::string& chosenPath)>;

    // An empty `directory` starts where Qt's panels start: the folder visited last, else the
    // working folder. Either way never inside a package.
    FilePanel(QWidget* parent, Kind kind, const QString& title, const QString& directory = QString());

    // Save panels only; the path it answers is the one selected, and asked about when it exists.
    void setNameCheck(NameCheck check) { nameCheck_ = std::move(check); }

    // The alert that refused the last name, while it shows.
    QMessageBox* refusal() const;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void removeDestructiveEditing();
    // Lists packages as documents and takes over what a row's activation does.
    void listPackagesAsDocuments();
    void rowActivated(const QModelIndex& index);
    // The package's name, with the packages among the selected rows, in the name field.
    void showSelectedPackagesAsNames();
    // The folder holding the package, the package chosen in an open panel.
    void showPackageInFolder(const std::filesystem::path& package);
    void acceptSave(const QString& chosen);
    // Accepts the panel with these files, as Qt does with its own choice.
    void choose(const QStringList& files);
    void refuse(const std::string& reason);
    QLineEdit* nameField() const;

    Kind kind_;
    FilePanelListing* listing_ = nullptr;
    NameCheck nameCheck_;
    QPointer<QMessageBox> refusal_;
};

} // namespace vtl

#include "platform/ui/FilePanel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>

namespace vtl {

FilePanel::FilePanel(QWidget* parent, Kind kind, const QString& title, const QString& directory)
    : QFileDialog(parent, title, directory) {
    // First: the options below apply to the widgets, which a desktop's own dialog would not have.
    setOption(QFileDialog::DontUseNativeDialog);
    switch (kind) {
    case Kind::OpenFile:
        setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::OpenFiles:
        setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::OpenFolder:
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
        break;
    case Kind::Save:
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        break;
    }
    removeDestructiveEditing();
}

void FilePanel::removeDestructiveEditing() {
    // Qt's dialog names its menu's Delete and hangs a Delete-key shortcut on each of its two file
    // views; both remove without the trash. The menu is rebuilt at every opening from the actions,
    // where a hidden one does not show.
    for (QAction* action : findChildren<QAction*>()) {
        if (action->objectName() != QLatin1String("qt_delete_action")) continue;
        action->setVisible(false);
        action->setEnabled(false);
        action->disconnect();
    }
    for (QShortcut* shortcut : findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(QKeySequence::Delete) ||
            shortcut->key() == QKeySequence(Qt::Key_Delete))
            delete shortcut;
    // A drop on a folder row would move the dragged files into it, unseen.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
        if (view->dragDropMode() == QAbstractItemView::InternalMove) {
            view->setDragDropMode(QAbstractItemView::NoDragDrop);
            view->setDragEnabled(false);
            view->setAcceptDrops(false);
        }
}

QMessageBox* FilePanel::refusal() const {
    return refusal_.data();
}

void FilePanel::accept() {
    if (acceptMode() == QFileDialog::AcceptSave && nameCheck_) {
        const QStringList chosen = selectedFiles();
        // A folder typed or chosen is gone into by Qt, not saved to.
        if (!chosen.isEmpty() && !QFileInfo(chosen.front()).isDir()) {
            Result<std::string> checked = nameCheck_(chosen.front().toStdString());
            if (!checked) {
                delete refusal_.data();
                auto* alert = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                              QString::fromStdString(checked.error()), QMessageBox::Ok, this);
                alert->setObjectName("filePanelRefusal");
                alert->setAttribute(Qt::WA_DeleteOnClose);
                alert->setWindowModality(Qt::WindowModal);
                refusal_ = alert;
                alert->open();
                return;
            }
            // Put in the name field, where Qt reads the choice and asks about the file that will be
            // written when it exists: bare when it lies in the folder shown, else whole.
            const QFileInfo path(QString::fromStdString(checked.value()));
            auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (path.filePath() != chosen.front() && nameField)
                nameField->setText(path.absolutePath() == directory().absolutePath()
                                       ? path.fileName()
                                       : path.absoluteFilePath());
        }
    }
    QFileDialog::accept();
}

} // namespace vtl

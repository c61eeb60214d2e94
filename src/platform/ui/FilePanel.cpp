#include "platform/ui/FilePanel.h"

#include "platform/filetypes/PanelFolders.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <optional>

namespace vtl {

namespace fs = std::filesystem;

// Qt's file list as the panel shows it: a package is one document, its inside left out, and is
// shown only where the panel's name filters take it and the panel lists files. Sorting stays the
// file list's own (folders first), which a proxy's sort would undo.
class FilePanelListing : public QSortFilterProxyModel {
public:
    FilePanelListing(bool foldersOnly, QObject* parent)
        : QSortFilterProxyModel(parent)
        , foldersOnly_(foldersOnly)
        , documentIcon_(QFileIconProvider().icon(QAbstractFileIconProvider::File)) {}

    // After the panel's name filters changed.
    void refilter() { invalidateFilter(); }

    // The kind of package the row is, none for a file or plain folder.
    std::optional<DocumentPackageKind> packageKind(const QModelIndex& index) const {
        if (!index.isValid()) return std::nullopt;
        const QModelIndex source = index.model() == this ? mapToSource(index) : index;
        std::optional<DocumentPackageKind> kind =
            documentPackageKind(files()->filePath(source).toStdString());
        if (!kind || !files()->isDir(source)) return std::nullopt;
        return kind;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const bool icon = role == Qt::DecorationRole && index.column() == 0;
        const bool type = role == Qt::DisplayRole && index.column() == 2;
        if (icon || type)
            if (std::optional<DocumentPackageKind> kind = packageKind(index))
                return icon ? QVariant(documentIcon_)
                            : QVariant(QString::fromUtf8(kind->name.data(), qsizetype(kind->name.size())));
        return QSortFilterProxyModel::data(index, role);
    }
    bool hasChildren(const QModelIndex& parent) const override {
        return !packageKind(parent) && QSortFilterProxyModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        return !packageKind(parent) && QSortFilterProxyModel::canFetchMore(parent);
    }
    void fetchMore(const QModelIndex& parent) override {
        if (!packageKind(parent)) QSortFilterProxyModel::fetchMore(parent);
    }
    void sort(int column, Qt::SortOrder order) override { sourceModel()->sort(column, order); }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        if (packageEnclosing(files()->filePath(index).toStdString())) return false;
        if (!packageKind(index)) return true;
        if (foldersOnly_) return false;
        const QStringList filters = files()->nameFilters();
        return filters.isEmpty() || QDir::match(filters, files()->fileName(index));
    }

private:
    QFileSystemModel* files() const { return static_cast<QFileSystemModel*>(sourceModel()); }

    bool foldersOnly_;
    QIcon documentIcon_;
};

FilePanel::FilePanel(QWidget* parent, Kind kind, const QString& title, const QString& directory)
    : QFileDialog(parent, title, directory)
    , kind_(kind) {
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
    listPackagesAsDocuments();
    // Qt's start may be a folder it kept from an earlier panel; either way not one inside a package.
    const QString start = directory.isEmpty() ? this->directory().absolutePath() : directory;
    setDirectory(QString::fromStdString(folderOutsidePackages(start.toStdString()).string()));
}

void FilePanel::removeDestructiveEditing() {
    // Qt's dialog names its menu's Delete and Rename and hangs a Delete-key shortcut on each of its
    // two file views; Delete removes without the trash, Rename renames any folder. The menu is
    // rebuilt at every opening from the actions, where a hidden one does not show.
    for (QAction* action : findChildren<QAction*>()) {
        if (action->objectName() != QLatin1String("qt_delete_action") &&
            action->objectName() != QLatin1String("qt_rename_action"))
            continue;
        action->setVisible(false);
        action->setEnabled(false);
        action->disconnect();
    }
    for (QShortcut* shortcut : findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(QKeySequence::Delete) ||
            shortcut->key() == QKeySequence(Qt::Key_Delete))
            delete shortcut;
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        // A drop on a folder row would move the dragged files into it, unseen.
        if (view->dragDropMode() == QAbstractItemView::InternalMove) {
            view->setDragDropMode(QAbstractItemView::NoDragDrop);
            view->setDragEnabled(false);
            view->setAcceptDrops(false);
        }
        // F2 would rename the current row. New Folder still opens its new folder's name for
        // editing: an edit asked for by the panel itself needs no trigger.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

void FilePanel::listPackagesAsDocuments() {
    listing_ = new FilePanelListing(kind_ == Kind::OpenFolder, this);
    setProxyModel(listing_);
    connect(this, &QFileDialog::filterSelected, this, [this] { listing_->refilter(); });
    // A double click or Return on a row: Qt's own answer would go into a package as into any
    // folder.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(findChild<QListView*>(QStringLiteral("listView"))),
          static_cast<QAbstractItemView*>(findChild<QTreeView*>(QStringLiteral("treeView")))}) {
        if (!view) continue;
        disconnect(view, &QAbstractItemView::activated, this, nullptr);
        connect(view, &QAbstractItemView::activated, this,
                [this](const QModelIndex& index) { rowActivated(index); });
    }
    if (auto* list = findChild<QListView*>(QStringLiteral("listView")); list && list->selectionModel())
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { showSelectedPackagesAsNames(); });
    // Every other way into a package (the sidebar, the history, a folder Qt went into itself) is
    // left again once the change that led in has ended: the listing shows nothing inside meanwhile.
    if (auto* files = qobject_cast<QFileSystemModel*>(listing_->sourceModel()))
        connect(files, &QFileSystemModel::rootPathChanged, this, [this](const QString& path) {
            const fs::path folder = path.toStdString();
            std::optional<fs::path> package = packageEnclosing(folder);
            if (!package && documentPackageKind(folder)) package = folder;
            if (!package) return;
            QMetaObject::invokeMethod(
                this, [this, package = *package] { showPackageInFolder(package); }, Qt::QueuedConnection);
        });
}

void FilePanel::rowActivated(const QModelIndex& index) {
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    if (listing_->packageKind(index)) {
        if (!enabled) return;
        if (auto* list = findChild<QListView*>(QStringLiteral("listView")); list && list->selectionModel())
            list->selectionModel()->select(index,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        accept();
        return;
    }
    // Every other row as Qt answers it: a folder is gone into, a file chosen.
    const QString path = index.data(QFileSystemModel::FilePathRole).toString();
    if (path.isEmpty() || QFileInfo(path).isDir()) {
        setDirectory(path);
        emit directoryEntered(path);
        if (fileMode() == QFileDialog::Directory)
            if (QLineEdit* name = nameField()) name->clear();
        return;
    }
    if (enabled) accept();
}

void FilePanel::showSelectedPackagesAsNames() {
    QLineEdit* name = nameField();
    auto* list = findChild<QListView*>(QStringLiteral("listView"));
    // As Qt fills the field from a selection: never under the user's typing.
    if (!name || !list || fileMode() == QFileDialog::Directory || name->hasFocus() || !name->isVisible())
        return;
    QStringList names;
    bool package = false;
    for (const QModelIndex& row : list->selectionModel()->selectedRows()) {
        const bool isPackage = listing_->packageKind(row).has_value();
        if (!isPackage && QFileInfo(row.data(QFileSystemModel::FilePathRole).toString()).isDir()) continue;
        package = package || isPackage;
        names.append(row.data().toString());
    }
    if (!package) return;
    if (names.size() > 1)
        for (QString& each : names)
            each = QLatin1Char('"') + each + QLatin1Char('"');
    name->setText(names.join(QLatin1Char(' ')));
}

void FilePanel::showPackageInFolder(const fs::path& package) {
    setDirectory(QString::fromStdString(folderOutsidePackages(package).string()));
    QLineEdit* name = nameField();
    if (!name) return;
    if (kind_ == Kind::OpenFolder)
        name->clear();
    else if (kind_ != Kind::Save)
        name->setText(QString::fromStdString(package.filename().string()));
}

QMessageBox* FilePanel::refusal() const {
    return refusal_.data();
}

QLineEdit* FilePanel::nameField() const {
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void FilePanel::showEvent(QShowEvent* event) {
    // The name filters set since the panel was made decide which packages show.
    listing_->refilter();
    QFileDialog::showEvent(event);
}

void FilePanel::accept() {
    const QStringList chosen = selectedFiles();
    const QLineEdit* name = nameField();
    // Nothing chosen, or Qt's ".." that goes up a folder.
    if (chosen.isEmpty() || (name && name->text() == QLatin1String(".."))) return QFileDialog::accept();
    if (acceptMode() == QFileDialog::AcceptSave) return acceptSave(chosen.front());
    QStringList files;
    std::optional<fs::path> package;
    bool folder = false;
    for (const QString& each : chosen) {
        const QString file = QDir::cleanPath(each);
        const fs::path path = file.toStdString();
        if (std::optional<fs::path> outer = packageEnclosing(path)) return showPackageInFolder(*outer);
        if (isDocumentPackage(path))
            package = package.value_or(path);
        else if (QFileInfo(file).isDir())
            folder = true;
        files.append(file);
    }
    // A folder panel lists no package, and chooses none typed.
    if (package && kind_ == Kind::OpenFolder) return showPackageInFolder(*package);
    // Qt goes into a folder among them, and takes plain files.
    if (!package || folder) return QFileDialog::accept();
    choose(files);
}

void FilePanel::acceptSave(const QString& chosen) {
    const fs::path path = QDir::cleanPath(chosen).toStdString();
    // A folder typed or chosen is gone into by Qt, not saved to.
    if (!packageEnclosing(path) && !documentPackageKind(path) && QFileInfo(chosen).isDir())
        return QFileDialog::accept();
    std::string target = path.string();
    if (nameCheck_) {
        Result<std::string> checked = nameCheck_(target);
        if (!checked) return refuse(checked.error());
        target = checked.value();
    }
    if (Status folder = checkSaveFolder(target); !folder) return refuse(folder.error());
    const QString targetText = QString::fromStdString(target);
    if (isDocumentPackage(target)) {
        // Qt would go into it: asked about as the file it is.
        const QString question = QStringLiteral("\"%1\" already exists.\nDo you want to replace it?")
                                     .arg(QString::fromStdString(fs::path(target).filename().string()));
        if (testOption(QFileDialog::DontConfirmOverwrite) ||
            QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes)
            choose({targetText});
        return;
    }
    // Put in the name field, where Qt reads the choice and asks about the file that will be
    // written when it exists: bare when it lies in the folder shown, else whole.
    const QFileInfo file(targetText);
    QLineEdit* name = nameField();
    if (file.filePath() != chosen && name)
        name->setText(file.absolutePath() == directory().absolutePath() ? file.fileName()
                                                                        : file.absoluteFilePath());
    QFileDialog::accept();
}

void FilePanel::choose(const QStringList& files) {
    emit filesSelected(files);
    if (files.size() == 1) emit fileSelected(files.front());
    QDialog::accept();
}

void FilePanel::refuse(const std::string& reason) {
    delete refusal_.data();
    auto* alert = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(reason),
                                  QMessageBox::Ok, this);
    alert->setObjectName("filePanelRefusal");
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    refusal_ = alert;
    alert->open();
}

} // namespace vtl

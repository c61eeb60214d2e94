/*
 * Asks for a name in a dialog and reports the answer through finished_. accept() and reject() both
 * end in done(), which makes it the one place where the name is checked, the sheet ended and the
 * callback run. begin() opens the dialog and has to follow construction.
 */
#include "snippets/views/SnippetNamingSheet.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Sheet.h"
#include "snippets/CustomSnippetGeneration.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vtl {

namespace {

QString namingText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

} // namespace

SnippetNamingSheet::SnippetNamingSheet(std::function<void(std::optional<std::string>)> finished,
                                       QWidget* window)
    : QDialog(window)
    , finished_(std::move(finished)) {
    setObjectName("SnippetGeneration");
    setWindowTitle(namingText("_Snippet_Naming_Title"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(namingText("_Snippet_Naming_Message"), this));
    name_ = new QLineEdit(namingText(newSnippetNameKey), this);
    name_->setObjectName("snippetNameTextField");
    name_->setMinimumWidth(280);
    layout->addWidget(name_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("snippetPanelOKButton");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto enableOK = [this] { ok_->setEnabled(isAcceptableSnippetName(name_->text().toStdString())); };
    connect(name_, &QLineEdit::textChanged, this, enableOK);
    // The opening name was set before the connection, so the first check is made by hand.
    enableOK();
}

void SnippetNamingSheet::begin() {
    if (parentWidget())
        beginSheet(this, parentWidget());
    else
        show();
    // With the suggested name selected, the first key typed replaces it.
    name_->selectAll();
    name_->setFocus();
}

void SnippetNamingSheet::done(int result) {
    // Return on a name OK does not take is no answer.
    if (result == QDialog::Accepted && !ok_->isEnabled()) return;
    const std::optional<std::string> name =
        result == QDialog::Accepted ? std::optional<std::string>(name_->text().toStdString()) : std::nullopt;
    endSheet(this);
    QDialog::done(result);
    // Deletion on close waits for the event loop, so finished_ can still be read here. The
    // callback runs last and from a local, and no member is touched after it.
    if (auto finished = std::move(finished_)) finished(name);
}

} // namespace vtl

/*
 * Keeps one process-wide set of control factories and fills its empty slots with makers of plain
 * Qt widgets. Registering replaces the whole set, and reading it fills any gaps first, so callers
 * can use the factories without testing them. The plain number field and colour well fetch their
 * value through read, hand edits to commit, and show the stored value again through refresh.
 */
#include "snippets/views/SnippetSheetControls.h"

#include "platform/foundation/Log.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace vtl {

namespace {

SnippetSheetControls::NumberField plainNumberField(std::function<double()> read,
                                                   std::function<Status(double)> commit, int decimals,
                                                   QWidget* parent) {
    auto* field = new QLineEdit(parent);
    // The closure holds the bare widget pointer, so refresh must not be called once the field is
    // destroyed.
    auto refresh = [field, read, decimals] { field->setText(QString::number(read(), 'f', decimals)); };
    refresh();
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, commit, refresh] {
        bool number = false;
        const double value = field->text().toDouble(&number);
        // Text that is no number, or a value the inspector refuses, shows the kept value again.
        if (!number || !std::isfinite(value) || !commit(value)) refresh();
    });
    return {field, refresh};
}

SnippetSheetControls::ColorWell plainColorWell(std::function<std::optional<RGBAColor>()> read,
                                               std::function<Status(const RGBAColor&)> commit,
                                               QWidget* parent) {
    auto* well = new QPushButton(parent);
    well->setObjectName("snippetColorWell");
    well->setFixedSize(44, 22);
    auto refresh = [well, read] {
        // No colour is shown as a default RGBAColor. The int casts below cut fractions off: a
        // component of 0.5 becomes 127.
        const RGBAColor color = read().value_or(RGBAColor{});
        // With a border of its own the button is drawn flat in the colour: the style's bevel
        // would wash the colour out towards white. Named, so that the colour dialog opened from it
        // does not take on the well's look.
        well->setStyleSheet(QString("QPushButton#snippetColorWell { background-color: rgba(%1, %2, %3, %4); "
                                    "border: 1px solid #808080; }")
                                .arg(int(color.red * 255))
                                .arg(int(color.green * 255))
                                .arg(int(color.blue * 255))
                                .arg(int(color.alpha * 255)));
    };
    refresh();
    QObject::connect(well, &QPushButton::clicked, well, [well, read, commit, refresh] {
        const RGBAColor current = read().value_or(RGBAColor{});
        const QColor chosen =
            QColorDialog::getColor(QColor::fromRgbF(float(current.red), float(current.green),
                                                    float(current.blue), float(current.alpha)),
                                   well, QString(), QColorDialog::ShowAlphaChannel);
        // A cancelled dialog returns an invalid colour; nothing is committed then.
        if (!chosen.isValid()) return;
        if (Status committed =
                commit(RGBAColor::device(chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()));
            !committed)
            logMessage("Snippet colour: " + committed.error());
        // Also reached after a refused commit, so the well goes back to the colour that read
        // gives.
        refresh();
    });
    return {well, refresh};
}

// The text goes to changed as typed when editing finishes; nothing is parsed here.
QWidget* plainHotKeySetter(const std::string& keys, std::function<void(const std::string&)> changed,
                           QWidget* parent) {
    auto* field = new QLineEdit(QString::fromStdString(keys), parent);
    QObject::connect(field, &QLineEdit::editingFinished, field,
                     [field, changed] { changed(field->text().toStdString()); });
    return field;
}

// A function-local static is made on first use, so registering does not depend on the order in
// which other statics are set up.
SnippetSheetControls& registeredControls() {
    static SnippetSheetControls controls;
    return controls;
}

} // namespace

void setSnippetSheetControls(SnippetSheetControls controls) {
    SnippetSheetControls& registered = registeredControls();
    // Nothing of the earlier set survives: registering only a number field and later only a colour
    // well leaves the number field plain again.
    registered = std::move(controls);
    if (!registered.numberField) registered.numberField = plainNumberField;
    if (!registered.colorWell) registered.colorWell = plainColorWell;
    if (!registered.hotKeySetter) registered.hotKeySetter = plainHotKeySetter;
}

const SnippetSheetControls& snippetSheetControls() {
    SnippetSheetControls& registered = registeredControls();
    // The argument is passed by value, so the set is copied before it is moved back into the same
    // object.
    if (!registered.numberField || !registered.colorWell || !registered.hotKeySetter)
        setSnippetSheetControls(registered);
    return registered;
}

} // namespace vtl

/*
 * Builds the editing row that fits the dynamic type of one attribute inspector.
 * makeSnippetInspectorWidget() tries the types in turn and hands most of them to a helper that
 * makes the control and puts it in a labelled row. Values travel two ways: the control's signal or
 * commit function writes to the inspector, and the function given to setShownValueChanged() brings
 * the inspector's changes back to the control. The frame, point and hotkey rows register no such
 * function, as they only start a chooser or pass on new keys.
 */
#include "snippets/views/SnippetInspectorWidgets.h"

#include "model/CompositionBaseObject.h"
#include "model/ShownName.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PlainTextEntry.h"
#include "snippets/SnippetAttributeInspectorAngle.h"
#include "snippets/SnippetAttributeInspectorBackgroundColor.h"
#include "snippets/SnippetAttributeInspectorColor.h"
#include "snippets/SnippetAttributeInspectorFont.h"
#include "snippets/SnippetAttributeInspectorFrame.h"
#include "snippets/SnippetAttributeInspectorHotkey.h"
#include "snippets/SnippetAttributeInspectorNumber.h"
#include "snippets/SnippetAttributeInspectorPoint.h"
#include "snippets/SnippetAttributeInspectorText.h"
#include "snippets/SnippetAttributeInspectorTiming.h"
#include "snippets/SnippetAttributeInspectorTitle.h"
#include "snippets/SnippetAttributeInspectorTrack.h"
#include "snippets/SnippetShownValueInspector.h"
#include "snippets/views/SnippetSheetControls.h"

#include <QComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vtl {

namespace {

QString snippetText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// A labelled row: the label on the left, the control on the right.
QWidget* labelledRow(const QString& label, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    auto* title = new QLabel(label, row);
    // Labels narrower than 80 pixels still take that much, so the controls of different rows start
    // at the same x.
    title->setMinimumWidth(80);
    layout->addWidget(title);
    // Controls arrive here without a parent. The row adopts them, so deleting the row deletes its
    // control too.
    control->setParent(row);
    layout->addWidget(control, 1);
    return row;
}

QString fontDescription(const std::optional<ArchivedFont>& font) {
    // With no font the button stays blank; a font named Serif at 12 points reads "Serif 12".
    if (!font) return QString();
    return QString("%1 %2").arg(QString::fromStdString(font->name)).arg(font->pointSize);
}

QWidget* textWidget(SnippetAttributeInspectorText& text, QWidget* parent, QPlainTextEdit** field) {
    auto* edit = new PlainTextEntry;
    edit->setPlainText(QString::fromStdString(text.text()));
    edit->setObjectName("snippetTextField");
    // Tab moves on to the next control instead of typing a tab into the text.
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(64);
    // The reference capture binds to the inspector itself, not to this function's parameter, so it
    // stays good after the return. Naming edit as the context ends the connection with the field.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                     [edit, &text] { text.setText(edit->toPlainText().toStdString()); });
    text.setShownValueChanged([edit, &text] {
        const QString shown = QString::fromStdString(text.text());
        // Setting the text fires textChanged, which writes to the inspector again, and it also
        // moves the cursor to the start and drops the undo history. The comparison keeps text that
        // came from typing from being set a second time.
        if (edit->toPlainText() != shown) edit->setPlainText(shown);
    });
    if (field) *field = edit;
    return labelledRow(snippetText("_Snippet_Attribute_Text"), edit, parent);
}

QWidget* colorWidget(const QString& label, std::function<std::optional<RGBAColor>()> read,
                     std::function<Status(const RGBAColor&)> commit, SnippetShownValueInspector& inspector,
                     QWidget* parent) {
    SnippetSheetControls::ColorWell well =
        snippetSheetControls().colorWell(std::move(read), std::move(commit), nullptr);
    // The well reads its colour through the read function, so the inspector's change needs to
    // carry no value; it only has to call refresh. The number field below works the same way.
    inspector.setShownValueChanged(well.refresh);
    return labelledRow(label, well.widget, parent);
}

QWidget* numberWidget(const QString& label, std::function<double()> read,
                      std::function<Status(double)> commit, int decimals,
                      SnippetShownValueInspector& inspector, QWidget* parent) {
    SnippetSheetControls::NumberField field =
        snippetSheetControls().numberField(std::move(read), std::move(commit), decimals, nullptr);
    inspector.setShownValueChanged(field.refresh);
    return labelledRow(label, field.widget, parent);
}

QWidget* chooserWidget(const QString& label, std::function<void()> choose, QWidget* parent) {
    auto* button = new QPushButton(snippetText("_Snippet_Attribute_Choose"));
    // In a dialog a push button is otherwise auto-default, and Return could open the chooser
    // instead of reaching the dialog's default button.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [choose] { choose(); });
    return labelledRow(label, button, parent);
}

// The popup's rows and the choices list run in parallel: row i stands for (*choices)[i]. Both are
// filled once, when the widget is made, for the preview's time at that moment, or for time 0 if
// the context has no clock. Code that refills one has to refill the other.
QWidget* trackWidget(SnippetAttributeInspectorTrack& track, const SnippetInspectorWidgetContext& context,
                     QWidget* parent) {
    auto* popup = new QComboBox();
    auto fill = [popup, &track, context] {
        const QSignalBlocker quiet(popup);
        popup->clear();
        const ObjectList choices = track.trackChoices(context.currentTime ? context.currentTime() : 0);
        for (const auto& object : choices) {
            popup->addItem(QString::fromStdString(shownName(object->name())));
            // The row just added is the last one, at count() - 1. If no choice equals the
            // inspector's track, Qt leaves the first row current.
            if (object == track.track()) popup->setCurrentIndex(popup->count() - 1);
        }
        popup->setProperty("choices", QVariant::fromValue(static_cast<qulonglong>(choices.size())));
        return choices;
    };
    // Shared, because both functions below use the list long after this one has returned.
    auto choices = std::make_shared<ObjectList>(fill());
    // activated comes only from the user's choice, unlike currentIndexChanged, so selecting a row
    // from code is never handed back to the inspector as a new track.
    QObject::connect(popup, &QComboBox::activated, popup, [&track, choices](int index) {
        if (index >= 0 && std::size_t(index) < choices->size())
            track.trackChosen((*choices)[std::size_t(index)]);
    });
    track.setShownValueChanged([popup, &track, choices] {
        // A track that is not in the list leaves the selection as it was.
        for (std::size_t i = 0; i < choices->size(); ++i)
            if ((*choices)[i] == track.track()) {
                const QSignalBlocker quiet(popup);
                popup->setCurrentIndex(int(i));
            }
    });
    return labelledRow(snippetText("_Snippet_Attribute_Track"), popup, parent);
}

} // namespace

// The first cast that succeeds decides, so a type derived from another one tested here has to come
// before its base. textField is written for a text inspector only and is left untouched for the
// other kinds, so the caller should set it to null beforehand.
QWidget* makeSnippetInspectorWidget(SnippetAttributeInspector& inspector,
                                    const SnippetInspectorWidgetContext& context, QWidget* parent,
                                    QPlainTextEdit** textField) {
    QWidget* widget = nullptr;
    if (auto* title = dynamic_cast<SnippetAttributeInspectorTitle*>(&inspector)) {
        auto* label = new QLabel(QString::fromStdString(title->title()), parent);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setContentsMargins(8, 6, 8, 6);
        title->setShownValueChanged(
            [label, title] { label->setText(QString::fromStdString(title->title())); });
        widget = label;
    } else if (auto* text = dynamic_cast<SnippetAttributeInspectorText*>(&inspector)) {
        widget = textWidget(*text, parent, textField);
    } else if (auto* background = dynamic_cast<SnippetAttributeInspectorBackgroundColor*>(&inspector)) {
        widget = colorWidget(
            snippetText("_Snippet_Attribute_BackgroundColor"),
            [background] { return background->backgroundColor(); },
            [background](const RGBAColor& color) -> Status {
                background->setBackgroundColor(color);
                // The commit answers with a default Status whatever value was set. Of the kinds
                // here only the duration passes on the inspector's own answer.
                return {};
            },
            *background, parent);
    } else if (auto* color = dynamic_cast<SnippetAttributeInspectorColor*>(&inspector)) {
        widget = colorWidget(
            snippetText("_Snippet_Attribute_Color"), [color] { return color->color(); },
            [color](const RGBAColor& value) -> Status {
                color->setColor(value);
                return {};
            },
            *color, parent);
    } else if (auto* font = dynamic_cast<SnippetAttributeInspectorFont*>(&inspector)) {
        auto* button = new QPushButton(fontDescription(font->font()));
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button, [button, font] {
            const std::optional<ArchivedFont> current = font->font();
            QFont shown(current ? QString::fromStdString(current->name) : QString());
            // A size of zero or less is not valid for QFont, so the dialog then opens at the
            // default size.
            if (current && current->pointSize > 0) shown.setPointSizeF(current->pointSize);
            bool chosen = false;
            const QFont picked = QFontDialog::getFont(&chosen, shown, button);
            // getFont blocks until its dialog closes, and a cancelled dialog leaves the
            // inspector's font alone. The button's text is not set here; it follows through the
            // function registered below.
            if (chosen) font->setFont(ArchivedFont{picked.family().toStdString(), picked.pointSizeF()});
        });
        font->setShownValueChanged([button, font] { button->setText(fontDescription(font->font())); });
        widget = labelledRow(snippetText("_Snippet_Attribute_Font"), button, parent);
    } else if (auto* angle = dynamic_cast<SnippetAttributeInspectorAngle*>(&inspector)) {
        widget = numberWidget(
            snippetText("_Snippet_Attribute_Angle"), [angle] { return double(angle->rotation()); },
            [angle](double degrees) -> Status {
                // The inspector takes a float, so the double from the field loses precision here,
                // far below the one decimal the field is made with.
                angle->setRotation(float(degrees));
                return {};
            },
            1, *angle, parent);
    } else if (auto* timing = dynamic_cast<SnippetAttributeInspectorTiming*>(&inspector)) {
        widget = numberWidget(
            snippetText("_Snippet_Attribute_Duration"), [timing] { return timing->duration(); },
            [timing](double seconds) { return timing->setDuration(seconds); }, 2, *timing, parent);
    } else if (auto* number = dynamic_cast<SnippetAttributeInspectorNumber*>(&inspector)) {
        widget = numberWidget(
            snippetText("_Snippet_Attribute_Number"), [number] { return double(number->currentNumber()); },
            [number](double value) -> Status {
                // The field is made with no decimals, where the angle has one and the duration
                // two.
                number->setNumber(value);
                return {};
            },
            0, *number, parent);
    } else if (auto* frame = dynamic_cast<SnippetAttributeInspectorFrame*>(&inspector)) {
        widget = chooserWidget(
            snippetText("_Snippet_Attribute_Frame"), [frame] { frame->showFrameChooser(); }, parent);
    } else if (auto* point = dynamic_cast<SnippetAttributeInspectorPoint*>(&inspector)) {
        widget = chooserWidget(
            snippetText("_Snippet_Attribute_Point"), [point] { point->showPointChooser(); }, parent);
    } else if (auto* hotkey = dynamic_cast<SnippetAttributeInspectorHotkey*>(&inspector)) {
        // The setter is given the hotkey as it stands when the row is made; afterwards keys pass
        // only from the setter to the inspector.
        QWidget* setter = snippetSheetControls().hotKeySetter(
            hotkey->hotkeyString(), [hotkey](const std::string& keys) { hotkey->keyCodeStringChanged(keys); },
            nullptr);
        widget = labelledRow(snippetText("_Snippet_Attribute_Hotkey"), setter, parent);
    } else if (auto* track = dynamic_cast<SnippetAttributeInspectorTrack*>(&inspector)) {
        widget = trackWidget(*track, context, parent);
    } else {
        // An unlisted kind gets an empty widget, so the result is never null and the naming below
        // needs no check.
        widget = new QWidget(parent);
    }
    // The name goes on the outer widget, so a row can be found by its inspector's key while the
    // text field inside keeps its own name.
    widget->setObjectName(QString::fromStdString(inspector.serializationKey()));
    return widget;
}

} // namespace vtl

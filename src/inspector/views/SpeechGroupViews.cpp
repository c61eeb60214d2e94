/*
 * Builds the widgets of the language and speech groups and registers each builder under a name.
 * Values flow one way through refresh closures that read the controller's values() into the
 * widgets; user actions flow back through whileAlive handlers that call the controller, and the
 * language, voice and new-language handlers pass the result to showIfRefused. The builders that
 * need a particular controller cast to it first and return null on a mismatch. They end with a
 * refresh, which fills the widgets for the first time.
 */
#include "inspector/views/SpeechGroupViews.h"

#include "inspector/LanguageMenuItem.h"
#include "inspector/LanguagePropertyController.h"
#include "inspector/NewSpeechTextController.h"
#include "inspector/SpeechRoleController.h"
#include "inspector/SpeechTextPropertyController.h"
#include "inspector/views/GroupViewSupport.h"
#include "inspector/views/InspectorContentViewRegistry.h"
#include "inspector/views/InspectorTextEdit.h"
#include "inspector/views/TypingAfterCommit.h"
#include "platform/foundation/Localization.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>

namespace vtl {

namespace {

using detail::localizedText;
using detail::qtText;
using detail::whileAlive;

// The function-local static is created on first use and returned by reference, which is how
// setSpeechPreviewBeeper() replaces it in place.
std::function<void()>& previewBeeper() {
    static std::function<void()> beeper = [] { QApplication::beep(); };
    return beeper;
}

// Long names (voices, languages) must not push a pop-up wider than the pane, over its label.
QComboBox* makeNarrowComboBox(const char* name) {
    auto* box = new QComboBox();
    box->setObjectName(name);
    // With this policy the width hint comes from the minimum contents length, here ten characters,
    // and not from the longest item.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(10);
    return box;
}

// A combo box over a list of language choices; the item data is the language's code.
void fillLanguages(QComboBox& box, const std::vector<LanguageMenuItem>& choices,
                   std::optional<std::size_t> selected) {
    // Clearing and adding items moves the current index; the blocker keeps those interim changes
    // from reaching listeners.
    const QSignalBlocker block(&box);
    box.clear();
    for (const LanguageMenuItem& choice : choices)
        box.addItem(qtText(choice.title), choice.languageScript);
    // An index of -1 leaves the pop-up with no choice shown.
    box.setCurrentIndex(selected ? int(*selected) : -1);
}

// Offers the languages of one object. The chosen row is turned into a language code through the
// item data, while the refresh goes the other way and uses the controller's selected index
// directly as a row. Rows must therefore stay in the order of values().languages.
InspectorContentView* makeLanguageView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<LanguagePropertyController*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    auto* chooser = makeNarrowComboBox("languageChooserButton");
    // Qt emits activated only for a choice made by the user, so setting the index during a refresh
    // does not call setLanguage again. The QPointer covers the case where the content is deleted
    // during that call.
    QObject::connect(
        chooser, &QComboBox::activated, chooser,
        whileAlive(*group, [chooser, shown = QPointer(content)](LanguagePropertyController& g, int row) {
            InspectorContentView::showIfRefused(shown, g.setLanguage(chooser->itemData(row).toInt()));
        }));
    content->addWidget(localizedText("SpeechGroup_Language"), chooser, [group, chooser] {
        // The list never changes: only the choice is shown again.
        if (chooser->count() == 0) fillLanguages(*chooser, group->values().languages, {});
        // Showing the stored choice is not an edit, so the box stays silent while its index is
        // set.
        const QSignalBlocker block(chooser);
        chooser->setCurrentIndex(group->values().selected ? int(*group->values().selected) : -1);
        chooser->setEnabled(group->values().enabled);
    });
    content->refresh();
    return content;
}

// Offers languages that can be added. Unlike the object's language chooser, it holds no lasting
// selection: a choice is an action that calls addLanguage with the row's code.
InspectorContentView* makeNewLanguageView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<NewSpeechTextController*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    auto* chooser = makeNarrowComboBox("newLanguageChooserButton");
    QObject::connect(
        chooser, &QComboBox::activated, chooser,
        whileAlive(*group, [chooser, shown = QPointer(content)](NewSpeechTextController& g, int row) {
            // The pane rebuilds while the language is added: only the guarded view after.
            InspectorContentView::showIfRefused(shown, g.addLanguage(chooser->itemData(row).toInt()));
        }));
    content->addWidget(QString(), chooser, [group, chooser] {
        // The items are filled in again on each refresh and the pop-up goes back to row 0, so the
        // language just picked does not remain as the selection. With no items, Qt keeps the index
        // at -1.
        fillLanguages(*chooser, group->values().items, 0);
        chooser->setEnabled(group->values().enabled);
    });
    content->refresh();
    return content;
}

// Shows the speaker role as a choice over the titles from roleTitles(). The role travels as a
// plain int both ways, read from values().role and handed to speechRoleChanged().
InspectorContentView* makeRoleView(InspectorGroupViewController& controller, QWidget* parent) {
    auto* group = dynamic_cast<SpeechRoleController*>(&controller);
    if (!group) return nullptr;
    InspectorContentView* content = detail::makeGroupContent(*group, parent);
    QStringList titles;
    for (const std::string& title : SpeechRoleController::roleTitles())
        titles << qtText(title);
    content->addChoice(
        localizedText("SpeechGroup_Role"), titles, [group] { return group->values().role; },
        whileAlive(*group, [](SpeechRoleController& g, int role) { return g.speechRoleChanged(role); }),
        [group] { return group->values().enabled; });
    content->refresh();
    return content;
}

// Supplies the two naming functions the speech controller needs, one for language codes and one
// for region codes, so that Qt's locale tables are used only on the view side. For example, "fr"
// becomes "French" and "DE" becomes "Germany".
LocaleNamer qtLocaleNamer() {
    return {[](const std::string& language) {
                const QLocale locale(qtText(language));
                // An unknown code shows as itself rather than as the C locale's language.
                if (locale.language() == QLocale::C) return language;
                return QLocale::languageToString(locale.language()).toStdString();
            },
            [](const std::string& region) {
                const QLocale::Territory territory = QLocale::codeToTerritory(qtText(region));
                // A region code Qt does not recognise is returned unchanged, as with languages.
                if (territory == QLocale::AnyTerritory) return region;
                return QLocale::territoryToString(territory).toStdString();
            }};
}

// The voices pop-up: locale headers (disabled, bold), voices indented under them; an item's data
// is its index in the group's menu.
void fillVoices(QComboBox& box, const SpeechTextPropertyController::Values& values) {
    // Rebuilding shifts the current index several times; none of these shifts should be signalled.
    const QSignalBlocker block(&box);
    box.clear();
    // A combo box has a QStandardItemModel by default. Should the cast fail, headers are still
    // added but remain enabled and in the normal font.
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    for (std::size_t i = 0; i < values.voiceMenu.size(); ++i) {
        const VoiceMenuItem& item = values.voiceMenu[i];
        if (item.kind == VoiceMenuItem::Kind::Separator) {
            // A separator takes up a row but carries no menu index, so lookups by data pass over
            // it.
            box.insertSeparator(box.count());
            continue;
        }
        // Each indentation level adds three spaces, so level 2 starts the title after six. The
        // index is stored as qulonglong, the same type that the findData calls search for and the
        // voice handler reads back.
        box.addItem(QString(item.indentation * 3, ' ') + qtText(item.title), qulonglong(i));
        if (item.kind == VoiceMenuItem::Kind::Header && model) {
            // The item just added is the last row, hence count() - 1. Disabling it keeps the user
            // from choosing a locale header as a voice.
            QStandardItem* header = model->item(box.count() - 1);
            header->setEnabled(false);
            QFont bold = box.font();
            bold.setBold(true);
            header->setFont(bold);
        }
    }
    // findData gives -1 when the selected index has no item, which shows an empty pop-up, just as
    // when no voice is selected.
    box.setCurrentIndex(values.selectedVoice ? box.findData(qulonglong(*values.selectedVoice)) : -1);
}

// Assembles the text entry, voices pop-up, warning and preview buttons for one language's speech.
// The pop-up and the buttons both read the entry's typed text when used, so the entry has to be
// created before them and live as long as they do.
InspectorContentView* makeSpeechTextView(InspectorGroupViewController& controller, QWidget* parent) {
    using Group = SpeechTextPropertyController;
    auto* group = dynamic_cast<Group*>(&controller);
    if (!group) return nullptr;
    // The namer is set before the refresh closures first read the group's values.
    group->setLocaleNamer(qtLocaleNamer());
    InspectorContentView* content = detail::makeGroupContent(*group, parent);

    // The first function supplies the text to show and the second receives an edit; setString
    // reports whether it was taken.
    auto* textView = new InspectorTextEdit(
        [group] { return group->values().text; },
        whileAlive(*group, [](Group& g, const std::string& text) { return g.setString(text); }));
    textView->setObjectName("textView");
    textView->setFixedHeight(72);
    content->addFullWidthWidget(textView, [group, textView] {
        textView->refresh();
        textView->setEnabled(group->values().enabled);
    });
    // Lets the content commit what is in the entry, passing the caller's wish for the typing
    // afterwards through unchanged.
    content->addCommitter([textView](TypingAfterCommit after) { textView->commitEditing(after); });
    content->setFocusTarget(textView);

    auto* voices = makeNarrowComboBox("voicesPopUpButton");
    // The voice and the entry's typed text go to the controller in one call. The item data gives
    // the menu index, so the row number itself is not relied on.
    QObject::connect(voices, &QComboBox::activated, voices,
                     whileAlive(*group, [voices, textView, shown = QPointer(content)](Group& g, int row) {
                         InspectorContentView::showIfRefused(
                             shown, g.voiceChosen(std::size_t(voices->itemData(row).toULongLong()),
                                                  textView->typedText()));
                     }));
    // This empty menu is copied into the mutable closure below, and that copy persists between
    // refreshes as the record of what the pop-up shows. The local variable is gone once the
    // builder returns.
    std::vector<VoiceMenuItem> shownMenu;
    content->addWidget(localizedText("SpeechGroup_Voice"), voices, [group, voices, shownMenu]() mutable {
        // The menu is rebuilt only when it changed; the choice is shown every time.
        if (group->values().voiceMenu != shownMenu || voices->count() == 0) {
            shownMenu = group->values().voiceMenu;
            fillVoices(*voices, group->values());
        }
        const QSignalBlocker block(voices);
        // The lookup is by menu index, so it also works when the list was left as it was and only
        // the selection moved.
        voices->setCurrentIndex(group->values().selectedVoice
                                    ? voices->findData(qulonglong(*group->values().selectedVoice))
                                    : -1);
        voices->setEnabled(group->values().enabled);
    });

    auto* warning = new QLabel(localizedText("SpeechGroup_VoiceWarning"));
    warning->setObjectName("voiceWarningView");
    warning->setWordWrap(true);
    content->addFullWidthWidget(warning, [group, warning] {
        // Both conditions must hold: a disabled group hides the warning even if warningShown is
        // set.
        warning->setVisible(group->values().enabled && group->values().warningShown);
    });

    // The two segments of the preview control.
    auto* segments = new QWidget();
    segments->setObjectName("playControl");
    auto* line = new QHBoxLayout(segments);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // The array position is cast to PreviewSegment in the click handler, so position 0 must be
    // Voice and position 1 Text. The object names and the titles below assume the same order.
    QPushButton* buttons[2] = {new QPushButton(segments), new QPushButton(segments)};
    buttons[0]->setObjectName("previewVoiceSegment");
    buttons[1]->setObjectName("previewTextSegment");
    for (int segment = 0; segment < 2; ++segment) {
        line->addWidget(buttons[segment]);
        QObject::connect(buttons[segment], &QPushButton::clicked, buttons[segment],
                         whileAlive(*group, [segment, textView](Group& g, bool) {
                             const auto outcome =
                                 g.playPreview(Group::PreviewSegment(segment), textView->typedText());
                             // Only the Beep outcome makes a sound here. The beeper is fetched at
                             // the click, so one installed after the view was built is used too.
                             if (outcome == Group::PreviewOutcome::Beep && previewBeeper()) previewBeeper()();
                         }));
    }
    // At most one segment offers to stop. If previewing is Voice, the first button shows the stop
    // title and the second its usual one; if previewing is empty, it equals neither and both show
    // their preview titles.
    content->addFullWidthWidget(segments, [group, buttons0 = buttons[0], buttons1 = buttons[1]] {
        const std::optional<Group::PreviewSegment> running = group->values().previewing;
        buttons0->setText(running == Group::PreviewSegment::Voice
                              ? localizedText("SpeechGroup_StopPreview")
                              : localizedText("SpeechGroup_PreviewVoice"));
        buttons1->setText(running == Group::PreviewSegment::Text ? localizedText("SpeechGroup_StopPreview")
                                                                 : localizedText("SpeechGroup_PreviewText"));
        buttons0->setEnabled(group->values().enabled);
        buttons1->setEnabled(group->values().enabled);
    });
    content->refresh();
    return content;
}

// Accepts any group controller, since it shows a fixed message and reads no values. For the same
// reason it has no refresh closure and no cast that could return null.
InspectorContentView* makeNewLanguageHelpView(InspectorGroupViewController& controller, QWidget* parent) {
    InspectorContentView* content = detail::makeGroupContent(controller, parent);
    content->setMessage(localizedText("SpeechGroup_NewLanguageHelp"));
    content->setMinimumHeight(80);
    return content;
}

} // namespace

void setSpeechPreviewBeeper(std::function<void()> beeper) {
    // The stored function is replaced as a whole; a null argument puts the default beep back, so
    // the stored beeper stays callable.
    previewBeeper() = beeper ? std::move(beeper) : [] { QApplication::beep(); };
}

// The strings are the keys the builders are registered under, so a changed key no longer leads to
// its builder.
void registerSpeechContentViews(InspectorContentViewRegistry& registry) {
    registry.registerView("LanguageProperty.nib", makeLanguageView);
    registry.registerView("NewSpeechText.nib", makeNewLanguageView);
    registry.registerView("SpeechObjectRole.nib", makeRoleView);
    registry.registerView("SpeechText.nib", makeSpeechTextView);
    registry.registerView("NewLanguageHelp.nib", makeNewLanguageHelpView);
}

} // namespace vtl

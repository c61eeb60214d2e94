/*
 * Holds the catalog of snippets in memory and keeps the user's part of it on disk. Construction
 * fills the fixed sections from a table and then loads the archive into the custom section. A
 * change to the custom items is made on a copy of the list, written to the archive, and taken into
 * the catalog only when the write succeeded; observers are told at that last step. A new snippet's
 * data file is written ahead of its archive entry, and a removed one's is deleted after it.
 */
#include "snippets/SnippetManager.h"

#include "model/CompositionBaseObject.h"
#include "platform/foundation/KeyedArchiveRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetFiles.h"
#include "snippets/SnippetIdentifier.h"
#include "snippets/SnippetItem.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vtl {

namespace {

// The localized names of the built-in snippets, keyed by their English names.
constexpr const char* builtInSnippetNamesTable = "SnippetNames";

// The pointers refer to string literals, so the table can be constexpr and its rows are never
// freed.
struct BuiltInSnippet {
    const char* section;
    const char* identifier;
    const char* name;
};

// The array size must follow the number of rows: with fewer rows than the size the remaining
// entries would hold null pointers. Each section must be one the constructor creates, because the
// lookup result is used there without a null check. Row order is the order within a section.
constexpr std::array<BuiltInSnippet, 42> builtInSnippetTable{{
    {snippetSectionHighlight, "arrow_0", "Arrow Dark"},
    {snippetSectionHighlight, "arrow_1", "Arrow Light"},
    {snippetSectionHighlight, "arrowText_0", "Arrow With Text"},
    {snippetSectionHighlight, "bubbles_0", "Bubbles Dark"},
    {snippetSectionHighlight, "focus_0_1", "Darken Focus Round"},
    {snippetSectionHighlight, "focus_0_3", "Darken Focus Rect"},
    {snippetSectionHighlight, "focusRect_2", "Focus Rect"},
    {snippetSectionHighlight, "zoomFocusRect_2", "Zoom Focus Rect"},
    {snippetSectionHighlight, "rotatingDashedCircle_0", "Rotating Dashed Circle"},
    {snippetSectionHighlight, "zoom_", "Zoom"},
    {snippetSectionIntro, "opening_0", "Opening Title Dark"},
    {snippetSectionOutro, "credits_0", "Credits Dark"},
    {snippetSectionOutro, "credits_1", "Credits Light"},
    {snippetSectionOutro, "ticker_0", "Ticker Text Dark"},
    {snippetSectionOutro, "ticker_1", "Ticker Text Light"},
    {snippetSectionOutro, "doubleticker_0", "Fancy Double Ticker Dark"},
    {snippetSectionText, "text_0", "Text Dark"},
    {snippetSectionText, "text_1", "Text Light"},
    {snippetSectionText, "pixellatedtext_0", "Pixellated Text Dark"},
    {snippetSectionText, "pixellatedtext_1", "Pixellated Text Light"},
    {snippetSectionText, "flyingtext_1", "Flying Text Dark"},
    {snippetSectionText, "flyingtext_0", "Flying Text Light"},
    {snippetSectionText, "fancyflyingtext_0", "Fancy Flying Text Light"},
    {snippetSectionText, "fancyflyingtext_1", "Fancy Flying Text Dark"},
    {snippetSectionText, "beammeuptext_0", "Beam Me Up Text Light"},
    {snippetSectionText, "blurredflyingtext_0", "Blurred Flying Text Light"},
    {snippetSectionText, "blurredflyingtext_1", "Blurred Flying Text Dark"},
    {snippetSectionText, "bouncingtext_0", "Bouncing Text Light"},
    {snippetSectionText, "bouncingtext_1", "Bouncing Text Dark"},
    {snippetSectionText, "fasttext_0", "Fast Text Light"},
    {snippetSectionText, "fasttext_1", "Fast Text Dark"},
    {snippetSectionText, "rotatingtext_0", "Rotating Text Light"},
    {snippetSectionText, "rotatingtext_1", "Rotating Text Dark"},
    {snippetSectionText, "doubletext_0", "Double Text Light"},
    {snippetSectionText, "doubletext_1", "Double Text Dark"},
    {snippetSectionText, "textSubtext_0_0", "Text & Subtext"},
    {snippetSectionText, "textSubtext_0_1", "Animated Text & Subtext"},
    {snippetSectionText, "typingCursor_1", "Typing Cursor"},
    {snippetSectionText, "comet_1", "Comet"},
    {snippetSectionText, "mirror_1", "Mirror"},
    {snippetSectionOther, "hotkey_1", "Hot Key"},
    {snippetSectionOther, "hotkeySubtext_1", "Hot Key with Subtext"},
}};

// The archive holds only snippet items: a registry of that one class keeps any other class
// named in a damaged or hostile file from being made.
const ArchiveClassRegistry& snippetArchiveRegistry() {
    static ArchiveClassRegistry registry;
    // The static initializer runs the registration once, on the first call; later calls return the
    // filled registry.
    static const bool registered = (registerSnippetClasses(registry), true);
    (void)registered;
    return registry;
}

} // namespace

std::filesystem::path SnippetManager::defaultSupportFolder() {
    std::filesystem::path base;
    // Only an absolute path counts: XDG_DATA_HOME=data is passed over and HOME is used instead.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else {
        // An unset or empty HOME gives /tmp/.local/share as the base.
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    return base / "com.morlunesoftware.vistrel3";
}

SnippetManager::SnippetManager(std::filesystem::path supportFolder, std::shared_ptr<SnippetFiles> files)
    : supportFolder_(std::move(supportFolder))
    , files_(files ? std::move(files) : SnippetFiles::standard()) {
    // The order matters: Custom must stay last, since the lines below take the last section as the
    // custom one and list all the others.
    for (const char* id : {snippetSectionHighlight, snippetSectionIntro, snippetSectionOutro,
                           snippetSectionText, snippetSectionOther, snippetSectionCustom}) {
        auto section = std::make_shared<SnippetSection>();
        section->sectionID = id;
        allSections_.push_back(section);
    }
    custom_ = allSections_.back();
    // Both lists share the same section objects, so the built-in items added below through
    // allSections_ show up in the listed sections as well.
    listedSections_.assign(allSections_.begin(), allSections_.end() - 1);
    for (const BuiltInSnippet& builtIn : builtInSnippetTable) {
        // Only built-in names are keys of the names table; the user's own are shown as typed.
        auto item = std::make_shared<SnippetItem>(localizedString(builtIn.name, builtInSnippetNamesTable),
                                                  builtIn.identifier, PlistBytes{});
        item->setIsProtected(true);
        snippetsDictionaryForSectionWithID(builtIn.section)->snippets.push_back(std::move(item));
    }
    // Must come last: loading needs custom_ and listedSections_ to be set.
    loadArchive();
}

SnippetManager::~SnippetManager() = default;

std::shared_ptr<SnippetSection>
SnippetManager::snippetsDictionaryForSectionWithID(std::string_view sectionID) const {
    // Searches allSections_ rather than the listed ones, so Custom is found even while it is empty
    // and unlisted.
    for (const auto& section : allSections_)
        if (section->sectionID == sectionID) return section;
    return nullptr;
}

// Returns the first match in section order. Custom is searched last, so a built-in item comes
// before a custom one with the same identifier.
std::shared_ptr<SnippetItem> SnippetManager::itemWithIdentifier(std::string_view identifier) const {
    for (const auto& section : allSections_)
        for (const auto& item : section->snippets)
            if (item->identifier() == identifier) return item;
    return nullptr;
}

std::any SnippetManager::valueForKey(const std::string& key) const {
    // The value holds a copy of the listed vector, with shared pointers to the live sections; a
    // caller must cast it to that exact vector type.
    if (key == "snippets") return listedSections_;
    return ObservableObject::valueForKey(key);
}

Result<std::vector<std::shared_ptr<SnippetItem>>>
SnippetManager::readArchive(std::span<const std::uint8_t> bytes) {
    KeyedUnarchiver coder(snippetArchiveRegistry());
    if (Status opened = coder.open(bytes); !opened) return opened.asFailure();
    if (!coder.containsValueForKey(KeyedArchiver::rootKey)) return fail("The snippet archive has no root.");
    auto stored = coder.decodeArrayOfObjects<SnippetItem>(KeyedArchiver::rootKey);
    // Decoding errors surface here, so the status is checked before any of the decoded items is
    // used.
    if (Status decoded = coder.finishDecoding(); !decoded) return decoded.asFailure();
    std::vector<std::shared_ptr<SnippetItem>> items;
    for (auto& item : stored) {
        // The identifier becomes the name of the data file under the data folder, so an item with
        // an unfit one is dropped while the rest of the archive still loads.
        if (!isSafeSnippetIdentifier(item->identifier())) {
            logMessage("Snippet \"" + item->name() + "\" is left out: its identifier cannot name a file.");
            continue;
        }
        // Built-ins are never stored; a stored item is the user's own whatever the file says.
        item->setIsProtected(false);
        items.push_back(std::move(item));
    }
    return items;
}

// Called from the constructor. It changes nothing on disk, even when the archive cannot be read.
void SnippetManager::loadArchive() {
    const std::filesystem::path path = snippetsPlistPath();
    // No archive is the normal state before the first custom snippet: the custom section stays
    // empty and no message is logged.
    if (!files_->exists(path)) return;
    Result<PlistBytes> bytes = files_->read(path);
    // A failed read and a failed decode end in the same result, so both take the path below that
    // keeps the old file.
    Result<std::vector<std::shared_ptr<SnippetItem>>> items =
        bytes ? readArchive(bytes.value())
              : Result<std::vector<std::shared_ptr<SnippetItem>>>(bytes.asFailure());
    if (!items) {
        logMessage("The custom snippets cannot be read (" + items.error() + "); the file is kept as " +
                   unreadableArchiveFileName + " when the snippets are next written.");
        // Only remembered here; the next writeArchive does the renaming.
        archiveNeedsMovingAside_ = true;
        return;
    }
    replaceCustomItems(std::move(items).value());
}

// Swaps in the whole custom list and keeps the listing in step with it, all between the two change
// notices, so that observers notified afterwards see items and sections that agree.
void SnippetManager::replaceCustomItems(std::vector<std::shared_ptr<SnippetItem>> items) {
    willChangeValueForKey("snippets");
    custom_->snippets = std::move(items);
    const bool listed =
        std::find(listedSections_.begin(), listedSections_.end(), custom_) != listedSections_.end();
    if (!custom_->snippets.empty() && !listed) listedSections_.push_back(custom_);
    // Taking off the last entry is right because Custom is only ever appended behind the five
    // fixed sections.
    if (custom_->snippets.empty() && listed) listedSections_.pop_back();
    didChangeValueForKey("snippets");
}

// Encodes everything before it touches the disk, so a failed encoding leaves the folder as it was.
// The items come as a parameter because callers pass a list that the catalog has not taken over
// yet.
Status SnippetManager::writeArchive(const std::vector<std::shared_ptr<SnippetItem>>& items) {
    KeyedArchiver coder(snippetArchiveRegistry());
    coder.encodeObject(KeyedArchiver::rootKey, ArchivedValue::array(items));
    Result<PlistBytes> bytes = coder.finishEncoding();
    if (!bytes) return bytes.asFailure();
    if (Status folder = files_->createFolder(supportFolder_); !folder) return folder;
    const std::filesystem::path path = snippetsPlistPath();
    // The file is looked for again because it may have gone since it was found unreadable; then
    // there is nothing to keep.
    if (archiveNeedsMovingAside_ && files_->exists(path)) {
        if (Status moved = files_->rename(path, supportFolder_ / unreadableArchiveFileName); !moved)
            return fail("The unreadable snippet archive cannot be kept aside: " + moved.error());
    }
    // Reached only when the old file was moved or none needed moving, so a failed rename is tried
    // again at the next write. Left set, the flag would make a later write move a good archive
    // over the kept one.
    archiveNeedsMovingAside_ = false;
    return files_->writeAtomically(path, bytes.value());
}

Status SnippetManager::addSnippet(const std::shared_ptr<SnippetItem>& item) {
    if (!item) return fail("There is no snippet to add.");
    if (!isSafeSnippetIdentifier(item->identifier()))
        return fail("The snippet identifier \"" + item->identifier() + "\" cannot name a file.");
    // The search covers the built-in items too, so a custom snippet cannot take an identifier such
    // as "zoom_".
    if (itemWithIdentifier(item->identifier())) return fail("A snippet with that identifier exists already.");
    item->setIsProtected(false);
    // Works on a copy: if the write fails, the catalog still matches the archive and observers
    // hear nothing.
    std::vector<std::shared_ptr<SnippetItem>> items = custom_->snippets;
    items.push_back(item);
    if (Status written = writeArchive(items); !written) return written;
    replaceCustomItems(std::move(items));
    return {};
}

Status SnippetManager::removeSnippet(const std::shared_ptr<SnippetItem>& item) {
    auto& current = custom_->snippets;
    // Compares pointers, not identifiers: an equal item that is another object is refused, and so
    // is a built-in one, as only the custom list is searched.
    auto found = std::find(current.begin(), current.end(), item);
    if (found == current.end()) return fail("The snippet is not one of the custom snippets.");
    std::vector<std::shared_ptr<SnippetItem>> items = current;
    // The iterator found belongs to the current list, so its offset is carried over to the copy.
    items.erase(items.begin() + (found - current.begin()));
    // Until this write succeeds neither the catalog nor the data file is touched, so a failure
    // leaves the snippet whole.
    if (Status written = writeArchive(items); !written) return written;
    replaceCustomItems(std::move(items));
    if (Status removed = files_->remove(snippetsDataPath() / item->identifier()); !removed)
        logMessage(removed.error());
    return {};
}

// Sends no change notice for "snippets", since the list itself stays the same.
Status SnippetManager::synchronizeSnippets() {
    return writeArchive(custom_->snippets);
}

Result<std::shared_ptr<SnippetItem>>
SnippetManager::generateSnippetWithName(const std::string& name, const PlistBytes& data,
                                        PlistBytes previewPng,
                                        const std::function<Status(SnippetItem& item)>& prepare) {
    // The identifier is fixed before prepare runs, so prepare can name the media copies after it.
    auto item = std::make_shared<SnippetItem>(name, makeGloballyUniqueString(), std::move(previewPng));
    if (!isSafeSnippetIdentifier(item->identifier()))
        return fail("The new snippet identifier cannot name a file.");
    if (prepare) {
        if (Status prepared = prepare(*item); !prepared) return prepared.asFailure();
    }
    return addGeneratedSnippet(std::move(item), data);
}

Result<std::shared_ptr<SnippetItem>> SnippetManager::addGeneratedSnippet(std::shared_ptr<SnippetItem> item,
                                                                         const PlistBytes& data) {
    // Checked here as well because callers may bring their own item, and the identifier is about
    // to be joined to a path.
    if (!item || !isSafeSnippetIdentifier(item->identifier()))
        return fail("The new snippet identifier cannot name a file.");
    if (Status folder = files_->createFolder(supportFolder_); !folder) return folder.asFailure();
    if (Status folder = files_->createFolder(snippetsDataPath()); !folder) return folder.asFailure();
    const std::filesystem::path dataPath = snippetsDataPath() / item->identifier();
    // A file already there is only logged; the write below replaces it.
    if (files_->exists(dataPath))
        logMessage("Snippet with Name " + item->name() + " and ID " + item->identifier() +
                   " did previously exist at path " + dataPath.string());
    if (Status written = files_->writeAtomically(dataPath, data); !written) return written.asFailure();
    // The data file exists by now, so the archive does not name a snippet whose data was never
    // written. A refusal, such as a duplicate identifier, takes the file away again and returns
    // the first error, not that of the removal.
    if (Status added = addSnippet(item); !added) {
        if (Status removed = files_->remove(dataPath); !removed) logMessage(removed.error());
        return added.asFailure();
    }
    return item;
}

std::optional<PlistBytes> SnippetManager::dataForSnippetID(const std::string& identifier) const {
    const std::filesystem::path path = snippetsDataPath() / identifier;
    // The identifier is tested first, so an unfit one never reaches the file system; the path
    // built above then serves only the log line.
    if (!isSafeSnippetIdentifier(identifier) || !files_->exists(path)) {
        logMessage("Snippet with ID " + identifier + " does not exist at path " + path.string());
        return std::nullopt;
    }
    Result<PlistBytes> bytes = files_->read(path);
    if (!bytes) {
        logMessage(bytes.error());
        return std::nullopt;
    }
    return std::move(bytes).value();
}

} // namespace vtl

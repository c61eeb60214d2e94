#pragma once
// The snippet catalog: the 42 built-in snippets in five sections and the user's custom snippets in
// a sixth, listed only while it has any. Custom snippets are kept in the support folder: the
// "Snippets" keyed archive (the custom items, in order), one data file per snippet in
// "SnippetData" and media copies in "SnippetMedia". Every write replaces its file atomically, and
// an operation whose write fails leaves the catalog and its files as they were. Observers watch
// the key "snippets". One instance, owned by the application (tests give it a folder of their
// own); main thread only.

#include "platform/foundation/ObservableObject.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class SnippetFiles;
class SnippetItem;

inline constexpr const char* snippetSectionHighlight = "_Snippets_Highlight";
inline constexpr const char* snippetSectionIntro = "_Snippets_Intro";
inline constexpr const char* snippetSectionOutro = "_Snippets_Outro";
inline constexpr const char* snippetSectionText = "_Snippets_Text";
inline constexpr const char* snippetSectionOther = "_Snippets_Other";
inline constexpr const char* snippetSectionCustom = "_Snippets_Custom";

// One section of the catalog; the titles come from the "SnippetSectionNames" table.
struct SnippetSection {
    std::string sectionID;
    std::vector<std::shared_ptr<SnippetItem>> snippets;
};

class SnippetManager : public ObservableObject {
public:
    static constexpr const char* archiveFileName = "Snippets";
    static constexpr const char* unreadableArchiveFileName = "Snippets.unreadable";
    static constexpr const char* dataFolderName = "SnippetData";
    static constexpr const char* mediaFolderName = "SnippetMedia";

    // $XDG_DATA_HOME/com.morlunesoftware.vistrel3, else ~/.local/share/com.morlunesoftware.vistrel3.
    static std::filesystem::path defaultSupportFolder();

    // Reads the custom snippets from the folder without writing anything. An unreadable archive
    // means no custom snippets; it is moved aside before the first write replaces it. Stored items
    // whose identifiers cannot name a file are left out with a log line.
    explicit SnippetManager(std::filesystem::path supportFolder, std::shared_ptr<SnippetFiles> files = {});
    ~SnippetManager() override;
    SnippetManager(const SnippetManager&) = delete;
    SnippetManager& operator=(const SnippetManager&) = delete;

    // Highlight, Intro, Outro, Text, Other, and Custom last while it has items.
    const std::vector<std::shared_ptr<SnippetSection>>& snippets() const { return listedSections_; }
    // Any of the six sections (Custom even when empty); null for another identifier.
    std::shared_ptr<SnippetSection> snippetsDictionaryForSectionWithID(std::string_view sectionID) const;
    const std::vector<std::shared_ptr<SnippetItem>>& customSnippets() const { return custom_->snippets; }
    // The built-in or custom item with that identifier.
    std::shared_ptr<SnippetItem> itemWithIdentifier(std::string_view identifier) const;

    // Appends a custom item and rewrites the archive; refuses an identifier that cannot name a file.
    Status addSnippet(const std::shared_ptr<SnippetItem>& item);
    // Removes a custom item, rewrites the archive, then deletes its data file (a failure to delete
    // is logged; the item is gone either way).
    Status removeSnippet(const std::shared_ptr<SnippetItem>& item);
    // Rewrites the archive from the custom items (after a rename or a new media mapping).
    Status synchronizeSnippets();
    // A new custom item with a new unique identifier: its data file is written first, then the
    // archive; if the archive cannot be written the data file goes again. `prepare`, when given,
    // completes the item before anything is written (the media copies and their mapping); when it
    // fails nothing is written.
    Result<std::shared_ptr<SnippetItem>>
    generateSnippetWithName(const std::string& name, const PlistBytes& data, PlistBytes previewPng,
                            const std::function<Status(SnippetItem& item)>& prepare = {});
    // The same for an item made and completed by the caller: its data file, then the archive.
    Result<std::shared_ptr<SnippetItem>> addGeneratedSnippet(std::shared_ptr<SnippetItem> item,
                                                             const PlistBytes& data);
    // The contents of the snippet's data file; none (with a log line) when missing or unreadable.
    std::optional<PlistBytes> dataForSnippetID(const std::string& identifier) const;

    const std::filesystem::path& supportFolder() const { return supportFolder_; }
    std::filesystem::path snippetsPlistPath() const { return supportFolder_ / archiveFileName; }
    std::filesystem::path snippetsDataPath() const { return supportFolder_ / dataFolderName; }
    std::filesystem::path snippetsMediaPath() const { return supportFolder_ / mediaFolderName; }

    std::any valueForKey(const std::string& key) const override;

    // The custom items that an archive holds, left out those with unsafe identifiers (logged).
    // Fails for bytes that are no such archive. The reader behind start-up.
    static Result<std::vector<std::shared_ptr<SnippetItem>>> readArchive(std::span<const std::uint8_t> bytes);

private:
    void loadArchive();
    Status writeArchive(const std::vector<std::shared_ptr<SnippetItem>>& items);
    void replaceCustomItems(std::vector<std::shared_ptr<SnippetItem>> items);

    std::filesystem::path supportFolder_;
    std::shared_ptr<SnippetFiles> files_;
    std::vector<std::shared_ptr<SnippetSection>> allSections_;
    std::vector<std::shared_ptr<SnippetSection>> listedSections_;
    std::shared_ptr<SnippetSection> custom_;
    bool archiveNeedsMovingAside_ = false;
};

} // namespace vtl

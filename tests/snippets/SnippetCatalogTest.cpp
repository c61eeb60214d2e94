// The catalog: its sections and built-ins, custom snippets kept across restarts, hostile and
// damaged archives, and file failures that must leave the catalog and its files as they were.

#include "SnippetTestSupport.h"
#include "platform/foundation/KeyedArchiveRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"

#include <fstream>
#include <iterator>

namespace vtl::test {
namespace {

// Reads the file raw, so archives can be compared byte for byte. A file that cannot be opened
// gives an empty vector, not an error, so a comparison with non-empty bytes also proves that the
// file is there.
PlistBytes catalogFileBytes(const snippetfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the manager's own order, so comparing the result checks the sequence of sections as well
// as which ones are listed.
std::vector<std::string> sectionIDs(const SnippetManager& manager) {
    std::vector<std::string> ids;
    for (const auto& section : manager.snippets())
        ids.push_back(section->sectionID);
    return ids;
}

std::vector<std::string> customIdentifiers(const SnippetManager& manager) {
    std::vector<std::string> ids;
    for (const auto& item : manager.customSnippets())
        ids.push_back(item->identifier());
    return ids;
}

// Gives each test a scratch folder. Managers are locals of the test bodies, so they are gone
// before the destructor deletes the folder. The order of builtInSections_ is the expected listing
// order, and the count table in the first test is indexed by it.
class SnippetCatalog : public ::testing::Test {
protected:
    SnippetCatalog()
        : folder_(snippetScratchFolder("catalog")) {}
    ~SnippetCatalog() override { snippetfs::remove_all(folder_); }

    snippetfs::path folder_;
    const std::vector<std::string> builtInSections_ = {snippetSectionHighlight, snippetSectionIntro,
                                                       snippetSectionOutro, snippetSectionText,
                                                       snippetSectionOther};
};

TEST_F(SnippetCatalog, BuiltInsAreListedInTheirSectionsWithTheirNames) {
    SnippetManager manager(folder_);
    EXPECT_EQ(sectionIDs(manager), builtInSections_);
    // Runs parallel to builtInSections_: 10 + 1 + 5 + 24 + 2 = 42, the total checked below. The
    // sum adds the sizes actually found, not these expectations.
    const std::vector<std::size_t> counts = {10, 1, 5, 24, 2};
    std::size_t total = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(manager.snippets()[i]->snippets.size(), counts[i]) << builtInSections_[i];
        total += manager.snippets()[i]->snippets.size();
        for (const auto& item : manager.snippets()[i]->snippets) {
            EXPECT_TRUE(item->isProtected()) << item->identifier();
            EXPECT_TRUE(item->previewData().empty()) << item->identifier();
        }
    }
    EXPECT_EQ(total, 42u);
    // Spot checks where the colour digit is not what the name suggests.
    struct Case {
        const char* identifier;
        const char* name;
    };
    for (const Case c :
         {Case{"flyingtext_1", "Flying Text Dark"}, Case{"credits_0", "Credits Dark"}, Case{"zoom_", "Zoom"},
          Case{"textSubtext_0_0", "Text & Subtext"}, Case{"hotkeySubtext_1", "Hot Key with Subtext"}}) {
        auto item = manager.itemWithIdentifier(c.identifier);
        ASSERT_TRUE(item) << c.identifier;
        EXPECT_EQ(item->name(), c.name);
    }
    EXPECT_FALSE(snippetfs::exists(manager.snippetsPlistPath())) << "start-up writes nothing";
}

TEST_F(SnippetCatalog, TheCustomSectionIsListedExactlyWhileItHasItems) {
    SnippetManager manager(folder_);
    int announced = 0;
    // The callback holds a reference to the local counter, so the token has to be removed before
    // the test ends. The count is only checked to be at least 1, which leaves the manager free to
    // announce one addition more than once.
    auto token = manager.addObserver("snippets", {}, nullptr, [&](const KeyValueChange&) { ++announced; });
    auto added = manager.generateSnippetWithName("My Intro", PlistBytes{1, 2, 3}, PlistBytes{9});
    ASSERT_TRUE(added) << added.error();
    // The custom section comes after the five built-in ones, so appending it to a copy gives the
    // full expected list.
    std::vector<std::string> withCustom = builtInSections_;
    withCustom.push_back(snippetSectionCustom);
    EXPECT_EQ(sectionIDs(manager), withCustom);
    EXPECT_GE(announced, 1);
    EXPECT_EQ(manager.dataForSnippetID(added.value()->identifier()), (PlistBytes{1, 2, 3}));

    ASSERT_TRUE(manager.removeSnippet(added.value()));
    EXPECT_EQ(sectionIDs(manager), builtInSections_);
    // An empty custom section leaves the listing but can still be looked up by its ID. An unknown
    // ID, by contrast, gives nothing.
    auto custom = manager.snippetsDictionaryForSectionWithID(snippetSectionCustom);
    ASSERT_TRUE(custom);
    EXPECT_TRUE(custom->snippets.empty());
    EXPECT_FALSE(manager.snippetsDictionaryForSectionWithID("_Snippets_Nothing"));
    // Removal also has to delete the data file, which is named by the bare identifier inside the
    // data folder. Otherwise the bytes would outlive their catalog entry.
    EXPECT_FALSE(snippetfs::exists(manager.snippetsDataPath() / added.value()->identifier()));
    EXPECT_FALSE(manager.dataForSnippetID(added.value()->identifier()));
    manager.removeObserver(token);
}

TEST_F(SnippetCatalog, CustomSnippetsAndTheirMappingsSurviveARestartInOrder) {
    std::vector<std::string> order;
    {
        // The inner scope destroys this manager before the next one opens the folder, so
        // everything checked afterwards must have come from the files.
        SnippetManager manager(folder_);
        for (const char* name : {"First", "Second", "Comet"}) {
            auto added = manager.generateSnippetWithName(name, PlistBytes{7}, PlistBytes{});
            ASSERT_TRUE(added) << added.error();
            order.push_back(added.value()->identifier());
        }
        // A mapping made after the item was stored reaches the archive with the next synchronize.
        auto& item = manager.customSnippets().front();
        EXPECT_FALSE(item->hasObjectResourceMapping());
        // These edits go straight to the shared item and do not pass through the manager. The
        // explicit synchronize below is what carries them into the archive.
        item->objectResourceMappingDictionary()["object-1"] = "/media/copy.mov";
        item->setName("Renamed");
        ASSERT_TRUE(manager.synchronizeSnippets());
    }
    SnippetManager reopened(folder_);
    // Order is compared by identifier because the first item's name has changed since it was
    // stored.
    EXPECT_EQ(customIdentifiers(reopened), order);
    const auto& first = reopened.customSnippets().front();
    EXPECT_EQ(first->name(), "Renamed");
    EXPECT_EQ(first->objectResourceMappingDictionary().at("object-1"), "/media/copy.mov");
    EXPECT_FALSE(first->isProtected());
    // A name like a built-in's stays the user's own.
    EXPECT_EQ(reopened.customSnippets().back()->name(), "Comet");
    // Only custom items are stored.
    auto stored = SnippetManager::readArchive(catalogFileBytes(reopened.snippetsPlistPath()));
    ASSERT_TRUE(stored) << stored.error();
    // Reading the archive directly shows what was stored, without the built-ins a manager adds.
    // Had the 42 built-ins been written too, there would be 45 entries here.
    EXPECT_EQ(stored.value().size(), 3u);
}

// The archive is encoded by hand because addSnippet refuses such identifiers, as the last check
// shows. Of the six items two are usable. The path-like ones, the empty one and the one with a
// non-ASCII letter are dropped singly, without losing the rest of the archive.
TEST_F(SnippetCatalog, StoredItemsWhoseIdentifiersCannotNameAFileAreLeftOut) {
    ArchiveClassRegistry registry;
    registerSnippetClasses(registry);
    std::vector<std::shared_ptr<SnippetItem>> items;
    for (const char* identifier : {"good-1", "../../escape", "a/b", "", "good_2", "caf\xc3\xa9"})
        items.push_back(std::make_shared<SnippetItem>("x", identifier, PlistBytes{}));
    KeyedArchiver coder(registry);
    coder.encodeObject(KeyedArchiver::rootKey, ArchivedValue::array(items));
    auto bytes = coder.finishEncoding();
    ASSERT_TRUE(bytes);
    // The file has to be in place before the manager is constructed, since the constructor is what
    // loads it.
    ASSERT_TRUE(writeFileAtomically(folder_ / SnippetManager::archiveFileName, bytes.value()));

    std::vector<std::string> logged;
    // The sink is swapped only around the load. It captures a local vector, so the previous sink
    // must be back before that vector goes out of scope.
    auto previous = setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    SnippetManager manager(folder_);
    setLogSink(previous);
    EXPECT_EQ(customIdentifiers(manager), (std::vector<std::string>{"good-1", "good_2"}));
    // One line for each item left out: 6 stored - 2 kept = 4.
    EXPECT_EQ(logged.size(), 4u);
    EXPECT_FALSE(manager.dataForSnippetID("../../escape"));
    EXPECT_FALSE(manager.addSnippet(std::make_shared<SnippetItem>("x", "../x", PlistBytes{})));
}

TEST_F(SnippetCatalog, AnUnreadableArchiveIsKeptAsideBeforeTheFirstWrite) {
    const snippetfs::path archive = folder_ / SnippetManager::archiveFileName;
    // A correct binary property list header followed by two stray bytes, so looking at the header
    // alone would not reveal the damage.
    const PlistBytes damaged = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x01};
    ASSERT_TRUE(writeFileAtomically(archive, damaged));
    SnippetManager manager(folder_);
    EXPECT_TRUE(manager.customSnippets().empty());
    EXPECT_EQ(catalogFileBytes(archive), damaged) << "loading writes nothing";

    // The first write moves the damaged file to its own name and then creates a fresh archive. The
    // bytes set aside must be identical to the old ones, and a reopened manager must find just the
    // new item.
    ASSERT_TRUE(manager.generateSnippetWithName("New", PlistBytes{1}, PlistBytes{}));
    EXPECT_EQ(catalogFileBytes(folder_ / SnippetManager::unreadableArchiveFileName), damaged);
    SnippetManager reopened(folder_);
    EXPECT_EQ(reopened.customSnippets().size(), 1u);
}

TEST_F(SnippetCatalog, FailedWritesLeaveTheCatalogAndItsFilesAsTheyWere) {
    // The test keeps its own pointer to the file layer it gives the manager, so failures can be
    // switched on in the middle of the test.
    auto files = std::make_shared<FailingSnippetFiles>();
    SnippetManager manager(folder_, files);
    auto kept = manager.generateSnippetWithName("Kept", PlistBytes{5}, PlistBytes{});
    ASSERT_TRUE(kept) << kept.error();
    const PlistBytes archiveBefore = catalogFileBytes(manager.snippetsPlistPath());
    // A default-constructed directory iterator is the end marker, so the distance is the number of
    // entries in the data folder.
    const auto dataFilesBefore = std::distance(snippetfs::directory_iterator(manager.snippetsDataPath()),
                                               snippetfs::directory_iterator());

    struct Case {
        const char* what;
        std::function<bool()> operation;
    };
    // Switched on only after "Kept" is stored, so there is an item, an archive and a data file
    // that a failed operation could harm.
    files->failWrites = true;
    const Case cases[] = {
        {"generate",
         [&] { return manager.generateSnippetWithName("Lost", PlistBytes{6}, PlistBytes{}).ok(); }},
        {"add",
         [&] {
             return manager.addSnippet(std::make_shared<SnippetItem>("x", "added-1", PlistBytes{})).ok();
         }},
        {"remove", [&] { return manager.removeSnippet(kept.value()).ok(); }},
        {"synchronize", [&] { return manager.synchronizeSnippets().ok(); }},
    };
    // The same state is checked after each operation, so every case also starts from the state the
    // first one had. The file count catches a data file left behind by a failed addition, which
    // the archive bytes would not show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.operation());
        EXPECT_EQ(customIdentifiers(manager), std::vector<std::string>{kept.value()->identifier()});
        EXPECT_EQ(catalogFileBytes(manager.snippetsPlistPath()), archiveBefore);
        EXPECT_EQ(std::distance(snippetfs::directory_iterator(manager.snippetsDataPath()),
                                snippetfs::directory_iterator()),
                  dataFilesBefore);
    }

    // The data file is written before the archive: when only the archive fails, it goes again.
    files->failWrites = false;
    // Passes everything to the standard file layer except writes to the archive's name. The data
    // file is therefore really written, and really has to be removed again when the second write
    // fails.
    struct ArchiveOnlyFails final : SnippetFiles {
        std::shared_ptr<SnippetFiles> real = SnippetFiles::standard();
        bool exists(const std::filesystem::path& p) const override { return real->exists(p); }
        Result<PlistBytes> read(const std::filesystem::path& p) const override { return real->read(p); }
        Status writeAtomically(const std::filesystem::path& p, std::span<const std::uint8_t> b) override {
            if (p.filename() == SnippetManager::archiveFileName) return fail("The disk is full.");
            return real->writeAtomically(p, b);
        }
        Status remove(const std::filesystem::path& p) override { return real->remove(p); }
        Status rename(const std::filesystem::path& a, const std::filesystem::path& b) override {
            return real->rename(a, b);
        }
        Status createFolder(const std::filesystem::path& p) override { return real->createFolder(p); }
    };
    SnippetManager archiveFails(folder_, std::make_shared<ArchiveOnlyFails>());
    EXPECT_FALSE(archiveFails.generateSnippetWithName("Lost", PlistBytes{6}, PlistBytes{}));
    EXPECT_EQ(std::distance(snippetfs::directory_iterator(manager.snippetsDataPath()),
                            snippetfs::directory_iterator()),
              dataFilesBefore);
    // This manager loaded "Kept" from the same folder, so one item means that the failed addition
    // did not stay in memory.
    EXPECT_EQ(archiveFails.customSnippets().size(), 1u);
}

TEST_F(SnippetCatalog, ADamagedArchiveThatCannotBeKeptAsideIsNotOverwritten) {
    const snippetfs::path archive = folder_ / SnippetManager::archiveFileName;
    const PlistBytes damaged = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    ASSERT_TRUE(writeFileAtomically(archive, damaged));
    auto files = std::make_shared<FailingSnippetFiles>();
    // With renames failing, the damaged file cannot be moved out of the way. The addition then has
    // to fail as a whole: writing a new archive would destroy the only copy of the old bytes.
    files->failRenames = true;
    SnippetManager manager(folder_, files);
    EXPECT_FALSE(manager.generateSnippetWithName("New", PlistBytes{1}, PlistBytes{}));
    EXPECT_EQ(catalogFileBytes(archive), damaged);
    EXPECT_TRUE(manager.customSnippets().empty());
}

TEST_F(SnippetCatalog, SupportFolderFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before the first setenv, because changing the variable may invalidate the pointer
    // getenv returned.
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    EXPECT_EQ(SnippetManager::defaultSupportFolder(), folder_ / "com.morlunesoftware.vistrel3");
    // The XDG base directory rules treat a relative path as invalid, so the default under the home
    // folder applies. Only the tail of the path is compared, since the home folder differs between
    // machines.
    setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_NE(
        SnippetManager::defaultSupportFolder().string().find(".local/share/com.morlunesoftware.vistrel3"),
        std::string::npos);
    // The pointer still tells an unset variable from an empty one, which the copied string cannot.
    // Tests that run later in this process see what is restored here.
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace vtl::test

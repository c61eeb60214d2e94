/*
 * Plans, makes and deletes the copies of media files that belong to a snippet. Planning touches no
 * file and gives each distinct source one entry in the media folder, named after the snippet's
 * identifier. Copying follows the plan and takes back what it made when a step fails or the work
 * is stopped. Deletion starts from the item's stored paths and relies on the same naming to decide
 * which entries are the snippet's own.
 */
#include "snippets/SnippetMediaCopies.h"

#include "platform/foundation/FileCopy.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WorkStop.h"
#include "snippets/SnippetIdentifier.h"
#include "snippets/SnippetItem.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

std::vector<SnippetMediaCopy>
planSnippetMediaCopies(const fs::path& mediaFolder, const std::string& identifier,
                       const std::vector<std::pair<std::string, SnippetMediaSource>>& sourcesByObjectID) {
    std::vector<SnippetMediaCopy> plan;
    for (const auto& entry : sourcesByObjectID) {
        const std::string& objectID = entry.first;
        const SnippetMediaSource& source = entry.second;
        // Objects with the same source share one copy. Paths are compared as normalized text, so
        // a/./b.mov equals a/b.mov, but links are not resolved.
        auto same = std::find_if(plan.begin(), plan.end(), [&](const SnippetMediaCopy& copy) {
            return copy.source.path.lexically_normal() == source.path.lexically_normal();
        });
        if (same != plan.end()) {
            same->objectIDs.push_back(objectID);
            continue;
        }
        SnippetMediaCopy copy;
        copy.source = source;
        // Numbers count copies, not objects: with identifier ID, objects A and B on x.mov and C on
        // y.png give ID-1.mov and ID-2.png.
        const std::string stem = identifier + "-" + std::to_string(plan.size() + 1);
        if (source.companions.empty()) {
            copy.entry = mediaFolder / (stem + source.path.extension().string());
            copy.copy = copy.entry;
        } else {
            // A source with companions gets a folder of its own, where all of them keep their file
            // names.
            copy.entry = mediaFolder / stem;
            copy.copy = copy.entry / source.path.filename();
        }
        copy.objectIDs.push_back(objectID);
        plan.push_back(std::move(copy));
    }
    return plan;
}

namespace {

Status copyOne(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // Looks at the link itself, so even a dangling link at the target counts as existing.
    if (fs::exists(fs::symlink_status(to, error)))
        return fail("The copy " + to.string() + " exists already.");
    const fs::file_status status = fs::status(from, error);
    if (error || !fs::exists(status)) return fail("The media file " + from.string() + " is missing.");
    if (fs::is_directory(status)) {
        // Links inside a copied folder stay links; what they point at is not copied.
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    } else if (fs::is_regular_file(status)) {
        return copyRegularFile(from, to);
    } else {
        return fail("The media " + from.string() + " is neither a file nor a folder.");
    }
    if (error)
        return fail("The media file " + from.string() + " could not be copied: " + error.message() + ".");
    return {};
}

} // namespace

Status copySnippetMedia(const fs::path& mediaFolder, const std::vector<SnippetMediaCopy>& plan) {
    std::error_code error;
    fs::create_directories(mediaFolder, error);
    if (error)
        return fail("The folder " + mediaFolder.string() + " cannot be made: " + error.message() + ".");
    std::vector<SnippetMediaCopy> made;
    for (const SnippetMediaCopy& copy : plan) {
        // A snippet whose making is stopped is not made: what it copied goes.
        if (WorkStop::requestedHere()) {
            removeSnippetMediaCopies(made);
            return fail("The copy of the snippet's media was stopped.");
        }
        Status done;
        // The two paths differ only for a source with companions, whose folder must exist before
        // the files go in.
        if (copy.entry != copy.copy) {
            fs::create_directory(copy.entry, error);
            if (error)
                done =
                    fail("The folder " + copy.entry.string() + " cannot be made: " + error.message() + ".");
        }
        // Noted before the copying starts, so that a copy broken off halfway is removed along with
        // the finished ones.
        made.push_back(copy);
        if (done) done = copyOne(copy.source.path, copy.copy);
        for (const fs::path& companion : copy.source.companions) {
            // The first failure ends the loop and is the one returned.
            if (!done) break;
            done = copyOne(companion, copy.entry / companion.filename());
        }
        if (!done) {
            removeSnippetMediaCopies(made);
            return done;
        }
    }
    return {};
}

void removeSnippetMediaCopies(const std::vector<SnippetMediaCopy>& plan) {
    for (const SnippetMediaCopy& copy : plan) {
        std::error_code error;
        // An entry that does not exist is no error here, so a plan carried out only in part can be
        // passed; a failed removal does not stop the others.
        fs::remove_all(copy.entry, error);
        if (error)
            logMessage("The media copy " + copy.entry.string() + " cannot be removed: " + error.message());
    }
}

// For folder /m and identifier ID, /m/ID-1/a.mov gives /m/ID-1 and /m/ID-2.png gives itself, while
// /m/ID2.png and /x/ID-1.mov give nothing.
std::optional<fs::path> snippetMediaEntryForPath(const fs::path& mediaFolder, const std::string& identifier,
                                                 const fs::path& path) {
    if (!isSafeSnippetIdentifier(identifier) || path.empty() || mediaFolder.empty()) return std::nullopt;
    const fs::path folder = mediaFolder.lexically_normal();
    const fs::path relative = path.lexically_normal().lexically_relative(folder);
    if (relative.empty()) return std::nullopt;
    // A ".." part means the path leads out of the folder, and "." that it is the folder itself,
    // which must not be returned for deletion.
    for (const fs::path& part : relative)
        if (part == ".." || part == ".") return std::nullopt;
    const std::string top = relative.begin()->string();
    if (top.rfind(identifier, 0) != 0) return std::nullopt;
    // The identifier must end at a dash, a dot or the end of the name; otherwise ID1 would also
    // claim ID10-1.mov.
    if (top.size() > identifier.size() && top[identifier.size()] != '-' && top[identifier.size()] != '.')
        return std::nullopt;
    return folder / top;
}

void deleteSnippetMediaCopies(SnippetItem& item, const fs::path& mediaFolder) {
    if (!item.hasObjectResourceMapping()) return;
    // Objects sharing a copy map to the same entry; the set has it removed once.
    std::set<fs::path> entries;
    for (const auto& [objectID, path] : item.objectResourceMappingDictionary()) {
        if (auto entry = snippetMediaEntryForPath(mediaFolder, item.identifier(), path)) {
            entries.insert(*entry);
        } else {
            logMessage("The snippet \"" + item.name() + "\" names media outside its own copies; " + path +
                       " is left alone.");
        }
    }
    for (const fs::path& entry : entries) {
        std::error_code error;
        // Does not follow links: a link in the folder goes, not what it points at.
        fs::remove_all(entry, error);
        if (error) logMessage("The media copy " + entry.string() + " cannot be removed: " + error.message());
    }
}

} // namespace vtl

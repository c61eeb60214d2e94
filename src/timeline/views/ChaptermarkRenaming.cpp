/*
 * Keeps the one program-wide renaming factory in a function-local static, made on first use, so
 * registration works whatever the order of static initialisation.
 */
#include "timeline/views/ChaptermarkRenaming.h"

namespace vtl {

namespace {

ChaptermarkRenamingFactory& registeredChaptermarkRenamer() {
    static ChaptermarkRenamingFactory factory;
    return factory;
}

} // namespace

void setChaptermarkRenamingFactory(ChaptermarkRenamingFactory factory) {
    registeredChaptermarkRenamer() = std::move(factory);
}

const ChaptermarkRenamingFactory& chaptermarkRenamingFactory() {
    return registeredChaptermarkRenamer();
}

} // namespace vtl

#pragma once
// Where the time ruler gets the popover that renames a chapter mark: the renaming window lives in
// another part of the program, which registers its factory at start-up. Without one the ruler's
// rename item is disabled and a double click on a flag renames nothing. Main thread only.

#include <functional>
#include <memory>

class QWidget;

namespace vtl {

class CompositionChapterMark;

// Shows the rename popover for the mark next to the anchor (the mark's flag).
using ChaptermarkRenamingFactory =
    std::function<void(const std::shared_ptr<CompositionChapterMark>& mark, QWidget* anchor)>;

void setChaptermarkRenamingFactory(ChaptermarkRenamingFactory factory);
// Empty while none is registered.
const ChaptermarkRenamingFactory& chaptermarkRenamingFactory();

} // namespace vtl

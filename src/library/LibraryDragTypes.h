#pragma once
// What a media library drag carries and the pasteboard types the composition canvas reads it under.

namespace vtl {

inline constexpr const char* kLibraryDragTypeImage = "dragType_Image";
inline constexpr const char* kLibraryDragTypeMovie = "dragType_Movie";

enum class LibraryDragKind { Images, Movie };

inline constexpr const char* libraryDragType(LibraryDragKind kind) {
    return kind == LibraryDragKind::Movie ? kLibraryDragTypeMovie : kLibraryDragTypeImage;
}

} // namespace vtl

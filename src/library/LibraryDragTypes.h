#pragma once
// What a media library drag carries and the pasteboard types the composition canvas reads it under.

namespace vtl {

inline constexpr const char* libraryDragTypeImage = "dragType_Image";
inline constexpr const char* libraryDragTypeMovie = "dragType_Movie";

enum class LibraryDragKind { Images, Movie };

inline constexpr const char* libraryDragType(LibraryDragKind kind) {
    return kind == LibraryDragKind::Movie ? libraryDragTypeMovie : libraryDragTypeImage;
}

} // namespace vtl

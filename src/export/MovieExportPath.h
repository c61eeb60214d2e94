#pragma once
// The movie file that a name chosen in an export's save panel stands for, the one rule of every
// movie export that asks the user for a file (the composition's and the recordings'). A name with
// no movie extension gets the chosen type's; one a movie of that codec cannot be is refused with a
// sentence the panel shows. Free functions, Qt-free.

#include "export/VTLMovieExporter.h"
#include "platform/foundation/Result.h"

#include <string>

namespace vtl {

// The extension, without its full stop, that a save panel offers for movies of the codec: "m4v"
// for H.264, "mov" for ProRes.
std::string movieFileSuffix(ExportVideoCodec codec);

// `chosenPath` as the panel gave it, with the codec's extension added unless its name already ends
// in an extension a movie of that codec is written as (.m4v, .mp4 or .mov for H.264, .mov for
// ProRes, in any case); a name of another extension ("rec.30") keeps it and gets the codec's
// after it. Refused: no name at all, a ProRes movie named .m4v or .mp4, and a name longer than a
// file name can be once the extension is added.
Result<std::string> movieExportPath(const std::string& chosenPath, ExportVideoCodec codec);

} // namespace vtl

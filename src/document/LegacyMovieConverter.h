#pragma once
// Converts movie files in a format the media layer no longer reads into one it does, in a separate
// process, before a document imports them or opens a package holding them. A document takes the program's
// default converter when it is made (none unless the program's main() sets one). Not owned by the document.

#include <string>

namespace vtl {

class LegacyMovieConverter {
public:
    virtual ~LegacyMovieConverter() = default;
    virtual bool requiresConversion(const std::string& path) = 0;
    // Writes the converted movie to `target` (the source itself: in place) and answers the
    // converter's exit status (0: done).
    virtual int convert(const std::string& source, const std::string& target) = 0;

    // The converter new documents take; main thread.
    static LegacyMovieConverter* programDefault() { return programDefaultSlot(); }
    static void setProgramDefault(LegacyMovieConverter* converter) { programDefaultSlot() = converter; }

private:
    static LegacyMovieConverter*& programDefaultSlot() {
        static LegacyMovieConverter* converter = nullptr;
        return converter;
    }
};

} // namespace vtl

#pragma once
// The general pasteboard on the system clipboard: each type is a MIME format of its own
// ("application/x-<type>"), so payloads of this program pass between its runs and processes
// while other programs see nothing they could misread. Owned by the program's main; main thread
// only.

#include "platform/ui/pasteboard/Pasteboard.h"

namespace vtl {

class QtPasteboard : public Pasteboard {
public:
    static std::string mimeTypeForType(const std::string& type);

    bool hasType(const std::string& type) const override;
    std::optional<std::vector<std::uint8_t>> dataForType(const std::string& type) const override;
    void setData(const std::string& type, const std::vector<std::uint8_t>& bytes) override;
};

} // namespace vtl

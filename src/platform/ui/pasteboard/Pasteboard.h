#pragma once
// The general pasteboard that copy and paste go through: typed byte payloads, one set at a time.
// Qt-free, so documents copy and paste without widgets; the program installs the system
// clipboard's implementation (QtPasteboard in platform/ui) at start, tools and tests keep the
// in-memory one. Not owned by its users. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual bool hasType(const std::string& type) const = 0;
    // The payload of the type, none when the pasteboard holds no such type.
    virtual std::optional<std::vector<std::uint8_t>> dataForType(const std::string& type) const = 0;
    // Replaces everything the pasteboard held with this one payload.
    virtual void setData(const std::string& type, const std::vector<std::uint8_t>& bytes) = 0;
};

// Holds the payload in the process.
class MemoryPasteboard : public Pasteboard {
public:
    bool hasType(const std::string& type) const override;
    std::optional<std::vector<std::uint8_t>> dataForType(const std::string& type) const override;
    void setData(const std::string& type, const std::vector<std::uint8_t>& bytes) override;

private:
    std::string type_;
    std::vector<std::uint8_t> bytes_;
};

// The application's pasteboard: an in-memory one until the program installs another (not owned;
// null goes back to the in-memory one).
Pasteboard& generalPasteboard();
void setGeneralPasteboard(Pasteboard* pasteboard);

} // namespace vtl

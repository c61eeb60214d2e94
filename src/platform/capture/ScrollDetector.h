#pragma once
// Finds scrolled content in a display update: the damage extension reports a scroll as one large
// changed rectangle, although most of it is the previous picture's content shifted. For each
// changed rectangle the detector compares row (and column) hashes of the new picture with those of
// the previous one over a bounded search range (rows that repeat, as blank rows and solid bars do,
// by the places where the picture changes to them), confirms the candidate pixel by pixel, and turns
// the shifted part into moved rectangles, leaving only what is really new (the exposed strip) as
// changed. A vertical shift is confirmed per column cell, so a pane that scrolled under a window
// lying over part of it (or dragged across it) is found moved beside the window, and only the
// window's columns stay changed on its rows. Content that repeats (a log printing the same lines,
// a table of identical rows, ruled paper) matches at many shifts; any of them reproduces the
// pixels, and the one nearest to no shift keeps the most rows. An update carries one move offset,
// so the offset that saves the most pixels wins, and every other rectangle whose content it
// reproduces too is moved with it.
// Owned by one display stream, used on its thread only; it keeps scratch space between calls.

#include "platform/capture/DisplayStreamUpdate.h"
#include "platform/foundation/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vtl {

// Read-only view of 32-bit B, G, R, X pixels, rows top to bottom.
struct PixelView {
    const std::uint8_t* pixels = nullptr;
    std::size_t bytesPerRow = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Tells pictures at the same address apart: a number that is different whenever the pixels
    // there are; 0 when unknown. A picture handed as `current` and then, unchanged and with the
    // same number, as the next `previous` has its row hashes taken once.
    std::uint64_t generation = 0;
};

class ScrollDetector {
public:
    // Largest shift looked for, in rows or columns.
    static constexpr std::int64_t searchRangePixels = 512;
    // Smallest moved block worth a record: shorter runs of shifted rows stay changed.
    static constexpr std::uint32_t minimumMovedRows = 8;
    static constexpr std::uint32_t minimumMovedColumns = 16;
    // A moved block beside changed columns must be taller: a few blank rows that happen to match
    // inside text that changed are not worth a record.
    static constexpr std::uint32_t minimumPartialMovedRows = 16;
    // Width of the column cells a vertical shift is confirmed in, on a grid from the picture's left
    // edge: the encoder sends changes as whole cells of the same grid, so moved and changed parts
    // meet on cell edges.
    static constexpr std::int64_t columnCellPixels = 16;

    // The update that takes `previous` to `current` (same size) when `refreshed` (surface pixels)
    // holds everything that changed: shifted content as moved rectangles at their new position,
    // with the one offset pointing back to where their pixels were, the rest as refreshed
    // rectangles. Without any shifted content the rectangles come back as they were.
    DisplayStreamUpdate detect(const PixelView& previous, const PixelView& current,
                               const std::vector<Rect>& refreshed);

private:
    struct Box {
        std::int64_t x = 0, y = 0, width = 0, height = 0;
    };
    struct Candidate {
        std::int64_t dx = 0, dy = 0;
        std::size_t rectIndex = 0;
        std::vector<Box> moved;
        std::vector<Box> remaining;
        std::uint64_t savedPixels = 0;
    };
    // Append the candidates found in the box (for repeated content, more than one); false when
    // there are none.
    bool findVertical(const PixelView& previous, const PixelView& current, const Box& box,
                      std::size_t rectIndex, std::vector<Candidate>& found);
    bool findHorizontal(const PixelView& previous, const PixelView& current, const Box& box,
                        std::size_t rectIndex, std::vector<Candidate>& found);
    // The cells of the box that hold the previous picture shifted by (dx, dy), on every pixel, as
    // moved rectangles, the rest of the box as remaining ones; false when nothing is moved.
    bool confirmShift(const PixelView& previous, const PixelView& current, const Box& box, std::int64_t dx,
                      std::int64_t dy, std::size_t rectIndex, Candidate& out);
    // The horizontal shift dx confirmed on the longest run of columns whose sampled hashes match.
    bool confirmColumns(const PixelView& previous, const PixelView& current, const Box& box,
                        std::int64_t oldFirst, std::int64_t oldEnd, std::int64_t dx, std::size_t rectIndex,
                        Candidate& out) const;
    // Adds a vote for every shift that a row (column) of `fresh` finds among `old`, where index i
    // of `fresh` sits at position firstFresh + i and of `old` at firstOld + i. A row found at many
    // places votes with the place where the picture changes to it from the row before, if it does;
    // one whose key is still found at many places shares a vote among them (repeatVotes_).
    void addVotes(const std::vector<std::uint64_t>& fresh, std::int64_t firstFresh,
                  const std::vector<std::uint64_t>& old, std::int64_t firstOld);
    // Clears both vote tables.
    void clearVotes();
    // The shift with the most votes since the votes were cleared, and how many it got.
    std::size_t bestShift(std::int64_t& shift) const;
    // The shifts that repeated rows agree on, nearest to no shift first, at most `count`, leaving
    // out `except`.
    std::vector<std::int64_t> repeatedShifts(std::size_t count, std::int64_t except) const;
    // Turns the cells of box's rows that hold the previous rows shifted (cellMatches_) into moved
    // rectangles of at least the minimum size, and the rest of the box into remaining ones.
    void collectVertical(const Box& box, Candidate& out);

    // Hashes of the sampled spans of rows [first, first + rows) of the picture last handed as
    // `current`, for when it comes back as `previous`.
    struct HashCache {
        const std::uint8_t* pixels = nullptr;
        std::uint64_t generation = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        std::int64_t firstRow = 0;
        std::vector<std::uint64_t> hashes;
    };
    HashCache lastCurrent_;
    HashCache nextCurrent_;

    std::vector<std::uint64_t> freshHashes_;
    std::vector<std::uint64_t> oldHashes_;
    std::vector<std::uint64_t> freshSpan_;
    std::vector<std::uint64_t> oldSpan_;
    std::vector<std::uint64_t> freshKeys_;
    std::vector<std::uint64_t> oldKeys_;
    // Where each value of a list is, found in constant time: open addressing over the values, each
    // slot holding how often its value occurs and the first place, chained to the others.
    class PlaceIndex {
    public:
        static constexpr std::uint32_t none = UINT32_MAX;
        struct Places {
            std::uint32_t first = none;
            std::uint32_t count = 0;
        };
        // Indexes every value of the list but `skipped`.
        void build(const std::vector<std::uint64_t>& values, std::uint64_t skipped);
        Places find(std::uint64_t value) const;
        // The place after `place` with the same value, or none.
        std::uint32_t next(std::uint32_t place) const { return next_[place]; }

    private:
        std::vector<std::uint64_t> values_;
        std::vector<Places> slots_;
        std::vector<std::uint32_t> next_;
        std::uint64_t mask_ = 0;
    };
    PlaceIndex oldRowPlaces_;
    PlaceIndex oldKeyPlaces_;
    std::vector<std::uint32_t> votes_;
    // Shares of votes of rows found at many places, in 1/repeatVoteScale.
    std::vector<std::uint32_t> repeatVotes_;
    // Per row of the box, per column cell: whether the cell holds the previous picture shifted.
    std::vector<std::uint8_t> cellMatches_;
    std::vector<std::int64_t> cellEdges_;
};

} // namespace vtl

#include "platform/capture/ScrollDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace vtl {

namespace {

// The fourth byte of a pixel carries nothing and is left out of every comparison.
constexpr std::uint32_t colourMask = 0x00ffffffu;
constexpr std::uint64_t pairMask = 0x00ffffff00ffffffull;
// Rows and columns are hashed on a few short spans spread over the rectangle, enough to tell
// lines of text apart at a fraction of the reads; candidates are then confirmed on every pixel.
// Few long spans: each is read as one sequential run, which the memory prefetcher follows.
constexpr std::int64_t spanCount = 4;
constexpr std::int64_t spanPixels = 64;
constexpr std::int64_t columnSpans = 4;
constexpr std::int64_t columnSpanRows = 16;
// A key found more often than this in the searched range says nothing about a shift on its own.
constexpr std::size_t maximumRepeats = 4;
constexpr std::size_t minimumVotes = 4;
// Content that repeats with a period (a log printing the same lines, identical table rows, ruled
// paper) has every key at many places, one period apart: each such row shares one vote among
// them, so the shifts that the whole pane agrees on stand out. Keys found at more places than this
// (blank rows) are left out: they are common and cost a vote at every place.
constexpr std::size_t maximumSharedRepeats = 256;
constexpr std::uint32_t repeatVoteScale = 1u << 16;
constexpr std::uint32_t minimumRepeatVotes = minimumVotes * repeatVoteScale / 2;
// Shifts that repeated rows agree on and that are confirmed on the pixels, at most.
constexpr std::size_t repeatedShiftTries = 2;
// Marks a row that casts no vote.
constexpr std::uint64_t noKey = 0;
// Longest run of equal rows that a key tells apart from longer ones.
constexpr std::uint64_t longestCountedRun = 255;

inline std::uint32_t colourAt(const PixelView& view, std::int64_t x, std::int64_t y) {
    std::uint32_t value;
    std::memcpy(
        &value,
        view.pixels + static_cast<std::size_t>(y) * view.bytesPerRow + static_cast<std::size_t>(x) * 4, 4);
    return value & colourMask;
}

inline std::uint64_t mix(std::uint64_t h, std::uint64_t value) {
    h ^= value;
    h *= 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
}

// Start columns (or rows) of `count` sampled spans of `size` inside [first, first + length).
std::vector<std::pair<std::int64_t, std::int64_t>> spansOf(std::int64_t first, std::int64_t length,
                                                           std::int64_t count, std::int64_t size) {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    if (length <= count * size) {
        spans.emplace_back(first, length);
        return spans;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t start = first + (length - size) * i / (count - 1);
        spans.emplace_back(start, size);
    }
    return spans;
}

// Hash of one sampled span of row y.
std::uint64_t spanHash(const PixelView& view, std::int64_t y, std::int64_t start, std::int64_t count) {
    // Eight pixels at a time in four independent lanes: each lane's multiply chain is serial, so
    // the lanes are what lets the core overlap them.
    std::uint64_t h = 0x84222325cbf29ce4ull, g = 0x9ae16a3b2f90404full;
    std::uint64_t e = 0x243f6a8885a308d3ull, f = 0x13198a2e03707344ull;
    const std::uint8_t* p =
        view.pixels + static_cast<std::size_t>(y) * view.bytesPerRow + static_cast<std::size_t>(start) * 4;
    std::int64_t x = 0;
    for (; x + 8 <= count; x += 8, p += 32) {
        std::uint64_t a, b, c, d;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        std::memcpy(&c, p + 16, 8);
        std::memcpy(&d, p + 24, 8);
        h = mix(h, a & pairMask);
        g = mix(g, b & pairMask);
        e = mix(e, c & pairMask);
        f = mix(f, d & pairMask);
    }
    for (; x + 2 <= count; x += 2, p += 8) {
        std::uint64_t a;
        std::memcpy(&a, p, 8);
        h = mix(h, a & pairMask);
    }
    for (; x < count; ++x)
        g = mix(g, colourAt(view, start + x, y));
    return h ^ (g * 0xc2b2ae3d27d4eb4full) ^ mix(e, f * 0x165667b19e3779f9ull);
}

// Whether the row segment [x, x + width) of row y in `current` equals that of row y + dy,
// column x + dx, in `previous`.
bool segmentEquals(const PixelView& current, const PixelView& previous, std::int64_t x, std::int64_t y,
                   std::int64_t width, std::int64_t dx, std::int64_t dy) {
    const std::uint8_t* a =
        current.pixels + static_cast<std::size_t>(y) * current.bytesPerRow + static_cast<std::size_t>(x) * 4;
    const std::uint8_t* b = previous.pixels + static_cast<std::size_t>(y + dy) * previous.bytesPerRow +
                            static_cast<std::size_t>(x + dx) * 4;
    // The unused byte is almost always the same in both, and the library compare is far wider.
    if (std::memcmp(a, b, static_cast<std::size_t>(width) * 4) == 0) return true;
    std::int64_t i = 0;
    for (; i + 2 <= width; i += 2) {
        std::uint64_t p, q;
        std::memcpy(&p, a + i * 4, 8);
        std::memcpy(&q, b + i * 4, 8);
        if ((p ^ q) & pairMask) return false;
    }
    for (; i < width; ++i) {
        std::uint32_t p, q;
        std::memcpy(&p, a + i * 4, 4);
        std::memcpy(&q, b + i * 4, 4);
        if ((p ^ q) & colourMask) return false;
    }
    return true;
}

// Keys of the places where successive rows (or columns) differ. On real screens single rows repeat
// everywhere: blank bands, solid bars of text, table rules, list rows, icons in a column, the stems
// of large type. Such a row is found at many places and proves no shift, and in a pane of
// bar-shaped text every row is one of them. Where the picture changes from one row to the next,
// though, the pair of rows, together with how long the run above it lasted, is as distinctive as
// the lines it joins. The key is made of the row before, the row itself and the length of the run
// before; a row equal to the one before has none (noKey). Neither has the first row of the range,
// with no row before it there, nor the end of the first run, whose length is unknown.
void transitionKeys(const std::vector<std::uint64_t>& hashes, std::vector<std::uint64_t>& keys) {
    keys.assign(hashes.size(), noKey);
    std::size_t runStart = 0;
    bool runKnown = false;
    for (std::size_t i = 1; i < hashes.size(); ++i) {
        if (hashes[i] == hashes[i - 1]) continue;
        if (runKnown) {
            const std::uint64_t run = std::min<std::uint64_t>(i - runStart, longestCountedRun);
            const std::uint64_t key = mix(mix(mix(0x6a09e667f3bcc909ull, hashes[i - 1]), hashes[i]), run);
            keys[i] = key == noKey ? 1 : key;
        }
        runStart = i;
        runKnown = true;
    }
}

Rect toRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return Rect(static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
                static_cast<double>(h));
}

} // namespace

void ScrollDetector::clearVotes() {
    votes_.assign(static_cast<std::size_t>(2 * searchRangePixels + 1), 0);
    repeatVotes_.assign(static_cast<std::size_t>(2 * searchRangePixels + 1), 0);
}

void ScrollDetector::PlaceIndex::build(const std::vector<std::uint64_t>& values, std::uint64_t skipped) {
    std::size_t size = 16;
    while (size < 2 * values.size())
        size *= 2;
    mask_ = size - 1;
    slots_.assign(size, Places{});
    values_.resize(size);
    next_.resize(values.size());
    // From the last place back, so that each chain runs forward.
    for (std::size_t i = values.size(); i-- > 0;) {
        const std::uint64_t value = values[i];
        if (value == skipped) continue;
        std::uint64_t slot = (value ^ (value >> 32)) & mask_;
        while (slots_[slot].count != 0 && values_[slot] != value)
            slot = (slot + 1) & mask_;
        Places& places = slots_[slot];
        values_[slot] = value;
        next_[i] = places.first;
        places.first = static_cast<std::uint32_t>(i);
        ++places.count;
    }
}

ScrollDetector::PlaceIndex::Places ScrollDetector::PlaceIndex::find(std::uint64_t value) const {
    for (std::uint64_t slot = (value ^ (value >> 32)) & mask_;; slot = (slot + 1) & mask_) {
        if (slots_[slot].count == 0) return {};
        if (values_[slot] == value) return slots_[slot];
    }
}

void ScrollDetector::addVotes(const std::vector<std::uint64_t>& fresh, std::int64_t firstFresh,
                              const std::vector<std::uint64_t>& old, std::int64_t firstOld) {
    transitionKeys(fresh, freshKeys_);
    transitionKeys(old, oldKeys_);
    oldRowPlaces_.build(old, noKey);
    oldKeyPlaces_.build(oldKeys_, noKey);
    using Places = PlaceIndex::Places;
    auto vote = [&](const PlaceIndex& index, const Places& places, std::int64_t position,
                    std::vector<std::uint32_t>& table, std::uint32_t weight) {
        for (std::uint32_t p = places.first; p != PlaceIndex::none; p = index.next(p)) {
            const std::int64_t d = firstOld + static_cast<std::int64_t>(p) - position;
            if (d != 0 && d >= -searchRangePixels && d <= searchRangePixels)
                table[static_cast<std::size_t>(d + searchRangePixels)] += weight;
        }
    };
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const std::int64_t position = firstFresh + static_cast<std::int64_t>(i);
        // A row (or a place) that did not change says nothing about where the others went.
        const std::int64_t same = position - firstOld;
        const bool hasSame = same >= 0 && same < static_cast<std::int64_t>(old.size());
        // A row found at a few places votes for them; a row found at many, where it begins a run,
        // votes with the key of that place.
        const Places rows = oldRowPlaces_.find(fresh[i]);
        if (rows.count == 0) continue;
        const bool rowSame = hasSame && old[static_cast<std::size_t>(same)] == fresh[i];
        if (rows.count <= maximumRepeats) {
            if (!rowSame) vote(oldRowPlaces_, rows, position, votes_, 1);
            continue;
        }
        // Inside a run the row itself is all there is to go by.
        const std::uint64_t key = freshKeys_[i];
        if (key == noKey) {
            if (!rowSame && rows.count <= maximumSharedRepeats)
                vote(oldRowPlaces_, rows, position, repeatVotes_, repeatVoteScale / rows.count);
            continue;
        }
        if (hasSame && oldKeys_[static_cast<std::size_t>(same)] == key) continue;
        const Places keys = oldKeyPlaces_.find(key);
        if (keys.count <= maximumRepeats)
            vote(oldKeyPlaces_, keys, position, votes_, 1);
        else if (keys.count <= maximumSharedRepeats)
            vote(oldKeyPlaces_, keys, position, repeatVotes_, repeatVoteScale / keys.count);
    }
}

std::size_t ScrollDetector::bestShift(std::int64_t& shift) const {
    auto best = std::max_element(votes_.begin(), votes_.end());
    shift = static_cast<std::int64_t>(best - votes_.begin()) - searchRangePixels;
    return *best;
}

std::vector<std::int64_t> ScrollDetector::repeatedShifts(std::size_t count, std::int64_t except) const {
    std::vector<std::int64_t> shifts;
    const std::uint32_t best = *std::max_element(repeatVotes_.begin(), repeatVotes_.end());
    const std::uint32_t threshold = std::max(minimumRepeatVotes, best / 2);
    for (std::size_t i = 0; i < repeatVotes_.size(); ++i) {
        const std::int64_t d = static_cast<std::int64_t>(i) - searchRangePixels;
        if (repeatVotes_[i] >= threshold && d != except) shifts.push_back(d);
    }
    // A pane that repeats agrees on every period's shift alike; the nearest keeps the most rows.
    std::stable_sort(shifts.begin(), shifts.end(),
                     [](std::int64_t a, std::int64_t b) { return std::abs(a) < std::abs(b); });
    if (shifts.size() > count) shifts.resize(count);
    return shifts;
}

bool ScrollDetector::findVertical(const PixelView& previous, const PixelView& current, const Box& box,
                                  std::size_t rectIndex, std::vector<Candidate>& found) {
    if (box.height < 2 * static_cast<std::int64_t>(minimumMovedRows) || box.width < minimumMovedColumns)
        return false;
    const auto spans = spansOf(box.x, box.width, spanCount, spanPixels);
    const std::size_t spanTotal = spans.size();
    const std::int64_t oldFirst = std::max<std::int64_t>(0, box.y - searchRangePixels);
    const std::int64_t oldEnd =
        std::min<std::int64_t>(previous.height, box.y + box.height + searchRangePixels);
    const auto freshRows = static_cast<std::size_t>(box.height);
    const auto oldRows = static_cast<std::size_t>(oldEnd - oldFirst);
    // Rows are read a few ahead of their hashing: the spans of successive rows lie far apart, out of
    // reach of the memory prefetcher.
    constexpr std::int64_t prefetchRows = 4;
    auto hashRows = [&](const PixelView& view, std::int64_t first, std::size_t rows, std::uint64_t* out) {
        for (std::size_t r = 0; r < rows; ++r) {
            const std::int64_t y = first + static_cast<std::int64_t>(r);
            if (y + prefetchRows < static_cast<std::int64_t>(view.height))
                for (const auto& [start, count] : spans)
                    for (std::int64_t x = 0; x < count; x += 16)
                        __builtin_prefetch(view.pixels +
                                           static_cast<std::size_t>(y + prefetchRows) * view.bytesPerRow +
                                           static_cast<std::size_t>(start + x) * 4);
            for (std::size_t s = 0; s < spanTotal; ++s)
                out[r * spanTotal + s] = spanHash(view, y, spans[s].first, spans[s].second);
        }
    };
    freshHashes_.resize(freshRows * spanTotal);
    hashRows(current, box.y, freshRows, freshHashes_.data());
    oldHashes_.resize(oldRows * spanTotal);
    // The previous picture's rows were hashed when it was the current one, where the spans agree.
    const bool cached = previous.generation != 0 && lastCurrent_.pixels == previous.pixels &&
                        lastCurrent_.generation == previous.generation && lastCurrent_.spans == spans;
    const std::int64_t cachedEnd =
        lastCurrent_.firstRow +
        static_cast<std::int64_t>(lastCurrent_.hashes.size() / std::max<std::size_t>(1, spanTotal));
    for (std::int64_t y = oldFirst; y < oldEnd;) {
        const auto r = static_cast<std::size_t>(y - oldFirst);
        if (cached && y >= lastCurrent_.firstRow && y < cachedEnd) {
            const std::int64_t end = std::min(oldEnd, cachedEnd);
            std::copy_n(lastCurrent_.hashes.begin() +
                            static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y - lastCurrent_.firstRow) *
                                                        spanTotal),
                        static_cast<std::size_t>(end - y) * spanTotal,
                        oldHashes_.begin() + static_cast<std::ptrdiff_t>(r * spanTotal));
            y = end;
            continue;
        }
        const std::int64_t end =
            cached && y < lastCurrent_.firstRow ? std::min(oldEnd, lastCurrent_.firstRow) : oldEnd;
        hashRows(previous, y, static_cast<std::size_t>(end - y), oldHashes_.data() + r * spanTotal);
        y = end;
    }
    if (current.generation != 0 && nextCurrent_.hashes.size() < freshHashes_.size()) {
        // The largest rectangle's rows serve the next call best.
        nextCurrent_.pixels = current.pixels;
        nextCurrent_.generation = current.generation;
        nextCurrent_.spans = spans;
        nextCurrent_.firstRow = box.y;
        nextCurrent_.hashes = freshHashes_;
    }
    // Each span votes on its own: a window lying over some of them leaves the others to find the
    // shift of the content beside it.
    clearVotes();
    for (std::size_t s = 0; s < spanTotal; ++s) {
        freshSpan_.resize(freshRows);
        for (std::size_t r = 0; r < freshRows; ++r)
            freshSpan_[r] = freshHashes_[r * spanTotal + s];
        oldSpan_.resize(oldRows);
        for (std::size_t r = 0; r < oldRows; ++r)
            oldSpan_[r] = oldHashes_[r * spanTotal + s];
        addVotes(freshSpan_, box.y, oldSpan_, oldFirst);
    }
    std::int64_t dy = 0;
    const bool voted = bestShift(dy) >= minimumVotes;
    const std::size_t before = found.size();
    Candidate primary;
    if (voted && confirmShift(previous, current, box, 0, dy, rectIndex, primary)) {
        const bool enough = primary.savedPixels * 2 >= static_cast<std::uint64_t>(box.width * box.height);
        found.push_back(std::move(primary));
        if (enough) return true;
    }

    // Repeated content: of the shifts its rows agree on, those under which the sampled spans hold
    // over the most rows are confirmed on the pixels.
    std::vector<std::pair<std::uint64_t, std::int64_t>> ranked;
    for (std::int64_t d : repeatedShifts(8, voted ? dy : 0)) {
        std::uint64_t held = 0;
        for (std::size_t s = 0; s < spanTotal; ++s) {
            std::uint64_t run = 0;
            for (std::size_t r = 0; r <= freshRows; ++r) {
                const std::int64_t o = box.y + static_cast<std::int64_t>(r) + d - oldFirst;
                if (r < freshRows && o >= 0 && o < static_cast<std::int64_t>(oldRows) &&
                    freshHashes_[r * spanTotal + s] ==
                        oldHashes_[static_cast<std::size_t>(o) * spanTotal + s]) {
                    ++run;
                    continue;
                }
                if (run >= minimumMovedRows) held += run;
                run = 0;
            }
        }
        if (held >= spanTotal * minimumMovedRows) ranked.emplace_back(held, d);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each is kept, as another rectangle may be reproduced by one of them as well, until one
    // leaves little to send.
    const auto area = static_cast<std::uint64_t>(box.width * box.height);
    for (std::size_t i = 0; i < std::min(ranked.size(), repeatedShiftTries); ++i) {
        Candidate other;
        if (!confirmShift(previous, current, box, 0, ranked[i].second, rectIndex, other)) continue;
        const bool enough = other.savedPixels * 8 >= area * 7;
        found.push_back(std::move(other));
        if (enough) break;
    }
    return found.size() > before;
}

bool ScrollDetector::confirmShift(const PixelView& previous, const PixelView& current, const Box& box,
                                  std::int64_t dx, std::int64_t dy, std::size_t rectIndex, Candidate& out) {
    if (box.height < static_cast<std::int64_t>(minimumMovedRows) || box.width < minimumMovedColumns)
        return false;
    // Which column cells of each row are the previous picture's shifted by (dx, dy), on every pixel.
    cellEdges_.clear();
    cellEdges_.push_back(box.x);
    for (std::int64_t x = (box.x / columnCellPixels + 1) * columnCellPixels; x < box.x + box.width;
         x += columnCellPixels)
        cellEdges_.push_back(x);
    cellEdges_.push_back(box.x + box.width);
    const std::size_t cells = cellEdges_.size() - 1;
    const auto rows = static_cast<std::size_t>(box.height);
    cellMatches_.assign(rows * cells, 0);
    const bool rowsInside = box.x + dx >= 0 && box.x + box.width + dx <= previous.width;
    bool anyMatch = false;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::int64_t y = box.y + static_cast<std::int64_t>(r);
        if (y + dy < 0 || y + dy >= previous.height) continue;
        std::uint8_t* row = cellMatches_.data() + r * cells;
        // Most rows of a scroll match whole, in one compare.
        if (rowsInside && segmentEquals(current, previous, box.x, y, box.width, dx, dy)) {
            std::fill_n(row, cells, std::uint8_t{1});
            anyMatch = true;
            continue;
        }
        for (std::size_t c = 0; c < cells; ++c) {
            const std::int64_t x0 = cellEdges_[c], x1 = cellEdges_[c + 1];
            if (x0 + dx < 0 || x1 + dx > previous.width) continue;
            if (segmentEquals(current, previous, x0, y, x1 - x0, dx, dy)) {
                row[c] = 1;
                anyMatch = true;
            }
        }
    }
    if (!anyMatch) return false;
    out = Candidate{};
    out.dx = dx;
    out.dy = dy;
    out.rectIndex = rectIndex;
    collectVertical(box, out);
    return !out.moved.empty();
}

void ScrollDetector::collectVertical(const Box& box, Candidate& out) {
    const std::size_t cells = cellEdges_.size() - 1;
    const auto rows = static_cast<std::size_t>(box.height);
    auto widthOf = [&](std::size_t c0, std::size_t c1) { return cellEdges_[c1] - cellEdges_[c0]; };

    // Moved blocks grow down row by row over runs of matching cells. A block goes on while its
    // row's run holds all its cells; one that has not reached its minimum height yet narrows to
    // its matching parts instead of ending, so content that changed along a slanted edge costs a
    // few cells rather than whole rows.
    struct Open {
        std::size_t c0, c1;
        std::int64_t top;
    };
    std::vector<Open> open, next;
    std::vector<std::uint8_t> taken(cells);
    std::vector<Box> moved;
    auto minimumRows = [&](const Open& o) {
        return static_cast<std::int64_t>(o.c0 == 0 && o.c1 == cells ? minimumMovedRows
                                                                    : minimumPartialMovedRows);
    };
    auto close = [&](const Open& o, std::int64_t bottom) {
        if (bottom - o.top >= minimumRows(o))
            moved.push_back({cellEdges_[o.c0], o.top, widthOf(o.c0, o.c1), bottom - o.top});
    };
    for (std::size_t r = 0; r <= rows; ++r) {
        const std::int64_t y = box.y + static_cast<std::int64_t>(r);
        const std::uint8_t* row = r < rows ? cellMatches_.data() + r * cells : nullptr;
        // Most rows of a scroll go on with the one block that spans the box.
        if (row && open.size() == 1 && open.front().c0 == 0 && open.front().c1 == cells &&
            std::memchr(row, 0, cells) == nullptr)
            continue;
        auto matches = [&](std::size_t c) { return row && row[c]; };
        std::fill(taken.begin(), taken.end(), std::uint8_t{0});
        next.clear();
        for (Open o : open) {
            std::size_t end = o.c0;
            while (end < o.c1 && matches(end))
                ++end;
            if (end == o.c1) {
                next.push_back(o);
            } else if (y - o.top < minimumRows(o)) {
                // Each matching part of the block's cells goes on from the block's top.
                for (std::size_t c = o.c0; c < o.c1;) {
                    if (!matches(c)) {
                        ++c;
                        continue;
                    }
                    std::size_t e = c;
                    while (e < o.c1 && matches(e))
                        ++e;
                    if (widthOf(c, e) >= minimumMovedColumns) next.push_back({c, e, o.top});
                    c = e;
                }
            } else {
                close(o, y);
            }
        }
        for (const Open& o : next)
            std::fill(taken.begin() + static_cast<std::ptrdiff_t>(o.c0),
                      taken.begin() + static_cast<std::ptrdiff_t>(o.c1), std::uint8_t{1});
        // Matching cells no block holds start blocks of their own.
        for (std::size_t c = 0; c < cells;) {
            if (!matches(c) || taken[c]) {
                ++c;
                continue;
            }
            std::size_t e = c;
            while (e < cells && matches(e) && !taken[e])
                ++e;
            if (widthOf(c, e) >= minimumMovedColumns) next.push_back({c, e, y});
            c = e;
        }
        open.swap(next);
    }

    // Everything of the box outside the moved blocks remains changed: runs of uncovered cells,
    // grown down while the next row has the same run.
    std::vector<std::uint8_t> covered(rows * cells, 0);
    for (const Box& b : moved) {
        const auto c0 = static_cast<std::size_t>(std::lower_bound(cellEdges_.begin(), cellEdges_.end(), b.x) -
                                                 cellEdges_.begin());
        const auto c1 = static_cast<std::size_t>(
            std::lower_bound(cellEdges_.begin(), cellEdges_.end(), b.x + b.width) - cellEdges_.begin());
        for (std::int64_t y = b.y; y < b.y + b.height; ++y)
            std::fill_n(covered.begin() +
                            static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y - box.y) * cells + c0),
                        c1 - c0, std::uint8_t{1});
        out.savedPixels += static_cast<std::uint64_t>(b.width * b.height);
    }
    struct Run {
        std::size_t c0, c1;
        std::int64_t top;
    };
    std::vector<Run> runs, continued;
    for (std::size_t r = 0; r <= rows; ++r) {
        const std::int64_t y = box.y + static_cast<std::int64_t>(r);
        if (r < rows && runs.empty() && std::memchr(covered.data() + r * cells, 0, cells) == nullptr)
            continue;
        continued.clear();
        for (std::size_t c = 0; r < rows && c < cells;) {
            if (covered[r * cells + c]) {
                ++c;
                continue;
            }
            std::size_t e = c;
            while (e < cells && !covered[r * cells + e])
                ++e;
            auto same =
                std::find_if(runs.begin(), runs.end(), [&](const Run& u) { return u.c0 == c && u.c1 == e; });
            if (same != runs.end()) {
                continued.push_back(*same);
                runs.erase(same);
            } else {
                continued.push_back({c, e, y});
            }
            c = e;
        }
        for (const Run& u : runs)
            out.remaining.push_back({cellEdges_[u.c0], u.top, widthOf(u.c0, u.c1), y - u.top});
        runs.swap(continued);
    }
    out.moved = std::move(moved);
}

bool ScrollDetector::findHorizontal(const PixelView& previous, const PixelView& current, const Box& box,
                                    std::size_t rectIndex, std::vector<Candidate>& found) {
    if (box.width < 2 * static_cast<std::int64_t>(minimumMovedColumns) ||
        box.height < static_cast<std::int64_t>(minimumMovedRows))
        return false;
    const auto spans = spansOf(box.y, box.height, columnSpans, columnSpanRows);
    const std::int64_t oldFirst = std::max<std::int64_t>(0, box.x - searchRangePixels);
    const std::int64_t oldEnd = std::min<std::int64_t>(previous.width, box.x + box.width + searchRangePixels);
    // Columns are hashed a row at a time, so the pictures are read in memory order.
    auto columnHashes = [&](const PixelView& view, std::int64_t first, std::int64_t end,
                            std::vector<std::uint64_t>& hashes) {
        hashes.assign(static_cast<std::size_t>(end - first), 0x84222325cbf29ce4ull);
        for (const auto& [start, count] : spans)
            for (std::int64_t y = start; y < start + count; ++y)
                for (std::int64_t x = first; x < end; ++x)
                    hashes[static_cast<std::size_t>(x - first)] =
                        mix(hashes[static_cast<std::size_t>(x - first)], colourAt(view, x, y));
    };
    columnHashes(current, box.x, box.x + box.width, freshHashes_);
    columnHashes(previous, oldFirst, oldEnd, oldHashes_);
    std::int64_t dx = 0;
    clearVotes();
    addVotes(freshHashes_, box.x, oldHashes_, oldFirst);
    const bool voted = bestShift(dx) >= minimumVotes;
    const std::size_t before = found.size();
    Candidate primary;
    if (voted && confirmColumns(previous, current, box, oldFirst, oldEnd, dx, rectIndex, primary)) {
        const bool enough = primary.savedPixels * 2 >= static_cast<std::uint64_t>(box.width * box.height);
        found.push_back(std::move(primary));
        if (enough) return true;
    }
    // Repeated columns (a row of identical tiles, a ruler): the shifts under which most columns
    // hold, nearest first.
    std::vector<std::pair<std::uint64_t, std::int64_t>> ranked;
    for (std::int64_t d : repeatedShifts(8, voted ? dx : 0)) {
        std::uint64_t held = 0;
        for (std::int64_t x = box.x; x < box.x + box.width; ++x) {
            const std::int64_t source = x + d;
            held += source >= oldFirst && source < oldEnd &&
                    freshHashes_[static_cast<std::size_t>(x - box.x)] ==
                        oldHashes_[static_cast<std::size_t>(source - oldFirst)];
        }
        if (held >= minimumMovedColumns) ranked.emplace_back(held, d);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < std::min(ranked.size(), repeatedShiftTries); ++i) {
        Candidate other;
        if (!confirmColumns(previous, current, box, oldFirst, oldEnd, ranked[i].second, rectIndex, other))
            continue;
        const bool enough = other.savedPixels * 8 >= static_cast<std::uint64_t>(box.width * box.height) * 7;
        found.push_back(std::move(other));
        if (enough) break;
    }
    return found.size() > before;
}

bool ScrollDetector::confirmColumns(const PixelView& previous, const PixelView& current, const Box& box,
                                    std::int64_t oldFirst, std::int64_t oldEnd, std::int64_t dx,
                                    std::size_t rectIndex, Candidate& out) const {
    // The longest run of columns whose sampled hashes match, then confirmed on every row.
    std::int64_t bestStart = 0, bestLength = 0, runStart = -1;
    for (std::int64_t x = box.x; x <= box.x + box.width; ++x) {
        const std::int64_t source = x + dx;
        const bool match = x < box.x + box.width && source >= oldFirst && source < oldEnd &&
                           freshHashes_[static_cast<std::size_t>(x - box.x)] ==
                               oldHashes_[static_cast<std::size_t>(source - oldFirst)];
        if (match && runStart < 0) runStart = x;
        if (!match && runStart >= 0) {
            if (x - runStart > bestLength) {
                bestStart = runStart;
                bestLength = x - runStart;
            }
            runStart = -1;
        }
    }
    if (bestLength < static_cast<std::int64_t>(minimumMovedColumns)) return false;
    for (std::int64_t y = box.y; y < box.y + box.height; ++y)
        if (!segmentEquals(current, previous, bestStart, y, bestLength, dx, 0)) return false;
    out = Candidate{};
    out.dx = dx;
    out.rectIndex = rectIndex;
    out.moved.push_back({bestStart, box.y, bestLength, box.height});
    out.savedPixels = static_cast<std::uint64_t>(bestLength * box.height);
    if (bestStart > box.x) out.remaining.push_back({box.x, box.y, bestStart - box.x, box.height});
    if (bestStart + bestLength < box.x + box.width)
        out.remaining.push_back(
            {bestStart + bestLength, box.y, box.x + box.width - bestStart - bestLength, box.height});
    return true;
}

DisplayStreamUpdate ScrollDetector::detect(const PixelView& previous, const PixelView& current,
                                           const std::vector<Rect>& refreshed) {
    if (!previous.pixels || !current.pixels || previous.width != current.width ||
        previous.height != current.height)
        return DisplayStreamUpdate(refreshed);

    nextCurrent_.hashes.clear();
    nextCurrent_.pixels = nullptr;
    std::vector<Candidate> candidates;
    std::vector<Box> boxes(refreshed.size());
    for (std::size_t i = 0; i < refreshed.size(); ++i) {
        // Whole pixels inside the picture, grown outward like the changed region's edges.
        const Rect& r = refreshed[i];
        const std::int64_t x0 =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(r.minX())), 0, current.width);
        const std::int64_t y0 =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(r.minY())), 0, current.height);
        const std::int64_t x1 =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(r.maxX())), 0, current.width);
        const std::int64_t y1 =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(r.maxY())), 0, current.height);
        if (x1 <= x0 || y1 <= y0) continue;
        const Box box{x0, y0, x1 - x0, y1 - y0};
        boxes[i] = box;
        if (!findVertical(previous, current, box, i, candidates))
            findHorizontal(previous, current, box, i, candidates);
    }
    std::swap(lastCurrent_, nextCurrent_);
    if (candidates.empty()) return DisplayStreamUpdate(refreshed);

    // One offset per update: the one that saves the most pixels over all rectangles (a rectangle
    // of repeated content may offer several).
    std::map<std::pair<std::int64_t, std::int64_t>, std::uint64_t> savings;
    for (const Candidate& c : candidates)
        savings[{c.dx, c.dy}] += c.savedPixels;
    const auto best = std::max_element(savings.begin(), savings.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto [dx, dy] = best->first;

    std::vector<const Candidate*> chosen(refreshed.size(), nullptr);
    std::vector<bool> tried(refreshed.size(), false);
    for (const Candidate& c : candidates) {
        tried[c.rectIndex] = true;
        if (c.dx == dx && c.dy == dy) chosen[c.rectIndex] = &c;
    }
    // Where only other offsets were found, content that repeats may hold under this one as well.
    std::vector<Candidate> rechecked;
    rechecked.reserve(refreshed.size());
    for (std::size_t i = 0; i < refreshed.size(); ++i) {
        if (!tried[i] || chosen[i]) continue;
        Candidate other;
        if (confirmShift(previous, current, boxes[i], dx, dy, i, other)) {
            rechecked.push_back(std::move(other));
            chosen[i] = &rechecked.back();
        }
    }

    std::vector<Rect> moved;
    std::vector<Rect> changed;
    for (const Candidate* c : chosen) {
        if (!c) continue;
        for (const Box& b : c->moved)
            moved.push_back(toRect(b.x, b.y, b.width, b.height));
        for (const Box& b : c->remaining)
            changed.push_back(toRect(b.x, b.y, b.width, b.height));
    }
    for (std::size_t i = 0; i < refreshed.size(); ++i)
        if (!chosen[i]) changed.push_back(refreshed[i]);
    return DisplayStreamUpdate(std::move(changed), std::move(moved), static_cast<double>(dx),
                               static_cast<double>(dy));
}

} // namespace vtl

// The seeded events' xdotool words, read without a program: every key and button an event presses
// it lets go again before the event ends (one left down would change every event after it, and
// the round's own end), nothing follows the text an event types (xdotool types all that follows
// `type`), and a seed gives the same events each time it is drawn; the tour draws every kind of
// event it has; and its places stay on the screen whatever the window they go to.
#include "RandomTour.h"

#include <cctype>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace vtl::test;

// What is wrong with an event's words: the keys and buttons they leave down ("key NAME", "button
// N"), and words after the text `type` types, which xdotool would type as well.
std::set<std::string> faultsOf(const std::string& words) {
    static const std::set<std::string> commands = {
        "mousemove", "mousemove_relative", "sleep",   "click",         "keydown", "keyup", "key",
        "type",      "mousedown",          "mouseup", "windowactivate"};
    std::set<std::string> faults;
    std::istringstream tokens(words);
    std::string command;
    bool quoted = false, typed = false;
    for (std::string token; tokens >> token;) {
        if (typed) {
            faults.insert("words after the typed text");
            break;
        }
        // The text, quoted, may hold spaces and command names.
        if (quoted || token.front() == '\'') {
            const bool closes = token.back() == '\'' && (quoted || token.size() > 1);
            quoted = !closes;
            typed = closes && command == "type";
            continue;
        }
        if (commands.count(token)) {
            command = token;
            continue;
        }
        if (command == "keydown") faults.insert("key " + token);
        if (command == "keyup") faults.erase("key " + token);
        if (command == "mousedown") faults.insert("button " + token);
        if (command == "mouseup") faults.erase("button " + token);
    }
    return faults;
}

TEST(RandomEventWords, KeysAndButtonsAreLetGoNothingFollowsTypedTextAndASeedGivesItsEventsAgain) {
    for (const std::uint64_t seed : {1ULL, 7ULL, 42ULL, 2024ULL, 1912680463845902981ULL,
                                     5393239767176874140ULL, 14437830267284435456ULL}) {
        RandomInput composition(seed, "W"), again(seed, "W");
        RandomTour tour(seed), tourAgain(seed);
        for (int i = 0; i < 3000; ++i) {
            const RandomEvent event = composition.next();
            EXPECT_EQ(event.words, again.next().words) << "seed " << seed << ", event " << i;
            EXPECT_EQ(faultsOf(event.words), std::set<std::string>{})
                << "seed " << seed << ": " << event.words;
            const TourEvent step = tour.next();
            EXPECT_EQ(step.words, tourAgain.next().words) << "seed " << seed << ", tour event " << i;
            EXPECT_EQ(faultsOf(step.words), std::set<std::string>{}) << "seed " << seed << ": " << step.words;
        }
    }
}

// What the tour draws at all, over the same seeds: every action, every way another program takes
// the keys, events that go over a file panel or during a recording, recording keys and flicks. A
// kind no draw reaches would leave its faults unfound without a word.
TEST(RandomEventWords, TheTourDrawsEveryActionAndEveryWayKeysAreTaken) {
    std::set<TourAction> actions;
    std::set<KeysTaken> ways;
    std::set<std::string> kinds;
    for (const std::uint64_t seed : {1ULL, 7ULL, 42ULL, 2024ULL, 1912680463845902981ULL,
                                     5393239767176874140ULL, 14437830267284435456ULL}) {
        RandomTour tour(seed);
        for (int i = 0; i < 3000; ++i) {
            const TourEvent event = tour.next();
            actions.insert(event.action);
            if (event.action == TourAction::KeysElsewhere) ways.insert(event.keysTaken);
            if (event.overPanels) kinds.insert("over a panel");
            if (event.whileRecording) kinds.insert("during a recording");
            if (event.words.find("{HOTKEY:") != std::string::npos) kinds.insert("a recording key");
            if (event.words.find("mousemove_relative") != std::string::npos &&
                event.reach.find("flick") != std::string::npos)
                kinds.insert("a flick");
        }
    }
    for (const TourAction action :
         {TourAction::Xdotool, TourAction::Clipboard, TourAction::CloseComposition, TourAction::HandOver,
          TourAction::KeysElsewhere, TourAction::Minimize, TourAction::Restore, TourAction::CloseByManager})
        EXPECT_TRUE(actions.count(action)) << "action " << int(action);
    for (const KeysTaken way : everyWayKeysAreTaken)
        EXPECT_TRUE(ways.count(way)) << nameOf(way);
    EXPECT_EQ(kinds,
              (std::set<std::string>{"over a panel", "during a recording", "a recording key", "a flick"}));
}

// A window the manager moved partly off the screen: the places of events that go to it stay on the
// screen, and no number reads to xdotool as an option (one that did ended a drag before its
// release, leaving the button down and the pointer grabbed).
TEST(RandomEventWords, PlacesOnAWindowPartlyOffTheScreenStayOnIt) {
    const QRect windows[] = {QRect(-481, -390, 650, 576), QRect(1700, 900, 650, 576)};
    for (const std::uint64_t seed : {1ULL, 7ULL, 1369492236809455373ULL}) {
        RandomTour tour(seed);
        std::string firstFault;
        for (int i = 0; i < 3000 && firstFault.empty(); ++i) {
            const TourEvent event = tour.next();
            for (const QRect& window : windows) {
                const std::string words = placedWords(event.words, 77, window);
                std::istringstream tokens(words);
                bool optionsEnded = false;
                for (std::string token; tokens >> token;) {
                    if (token == "--") optionsEnded = true;
                    if (token.size() > 1 && token[0] == '-' &&
                        std::isdigit(static_cast<unsigned char>(token[1])) && !optionsEnded &&
                        firstFault.empty())
                        firstFault = words;
                    if (std::isalpha(static_cast<unsigned char>(token[0]))) optionsEnded = false;
                }
            }
        }
        EXPECT_EQ(firstFault, "") << "seed " << seed;
    }
}

} // namespace

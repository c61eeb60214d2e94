// The real program under seeded random input (RandomInputSession.h): the composition window alone,
// and the whole program with its moves between windows.
//
// The gate runs fixed seeds: some chosen once, and each seed with which the soak found a fault. The
// soak (scripts/soak.sh) runs RandomInputSoak.OneRound again and again with fresh seeds
// (VISTREL_SOAK_SEED), writing each round's events to VISTREL_SOAK_DIR; a seed it prints replays
// that round.
#include "RandomInputSession.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

class RandomInputProgramTest : public vtl::test::RandomInputSession,
                               public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(RandomInputProgramTest, TheWindowStillSavesClosesAndReopensAfterRandomInput) {
    runRound(GetParam(), 300);
}

// Each seed is a suite of its own, so that the test command runs them side by side: most of a round
// is waiting for keys held and the window's answers.
INSTANTIATE_TEST_SUITE_P(Seed1, RandomInputProgramTest, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Seed7, RandomInputProgramTest, ::testing::Values(7));
INSTANTIATE_TEST_SUITE_P(Seed42, RandomInputProgramTest, ::testing::Values(42));
INSTANTIATE_TEST_SUITE_P(Seed2024, RandomInputProgramTest, ::testing::Values(2024));
// A sheet opened while a menu was opening, which gave the activation back to the window the sheet
// blocked: every key after went nowhere.
INSTANTIATE_TEST_SUITE_P(SheetLeftInactive, RandomInputProgramTest,
                         ::testing::Values(1912680463845902981ULL));

class RandomTourProgramTest : public vtl::test::RandomInputSession,
                              public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(RandomTourProgramTest, TheProgramStillSavesClosesAndReopensAfterRandomInputInEveryWindow) {
    runTour(GetParam(), 300);
}

// A recording hid the compositions it had minimized: the window manager forgot them, and at the
// end no window was left to bring "edit" back from.
INSTANTIATE_TEST_SUITE_P(CompositionsHiddenByARecording, RandomTourProgramTest,
                         ::testing::Values(5393239767176874140ULL));
// A composition activated during the countdown was hidden at the start of the recording with the
// other windows: after it, nothing brought "edit" back.
INSTANTIATE_TEST_SUITE_P(CompositionActivatedDuringTheCountdown, RandomTourProgramTest,
                         ::testing::Values(14437830267284435456ULL));
// A tile's preview put off until a button held elsewhere was let go, then closed (three seeds met
// it): the tile let go of the popover's controller inside the controller's own close, which went on
// in freed memory.
INSTANTIATE_TEST_SUITE_P(PreviewClosedAfterAHeldButton, RandomTourProgramTest,
                         ::testing::Values(11952632021303696383ULL));
INSTANTIATE_TEST_SUITE_P(PreviewClosedAfterAHeldButtonSecondSeed, RandomTourProgramTest,
                         ::testing::Values(9063174730307581727ULL));
INSTANTIATE_TEST_SUITE_P(PreviewClosedAfterAHeldButtonThirdSeed, RandomTourProgramTest,
                         ::testing::Values(7083396490589828479ULL));
// The mouse popover closed by a click elsewhere while its font panel was open: the record window let
// go of the popover's controller inside the panel's call, which went on in freed memory.
INSTANTIATE_TEST_SUITE_P(MousePopoverClosedDuringItsFontPanel, RandomTourProgramTest,
                         ::testing::Values(7675421290199867547ULL));
// A composition activated while a popover of the record window was open: once the popover had
// closed, Ctrl+W went nowhere in it, for the shortcuts still took the record window as active.
INSTANTIATE_TEST_SUITE_P(ShortcutsAfterAPopover, RandomTourProgramTest,
                         ::testing::Values(15833845987719923489ULL));
// A click on the record window's background quicker than the window manager's start of the move it
// asked for: the manager held the pointer and the keyboard, and the end's Ctrl+W and File > Close
// went nowhere. The tour's end now fails on a keyboard held that way.
INSTANTIATE_TEST_SUITE_P(BackgroundClickBeforeTheMove, RandomTourProgramTest,
                         ::testing::Values(13912693967200253300ULL));
// An inspector group torn down while one of its sliders had the focus: the slider, half gone, was
// still taken for one, and the end of its drag would have reached the group going with it.
INSTANTIATE_TEST_SUITE_P(SliderTornDownWithTheFocus, RandomTourProgramTest,
                         ::testing::Values(67454585101923256ULL));
// A drag drawn over a window the manager had moved partly off the screen: a place beyond its edge
// read to xdotool as an option, the drag ended before its release, and the button stayed down with
// the pointer grabbed.
INSTANTIATE_TEST_SUITE_P(DragOverAWindowPartlyOffTheScreen, RandomTourProgramTest,
                         ::testing::Values(1369492236809455373ULL));
// An export's alert that came while a recording started by its key had minimized the compositions:
// the keys had gone to the window manager's own window, taken for another program's, and the alert
// had none.
INSTANTIATE_TEST_SUITE_P(ExportAlertDuringARecording, RandomTourProgramTest,
                         ::testing::Values(6670434684344994149ULL));
// The colour panel's screen pick, begun by Return on its focused button as the input ended: it
// holds the pointer and the keys until a click or Escape, as the panel says, and was taken for a
// grab left behind. The round now ends it with Escape and fails if anything stays held.
INSTANTIATE_TEST_SUITE_P(ColourPanelPickingFromTheScreen, RandomTourProgramTest,
                         ::testing::Values(11667300344327070983ULL));
// A window shown for a moment as its close went on (saved through its question's Save As panel):
// the round's ping went to it as it closed, was never read, and was taken for a hang. The round now
// asks another window when the one it pinged has gone.
INSTANTIATE_TEST_SUITE_P(PingedWindowClosing, RandomTourProgramTest,
                         ::testing::Values(3326018552818256541ULL));

// One round of the soak: the seed from VISTREL_SOAK_SEED (skipped without one), as many events as
// VISTREL_SOAK_EVENTS says (300 by default) across the whole program, the events logged to
// VISTREL_SOAK_DIR/SEED.events.
class RandomInputSoak : public vtl::test::RandomInputSession {};

TEST_F(RandomInputSoak, OneRound) {
    const char* seedText = std::getenv("VISTREL_SOAK_SEED");
    if (!seedText || !*seedText) GTEST_SKIP() << "no VISTREL_SOAK_SEED: the soak gives one (scripts/soak.sh)";
    const std::uint64_t seed = std::strtoull(seedText, nullptr, 10);
    const char* eventsText = std::getenv("VISTREL_SOAK_EVENTS");
    const int eventCount = eventsText && *eventsText ? std::max(1, std::atoi(eventsText)) : 300;
    const char* folder = std::getenv("VISTREL_SOAK_DIR");
    std::filesystem::path eventLog;
    if (folder && *folder) {
        std::filesystem::create_directories(folder);
        eventLog = std::filesystem::path(folder) / (std::to_string(seed) + ".events");
    }
    std::cout << "soak round: seed " << seed << ", " << eventCount << " events" << std::endl;
    runTour(seed, eventCount, eventLog);
}

} // namespace

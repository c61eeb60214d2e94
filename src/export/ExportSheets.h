#pragma once
// What an export session shows on its window: the settings sheet with its save panel, the progress
// sheet, and messages. The export views implement it with window-modal dialogs; tests give fakes.
// Owned by the session; main thread only.

#include "export/ExportSettings.h"

#include <functional>
#include <optional>
#include <string>

namespace vtl {

class ExportSheets {
public:
    virtual ~ExportSheets() = default;
    // Shows the settings over the window, then the save panel; `chosen` gets the movie's path, or
    // nothing when either was cancelled. `settings` outlives the sheet.
    virtual void showSettings(ExportSettings& settings, const std::string& fileName,
                              std::function<void(std::optional<std::string> path)> chosen) = 0;
    // The progress sheet, from 0 to the movie's length in seconds; `cancel` is its Cancel button.
    virtual void showProgress(double movieLengthSeconds, std::function<void()> cancel) = 0;
    virtual void advanceProgress(double seconds) = 0;
    virtual void hideProgress() = 0;
    // A window-modal message; titles and texts are shown as given.
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
    // Draws the user's attention to the window once the export has ended.
    virtual void alertUser() = 0;
    // The movie is written: says so and offers the way to it.
    virtual void showExported(const std::string& /*moviePath*/) {}
};

} // namespace vtl

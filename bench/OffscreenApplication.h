#pragma once
// The application the window benchmarks draw in: made on first use, once per process, on the
// offscreen platform unless QT_QPA_PLATFORM names another, with the program's main loop installed
// so that the dispatch queues run from Qt's loop. The first caller's name is the program's name.

#include "platform/mainloop/QtMainLoop.h"

#include <QApplication>
#include <cstdlib>
#include <string>

namespace vtl::bench {

inline QApplication& offscreenApplication(const char* name) {
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* made = new QApplication(argc, argv);
        installQtMainLoop();
        return made;
    }();
    return *app;
}

} // namespace vtl::bench

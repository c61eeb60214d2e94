// The main application: starts the application shell with the view factories of this build.
#include "app/views/VistrelApplication.h"
#include "platform/mainloop/QtMainLoop.h"

#include <QApplication>

#ifdef VISTREL_HAS_DELAY_ANIMATION
#include "app/views/DelayAnimationCountdown.h"
#endif
#if __has_include("platform/mainloop/StallLog.h")
#include "platform/mainloop/StallLog.h"
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationDomain("morlunesoftware.com");
    QApplication::setApplicationName("Vistrel");
    vtl::installQtMainLoop();
#if __has_include("platform/mainloop/StallLog.h")
    vtl::installStallLogFromEnvironment();
#endif
#ifdef VISTREL_HAS_DELAY_ANIMATION
    vtl::VistrelApplication vistrel(vtl::DelayAnimationCountdown::factory());
#else
    vtl::VistrelApplication vistrel({});
#endif
    return vistrel.run();
}

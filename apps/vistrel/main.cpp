// The main application: starts the application shell with the view factories of this build.
#include "DelayAnimationCountdown.h"
#include "RecordWindowOnScreen.h"
#include "app/views/VistrelApplication.h"
#include "platform/mainloop/QtMainLoop.h"
#include "platform/mainloop/StallLog.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationDomain("morlunesoftware.com");
    QApplication::setApplicationName("Vistrel");
    vtl::installQtMainLoop();
    vtl::installStallLogFromEnvironment();
    vtl::VistrelApplication vistrel(vtl::DelayAnimationCountdown::factory(),
                                    vtl::RecordWindowOnScreen::factory());
    return vistrel.run();
}

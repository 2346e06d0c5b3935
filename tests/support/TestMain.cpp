// GoogleTest entry point. Widget tests run headless: without a display the
// offscreen Qt platform is chosen before the application object exists.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>
#ifdef VORN_TEST_GUI
#include "DesktopLook.h"
#include "ProgramFonts.h"

#include <QApplication>

#include <cstdio>
using TApplication = QApplication;
#else
#include <QCoreApplication>
using TApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every test program writes its log, caches and settings into a folder
    // of its own, never into the user's.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("VORN_HOME"))
        qputenv("VORN_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("VORN_SYSTEM_SETTINGS"))
        qputenv("VORN_SYSTEM_SETTINGS", (home.path() + "/system-settings.ini").toLocal8Bit());
    TApplication application(argc, argv);
#ifdef VORN_TEST_GUI
    // Sizes of built windows are compared to the pixel: in any other face
    // than the program's own they would all come out different.
    if (const QStringList missing = vorn::InstallProgramFonts(); !missing.isEmpty()) {
        std::fprintf(stderr,
                     "The program's fonts are missing (%s): install Debian's fonts-wine, as "
                     "./tools/vorn-dev test does.\n",
                     qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
    // The pictures the program shows come from the same theme as on a desktop.
    vorn::InstallIconTheme();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

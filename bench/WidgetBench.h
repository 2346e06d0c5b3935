// The setting of a benchmark program that makes widgets: Qt's offscreen
// platform unless another is asked for, the application, and the scripted
// UI port, so that no case can wait on a dialog.
#pragma once

#include "ScriptedUiPort.h"

#include <QApplication>

namespace vorn::bench {

class TWidgetBench {
public:
    TWidgetBench(int &argc, char **argv) : FApplication((UseOffscreen(), argc), argv) {}

private:
    static void UseOffscreen()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication FApplication;
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
};

} // namespace vorn::bench

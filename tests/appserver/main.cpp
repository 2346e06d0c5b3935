// vorn-appserver: the test application server as a program of its own.
//   vorn-appserver [--port N] [--journal FILE] [--fixtures DIR]
// Prints "listening on 127.0.0.1:PORT" once it answers, then serves until
// it is told to shut down or gets SIGINT/SIGTERM.
#include "AppServer.h"
#include "DisplayFormat.h"
#include "FixtureFolder.h"
#include "Fixtures.h"
#include "ReportWorld.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

int main(int argc, char **argv)
{
    vorn::test::TAppServer::TOptions options;
    std::string fixtures = vorn::test::DefaultFixturesFolder();
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--port") && hasValue)
            options.Port = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--journal") && hasValue)
            options.JournalPath = argv[++i];
        else if (!std::strcmp(argv[i], "--fixtures") && hasValue)
            fixtures = argv[++i];
        else {
            std::cerr << "usage: vorn-appserver [--port N] [--journal FILE] [--fixtures DIR]\n";
            return 2;
        }
    }
    // A world whose reports are made here needs fonts: a GUI application
    // without a screen of its own.
    // Reports made here print numbers and dates as the program does,
    // whatever the machine's locale.
    vorn::InstallProgramLocale();
    std::unique_ptr<QGuiApplication> gui;
    const bool reports = vorn::test::WantsReportWorld(QString::fromStdString(fixtures));
    if (reports) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int guiArgc = 1;
        static char name[] = "vorn-appserver";
        static char *guiArgv[] = {name, nullptr};
        gui = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
    }
    try {
        Ice::CtrlCHandler ctrlC;
        vorn::test::TAppServer server(options);
        const auto tables = vorn::test::InstallFixtures(server, fixtures);
        if (reports)
            vorn::test::InstallReportWorld(server, tables);
        ctrlC.setCallback([&server](int) { server.Shutdown(); });
        std::cout << "listening on 127.0.0.1:" << server.Port() << std::endl;
        server.WaitForShutdown();
    } catch (const std::exception &error) {
        std::cerr << "vorn-appserver: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}

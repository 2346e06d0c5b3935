// vorn-appserver: the test application server as a program of its own.
//   vorn-appserver [--port N] [--journal FILE] [--fixtures DIR]
// Prints "listening on 127.0.0.1:PORT" once it answers, then serves until
// it is told to shut down or gets SIGINT/SIGTERM.
#include "AppServer.h"
#include "Fixtures.h"

#include <cstdio>
#include <cstring>
#include <iostream>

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
    try {
        Ice::CtrlCHandler ctrlC;
        vorn::test::TAppServer server(options);
        vorn::test::InstallFixtures(server, fixtures);
        ctrlC.setCallback([&server](int) { server.Shutdown(); });
        std::cout << "listening on 127.0.0.1:" << server.Port() << std::endl;
        server.WaitForShutdown();
    } catch (const std::exception &error) {
        std::cerr << "vorn-appserver: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}

// A second person's program beside the walks of the demo fixture: started
// as its user with steps of its own, a home and pictures of its own, and
// waited on while the first person (the administrator) works, so that a
// test sees what one person's change does to the other's next request.
#pragma once

#include "DemoProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>

namespace vorn::test {

class DemoSecondProgramTest : public DemoWorldTest {
protected:
    // Starts the program as the user, as a second person would beside the
    // walks of the fixture, with a home and pictures of her own.
    void StartSecond(const char *user, const char *password, const QJsonArray &steps)
    {
        FSecondPictures = FHome.filePath(QStringLiteral("pictures-") + QLatin1String(user));
        QFile script(
            FHome.filePath(QStringLiteral("session-") + QLatin1String(user) + QStringLiteral(".json")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QJsonDocument(QJsonObject{{"name", QLatin1String(user)},
                                               {"password", QLatin1String(password)},
                                               {"pictures", FSecondPictures},
                                               {"clicks", steps}})
                         .toJson());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        FSecondHome = FHome.filePath(QStringLiteral("home-") + QLatin1String(user));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", FPlatform);
        environment.insert("VORN_HOME", FSecondHome);
        environment.insert("VORN_SYSTEM_SETTINGS", FHome.filePath("system-settings.ini"));
        environment.insert("VORN_TEST_SESSION", script.fileName());
        FSecond.setProcessEnvironment(environment);
        FSecond.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FSecond.start(QStringLiteral(VORN_PROGRAM_PATH), {"/XML:" + FHome.filePath("servers.xml")});
        ASSERT_TRUE(FSecond.waitForStarted());
    }
    // Waits until done() holds, or the second program has ended.
    bool WaitForSecond(const std::function<bool()> &done, int timeout = StartTimeout)
    {
        for (int waited = 0; waited < timeout; waited += 50) {
            if (done())
                return true;
            if (FSecond.state() == QProcess::NotRunning)
                return done();
            FSecond.waitForFinished(50);
        }
        return done();
    }
    QString SecondPicture(const char *name) const
    {
        return QDir(FSecondPictures).filePath(QLatin1String(name) + QStringLiteral(".png"));
    }
    QString SecondTexts(const char *name) const
    {
        QFile file(QDir(FSecondPictures).filePath(QLatin1String(name) + QStringLiteral(".txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString SecondStopped() const
    {
        QFile file(QDir(FSecondPictures).filePath("stopped.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString SecondLog() const
    {
        QString text;
        QDirIterator files(FSecondHome + QStringLiteral("/log"), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    void KeepSecond(const char *name, const char *as) const
    {
        KeepFile(SecondPicture(name), QLatin1String(as) + QStringLiteral(".png"));
    }

    void TearDown() override
    {
        if (FSecond.state() != QProcess::NotRunning) {
            FSecond.kill();
            FSecond.waitForFinished(EndTimeout);
        }
        DemoWorldTest::TearDown();
    }

    QProcess FSecond;
    QString FSecondPictures;
    QString FSecondHome;
};

} // namespace vorn::test

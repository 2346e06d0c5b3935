// The demo world's program fixture: the test application server over the
// world that `tools/vorn-dev run` writes, and the program itself started on
// it with a scripted session whose pictures and texts the tests read.
#pragma once

#include "Journal.h"
#include "TestAppServer.h"
#include "TestOutput.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::test {

inline constexpr int StartTimeout = 120000;
inline constexpr int EndTimeout = 30000;

inline QJsonObject Step(std::initializer_list<std::pair<QString, QJsonValue>> items)
{
    QJsonObject step;
    for (const auto &[name, value] : items)
        step[name] = value;
    return step;
}

// The steps, then more steps.
inline QJsonArray operator+(QJsonArray steps, const QJsonArray &more)
{
    for (const QJsonValue &step : more)
        steps.append(step);
    return steps;
}

// A step on the form of that name or caption.
inline QJsonObject On(const char *form, std::initializer_list<std::pair<QString, QJsonValue>> items)
{
    QJsonObject step = Step(items);
    step["form"] = QString::fromUtf8(form);
    return step;
}

// The saves of a table, as the server's journal holds them.
inline QList<QJsonObject> SavesOf(const QList<QJsonObject> &journal, double tableId)
{
    QList<QJsonObject> saves;
    for (const QJsonObject &save : JournalRequests(journal, "SetTableRecords"))
        if (JournalNumber(save, "Set_In_Table_Id") == tableId)
            saves << save;
    return saves;
}

inline QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The steps that find a client's contracts by her name in the menu's search
// window, then the steps given.
inline QJsonArray ContractsOf(const char *client, std::initializer_list<QJsonValue> then)
{
    QJsonArray steps{Text("Поиск договоров"),
                     On("frmCONTRACTS", {{"set", "Enabled_CLIENT_NAME_Simple"}, {"value", 1}}),
                     On("frmCONTRACTS", {{"set", "edtCLIENT_NAME_Simple"}, {"text", Text(client)}}),
                     On("frmCONTRACTS", {{"click", "btnSearch"}})};
    for (const QJsonValue &step : then)
        steps.append(step);
    return steps;
}

// Opens the list's row of that key ("CLIENT_ID=3") by its edit button.
inline QJsonObject Open(const char *list, const QString &row)
{
    return On(list, {{"row", row}, {"click", "btnEdit"}});
}

// Opens a found contract: its form is "frmCONTRACTS" followed by its key.
inline QJsonObject OpenContract(int id)
{
    return Open("frmCONTRACTS", QStringLiteral("CONTRACT_ID=%1").arg(id));
}

// A rectangle as the geometry files write it: "left top width height".
inline QRect GeometryRect(const QString &text)
{
    const QStringList numbers = text.split(u' ');
    return numbers.size() == 4
               ? QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt())
               : QRect();
}

// One line of a geometry file: what the scripted session saw of a widget.
// Its kind and name, its place on the screen and what its parents leave in
// sight, whether a scroll bar brings the rest, the width its text needs and
// the width it has, and its text.
struct TShown {
    QString Kind;
    QString Name;
    QRect Place;
    QRect Seen;
    bool Scrolled = false;
    int Need = 0;
    int Room = 0;
    QString Text;
};

inline QList<TShown> OfKind(const QList<TShown> &all, const QString &kind)
{
    QList<TShown> found;
    for (const TShown &each : all)
        if (each.Kind == kind)
            found << each;
    return found;
}

// The first widget of that kind and name (its case aside).
inline std::optional<TShown> Named(const QList<TShown> &all, const QString &kind, const QString &name)
{
    for (const TShown &each : all)
        if (each.Kind == kind && each.Name.compare(name, Qt::CaseInsensitive) == 0)
            return each;
    return std::nullopt;
}

class DemoWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(VORN_DEMO_WORLD "/tables/CONTRACTS.tsv")))
            << "the demo world was not written";
        // The server reads the world as the build wrote it; what the program
        // saves lives only in the server's memory.
        FServer = std::make_unique<TTestAppServer>(QStringLiteral(VORN_DEMO_WORLD));
        FPictures = FHome.filePath("pictures");
        QFile list(FHome.filePath("servers.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<remote version="1"><locators/><servergroups>
  <servergroup name="demo" priority="1">
    <server type="RIVID4" name="Demo" host="127.0.0.1" port="%1"/>
  </servergroup>
</servergroups></remote>
)")
                       .arg(FServer->Port())
                       .toUtf8());
    }

    void TearDown() override
    {
        if (FProgram && FProgram->state() != QProcess::NotRunning) {
            FProgram->kill();
            FProgram->waitForFinished(EndTimeout);
        }
    }

    // Runs the program as the user through the steps until the picture
    // named last is there, then ends it.
    void Play(const char *user, const char *password, const QJsonArray &steps, const char *last)
    {
        const QString lastPicture = Picture(last);
        PlayUntil(
            user, password, steps, [&] { return QFile::exists(lastPicture); }, last);
    }
    // Plays the steps until the picture named last is there or the script
    // stops, so that a walk that cannot go on fails at once.
    void Walk(const char *user, const char *password, const QJsonArray &steps, const char *last)
    {
        const QString lastPicture = Picture(last);
        PlayUntil(
            user, password, steps, [&] { return QFile::exists(lastPicture) || !Stopped().isEmpty(); }, last);
        EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString() << "\nlog:\n" << Log().toStdString();
    }
    // Runs the program as the user through the steps until done() holds
    // (within timeout ms), then ends it.
    void PlayUntil(const char *user, const char *password, const QJsonArray &steps,
                   const std::function<bool()> &done, const char *awaited, int timeout = StartTimeout)
    {
        QFile script(FHome.filePath("session.json"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QJsonDocument(QJsonObject{{"name", QLatin1String(user)},
                                               {"password", QLatin1String(password)},
                                               {"pictures", FPictures},
                                               {"clicks", steps}})
                         .toJson());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

        // The fixture ends each run by SIGTERM, which keeps a changed form's
        // work and has the next start tell of it; only the walks of that
        // note want to be told.
        if (!FKeepWorkNote)
            QFile::remove(FHome.filePath("home/unsaved-work.txt"));
        FProgram = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", FPlatform);
        environment.insert("VORN_HOME", FHome.filePath("home"));
        environment.insert("VORN_SYSTEM_SETTINGS", FHome.filePath("system-settings.ini"));
        environment.insert("VORN_TEST_SESSION", script.fileName());
        for (const auto &[name, value] : FEnvironment)
            environment.insert(name, value);
        FProgram->setProcessEnvironment(environment);
        FProgram->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList arguments = QStringList{"/XML:" + FHome.filePath("servers.xml")} + FArguments;
        if (FWrapper.isEmpty())
            FProgram->start(QStringLiteral(VORN_PROGRAM_PATH), arguments);
        else
            FProgram->start(FWrapper.first(), FWrapper.mid(1) + QStringList{VORN_PROGRAM_PATH} + arguments);
        ASSERT_TRUE(FProgram->waitForStarted());
        bool shown = false;
        for (int waited = 0; waited < timeout && !shown; waited += 50) {
            shown = done();
            if (!shown && FProgram->state() == QProcess::NotRunning)
                break;
            if (!shown)
                FProgram->waitForFinished(50);
        }
        ASSERT_TRUE(shown) << "no " << awaited << "; " << Stopped().toStdString() << "; log:\n"
                           << Log().toStdString();
        FProgram->terminate();
        ASSERT_TRUE(FProgram->waitForFinished(EndTimeout));
        EXPECT_EQ(FProgram->exitCode(), 0);
    }

    // The next runs of the program see a screen of this size.
    void SetScreen(int width, int height)
    {
        const QString config = FHome.filePath(QStringLiteral("screen-%1x%2.json").arg(width).arg(height));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QJsonObject screen{{"name", "screen"},     {"x", 0},           {"y", 0},
                                 {"width", width},       {"height", height}, {"logicalDpi", 96},
                                 {"logicalBaseDpi", 96}, {"dpr", 1.0}};
        file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
        FPlatform = QStringLiteral("offscreen:configfile=") + config;
    }

    QString Picture(const char *name) const
    {
        return QDir(FPictures).filePath(QLatin1String(name) + QStringLiteral(".png"));
    }
    QString Texts(const char *name) const
    {
        QFile file(QDir(FPictures).filePath(QLatin1String(name) + QStringLiteral(".txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList Lines(const char *name) const { return Texts(name).split(u'\n'); }
    // What the picture's texts say after a line's first word (an editor's
    // name, "focus", "search", "current"); none without such a line.
    QString Line(const char *picture, const QString &what,
                 const QString &none = QStringLiteral("(none)")) const
    {
        for (const QString &line : Lines(picture))
            if (line.startsWith(what + u'\t'))
                return line.section(u'\t', 1);
        return none;
    }
    // What the box pictured as name said (its whole text).
    QString BoxText(const char *name) const
    {
        for (const QString &line : Lines(name))
            if (line.startsWith(QLatin1String("text\t")))
                return line.mid(5);
        return {};
    }
    // What a picture's geometry file says of each widget shown.
    QList<TShown> Geometry(const char *name) const
    {
        QList<TShown> shown;
        QFile file(QDir(FPictures).filePath(QLatin1String(name) + QStringLiteral(".geometry.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return shown;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList cells = line.split(u'\t');
            if (cells.size() >= 4)
                shown.push_back({cells[0], cells[1], GeometryRect(cells[2]), GeometryRect(cells[3]),
                                 cells.value(4) == u'1', cells.value(5).toInt(), cells.value(6).toInt(),
                                 cells.mid(7).join(u'\t')});
        }
        return shown;
    }
    static qsizetype Rows(const QStringList &lines)
    {
        qsizetype rows = 0;
        for (const QString &line : lines)
            rows += line.startsWith(QLatin1String("row\t"));
        return rows;
    }
    // Keeps the picture in the test output as "demo-" + its name, and checks
    // that it is a window, not an empty frame.
    void Keep(const char *name) const
    {
        const QImage picture(Picture(name));
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_GT(picture.width(), 300) << name;
        EXPECT_GT(picture.height(), 150) << name;
        const QString kept =
            QDir(TestOutputFolder())
                .filePath(QStringLiteral("demo-") + QLatin1String(name) + QStringLiteral(".png"));
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(Picture(name), kept)) << kept.toStdString();
    }
    QString Stopped() const
    {
        QFile file(QDir(FPictures).filePath("stopped.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The files a report run left in the program's private folder, by the
    // start of their names and their extension.
    QStringList RunFiles(const QString &name, const char *extension) const
    {
        QStringList found;
        const QDir folder(FHome.filePath("home/tmp"));
        for (const QString &file : folder.entryList({name + QStringLiteral("_*") + QLatin1String(extension)},
                                                    QDir::Files, QDir::Name))
            found << folder.filePath(file);
        return found;
    }
    // Keeps a box's picture and what it said; a box is smaller than a window.
    void KeepBox(const char *name) const
    {
        ASSERT_FALSE(QImage(Picture(name)).isNull()) << name;
        KeepFile(Picture(name), QLatin1String(name) + QStringLiteral(".png"));
        KeepFile(QDir(FPictures).filePath(QLatin1String(name) + QStringLiteral(".txt")),
                 QLatin1String(name) + QStringLiteral(".txt"));
    }
    // Keeps a file the program wrote in the test output as "demo-" + name.
    static void KeepFile(const QString &file, const QString &name)
    {
        const QString kept = QDir(TestOutputFolder()).filePath(QStringLiteral("demo-") + name);
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(file, kept)) << kept.toStdString();
    }
    QString Log() const
    {
        QString text;
        QDirIterator files(FHome.filePath("home/log"), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll()); // the log is written in UTF-8
        }
        return text;
    }

    QTemporaryDir FHome;
    QString FPlatform = QStringLiteral("offscreen");
    bool FKeepWorkNote = false;
    // Further arguments of the program's command line ("/TABLEID:100").
    QStringList FArguments;
    // A command the program runs under, its own path and arguments after
    // these ("unshare", "-rm", ...); empty: started directly.
    QStringList FWrapper;
    // Further variables of the program's environment ("QT_SCALE_FACTOR").
    std::vector<std::pair<QString, QString>> FEnvironment;
    std::unique_ptr<TTestAppServer> FServer;
    QString FPictures;
    std::unique_ptr<QProcess> FProgram;
};

} // namespace vorn::test

// The download window of an offered update: its progress, a complete
// download, a failed one and a cancelled one, against a local HTTP server.
#include "UpdateForm.h"

#include "LocalPorts.h"
#include "ModalWindows.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"

#include <QFile>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Answers every request with the body, or holds the connection open without
// an answer.
class TLocalHttp {
public:
    // With hold set, the request is read but never answered, which keeps a download running until
    // the client gives up.
    explicit TLocalHttp(QByteArray body, bool hold = false) : FBody(std::move(body))
    {
        // No port is given, so the system picks a free one; Url() reads it back, and parallel test
        // runs do not collide.
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this, hold] {
            QTcpSocket *socket = FServer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, hold] {
                if (!socket->readAll().contains("\r\n\r\n") || hold)
                    return;
                // The length in the header lets the client tell a complete body from a connection
                // that broke off.
                socket->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(FBody.size())
                              + "\r\n\r\n" + FBody);
                // Closes only after the pending bytes are written, so a large body is not cut
                // short.
                socket->disconnectFromHost();
            });
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/vorn").arg(FServer.serverPort()); }

private:
    QTcpServer FServer;
    QByteArray FBody;
};

class UpdateFormTest : public ::testing::Test {
protected:
    QString Target() const { return FFolder.filePath("vorn-1.0.0.1"); }

    QTemporaryDir FFolder;
    // Declared before the scope that refers to it, so the port is built first and destroyed last.
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
};

TEST_F(UpdateFormTest, ProgressShowsWholePercents)
{
    TUpdateForm form;
    EXPECT_EQ(form.lblPercent->Text(), "0");
    form.GrabberProgress(50, 200);
    EXPECT_EQ(form.lblPercent->Text(), "25%");
    EXPECT_EQ(form.cxProgressBar1->maximum(), 200);
    EXPECT_EQ(form.cxProgressBar1->value(), 50);
    // 2 of 3 is 66.67 percent and shows as 66%: the fraction is cut off, not rounded up.
    form.GrabberProgress(2, 3);
    EXPECT_EQ(form.lblPercent->Text(), "66%");
}

TEST_F(UpdateFormTest, CompleteDownloadIsSavedToTheTarget)
{
    const QByteArray program(20000, 'p');
    TLocalHttp http(program);
    TUpdateForm form;
    // The server lives in this same thread, so it can answer only because Download runs an event
    // loop while it waits.
    EXPECT_EQ(form.Download(http.Url(), "", Target(), ""), IDOK);
    QFile saved(Target());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), program);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(UpdateFormTest, FailedDownloadIsReportedAndCancels)
{
    // Nothing listens on this port, so the connection fails without any outside network.
    const TClosedPort closed;
    TUpdateForm form;
    EXPECT_EQ(form.Download(QStringLiteral("http://127.0.0.1:%1/vorn").arg(closed.Port()), "", Target(), ""),
              IDCANCEL);
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().Text,
              QString::fromUtf8("Ошибка скачивания обновления. \nПроверьте подключение к Интернету."));
    EXPECT_EQ(boxes.first().Flags, MB_OK | MB_ICONINFORMATION);
    // A failed download must leave no file that could pass for the new program.
    EXPECT_FALSE(QFile::exists(Target()));
}

TEST_F(UpdateFormTest, CancelStopsTheDownload)
{
    // The held connection never completes, so the click on the button is what ends the download.
    TLocalHttp http("never sent", true);
    TUpdateForm form;
    // Set up before Download, which does not return until its window is done; a click placed after
    // that call would come too late.
    const TAwaitedWindow cancelled = NextModal<TUpdateForm>(
        "update window", [](TUpdateForm &shown) { QTest::mouseClick(shown.Button1, Qt::LeftButton); });
    EXPECT_EQ(form.Download(http.Url(), "", Target(), ""), IDCANCEL);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(QFile::exists(Target()));
}

} // namespace
} // namespace vorn::test

// The window that downloads an offered new version, with its progress and
// a button to cancel.
#pragma once

#include "ModalForm.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QProgressBar;

namespace vorn {

class TButton;
class THttpFtpGrabber;
class TLabel;

class TUpdateForm : public TModalForm {
    Q_OBJECT
public:
    explicit TUpdateForm(TComponent *owner = nullptr);
    ~TUpdateForm() override;

    // Downloads the address into the target file while the window shows;
    // IDOK after a complete download that was saved, IDCANCEL otherwise.
    // A failure is told in a box, or, with error given, only written there.
    int Download(const QString &url, const QString &login, const QString &targetFile, const QString &password,
                 QString *error = nullptr);

    // The grabber's reports, on the main thread.
    void GrabberProgress(qint64 position, qint64 total);
    void GrabberDone(const QByteArray &stream);
    void GrabberError(const QString &errorText);
    void cxButton1Click();

    QString TargetFile;
    QString *ErrorText = nullptr; // not owned; where a failure's words go instead of a box
    std::unique_ptr<THttpFtpGrabber> Grabber;
    TLabel *Label1;
    TLabel *lblPercent;
    QProgressBar *cxProgressBar1;
    TButton *Button1;
};

// Runs the download window on the main thread; the default download of
// the connection-manager store's update offer.
int DownloadWithUpdateForm(const QString &url, const QString &login, const QString &target,
                           const QString &password, QString *error = nullptr);

} // namespace vorn

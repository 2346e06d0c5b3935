#include "UpdateForm.h"

#include "HttpFtpGrabber.h"
#include "Log.h"
#include "StdControls.h"
#include "UiPort.h"

#include <QProgressBar>
#include <QSaveFile>

#include <limits>

namespace vorn {

TUpdateForm::TUpdateForm(TComponent *owner) : TModalForm(owner), Grabber(std::make_unique<THttpFtpGrabber>())
{
    SetName("UpdateForm");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(420, 72);
    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetText(QString::fromUtf8("Загрузка обновления"));
    Label1->SetBounds(12, 10, 160, 17);
    lblPercent = new TLabel(this);
    lblPercent->SetName("lblPercent");
    lblPercent->SetParent(this);
    lblPercent->SetText("0");
    lblPercent->SetBounds(180, 10, 60, 17);
    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setObjectName("cxProgressBar1");
    cxProgressBar1->setTextVisible(false);
    cxProgressBar1->setGeometry(12, 36, 300, 22);
    Button1 = new TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(this);
    Button1->SetText(QString::fromUtf8("Отмена"));
    Button1->SetBounds(324, 34, 85, 25);
    Button1->OnClick = [this](TComponent *) { cxButton1Click(); };
}

TUpdateForm::~TUpdateForm() = default;

int TUpdateForm::Download(const QString &url, const QString &login, const QString &targetFile,
                          const QString &password, QString *error)
{
    // The address may carry a user and a password: the log gets it masked.
    WriteLog("Update start", MaskedAddress(url));
    TargetFile = targetFile;
    ErrorText = error;
    Grabber->Url = url;
    Grabber->UserName = login;
    Grabber->Password = password;
    Grabber->Passive = true;
    Grabber->OutputMode = omStream;
    Grabber->OnProgress = [this](THttpFtpGrabber *, int, qint64 position, qint64 total, const QString &,
                                 bool &) { GrabberProgress(position, total); };
    // Done and error arrive on the download thread; the window reacts on its own.
    Grabber->OnDoneStream = [this](THttpFtpGrabber *, const QByteArray &stream, qint64, const QString &) {
        const QByteArray copy(stream.constData(), stream.size());
        QMetaObject::invokeMethod(
            this, [this, copy] { GrabberDone(copy); }, Qt::QueuedConnection);
    };
    Grabber->OnError = [this](THttpFtpGrabber *, const QString &errorText) {
        QMetaObject::invokeMethod(
            this, [this, errorText] { GrabberError(errorText); }, Qt::QueuedConnection);
    };
    Grabber->Execute();
    return ShowModal();
}

void TUpdateForm::GrabberProgress(qint64 position, qint64 total)
{
    if (total <= 0)
        return;
    // The fraction is dropped, not rounded.
    lblPercent->SetText(QString::number(static_cast<qint64>(static_cast<double>(position) / total * 100))
                        + '%');
    // The bar counts in ints; large files are shown in steps of 1 KiB.
    const int scale = total > std::numeric_limits<int>::max() ? 1024 : 1;
    cxProgressBar1->setMaximum(static_cast<int>(total / scale));
    cxProgressBar1->setValue(static_cast<int>(std::min(position, total) / scale));
    cxProgressBar1->repaint();
}

void TUpdateForm::GrabberDone(const QByteArray &stream)
{
    if (ModalResult() != 0)
        return;
    WriteLog("Update finished", TargetFile);
    QSaveFile file(TargetFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(stream) != stream.size() || !file.commit()) {
        GrabberError(QString::fromUtf8("Не удается записать ") + TargetFile);
        return;
    }
    SetModalResult(IDOK);
}

void TUpdateForm::GrabberError(const QString &errorText)
{
    if (ModalResult() != 0)
        return;
    WriteLog("Update Error", errorText);
    if (ErrorText)
        *ErrorText = errorText;
    else
        UiPort().MessageBox(
            QString::fromUtf8("Ошибка скачивания обновления. \nПроверьте подключение к Интернету."),
            QString(), MB_OK | MB_ICONINFORMATION);
    SetModalResult(IDCANCEL);
    Grabber->Terminate();
}

void TUpdateForm::cxButton1Click()
{
    SetModalResult(IDCANCEL);
    hide();
    WriteLog("Update ", "Canceled by user request");
    Grabber->Terminate();
}

int DownloadWithUpdateForm(const QString &url, const QString &login, const QString &target,
                           const QString &password, QString *error)
{
    int result = IDCANCEL;
    RunOnMainThread([&] {
        try {
            TUpdateForm form;
            result = form.Download(url, login, target, password, error);
        } catch (const std::exception &failure) {
            WriteLog("Update error", QString::fromUtf8(failure.what()));
            if (error)
                *error = QString::fromUtf8(failure.what());
            result = IDCANCEL;
        } catch (...) {
            WriteLog("Update error", "Unknown");
            result = IDCANCEL;
        }
    });
    return result;
}

} // namespace vorn

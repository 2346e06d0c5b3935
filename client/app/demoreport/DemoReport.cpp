// The demo world's external report library. The program loads it from its
// plug-in folder by the name the reference book of external reports gives
// ("libvorn_demo_report.so") and calls the entry the book names. Each entry
// shows what it was asked to do in a window of its own that does not hold
// the program up; the window is made of Qt's classes alone and its texts
// are copied to the heap (no QStringLiteral, whose text would stay in the
// library's memory), so it outlives the library, which the program
// releases when the call returns.
#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace {

void Show(const QString &title, const QString &text)
{
    auto *box =
        new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName(QString::fromUtf8("DemoReportWindow"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

QString Number(const double *reportId)
{
    return reportId ? QString::number(*reportId, 'f', 0) : QString::fromUtf8("?");
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void RunReport(void *, void *, double *reportId)
{
    Show(QString::fromUtf8("Сводка по договорам филиала"),
         QString::fromUtf8("Отчет № %1 выполнен библиотекой libvorn_demo_report.so.").arg(Number(reportId)));
}

__attribute__((visibility("default"))) void RunPayouts(void *, void *, double *reportId)
{
    Show(QString::fromUtf8("Реестр выплат для бухгалтерии"),
         QString::fromUtf8("Отчет № %1 выполнен библиотекой libvorn_demo_report.so.").arg(Number(reportId)));
}

__attribute__((visibility("default"))) void ReportSettings(void *, double *reportId)
{
    Show(QString::fromUtf8("Настройка отчета"),
         QString::fromUtf8("Отчет № %1 не имеет настроек.").arg(Number(reportId)));
}
}

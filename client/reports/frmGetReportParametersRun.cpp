// TfrmGetReportParameters: the report run, one request per record key or
// one for the group, its files, the archive and the opening of each file.
#include "frmGetReportParameters.h"

#include "ClientStoreConnectionManager.h"
#include "ClientStoreQubrix.h"
#include "DataFolder.h"
#include "Field.h"
#include "MemData.h"
#include "OpenDocument.h"
#include "Packer.h"
#include "PreparedReport.h"
#include "ProtectedPdf.h"
#include "ReportRun.h"
#include "StdControls.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "dmQB.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPointer>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace vorn {
namespace {

// The button's Tag marks a run in progress, on every way out of it.
class TBusyMark {
public:
    explicit TBusyMark(TComponent *button) : FButton(button), FAlive(dynamic_cast<QObject *>(button))
    {
        FButton->SetTag(1);
    }
    ~TBusyMark()
    {
        if (FAlive)
            FButton->SetTag(0);
    }
    TBusyMark(const TBusyMark &) = delete;
    TBusyMark &operator=(const TBusyMark &) = delete;

private:
    TComponent *FButton; // not owned
    QPointer<QObject> FAlive;
};

// What the person reads while the server makes the report (and the log
// keeps): the first one of a template may take many seconds, which must not
// look like a hang; that is said for the template's first run alone.
QString WaitText(const QString &templateName, bool firstRun)
{
    QString name = templateName;
    if (const qsizetype bar = name.indexOf(u'|'); bar >= 0)
        name.truncate(bar);
    const QString text = QStringLiteral("Формируется отчет «%1»…").arg(name.trimmed());
    if (!firstRun)
        return text;
    return text
           + QStringLiteral("\nПервый отчет по шаблону готовится дольше: сервер подготавливает его макет.");
}

double NumberOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toDouble() : 0;
}

} // namespace

void TfrmGetReportParameters::FormClose(TComponent *sender, TCloseAction &action)
{
    // A form of the report entry has no owner: closing it frees it, and
    // its entry leaves the bar of open forms with it.
    if (!sender->Owner())
        action = caFree;
}

void TfrmGetReportParameters::OnRunReportEvent(TComponent *sender)
{
    // The provider's own dialog may be waiting on this thread.
    if (IsInCryptoCall())
        return;
    TComponent *button = sender ? sender : btnRunReport;
    if (button->Tag() == 1)
        return;
    const TBusyMark busy(button);
    if (isVisible())
        btnRunReport->setFocus();

    TdxMemData &header = *TemplateModule->TemplateRow();
    int format = header.FieldByName(u"ExportFormat").AsInteger();
    const int runOnceForGroup = header.FieldByName(u"RunOnceForGroup").AsInteger();
    const QString templateName = header.FieldByName(u"TemplateName").AsString();
    const int runs = RecordKeys && runOnceForGroup != 1 ? int(RecordKeys->size()) : 1;

    ParameterValues values = ReadParameterValues();
    // The values are remembered as typed; the form stays open to mend them.
    const std::vector<TTemplateParameter> parameters =
        ParametersTable ? ReadTemplateParameters(*ParametersTable) : std::vector<TTemplateParameter>{};
    if (const auto reversed = ReversedPeriod(values, parameters)) {
        UiPort().MessageBox(reversed->Text, QString(), MB_OK | MB_ICONWARNING);
        if (auto *start = FindComponent<TControl>(QStringLiteral("this_dedt_beg_Pimko_") + reversed->Name);
            start && isVisible())
            start->SetFocus();
        return;
    }
    if (const auto unchosen = UnchosenRecord(values, parameters)) {
        UiPort().MessageBox(unchosen->Text, QString(), MB_OK | MB_ICONWARNING);
        for (const char *prefix : {"this_ledt_Pimko_", "this_bedt_Pimko_"})
            if (auto *choice = FindComponent<TControl>(QLatin1String(prefix) + unchosen->Name);
                choice && isVisible())
                choice->SetFocus();
        return;
    }
    for (const ParameterValue &value : values) {
        if (value.ParameterName != u"Report_Export_Format")
            continue;
        // A format not asked (a run for a form's records) leaves the
        // template's own: nobody was there to choose one.
        if (!value.Value.isValid())
            break;
        if (NumberOf(value.Value) == 0) {
            UiPort().MessageBox(QStringLiteral("Укажите формат экспорта файла!"), QString(),
                                MB_OK | MB_ICONINFORMATION);
            return;
        }
        format = int(NumberOf(value.Value));
        break;
    }

    // The caller's table's key goes last, one record's key per run.
    std::optional<std::size_t> keyParameter;
    if (!CallerTableName.isEmpty()) {
        TdxMemData &parameters = *TemplateModule->TemplateParameters();
        if (parameters.Locate(QStringLiteral("Parameter_Type;Directory"), QVariantList{8, CallerTableName})
            || parameters.Locate(QStringLiteral("Parameter_Type;Directory"),
                                 QVariantList{13, CallerTableName})) {
            ParameterValue key;
            key.ParameterName = parameters.FieldByName(u"Parameter_Name").AsString();
            key.ParameterID = parameters.FieldByName(u"Parameter_ID").AsFloat();
            key.ParameterType = parameters.FieldByName(u"Parameter_Type").AsInteger();
            if (!key.ParameterName.isEmpty()) {
                values.push_back(key);
                keyParameter = values.size() - 1;
            }
        }
    }
    // Every key is read before the first request: a key that is no number
    // stops the run with nothing sent.
    std::vector<double> keys;
    if (RecordKeys)
        for (const QString &text : *RecordKeys) {
            bool ok = false;
            const double key = text.trimmed().toDouble(&ok);
            if (keyParameter && (!ok || !std::isfinite(key)))
                throw std::runtime_error(
                    QStringLiteral("Ключ записи \"%1\" параметра \"%2\" не является числом")
                        .arg(text, values[*keyParameter].ParameterName)
                        .toStdString());
            keys.push_back(ok ? key : 0);
        }

    const QString defaultExtension = ExportExtension(format);
    TClientStoreQubrix *store = TClientStoreQubrix::Instance();
    if (!defaultExtension.isEmpty() && store) {
        for (int run = 0; run < runs; ++run) {
            // Without a key list the key stays unassigned: it is sent as 0.
            if (keyParameter && std::size_t(run) < keys.size())
                values[*keyParameter].Value = keys[std::size_t(run)];
            RunOnce(*store, format, values, templateName, runOnceForGroup);
        }
    }
    Close();
}

void TfrmGetReportParameters::RunOnce(TClientStoreQubrix &store, int format, const ParameterValues &values,
                                      const QString &templateName, int runOnceForGroup)
{
    QByteArray text;
    TPacker packet(&text);
    packet.AutoUpdate = false;
    packet.AddString(QStringLiteral("ReportExportFormat"), QString::number(format));
    QString keys;
    if (RecordKeys)
        for (const QString &key : *RecordKeys)
            keys += key + QStringLiteral("\r\n");
    packet.AddString(QStringLiteral("slPrimaryKeys"), keys);
    packet.AddString(QStringLiteral("TemplateFileName"), templateName);
    packet.AddInteger(QStringLiteral("RunOnceForGroup"), runOnceForGroup);
    packet.AddDouble(QStringLiteral("TemplateID"), ReportTemplateID);
    PackParameterValues(packet, values);
    packet.UpdatePacket();

    const TReportOutput output =
        ReportOutputPath(templateName, PrivateTempFolder(), Clock ? Clock() : QDateTime::currentDateTime());
    WorkFileName = output.Path;
    // Format 3 makes a workbook and a document: two files, so the name's
    // own extension, which could name only one of them, is not used for it.
    const auto fileFor = [&](const QString &fallback) {
        return output.Path + (output.Extension.isEmpty() || format == 3 ? fallback : output.Extension);
    };
    const auto request = [&](const QString &file, QIODevice *reply = nullptr) {
        bool reported = false;
        if (store.GenerateReport(text, file, reported, reply,
                                 WaitText(templateName, store.FirstRunOf(ReportTemplateID))))
            return true;
        if (!reported)
            UiPort().ShowMessage(QStringLiteral("Превышено время ожидания ответа от сервера"));
        return false;
    };
    const auto archiveAndOpen = [&](const QString &file) {
        if (ArchiveMode == 1
            || (ArchiveMode == 2
                && UiPort().MessageBox(
                       QStringLiteral("Сохранить отчет \"%1\" в архиве?").arg(QFileInfo(file).fileName()),
                       QStringLiteral("Архив отчетов"), MB_YESNO | MB_ICONQUESTION)
                       == IDYES))
            store.SaveReportToArchive(ReportTemplateID, file, ValuesSummary);
        OpenDocument(file);
    };

    if (format == 0 || format == 1 || format == 3) {
        const QString file = fileFor(QStringLiteral(".out.xls"));
        if (request(file))
            archiveAndOpen(WorkbookNamedByContent(file));
    }
    if (format == 2 || format == 3) {
        const QString file = fileFor(QStringLiteral(".out.pdf"));
        if (request(file))
            archiveAndOpen(file);
    } else if (format == 5) {
        const QString file = fileFor(QStringLiteral(".out.pdf"));
        QBuffer reply;
        reply.open(QIODevice::WriteOnly);
        if (request(file, &reply))
            ExportPreparedReport(store, reply.data(), output.Path, file);
    } else if (format == 4) {
        const QString file = fileFor(QStringLiteral(".out.txt"));
        if (request(file))
            OpenDocument(file);
    } else if (format >= 6 && format <= 11) {
        const QString file = fileFor(ExportExtension(format));
        if (request(file))
            OpenDocument(WorkbookNamedByContent(file));
    }
}

void TfrmGetReportParameters::ExportPreparedReport(TClientStoreQubrix &store, const QByteArray &reply,
                                                   const QString &subject, const QString &file)
{
    const auto refuse = [](const QString &why) {
        UiPort().MessageBox(why + QStringLiteral("\nФайл отчета не создан."), QString(),
                            MB_OK | MB_ICONERROR);
    };
    TfrxPreparedReport report;
    try {
        report = ReadPreparedReport(reply);
    } catch (const EReportLayoutError &error) {
        refuse(QStringLiteral("Отчет, полученный от сервера, не прочитан: ")
               + QString::fromUtf8(error.what()));
        return;
    }
    TPdfProtection protection;
    if (TClientStoreConnectionManager *connection = TClientStoreConnectionManager::Instance())
        protection.Author = connection->ConnectionInfo()->ConnectName;
    protection.Subject = subject;
    // Without the owner password the protection could be lifted by anyone:
    // no file then.
    protection.OwnerPassword = store.GetOwnerPassword();
    if (protection.OwnerPassword.isEmpty()) {
        refuse(QStringLiteral("Пароль защиты отчета не получен от сервера."));
        return;
    }
    try {
        SaveProtectedPdf(report, file, protection);
    } catch (const std::runtime_error &error) {
        refuse(QString::fromUtf8(error.what()));
        return;
    }
    OpenDocument(file);
}

} // namespace vorn

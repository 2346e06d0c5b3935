/*
 * Turns a prepared report into PDF bytes in memory, rewrites them encrypted with document
 * information added, and stores the result on disk. Saving chains the other two steps, so a
 * failure in either throws before the target file is opened. Failures found here are raised as
 * std::runtime_error.
 */
#include "ProtectedPdf.h"

#include "ReportPainter.h"

#include <QBuffer>
#include <QSaveFile>

// qpdf's own smart pointer is not used: std::shared_ptr only.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace vorn {

QByteArray ReportPdfBytes(const TfrxPreparedReport &report, const QString &title)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteReportPdf(report, buffer, title);
    return buffer.data();
}

QByteArray ProtectPdf(const QByteArray &pdf, const TPdfProtection &protection)
{
    if (protection.OwnerPassword.isEmpty())
        throw std::runtime_error("Пароль владельца документа не задан");
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        // qpdf reads from this memory without copying it, so pdf must stay unchanged until the
        // writer is done.
        document.processMemoryFile("report", pdf.constData(), size_t(pdf.size()));
        QPDFObjectHandle trailer = document.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            // The PDF format wants the information dictionary as an indirect object; the handle
            // shares it, so the keys set below reach the document.
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(protection.Author.toStdString()));
        info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(protection.Subject.toStdString()));

        QPDFWriter writer(document);
        writer.setOutputMemory();
        // Printing alone: no copying, no changes, no assembling, no forms.
        writer.setR6EncryptionParameters("", protection.OwnerPassword.toStdString().c_str(), false, false,
                                         false, false, false, false, qpdf_r3p_full, true);
        writer.write();
        // The buffer exists only after write(), and the QByteArray copies it before the pointer
        // lets go.
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::runtime_error &) {
        // qpdf's own QPDFExc is a runtime_error and passes unchanged; others, such as
        // std::bad_alloc, get the prefix below.
        throw;
    } catch (const std::exception &error) {
        throw std::runtime_error(std::string("Документ PDF не защищен: ") + error.what());
    }
}

void SaveProtectedPdf(const TfrxPreparedReport &report, const QString &fileName,
                      const TPdfProtection &protection)
{
    const QByteArray bytes = ProtectPdf(ReportPdfBytes(report, protection.Subject), protection);
    QSaveFile file(fileName);
    // A short write skips commit(), and QSaveFile then drops its temporary file, leaving an
    // existing report as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Файл %1 не записан: %2").arg(fileName, file.errorString()).toStdString());
}

} // namespace vorn

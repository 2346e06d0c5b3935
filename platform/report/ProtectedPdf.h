// A prepared report as a PDF that may be printed and nothing else: painted
// by the renderer, then encrypted with an owner password and an empty user
// password.
#pragma once

#include "PreparedReport.h"

#include <QByteArray>
#include <QString>

namespace vorn {

struct TPdfProtection {
    QString Author;
    QString Subject;
    QString OwnerPassword; // never empty: without it anyone could lift the protection
};

// The report's pages as a PDF, in memory.
QByteArray ReportPdfBytes(const TfrxPreparedReport &report, const QString &title = {});

// Sets the document's Author and Subject and encrypts it (AES-256): opening
// needs no password, printing is allowed, changing, copying and assembling
// are not. Raises std::runtime_error for bytes that are no PDF or for an
// empty owner password.
QByteArray ProtectPdf(const QByteArray &pdf, const TPdfProtection &protection);

// Both, written whole or not at all (temporary file and rename).
void SaveProtectedPdf(const TfrxPreparedReport &report, const QString &fileName,
                      const TPdfProtection &protection);

} // namespace vorn

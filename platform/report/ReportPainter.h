// Paints prepared report pages: onto a printer, a preview or a PDF file.
#pragma once

#include "PreparedReport.h"

class QIODevice;
class QPainter;

namespace vorn {

// Paints a page into the painter's rectangle (in its own coordinates),
// which should have the paper's proportions.
void PaintReportPage(QPainter &painter, const TfrxPreparedPage &page, const QRectF &target);

// Writes every page to a PDF file (a page of the paper's size each).
// Raises std::runtime_error when the file cannot be written.
void SaveReportToPdf(const TfrxPreparedReport &report, const QString &fileName, const QString &title = {});
// The same into a device open for writing.
void WriteReportPdf(const TfrxPreparedReport &report, QIODevice &device, const QString &title = {});

} // namespace vorn

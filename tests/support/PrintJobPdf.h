// A print job the scripted port kept, painted to a PDF as a printer would,
// so that a reader can find its words.
#pragma once

#include "UiPort.h"

#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QString>

namespace vorn::test {

// False when the PDF could not be begun.
inline bool PaintJobToPdf(const TPrintJob &job, const QString &file)
{
    QPdfWriter writer(file);
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF());
    QPainter painter;
    for (int page = 0; page < job.PageCount; ++page) {
        writer.setPageSize(QPageSize(job.PageSize(page), QPageSize::Millimeter));
        if (page == 0) {
            if (!painter.begin(&writer))
                return false;
        } else {
            writer.newPage();
        }
        job.PaintPage(painter, page, QRectF(0, 0, writer.width(), writer.height()));
    }
    painter.end();
    return true;
}

} // namespace vorn::test

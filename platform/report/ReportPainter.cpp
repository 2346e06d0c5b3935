#include "ReportPainter.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace vorn {
namespace {

QColor DelphiColor(unsigned color)
{
    // 0x00BBGGRR; the system colours (high byte set) print black.
    if (color & 0xFF000000u)
        return Qt::black;
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QFont Font(const TfrxFont &font)
{
    QFont result(font.Name);
    result.setPixelSize(std::max(1, font.Height));
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    result.setStrikeOut(font.StrikeOut);
    return result;
}

// The font of the last memo painted: consecutive memos of a report mostly
// share their layout object's font, and making a font and setting it on a
// PDF painter for each of thousands of memos was most of a page's cost.
struct TFontCache {
    const TfrxFont *Source = nullptr;
    QFont Font;
    std::optional<QFontMetricsF> Metrics;
    // The pen's colour, when it is a text pen: each change of the painter's
    // state is written out again with the page's clip in a PDF.
    std::optional<QColor> TextColor;
};

void PaintMemo(QPainter &painter, const TfrxPlacedObject &object, TFontCache &fonts)
{
    const TfrxObject &style = *object.Style;
    const QRectF box = object.Box;
    if (!object.Text.isEmpty()) {
        if (fonts.Source != &style.Font) {
            fonts.Source = &style.Font;
            fonts.Font = Font(style.Font);
            fonts.Metrics.emplace(fonts.Font);
            painter.setFont(fonts.Font);
        }
        const QColor color = DelphiColor(style.Font.Color);
        if (fonts.TextColor != color) {
            painter.setPen(color);
            fonts.TextColor = color;
        }
        int flags = style.HAlign == TfrxHAlign::Right    ? Qt::AlignRight
                    : style.HAlign == TfrxHAlign::Center ? Qt::AlignHCenter
                    : style.HAlign == TfrxHAlign::Block  ? Qt::AlignJustify
                                                         : Qt::AlignLeft;
        flags |= style.VAlign == TfrxVAlign::Bottom   ? Qt::AlignBottom
                 : style.VAlign == TfrxVAlign::Center ? Qt::AlignVCenter
                                                      : Qt::AlignTop;
        if (style.WordWrap)
            flags |= Qt::TextWordWrap;
        // FastReport keeps two units of gap inside the frame; text that does
        // not fit is cut at the box, as it is there. A single line that fits
        // needs no cut (a clip path per memo made the PDF slow and large).
        const QRectF inner = box.adjusted(2, 1, -2, -1);
        const bool fits = !object.Text.contains(u'\n') && fonts.Metrics->height() <= inner.height()
                          && fonts.Metrics->horizontalAdvance(object.Text) <= inner.width();
        if (fits) {
            painter.drawText(inner, flags, object.Text);
        } else {
            painter.save();
            painter.setClipRect(box);
            painter.drawText(inner, flags, object.Text);
            painter.restore();
        }
    }
    if (style.Frame) {
        painter.setPen(QPen(Qt::black, style.FrameWidth));
        fonts.TextColor.reset();
        if (style.Frame & ftLeft)
            painter.drawLine(box.topLeft(), box.bottomLeft());
        if (style.Frame & ftRight)
            painter.drawLine(box.topRight(), box.bottomRight());
        if (style.Frame & ftTop)
            painter.drawLine(box.topLeft(), box.topRight());
        if (style.Frame & ftBottom)
            painter.drawLine(box.bottomLeft(), box.bottomRight());
    }
}

} // namespace

void PaintReportPage(QPainter &painter, const TfrxPreparedPage &page, const QRectF &target)
{
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / (page.PaperWidth * frUnitsPerMm),
                  target.height() / (page.PaperHeight * frUnitsPerMm));
    painter.setClipRect(QRectF(0, 0, page.PaperWidth * frUnitsPerMm, page.PaperHeight * frUnitsPerMm));
    painter.setBrush(Qt::NoBrush);
    TFontCache fonts;
    for (const TfrxPlacedObject &object : page.Objects) {
        switch (object.Kind) {
        case TfrxObjectKind::Memo:
            PaintMemo(painter, object, fonts);
            break;
        case TfrxObjectKind::Line: {
            fonts.TextColor.reset();
            painter.setPen(QPen(DelphiColor(object.Style->Font.Color), object.Style->FrameWidth));
            const QRectF &box = object.Box;
            // A line is its box's diagonal, or its top or left edge.
            if (object.Style->Diagonal)
                painter.drawLine(box.topLeft(), box.topLeft() + QPointF(box.width(), box.height()));
            else if (box.width() >= std::abs(box.height()))
                painter.drawLine(box.topLeft(), box.topRight());
            else
                painter.drawLine(box.topLeft(), box.topLeft() + QPointF(0, box.height()));
            break;
        }
        case TfrxObjectKind::Rectangle:
            fonts.TextColor.reset();
            painter.setPen(QPen(Qt::black, object.Style->FrameWidth));
            painter.drawRect(object.Box);
            break;
        case TfrxObjectKind::Unsupported:
            // What we cannot draw still shows where it was, by its class.
            fonts.TextColor.reset();
            painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            painter.drawRect(object.Box);
            painter.setFont(Font({}));
            fonts.Source = nullptr;
            painter.drawText(object.Box, Qt::AlignCenter | Qt::TextWordWrap, object.Text);
            break;
        }
    }
    painter.restore();
}

namespace {

void PaintPdf(const TfrxPreparedReport &report, QPdfWriter &writer, const QString &title, const QString &where)
{
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Vorn"));
    writer.setResolution(600);
    const auto pageSize = [](const TfrxPreparedPage &page) {
        return QPageSize(QSizeF(page.PaperWidth, page.PaperHeight), QPageSize::Millimeter);
    };
    writer.setPageMargins(QMarginsF());
    if (!report.Pages.empty())
        writer.setPageSize(pageSize(report.Pages.front()));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error(QStringLiteral("Файл %1 не записан").arg(where).toStdString());
    for (size_t i = 0; i < report.Pages.size(); ++i) {
        const TfrxPreparedPage &page = report.Pages[i];
        if (i > 0) {
            writer.setPageSize(pageSize(page));
            writer.newPage();
        }
        PaintReportPage(painter, page, QRectF(QPointF(), QSizeF(writer.width(), writer.height())));
    }
    if (!painter.end())
        throw std::runtime_error(QStringLiteral("Файл %1 не записан").arg(where).toStdString());
}

} // namespace

void SaveReportToPdf(const TfrxPreparedReport &report, const QString &fileName, const QString &title)
{
    QPdfWriter writer(fileName);
    PaintPdf(report, writer, title, fileName);
}

void WriteReportPdf(const TfrxPreparedReport &report, QIODevice &device, const QString &title)
{
    QPdfWriter writer(&device);
    PaintPdf(report, writer, title, title);
}

} // namespace vorn

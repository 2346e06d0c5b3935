#include "ReportPainter.h"

#include <QFile>
#include <QPageSize>
#include <QPaintEngine>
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

// The same face, size and style; the colour goes with the pen.
bool SameFace(const TfrxFont &a, const TfrxFont &b)
{
    return a.Height == b.Height && a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline
           && a.StrikeOut == b.StrikeOut && a.Name == b.Name;
}

// The font of the last memo painted: consecutive memos of a report mostly
// share their font (a prepared report repeats it in every memo), and making
// a font and setting it on a PDF painter for each of thousands of memos was
// most of a page's cost.
struct TFontCache {
    const TfrxFont *Source = nullptr;
    QFont Font;
    // The pen's colour, when it is a text pen: each change of the painter's
    // state is written out again with the page's clip in a PDF.
    std::optional<QColor> TextColor;
};

void PaintMemo(QPainter &painter, const TfrxPlacedObject &object, TFontCache &fonts)
{
    const TfrxObject &style = *object.Style;
    const QRectF box = object.Box;
    if (!object.Text.isEmpty()) {
        if (fonts.Source != &style.Font && !(fonts.Source && SameFace(*fonts.Source, style.Font))) {
            fonts.Source = &style.Font;
            fonts.Font = Font(style.Font);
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
        // FastReport keeps two units of gap inside the frame. Text that does
        // not fit is cut: QPainter clips to the rectangle only when the laid
        // out text leaves it, so a memo that fits costs no measuring of ours
        // and no clip path in a PDF.
        painter.drawText(box.adjusted(2, 1, -2, -1), flags, object.Text);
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
    // On a page of its own (a PDF, a printer's page) the paper cuts what
    // leaves it; a clip there would be written again with every change of
    // the painter's state and cost a third of a report's painting.
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Pdf)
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

#include "ReportPainter.h"

#include "ReportFonts.h"

#include <QFile>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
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

// A fill colour, or none for clNone and the other values with high bits.
std::optional<QColor> FillColor(unsigned color)
{
    if (color & 0xFF000000u)
        return std::nullopt;
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void PaintFrame(QPainter &painter, const TfrxObject &style, const QRectF &box, TFontCache &fonts);

void PaintMemo(QPainter &painter, const TfrxPlacedObject &object, TFontCache &fonts)
{
    const TfrxObject &style = *object.Style;
    const QRectF box = object.Box;
    if (const std::optional<QColor> fill = FillColor(style.FillColor)) {
        painter.fillRect(box, *fill);
    }
    if (!object.Text.isEmpty()) {
        if (fonts.Source != &style.Font && !(fonts.Source && SameFace(*fonts.Source, style.Font))) {
            fonts.Source = &style.Font;
            fonts.Font = ReportFont(style.Font);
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
        // The memo's gaps keep its text off the frame. Text that does not
        // fit is cut: QPainter clips to the rectangle only when the laid out
        // text leaves it, so a memo that fits costs no measuring of ours and
        // no clip path in a PDF.
        painter.drawText(box.adjusted(style.GapX, style.GapY, -style.GapX, -style.GapY), flags, object.Text);
    }
    PaintFrame(painter, style, box, fonts);
}

void PaintFrame(QPainter &painter, const TfrxObject &style, const QRectF &box, TFontCache &fonts)
{
    if (!style.Frame)
        return;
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

void PaintShape(QPainter &painter, const TfrxPlacedObject &object)
{
    const TfrxObject &style = *object.Style;
    const QRectF box = object.Box;
    painter.setPen(style.FrameWidth > 0 ? QPen(DelphiColor(style.Font.Color), style.FrameWidth) : QPen(Qt::NoPen));
    if (const std::optional<QColor> fill = FillColor(style.FillColor))
        painter.setBrush(*fill);
    switch (style.Shape) {
    case TfrxShapeKind::Rectangle: painter.drawRect(box); break;
    case TfrxShapeKind::RoundRectangle: {
        const double radius = std::min(box.width(), box.height()) / 4;
        painter.drawRoundedRect(box, radius, radius);
        break;
    }
    case TfrxShapeKind::Ellipse: painter.drawEllipse(box); break;
    case TfrxShapeKind::Triangle: {
        const QPointF points[] = {{box.center().x(), box.top()}, box.bottomRight(), box.bottomLeft()};
        painter.drawPolygon(points, 3);
        break;
    }
    case TfrxShapeKind::Diamond: {
        const QPointF points[] = {{box.center().x(), box.top()}, {box.right(), box.center().y()},
                                  {box.center().x(), box.bottom()}, {box.left(), box.center().y()}};
        painter.drawPolygon(points, 4);
        break;
    }
    case TfrxShapeKind::Diagonal1: painter.drawLine(box.bottomLeft(), box.topRight()); break;
    case TfrxShapeKind::Diagonal2: painter.drawLine(box.topLeft(), box.bottomRight()); break;
    }
    painter.setBrush(Qt::NoBrush);
}

void PaintPicture(QPainter &painter, const TfrxPlacedObject &object)
{
    const TfrxObject &style = *object.Style;
    if (!object.Image || object.Image->isNull())
        return;
    const QImage &image = *object.Image;
    const QRectF box = object.Box;
    QSizeF size = image.size(); // a pixel to a unit, unless stretched
    if (style.StretchPicture)
        size = style.KeepAspectRatio ? size.scaled(box.size(), Qt::KeepAspectRatio) : box.size();
    QRectF target(box.topLeft(), size);
    if (style.CenterPicture || (style.StretchPicture && style.KeepAspectRatio))
        target.moveCenter(box.center());
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

void PaintCheckBox(QPainter &painter, const TfrxPlacedObject &object, TFontCache &fonts)
{
    const TfrxObject &style = *object.Style;
    // The mark in a square of the box's smaller side, centred.
    const double side = std::min(object.Box.width(), object.Box.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(object.Box.center());
    fonts.TextColor.reset();
    painter.setPen(QPen(Qt::black, std::max(0.5, style.FrameWidth)));
    if (style.Frame)
        PaintFrame(painter, style, object.Box, fonts);
    else
        painter.drawRect(square);
    if (!object.Checked)
        return;
    const QRectF mark = square.adjusted(side / 5, side / 5, -side / 5, -side / 5);
    painter.setPen(QPen(DelphiColor(style.Font.Color), std::max(1.0, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (style.CheckCross) {
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.topRight(), mark.bottomLeft());
    } else {
        const QPointF points[] = {{mark.left(), mark.center().y()},
                                  {mark.left() + mark.width() * 0.4, mark.bottom()},
                                  mark.topRight()};
        painter.drawPolyline(points, 3);
    }
}

void PaintBarCode(QPainter &painter, const TfrxPlacedObject &object, TFontCache &fonts)
{
    const TfrxObject &style = *object.Style;
    const QRectF box = object.Box;
    fonts.TextColor.reset();
    if (!object.BarCode) {
        // A value the type does not take prints as it is, boxed.
        painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.setFont(ReportFont(style.Font));
        fonts.Source = nullptr;
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, object.Text);
        return;
    }
    const TfrxBarCodeBars &code = *object.BarCode;
    const bool text = style.ShowText && !code.Text.isEmpty();
    const double textHeight = text ? style.Font.Height * 1.25 : 0;
    QRectF bars = box.adjusted(0, 0, 0, -textHeight);
    // Square codes keep their proportions; bars fill the box.
    if (code.Text.isEmpty() && code.Size.width() > 0 && code.Size.height() > 0) {
        const QSizeF size = code.Size.scaled(bars.size(), Qt::KeepAspectRatio);
        bars = QRectF(bars.topLeft(), size);
    }
    if (code.Size.width() <= 0 || code.Size.height() <= 0)
        return;
    const double sx = bars.width() / code.Size.width();
    const double sy = bars.height() / code.Size.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF &bar : code.Bars)
        painter.drawRect(QRectF(bars.left() + bar.left() * sx, bars.top() + bar.top() * sy, bar.width() * sx,
                                bar.height() * sy));
    painter.setBrush(Qt::NoBrush);
    if (text) {
        painter.setPen(DelphiColor(style.Font.Color));
        painter.setFont(ReportFont(style.Font));
        fonts.Source = nullptr;
        painter.drawText(QRectF(box.left(), bars.bottom(), box.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                         code.Text);
    }
}

void PaintRichText(QPainter &painter, const TfrxPlacedObject &object, TFontCache &fonts)
{
    const TfrxObject &style = *object.Style;
    if (style.Runs.empty()) {
        PaintMemo(painter, object, fonts);
        return;
    }
    QTextDocument document;
    document.setDocumentMargin(2);
    document.setDefaultFont(ReportFont(style.Font));
    document.setHtml(object.Text);
    document.setTextWidth(object.Box.width());
    painter.save();
    painter.translate(object.Box.topLeft());
    document.drawContents(&painter, QRectF(QPointF(), object.Box.size()));
    painter.restore();
    fonts.Source = nullptr;
    fonts.TextColor.reset();
    PaintFrame(painter, style, object.Box, fonts);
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
            if (const std::optional<QColor> fill = FillColor(object.Style->FillColor))
                painter.fillRect(object.Box, *fill);
            painter.setPen(QPen(Qt::black, object.Style->FrameWidth));
            painter.drawRect(object.Box);
            break;
        case TfrxObjectKind::Shape:
            fonts.TextColor.reset();
            PaintShape(painter, object);
            break;
        case TfrxObjectKind::Picture:
            PaintPicture(painter, object);
            fonts.TextColor.reset();
            PaintFrame(painter, *object.Style, object.Box, fonts);
            break;
        case TfrxObjectKind::CheckBox:
            PaintCheckBox(painter, object, fonts);
            break;
        case TfrxObjectKind::BarCode:
            PaintBarCode(painter, object, fonts);
            break;
        case TfrxObjectKind::RichText:
            PaintRichText(painter, object, fonts);
            break;
        case TfrxObjectKind::SubReport:
            // Its page's bands are placed objects of their own.
            break;
        case TfrxObjectKind::Unsupported:
            // What we cannot draw still shows where it was, by its class.
            fonts.TextColor.reset();
            painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            painter.drawRect(object.Box);
            painter.setFont(ReportFont({}));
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

#include "ReportLayout.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <cstdlib>

namespace vorn {
namespace {

// Layouts come from users and the server: sizes beyond these are not a
// report but an attempt to make us allocate or loop without end.
constexpr int MaxObjects = 200000;
constexpr double MaxLength = 1e6;   // screen units (some 260 m)
constexpr double MaxPaper = 10000;  // millimetres
constexpr int MaxFontHeight = 2000; // pixels
constexpr int MaxPages = 100000;

[[noreturn]] void Fail(const QString &text)
{
    throw EReportLayoutError(text.toStdString());
}

class TReader {
public:
    explicit TReader(const QByteArray &bytes) : FXml(bytes) {}

    TfrxLayout Read()
    {
        if (!NextStart())
            Fail(QStringLiteral("Макет отчета пуст"));
        if (FXml.name() != u"TfrxReport")
            Fail(QStringLiteral("Файл не является макетом FastReport"));
        FLayout.Name = Text(QLatin1String("ReportOptions.Name"));
        FLayout.ScriptText = Text(QLatin1String("ScriptText.Text"));
        ReadChildren([this] {
            if (FXml.name() == u"TfrxReportPage")
                ReadPage();
            else
                Skip();
        });
        return std::move(FLayout);
    }

    // The pages of a prepared report: "previewpages" holds one element per
    // page, whose objects stand on it either alone or in the bands that
    // placed them.
    TfrxLayout ReadPrepared()
    {
        FKind = QStringLiteral("Подготовленный отчет");
        if (!NextStart())
            Fail(QStringLiteral("Подготовленный отчет пуст"));
        if (FXml.name() != u"preparedreport")
            Fail(QStringLiteral("Файл не является подготовленным отчетом"));
        ReadChildren([this] {
            if (FXml.name() == u"previewpages")
                ReadChildren([this] { ReadPreparedPage(); });
            else
                Skip();
        });
        if (FLayout.Pages.empty())
            Fail(QStringLiteral("Подготовленный отчет не содержит страниц"));
        return std::move(FLayout);
    }

private:
    void ReadPreparedPage()
    {
        if (FLayout.Pages.size() >= std::size_t(MaxPages))
            Fail(QStringLiteral("Подготовленный отчет содержит слишком много страниц"));
        TfrxPage page;
        page.Name = FXml.name().toString();
        page.PaperWidth = Number(QLatin1String("PaperWidth"), 210, 1, MaxPaper);
        page.PaperHeight = Number(QLatin1String("PaperHeight"), 297, 1, MaxPaper);
        page.LeftMargin = page.RightMargin = page.TopMargin = page.BottomMargin = 0;
        TfrxBand loose;
        ReadChildren([&] {
            const QStringView name = FXml.name();
            if (name.endsWith(u"View")) {
                ReadObject(loose);
            } else if (name.startsWith(u"Tfrx")) {
                TfrxBand band;
                band.Kind = BandKind(name);
                band.ClassName = name.toString();
                band.Top = Length(QLatin1String("Top"));
                band.Height = Size(QLatin1String("Height"));
                ReadChildren([&] { ReadObject(band); });
                page.Bands.push_back(std::move(band));
            } else {
                Skip();
            }
        });
        if (!loose.Objects.empty())
            page.Bands.push_back(std::move(loose));
        FLayout.Pages.push_back(std::move(page));
    }

    // The next start element, refusing what the layout format never holds.
    bool NextStart()
    {
        while (!FXml.atEnd()) {
            switch (FXml.readNext()) {
            case QXmlStreamReader::StartElement:
                // Each look at the reader's attributes copies them all: read
                // them once per element.
                FAttributes = FXml.attributes();
                return true;
            case QXmlStreamReader::DTD:
                Fail(FKind + QStringLiteral(" содержит DTD"));
            case QXmlStreamReader::EntityReference:
                Fail(FKind + QStringLiteral(" ссылается на сущность"));
            case QXmlStreamReader::EndElement:
                return false;
            default:
                break;
            }
        }
        Check();
        return false;
    }

    void Check()
    {
        if (FXml.hasError())
            Fail(QStringLiteral("%1 не читается: %2 (строка %3)")
                     .arg(FKind, FXml.errorString())
                     .arg(FXml.lineNumber()));
    }

    template <class F> void ReadChildren(F child)
    {
        while (NextStart())
            child();
        Check();
    }

    void Skip()
    {
        ReadChildren([this] { Skip(); });
    }

    QString Text(QLatin1String name) const { return FAttributes.value(name).toString(); }

    double Number(QLatin1String name, double fallback, double low, double high) const
    {
        const QStringView text = FAttributes.value(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < low || value > high)
            Fail(QStringLiteral("Недопустимое значение %1=\"%2\" в макете отчета").arg(name, text));
        return value;
    }

    double Length(QLatin1String name) const { return Number(name, 0, -MaxLength, MaxLength); }
    double Size(QLatin1String name) const { return Number(name, 0, 0, MaxLength); }

    void NoteUnsupported()
    {
        const QString name = FXml.name().toString();
        if (!FLayout.UnsupportedClasses.contains(name))
            FLayout.UnsupportedClasses.append(name);
    }

    void ReadPage()
    {
        TfrxPage page;
        page.Name = Text(QLatin1String("Name"));
        page.PaperWidth = Number(QLatin1String("PaperWidth"), 210, 1, MaxPaper);
        page.PaperHeight = Number(QLatin1String("PaperHeight"), 297, 1, MaxPaper);
        page.Landscape = FAttributes.value(QLatin1String("Orientation")) == u"poLandscape";
        page.LeftMargin = Number(QLatin1String("LeftMargin"), 10, 0, MaxPaper);
        page.RightMargin = Number(QLatin1String("RightMargin"), 10, 0, MaxPaper);
        page.TopMargin = Number(QLatin1String("TopMargin"), 10, 0, MaxPaper);
        page.BottomMargin = Number(QLatin1String("BottomMargin"), 10, 0, MaxPaper);
        // A page whose margins meet leaves nothing to print on; its bands
        // still get a place, so keep a strip.
        if (page.LeftMargin + page.RightMargin >= page.PaperWidth)
            page.LeftMargin = page.RightMargin = 0;
        if (page.TopMargin + page.BottomMargin >= page.PaperHeight)
            page.TopMargin = page.BottomMargin = 0;
        ReadChildren([&] {
            const QStringView name = FXml.name();
            const TfrxBandKind kind = BandKind(name);
            if (kind == TfrxBandKind::Unsupported && !name.startsWith(u"Tfrx")) {
                Skip();
                return;
            }
            TfrxBand band;
            band.Kind = kind;
            band.ClassName = name.toString();
            band.Name = Text(QLatin1String("Name"));
            band.Top = Length(QLatin1String("Top"));
            band.Height = Size(QLatin1String("Height"));
            band.DataSetName = Text(QLatin1String("DataSetName"));
            if (band.DataSetName.isEmpty())
                band.DataSetName = Text(QLatin1String("DataSet"));
            band.RowCount = int(Number(QLatin1String("RowCount"), 0, 0, 100000));
            if (kind == TfrxBandKind::Unsupported)
                NoteUnsupported();
            ReadChildren([&] { ReadObject(band); });
            page.Bands.push_back(std::move(band));
        });
        FLayout.Pages.push_back(std::move(page));
    }

    static TfrxBandKind BandKind(QStringView name)
    {
        static const std::pair<const char16_t *, TfrxBandKind> kinds[] = {
            {u"TfrxReportTitle", TfrxBandKind::ReportTitle}, {u"TfrxPageHeader", TfrxBandKind::PageHeader},
            {u"TfrxHeader", TfrxBandKind::Header},           {u"TfrxMasterData", TfrxBandKind::MasterData},
            {u"TfrxDetailData", TfrxBandKind::DetailData},   {u"TfrxFooter", TfrxBandKind::Footer},
            {u"TfrxPageFooter", TfrxBandKind::PageFooter},   {u"TfrxReportSummary", TfrxBandKind::ReportSummary},
        };
        for (const auto &[text, kind] : kinds)
            if (name == QStringView(text))
                return kind;
        return TfrxBandKind::Unsupported;
    }

    void ReadObject(TfrxBand &band)
    {
        if (++FObjectCount > MaxObjects)
            Fail(FKind + QStringLiteral(" содержит слишком много объектов"));
        const QStringView name = FXml.name();
        TfrxObject object;
        object.ClassName = name.toString();
        object.Name = Text(QLatin1String("Name"));
        object.Left = Length(QLatin1String("Left"));
        object.Top = Length(QLatin1String("Top"));
        object.Width = Length(QLatin1String("Width"));
        object.Height = Length(QLatin1String("Height"));
        if (name == u"TfrxMemoView" || name == u"TfrxSysMemoView") {
            object.Kind = TfrxObjectKind::Memo;
            ReadMemo(object);
        } else if (name == u"TfrxLineView") {
            object.Kind = TfrxObjectKind::Line;
            object.Diagonal = FAttributes.value(QLatin1String("Diagonal")) == u"True";
            object.FrameWidth = Number(QLatin1String("Frame.Width"), 1, 0, 1000);
            object.Font.Color = unsigned(qint64(Number(QLatin1String("Frame.Color"), 0, -1e10, 1e10)) & 0xFFFFFF);
        } else if (name == u"TfrxShapeView" && Text(QLatin1String("Shape")).isEmpty()) { // skRectangle is the default
            object.Kind = TfrxObjectKind::Rectangle;
            object.FrameWidth = Number(QLatin1String("Frame.Width"), 1, 0, 1000);
        } else {
            object.Kind = TfrxObjectKind::Unsupported;
            NoteUnsupported();
        }
        // A width or height below zero is the designer's way of drawing
        // leftwards or upwards; the box is the same.
        if (object.Width < 0) {
            object.Left += object.Width;
            object.Width = -object.Width;
        }
        if (object.Height < 0 && object.Kind != TfrxObjectKind::Line) {
            object.Top += object.Height;
            object.Height = -object.Height;
        }
        band.Objects.push_back(std::move(object));
        Skip();
    }

    void ReadMemo(TfrxObject &memo)
    {
        memo.Text = Text(QLatin1String("Text"));
        memo.Font.Name = FAttributes.hasAttribute(QStringLiteral("Font.Name")) ? Text(QLatin1String("Font.Name")) : memo.Font.Name;
        memo.Font.Height = std::abs(int(Number(QLatin1String("Font.Height"), -13, -MaxFontHeight, MaxFontHeight)));
        memo.Font.Color = unsigned(qint64(Number(QLatin1String("Font.Color"), 0, -1e10, 1e10)) & 0xFFFFFF);
        const int style = int(Number(QLatin1String("Font.Style"), 0, 0, 15));
        memo.Font.Bold = style & 1;
        memo.Font.Italic = style & 2;
        memo.Font.Underline = style & 4;
        memo.Font.StrikeOut = style & 8;
        memo.Frame = unsigned(Number(QLatin1String("Frame.Typ"), 0, 0, 15));
        memo.FrameWidth = Number(QLatin1String("Frame.Width"), 1, 0, 1000);
        const QStringView hAlign = FAttributes.value(QLatin1String("HAlign"));
        memo.HAlign = hAlign == u"haRight"    ? TfrxHAlign::Right
                      : hAlign == u"haCenter" ? TfrxHAlign::Center
                      : hAlign == u"haBlock"  ? TfrxHAlign::Block
                                              : TfrxHAlign::Left;
        const QStringView vAlign = FAttributes.value(QLatin1String("VAlign"));
        memo.VAlign = vAlign == u"vaBottom"   ? TfrxVAlign::Bottom
                      : vAlign == u"vaCenter" ? TfrxVAlign::Center
                                              : TfrxVAlign::Top;
        memo.WordWrap = FAttributes.value(QLatin1String("WordWrap")) != u"False";
        const QStringView kind = FAttributes.value(QLatin1String("DisplayFormat.Kind"));
        memo.DisplayFormat.Kind = kind == u"fkNumeric"    ? TfrxDisplayFormat::Numeric
                                  : kind == u"fkDateTime" ? TfrxDisplayFormat::DateTime
                                  : kind == u"fkBoolean"  ? TfrxDisplayFormat::Boolean
                                                          : TfrxDisplayFormat::Text;
        memo.DisplayFormat.FormatStr = Text(QLatin1String("DisplayFormat.FormatStr"));
    }

    QXmlStreamReader FXml;
    QXmlStreamAttributes FAttributes; // of the element read last
    // What the messages call the bytes read.
    QString FKind = QStringLiteral("Макет отчета");
    TfrxLayout FLayout;
    int FObjectCount = 0;
};

} // namespace

bool TfrxLayout::HasScript() const
{
    // The designer writes "begin end." into every new layout: no script.
    QString text = ScriptText;
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return !text.isEmpty() && text.compare(QStringLiteral("beginend."), Qt::CaseInsensitive) != 0;
}

TfrxLayout ReadReportLayout(const QByteArray &bytes)
{
    return TReader(bytes).Read();
}

TfrxLayout ReadPreparedPages(const QByteArray &bytes)
{
    return TReader(bytes).ReadPrepared();
}

} // namespace vorn

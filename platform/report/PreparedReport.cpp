#include "PreparedReport.h"

#include "DisplayFormat.h"
#include "MemData.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace vorn {
namespace {

// Stands for the page count until the last page is known.
constexpr QChar TotalPagesMark(0xE000);

// A value of an expression, with the text a field shows for it.
struct TValue {
    QVariant Value;
    QString Text;
    bool IsDate = false;
};

bool IsAggregate(const QString &name)
{
    return name.compare(u"SUM", Qt::CaseInsensitive) == 0 || name.compare(u"COUNT", Qt::CaseInsensitive) == 0
           || name.compare(u"AVG", Qt::CaseInsensitive) == 0 || name.compare(u"MIN", Qt::CaseInsensitive) == 0
           || name.compare(u"MAX", Qt::CaseInsensitive) == 0;
}

// What an expression reads besides the data: the page, the page count once
// known (0 until then), and the totals of the report being prepared.
struct TContext {
    int Page = 1;
    int TotalPages = 0;
    // A total by its call ("SUM(<ds."F">,MasterData1)"), upper-case name
    // and the text of its arguments; false when it is not one.
    std::function<bool(const QString &name, QStringView arguments, TValue &value)> Aggregate;
};

// The end of a bracketed run from just after its opening bracket: the
// index of the closing one outside quotes, or -1.
qsizetype ClosingBracket(QStringView text, qsizetype from, QChar open, QChar close)
{
    int depth = 1;
    QChar quote;
    for (qsizetype at = from; at < text.size(); ++at) {
        const QChar c = text[at];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return at;
        }
    }
    return -1;
}

// One "[…]" expression: a value, a field of a data set, a call of a
// registered function or of a total, or a system variable. No operators,
// no script.
class TExpression {
public:
    TExpression(QStringView text, const TfrxReportData &data, const TContext &context)
        : FText(text), FData(data), FContext(context), FPage(context.Page)
    {
    }

    // False when the expression is not one we evaluate.
    bool Evaluate(TValue &value)
    {
        if (!Term(value))
            return false;
        Spaces();
        return FAt == FText.size();
    }

private:
    void Spaces()
    {
        while (FAt < FText.size() && FText[FAt].isSpace())
            ++FAt;
    }
    bool Take(QChar c)
    {
        Spaces();
        if (FAt < FText.size() && FText[FAt] == c) {
            ++FAt;
            return true;
        }
        return false;
    }
    QString Identifier()
    {
        Spaces();
        const qsizetype start = FAt;
        while (FAt < FText.size() && (FText[FAt].isLetterOrNumber() || FText[FAt] == u'_' || FText[FAt] == u'#'))
            ++FAt;
        return FText.mid(start, FAt - start).toString();
    }

    bool Term(TValue &value)
    {
        Spaces();
        if (FAt >= FText.size())
            return false;
        const QChar c = FText[FAt];
        if (c == u'<') {
            ++FAt;
            return Term(value) && Take(u'>');
        }
        if (c == u'\'')
            return Quoted(value);
        if (c.isDigit() || c == u'-' || c == u'.')
            return Number(value);
        const QString name = Identifier();
        if (name.isEmpty())
            return false;
        if (Take(u'.'))
            return Field(name, value);
        if (Take(u'(')) {
            if (IsAggregate(name)) {
                const qsizetype close = ClosingBracket(FText, FAt, u'(', u')');
                if (close < 0 || !FContext.Aggregate)
                    return false;
                const QStringView arguments = FText.mid(FAt, close - FAt);
                FAt = close + 1;
                return FContext.Aggregate(name.toUpper(), arguments, value);
            }
            return Call(name, value);
        }
        return Variable(name, value);
    }

    bool Quoted(TValue &value)
    {
        QString text;
        ++FAt;
        while (FAt < FText.size()) {
            if (FText[FAt] == u'\'') {
                if (FAt + 1 < FText.size() && FText[FAt + 1] == u'\'') { // '' is a quote
                    text += u'\'';
                    FAt += 2;
                    continue;
                }
                ++FAt;
                value = {text, text};
                return true;
            }
            text += FText[FAt++];
        }
        return false;
    }

    bool Number(TValue &value)
    {
        const qsizetype start = FAt;
        if (FText[FAt] == u'-')
            ++FAt;
        while (FAt < FText.size() && (FText[FAt].isDigit() || FText[FAt] == u'.'))
            ++FAt;
        bool ok = false;
        const double number = FText.mid(start, FAt - start).toDouble(&ok);
        if (!ok)
            return false;
        value = {number, FText.mid(start, FAt - start).toString()};
        return true;
    }

    bool Field(const QString &dataSetName, TValue &value)
    {
        Spaces();
        QString fieldName;
        if (Take(u'"')) {
            const qsizetype end = FText.indexOf(u'"', FAt);
            if (end < 0)
                return false;
            fieldName = FText.mid(FAt, end - FAt).toString();
            FAt = end + 1;
        } else {
            fieldName = Identifier();
        }
        TdxMemData *dataSet = FData.DataSet ? FData.DataSet(dataSetName) : nullptr;
        const TField *field = dataSet ? dataSet->FindField(fieldName) : nullptr;
        if (!field)
            return false;
        const int row = dataSet->CurrentRow();
        if (row < 0 || row >= dataSet->RecordCount()) {
            value = {};
            return true;
        }
        value.Value = dataSet->RowValue(row, *field);
        value.Text = dataSet->RowDisplayText(row, *field);
        value.IsDate = field->IsDateTime();
        if (value.IsDate && !value.Value.isNull())
            value.Value = dataSet->RowFloat(row, *field);
        return true;
    }

    bool Call(const QString &name, TValue &value)
    {
        QVariantList arguments;
        if (!Take(u')')) {
            do {
                TValue argument;
                if (!Term(argument))
                    return false;
                arguments.append(argument.Value);
            } while (Take(u','));
            if (!Take(u')'))
                return false;
        }
        QVariant result;
        if (!FData.Function || !FData.Function(name.toUpper(), arguments, result))
            return false;
        value = {result, result.toString()};
        return true;
    }

    bool Variable(const QString &name, TValue &value)
    {
        if (name.compare(u"Page#", Qt::CaseInsensitive) == 0 || name.compare(u"Page", Qt::CaseInsensitive) == 0)
            value = {FPage, QString::number(FPage)};
        else if (name.compare(u"TotalPages#", Qt::CaseInsensitive) == 0
                 || name.compare(u"TotalPages", Qt::CaseInsensitive) == 0)
            value = FContext.TotalPages > 0 ? TValue{FContext.TotalPages, QString::number(FContext.TotalPages)}
                                            : TValue{{}, QString(TotalPagesMark)};
        else if (name.compare(u"Date", Qt::CaseInsensitive) == 0)
            value = {DaysFromDateTime(QDateTime(QDate::currentDate(), {})),
                     QLocale().toString(QDate::currentDate(), QLocale::ShortFormat), true};
        else if (name.compare(u"Time", Qt::CaseInsensitive) == 0)
            value = {{}, QLocale().toString(QTime::currentTime(), QLocale::ShortFormat)};
        else
            return false;
        return true;
    }

    QStringView FText;
    const TfrxReportData &FData;
    const TContext &FContext;
    int FPage;
    qsizetype FAt = 0;
};

// FastReport's numeric display formats are Delphi's Format() patterns
// ("%2.2n", "%g"); any other text is a FormatFloat picture.
QString FormatNumber(const QString &format, double number)
{
    static const QRegularExpression pattern(QStringLiteral("^%(-?\\d*)(?:\\.(\\d+))?([dfgmne])$"));
    const QRegularExpressionMatch match = pattern.match(format);
    if (!match.hasMatch())
        return FormatFloat(format, number);
    const int digits = std::min(match.captured(2).toInt(), 18);
    const QChar kind = match.captured(3).at(0);
    if (kind == u'd')
        return QLocale().toString(qint64(number));
    if (kind == u'g' || kind == u'e')
        return FormatFloat({}, number);
    const QString decimals = digits > 0 ? QStringLiteral(".") + QString(digits, u'0') : QString();
    return FormatFloat((kind == u'n' || kind == u'm' ? QStringLiteral("#,##0") : QStringLiteral("0")) + decimals,
                       number);
}

QString Shown(const TfrxObject &memo, const TValue &value)
{
    const TfrxDisplayFormat &format = memo.DisplayFormat;
    if (value.Value.isNull() || format.Kind == TfrxDisplayFormat::Text || format.FormatStr.isEmpty())
        return value.Text;
    bool ok = false;
    const double number = value.Value.toDouble(&ok);
    if (!ok)
        return value.Text;
    if (format.Kind == TfrxDisplayFormat::Numeric)
        return FormatNumber(format.FormatStr, number);
    if (format.Kind == TfrxDisplayFormat::DateTime)
        return FormatDateTime(format.FormatStr, number);
    return value.Text;
}

// The text with its "[…]" expressions replaced; those that do not evaluate
// print as nothing and are logged.
QString ExpandText(const QString &text, const TfrxObject &object, const TfrxReportData &data, const TContext &context)
{
    if (!text.contains(u'['))
        return text;
    QString result;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'[', at);
        if (open < 0)
            break;
        const qsizetype close = ClosingBracket(text, open + 1, u'[', u']');
        if (close < 0)
            break;
        result += QStringView(text).mid(at, open - at);
        const QStringView expression = QStringView(text).mid(open + 1, close - open - 1);
        TValue value;
        if (TExpression(expression, data, context).Evaluate(value)) {
            result += Shown(object, value);
        } else if (data.Log) {
            data.Log(QStringLiteral("Выражение [%1] объекта %2 не вычисляется").arg(expression, object.Name));
        }
        at = close + 1;
    }
    result += QStringView(text).mid(at);
    return result;
}

// Whether a value reads as "yes": true, a number other than zero, or a
// text that says so.
bool Truthy(const TValue &value)
{
    const QVariant &v = value.Value;
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    bool ok = false;
    const double number = v.toDouble(&ok);
    if (ok)
        return number != 0;
    const QString text = v.toString().trimmed();
    return text.compare(u"True", Qt::CaseInsensitive) == 0 || text.compare(u"Да", Qt::CaseInsensitive) == 0
           || text.compare(u"Y", Qt::CaseInsensitive) == 0 || text == u"1";
}

QString HtmlColor(unsigned color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)).name();
}

// Rich text as the HTML that QTextDocument draws, its runs' texts passed
// through the expression filter.
QString RichHtml(const TfrxObject &object, const std::function<QString(const QString &)> &expand)
{
    QString html;
    bool open = false;
    for (const TfrxTextRun &run : object.Runs) {
        if (!open) {
            const char *align = run.Align == TfrxHAlign::Center  ? "center"
                                : run.Align == TfrxHAlign::Right ? "right"
                                : run.Align == TfrxHAlign::Block ? "justify"
                                                                 : "left";
            html += QStringLiteral("<p style=\"margin:0\" align=\"%1\">").arg(QLatin1String(align));
            open = true;
        }
        if (!run.Text.isEmpty()) {
            const TfrxFont &font = run.Font;
            html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px;%3%4%5 color:%6\">")
                        .arg(font.Name.toHtmlEscaped())
                        .arg(font.Height)
                        .arg(font.Bold ? QStringLiteral(" font-weight:bold;") : QString())
                        .arg(font.Italic ? QStringLiteral(" font-style:italic;") : QString())
                        .arg(font.Underline    ? QStringLiteral(" text-decoration:underline;")
                             : font.StrikeOut ? QStringLiteral(" text-decoration:line-through;")
                                               : QString())
                        .arg(HtmlColor(font.Color));
            html += expand(run.Text).toHtmlEscaped().replace(u'\t', QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
            html += QStringLiteral("</span>");
        }
        if (run.ParagraphEnd) {
            html += open ? QStringLiteral("&nbsp;</p>") : QString();
            open = false;
        }
    }
    if (open)
        html += QStringLiteral("</p>");
    return html;
}

// The pictures of a layout are decoded once per layout object.
std::shared_ptr<const QImage> DecodePicture(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    auto image = std::make_shared<QImage>();
    // An image of absurd size would take the memory of the whole machine.
    QImageReader reader;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 64LL * 1024 * 1024)
        return {};
    if (!reader.read(image.get()) || image->isNull())
        return {};
    return image;
}

// The parts of an object that need no data: prepared pages hold them so.
void PlaceFixed(TfrxPlacedObject &placed, const TfrxObject &object, std::map<const TfrxObject *, std::shared_ptr<const QImage>> &pictures)
{
    switch (object.Kind) {
    case TfrxObjectKind::Picture: {
        auto found = pictures.find(&object);
        if (found == pictures.end())
            found = pictures.emplace(&object, DecodePicture(object.Picture)).first;
        placed.Image = found->second;
        break;
    }
    case TfrxObjectKind::CheckBox:
        placed.Checked = object.Checked;
        break;
    case TfrxObjectKind::Unsupported:
        placed.Text = object.ClassName;
        break;
    default:
        break;
    }
}

class TPreparer {
public:
    TPreparer(const TfrxLayout &layout, const TfrxReportData &data) : FLayout(layout), FData(data)
    {
        FContext.Aggregate = [this](const QString &name, QStringView arguments, TValue &value) {
            return AggregateValue(name, arguments, value);
        };
    }

    TfrxPreparedReport Prepare()
    {
        FindSubReportPages();
        Run();
        // The count of pages prints where it is asked; a memo that grows
        // with it is laid out again now that the count is known.
        if (FTotalInStretch) {
            FContext.TotalPages = int(FReport.Pages.size());
            FReport = {};
            Run();
        }
        const QString total = QString::number(FReport.Pages.size());
        for (TfrxPreparedPage &page : FReport.Pages)
            for (TfrxPlacedObject &object : page.Objects)
                if (object.Text.contains(TotalPagesMark))
                    object.Text.replace(TotalPagesMark, total);
        return std::move(FReport);
    }

private:
    struct TGroup {
        const TfrxBand *Header = nullptr;
        const TfrxBand *Footer = nullptr;
    };
    struct TDataBand {
        const TfrxBand *Band = nullptr;
        const TfrxBand *Header = nullptr;
        const TfrxBand *Footer = nullptr;
        std::vector<TGroup> Groups; // the outermost first
        std::vector<TDataBand> Details;
    };
    struct TPageBands {
        const TfrxBand *Title = nullptr, *PageHeader = nullptr, *PageFooter = nullptr, *Summary = nullptr;
        std::vector<TDataBand> Masters;
    };
    struct TAggregate {
        QString Function;   // SUM, COUNT, AVG, MIN, MAX
        QString Expression; // over each row; empty for COUNT
        bool Running = false;
        double Sum = 0, Min = 0, Max = 0;
        qint64 Count = 0, Values = 0;
    };

    void Run()
    {
        for (TAggregate &aggregate : FAggregates)
            aggregate.Sum = aggregate.Min = aggregate.Max = 0, aggregate.Count = aggregate.Values = 0;
        FReprint.clear();
        for (const TfrxPage &page : FLayout.Pages)
            if (!FSubReportPages.count(page.Name) || page.Name.isEmpty())
                PreparePage(page);
    }

    void FindSubReportPages()
    {
        for (const TfrxPage &page : FLayout.Pages)
            for (const TfrxBand &band : page.Bands) {
                if (!band.Name.isEmpty())
                    FBandsByName.emplace(band.Name.toUpper(), &band);
                for (const TfrxObject &object : band.Objects)
                    if (object.Kind == TfrxObjectKind::SubReport && !object.PageName.isEmpty())
                        FSubReportPages.insert(object.PageName);
            }
    }

    const TPageBands &Bands(const TfrxPage &page)
    {
        auto found = FPageBands.find(&page);
        if (found != FPageBands.end())
            return found->second;
        TPageBands &bands = FPageBands[&page];
        std::vector<const TfrxBand *> dataBands;
        for (const TfrxBand &band : page.Bands) {
            switch (band.Kind) {
            case TfrxBandKind::ReportTitle: bands.Title = &band; break;
            case TfrxBandKind::PageHeader: bands.PageHeader = &band; break;
            case TfrxBandKind::PageFooter: bands.PageFooter = &band; break;
            case TfrxBandKind::ReportSummary: bands.Summary = &band; break;
            case TfrxBandKind::Unsupported:
            case TfrxBandKind::Child: break;
            default: dataBands.push_back(&band);
            }
            RegisterAggregates(band);
        }
        std::stable_sort(dataBands.begin(), dataBands.end(),
                         [](const TfrxBand *a, const TfrxBand *b) { return a->Top < b->Top; });
        // A header and the group headers above a data band belong to it; a
        // footer to the one above it, and the group footers below it close
        // its groups from the innermost out. Details go with the master
        // above them.
        std::vector<TDataBand> &masters = bands.Masters;
        const TfrxBand *header = nullptr;
        std::vector<TGroup> groups;
        TDataBand *last = nullptr;
        for (const TfrxBand *band : dataBands) {
            switch (band->Kind) {
            case TfrxBandKind::Header: header = band; break;
            case TfrxBandKind::GroupHeader: groups.push_back({band, nullptr}); break;
            case TfrxBandKind::GroupFooter:
                if (last)
                    for (auto group = last->Groups.rbegin(); group != last->Groups.rend(); ++group)
                        if (!group->Footer) {
                            group->Footer = band;
                            break;
                        }
                break;
            case TfrxBandKind::Footer:
                if (last && !last->Footer)
                    last->Footer = band;
                break;
            default: {
                TDataBand data{band, header, nullptr, std::move(groups), {}};
                groups.clear();
                header = nullptr;
                if (band->Kind == TfrxBandKind::DetailData && !masters.empty()) {
                    masters.back().Details.push_back(std::move(data));
                    last = &masters.back().Details.back();
                } else {
                    masters.push_back(std::move(data));
                    last = &masters.back();
                }
            }
            }
        }
        return bands;
    }

    void PreparePage(const TfrxPage &page)
    {
        FPage = &page;
        FBands = &Bands(page);
        NewPage(true);
        for (const TDataBand &master : FBands->Masters)
            PrintDataBand(master);
        if (FBands->Summary)
            PrintBand(*FBands->Summary);
        FinishPage();
    }

    double Top() const { return FPage->TopMargin * frUnitsPerMm; }
    double Bottom() const
    {
        return (FPage->PaperHeight - FPage->BottomMargin) * frUnitsPerMm
               - (FBands->PageFooter ? FBands->PageFooter->Height : 0);
    }

    void NewPage(bool first)
    {
        FReport.Pages.push_back({FPage->PaperWidth, FPage->PaperHeight, {}});
        FContext.Page = int(FReport.Pages.size());
        FY = Top();
        if (first && FBands->Title)
            PlaceBand(*FBands->Title);
        if (FBands->PageHeader)
            PlaceBand(*FBands->PageHeader);
        FEmpty = true;
        FHasRows = false;
        // Headers that say so print again above the rows they head.
        for (const TfrxBand *band : FReprint)
            PlaceBand(*band);
    }

    void FinishPage()
    {
        if (!FBands->PageFooter)
            return;
        FY = (FPage->PaperHeight - FPage->BottomMargin) * frUnitsPerMm - FBands->PageFooter->Height;
        PlaceBand(*FBands->PageFooter);
    }

    // Starts the next page where a band does not fit, unless the page holds
    // nothing else: then no page would take it, and it is cut. Inside a
    // sub-report the page is the parent's, and the band is cut.
    bool BreakFor(double height)
    {
        if (FY + height > Bottom() + 1e-6 && !FEmpty && FSubDepth == 0) {
            FinishPage();
            NewPage(false);
            return true;
        }
        return false;
    }

    void PrintBand(const TfrxBand &band, const TfrxBand *rowsOf = nullptr)
    {
        // A band that starts a page does so after rows: the first one, under
        // the page's headers, needs no page of its own.
        if (band.StartNewPage && FHasRows && FSubDepth == 0) {
            FinishPage();
            NewPage(false);
        }
        // A band kept together with its child bands moves with them.
        double children = 0;
        if (band.KeepTogether) {
            int depth = 0;
            for (const TfrxBand *child = Child(band); child && depth <= 16; child = Child(*child), ++depth)
                children += BandHeight(child);
        }
        LayOut(band);
        if (BreakFor(FLaidHeight + children))
            LayOut(band);
        if (rowsOf) {
            FHasRows = true;
            if (Accumulate(*rowsOf) && FHasAggregates.count(&band))
                LayOut(band);
        }
        PlaceLaid(band);
        FEmpty = false;
        PrintChild(band, 0);
    }

    // The child band a band names; a chain of them ends at the first one
    // named again.
    const TfrxBand *Child(const TfrxBand &band) const
    {
        if (band.ChildName.isEmpty())
            return nullptr;
        const auto found = FBandsByName.find(band.ChildName.toUpper());
        if (found == FBandsByName.end() || found->second->Kind != TfrxBandKind::Child || found->second == &band)
            return nullptr;
        return found->second;
    }

    void PrintChild(const TfrxBand &band, int depth)
    {
        const TfrxBand *found = Child(band);
        if (!found || depth > 16)
            return;
        const TfrxBand &child = *found;
        LayOut(child);
        if (BreakFor(FLaidHeight))
            LayOut(child);
        PlaceLaid(child);
        PrintChild(child, depth + 1);
    }

    // A band placed where it stands, whatever room is left (titles, page
    // headers and footers).
    void PlaceBand(const TfrxBand &band)
    {
        LayOut(band);
        PlaceLaid(band);
    }

    QFont FontOf(const TfrxObject &object)
    {
        auto found = FFonts.find(&object.Font);
        if (found != FFonts.end())
            return found->second;
        QFont font(object.Font.Name);
        font.setPixelSize(std::max(1, object.Font.Height));
        font.setBold(object.Font.Bold);
        font.setItalic(object.Font.Italic);
        font.setUnderline(object.Font.Underline);
        font.setStrikeOut(object.Font.StrikeOut);
        return FFonts.emplace(&object.Font, font).first->second;
    }

    // The height a memo's text takes at the memo's width, its gaps included.
    double TextHeight(const TfrxObject &object, const QString &text)
    {
        if (text.isEmpty())
            return 0;
        auto found = FMetrics.find(&object.Font);
        if (found == FMetrics.end())
            found = FMetrics.emplace(&object.Font, QFontMetricsF(FontOf(object))).first;
        const QFontMetricsF &metrics = found->second;
        const int flags = object.WordWrap ? Qt::TextWordWrap : 0;
        // Measured a little narrower than drawn: the printer's font may set
        // a line a hair wider than the screen's, and a line that breaks
        // there but not here would be cut.
        const double width = std::max(1.0, (object.Width - 4) * 0.98);
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height() + 2;
    }

    // The band's objects laid out with the current row: texts, pictures,
    // growth of the stretching ones and the shift of those below them.
    void LayOut(const TfrxBand &band)
    {
        FLaid.clear();
        FLaidHeight = band.Height;
        FLayingOut = &band;
        FLaid.reserve(band.Objects.size());
        bool grew = false;
        for (const TfrxObject &object : band.Objects) {
            TfrxPlacedObject placed;
            placed.Kind = object.Kind;
            placed.Box = QRectF(object.Left, object.Top, object.Width, object.Height);
            placed.Style = &object;
            PlaceFixed(placed, object, FPictures);
            switch (object.Kind) {
            case TfrxObjectKind::Memo:
                placed.Text = MemoText(object);
                // A memo stretched to the band's tallest object grows to its
                // own text first, as one of actual height does: a table's
                // cell of a long value makes its whole row taller.
                if (band.Stretched && object.Stretch != TfrxStretchMode::None) {
                    const double height = TextHeight(object, placed.Text);
                    if (height > object.Height) {
                        placed.Box.setHeight(height);
                        grew = true;
                    }
                    if (placed.Text.contains(TotalPagesMark))
                        FTotalInStretch = true;
                }
                break;
            case TfrxObjectKind::RichText:
                if (object.Runs.empty()) {
                    placed.Text = ExpandText(object.Text, object, FData, FContext);
                    Log(QStringLiteral("Объект %1 (%2) печатается простым текстом").arg(object.Name, object.ClassName));
                } else {
                    placed.Text = RichHtml(object, [&](const QString &text) { return ExpandText(text, object, FData, FContext); });
                    if (object.RichLossy)
                        Log(QStringLiteral("Объект %1 (%2) печатается без рисунков и таблиц").arg(object.Name, object.ClassName));
                }
                break;
            case TfrxObjectKind::Picture:
                if (!object.DataField.isEmpty())
                    placed.Image = FieldPicture(object);
                break;
            case TfrxObjectKind::CheckBox:
                if (!object.DataField.isEmpty() || !object.Expression.isEmpty()) {
                    TValue value;
                    if (ObjectValue(object, value))
                        placed.Checked = Truthy(value);
                }
                break;
            case TfrxObjectKind::BarCode: {
                TValue value;
                placed.Text = !object.DataField.isEmpty() || !object.Expression.isEmpty()
                                  ? (ObjectValue(object, value) ? value.Text : QString())
                                  : ExpandText(object.Text, object, FData, FContext);
                QString error;
                placed.BarCode = EncodeBarCode(object.BarType, placed.Text, error);
                if (!placed.BarCode && !placed.Text.isEmpty())
                    Log(QStringLiteral("Штрихкод %1 (%2) не построен: %3").arg(object.Name, object.BarType, error));
                break;
            }
            default:
                break;
            }
            FLaid.push_back(std::move(placed));
        }
        if (grew) {
            // Objects below one that grew move down by its growth, as the
            // designer's "shift" has them by default; the band ends below
            // the lowest object.
            for (size_t i = 0; i < FLaid.size(); ++i) {
                const TfrxObject &above = band.Objects[i];
                const double growth = FLaid[i].Box.height() - above.Height;
                if (growth <= 0)
                    continue;
                const double bottom = above.Top + above.Height;
                for (size_t j = 0; j < FLaid.size(); ++j) {
                    const TfrxObject &below = band.Objects[j];
                    if (j != i && below.Top >= bottom - 1e-6 && below.Left < above.Left + above.Width
                        && above.Left < below.Left + below.Width)
                        FLaid[j].Box.moveTop(std::max(FLaid[j].Box.top(), below.Top + growth));
                }
            }
            for (const TfrxPlacedObject &placed : FLaid)
                FLaidHeight = std::max(FLaidHeight, placed.Box.bottom());
        }
        for (size_t i = 0; i < FLaid.size(); ++i)
            if (band.Objects[i].Stretch == TfrxStretchMode::MaxHeight && band.Stretched)
                FLaid[i].Box.setBottom(std::max(FLaid[i].Box.bottom(), FLaidHeight));
    }

    QString MemoText(const TfrxObject &object)
    {
        if (!object.DataField.isEmpty() && object.Text.isEmpty()) {
            TValue value;
            return ObjectValue(object, value) ? Shown(object, value) : QString();
        }
        return ExpandText(object.Text, object, FData, FContext);
    }

    // The value of an object bound to a field or an expression.
    bool ObjectValue(const TfrxObject &object, TValue &value)
    {
        QString expression = object.Expression.trimmed();
        if (expression.isEmpty())
            expression = QStringLiteral("%1.\"%2\"").arg(object.DataSetName, object.DataField);
        if (TExpression(expression, FData, FContext).Evaluate(value))
            return true;
        Log(QStringLiteral("Выражение [%1] объекта %2 не вычисляется").arg(expression, object.Name));
        return false;
    }

    std::shared_ptr<const QImage> FieldPicture(const TfrxObject &object)
    {
        TdxMemData *dataSet = FData.DataSet ? FData.DataSet(object.DataSetName) : nullptr;
        const TField *field = dataSet ? dataSet->FindField(object.DataField) : nullptr;
        if (!field) {
            Log(QStringLiteral("Поле %1.%2 рисунка %3 не найдено").arg(object.DataSetName, object.DataField, object.Name));
            return {};
        }
        const int row = dataSet->CurrentRow();
        if (row < 0 || row >= dataSet->RecordCount())
            return {};
        const QByteArray bytes = dataSet->RowValue(row, *field).toByteArray();
        std::shared_ptr<const QImage> image = DecodePicture(bytes);
        if (!image)
            image = DecodePicture(PictureFileBytes(bytes));
        return image;
    }

    void PlaceLaid(const TfrxBand &band)
    {
        const double left = FPage->LeftMargin * frUnitsPerMm + FX;
        const double top = FY;
        const double bandBottom = top + FLaidHeight;
        // A sub-report lays out bands of its own: the band's objects leave
        // the list first.
        std::vector<TfrxPlacedObject> laid;
        laid.swap(FLaid);
        // Totals shown in this band start again after it, unless running.
        if (const auto found = FHolders.find(&band); found != FHolders.end())
            for (const int index : found->second) {
                TAggregate &aggregate = FAggregates[size_t(index)];
                if (!aggregate.Running)
                    aggregate.Sum = aggregate.Min = aggregate.Max = 0, aggregate.Count = aggregate.Values = 0;
            }
        const bool subReports = std::any_of(laid.begin(), laid.end(), [](const TfrxPlacedObject &placed) {
            return placed.Kind == TfrxObjectKind::SubReport;
        });
        if (!subReports) {
            std::vector<TfrxPlacedObject> &objects = FReport.Pages.back().Objects;
            for (TfrxPlacedObject &placed : laid) {
                placed.Box.translate(left, top);
                objects.push_back(std::move(placed));
            }
            FY = bandBottom;
            FLaid.swap(laid);
            FLaid.clear();
            return;
        }
        // Top to bottom: what stands below a sub-report moves down by as
        // much as its rows outgrow it.
        std::vector<size_t> order(laid.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return laid[a].Box.top() < laid[b].Box.top(); });
        double shift = 0, shiftFrom = std::numeric_limits<double>::infinity(), end = bandBottom;
        for (const size_t i : order) {
            TfrxPlacedObject &placed = laid[i];
            const double bottom = placed.Box.bottom();
            if (placed.Box.top() >= shiftFrom - 1e-6)
                placed.Box.translate(0, shift);
            placed.Box.translate(left, top);
            if (placed.Kind == TfrxObjectKind::SubReport) {
                const double growth = PrintSubReport(*placed.Style, placed.Box) - placed.Box.bottom();
                if (growth > 0) {
                    shift += growth;
                    shiftFrom = std::min(shiftFrom, bottom);
                }
            } else {
                end = std::max(end, placed.Box.bottom());
                FReport.Pages.back().Objects.push_back(std::move(placed));
            }
        }
        FY = std::max(bandBottom + shift, end);
    }

    // The data bands of the named page, inside the object's box; the band
    // that holds it grows to hold them.
    // Returns where its rows end.
    double PrintSubReport(const TfrxObject &object, const QRectF &box)
    {
        const TfrxPage *sub = nullptr;
        for (const TfrxPage &page : FLayout.Pages)
            if (page.Name == object.PageName)
                sub = &page;
        if (!sub || FSubDepth >= 4 || sub == FPage) {
            Log(QStringLiteral("Вложенный отчет %1 (страница %2) не печатается").arg(object.Name, object.PageName));
            return box.bottom();
        }
        const double y = FY;
        const TPageBands *bands = FBands;
        const double x = FX;
        const bool empty = FEmpty;
        ++FSubDepth;
        FX = box.left() - FPage->LeftMargin * frUnitsPerMm;
        FY = box.top();
        FBands = &Bands(*sub);
        for (const TDataBand &master : FBands->Masters)
            PrintDataBand(master);
        const double end = FY;
        --FSubDepth;
        FX = x;
        FY = y;
        FBands = bands;
        FEmpty = empty;
        return end;
    }

    std::vector<int> Rows(const TfrxBand &band, TdxMemData *&dataSet)
    {
        std::vector<int> rows;
        dataSet = nullptr;
        if (band.DataSetName.isEmpty()) {
            rows.resize(size_t(band.RowCount), -1);
            return rows;
        }
        dataSet = FData.DataSet ? FData.DataSet(band.DataSetName) : nullptr;
        if (!dataSet) {
            Log(QStringLiteral("Набор данных %1 полосы %2 не найден").arg(band.DataSetName, band.Name));
            return rows;
        }
        if (FData.DetailRows)
            return FData.DetailRows(band.DataSetName, *dataSet);
        rows.resize(size_t(dataSet->RecordCount()));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = int(i);
        return rows;
    }

    // The value of a group's condition for the current row.
    QString GroupValue(const TfrxBand &header)
    {
        QString condition = header.Condition.trimmed();
        if (condition.startsWith(u'[') && condition.endsWith(u']'))
            condition = condition.mid(1, condition.size() - 2);
        if (condition.isEmpty())
            return {};
        TValue value;
        if (TExpression(condition, FData, FContext).Evaluate(value))
            return value.Value.isNull() ? QString() : value.Value.toString() + u'\x1f' + value.Text;
        Log(QStringLiteral("Условие группы %1 [%2] не вычисляется").arg(header.Name, condition));
        return condition;
    }

    double BandHeight(const TfrxBand *band)
    {
        if (!band)
            return 0;
        if (!band->Stretched)
            return band->Height;
        LayOut(*band);
        const double height = FLaidHeight;
        FLaid.clear();
        return height;
    }

    // The height of a group from the given row: its header, its rows with
    // the inner groups' bands, its footer.
    double GroupHeight(const TDataBand &data, size_t level, const std::vector<int> &rows, size_t from,
                       TdxMemData *dataSet, const std::vector<QString> &values)
    {
        double height = BandHeight(data.Groups[level].Header) + BandHeight(data.Groups[level].Footer);
        std::vector<QString> inner(values);
        for (size_t i = from; i < rows.size(); ++i) {
            if (dataSet)
                dataSet->SetCurrentRow(rows[i]);
            bool changed = false;
            for (size_t g = 0; g < data.Groups.size(); ++g) {
                const QString value = GroupValue(*data.Groups[g].Header);
                if (g <= level && value != values[g])
                    return height;
                if (g > level && (changed || value != inner[g] || i == from)) {
                    changed = true;
                    inner[g] = value;
                    height += BandHeight(data.Groups[g].Header) + BandHeight(data.Groups[g].Footer);
                }
            }
            height += BandHeight(data.Band);
        }
        return height;
    }

    void OpenGroup(const TDataBand &data, size_t level, const std::vector<int> &rows, size_t from,
                   TdxMemData *dataSet, const std::vector<QString> &values)
    {
        const TfrxBand &header = *data.Groups[level].Header;
        if (header.KeepTogether && !FEmpty && FSubDepth == 0) {
            const double height = GroupHeight(data, level, rows, from, dataSet, values);
            if (dataSet)
                dataSet->SetCurrentRow(rows[from]);
            // A group taller than a page starts where it is.
            if (FY + height > Bottom() + 1e-6 && height <= Bottom() - Top()) {
                FinishPage();
                NewPage(false);
            }
        }
        PrintBand(header);
        if (header.ReprintOnNewPage)
            FReprint.push_back(&header);
    }

    void CloseGroup(const TDataBand &data, size_t level)
    {
        const TfrxBand *header = data.Groups[level].Header;
        FReprint.erase(std::remove(FReprint.begin(), FReprint.end(), header), FReprint.end());
        if (data.Groups[level].Footer)
            PrintBand(*data.Groups[level].Footer);
    }

    void PrintDataBand(const TDataBand &data)
    {
        const TfrxBand &band = *data.Band;
        TdxMemData *dataSet = nullptr;
        const std::vector<int> rows = Rows(band, dataSet);
        if (rows.empty())
            return;
        if (data.Header) {
            PrintBand(*data.Header);
            if (data.Header->ReprintOnNewPage)
                FReprint.push_back(data.Header);
        }
        const size_t groups = data.Groups.size();
        std::vector<QString> values(groups);
        const bool columns = band.Columns > 1 && data.Details.empty();
        int column = 0;
        double lineTop = 0, lineBottom = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (dataSet)
                dataSet->SetCurrentRow(rows[i]);
            size_t changed = groups;
            for (size_t g = 0; g < groups; ++g) {
                const QString value = GroupValue(*data.Groups[g].Header);
                if ((i == 0 || value != values[g]) && changed == groups)
                    changed = g;
                values[g] = value;
            }
            if (i > 0 && changed < groups) {
                if (columns && column > 0)
                    EndColumns(column, lineBottom);
                // The footers show the group that ends: its last row.
                if (dataSet)
                    dataSet->SetCurrentRow(rows[i - 1]);
                for (size_t g = groups; g-- > changed;)
                    CloseGroup(data, g);
                if (dataSet)
                    dataSet->SetCurrentRow(rows[i]);
            }
            for (size_t g = changed; g < groups; ++g)
                OpenGroup(data, g, rows, i, dataSet, values);
            if (columns) {
                PrintInColumns(band, column, lineTop, lineBottom);
                continue;
            }
            PrintBand(band, &band);
            for (const TDataBand &detail : data.Details) {
                PrintDataBand(detail);
                if (dataSet)
                    dataSet->SetCurrentRow(rows[i]);
            }
        }
        if (columns && column > 0)
            EndColumns(column, lineBottom);
        for (size_t g = groups; g-- > 0;)
            CloseGroup(data, g);
        if (data.Header)
            FReprint.erase(std::remove(FReprint.begin(), FReprint.end(), data.Header), FReprint.end());
        if (data.Footer)
            PrintBand(*data.Footer);
    }

    // A master band in columns: the rows run across, then down; a line of
    // them is as tall as its tallest.
    void PrintInColumns(const TfrxBand &band, int &column, double &lineTop, double &lineBottom)
    {
        const double width = band.ColumnWidth > 0 ? band.ColumnWidth
                                                  : (FPage->ContentWidth() - band.ColumnGap * (band.Columns - 1)) / band.Columns;
        LayOut(band);
        if (column == 0) {
            if (BreakFor(FLaidHeight))
                LayOut(band);
            lineTop = FY;
            lineBottom = FY;
        }
        FHasRows = true;
        if (Accumulate(band) && FHasAggregates.count(&band))
            LayOut(band);
        const double x = FX;
        FX += column * (width + band.ColumnGap);
        FY = lineTop;
        PlaceLaid(band);
        FX = x;
        lineBottom = std::max(lineBottom, FY);
        FY = lineTop;
        FEmpty = false;
        if (++column == band.Columns)
            EndColumns(column, lineBottom);
    }

    void EndColumns(int &column, double lineBottom)
    {
        FY = lineBottom;
        column = 0;
    }

    // Totals: each "SUM(…)" and the like found in a band's texts, kept per
    // band that shows it and call, summed over the rows of the data band
    // it names.
    void RegisterAggregates(const TfrxBand &band)
    {
        static const QRegularExpression call(QStringLiteral("\\b(SUM|COUNT|AVG|MIN|MAX)\\s*\\("),
                                             QRegularExpression::CaseInsensitiveOption);
        for (const TfrxObject &object : band.Objects) {
            QString text = object.Text;
            for (const TfrxTextRun &run : object.Runs)
                text += run.Text;
            if (!text.contains(u'('))
                continue;
            for (auto match = call.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                const qsizetype close = ClosingBracket(text, found.capturedEnd(), u'(', u')');
                if (close < 0)
                    continue;
                const QString name = found.captured(1).toUpper();
                const QStringView arguments = QStringView(text).mid(found.capturedEnd(), close - found.capturedEnd());
                const QString key = Key(&band, name, arguments);
                if (FAggregateIndex.count(key))
                    continue;
                const QStringList parts = SplitArguments(arguments);
                TAggregate aggregate;
                aggregate.Function = name;
                size_t at = 0;
                if (name != u"COUNT")
                    aggregate.Expression = parts.value(int(at++)).trimmed();
                const QString bandName = parts.value(int(at++)).trimmed();
                aggregate.Running = (parts.value(int(at)).trimmed().toInt() & 2) != 0;
                const auto dataBand = FBandsByName.find(bandName.toUpper());
                if (dataBand == FBandsByName.end()) {
                    Log(QStringLiteral("Полоса %1 итога %2 объекта %3 не найдена").arg(bandName, name, object.Name));
                    continue;
                }
                FAggregateIndex.emplace(key, int(FAggregates.size()));
                FRowsOf[dataBand->second].push_back(int(FAggregates.size()));
                FHolders[&band].push_back(int(FAggregates.size()));
                FHasAggregates.insert(&band);
                FAggregates.push_back(std::move(aggregate));
            }
        }
    }

    static QStringList SplitArguments(QStringView text)
    {
        QStringList parts;
        int depth = 0;
        QChar quote;
        qsizetype start = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar c = text[at];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'(' || c == u'<' || c == u'[') {
                ++depth;
            } else if (c == u')' || c == u'>' || c == u']') {
                --depth;
            } else if (c == u',' && depth == 0) {
                parts << text.mid(start, at - start).toString();
                start = at + 1;
            }
        }
        parts << text.mid(start).toString();
        return parts;
    }

    static QString Key(const TfrxBand *band, const QString &name, QStringView arguments)
    {
        QString key = QString::number(quintptr(band), 16) + u'|' + name + u'|';
        for (const QChar c : arguments)
            if (!c.isSpace())
                key += c;
        return key;
    }

    // A row of the band printed: its totals take it. False when none do.
    bool Accumulate(const TfrxBand &band)
    {
        const auto found = FRowsOf.find(&band);
        if (found == FRowsOf.end())
            return false;
        for (const int index : found->second) {
            TAggregate &aggregate = FAggregates[size_t(index)];
            ++aggregate.Count;
            if (aggregate.Function == u"COUNT")
                continue;
            TValue value;
            if (!TExpression(aggregate.Expression, FData, FContext).Evaluate(value)) {
                Log(QStringLiteral("Выражение итога %1(%2) не вычисляется").arg(aggregate.Function, aggregate.Expression));
                continue;
            }
            bool ok = false;
            const double number = value.Value.toDouble(&ok);
            if (value.Value.isNull() || !ok)
                continue;
            aggregate.Min = aggregate.Values == 0 ? number : std::min(aggregate.Min, number);
            aggregate.Max = aggregate.Values == 0 ? number : std::max(aggregate.Max, number);
            aggregate.Sum += number;
            ++aggregate.Values;
        }
        return true;
    }

    bool AggregateValue(const QString &name, QStringView arguments, TValue &value)
    {
        const auto found = FAggregateIndex.find(Key(FLayingOut, name, arguments));
        if (found == FAggregateIndex.end())
            return false;
        const TAggregate &aggregate = FAggregates[size_t(found->second)];
        const double number = name == u"COUNT" ? double(aggregate.Count)
                              : name == u"AVG" ? (aggregate.Values ? aggregate.Sum / double(aggregate.Values) : 0)
                              : name == u"MIN" ? aggregate.Min
                              : name == u"MAX" ? aggregate.Max
                                               : aggregate.Sum;
        value = {number, FormatFloat({}, number)};
        return true;
    }

    void Log(const QString &text)
    {
        if (FData.Log)
            FData.Log(text);
    }

    const TfrxLayout &FLayout;
    const TfrxReportData &FData;
    TContext FContext;
    TfrxPreparedReport FReport;
    const TfrxPage *FPage = nullptr;
    const TPageBands *FBands = nullptr;
    std::map<const TfrxPage *, TPageBands> FPageBands;
    std::map<QString, const TfrxBand *> FBandsByName;
    std::set<QString> FSubReportPages;
    std::vector<const TfrxBand *> FReprint;
    double FX = 0, FY = 0; // FX: a sub-report's or a column's offset
    bool FEmpty = true;
    bool FHasRows = false; // the page holds rows of a data band
    int FSubDepth = 0;
    bool FTotalInStretch = false;
    // The band being laid out, whose totals its texts read.
    const TfrxBand *FLayingOut = nullptr;
    std::vector<TfrxPlacedObject> FLaid;
    double FLaidHeight = 0;
    std::map<const TfrxFont *, QFont> FFonts;
    std::map<const TfrxFont *, QFontMetricsF> FMetrics;
    std::map<const TfrxObject *, std::shared_ptr<const QImage>> FPictures;
    std::vector<TAggregate> FAggregates;
    std::map<QString, int> FAggregateIndex;
    std::map<const TfrxBand *, std::vector<int>> FRowsOf;  // data band: its totals
    std::map<const TfrxBand *, std::vector<int>> FHolders; // showing band: its totals
    std::set<const TfrxBand *> FHasAggregates;
};

} // namespace

QString ExpandMemoText(const TfrxObject &memo, const TfrxReportData &data, int page)
{
    TContext context;
    context.Page = page;
    return ExpandText(memo.Text, memo, data, context);
}

TfrxPreparedReport PrepareReport(std::shared_ptr<const TfrxLayout> layout, const TfrxReportData &data)
{
    TfrxPreparedReport report = TPreparer(*layout, data).Prepare();
    report.Styles = std::move(layout);
    return report;
}

TfrxPreparedReport ReadPreparedReport(const QByteArray &bytes)
{
    auto layout = std::make_shared<const TfrxLayout>(ReadPreparedPages(bytes));
    TfrxPreparedReport report;
    std::map<const TfrxObject *, std::shared_ptr<const QImage>> pictures;
    for (const TfrxPage &page : layout->Pages) {
        TfrxPreparedPage &prepared = report.Pages.emplace_back();
        prepared.PaperWidth = page.PaperWidth;
        prepared.PaperHeight = page.PaperHeight;
        for (const TfrxBand &band : page.Bands)
            for (const TfrxObject &object : band.Objects) {
                TfrxPlacedObject placed;
                placed.Kind = object.Kind;
                placed.Box = QRectF(object.Left, band.Top + object.Top, object.Width, object.Height);
                placed.Text = object.Text;
                placed.Style = &object;
                PlaceFixed(placed, object, pictures);
                // The server's pages hold final texts: nothing to evaluate.
                if (object.Kind == TfrxObjectKind::RichText && !object.Runs.empty())
                    placed.Text = RichHtml(object, [](const QString &text) { return text; });
                if (object.Kind == TfrxObjectKind::BarCode) {
                    QString error;
                    placed.BarCode = EncodeBarCode(object.BarType, object.Text, error);
                }
                prepared.Objects.push_back(std::move(placed));
            }
    }
    report.Styles = std::move(layout);
    return report;
}

} // namespace vorn

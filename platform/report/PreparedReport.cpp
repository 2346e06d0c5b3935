#include "PreparedReport.h"

#include "DisplayFormat.h"
#include "MemData.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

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

// One "[…]" expression: a value, a field of a data set, a call of a
// registered function, or a system variable. No operators, no script.
class TExpression {
public:
    TExpression(QStringView text, const TfrxReportData &data, int page) : FText(text), FData(data), FPage(page) {}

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
        if (Take(u'('))
            return Call(name, value);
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
            value = {{}, QString(TotalPagesMark)};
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

class TPreparer {
public:
    TPreparer(const TfrxLayout &layout, const TfrxReportData &data) : FLayout(layout), FData(data) {}

    TfrxPreparedReport Prepare()
    {
        for (const TfrxPage &page : FLayout.Pages)
            PreparePage(page);
        const QString total = QString::number(FReport.Pages.size());
        for (TfrxPreparedPage &page : FReport.Pages)
            for (TfrxPlacedObject &object : page.Objects)
                if (object.Text.contains(TotalPagesMark))
                    object.Text.replace(TotalPagesMark, total);
        return std::move(FReport);
    }

private:
    struct TDataBand {
        const TfrxBand *Band = nullptr;
        const TfrxBand *Header = nullptr;
        const TfrxBand *Footer = nullptr;
        std::vector<TDataBand> Details;
    };

    void PreparePage(const TfrxPage &page)
    {
        FPage = &page;
        FTitle = FPageHeader = FPageFooter = FSummary = nullptr;
        std::vector<const TfrxBand *> dataBands;
        for (const TfrxBand &band : page.Bands) {
            switch (band.Kind) {
            case TfrxBandKind::ReportTitle: FTitle = &band; break;
            case TfrxBandKind::PageHeader: FPageHeader = &band; break;
            case TfrxBandKind::PageFooter: FPageFooter = &band; break;
            case TfrxBandKind::ReportSummary: FSummary = &band; break;
            case TfrxBandKind::Unsupported: break;
            default: dataBands.push_back(&band);
            }
        }
        std::stable_sort(dataBands.begin(), dataBands.end(),
                         [](const TfrxBand *a, const TfrxBand *b) { return a->Top < b->Top; });
        // A header belongs to the data band below it, a footer to the one
        // above it; details to the master above them.
        std::vector<TDataBand> masters;
        const TfrxBand *header = nullptr;
        TDataBand *last = nullptr;
        for (const TfrxBand *band : dataBands) {
            if (band->Kind == TfrxBandKind::Header) {
                header = band;
            } else if (band->Kind == TfrxBandKind::Footer) {
                if (last && !last->Footer)
                    last->Footer = band;
            } else if (band->Kind == TfrxBandKind::DetailData && !masters.empty()) {
                masters.back().Details.push_back({band, header, nullptr, {}});
                last = &masters.back().Details.back();
                header = nullptr;
            } else {
                masters.push_back({band, header, nullptr, {}});
                last = &masters.back();
                header = nullptr;
            }
        }

        NewPage(true);
        for (const TDataBand &master : masters)
            PrintDataBand(master, nullptr);
        if (FSummary)
            PrintBand(*FSummary);
        FinishPage();
    }

    double Top() const { return FPage->TopMargin * frUnitsPerMm; }
    double Bottom() const
    {
        return (FPage->PaperHeight - FPage->BottomMargin) * frUnitsPerMm - (FPageFooter ? FPageFooter->Height : 0);
    }

    void NewPage(bool first)
    {
        FReport.Pages.push_back({FPage->PaperWidth, FPage->PaperHeight, {}});
        FY = Top();
        if (first && FTitle)
            Place(*FTitle);
        if (FPageHeader)
            Place(*FPageHeader);
        FEmpty = true;
    }

    void FinishPage()
    {
        if (!FPageFooter)
            return;
        FY = (FPage->PaperHeight - FPage->BottomMargin) * frUnitsPerMm - FPageFooter->Height;
        Place(*FPageFooter);
    }

    void PrintBand(const TfrxBand &band)
    {
        // A band that does not fit goes to the next page, unless the page
        // holds nothing else: then no page would take it, and it is cut.
        if (FY + band.Height > Bottom() + 1e-6 && !FEmpty) {
            FinishPage();
            NewPage(false);
        }
        Place(band);
        FEmpty = false;
    }

    void Place(const TfrxBand &band)
    {
        TfrxPreparedPage &page = FReport.Pages.back();
        const double left = FPage->LeftMargin * frUnitsPerMm;
        const int number = int(FReport.Pages.size());
        for (const TfrxObject &object : band.Objects) {
            TfrxPlacedObject placed;
            placed.Kind = object.Kind;
            placed.Box = QRectF(left + object.Left, FY + object.Top, object.Width, object.Height);
            placed.Style = &object;
            if (object.Kind == TfrxObjectKind::Memo)
                placed.Text = ExpandMemoText(object, FData, number);
            else if (object.Kind == TfrxObjectKind::Unsupported)
                placed.Text = object.ClassName;
            page.Objects.push_back(std::move(placed));
        }
        FY += band.Height;
    }

    void PrintDataBand(const TDataBand &data, TdxMemData *masterSet)
    {
        Q_UNUSED(masterSet);
        const TfrxBand &band = *data.Band;
        TdxMemData *dataSet = nullptr;
        std::vector<int> rows;
        if (band.DataSetName.isEmpty()) {
            rows.resize(size_t(band.RowCount), -1);
        } else {
            dataSet = FData.DataSet ? FData.DataSet(band.DataSetName) : nullptr;
            if (!dataSet) {
                if (FData.Log)
                    FData.Log(QStringLiteral("Набор данных %1 полосы %2 не найден").arg(band.DataSetName, band.Name));
                return;
            }
            if (FData.DetailRows) {
                rows = FData.DetailRows(band.DataSetName, *dataSet);
            } else {
                rows.resize(size_t(dataSet->RecordCount()));
                for (size_t i = 0; i < rows.size(); ++i)
                    rows[i] = int(i);
            }
        }
        if (rows.empty())
            return;
        if (data.Header)
            PrintBand(*data.Header);
        for (const int row : rows) {
            if (dataSet)
                dataSet->SetCurrentRow(row);
            PrintBand(band);
            for (const TDataBand &detail : data.Details) {
                PrintDataBand(detail, dataSet);
                if (dataSet)
                    dataSet->SetCurrentRow(row);
            }
        }
        if (data.Footer)
            PrintBand(*data.Footer);
    }

    const TfrxLayout &FLayout;
    const TfrxReportData &FData;
    TfrxPreparedReport FReport;
    const TfrxPage *FPage = nullptr;
    const TfrxBand *FTitle = nullptr, *FPageHeader = nullptr, *FPageFooter = nullptr, *FSummary = nullptr;
    double FY = 0;
    bool FEmpty = true;
};

} // namespace

QString ExpandMemoText(const TfrxObject &memo, const TfrxReportData &data, int page)
{
    const QString &text = memo.Text;
    if (!text.contains(u'['))
        return text;
    QString result;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'[', at);
        if (open < 0)
            break;
        // The closing bracket outside quotes; brackets nest.
        qsizetype close = open + 1;
        int depth = 1;
        QChar quote;
        for (; close < text.size(); ++close) {
            const QChar c = text[close];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']' && --depth == 0) {
                break;
            }
        }
        if (close >= text.size())
            break;
        result += QStringView(text).mid(at, open - at);
        const QStringView expression = QStringView(text).mid(open + 1, close - open - 1);
        TValue value;
        if (TExpression(expression, data, page).Evaluate(value)) {
            result += Shown(memo, value);
        } else if (data.Log) {
            data.Log(QStringLiteral("Выражение [%1] объекта %2 не вычисляется").arg(expression, memo.Name));
        }
        at = close + 1;
    }
    result += QStringView(text).mid(at);
    return result;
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
    for (const TfrxPage &page : layout->Pages) {
        TfrxPreparedPage &prepared = report.Pages.emplace_back();
        prepared.PaperWidth = page.PaperWidth;
        prepared.PaperHeight = page.PaperHeight;
        for (const TfrxBand &band : page.Bands)
            for (const TfrxObject &object : band.Objects)
                prepared.Objects.push_back(
                    {object.Kind, QRectF(object.Left, band.Top + object.Top, object.Width, object.Height),
                     object.Kind == TfrxObjectKind::Unsupported ? object.ClassName : object.Text, &object});
    }
    report.Styles = std::move(layout);
    return report;
}

} // namespace vorn

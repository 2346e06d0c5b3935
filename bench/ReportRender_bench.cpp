// The report renderer against bare Qt and libxlsxwriter, side by side:
// - a 10 000-row master layout prepared and painted to PDF, against the same
//   texts drawn at the same places with QPainter on QPdfWriter: what the
//   layout, the expressions and the placed objects cost over the drawing;
// - 10 000 rows in 50 groups with sums and stretching texts, against a
//   hand-written report measuring and drawing the same texts;
// - 10 000 rows whose texts are expressions with inline display formats
//   (joined texts, arithmetic, IIF, numbers formatted), against the same
//   texts made with QString calls and drawn at the same places;
// - a 10 000-row spreadsheet layout filled into an ".xlsx", against
//   libxlsxwriter writing the same cells: the layout reading and the tags.
#include "BenchMain.h"
#include "DisplayFormat.h"
#include "FlexCelReport.h"
#include "MemData.h"
#include "ReportPainter.h"
#include "WidgetBench.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <xlsxwriter.h>

using namespace vorn;

namespace {

// Height of a row in the report's units, 96 to the inch. The hand-drawn rows advance by it, and
// the layout texts write the same 15 as a literal, so a change has to be made in both.
constexpr double BandHeight = 15;
constexpr double PaperHeightMm = 297;
// Left edges shared by Layout() and the bare drawing, which keeps the two at the same places.
// ExpressionLayout() repeats these numbers inside its XML text and has to be changed along with
// them.
const double ColumnLeft[] = {0, 120, 420, 560};

int Rows()
{
    return bench::Sized(10000, 300);
}

// The table is filled on the first call and then shared by the benchmarks that ask for it. They
// fetch it before their timed loops, so building the rows does not count in the figures.
TdxMemData &Data()
{
    static TdxMemData data;
    // An open table means an earlier call has already made the fields and rows. Without this test
    // each call would add them again.
    if (!data.Active()) {
        data.SetName("mdRows");
        data.CreateField("ID", ftInteger);
        data.CreateField("NAME", ftWideString, 100);
        data.CreateField("CITY", ftWideString, 100);
        data.CreateField("AMOUNT", ftFloat);
        data.Open();
        // The values follow from the row index, so each run gets the same data. Index 400 gives ID
        // 401, city 400 % 97 = 12 and amount 400 * 3.25 = 1300.
        for (int i = 0; i < Rows(); ++i)
            data.AppendRecord({i + 1, QStringLiteral("Клиент номер %1").arg(i + 1),
                               QStringLiteral("Город %1").arg(i % 97), i * 3.25});
    }
    return data;
}

QByteArray Layout()
{
    QByteArray xml =
        R"(<TfrxReport ReportOptions.Name="Bench"><TfrxReportPage PaperWidth="210" PaperHeight="297">
        <TfrxMasterData Name="M" Height="15" DataSetName="dsRows">)";
    const char *fields[] = {"ID", "NAME", "CITY", "AMOUNT"};
    const double widths[] = {110, 290, 130, 150};
    // One memo per column, its field name quoted with &quot; because it stands inside an XML
    // attribute. For c = 1 the memo is C1 at Left 120, Width 290, showing NAME. The widths are
    // repeated in BareRowsToPdf() and have to stay equal.
    for (int c = 0; c < 4; ++c)
        xml +=
            QStringLiteral(
                R"(<TfrxMemoView Name="C%1" Left="%2" Width="%3" Height="15" Font.Height="-11" Text="[dsRows.&quot;%4&quot;]"/>)")
                .arg(c)
                .arg(ColumnLeft[c])
                .arg(widths[c])
                .arg(fields[c])
                .toUtf8();
    xml += "</TfrxMasterData></TfrxReportPage></TfrxReport>";
    return xml;
}

void CountRows(benchmark::State &state)
{
    // Rows as "bytes", so that the side-by-side table shows rows per second.
    state.SetBytesProcessed(state.iterations() * int64_t(Rows()));
}

// The layout prepared over the rows and saved as a PDF, once per iteration.
void LayoutToPdf(benchmark::State &state, const QByteArray &text, const QString &fileName)
{
    TdxMemData &data = Data();
    // The layout is read once, before the timed loop, so the figure covers preparing and saving
    // but not parsing the XML. The shared pointer lets the same layout serve each iteration.
    auto layout = std::make_shared<const TfrxLayout>(ReadReportLayout(text));
    TfrxReportData sources;
    // The requested name is ignored, and the one table answers whatever the layout asks for. That
    // is how "dsRows" finds a table named "mdRows". The table is a function static, so the
    // captured reference outlives the report.
    sources.DataSet = [&](const QString &) { return &data; };
    QTemporaryDir folder;
    for (auto _ : state) {
        const TfrxPreparedReport report = PrepareReport(layout, sources);
        SaveReportToPdf(report, folder.filePath(fileName));
    }
    CountRows(state);
}

// The same four columns drawn with bare QPainter calls, their texts made
// by the caller for each row.
void BareRowsToPdf(benchmark::State &state, const QString &fileName,
                   const std::function<void(int row, QString (&texts)[4])> &textsOf)
{
    TdxMemData &data = Data();
    QTemporaryDir folder;
    // 96 units to the inch and 25.4 mm to the inch make about 3.78 units per mm, so a 10 mm margin
    // is about 37.8 units.
    const double unitsPerMm = 96 / 25.4;
    const double top = 10 * unitsPerMm, left = 10 * unitsPerMm;
    // The lower margin line, 287 mm or about 1084.7 units down. From the top margin that leaves
    // room for 69 whole rows of 15 units, so 10 000 rows take 145 pages.
    const double bottom = (PaperHeightMm - 10) * unitsPerMm;
    const double widths[] = {110, 290, 130, 150};
    // The same four strings are reused from row to row, so the callback has to set each of them,
    // or a text of the row before would be drawn again.
    QString texts[4];
    for (auto _ : state) {
        // The writer is declared before the painter, so at the end of an iteration the painter is
        // destroyed first, while its device still exists. Finishing the file thus falls inside the
        // timed body.
        QPdfWriter writer(folder.filePath(fileName));
        writer.setResolution(600);
        // Zero margins make width() and height() below cover the whole sheet. The report's own 10
        // mm margins are added through top and left instead.
        writer.setPageMargins(QMarginsF());
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        // Maps the 96-per-inch units to the device, so the coordinates below can be the layout's
        // own numbers. At 600 dots per inch the factor is about 600 / 96 = 6.25. It has to follow
        // the resolution and page settings, which decide width() and height().
        painter.scale(writer.width() / (210 * unitsPerMm), writer.height() / (PaperHeightMm * unitsPerMm));
        QFont font(QStringLiteral("Arial"));
        // Eleven pixels in the scaled units, the counterpart of Font.Height="-11" in the layouts.
        font.setPixelSize(11);
        painter.setFont(font);
        double y = top;
        for (int row = 0; row < data.RecordCount(); ++row) {
            // Tested before the row is drawn, so a row that would cross the margin goes whole to
            // the next page.
            if (y + BandHeight > bottom) {
                writer.newPage();
                y = top;
            }
            // Called inside the timed loop on purpose: making the texts is part of the work
            // compared with the renderer's.
            textsOf(row, texts);
            for (int c = 0; c < 4; ++c)
                painter.drawText(
                    QRectF(left + ColumnLeft[c], y, widths[c], BandHeight).adjusted(2, 1, -2, -1),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, texts[c]);
            y += BandHeight;
        }
    }
    CountRows(state);
}

void BM_ReportToPdf(benchmark::State &state)
{
    LayoutToPdf(state, Layout(), QStringLiteral("report.pdf"));
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);

void BM_BarePainterToPdf(benchmark::State &state)
{
    TdxMemData &data = Data();
    // The fields are looked up once, outside the loop, in the order of the columns drawn, since
    // the index c picks both the field and its box.
    const TField *fields[] = {&data.FieldByName(u"ID"), &data.FieldByName(u"NAME"),
                              &data.FieldByName(u"CITY"), &data.FieldByName(u"AMOUNT")};
    BareRowsToPdf(state, QStringLiteral("bare.pdf"), [&](int row, QString(&texts)[4]) {
        for (int c = 0; c < 4; ++c)
            texts[c] = data.RowDisplayText(row, *fields[c]);
    });
}
BENCHMARK(BM_BarePainterToPdf)->Unit(benchmark::kMillisecond);

// Every text of a row computed: a number with leading zeros, a name
// joined with its city in capitals, an amount with tax grouped by
// thousands, a word chosen by a comparison.
QByteArray ExpressionLayout()
{
    // The formulas here and the texts in BM_BareFormattedToPdf() have to give the same results, or
    // the comparison would measure different drawing. The quotes and comparison signs are escaped
    // because the formulas sit in XML attributes.
    return R"(<TfrxReport ReportOptions.Name="Expressions"><TfrxReportPage PaperWidth="210" PaperHeight="297">
        <TfrxMasterData Name="M" Height="15" DataSetName="dsRows">
          <TfrxMemoView Name="C0" Left="0" Width="110" Height="15" Font.Height="-11" Text="[&lt;dsRows.&quot;ID&quot;&gt; #n#00000]"/>
          <TfrxMemoView Name="C1" Left="120" Width="290" Height="15" Font.Height="-11" Text="[&lt;dsRows.&quot;NAME&quot;&gt; + ', ' + UpperCase(&lt;dsRows.&quot;CITY&quot;&gt;)]"/>
          <TfrxMemoView Name="C2" Left="420" Width="130" Height="15" Font.Height="-11" Text="[&lt;dsRows.&quot;AMOUNT&quot;&gt; * 1.2 #n%2.2n]"/>
          <TfrxMemoView Name="C3" Left="560" Width="150" Height="15" Font.Height="-11" Text="[IIF(&lt;dsRows.&quot;AMOUNT&quot;&gt; &gt; 1000, 'крупный', 'мелкий')]"/>
        </TfrxMasterData></TfrxReportPage></TfrxReport>)";
}

void BM_ExpressionsToPdf(benchmark::State &state)
{
    LayoutToPdf(state, ExpressionLayout(), QStringLiteral("expressions.pdf"));
}
BENCHMARK(BM_ExpressionsToPdf)->Unit(benchmark::kMillisecond);

void BM_BareFormattedToPdf(benchmark::State &state)
{
    TdxMemData &data = Data();
    const TField &id = data.FieldByName(u"ID"), &name = data.FieldByName(u"NAME"),
                 &city = data.FieldByName(u"CITY"), &amount = data.FieldByName(u"AMOUNT");
    // A default-constructed QLocale takes the application's default locale, so the separators in
    // the amounts depend on it. It is made once, so that its construction is not timed per row.
    const QLocale locale;
    BareRowsToPdf(state, QStringLiteral("bare-formatted.pdf"), [&](int row, QString(&texts)[4]) {
        const double value = data.RowFloat(row, amount);
        // Pads the number to five digits with zeros: 7 becomes "00007", while 10000 already fills
        // the width and stays as it is.
        texts[0] = QStringLiteral("%1").arg(data.RowValue(row, id).toInt(), 5, 10, QChar(u'0'));
        texts[1] =
            data.RowDisplayText(row, name) + QStringLiteral(", ") + data.RowDisplayText(row, city).toUpper();
        texts[2] = locale.toString(value * 1.2, 'f', 2);
        // The comparison is strict, as in the layout's IIF. Index 307 has 997.75 and gets the
        // second word, index 308 has 1001 and is the first to get the other.
        texts[3] = value > 1000 ? QStringLiteral("крупный") : QStringLiteral("мелкий");
    });
}
BENCHMARK(BM_BareFormattedToPdf)->Unit(benchmark::kMillisecond);

// A layout of groups: 10 000 rows in 50 groups, each row with a text that
// stretches its band (one line to three), each group's footer with the sums
// of its rows, a grand total and page numbers; against a hand-written
// report that measures the same texts and draws them at the same places.
constexpr int GroupCount = 50;

// Built once and shared by both group benchmarks, in the same way as Data(). Its rows have to lie
// in group order, since the hand-written report starts a new group whenever KIND changes.
TdxMemData &GroupData()
{
    static TdxMemData data;
    if (!data.Active()) {
        data.SetName("mdGroups");
        data.CreateField("KIND", ftWideString, 40);
        data.CreateField("NAME", ftWideString, 100);
        data.CreateField("NOTE", ftWideString, 400);
        data.CreateField("AMOUNT", ftFloat);
        data.Open();
        const int rows = Rows();
        const QString words = QStringLiteral("условие договора страхования имущества ");
        // Integer division cuts the rows into 50 equal runs. With 10 000 rows, index 199 gives
        // 9950 / 10000 + 1 = 1 and index 200 gives 2, so a group has 200 rows. The note repeats
        // its words one to seven times by i % 7, which varies the row heights.
        for (int i = 0; i < rows; ++i)
            data.AppendRecord({QStringLiteral("Вид %1").arg(i * GroupCount / rows + 1, 2, 10, QChar(u'0')),
                               QStringLiteral("Объект номер %1").arg(i + 1),
                               words.repeated(1 + i % 7).trimmed(), i * 3.25});
    }
    return data;
}

// The same numbers as the note and amount memos in GroupLayout(), which holds them as text.
// Changing one side alone would shift the places and the line wrapping of the bare report.
constexpr double NoteLeft = 260, NoteWidth = 300, AmountLeft = 560, AmountWidth = 150;

QByteArray GroupLayout()
{
    // The group footer and the summary use the same SUM over band M; the band it stands in decides
    // whether it covers one group or the whole report. The page footer shows the total page count,
    // which is why the hand-written version needs two passes.
    return R"(<TfrxReport ReportOptions.Name="Groups"><TfrxReportPage PaperWidth="210" PaperHeight="297">
        <TfrxPageHeader Name="PH" Top="0" Height="20"><TfrxMemoView Width="700" Height="18" Font.Height="-11" Font.Style="1" Text="Объекты по видам"/></TfrxPageHeader>
        <TfrxGroupHeader Name="GH" Top="30" Height="20" Condition="dsGroups.&quot;KIND&quot;"><TfrxMemoView Width="700" Height="18" Font.Height="-11" Font.Style="1" Text="[dsGroups.&quot;KIND&quot;]"/></TfrxGroupHeader>
        <TfrxMasterData Name="M" Top="60" Height="15" DataSetName="dsGroups" Stretched="True">
          <TfrxMemoView Name="N" Left="0" Width="250" Height="15" Font.Height="-11" Text="[dsGroups.&quot;NAME&quot;]"/>
          <TfrxMemoView Name="T" Left="260" Width="300" Height="15" Font.Height="-11" StretchMode="smActualHeight" Text="[dsGroups.&quot;NOTE&quot;]"/>
          <TfrxMemoView Name="A" Left="560" Width="150" Height="15" Font.Height="-11" HAlign="haRight" Text="[dsGroups.&quot;AMOUNT&quot;]"/>
        </TfrxMasterData>
        <TfrxGroupFooter Name="GF" Top="90" Height="20"><TfrxMemoView Left="560" Width="150" Height="18" Font.Height="-11" Font.Style="1" HAlign="haRight" Text="[SUM(&lt;dsGroups.&quot;AMOUNT&quot;&gt;,M)]"/></TfrxGroupFooter>
        <TfrxReportSummary Name="S" Top="120" Height="20"><TfrxMemoView Left="560" Width="150" Height="18" Font.Height="-11" Font.Style="1" HAlign="haRight" Text="[SUM(&lt;dsGroups.&quot;AMOUNT&quot;&gt;,M)]"/></TfrxReportSummary>
        <TfrxPageFooter Name="PF" Top="200" Height="20"><TfrxMemoView Width="700" Height="18" Font.Height="-11" HAlign="haRight" Text="[Page#] из [TotalPages#]"/></TfrxPageFooter>
        </TfrxReportPage></TfrxReport>)";
}

void BM_GroupsToPdf(benchmark::State &state)
{
    TdxMemData &data = GroupData();
    auto layout = std::make_shared<const TfrxLayout>(ReadReportLayout(GroupLayout()));
    TfrxReportData sources;
    sources.DataSet = [&](const QString &) { return &data; };
    QTemporaryDir folder;
    for (auto _ : state) {
        const TfrxPreparedReport report = PrepareReport(layout, sources);
        SaveReportToPdf(report, folder.filePath("groups.pdf"));
    }
    CountRows(state);
}
BENCHMARK(BM_GroupsToPdf)->Unit(benchmark::kMillisecond);

// The same report by hand: sums kept in variables, the notes measured to
// grow their rows, pages broken and numbered once their count is known.
void BM_BareGroupsToPdf(benchmark::State &state)
{
    TdxMemData &data = GroupData();
    QTemporaryDir folder;
    const double unitsPerMm = 96 / 25.4;
    const double top = 10 * unitsPerMm, left = 10 * unitsPerMm;
    // Ends 20 units above the lower margin to keep room for the page number line, which is later
    // drawn from exactly this height.
    const double bottom = (PaperHeightMm - 10) * unitsPerMm - 20;
    const TField &kind = data.FieldByName(u"KIND"), &name = data.FieldByName(u"NAME"),
                 &note = data.FieldByName(u"NOTE"), &amount = data.FieldByName(u"AMOUNT");
    const int wrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    for (auto _ : state) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(11);
        QFont bold = font;
        bold.setBold(true);
        const QFontMetricsF metrics(font);
        // The first pass places the texts, the second draws them with the
        // page count known.
        struct TText {
            int Page;
            QRectF Box;
            QString Text;
            bool Bold;
            int Flags;
        };
        std::vector<TText> texts;
        // Three texts per row and a reserve for headings, sums and page lines. It saves
        // reallocations and is no limit, as the vector still grows past it.
        texts.reserve(size_t(data.RecordCount()) * 3 + 1000);
        int page = 0;
        // Starting at the bottom of a page zero makes the first room() call open page 1 and place
        // its heading, so the first page needs no code of its own.
        double y = bottom;
        // Has to be called before a text is placed, as it may change both page and y. If the
        // height fits, nothing happens; otherwise a new page starts, with y just below its 20-unit
        // heading.
        const auto room = [&](double height) {
            if (y + height > bottom) {
                ++page;
                y = top;
                texts.push_back(
                    {page, QRectF(left, y, 700, 18), QStringLiteral("Объекты по видам"), true, wrap});
                y += 20;
            }
        };
        double groupSum = 0, total = 0;
        QString current;
        // Places the sum of the group just ended and clears it for the next. It asks for room
        // first, so the sum may land on a new page. The grand total is left alone.
        const auto closeGroup = [&] {
            room(20);
            texts.push_back({page, QRectF(left + AmountLeft, y, AmountWidth, 18), FormatFloat({}, groupSum),
                             true, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap});
            y += 20;
            groupSum = 0;
        };
        for (int row = 0; row < data.RecordCount(); ++row) {
            const QString group = data.RowDisplayText(row, kind);
            if (group != current) {
                // An empty name means that no group has been opened yet, so the first row does not
                // bring a footer before it.
                if (!current.isEmpty())
                    closeGroup();
                current = group;
                room(20);
                texts.push_back({page, QRectF(left, y, 700, 18), group, true, wrap});
                y += 20;
            }
            const QString noteText = data.RowDisplayText(row, note);
            // The measuring width is 4 less than the box because drawing insets it by 2 on each
            // side, and the 2 added gives back the inset of 1 above and below. A text 39 high
            // makes a row of 41, and none goes under 15. The huge height keeps the measured text
            // from being limited.
            const double height = std::max(
                15.0,
                metrics.boundingRect(QRectF(0, 0, NoteWidth - 4, 1e6), Qt::TextWordWrap, noteText).height()
                    + 2);
            room(height);
            texts.push_back({page, QRectF(left, y, 250, 15), data.RowDisplayText(row, name), false, wrap});
            texts.push_back({page, QRectF(left + NoteLeft, y, NoteWidth, height), noteText, false, wrap});
            texts.push_back({page, QRectF(left + AmountLeft, y, AmountWidth, 15),
                             data.RowDisplayText(row, amount), false,
                             Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap});
            const double value = data.RowFloat(row, amount);
            groupSum += value;
            total += value;
            y += height;
        }
        // No change of KIND follows the last row, so the last group is closed here.
        closeGroup();
        room(20);
        texts.push_back({page, QRectF(left + AmountLeft, y, AmountWidth, 18), FormatFloat({}, total), true,
                         Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap});
        // Read only after the grand total is placed, since its room() call may still have added a
        // page.
        const int pages = page;
        for (int p = 1; p <= pages; ++p)
            texts.push_back({p, QRectF(left, (PaperHeightMm - 10) * unitsPerMm - 20, 700, 18),
                             QStringLiteral("%1 из %2").arg(p).arg(pages), false,
                             Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap});
        // The page lines were appended last, but the writer can only move forward through the
        // pages, so the texts are brought into page order. A stable sort keeps the order of
        // placing within a page.
        std::stable_sort(texts.begin(), texts.end(),
                         [](const TText &a, const TText &b) { return a.Page < b.Page; });

        QPdfWriter writer(folder.filePath("bare-groups.pdf"));
        writer.setResolution(600);
        writer.setPageMargins(QMarginsF());
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.scale(writer.width() / (210 * unitsPerMm), writer.height() / (PaperHeightMm * unitsPerMm));
        // The writer starts with its first page already open, so page 1 needs no newPage(). Each
        // page has at least its heading and number line, so the page number never jumps by more
        // than one and a single newPage() is enough.
        int drawn = 1;
        bool isBold = false;
        painter.setFont(font);
        for (const TText &text : texts) {
            if (text.Page != drawn) {
                writer.newPage();
                drawn = text.Page;
            }
            // The font is set only when the weight changes, which spares a call for most texts.
            if (text.Bold != isBold) {
                painter.setFont(text.Bold ? bold : font);
                isBold = text.Bold;
            }
            painter.drawText(text.Box.adjusted(2, 1, -2, -1), text.Flags, text.Text);
        }
    }
    CountRows(state);
}
BENCHMARK(BM_BareGroupsToPdf)->Unit(benchmark::kMillisecond);

// The spreadsheet layout: a heading and one tagged row, the ".xlsx" that
// the tests' Bench.xls converts to, so that no converter runs here.
QString WorkbookLayout()
{
    // The macro has to expand to a string literal, since it is joined with the file name at
    // compile time.
    return QStringLiteral(VORN_REPORT_FIXTURES "/Bench.xlsx");
}

void BM_FlexCelFill(benchmark::State &state)
{
    TComponent module;
    TdxMemData &data = Data();
    // The report is handed a module, while the shared table was made without an owner, so its rows
    // are copied into a table owned by this module. Being declared after the module, the copy is
    // destroyed before it.
    TdxMemData rows(&module);
    rows.SetName("ROWS");
    rows.CreateFieldsFromDataSet(data);
    rows.Open();
    rows.LoadFromDataSet(data);
    TFlexCelReport report;
    report.DataModule = &module;
    report.Template = WorkbookLayout();
    QTemporaryDir folder;
    for (auto _ : state) {
        // A failed fill marks the benchmark as skipped with the error's text and leaves before the
        // rows are counted, so no rate is set for work that was not done.
        try {
            report.Run(folder.filePath("filled.xlsx"));
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    CountRows(state);
}
BENCHMARK(BM_FlexCelFill)->Unit(benchmark::kMillisecond);

void BM_BareXlsxWriter(benchmark::State &state)
{
    TdxMemData &data = Data();
    QTemporaryDir folder;
    // Both strings are kept outside the loop because the library gets pointers into them. The
    // second is not const, as the option takes a plain char pointer.
    const std::string file = folder.filePath("bare.xlsx").toStdString();
    std::string tmp = folder.path().toStdString();
    const TField &id = data.FieldByName(u"ID"), &name = data.FieldByName(u"NAME"),
                 &city = data.FieldByName(u"CITY"), &amount = data.FieldByName(u"AMOUNT");
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In this mode the library writes each row out as the next begins instead of holding the
        // sheet in memory. The cells therefore have to come in row order: heading first, then the
        // records from top to bottom.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmp.data();
        lxw_workbook *workbook = workbook_new_opt(file.c_str(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        const char *heading[] = {"Номер", "Имя", "Город", "Сумма"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), heading[c], nullptr);
        for (int row = 0; row < data.RecordCount(); ++row) {
            const lxw_row_t line = lxw_row_t(row + 1);
            worksheet_write_number(sheet, line, 0, data.RowFloat(row, id), nullptr);
            // The temporary UTF-8 array lives until the end of the statement, so its pointer stays
            // valid through the call.
            worksheet_write_string(sheet, line, 1, data.RowText(row, name).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, line, 2, data.RowText(row, city).toUtf8().constData(), nullptr);
            worksheet_write_number(sheet, line, 3, data.RowFloat(row, amount), nullptr);
        }
        // Closing assembles the file and frees the workbook, so it belongs inside the timed loop;
        // the pointer must not be used afterwards.
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            state.SkipWithError("workbook_close");
            return;
        }
    }
    CountRows(state);
}
BENCHMARK(BM_BareXlsxWriter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::TWidgetBench application(argc, argv);
    // Declared in main so that the folder lasts through the whole run. It is used only when
    // VORN_HOME is unset or empty, so a value given by the caller wins.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("VORN_HOME"))
        qputenv("VORN_HOME", home.path().toLocal8Bit());
    bench::TSideBySideReporter reporter;
    // The benchmarks are named here by plain strings, so renaming a function means changing its
    // name here as well; the compiler will not notice a mismatch.
    reporter.AddRatio("layout to PDF 10 000 rows", "BM_ReportToPdf", "BM_BarePainterToPdf", 2);
    reporter.AddRatio("groups, sums, stretching to PDF 10 000 rows", "BM_GroupsToPdf", "BM_BareGroupsToPdf",
                      2);
    reporter.AddRatio("expressions, inline formats to PDF 10 000 rows", "BM_ExpressionsToPdf",
                      "BM_BareFormattedToPdf", 2);
    reporter.AddRatio("xlsx fill 10 000 rows", "BM_FlexCelFill", "BM_BareXlsxWriter", 1.5);
    return bench::RunBenchmarks(argc, argv, reporter);
}

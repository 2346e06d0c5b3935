// The parameter packet, written and read, beside its floor: the XML parser
// alone over the same text plus Base64 and zlib of the same values. The
// figures are printed side by side at the end of the run.
#include "BenchMain.h"
#include "BenchTable.h"
#include "CompressUtils.h"
#include "Packer.h"
#include "StringUtils.h"

#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace vorn;

namespace {

constexpr int SmallCount = 10000;
// The packet reader's parser options.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

QString SmallName(int i)
{
    return QStringLiteral("PARAMETER_%1").arg(i);
}

// What a caller hands the packer for one small parameter. Made once, before
// timing, so that neither the packer's figures nor the floor's include making
// the benchmark's own texts.
struct TSmallInput {
    QString Name;
    QString Text;      // the value of a String
    int Integer = 0;   // the value of an Integer
    double Number = 0; // the value of a Double or a DateTime
};

const std::vector<TSmallInput> &SmallInputs()
{
    static const std::vector<TSmallInput> inputs = [] {
        std::vector<TSmallInput> made(SmallCount);
        for (int i = 0; i < SmallCount; ++i) {
            made[i].Name = SmallName(i);
            switch (i % 4) {
            case 0:
                made[i].Text = QStringLiteral("Значение номер %1").arg(i);
                break;
            case 1:
                made[i].Integer = i * 37;
                break;
            case 2:
                made[i].Number = i * 1.25;
                break;
            default:
                made[i].Number = 42000 + i / 7.0;
                break;
            }
        }
        return made;
    }();
    return inputs;
}

void FillSmall(TPacker &packer)
{
    const std::vector<TSmallInput> &inputs = SmallInputs();
    for (int i = 0; i < SmallCount; ++i) {
        const TSmallInput &input = inputs[i];
        switch (i % 4) {
        case 0:
            packer.AddString(input.Name, input.Text);
            break;
        case 1:
            packer.AddInteger(input.Name, input.Integer);
            break;
        case 2:
            packer.AddDouble(input.Name, input.Number);
            break;
        default:
            packer.AddDateTime(input.Name, input.Number);
            break;
        }
    }
}

// The 100 000-row table as the conversions put it into "Table1.Data".
const QByteArray &TableBlob()
{
    return bench::TableStream();
}

const QByteArray &SmallPacket()
{
    static const QByteArray text = [] {
        QByteArray packet;
        TPacker packer(&packet);
        packer.AutoUpdate = false;
        FillSmall(packer);
        return *packer.GetPacket();
    }();
    return text;
}

const QByteArray &TablePacket(bool compress)
{
    static std::map<bool, QByteArray> texts;
    QByteArray &text = texts[compress];
    if (text.isEmpty()) {
        TPacker packer(&text);
        packer.AutoUpdate = false;
        packer.Compress = compress;
        packer.AddBlob("TABLE1.DATA", TableBlob());
        packer.GetPacket();
    }
    return text;
}

void WriteSmall(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray packet;
        TPacker packer(&packet);
        packer.AutoUpdate = false;
        FillSmall(packer);
        benchmark::DoNotOptimize(packer.GetPacket()->size());
    }
    state.SetBytesProcessed(state.iterations() * SmallPacket().size());
}

// Writing's floor: the same packet text from the same values, written
// straight into one buffer reserved once: each element's fixed pieces, its
// name, and its content (Base64 of a String's UTF-16, as a Unicode packet
// carries it, and a number's text). It keeps no parameter and looks up no
// name, which the packer does besides.
const char *const StartTags[] = {"<Parameter Type='String' Name='", "<Parameter Type='Integer' Name='",
                                 "<Parameter Type='Double' Name='", "<Parameter Type='DateTime' Name='"};

char *PutText(char *out, const char *text)
{
    const std::size_t size = std::strlen(text);
    std::memcpy(out, text, size);
    return out + size;
}

QByteArray WriteSmallText()
{
    const std::vector<TSmallInput> &inputs = SmallInputs();
    QByteArray text(SmallPacket().size() + 64, Qt::Uninitialized);
    char *o = PutText(text.data(), "<Parameters unicode='1'>");
    for (int i = 0; i < SmallCount; ++i) {
        const TSmallInput &input = inputs[i];
        o = PutText(o, StartTags[i % 4]);
        for (QChar c : input.Name) // the names are ASCII
            *o++ = char(c.unicode());
        o = PutText(o, "'>");
        switch (i % 4) {
        case 0:
            o = EncodeBase64LinesTo(reinterpret_cast<const char *>(input.Text.constData()),
                                    input.Text.size() * 2, o);
            break;
        case 1:
            o = std::to_chars(o, o + 16, input.Integer).ptr;
            break;
        default:
            o += FormatFloatGeneral(input.Number, o);
            break;
        }
        o = PutText(o, "</Parameter>");
    }
    o = PutText(o, "</Parameters>");
    text.truncate(o - text.constData());
    return text;
}

void WriteSmall_Floor(benchmark::State &state)
{
    // A floor that wrote another text would measure other work.
    if (WriteSmallText() != SmallPacket()) {
        state.SkipWithError("the floor writes another text than the packer");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteSmallText().size());
    state.SetBytesProcessed(state.iterations() * SmallPacket().size());
}

void ReadSmall(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray text = SmallPacket();
        TPacker packer(&text);
        benchmark::DoNotOptimize(packer.Count());
    }
    state.SetBytesProcessed(state.iterations() * SmallPacket().size());
}

// Reading's floor: the parser over the same text, with the reader's options,
// and what the packer keeps of each parameter taken into one buffer: its name
// in UTF-16 with a-z upper-cased, a String's value decoded from Base64 and a
// number's text. It leaves the parameters in the text's order, where the
// packer sorts them by name for its lookups.
qsizetype ReadSmallInto(const QByteArray &text, std::unique_ptr<char16_t[]> &kept)
{
    pugi::xml_document document;
    document.load_buffer(text.constData(), size_t(text.size()), ParseOptions, pugi::encoding_utf8);
    kept.reset(new char16_t[std::size_t(text.size())]); // never more characters than the text has bytes
    char16_t *to = kept.get();
    qsizetype count = 0;
    for (pugi::xml_node node : document.document_element().children()) {
        const char *type = node.attribute("Type").value();
        for (const char *n = node.attribute("Name").value(); *n; ++n)
            *to++ = char16_t(*n >= 'a' && *n <= 'z' ? *n - 32 : *n);
        const char *value = node.child_value();
        const std::size_t size = std::strlen(value);
        if (std::strcmp(type, "String") == 0) {
            to += DecodeBase64To(value, qsizetype(size), reinterpret_cast<char *>(to)) / 2;
        } else {
            std::memcpy(to, value, size);
            to += (size + 1) / 2;
        }
        ++count;
    }
    return count;
}

void ReadSmall_Floor(benchmark::State &state)
{
    const QByteArray &text = SmallPacket();
    std::unique_ptr<char16_t[]> kept;
    if (ReadSmallInto(text, kept) != SmallCount) {
        state.SkipWithError("the floor reads another number of parameters");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<char16_t[]> into;
        benchmark::DoNotOptimize(ReadSmallInto(text, into));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The same work with Qt's stream reader, the other parser the reader could
// be built on: it decides the choice of parser.
void ReadSmall_QtFloor(benchmark::State &state)
{
    const QByteArray &text = SmallPacket();
    for (auto _ : state) {
        QXmlStreamReader xml(text);
        qsizetype total = 0;
        xml.readNextStartElement(); // the root
        while (xml.readNextStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const bool string = attributes.value(QLatin1String("Type")) == QLatin1String("String");
            total += attributes.value(QLatin1String("Name")).size();
            const QByteArray value = xml.readElementText().toLatin1();
            if (string)
                total += DecodeBase64Bytes(value.constData(), value.size()).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void WriteTable(benchmark::State &state)
{
    const bool compress = state.range(0) != 0;
    for (auto _ : state) {
        QByteArray packet;
        TPacker packer(&packet);
        packer.AutoUpdate = false;
        packer.Compress = compress;
        packer.AddBlob("TABLE1.DATA", TableBlob());
        benchmark::DoNotOptimize(packer.GetPacket()->size());
    }
    state.SetBytesProcessed(state.iterations() * TableBlob().size());
}

void WriteTable_Floor(benchmark::State &state)
{
    const bool compress = state.range(0) != 0;
    for (auto _ : state) {
        const QByteArray bytes = compress ? CompressRawString(TableBlob()) : TableBlob();
        benchmark::DoNotOptimize(EncodeBase64Bytes(bytes).size());
    }
    state.SetBytesProcessed(state.iterations() * TableBlob().size());
}

void ReadTable(benchmark::State &state)
{
    const QByteArray &text = TablePacket(state.range(0) != 0);
    for (auto _ : state) {
        QByteArray copy = text;
        TPacker packer(&copy);
        benchmark::DoNotOptimize(packer.GetBlob("TABLE1.DATA").size());
    }
    state.SetBytesProcessed(state.iterations() * TableBlob().size());
}

void ReadTable_Floor(benchmark::State &state)
{
    const bool compress = state.range(0) != 0;
    const QByteArray &text = TablePacket(compress);
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_buffer(text.constData(), size_t(text.size()), ParseOptions, pugi::encoding_utf8);
        const char *value = document.document_element().first_child().child_value();
        QByteArray bytes = DecodeBase64Bytes(value, qsizetype(std::strlen(value)));
        if (compress)
            bytes = DecompressRawString(bytes);
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetBytesProcessed(state.iterations() * TableBlob().size());
}

void ReadTable_QtFloor(benchmark::State &state)
{
    const bool compress = state.range(0) != 0;
    const QByteArray &text = TablePacket(compress);
    for (auto _ : state) {
        QXmlStreamReader xml(text);
        xml.readNextStartElement();
        xml.readNextStartElement();
        const QByteArray value = xml.readElementText().toLatin1();
        QByteArray bytes = DecodeBase64Bytes(value.constData(), value.size());
        if (compress)
            bytes = DecompressRawString(bytes);
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetBytesProcessed(state.iterations() * TableBlob().size());
}

// Lookup by name in a packer of n parameters, read from a text (so sorted).
void Lookup(benchmark::State &state)
{
    const int n = int(state.range(0));
    QByteArray text;
    {
        TPacker packer(&text);
        packer.AutoUpdate = false;
        for (int i = 0; i < n; ++i)
            packer.AddInteger(SmallName(i), i);
        packer.GetPacket();
    }
    TPacker packer(&text);
    std::vector<QString> names;
    std::mt19937 random(3);
    for (int i = 0; i < 1024; ++i)
        names.push_back(SmallName(int(random() % n)));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(packer.GetInteger(names[i++ & 1023]));
    state.SetComplexityN(n);
}

BENCHMARK(WriteSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSmall_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSmall_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSmall_QtFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteTable_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTable_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTable_QtFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Lookup)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oLogN);

} // namespace

int main(int argc, char **argv)
{
    // The inputs are made before any timing, so no first run pays for them.
    SmallInputs();
    SmallPacket();
    TableBlob();
    bench::TSideBySideReporter reporter;
    reporter.AddRatio("write 10k small", "WriteSmall", "WriteSmall_Floor", 2.0);
    reporter.AddRatio("read 10k small", "ReadSmall", "ReadSmall_Floor", 1.5);
    reporter.AddRatio("write table", "WriteTable/0", "WriteTable_Floor/0", 2.0);
    reporter.AddRatio("write table, zlib", "WriteTable/1", "WriteTable_Floor/1", 2.0);
    reporter.AddRatio("read table", "ReadTable/0", "ReadTable_Floor/0", 1.5);
    reporter.AddRatio("read table, zlib", "ReadTable/1", "ReadTable_Floor/1", 1.5);
    // The parser choice: Qt's stream reader against pugixml, the same work.
    reporter.AddRatio("Qt parser: 10k small", "ReadSmall_QtFloor", "ReadSmall_Floor", 0);
    reporter.AddRatio("Qt parser: table", "ReadTable_QtFloor/0", "ReadTable_Floor/0", 0);
    return bench::RunBenchmarks(argc, argv, reporter);
}

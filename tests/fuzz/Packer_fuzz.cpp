// libFuzzer target for the packet reader: any bytes must either read or fail
// with the packet error, and whatever was read must write back to a text that
// reads again to the same parameters.
#include "CodePage.h"
#include "Packer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vorn;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "packet round trip broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray packet(reinterpret_cast<const char *>(data), qsizetype(size));
    TPacker packer(&packet);
    if (!packer.DeferredError().isEmpty())
        return 0;
    for (int i = 0; i < packer.Count(); ++i) {
        const QString name = packer.ParameterAt(i)->Name;
        packer.GetString(name);
        packer.GetInteger(name);
        packer.GetDouble(name);
        packer.GetDateTime(name);
        packer.GetBlob(name);
        packer.IsParameterEmpty(name);
    }
    QByteArray written;
    TPacker writer(&written);
    writer.AutoUpdate = false;
    // The reader's parameters, written back by a packer of the same mode.
    writer.Unicode = packer.Unicode;
    for (int i = 0; i < packer.Count(); ++i) {
        TPackerParameter copy = *packer.ParameterAt(i);
        copy.Name += QString::number(i); // keep duplicates apart
        writer.AddParameter(std::move(copy));
    }
    writer.UpdatePacket();
    QByteArray again = written;
    TPacker reader(&again);
    Check(reader.DeferredError().isEmpty(), "the written text does not read");
    Check(reader.Count() == packer.Count(), "count");
    for (int i = 0; i < packer.Count(); ++i) {
        const TPackerParameter a = *packer.ParameterAt(i);
        const auto b = reader.FindParameter(a.Name + QString::number(i));
        Check(b.has_value(), "name");
        Check(a.Type == b->Type, "type");
        if (a.Type == ptBlob)
            Check(a.Bytes() == b->Bytes(), "blob bytes");
        // An 8-bit packet holds a String's characters only as far as the code
        // page does, when the value cannot travel in the raw form.
        const bool same =
            a.Value == b->Value
            || (!packer.Unicode && a.Type == ptString && AnsiToUnicode(UnicodeToAnsi(a.Value)) == b->Value);
        if (a.Type != ptBlob && !same)
            std::fprintf(stderr, "%s: [%s] became [%s]\n", qPrintable(a.Name),
                         a.Value.toUtf8().toHex().constData(), b->Value.toUtf8().toHex().constData());
        Check(a.Type == ptBlob || same, "value");
    }
    return 0;
}

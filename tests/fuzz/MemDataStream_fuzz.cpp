// libFuzzer target for the table stream reader: any bytes must either load or
// fail with the database error, without a crash, a hang or a huge
// allocation; whatever loaded must save to a stream that loads again to the
// same rows and saves to the same bytes.
#include "MemData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vorn;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "table stream round trip broken: %s\n", what);
        std::abort();
    }
}

// Loads as the table packets are read: fields from the stream, then rows.
bool Load(TdxMemData &table, QByteArrayView bytes)
{
    try {
        table.CreateFieldsFromStream(bytes);
        table.LoadFromStream(bytes);
        return true;
    } catch (const EDatabaseError &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    TdxMemData table;
    const bool loaded = Load(table, input);
    if (!table.Active()) // the field list did not read
        return 0;
    // Every value of what loaded reads, also after a failure.
    for (table.First(); !table.Eof(); table.Next())
        for (int i = 0; i < table.FieldCount(); ++i) {
            table.Fields(i).Value();
            table.Fields(i).DisplayText();
        }
    if (!loaded)
        return 0;

    const QByteArray saved = table.SaveToBytes();
    TdxMemData again;
    Check(Load(again, saved), "the saved table does not load");
    // Rows without a field to carry them cannot travel: the stream does not
    // count its rows.
    Check(again.RecordCount() == (table.FieldCount() > 1 ? table.RecordCount() : 0), "row count");
    Check(again.FieldCount() == table.FieldCount(), "field count");
    Check(again.SaveToBytes() == saved, "saved bytes");
    return 0;
}

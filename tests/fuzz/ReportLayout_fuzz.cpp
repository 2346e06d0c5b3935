// libFuzzer target for the report layout reader: layouts come from users and
// the server, so any bytes must either read or fail with the layout error,
// without a crash, a hang or a huge allocation; what reads has sizes in range.
// The RTF of rich text objects is read here too.
#include "ReportLayout.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TfrxLayout layout;
    try {
        layout = ReadReportLayout(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const EReportLayoutError &) {
        return 0;
    }
    layout.HasScript();
    for (const TfrxPage &page : layout.Pages) {
        if (!(page.PaperWidth > 0 && page.PaperHeight > 0 && std::isfinite(page.ContentWidth()))) {
            std::fprintf(stderr, "page size out of range\n");
            std::abort();
        }
        for (const TfrxBand &band : page.Bands) {
            if (!(band.Height >= 0 && band.Height <= 1e6) || band.Columns < 1 || band.Columns > 100) {
                std::fprintf(stderr, "band height or columns out of range\n");
                std::abort();
            }
            // Rich text read from its RTF keeps font sizes in range.
            for (const TfrxObject &object : band.Objects)
                for (const TfrxTextRun &run : object.Runs)
                    if (run.Font.Height < 0 || run.Font.Height > 2000) {
                        std::fprintf(stderr, "rich text font size out of range\n");
                        std::abort();
                    }
        }
    }
    return 0;
}

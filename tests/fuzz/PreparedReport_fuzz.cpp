// libFuzzer target for the reader of prepared reports: the server sends them,
// so any bytes must either read or fail with the layout error, without a
// crash, a hang or a huge allocation; what reads has pages and sizes in range.
#include "ReportLayout.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TfrxLayout pages;
    try {
        pages = ReadPreparedPages(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const EReportLayoutError &) {
        return 0;
    }
    if (pages.Pages.empty()) {
        std::fprintf(stderr, "a prepared report without pages was read\n");
        std::abort();
    }
    for (const TfrxPage &page : pages.Pages) {
        if (!(page.PaperWidth > 0 && page.PaperHeight > 0
              && std::isfinite(page.PaperWidth * page.PaperHeight))) {
            std::fprintf(stderr, "page size out of range\n");
            std::abort();
        }
        for (const TfrxBand &band : page.Bands)
            for (const TfrxObject &object : band.Objects)
                if (!(std::isfinite(band.Top + object.Top) && object.Width >= 0 && object.Width <= 1e6)) {
                    std::fprintf(stderr, "object out of range\n");
                    std::abort();
                }
    }
    return 0;
}

// Bar codes of print layouts, encoded by libzint into bars that the painter
// scales to the object's box.
#include "PreparedReport.h"

#include <zint.h>

#include <memory>

namespace vorn {
namespace {

// The layout's bar code types and zint's symbologies for them; the types
// FastReport's designer offers that zint knows.
int Symbology(const QString &barType)
{
    // Names outside this table are refused. Several names share one symbology where zint tells
    // them apart by the data: both EAN names map to BARCODE_EANX, which goes by the number of
    // digits.
    static const std::pair<const char16_t *, int> types[] = {
        {u"bcCode_2_5_interleaved", BARCODE_C25INTER},
        {u"bcCode_2_5_industrial", BARCODE_C25IND},
        {u"bcCode_2_5_matrix", BARCODE_C25STANDARD},
        {u"bcCode39", BARCODE_CODE39},
        {u"bcCode39Extended", BARCODE_EXCODE39},
        {u"bcCode128", BARCODE_CODE128},
        {u"bcCode128A", BARCODE_CODE128},
        {u"bcCode128B", BARCODE_CODE128B},
        {u"bcCode128C", BARCODE_CODE128},
        {u"bcCode93", BARCODE_CODE93},
        {u"bcCode93Extended", BARCODE_CODE93},
        {u"bcCodeMSI", BARCODE_MSI_PLESSEY},
        {u"bcCodePostNet", BARCODE_POSTNET},
        {u"bcCodeCodabar", BARCODE_CODABAR},
        {u"bcCodeEAN8", BARCODE_EANX},
        {u"bcCodeEAN13", BARCODE_EANX},
        {u"bcCodeUPC_A", BARCODE_UPCA},
        {u"bcCodeUPC_E0", BARCODE_UPCE},
        {u"bcCodeUPC_E1", BARCODE_UPCE},
        {u"bcCodeEAN128", BARCODE_GS1_128},
        {u"bcCodeEAN128A", BARCODE_GS1_128},
        {u"bcCodeEAN128B", BARCODE_GS1_128},
        {u"bcCodeEAN128C", BARCODE_GS1_128},
        {u"bcCodeQR", BARCODE_QRCODE},
        {u"bcCodePDF417", BARCODE_PDF417},
        {u"bcCodeDataMatrix", BARCODE_DATAMATRIX},
        {u"bcCodeAztec", BARCODE_AZTEC},
    };
    // An object that names no type prints as Code 128, while a name that is given but unknown
    // falls through to 0.
    if (barType.isEmpty())
        return BARCODE_CODE128;
    for (const auto &[name, symbology] : types)
        if (barType.compare(QStringView(name), Qt::CaseInsensitive) == 0)
            return symbology;
    // No zint symbology is numbered 0, so EncodeBarCode can read it as "not supported".
    return 0;
}

struct TSymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

// Returns null on failure, with the reason in error; on success error is left as the caller passed
// it. The bars are copied out of the zint symbol, so the result outlives it.
std::shared_ptr<const TfrxBarCodeBars> EncodeBarCode(const QString &barType, const QString &value, QString &error)
{
    const int symbology = Symbology(barType);
    if (!symbology) {
        error = QStringLiteral("тип штрихкода не поддерживается");
        return {};
    }
    if (value.isEmpty()) {
        error = QStringLiteral("нет значения");
        return {};
    }
    const QByteArray data = value.toUtf8();
    // Far beyond what any symbology holds: zint refuses it anyway.
    if (data.size() > 4096) {
        error = QStringLiteral("значение слишком длинное");
        return {};
    }
    // The deleter frees the symbol on each return below, the failed ones included.
    std::unique_ptr<zint_symbol, TSymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        error = QStringLiteral("нет памяти");
        return {};
    }
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0; // the text prints in the layout's font
    const int result = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                                         int(data.size()), 0);
    // Results under ZINT_ERROR are warnings: the symbol was still made, so it is drawn. The vector
    // is checked as well because the loop below reads through it.
    if (result >= ZINT_ERROR || !symbol->vector) {
        error = QString::fromUtf8(symbol->errtxt);
        return {};
    }
    auto bars = std::make_shared<TfrxBarCodeBars>();
    // zint hands the rectangles over as a linked list that belongs to the symbol, in the same
    // units as the size taken below; the painter scales both together.
    for (const zint_vector_rect *rect = symbol->vector->rectangles; rect; rect = rect->next)
        if (rect->colour <= 0 || rect->colour == 7)
            bars->Bars.emplace_back(rect->x, rect->y, rect->width, rect->height);
    bars->Size = QSizeF(symbol->vector->width, symbol->vector->height);
    // Two-dimensional codes carry no text under them.
    const bool linear = symbol->rows <= 1 || symbology == BARCODE_PDF417;
    // The text is the value as it was given, not zint's own readable line, so a check digit that
    // zint adds is not in it. For other symbols Text stays empty.
    if (linear && symbology != BARCODE_PDF417)
        bars->Text = value;
    return bars;
}

} // namespace vorn

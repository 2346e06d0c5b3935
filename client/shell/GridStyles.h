// The look the designed and the built forms share: grid styles and style
// sheets, the editors' style controller and the colours of built forms.
// They hold values only; grids and forms read them when they are built.
#pragma once

#include "Component.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <cstdint>

namespace vorn {

// The platform's colour values: red in the low byte, blue in the high byte.
using TColor = std::uint32_t;
inline QColor ColorFromTColor(TColor color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}
inline TColor TColorFromColor(const QColor &color)
{
    return TColor(color.red()) | TColor(color.green()) << 8 | TColor(color.blue()) << 16;
}

// One style of a grid part: a background, a text colour and a font; an
// invalid colour leaves the grid's own.
class TcxStyle : public TComponent {
public:
    using TComponent::TComponent;
    QColor Color;
    QColor TextColor;
    QFont Font;
};

// Owns the styles, found by name on the data module.
class TcxStyleRepository : public TComponent {
public:
    using TComponent::TComponent;
};

// Which style each part of a table view takes.
class TcxGridTableViewStyleSheet : public TComponent {
public:
    using TComponent::TComponent;
    QString Caption;
    bool BuiltIn = true;
    struct {
        TcxStyle *Content = nullptr;
        TcxStyle *Inactive = nullptr;
        TcxStyle *Selection = nullptr;
        TcxStyle *Footer = nullptr;
        TcxStyle *Group = nullptr;
        TcxStyle *GroupByBox = nullptr;
        TcxStyle *Header = nullptr;
        TcxStyle *BandHeader = nullptr; // banded views only
    } Styles;
};
class TcxGridBandedTableViewStyleSheet : public TcxGridTableViewStyleSheet {
public:
    using TcxGridTableViewStyleSheet::TcxGridTableViewStyleSheet;
};

// The look of the designed forms' editors.
class TcxEditStyleController : public TComponent {
public:
    using TComponent::TComponent;
    QColor BorderColor;
    bool SingleBorder = true;
    QFont Font;
    bool HotTrack = false;
    QString LookAndFeelKind = QStringLiteral("lfUltraFlat"); // normal, disabled, focused and hot alike
    bool SimpleButtons = true;
    bool SinglePopupBorder = true;
};

// The nine colours of the panels, headers and tab sheets of built forms.
struct TFormColors {
    std::array<TColor, 9> Colors{};
    QColor Color(int element) const { return ColorFromTColor(Colors.at(size_t(element - 1))); } // 1-based
};

} // namespace vorn

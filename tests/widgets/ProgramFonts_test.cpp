// The program's own faces on a plain and on a scaled screen: the letters
// of the application's font grow with the screen's scale, as the room
// their text is laid out in does.
#include "ProgramFonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// The height in device pixels of the ink of a line drawn with the
// application's font on a surface of that pixel ratio.
int InkHeight(qreal ratio)
{
    const QSize room(240, 40);
    QImage image(room * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(QApplication::font());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(4, 28), QStringLiteral("Договор страхования Қ"));
    }
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < top ? 0 : bottom - top + 1;
}

class ProgramFonts : public ::testing::Test {
protected:
    void TearDown() override { InstallProgramFonts(1.0); }
};

TEST_F(ProgramFonts, TheLettersGrowWithAScaledScreen)
{
    const struct {
        const char *Name;
        qreal Ratio;
    } cases[] = {{"twice", 2.0}, {"one and a half", 1.5}};
    InstallProgramFonts(1.0);
    const int plain = InkHeight(1.0);
    ASSERT_GT(plain, 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        InstallProgramFonts(c.Ratio);
        EXPECT_GE(InkHeight(c.Ratio), int(plain * c.Ratio * 0.8)) << "plain " << plain;
    }
}

// On a plain screen the forms keep the face they were drawn with.
TEST_F(ProgramFonts, APlainScreenKeepsTheFaceTheFormsWereDrawnWith)
{
    InstallProgramFonts(2.0);
    InstallProgramFonts(1.0);
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("MS Sans Serif"));
}

} // namespace
} // namespace vorn::test

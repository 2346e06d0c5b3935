/*
 * Drags a splitter bar between a docked panel and the panel filling the rest of a form, and checks
 * the sizes that result. TSplitForm builds and shows the form, and its Drag sends the bar made-up
 * mouse events, so the real pointer plays no part. One test runs a table of drags over the four
 * sides, with and without minimum sizes; the other changes the bar's own minimum and tries the
 * right button.
 */
#include "StdControls.h"

#include "Form.h"
#include "WindowHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

// A 400 x 300 form: a panel docked to one side, 100 pixels across, the bar
// docked against it and a panel filling the rest.
struct TSplitForm {
    explicit TSplitForm(TAlign side)
    {
        Form = std::make_unique<TForm>();
        Form->resize(400, 300);
        Docked = new TPanel(Form.get());
        Docked->SetParent(Form.get());
        // Docking stretches the panel along its edge and keeps the size across it, so only one of
        // the two 100s lasts: the height for top and bottom, the width for left and right.
        Docked->SetBounds(0, 0, 100, 100);
        SetAlign(Docked, side);
        Bar = new TSplitter(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetBounds(0, 0, 4, 4);
        // Docked after the panel, so the bar lies on the panel's inner side and not at the form's
        // edge.
        SetAlign(Bar, side);
        Rest = new TPanel(Form.get());
        Rest->SetParent(Form.get());
        SetAlign(Rest, alClient);
        Form->Show();
    }

    int Across(const TControl *control, TAlign side) const
    {
        return side == alTop || side == alBottom ? control->Height() : control->Width();
    }

    // Presses the bar, moves the pointer by the distance along the bar's
    // axis in steps, as a hand does, and lets go.
    void Drag(int distance, TAlign side)
    {
        const bool vertical = side == alTop || side == alBottom;
        const QPoint local(2, 2);
        const QPoint start = Bar->mapToGlobal(local);
        const auto send = [this](QEvent::Type type, QPoint global, Qt::MouseButton button,
                                 Qt::MouseButtons buttons) {
            // The bar moves under the pointer during a drag, so the local position is worked out
            // anew from the global one for each event.
            QMouseEvent event(type, QPointF(Bar->mapFromGlobal(global)), QPointF(global), button, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(Bar, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        const int steps = 4;
        QPoint at = start;
        for (int i = 1; i <= steps; ++i) {
            // The whole-number steps end exactly on the distance: -50 gives -12, -25, -37, -50.
            const int along = distance * i / steps;
            at = start + (vertical ? QPoint(0, along) : QPoint(along, 0));
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    std::unique_ptr<TForm> Form;
    TPanel *Docked = nullptr;
    TSplitter *Bar = nullptr;
    TPanel *Rest = nullptr;
};

} // namespace

TEST(Splitter, DraggingResizesBothNeighboursWithinTheirMinimumSizes)
{
    struct TCase {
        const char *Name;
        TAlign Side;
        int Distance;      // pointer travel along the axis, down or right positive
        int DockedMinimum; // the docked panel's own minimum size, 0 for none
        int RestMinimum;
        int Docked; // sizes across the axis afterwards
        int Rest;
    };
    // In each row the two sizes add up to the form's size less the 4 pixel bar: 296 for top and
    // bottom, 396 for left and right. The bar's minimum is 30 unless set, and a panel's larger one
    // wins: 200 down stops the bottom panel at 30, leaving 266, or at 60, leaving 236.
    const TCase cases[] = {
        {"bottom, up", alBottom, -50, 0, 0, 150, 146},
        {"bottom, down", alBottom, 30, 0, 0, 70, 226},
        {"bottom, down to the bar's minimum", alBottom, 200, 0, 0, 30, 266},
        {"bottom, down to the panel's minimum", alBottom, 200, 60, 0, 60, 236},
        {"bottom, up to the rest's bar minimum", alBottom, -500, 0, 0, 266, 30},
        {"bottom, up to the rest's own minimum", alBottom, -500, 0, 100, 196, 100},
        {"top, down", alTop, 40, 0, 0, 140, 156},
        {"top, up to the minimum", alTop, -90, 0, 0, 30, 266},
        {"left, right", alLeft, 50, 0, 0, 150, 246},
        {"left, left to the minimum", alLeft, -500, 0, 0, 30, 366},
        {"right, left", alRight, -60, 0, 0, 160, 236},
        {"right, left to the rest's minimum", alRight, -500, 0, 0, 366, 30},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSplitForm form(c.Side);
        const bool vertical = c.Side == alTop || c.Side == alBottom;
        if (c.DockedMinimum)
            vertical ? form.Docked->setMinimumHeight(c.DockedMinimum)
                     : form.Docked->setMinimumWidth(c.DockedMinimum);
        if (c.RestMinimum)
            vertical ? form.Rest->setMinimumHeight(c.RestMinimum) : form.Rest->setMinimumWidth(c.RestMinimum);
        // The minimums just set must not have changed the starting sizes, or the distances in the
        // table would mean something else.
        ASSERT_EQ(form.Across(form.Docked, c.Side), 100);
        ASSERT_EQ(form.Across(form.Rest, c.Side), vertical ? 196 : 296);
        form.Drag(c.Distance, c.Side);
        EXPECT_EQ(form.Across(form.Docked, c.Side), c.Docked);
        EXPECT_EQ(form.Across(form.Rest, c.Side), c.Rest);
        // The bar stays between the two.
        const QRect bar = form.Bar->geometry();
        const QRect docked = form.Docked->geometry();
        const QRect rest = form.Rest->geometry();
        switch (c.Side) {
        case alBottom:
            // QRect's bottom() and right() give the last pixel inside, so touching neighbours
            // differ by one.
            EXPECT_EQ(bar.bottom() + 1, docked.top());
            EXPECT_EQ(rest.bottom() + 1, bar.top());
            break;
        case alTop:
            EXPECT_EQ(docked.bottom() + 1, bar.top());
            EXPECT_EQ(bar.bottom() + 1, rest.top());
            break;
        case alLeft:
            EXPECT_EQ(docked.right() + 1, bar.left());
            EXPECT_EQ(bar.right() + 1, rest.left());
            break;
        default:
            EXPECT_EQ(bar.right() + 1, docked.left());
            EXPECT_EQ(rest.right() + 1, bar.left());
            break;
        }
    }
}

TEST(Splitter, TheBarsMinimumSizeIsAPropertyAndOnlyTheLeftButtonDrags)
{
    TSplitForm form(alBottom);
    form.Bar->SetMinSize(90);
    EXPECT_EQ(form.Bar->property("MinSize").toInt(), 90);
    form.Drag(200, alBottom);
    EXPECT_EQ(form.Docked->Height(), 90);

    // A right-button press starts no drag.
    const QPoint start = form.Bar->mapToGlobal(QPoint(2, 2));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(start), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(form.Bar, &press);
    // The pointer goes up 42 pixels, from 2 to -40, because the panel already stands at its
    // minimum of 90: a move down would change nothing even if a drag had begun.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, -40), QPointF(start + QPoint(0, -42)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(form.Bar, &move);
    EXPECT_EQ(form.Docked->Height(), 90);
}

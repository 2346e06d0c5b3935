/*
 * Finds the line of captions among the grid's child labels by its exact text, then compares its
 * place and width with the visible column header. The window is exposed before the bands are
 * added, because visibility and geometry are read from the live widgets. Both waits poll for up to
 * five seconds, so the line need not follow a caption at once.
 */
#include "Grid.h"

#include "DataSource.h"
#include "Form.h"
#include "MemData.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace vorn;

namespace {

// Null until a label carries the whole joined text, which the wait below takes as not there yet.
QLabel *BandLine(TcxGrid *grid, const QString &text)
{
    for (QLabel *label : grid->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

QHeaderView *ColumnHeader(TcxGrid *grid)
{
    // Visibility is asked relative to the grid, so a hidden header is passed over.
    for (QHeaderView *header : grid->findChildren<QHeaderView *>())
        if (header->orientation() == Qt::Horizontal && header->isVisibleTo(grid))
            return header;
    return nullptr;
}

} // namespace

// A banded view draws its bands' captions, not the bands: one line across
// the grid above the column headers, shown only while a band has a caption.
TEST(GridBands, CaptionsStandAsOneLineAboveTheColumnHeaders)
{
    auto form = std::make_unique<TForm>();
    auto *grid = new TcxGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 600, 300);
    auto *data = new TdxMemData(form.get());
    data->CreateField("NAME", ftString, 40);
    data->Open();
    data->AppendRecord({"Иванов"});
    auto *source = new TDataSource(form.get());
    source->SetDataSet(data);
    auto *view = grid->CreateView<TcxGridDBBandedTableView>();
    grid->Levels()->Add()->SetGridView(view);
    view->DataController().SetDataSource(source);
    view->CreateColumn()->SetFieldName("NAME");
    form->resize(600, 300);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    view->Bands.Add()->SetCaption(QStringLiteral("Клиент"));
    // A band without a caption in the middle: the expected text has one separator, so this band
    // leaves no gap in it.
    view->Bands.Add();
    view->Bands.Add()->SetCaption(QStringLiteral("Договор"));
    QLabel *line = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (line = BandLine(grid, "Клиент | Договор")) && line->isVisible(); }, 5000));
    QHeaderView *header = ColumnHeader(grid);
    ASSERT_TRUE(header);
    EXPECT_LT(line->mapTo(grid, QPoint(0, 0)).y(), header->mapTo(grid, QPoint(0, 0)).y());
    EXPECT_GE(line->width(), grid->width() * 9 / 10);

    // Bands 0 and 2 held the only captions, so none is left now.
    view->Bands.Items(0)->SetCaption(QString());
    view->Bands.Items(2)->SetCaption(QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !line->isVisible(); }, 5000));
}

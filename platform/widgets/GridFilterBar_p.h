// The filter bar under a filtered grid. Private to the grid.
#pragma once

#include "EventBarrier.h"
#include "Grid.h"
#include "GridParts_p.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace vorn {

// The bar under a filtered grid: the filter in words and a button that
// takes it away.
class TFilterBar final : public QWidget {
public:
    TFilterBar(TcxGridDBTableView *view, TDataController &controller, QWidget *parent)
        : QWidget(parent), FView(view), FController(controller), FText(new QLabel(this)),
          FClear(new QToolButton(this))
    {
        setObjectName(QStringLiteral("FilterBar"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
        FText->setObjectName(QStringLiteral("FilterText"));
        FClear->setObjectName(QStringLiteral("ClearFilter"));
        FClear->setText(QStringLiteral("×"));
        FClear->setToolTip(QStringLiteral("Снять фильтр"));
        FClear->setAutoRaise(true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 1, 4, 1);
        layout->addWidget(FClear);
        layout->addWidget(FText, 1);
        connect(FClear, &QToolButton::clicked, this, [this] {
            RunBarrier(QStringLiteral("TcxGridDBTableView filter"), [&] { FController.ClearValueFilters(); });
        });
        hide();
    }

    void Update()
    {
        setVisible(!FController.ValueFilters().empty());
        // Captions as the view's columns show them.
        FText->setText(FController.ValueFilterText([this](const QString &fieldName) {
            const TcxGridDBColumn *column = FView->GetColumnByFieldName(fieldName);
            return column ? column->Caption() : QString();
        }));
    }

private:
    TcxGridDBTableView *FView;
    TDataController &FController;
    QLabel *FText;
    QToolButton *FClear;
};

} // namespace vorn

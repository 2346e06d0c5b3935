// A grid's column header with its filter buttons. Private to the grid.
#pragma once

#include "EventBarrier.h"
#include "Grid.h"
#include "GridGroupByBox_p.h"
#include "GridParts_p.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QPolygon>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <utility>

namespace vorn {

// The style of a header's list of values: a list longer than the screen
// scrolls in one column, as the style would otherwise lay it out in columns
// running off the screen's edge.
class TValueListStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        return hint == SH_Menu_Scrollable ? 1 : QProxyStyle::styleHint(hint, option, widget, returned);
    }

    static QStyle *Instance()
    {
        static QPointer<TValueListStyle> style;
        if (!style) {
            style = new TValueListStyle;
            style->setParent(qApp);
        }
        return style;
    }
};

// A header's list of values: typed letters find the first value they begin
// and light it, Enter checks it, so that the six hundredth number is reached
// as the first is; a pause starts the typing anew.
class TValueListMenu final : public QMenu {
public:
    static constexpr int TypingPause = 1500;

    explicit TValueListMenu(QWidget *parent) : QMenu(parent)
    {
        setStyle(TValueListStyle::Instance());
        // Two thirds of the screen: the rest scrolls.
        if (const QScreen *shown = parent ? parent->screen() : nullptr)
            setMaximumHeight(shown->availableGeometry().height() * 2 / 3);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const QString text = event->text();
        if (text.size() != 1 || !text.front().isPrint() || text.front() == u' '
            || (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
            QMenu::keyPressEvent(event);
            return;
        }
        if (!FTyping.isValid() || FTyping.elapsed() > TypingPause)
            FTyped.clear();
        FTyping.start();
        FTyped += text;
        for (QAction *action : actions())
            if (!action->isSeparator() && action->isVisible()
                && action->text().startsWith(FTyped, Qt::CaseInsensitive)) {
                setActiveAction(action);
                break;
            }
    }

private:
    QString FTyped;
    QElapsedTimer FTyping;
};

// The column header with a filter button at each section's right end, drawn
// while the mouse is over the section; a filtered column's header is tinted
// and carries a funnel instead, whatever set its filter. The button opens
// the list of the column's values; with ColumnFiltering off there is none.
class TFilterHeader final : public QHeaderView {
public:
    static constexpr int ButtonWidth = 14;

    TFilterHeader(TcxGridDBTableView *view, TDataController &controller, TGroupByBox *groupBox, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), FView(view), FController(controller), FGroupBox(groupBox)
    {
        setMouseTracking(true);
    }

    // The header's menu: grouping by the column, when the view has a
    // group-by box.
    void FillMenu(QMenu &menu, int section)
    {
        if (!FView->OptionsView.GroupByBox || section < 0 || section >= FView->ColumnCount())
            return;
        TcxGridDBColumn *column = FView->Columns(section);
        menu.addAction(QStringLiteral("Группировать по этому столбцу"), this, [this, column] {
            RunBarrier(QStringLiteral("TcxGridDBTableView group"), [&] { Regroup(*FView, column, INT_MAX); });
        });
    }

    // The column's field filtered by a header filter.
    bool Filtered(int section) const
    {
        const TcxGridDBColumn *column = section < FView->ColumnCount() ? FView->Columns(section) : nullptr;
        if (!column)
            return false;
        for (const auto &filter : FController.ValueFilters())
            if (filter.FieldName.compare(column->FieldName(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Opens the value list of a column; the menu stays the header's child
    // while shown, so that a person (or a test) picks from it.
    void OpenFilter(int section)
    {
        if (!FView->OptionsCustomize.ColumnFiltering || section >= FView->ColumnCount())
            return;
        const QString fieldName = FView->Columns(section)->FieldName();
        TDataController::TValueFilter current{fieldName, {}, false};
        for (const auto &filter : FController.ValueFilters())
            if (filter.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
                current = filter;
        bool hasEmpty = false;
        QStringList values = FController.DistinctTexts(fieldName, &hasEmpty);
        // Values the filter holds stay on the list to be unchecked.
        for (const QString &text : std::as_const(current.Texts))
            if (!values.contains(text))
                values << text;
        // One list at a time: a list still open (or closing) gives way.
        delete FMenu;
        auto *menu = new TValueListMenu(this);
        FMenu = menu;
        menu->setObjectName(QStringLiteral("FilterMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("(Все)"), this,
                        [this, fieldName] { FController.SetValueFilter(fieldName, {}, false); });
        if (hasEmpty || current.Empty) {
            QAction *empty = menu->addAction(QStringLiteral("(Пустые)"));
            empty->setCheckable(true);
            empty->setChecked(current.Empty);
            connect(empty, &QAction::triggered, this, [this, current](bool checked) {
                FController.SetValueFilter(current.FieldName, current.Texts, checked);
            });
        }
        menu->addSeparator();
        for (const QString &text : std::as_const(values)) {
            QAction *action = menu->addAction(text);
            action->setCheckable(true);
            action->setChecked(current.Texts.contains(text));
            connect(action, &QAction::triggered, this, [this, current, text](bool checked) {
                QStringList texts = current.Texts;
                if (checked)
                    texts << text;
                else
                    texts.removeAll(text);
                FController.SetValueFilter(current.FieldName, texts, current.Empty);
            });
        }
        menu->popup(viewport()->mapToGlobal(QPoint(sectionViewportPosition(section), height())));
    }

protected:
    // Qt measures a caption in bold, as for a highlighted section, which ours
    // never are; a bold face the system lacks then measures anything from
    // the regular width (a caption fitted to it touches its section's edge)
    // to far wider. The caption is measured in the font it is painted in,
    // with a pixel more on each side so that no letter meets the edge.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.fontMetrics = fontMetrics();
        option.text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        // Room for the sort mark where it is shown, not in every section.
        if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
            option.sortIndicator = QStyleOptionHeader::SortDown;
        QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
        size.rwidth() += 2;
        return size;
    }
    // A caption wider than its section ends in an ellipsis before the sort
    // mark and a filter's funnel. The style would elide it itself, but it
    // loses the elide mode on the way to drawing the label, and the caption
    // then runs on under the mark and is cut there.
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (option->text.isEmpty())
            return;
        QStyleOptionHeader measured = *option;
        measured.rect = QRect(0, 0, sectionSize(logicalIndex), height());
        int room = style()->subElementRect(QStyle::SE_HeaderLabel, &measured, this).width();
        if (Filtered(logicalIndex))
            room -= ButtonWidth;
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(room, 0));
    }
    // The marks go on top of the sections once they are all drawn: the
    // style draws a section over whatever was drawn into its place.
    void paintEvent(QPaintEvent *event) override
    {
        QHeaderView::paintEvent(event);
        QPainter painter(viewport());
        for (int logical = 0; logical < count(); ++logical)
            if (!isSectionHidden(logical))
                PaintMark(&painter,
                          QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height()),
                          logical);
    }
    void PaintMark(QPainter *painter, const QRect &rect, int logicalIndex) const
    {
        // A filter shows on its column, however it was set; the drop-down
        // arrow only where the person may open one.
        const bool filtered = Filtered(logicalIndex);
        if (!filtered && (logicalIndex != FHovered || !FView->OptionsCustomize.ColumnFiltering))
            return;
        const QPoint center(rect.right() - ButtonWidth / 2, rect.center().y());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (filtered) {
            // A filtered column stands out at a glance: its header tinted,
            // a funnel where the drop-down arrow would be.
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlpha(48);
            painter->fillRect(rect.adjusted(1, 1, -1, -1), tint);
            const QPolygon funnel({center + QPoint(-5, -5), center + QPoint(5, -5), center + QPoint(1, 0),
                                   center + QPoint(1, 5), center + QPoint(-1, 4), center + QPoint(-1, 0)});
            painter->setBrush(palette().color(QPalette::Highlight));
            painter->setPen(QPen(palette().color(QPalette::Highlight).darker(130), 1));
            painter->drawPolygon(funnel);
        } else {
            const QPolygon arrow({center + QPoint(-4, -2), center + QPoint(4, -2), center + QPoint(0, 2)});
            painter->setBrush(palette().color(QPalette::ButtonText));
            painter->setPen(Qt::NoPen);
            painter->drawPolygon(arrow);
        }
        painter->restore();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const int section = logicalIndexAt(event->position().toPoint());
        // A press on a border between sections starts a resize, no drag:
        // the box shown for a drag would push the header down under the
        // mouse, and the resize's release would land on the box.
        const bool onBorder = OnBorder(event->position().toPoint());
        if (event->button() == Qt::LeftButton && section >= 0 && !onBorder
            && FView->OptionsCustomize.ColumnFiltering
            && event->position().x()
                   >= sectionViewportPosition(section) + sectionSize(section) - ButtonWidth) {
            RunBarrier(QStringLiteral("TcxGridDBTableView filter"), [&] { OpenFilter(section); });
            return;
        }
        FDragged =
            event->button() == Qt::LeftButton && !onBorder && section >= 0 && section < FView->ColumnCount()
                ? FView->Columns(section)
                : nullptr;
        FPressedAt = event->position().toPoint();
        QHeaderView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        SetHovered(logicalIndexAt(event->position().toPoint()));
        // A header dragged away from its place may be dropped on the group-by box.
        if (FDragged && (event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - FPressedAt).manhattanLength()
                   >= QApplication::startDragDistance())
            FGroupBox->Update(true);
        QHeaderView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        TcxGridDBColumn *dragged = std::exchange(FDragged, nullptr);
        const QPoint inBox = FGroupBox->mapFromGlobal(viewport()->mapToGlobal(event->position().toPoint()));
        if (dragged && dragged->Index() >= 0 && FGroupBox->isVisible() && FGroupBox->rect().contains(inBox)) {
            // Dropped on the box, the header is not moved among the others:
            // its move ends where it began. The column is the one pressed,
            // held by itself, as a move renumbers the columns.
            QMouseEvent back(QEvent::MouseMove, FPressedAt, viewport()->mapToGlobal(FPressedAt), Qt::NoButton,
                             Qt::LeftButton, event->modifiers());
            QHeaderView::mouseMoveEvent(&back);
            QMouseEvent release(QEvent::MouseButtonRelease, FPressedAt, viewport()->mapToGlobal(FPressedAt),
                                event->button(), event->buttons(), event->modifiers());
            QHeaderView::mouseReleaseEvent(&release);
            FGroupBox->DropColumn(dragged, inBox);
            return;
        }
        QHeaderView::mouseReleaseEvent(event);
        FGroupBox->Update();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Shown as the filter list is: the header's child while open.
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("HeaderMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        FillMenu(*menu, logicalIndexAt(event->pos()));
        if (menu->isEmpty())
            delete menu;
        else
            menu->popup(event->globalPos());
    }
    void leaveEvent(QEvent *event) override
    {
        SetHovered(-1);
        QHeaderView::leaveEvent(event);
    }

private:
    // Whether a point is on a resizable border between sections, as the
    // header itself finds where a resize starts.
    bool OnBorder(const QPoint &at) const
    {
        const int visual = visualIndexAt(at.x());
        if (visual < 0)
            return false;
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        const int logical = logicalIndex(visual);
        const int position = sectionViewportPosition(logical);
        int resized = -1;
        if (at.x() < position + grip)
            for (int before = visual - 1; before >= 0 && resized < 0; --before)
                if (!isSectionHidden(logicalIndex(before)))
                    resized = logicalIndex(before);
        if (at.x() > position + sectionSize(logical) - grip)
            resized = logical;
        return resized >= 0 && sectionResizeMode(resized) == QHeaderView::Interactive;
    }

    void SetHovered(int section)
    {
        if (section == FHovered)
            return;
        FHovered = section;
        viewport()->update();
    }

    TcxGridDBTableView *FView;
    TDataController &FController;
    TGroupByBox *FGroupBox; // the site's
    int FHovered = -1;
    TcxGridDBColumn *FDragged = nullptr; // the column pressed, while the button is down
    QPoint FPressedAt;
    QPointer<QMenu> FMenu; // the list shown, owned by the header
};

} // namespace vorn

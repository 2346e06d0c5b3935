#include "StdControls.h"

#include "CellEditor.h"
#include "CxEditors.h"
#include "EventBarrier.h"
#include "WindowHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QChildEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

namespace vorn {

namespace {

// A speed button never takes the focus, so the editor being typed in is
// not left and keeps its text untaken: a save would store the value held
// before. The click takes it first, as a button that takes the focus does;
// a value the editor refuses (the person is told why) stops the click, so
// that nothing acts on the old value while the typed one is on the screen.
bool TakeTypedValue(const QWidget &button)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused->window() != button.window())
        return true;
    // A cell's editor goes into its row, its list of offered values open
    // or not; the focus is then back in the list.
    for (QWidget *list = focused->parentWidget(); list; list = list->parentWidget())
        if (qobject_cast<QAbstractItemView *>(list)) {
            if (!PostCellEditors(list))
                return false;
            focused = QApplication::focusWidget();
            break;
        }
    auto *editor = dynamic_cast<TcxCustomEdit *>(ControlOfWidget(focused));
    if (!editor || !editor->EditModified())
        return true;
    bool taken = false;
    RunBarrier(DispatchPoint(*editor, "OnExit"), [&] { taken = editor->PostEditValue(); });
    return taken;
}

} // namespace

TLabel::TLabel(TComponent *owner) : TControl(this, owner)
{
    FClickOnMouse = true;
    FWindowed = false;
}

TEdit::TEdit(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    connect(this, &QLineEdit::textChanged, this, [this] { DoChange(); });
}

int TEdit::MaxLength() const
{
    // Qt's "no limit" is a large number; the forms know it as 0.
    return maxLength() >= 32767 ? 0 : maxLength();
}

void TEdit::SetMaxLength(int length)
{
    setMaxLength(length > 0 ? length : 32767);
}

TMemo::TMemo(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    WatchWidget(viewport());
    connect(this, &QPlainTextEdit::textChanged, this, [this] { DoChange(); });
}

TRichEdit::TRichEdit(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    WatchWidget(viewport());
    connect(this, &QTextEdit::textChanged, this, [this] { DoChange(); });
}

TButton::TButton(TComponent *owner) : TControl(this, owner)
{
    connect(this, &QPushButton::clicked, this, [this] { DoClick(); });
}

TSpeedButton::TSpeedButton(TComponent *owner) : TControl(this, owner)
{
    FWindowed = false;
    connect(this, &QToolButton::clicked, this, [this] {
        if (TakeTypedValue(*this))
            DoClick();
    });
}


void TSpeedButton::SetDown(bool down)
{
    setCheckable(true);
    setChecked(down);
}

TCheckBox::TCheckBox(TComponent *owner) : TControl(this, owner)
{
    connect(this, &QCheckBox::toggled, this, [this] { DoClick(); });
}

TRadioButton::TRadioButton(TComponent *owner) : TControl(this, owner)
{
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            DoClick();
    });
}

TListBox::TListBox(TComponent *owner) : TControl(this, owner)
{
    WatchWidget(viewport());
    connect(this, &QListWidget::currentRowChanged, this, [this] { DoClick(); });
}

QStringList TListBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(item(i)->text());
    return items;
}

void TListBox::SetItems(const QStringList &items)
{
    clear();
    addItems(items);
}

bool TCheckListBox::Checked(int index) const
{
    const QListWidgetItem *entry = item(index);
    return entry && entry->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool checked)
{
    if (QListWidgetItem *entry = item(index)) {
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

TComboBox::TComboBox(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    SetStyle(csDropDown);
    connect(this, &QComboBox::currentTextChanged, this, [this] { DoChange(); });
}

void TComboBox::SetText(const QString &text)
{
    const int index = findText(text);
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(index);
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TComboBox::SetItems(const QStringList &items)
{
    const QString text = currentText();
    clear();
    addItems(items);
    if (isEditable())
        setEditText(text);
}

void TComboBox::SetStyle(int style)
{
    setEditable(style == csDropDown);
    if (lineEdit())
        WatchWidget(lineEdit());
}

TGroupBox::TGroupBox(TComponent *owner) : TControl(this, owner)
{
    FClickOnMouse = true;
}

TRadioGroup::TRadioGroup(TComponent *owner) : TGroupBox(owner), FButtons(new QButtonGroup(this))
{
    new QGridLayout(this);
    connect(FButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && id != FItemIndex) {
            FItemIndex = id;
            DoClick();
        }
    });
}

void TRadioGroup::SetItems(const QStringList &items)
{
    FItems = items;
    FItemIndex = -1;
    Rebuild();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index < 0 || index >= FItems.size()) {
        // No button is checked: Qt needs the group opened for that.
        FButtons->setExclusive(false);
        for (QAbstractButton *button : FButtons->buttons())
            button->setChecked(false);
        FButtons->setExclusive(true);
        FItemIndex = -1;
        return;
    }
    FButtons->button(index)->setChecked(true);
}

void TRadioGroup::SetColumns(int columns)
{
    FColumns = std::max(1, columns);
    Rebuild();
}

void TRadioGroup::Rebuild()
{
    for (QAbstractButton *button : FButtons->buttons()) {
        FButtons->removeButton(button);
        delete button;
    }
    auto *grid = static_cast<QGridLayout *>(layout());
    const int rows = (int(FItems.size()) + FColumns - 1) / FColumns;
    for (int i = 0; i < FItems.size(); ++i) {
        auto *button = new QRadioButton(FItems[i], this);
        FButtons->addButton(button, i);
        // Items fill the columns one after the other.
        grid->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
    }
}

TPanel::TPanel(TComponent *owner) : TControl(this, owner)
{
    FClickOnMouse = true;
    setFrameShape(QFrame::StyledPanel);
}

void TPanel::SetText(const QString &text)
{
    TControl::SetText(text);
    update();
}

void TPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (Caption().isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, Caption());
}

TControlBar::TControlBar(TComponent *owner) : TControl(this, owner)
{
    setFrameShape(QFrame::StyledPanel);
}

TCoolBar::TCoolBar(TComponent *owner) : TControl(this, owner)
{
    setFrameShape(QFrame::StyledPanel);
}

TBevel::TBevel(TComponent *owner) : TControl(this, owner)
{
    FWindowed = false;
    SetShape(bsBox);
}

void TBevel::SetShape(int shape)
{
    FShape = shape;
    switch (shape) {
    case bsTopLine:
    case bsBottomLine:
        setFrameShape(QFrame::HLine);
        break;
    case bsLeftLine:
    case bsRightLine:
        setFrameShape(QFrame::VLine);
        break;
    case bsSpacer:
        setFrameShape(QFrame::NoFrame);
        break;
    default:
        setFrameShape(QFrame::Box);
        break;
    }
    setFrameShadow(QFrame::Sunken);
}

namespace {

// A grip in the middle of a splitter's bar says that it can be dragged: a
// bar of the colour around it is found only by chance. It lets the mouse
// through to the bar.
class TSplitterGrip final : public QWidget {
public:
    explicit TSplitterGrip(QWidget *bar) : QWidget(bar)
    {
        setObjectName(QStringLiteral("SplitterGrip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor dots = palette().color(QPalette::Dark);
        const bool across = width() >= height(); // a bar between rows lies across
        const int thickness = across ? height() : width();
        const int length = across ? width() : height();
        const int dot = std::clamp(thickness - 2, 1, 2);
        const int count = std::min(9, length / 4);
        const int start = (length - (count * 4 - 2)) / 2;
        const int middle = (thickness - dot) / 2;
        for (int i = 0; i < count; ++i) {
            const int at = start + i * 4;
            painter.fillRect(across ? QRect(at, middle, 2, dot) : QRect(middle, at, dot, 2), dots);
        }
    }
};

} // namespace

TSplitter::TSplitter(TComponent *owner) : TControl(this, owner)
{
    FWindowed = false;
    setFrameShape(QFrame::NoFrame);
    new TSplitterGrip(this);
}

bool TSplitter::Vertical() const
{
    const TAlign align = GetAlign(this);
    return align == alTop || align == alBottom;
}

int TSplitter::Extent(const QWidget *widget) const
{
    return Vertical() ? widget->height() : widget->width();
}

int TSplitter::MinimumOf(const QWidget *widget) const
{
    return std::max(FMinSize, Vertical() ? widget->minimumHeight() : widget->minimumWidth());
}

int TSplitter::PointerAlong(const QMouseEvent *event) const
{
    // Global: the bar itself moves under the pointer while it is dragged.
    const QPoint global = event->globalPosition().toPoint();
    return Vertical() ? global.y() : global.x();
}

// The visible sibling that touches the bar on one side and lies across from
// it: on its own side (the side it is docked to) or on the other one.
QWidget *TSplitter::Neighbour(bool ownSide) const
{
    QWidget *parent = parentWidget();
    if (!parent)
        return nullptr;
    const TAlign align = GetAlign(this);
    if (align == alNone || align == alClient)
        return nullptr;
    const QRect bar = geometry();
    // The side of the bar on which the wanted neighbour lies.
    const bool after = (align == alBottom || align == alRight) == ownSide;
    for (QObject *object : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget || widget == this || !widget->isVisibleTo(parent) || widget->isWindow())
            continue;
        const QRect other = widget->geometry();
        if (Vertical()) {
            const bool touches = after ? other.top() == bar.bottom() + 1 : other.bottom() == bar.top() - 1;
            if (touches && other.left() < bar.right() && other.right() > bar.left())
                return widget;
        } else {
            const bool touches = after ? other.left() == bar.right() + 1 : other.right() == bar.left() - 1;
            if (touches && other.top() < bar.bottom() && other.bottom() > bar.top())
                return widget;
        }
    }
    return nullptr;
}

void TSplitter::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    FDrag.reset();
    if (event->button() != Qt::LeftButton)
        return;
    QWidget *resized = Neighbour(true);
    if (!resized)
        return;
    TDrag drag;
    drag.Resized = resized;
    drag.StartSize = Extent(resized);
    drag.StartPointer = PointerAlong(event);
    drag.Least = std::min(MinimumOf(resized), drag.StartSize);
    if (QWidget *other = Neighbour(false)) {
        // A control docked to the same side as the bar keeps its size, so
        // only the one filling the rest of the parent gives room.
        const auto *control = dynamic_cast<const TControl *>(other);
        const bool fills = control && GetAlign(control) == alClient;
        drag.Most = drag.StartSize + (fills ? std::max(0, Extent(other) - MinimumOf(other)) : 0);
    } else {
        // Nothing beyond the bar: it may travel to the parent's far edge.
        const QRect bar = geometry();
        const TAlign align = GetAlign(this);
        const int room = align == alBottom  ? bar.top()
                         : align == alTop   ? parentWidget()->height() - bar.bottom() - 1
                         : align == alRight ? bar.left()
                                            : parentWidget()->width() - bar.right() - 1;
        drag.Most = drag.StartSize + std::max(0, room - FMinSize);
    }
    drag.Most = std::max(drag.Most, drag.StartSize);
    FDrag = drag;
}

void TSplitter::mouseMoveEvent(QMouseEvent *event)
{
    QFrame::mouseMoveEvent(event);
    if (!FDrag || !FDrag->Resized || !(event->buttons() & Qt::LeftButton))
        return;
    const TAlign align = GetAlign(this);
    const int moved = PointerAlong(event) - FDrag->StartPointer;
    // Docked to the bottom or the right, the resized control lies beyond the
    // bar: moving towards it makes it smaller.
    const int grown = (align == alBottom || align == alRight) ? -moved : moved;
    const int size = std::clamp(FDrag->StartSize + grown, FDrag->Least, FDrag->Most);
    QWidget *resized = FDrag->Resized;
    if (size == Extent(resized))
        return;
    // The docking of the parent places both neighbours and the bar anew.
    if (Vertical())
        resized->resize(resized->width(), size);
    else
        resized->resize(size, resized->height());
}

void TSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        FDrag.reset();
}

TImage::TImage(TComponent *owner) : TControl(this, owner)
{
    FClickOnMouse = true;
    FWindowed = false;
}

TShape::TShape(TComponent *owner) : TControl(this, owner)
{
    FClickOnMouse = true;
    FWindowed = false;
}

void TShape::SetShape(int shape)
{
    FShape = shape;
    update();
}

void TShape::SetPenColor(const QColor &color)
{
    FPenColor = color;
    update();
}

void TShape::SetPenWidth(int width)
{
    FPenWidth = width;
    update();
}

void TShape::SetBrushColor(const QColor &color)
{
    FBrushColor = color;
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FPenColor, FPenWidth));
    painter.setBrush(FBrushColor);
    // The pen's half width stays inside the control.
    const int inset = FPenWidth / 2;
    QRect area = rect().adjusted(inset, inset, -inset - 1, -inset - 1);
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
        const int side = std::min(area.width(), area.height());
        area = QRect(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    }
    const int radius = std::min(area.width(), area.height()) / 4;
    switch (FShape) {
    case stRoundRect:
    case stRoundSquare:
        painter.drawRoundedRect(area, radius, radius);
        break;
    case stEllipse:
    case stCircle:
        painter.drawEllipse(area);
        break;
    default:
        painter.drawRect(area);
        break;
    }
}

TPaintBox::TPaintBox(TComponent *owner) : TControl(this, owner)
{
    FClickOnMouse = true;
    FWindowed = false;
}

void TPaintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FCanvas = &painter;
    if (TNotifyEvent handler = OnPaint)
        RunBarrier(
            DispatchPoint(*this, "OnPaint"), [&] { handler(this); }, TBarrierReport::LogOnly);
    FCanvas = nullptr;
}

TScrollBox::TScrollBox(TComponent *owner) : TControl(this, owner), FClient(new QWidget)
{
    // A box that scrolls other controls is no Tab stop of its own, as a
    // panel is not: Tab stopped on it showing nothing. A click still takes
    // the focus from an editor, as it always did.
    setFocusPolicy(Qt::ClickFocus);
    setWidget(FClient);
    setWidgetResizable(false);
    FClient->installEventFilter(this);
    WatchWidget(viewport());
}

void TScrollBox::UpdateScrollRange()
{
    FRangePending = false;
    const QRect children = FClient->childrenRect();
    const QSize area = viewport()->size();
    FClient->resize(std::max(area.width(), children.right() + 1),
                    std::max(area.height(), children.bottom() + 1));
}

bool TScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == FClient)
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        [[fallthrough]];
    case QEvent::ChildRemoved:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Many children move at once while a form is built: fit once after.
        if (!FRangePending) {
            FRangePending = true;
            QMetaObject::invokeMethod(this, &TScrollBox::UpdateScrollRange, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

TDrawGrid::TDrawGrid(TComponent *owner) : TControl(this, owner)
{
    WatchWidget(viewport());
}

QString TStringGrid::Cells(int column, int row) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

void TStringGrid::SetCells(int column, int row, const QString &text)
{
    if (row >= rowCount())
        setRowCount(row + 1);
    if (column >= columnCount())
        setColumnCount(column + 1);
    setItem(row, column, new QTableWidgetItem(text));
}

TDateTimePicker::TDateTimePicker(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    SetKind(dtkDate);
    setCalendarPopup(true);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { DoChange(); });
}

void TDateTimePicker::SetKind(int kind)
{
    FKind = kind;
    setDisplayFormat(kind == dtkTime ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd.MM.yyyy"));
}

TMonthCalendar::TMonthCalendar(TComponent *owner) : TControl(this, owner)
{
    connect(this, &QCalendarWidget::selectionChanged, this, [this] { DoClick(); });
}

TTreeView::TTreeView(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    setHeaderHidden(true);
    WatchWidget(viewport());
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { DoChange(); });
}

TListView::TListView(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    setRootIsDecorated(false);
    WatchWidget(viewport());
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { DoChange(); });
}

THeaderControl::THeaderControl(TComponent *owner) : QHeaderView(Qt::Horizontal), TControl(this, owner) {}

TStatusBar::TStatusBar(TComponent *owner) : TControl(this, owner) {}

TToolBar::TToolBar(TComponent *owner) : TControl(this, owner) {}

TTimer::TTimer(TComponent *owner) : TComponent(owner)
{
    setInterval(1000);
    connect(this, &QTimer::timeout, this, [this] {
        if (TNotifyEvent handler = OnTimer)
            RunBarrier(DispatchPoint(*this, "OnTimer"), [&] { handler(this); });
    });
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    FEnabled = enabled;
    Update();
}

void TTimer::SetInterval(int interval)
{
    setInterval(std::max(0, interval));
    Update();
}

void TTimer::Update()
{
    if (FEnabled && interval() > 0)
        start();
    else
        stop();
}

} // namespace vorn

// The standard controls, each a Qt widget under the name the forms and the
// server's table settings use. Thin: what Qt does is left to Qt.
#pragma once

#include "Control.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

class QButtonGroup;
class QPainter;

namespace vorn {

// The Qt base comes first because moc takes the first base as the QObject one; the other widgets
// here follow the same order. VORN_CONTROL_PROPERTIES stands in each class that joins a widget to
// TControl. Classes derived from those, such as TStaticText or TMaskEdit, get the properties
// through the meta-object and leave it out.
class TLabel : public QLabel, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TLabel(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
};

// A label in a window of its own: it takes the focus as other windowed
// controls do.
class TStaticText : public TLabel {
    Q_OBJECT
public:
    // FWindowed is inherited, so it can't go in the initialiser list: it is set after TLabel's
    // constructor has finished, and code run by that constructor still sees the earlier value.
    explicit TStaticText(TComponent *owner = nullptr) : TLabel(owner) { FWindowed = true; }
};

class TEdit : public QLineEdit, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TEdit(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
    // 0 is no limit.
    int MaxLength() const;
    // QLineEdit gives 0 no special meaning and would cut the text to nothing, so 0 has to be
    // translated before it reaches Qt, and back again in MaxLength().
    void SetMaxLength(int length);
};

// The mask is in Qt's input-mask form.
class TMaskEdit : public TEdit {
    Q_OBJECT
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
public:
    explicit TMaskEdit(TComponent *owner = nullptr) : TEdit(owner) {}
    QString EditMask() const { return inputMask(); }
    // An empty mask turns masking off. While a mask is set, Text() returns the contents without
    // the blank places: with the mask 99/99;_ and 12 typed, the field shows 12/__ and Text() gives
    // 12/.
    void SetEditMask(const QString &mask) { setInputMask(mask); }
};

class TMemo : public QPlainTextEdit, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TMemo(TComponent *owner = nullptr);
    QString Text() const override { return toPlainText(); }
    void SetText(const QString &text) override { setPlainText(text); }
    // Splitting keeps empty parts: an empty memo gives one empty string, not an empty list, and a
    // text that ends in a newline gives an empty last line.
    QStringList Lines() const { return toPlainText().split('\n'); }
    // The reverse of Lines(), except that an item with a newline inside comes back as two, and an
    // empty list comes back as one empty line.
    void SetLines(const QStringList &lines) { setPlainText(lines.join('\n')); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
};

class TRichEdit : public QTextEdit, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TRichEdit(TComponent *owner = nullptr);
    QString Text() const override { return toPlainText(); }
    void SetText(const QString &text) override { setPlainText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
};

class TButton : public QPushButton, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TButton(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
    void Click() override { click(); }
};

// Adds no behaviour: it is a separate type with a meta-object of its own, so className() and
// qobject_cast can tell it from TButton.
class TBitBtn : public TButton {
    Q_OBJECT
public:
    explicit TBitBtn(TComponent *owner = nullptr) : TButton(owner) {}
};

class TSpeedButton : public QToolButton, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
public:
    explicit TSpeedButton(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
    // Qt ignores setChecked on a button that isn't checkable, so Down can become true only once
    // the button has been made checkable.
    bool Down() const { return isChecked(); }
    void SetDown(bool down);
    void Click() override { click(); }
};

// OnClick follows every change of Checked, as the person's click does.
class TCheckBox : public QCheckBox, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    explicit TCheckBox(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    void Click() override { click(); }
};

// OnClick follows the button becoming checked.
class TRadioButton : public QRadioButton, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    explicit TRadioButton(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
    bool Checked() const { return isChecked(); }
    // Among auto-exclusive radio buttons under one parent, Qt won't uncheck the checked one:
    // SetChecked(false) on it has no effect, and it goes off when another is checked.
    void SetChecked(bool checked) { setChecked(checked); }
    void Click() override { click(); }
};

// OnClick follows every change of ItemIndex.
class TListBox : public QListWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TListBox(TComponent *owner = nullptr);
    QStringList Items() const;
    void SetItems(const QStringList &items);
    // -1 when no row is current. Qt keeps the current row apart from the selected ones, so this
    // need not match the selection.
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index) { setCurrentRow(index); }
};

class TCheckListBox : public TListBox {
    Q_OBJECT
public:
    explicit TCheckListBox(TComponent *owner = nullptr) : TListBox(owner) {}
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// OnChange follows every change of the text, typed or chosen.
class TComboBox : public QComboBox, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)
public:
    explicit TComboBox(TComponent *owner = nullptr);
    // For csDropDown this is what stands in the edit line, which need not be one of the Items; for
    // csDropDownList it is the chosen item, or empty when ItemIndex is -1.
    QString Text() const override { return currentText(); }
    void SetText(const QString &text) override;
    QStringList Items() const;
    void SetItems(const QStringList &items);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    // Not stored: the style is read back from Qt's editable flag, so a direct setEditable call
    // changes it too.
    int Style() const { return isEditable() ? csDropDown : csDropDownList; }
    void SetStyle(int style);
};

class TGroupBox : public QGroupBox, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TGroupBox(TComponent *owner = nullptr);
    QString Text() const override { return title(); }
    void SetText(const QString &text) override { setTitle(text); }
};

// A group of radio buttons made from Items; OnClick follows ItemIndex.
class TRadioGroup : public TGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
public:
    explicit TRadioGroup(TComponent *owner = nullptr);
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList &items);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    int Columns() const { return FColumns; }
    void SetColumns(int columns);

private:
    void Rebuild();

    QStringList FItems;
    // -1 lies outside the list and stands for no choice; otherwise it is an index into FItems.
    int FItemIndex = -1;
    int FColumns = 1;
    QButtonGroup *FButtons;
};

// A plain container; its caption is drawn in the middle, as the forms expect.
class TPanel : public QFrame, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TPanel(TComponent *owner = nullptr);
    // Only the setter is overridden. QFrame has no text, so reading stays with TControl, and a new
    // caption is seen only once the panel is painted again.
    void SetText(const QString &text) override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TControlBar : public QFrame, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TControlBar(TComponent *owner = nullptr);
};

class TCoolBar : public QFrame, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TCoolBar(TComponent *owner = nullptr);
};

// The Shape property carries these as ints, so their order fixes the numbers: bsBox is 0,
// bsTopLine 2, bsSpacer 6. A value inserted in the middle would change what the later numbers
// mean.
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

class TBevel : public QFrame, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(int Shape READ Shape WRITE SetShape)
public:
    explicit TBevel(TComponent *owner = nullptr);
    int Shape() const { return FShape; }
    void SetShape(int shape);

private:
    int FShape = bsBox;
};

// The bar between docked controls (SetAlign). Dragged, it resizes the
// control docked against it on its own side (below a bar docked to the
// bottom, left of one docked to the left); the control on its other side
// gives or takes the difference. Neither gets smaller than MinSize nor than
// its own minimum size. The bar follows the pointer while it is dragged.
class TSplitter : public QFrame, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)
public:
    explicit TSplitter(TComponent *owner = nullptr);
    int MinSize() const { return FMinSize; }
    // Values below 1 become 1, so SetMinSize(0) and SetMinSize(-5) both give 1 and a docked
    // control can't be dragged away to nothing.
    void SetMinSize(int size) { FMinSize = std::max(1, size); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // What is known when a drag begins. With both starting values kept, a new size can be worked
    // out from the whole distance moved: from StartPointer 500 to 530 is 30, however many moves
    // came between, so steps cut off at a limit don't add up.
    struct TDrag {
        // Goes null by itself if the control is destroyed during the drag, so it must be tested
        // before it is used.
        QPointer<QWidget> Resized;
        int StartSize = 0;
        int StartPointer = 0;
        int Least = 0; // the resized control's smallest size
        int Most = 0;  // and its largest, the other side at its smallest
    };
    bool Vertical() const;
    QWidget *Neighbour(bool ownSide) const;
    int Extent(const QWidget *widget) const;
    int MinimumOf(const QWidget *widget) const;
    // The bar moves with the pointer, so a position relative to the bar itself would shift during
    // the drag and couldn't be compared with StartPointer.
    int PointerAlong(const QMouseEvent *event) const;

    int FMinSize = 30;
    // Empty while no drag is going on.
    std::optional<TDrag> FDrag;
};

class TImage : public QLabel, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
public:
    explicit TImage(TComponent *owner = nullptr);
    QPixmap Picture() const { return pixmap(); }
    void SetPicture(const QPixmap &picture) { setPixmap(picture); }
    bool Stretch() const { return hasScaledContents(); }
    // Scales the picture to fill the whole label, without keeping its proportions.
    void SetStretch(bool stretch) { setScaledContents(stretch); }
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public QWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(int Shape READ Shape WRITE SetShape)
    Q_PROPERTY(QColor PenColor READ PenColor WRITE SetPenColor)
    Q_PROPERTY(int PenWidth READ PenWidth WRITE SetPenWidth)
    Q_PROPERTY(QColor BrushColor READ BrushColor WRITE SetBrushColor)
public:
    explicit TShape(TComponent *owner = nullptr);
    int Shape() const { return FShape; }
    // This and the other setters change private fields that Qt knows nothing of, so a new value
    // shows only once the widget is painted again.
    void SetShape(int shape);
    QColor PenColor() const { return FPenColor; }
    void SetPenColor(const QColor &color);
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int width);
    QColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int FShape = stRectangle;
    QColor FPenColor = Qt::black;
    int FPenWidth = 1;
    QColor FBrushColor = Qt::white;
};

// OnPaint draws on Canvas(), which is valid only while it runs.
class TPaintBox : public QWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TPaintBox(TComponent *owner = nullptr);
    // The painter is lent: a handler may draw with it but must not keep or delete it.
    QPainter *Canvas() const { return FCanvas; }
    TNotifyEvent OnPaint;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPainter *FCanvas = nullptr;
};

// Child controls go into the inner area, which grows to hold them all.
class TScrollBox : public QScrollArea, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TScrollBox(TComponent *owner = nullptr);
    // Children belong in FClient because a scroll area scrolls just that one inner widget; placed
    // on the scroll area itself they would stay put. While TControl's constructor runs, this
    // override is not in effect yet.
    QWidget *ClientWidget() const override { return FClient; }
    // Fits the inner area to the children now (it also does so by itself
    // when they move or change size).
    void UpdateScrollRange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *FClient;
    bool FRangePending = false;
};

class TPageScroller : public TScrollBox {
    Q_OBJECT
public:
    explicit TPageScroller(TComponent *owner = nullptr) : TScrollBox(owner) {}
};

class TDrawGrid : public QTableWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
public:
    explicit TDrawGrid(TComponent *owner = nullptr);
    int ColCount() const { return columnCount(); }
    // Making the grid narrower discards the cells cut off, and widening it again brings back empty
    // ones. The same holds for rows.
    void SetColCount(int count) { setColumnCount(count); }
    int RowCount() const { return rowCount(); }
    void SetRowCount(int count) { setRowCount(count); }
};

class TStringGrid : public TDrawGrid {
    Q_OBJECT
public:
    explicit TStringGrid(TComponent *owner = nullptr) : TDrawGrid(owner) {}
    // Column first, then row: the opposite of QTableWidget::item(row, column). That call returns
    // null for a cell that was never filled, so such cells need a check before their text is read.
    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString &text);
};

enum TDateTimeKind { dtkDate, dtkTime };

// OnChange follows every change of the value.
class TDateTimePicker : public QDateTimeEdit, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QDateTime DateTime READ DateTime WRITE SetDateTime)
    Q_PROPERTY(int Kind READ Kind WRITE SetKind)
public:
    explicit TDateTimePicker(TComponent *owner = nullptr);
    QDateTime DateTime() const { return dateTime(); }
    // An invalid value is ignored, and one outside Qt's minimum and maximum is not taken as it
    // stands, so DateTime() may differ from what was set.
    void SetDateTime(const QDateTime &value) { setDateTime(value); }
    int Kind() const { return FKind; }
    void SetKind(int kind);

private:
    int FKind = dtkDate;
};

class TMonthCalendar : public QCalendarWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QDate Date READ Date WRITE SetDate)
public:
    explicit TMonthCalendar(TComponent *owner = nullptr);
    QDate Date() const { return selectedDate(); }
    void SetDate(const QDate &date) { setSelectedDate(date); }
};

class TTreeView : public QTreeWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TTreeView(TComponent *owner = nullptr);
};

// Built on QTreeWidget because QListWidget has no columns; rows without children make a flat list.
class TListView : public QTreeWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TListView(TComponent *owner = nullptr);
};

class THeaderControl : public QHeaderView, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    // QHeaderView must be given an orientation and has no default constructor, so this one has to
    // choose it. The sections come from a model; without one the header is empty.
    explicit THeaderControl(TComponent *owner = nullptr);
};

class TStatusBar : public QStatusBar, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)
public:
    explicit TStatusBar(TComponent *owner = nullptr);
    // Reads what the bar shows at present, not a kept value, so a status tip or a clearMessage()
    // call changes it too.
    QString SimpleText() const { return currentMessage(); }
    // With no timeout given, the message stays until another replaces it or it is cleared.
    void SetSimpleText(const QString &text) { showMessage(text); }
};

class TToolBar : public QToolBar, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TToolBar(TComponent *owner = nullptr);
};

// A timer that is a named component. OnTimer runs on the main thread every
// Interval milliseconds while Enabled; Interval 0 stops it.
class TTimer : public QTimer, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
public:
    // A timer is no widget, so the class takes TComponent directly and declares Name and Tag
    // itself in place of the control macro.
    explicit TTimer(TComponent *owner = nullptr);
    // The wish to run, kept apart from QTimer's isActive(): with Interval 0 it can be true while
    // the timer stands still.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval(); }
    // A QTimer with interval 0 fires on every pass of the event loop, so 0 can't simply be handed
    // to Qt as a stop.
    void SetInterval(int interval);
    TNotifyEvent OnTimer;

private:
    void Update();
    bool FEnabled = true;
};

} // namespace vorn

#include "LookupComboBox.h"

#include "DataSetModel.h"

#include <QBoxLayout>
#include <QCompleter>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {
namespace {

bool SameKey(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return false;
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

// A completer with no model, lent to every lookup's edit while it is given
// to its combo box; it goes with the application.
QCompleter *InertCompleter()
{
    static QPointer<QCompleter> completer;
    if (!completer)
        completer = new QCompleter(QCoreApplication::instance());
    return completer;
}

} // namespace

// The drop-down's lines: each record's list line in one column, or its
// list fields in columns under a header; in the order the properties give.
class TListColumns final : public TModelColumns {
public:
    explicit TListColumns(const TcxLookupComboBox *combo) : FCombo(combo) {}
    int Count(const TdxMemData *) const override
    {
        const TcxLookupComboBoxProperties *properties = FCombo->Properties();
        return properties->ListHeader() ? std::max(properties->ItemCount(), 1) : 1;
    }
    TField *Field(const TdxMemData &, int) const override { return nullptr; }
    QVariant Header(const TdxMemData *, int column, int role) const override
    {
        const TField *field = FCombo->Properties()->ItemField(column);
        return role == Qt::DisplayRole && field ? QVariant(field->DisplayLabel()) : QVariant();
    }
    QVariant Data(const TdxMemData &, int row, int column, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const TcxLookupComboBoxProperties *properties = FCombo->Properties();
        const int record = properties->RecordOfLine(row);
        return properties->ListHeader() ? properties->DisplayText(record, column)
                                        : properties->ListText(record);
    }

private:
    const TcxLookupComboBox *FCombo;
};

class TListModel : public TDataSetModel {
public:
    explicit TListModel(TcxLookupComboBox *combo) : TDataSetModel(nullptr, combo), FColumns(combo)
    {
        SetColumns(&FColumns);
    }

private:
    TListColumns FColumns;
};

void TcxLookupComboBoxProperties::SetListSource(TDataSource *source)
{
    QObject::disconnect(FSourceConnection);
    FListSource = source;
    if (source)
        FSourceConnection = connect(source, &TDataSource::DataSetChanged, this, [this] { LoadRecords(); });
    LoadRecords();
}

void TcxLookupComboBoxProperties::SetKeyFieldNames(const QString &names)
{
    FKeyFieldNames = names;
    LoadRecords();
}

void TcxLookupComboBoxProperties::SetListFieldNames(const QString &names)
{
    FListFieldNames = names;
    LoadRecords();
}

QStringList TcxLookupComboBoxProperties::ListFields() const
{
    QStringList names = FListFieldNames.split(';', Qt::SkipEmptyParts);
    for (QString &name : names)
        name = name.trimmed();
    return names;
}

void TcxLookupComboBoxProperties::LoadRecords()
{
    // Fields, texts and order are all to be found again.
    FResolvedGeneration = 0;
    FTextsGeneration = 0;
    FOrderValid = false;
    emit RecordsLoaded();
    emit Changed();
}

void TcxLookupComboBoxProperties::Resolve() const
{
    // The list data set frees its fields when a reply brings a new field
    // list, and its views may ask for texts before they are told (a refill
    // while its controls are off): the fields are found again whenever its
    // field list is not the one they were found in.
    const TdxMemData *dataSet = ListDataSet();
    const quint64 generation = dataSet ? dataSet->FieldsGeneration() : 0;
    if (FResolvedGeneration == generation && generation != 0)
        return;
    FResolvedGeneration = generation;
    FItemFields.clear();
    FKeyField = dataSet ? dataSet->FindField(FKeyFieldNames) : nullptr;
    if (!dataSet)
        return;
    for (const QString &name : ListFields())
        if (const TField *field = dataSet->FindField(name))
            FItemFields.push_back(field);
}

const TField *TcxLookupComboBoxProperties::KeyField() const
{
    Resolve();
    const TdxMemData *dataSet = ListDataSet();
    return dataSet && dataSet->Active() ? FKeyField : nullptr;
}

int TcxLookupComboBoxProperties::ItemCount() const
{
    Resolve();
    return int(FItemFields.size());
}

int TcxLookupComboBoxProperties::RecordCount() const
{
    return KeyField() ? ListDataSet()->RecordCount() : 0;
}

QVariant TcxLookupComboBoxProperties::RecordKey(int record) const
{
    const TField *key = KeyField();
    return key && record >= 0 && record < RecordCount() ? ListDataSet()->RowValue(record, *key) : QVariant();
}

QString TcxLookupComboBoxProperties::DisplayText(int record, int item) const
{
    if (!KeyField() || record < 0 || record >= RecordCount() || item < 0 || item >= ItemCount())
        return {};
    return ListDataSet()->RowText(record, *FItemFields[size_t(item)]);
}

QString TcxLookupComboBoxProperties::ListText(int record) const
{
    QStringList texts;
    for (int item = 0; item < ItemCount(); ++item)
        texts << DisplayText(record, item);
    return texts.join(' ');
}

int TcxLookupComboBoxProperties::GetRecordIndexByKey1(const QVariant &key) const
{
    const TField *field = KeyField();
    return field ? ListDataSet()->FindRowByKey(*field, key) : -1;
}

QString TcxLookupComboBoxProperties::GetDisplayLookupText(const QVariant &key) const
{
    const int record = GetRecordIndexByKey1(key);
    return record < 0 ? QString() : DisplayText(record, 0);
}

QString TcxLookupComboBoxProperties::LookupText(const QVariant &key) const
{
    // Keys are numbers read from a grid's cells a screen at a time: taken
    // as they are held, not through QVariant's conversion.
    double number;
    switch (key.metaType().id()) {
    case QMetaType::Double:
        number = *static_cast<const double *>(key.constData());
        break;
    case QMetaType::Int:
        number = *static_cast<const int *>(key.constData());
        break;
    case QMetaType::LongLong:
        number = double(*static_cast<const qlonglong *>(key.constData()));
        break;
    case QMetaType::QString:
        number = std::numeric_limits<double>::quiet_NaN();
        break;
    default:
        number = key.toDouble();
        break;
    }
    // A null key has no text; a null number holds 0, so only then is the
    // key asked whether it is null.
    if ((number == 0 || std::isnan(number)) && key.isNull())
        return {};
    const TdxMemData *dataSet = ListDataSet();
    if (!dataSet || dataSet->FieldsGeneration() != FTextsGeneration
        || dataSet->ChangeCount() != FTextsChangeCount) {
        FTextByNumber.clear();
        FTextByText.clear();
        FRecent.clear();
        FTextsGeneration = dataSet ? dataSet->FieldsGeneration() : 0;
        FTextsChangeCount = dataSet ? dataSet->ChangeCount() : 0;
    }
    if (std::fabs(number) < 9e15 && std::trunc(number) == number) {
        const auto whole = static_cast<qint64>(number);
        if (FRecent.empty())
            FRecent.resize(1 << RecentBits);
        const auto slot = std::size_t(std::uint64_t(whole) * 0x9E3779B97F4A7C15ULL >> (64 - RecentBits));
        TRecentText &first = FRecent[slot], &second = FRecent[(slot + 1) % FRecent.size()];
        if (first.Used && first.Key == whole)
            return first.Text;
        if (second.Used && second.Key == whole)
            return second.Text;
        TRecentText &recent = !first.Used || second.Used ? first : second;
        const auto it = FTextByNumber.constFind(whole);
        recent.Text =
            it != FTextByNumber.cend() ? it.value() : *FTextByNumber.insert(whole, GetDisplayLookupText(key));
        recent.Key = whole;
        recent.Used = true;
        return recent.Text;
    }
    const QString text = key.toString();
    if (const auto it = FTextByText.constFind(text); it != FTextByText.cend())
        return it.value();
    return *FTextByText.insert(text, GetDisplayLookupText(key));
}

QString TcxLookupComboBoxPropertiesEx::GetDisplayLookupText(const QVariant &key) const
{
    const int record = GetRecordIndexByKey1(key);
    if (record < 0)
        return {};
    // The fields' texts with a blank between them and none after: the text
    // goes into the record beside the key (REGION beside REGION_ID), and
    // must be the book's own text, or the saved rows group and filter
    // apart from the book's.
    QStringList texts;
    for (int item = 0; item < ItemCount(); ++item) {
        const QString value = DisplayText(record, item);
        if (!value.isNull())
            texts << value;
    }
    return texts.join(u' ');
}

TcxLookupComboBox::TcxLookupComboBox(TComponent *owner)
    : TcxCustomEdit(this, owner, new TcxLookupComboBoxProperties)
{
    Setup();
}

TcxLookupComboBox::TcxLookupComboBox(TComponent *owner, TcxLookupComboBoxProperties *properties)
    : TcxCustomEdit(this, owner, properties)
{
    Setup();
}

void TcxLookupComboBox::Setup()
{
    // The drop-down reads the list data set's rows where they are.
    FList = new TListModel(this);
    setModel(FList);
    // The control's colour (Color, the read-only grey) is that of the edit
    // part the person looks at, as for the other editors: a combo box's own
    // role is a button's, whose grey would make an editable lookup look
    // disabled.
    setBackgroundRole(QPalette::Base);
    // An edit that shows the lookup text, which need not be a list item.
    // Given its edit rather than made editable: QComboBox::setEditable would
    // build the drop-down at once, and a search window holds dozens of
    // lookups whose lists are seldom opened.
    auto *edit = new QLineEdit(this);
    edit->setPalette(palette());
    // The edit is read-only and completes nothing, but a combo box makes a
    // completer (with a model of its own over the list) for an edit that
    // has none: the edit lends one inert completer for that moment.
    edit->setCompleter(InertCompleter());
    setLineEdit(edit);
    edit->setCompleter(nullptr);
    edit->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
    WatchWidget(edit);
    edit->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!FFilling)
            SetEditValue(Properties()->RecordKey(Properties()->RecordOfLine(index)));
    });
    // A combo box whose rows are reset or refilled makes its first line
    // current and shows its text (the books read again under an open form):
    // the edit value is the key, and the edit shows its record again,
    // renamed or not. Connected after the combo box's own handlers, so it
    // has the last word.
    const auto showAgain = [this] {
        if (!FFilling)
            ShowText();
    };
    connect(FList, &QAbstractItemModel::modelReset, this, showAgain);
    connect(FList, &QAbstractItemModel::rowsInserted, this, showAgain);
    connect(FList, &QAbstractItemModel::rowsRemoved, this, showAgain);
    connect(FList, &QAbstractItemModel::layoutChanged, this, showAgain);
    connect(FList, &QAbstractItemModel::dataChanged, this, showAgain);
    connect(Properties(), &TcxLookupComboBoxProperties::RecordsLoaded, this, [this] {
        FFilling = true;
        FList->SetDataSet(Properties()->ListDataSet());
        ApplyListColumns();
        FFilling = false;
        ShowText();
    });
}

void TcxLookupComboBox::SetEditValue(const QVariant &value)
{
    const bool changed = !(value.isNull() && FEditValue.isNull()) && !SameKey(value, FEditValue);
    FEditValue = value;
    ShowText();
    if (changed)
        ValueChanged();
}

void TcxLookupComboBox::showPopup()
{
    if (Properties()->ReadOnly())
        return;
    if (auto *list = qobject_cast<QListView *>(view()))
        list->setUniformItemSizes(true);
    // The popup is a window of its own and would take the desktop's font,
    // not the one of the form the lookup sits on.
    view()->setFont(font());
    setMaxVisibleItems(Properties()->DropDownRows());
    // The popup is at least as wide as its view's minimum.
    view()->setMinimumWidth(std::max(
        Properties()->DropDownWidth(),
        Properties()->DropDownAutoSize()
            ? ListContentWidth() + view()->verticalScrollBar()->sizeHint().width() + 2 * view()->frameWidth()
            : 0));
    QWidget *popup = view()->window();
    // A corner to drag, under the list; the popup lays it out with the list.
    if (Properties()->DropDownSizeable() && !FSizeGrip && popup != window())
        if (auto *layout = qobject_cast<QBoxLayout *>(popup->layout())) {
            FSizeGrip = new QSizeGrip(popup);
            layout->addWidget(FSizeGrip, 0, Qt::AlignRight | Qt::AlignBottom);
        }
    if (FSizeGrip)
        FSizeGrip->setVisible(Properties()->DropDownSizeable());
    // The lines take the height the popup is given; the corner's cell would
    // otherwise share it and leave the lines cut above a blank band.
    if (auto *layout = qobject_cast<QBoxLayout *>(popup->layout()); layout && popup != window())
        layout->setStretchFactor(view(), 1);
    QComboBox::showPopup();
    FitPopupHeight();
}

void TcxLookupComboBox::FitPopupHeight()
{
    QWidget *popup = view()->window();
    const int lines = std::min(count(), Properties()->DropDownRows());
    if (popup == window() || lines <= 0)
        return;
    // The height the view gives its lines: a list of uniform lines takes
    // that of its last line, which may hold letters of a taller face than
    // the first one's (Kazakh letters the form's face lacks).
    int line = 0;
    if (const QAbstractItemModel *lines = view()->model();
        lines && lines->rowCount(view()->rootIndex()) > 0) {
        view()->doItemsLayout();
        line = view()->visualRect(lines->index(0, modelColumn(), view()->rootIndex())).height();
    }
    if (line <= 0)
        line = view()->sizeHintForRow(0);
    if (line <= 0)
        line = QFontMetrics(view()->font()).height() + 4;
    int wanted = lines * line + 2 * view()->frameWidth();
    if (auto *tree = qobject_cast<QTreeView *>(view()); tree && !tree->isHeaderHidden())
        wanted += tree->header()->sizeHint().height();
    if (view()->horizontalScrollBar()->isVisible())
        wanted += view()->horizontalScrollBar()->height();
    // The popup's own margins and the size grip under the list.
    wanted += popup->height() - view()->height();
    const int around = wanted - lines * line;
    QRect geometry = popup->geometry();
    const QRect edit(mapToGlobal(QPoint(0, 0)), size());
    if (popup->height() < wanted) {
        geometry.setHeight(wanted);
        geometry.moveTop(edit.bottom() + 1);
    }
    bool above = geometry.bottom() < edit.top();
    if (const QScreen *shown = screen()) {
        const QRect area = shown->availableGeometry();
        if (geometry.bottom() > area.bottom() && edit.top() - area.top() > area.bottom() - edit.bottom()) {
            geometry.moveBottom(edit.top() - 1);
            above = true;
        }
        if (geometry.top() < area.top())
            geometry.setTop(area.top());
        if (geometry.bottom() > area.bottom())
            geometry.setBottom(area.bottom());
    }
    // A list the screen cuts short shows whole lines, none cut at its foot.
    if (const int whole = (geometry.height() - around) / line; whole > 0 && whole < lines) {
        const int height = around + whole * line;
        if (above)
            geometry.setTop(geometry.bottom() - height + 1);
        else
            geometry.setHeight(height);
    }
    if (geometry != popup->geometry())
        popup->setGeometry(geometry);
}

bool TcxLookupComboBox::DroppedDown() const
{
    QWidget *popup = view()->window();
    return popup != window() && popup->isVisible();
}

void TcxLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    if (Properties()->ClearKey() != 0 && event->key() == Properties()->ClearKey()
        && event->modifiers() == Qt::NoModifier) {
        if (!Properties()->ReadOnly())
            SetEditValue(QVariant());
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F4:
        if (Properties()->ReadOnly()) {
            event->ignore();
            return;
        }
        break;
    default:
        break;
    }
    QComboBox::keyPressEvent(event);
}

void TcxLookupComboBox::wheelEvent(QWheelEvent *event)
{
    if (Properties()->ReadOnly()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TcxLookupComboBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // The edit part paints with a palette of its own: it takes the colour
    // given to the control.
    const QColor color = palette().color(QPalette::Base);
    if (QLineEdit *edit = lineEdit(); edit && edit->palette().color(QPalette::Base) != color) {
        QPalette shown = edit->palette();
        shown.setColor(QPalette::Base, color);
        edit->setPalette(shown);
    }
}

bool TcxLookupComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && isEnabled()
        && !Properties()->ReadOnly()) {
        setFocus(Qt::MouseFocusReason);
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void TcxLookupComboBox::ApplyProperties()
{
    ShowText();
    // The arrow comes and goes with the read-only switch.
    update();
}

void TcxLookupComboBox::paintEvent(QPaintEvent *event)
{
    if (!Properties()->ReadOnly()) {
        QComboBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
}

void TcxLookupComboBox::ShowText()
{
    FFilling = true;
    const int line = Properties()->LineOfRecord(Properties()->GetRecordIndexByKey1(FEditValue));
    setCurrentIndex(line < count() ? line : -1);
    setEditText(Properties()->LookupText(FEditValue));
    FFilling = false;
}

} // namespace vorn

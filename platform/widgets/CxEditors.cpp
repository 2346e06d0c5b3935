#include "CxEditors.h"

#include "DataSource.h"
#include "DisplayFormat.h"
#include "EditValues.h"
#include "Field.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "UiPort.h"
#include "WallClock.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

namespace vorn {
namespace {

// Draws no text cursor, for editors whose properties hide it.
class TNoCaretStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *NoCaretStyle()
{
    static QPointer<TNoCaretStyle> style;
    if (!style) {
        style = new TNoCaretStyle;
        style->setParent(qApp);
    }
    return style;
}

QString WithCharCase(const QString &text, int charCase)
{
    switch (charCase) {
    case ecUpperCase:
        return text.toUpper();
    case ecLowerCase:
        return text.toLower();
    default:
        return text;
    }
}

Qt::Alignment HorizontalAlignment(int alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

QIcon DrawButtonIcon(int kind, const QString &caption, const QColor &color)
{
    return DrawnIcon(QSize(16, 16), [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        if (kind == bkText) {
            painter.setPen(color);
            painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, caption);
        } else if (kind == bkDown) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            const QPointF arrow[] = {{4, 6}, {12, 6}, {8, 11}};
            painter.drawPolygon(arrow, 3);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            for (const qreal x : {4.0, 8.0, 12.0})
                painter.drawEllipse(QPointF(x, 11), 1.3, 1.3);
        }
    });
}

QIcon ButtonIcon(int kind, const QString &caption, const QPixmap &glyph, const QColor &color)
{
    if (kind == bkGlyph && !glyph.isNull())
        return ScreenIcon(glyph);
    // Every date edit and link edit of a window shows one of a few buttons:
    // each is drawn once and shared.
    // Kept to the end of the process: no pixmap outlives the application
    // object in a static's destructor.
    using TKey = std::tuple<int, QString, QRgb>;
    static auto *icons = new std::map<TKey, QIcon>;
    TKey key{kind, kind == bkText ? caption : QString(), color.rgba()};
    auto found = icons->find(key);
    if (found == icons->end())
        found = icons->emplace(std::move(key), DrawButtonIcon(kind, caption, color)).first;
    return found->second;
}

} // namespace

// ---- properties ----

namespace {

// Sets a property and tells the editor only when it changed: a window sets
// its editors' properties one by one, each change applied to the widget.
template <class TProperties, class T, class TValue>
void ChangeProperty(TProperties &properties, T &field, const TValue &value)
{
    if (field == value)
        return;
    field = value;
    emit properties.Changed();
}

} // namespace

void TcxCustomEditProperties::SetReadOnly(bool readOnly)
{
    ChangeProperty(*this, FReadOnly, readOnly);
}

TNotifyEvent *TcxCustomEditProperties::NotifyEvent(QStringView name)
{
    if (name.compare(QLatin1String("OnChange"), Qt::CaseInsensitive) == 0)
        return &OnChange;
    if (name.compare(QLatin1String("OnEditValueChanged"), Qt::CaseInsensitive) == 0)
        return &OnEditValueChanged;
    return nullptr;
}

TcxEditButtonClickEvent *TcxCustomEditProperties::ButtonClickEvent(QStringView)
{
    return nullptr;
}

TcxEditButtonClickEvent *TcxButtonEditProperties::ButtonClickEvent(QStringView name)
{
    return name.compare(QLatin1String("OnButtonClick"), Qt::CaseInsensitive) == 0 ? &OnButtonClick : nullptr;
}

void TcxTextEditProperties::SetCharCase(int charCase)
{
    ChangeProperty(*this, FCharCase, charCase);
}

void TcxTextEditProperties::SetEchoMode(int mode)
{
    ChangeProperty(*this, FEchoMode, mode);
}

void TcxTextEditProperties::SetMaxLength(int length)
{
    ChangeProperty(*this, FMaxLength, std::max(length, 0));
}

void TcxTextEditProperties::SetHideCursor(bool hide)
{
    ChangeProperty(*this, FHideCursor, hide);
}

void TcxTextEditProperties::SetAlignment(int alignment)
{
    ChangeProperty(*this, FAlignment, alignment);
}

void TcxMemoProperties::SetScrollBars(int scrollBars)
{
    ChangeProperty(*this, FScrollBars, scrollBars);
}

void TcxEditButton::SetKind(int kind)
{
    ChangeProperty(*this, FKind, kind);
}

void TcxEditButton::SetCaption(const QString &caption)
{
    ChangeProperty(*this, FCaption, caption);
}

void TcxEditButton::SetHint(const QString &hint)
{
    ChangeProperty(*this, FHint, hint);
}

void TcxEditButton::SetVisible(bool visible)
{
    ChangeProperty(*this, FVisible, visible);
}

void TcxEditButton::SetGlyph(const QPixmap &glyph)
{
    FGlyph = glyph;
    emit Changed();
}

TcxButtonEditProperties::TcxButtonEditProperties(QObject *parent) : TcxTextEditProperties(parent)
{
    AddButton();
}

TcxEditButton *TcxButtonEditProperties::AddButton()
{
    auto *button = new TcxEditButton(this);
    connect(button, &TcxEditButton::Changed, this, &TcxCustomEditProperties::Changed);
    FButtons.push_back(button);
    emit Changed();
    return button;
}

void TcxButtonEditProperties::ClearButtons()
{
    for (TcxEditButton *button : FButtons)
        delete button;
    FButtons.clear();
    emit Changed();
}

void TcxSpinEditProperties::SetMinValue(int value)
{
    ChangeProperty(*this, FMinValue, value);
}

void TcxSpinEditProperties::SetMaxValue(int value)
{
    ChangeProperty(*this, FMaxValue, value);
}

void TcxSpinEditProperties::SetIncrement(int increment)
{
    ChangeProperty(*this, FIncrement, increment);
}

void TcxSpinEditProperties::SetDisplayFormat(const QString &format)
{
    ChangeProperty(*this, FDisplayFormat, format);
}

TcxCurrencyEditProperties::TcxCurrencyEditProperties(QObject *parent) : TcxTextEditProperties(parent)
{
    SetAlignment(taRightJustify);
}

void TcxCurrencyEditProperties::SetDisplayFormat(const QString &format)
{
    ChangeProperty(*this, FDisplayFormat, format);
}

void TcxCurrencyEditProperties::SetDecimalPlaces(int places)
{
    ChangeProperty(*this, FDecimalPlaces, std::clamp(places, 0, 15));
}

void TcxComboBoxProperties::SetItems(const QStringList &items)
{
    ChangeProperty(*this, FItems, items);
}

void TcxImageProperties::SetStretch(bool stretch)
{
    ChangeProperty(*this, FStretch, stretch);
}

// ---- data binding ----

TcxEditDataBinding::TcxEditDataBinding(TcxCustomEdit *edit, QObject *parent) : QObject(parent), FEdit(edit) {}

void TcxEditDataBinding::SetDataSource(TDataSource *source)
{
    if (source == FDataSource)
        return;
    disconnect(FSourceConnection);
    FDataSource = source;
    if (source)
        FSourceConnection = connect(source, &TDataSource::DataSetChanged, this, [this] { LinkDataSet(); });
    LinkDataSet();
}

void TcxEditDataBinding::SetDataField(const QString &field)
{
    FDataField = field;
    UpdateDisplayValue();
}

bool TcxEditDataBinding::IsBound() const
{
    return FDataSource && !FDataField.isEmpty();
}

TField *TcxEditDataBinding::Field() const
{
    return FDataSet && !FDataField.isEmpty() ? FDataSet->FindField(FDataField) : nullptr;
}

void TcxEditDataBinding::LinkDataSet()
{
    disconnect(FDataConnection);
    FDataSet = FDataSource ? FDataSource->DataSet() : nullptr;
    if (FDataSet)
        FDataConnection = connect(FDataSet, &TdxMemData::DataEvent, this, [this](TDataEvent event, int info) {
            switch (event) {
            case deFieldChange:
                if (const TField *field = Field(); field && field->Index() == info)
                    UpdateDisplayValue();
                break;
            case deRecordChange:
                if (info == FDataSet->CurrentRow())
                    UpdateDisplayValue();
                break;
            case deUpdateState:
                // A state change alone leaves every shown value as it is: a
                // cancel that restores values sends a record notice of its own.
                break;
            default:
                UpdateDisplayValue();
                break;
            }
        });
    UpdateDisplayValue();
}

void TcxEditDataBinding::UpdateDisplayValue()
{
    // The editor's own write is shown once it is complete.
    if (!IsBound() || FWriting)
        return;
    const TField *field = Field();
    FEdit->ShowFieldValue(field && FDataSet->Active() ? FEdit->FieldToEditValue(*field) : QVariant());
}

void TcxEditDataBinding::UpdateDataValue(const QVariant &value)
{
    TField *field = Field();
    if (!field)
        DatabaseError(QStringLiteral("Поле '%1' не найдено").arg(FDataField));
    {
        QScopedValueRollback writing(FWriting, true);
        if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
            FDataSet->Edit();
        FEdit->EditValueToField(*field, value);
    }
    UpdateDisplayValue();
}

// ---- editors ----

TcxCustomEdit::TcxCustomEdit(QWidget *widget, TComponent *owner, TcxCustomEditProperties *properties)
    : TControl(widget, owner), FProperties(properties), FDataBinding(new TcxEditDataBinding(this, widget))
{
    properties->setParent(widget);
    QObject::connect(properties, &TcxCustomEditProperties::Changed, widget, [this] {
        ApplyReadOnlyColor();
        ApplyProperties();
    });
}

void TcxCustomEdit::ValueChanged()
{
    if (FShowingField)
        return;
    DoPropertiesChange();
    if (TakeValue(EditValue()))
        DoEditValueChanged();
}

bool TcxCustomEdit::TakeValue(const QVariant &value)
{
    if (!FDataBinding->IsBound())
        return true;
    try {
        FDataBinding->UpdateDataValue(value);
        return true;
    } catch (const EAbort &) {
        // A handler refused the edit and has said why, or wants silence.
    } catch (const EDatabaseError &error) {
        RefuseValue(error.Message());
    } catch (const EConvertError &error) {
        RefuseValue(error.Message());
    } catch (const std::exception &error) {
        RefuseValue(QString::fromUtf8(error.what()));
    }
    return false;
}

void TcxCustomEdit::DoPropertiesChange()
{
    // A copy: the handler may well replace itself.
    if (TNotifyEvent handler = FProperties->OnChange)
        handler(this);
}

void TcxCustomEdit::DoEditValueChanged()
{
    if (TNotifyEvent handler = FProperties->OnEditValueChanged)
        handler(this);
}

void TcxCustomEdit::RefuseValue(const QString &why)
{
    UiPort().MessageBox(why, QString::fromUtf8("Неверное значение"), MB_OK | MB_ICONERROR);
}

QVariant TcxCustomEdit::FieldToEditValue(const TField &field) const
{
    return field.Value();
}

void TcxCustomEdit::EditValueToField(TField &field, const QVariant &value) const
{
    field.SetValue(value);
}

TEditingEvent *TcxCustomEdit::EditingEvent(QStringView name)
{
    return name.compare(QLatin1String("OnEditing"), Qt::CaseInsensitive) == 0 ? &OnEditing : nullptr;
}

bool TcxCustomEdit::DoEditing()
{
    bool allow = true;
    if (TcxEditEditingEvent handler = OnEditing)
        handler(this, allow);
    return allow;
}

bool TcxCustomEdit::StartsEditing(const QKeyEvent *event) const
{
    return !FProperties->ReadOnly() && !EditModified() && ChangesText(event);
}

bool TcxCustomEdit::ChangesText(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.front().isPrint();
}

void TcxCustomEdit::DoExit()
{
    if (!PostEditValue()) {
        // Left by a click with a text that stands for no value: the focus
        // comes back once the leaving is done, so that what is typed next
        // mends it rather than going elsewhere.
        QPointer<QWidget> widget = Widget();
        QMetaObject::invokeMethod(
            widget,
            [this, widget] {
                // The editor goes with its widget; mended or reset meanwhile,
                // it lets the focus go.
                if (!widget || !TypedTextRefused() || !widget->isVisible() || !widget->isEnabled())
                    return;
                widget->setFocus(Qt::OtherFocusReason);
                // Back with the focus it had (no new focus in), the text
                // it refused is selected all the same: typing replaces it.
                if (auto *line = qobject_cast<QLineEdit *>(widget.data()))
                    line->selectAll();
            },
            Qt::QueuedConnection);
    }
    TControl::DoExit();
}

void TcxCustomEdit::ShowFieldValue(const QVariant &value)
{
    QScopedValueRollback showing(FShowingField, true);
    SetEditValue(value);
}

void TcxCustomEdit::ApplyReadOnlyColor()
{
    const bool readOnly = FProperties->ReadOnly();
    if (!UsesReadOnlyColor() || readOnly == FShownReadOnly)
        return;
    FShownReadOnly = readOnly;
    SetColor(readOnly ? clReadOnlyEdit : clEditableEdit);
}

void TcxCustomEdit::SetReadOnlyColor(bool readOnly, const QColor &color)
{
    // The read-only colour counts as shown already: the given one replaces it.
    if (UsesReadOnlyColor())
        FShownReadOnly = readOnly;
    FProperties->SetReadOnly(readOnly);
    SetColor(color);
}

void TcxCustomTextEdit::SetText(const QString &text)
{
    SetEditValue(TextToValue(text));
}

void TcxCustomTextEdit::SetEditValue(const QVariant &value)
{
    if (ShowingField()) {
        FValue = value;
        FModified = false;
        ShowValue();
        return;
    }
    if (SameEditValue(value, FValue)) {
        // Setting the value the editor holds changes nothing, but puts back
        // the text of that value over a typed one.
        if (FModified)
            Reset();
        return;
    }
    SetEditText(ValueToText(value, Editing()));
    DoPropertiesChange();
    Take(value);
}

bool TcxCustomTextEdit::PostEditValue()
{
    if (!FModified) {
        ShowValue();
        return true;
    }
    QVariant value;
    try {
        value = TextToValue(EditText());
    } catch (const EConvertError &error) {
        FRefused = true;
        RefuseValue(error.Message());
        return false;
    }
    if (SameEditValue(value, FValue)) {
        FModified = false;
        ShowValue();
        return true;
    }
    FRefused = !Take(value);
    return !FRefused;
}

bool TcxCustomTextEdit::Take(const QVariant &value)
{
    const QVariant before = FValue;
    FValue = value;
    FModified = false;
    if (!TakeValue(value)) {
        // The text stays as typed; the value is the one held before.
        FValue = before;
        FModified = true;
        return false;
    }
    ShowValue();
    DoEditValueChanged();
    return true;
}

void TcxCustomTextEdit::Reset()
{
    if (!FModified)
        return;
    FModified = false;
    ShowValue();
    DoPropertiesChange();
}

QString TcxCustomTextEdit::ValueToText(const QVariant &value, bool) const
{
    return value.isNull() ? QString() : value.toString();
}

QString TcxCustomTextEdit::ControlRefusal(const QString &before, const QString &after) const
{
    QStringList controls = ControlCharacters(after);
    const QStringList already = ControlCharacters(before);
    controls.removeIf([&already](const QString &name) { return already.contains(name); });
    if (controls.isEmpty())
        return {};
    return ControlCharactersMessage(static_cast<const TcxTextEditProperties *>(Properties())->FieldCaption(),
                                    controls);
}

QString TcxCustomTextEdit::InputRefusal(const QString &before, const QString &after) const
{
    if (const QString why = ControlRefusal(before, after); !why.isEmpty())
        return why;
    const auto *properties = static_cast<const TcxTextEditProperties *>(Properties());
    if (properties->AnsiText()) {
        QStringList unkept = UnkeptCharacters(after);
        const QStringList already = UnkeptCharacters(before);
        unkept.removeIf([&already](const QString &name) { return already.contains(name); });
        if (!unkept.isEmpty())
            return UnkeptCharactersMessage(properties->FieldCaption(), unkept);
    }
    const int maxLength = properties->MaxLength();
    if (maxLength > 0 && after.size() > maxLength && after.size() > before.size())
        return TextTooLongMessage(properties->FieldCaption(), after.size(), maxLength);
    return {};
}

namespace {

// The text a key types or a paste puts in; empty for any other key.
QString InsertedBy(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste))
        return QGuiApplication::clipboard()->text();
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const QString text = event->text();
    return !text.isEmpty() && text.front().isPrint() ? text : QString();
}

} // namespace

void TcxCustomTextEdit::RefuseInput(const QString &why)
{
    UiPort().MessageBox(why, GetLangText(QStringLiteral("limitation")), MB_OK | MB_ICONERROR);
}

void TcxCustomTextEdit::TextTyped()
{
    FModified = true;
    FRefused = false;
    DoPropertiesChange();
}

bool TcxCustomTextEdit::Editing() const
{
    return Widget()->hasFocus();
}

void TcxCustomTextEdit::ShowValue()
{
    if (!FModified)
        SetEditText(ValueToText(FValue, Editing()));
}

void TcxCustomTextEdit::DoEnter()
{
    ShowValue();
    TcxCustomEdit::DoEnter();
}

QVariant TcxCustomTextEdit::FieldToEditValue(const TField &field) const
{
    return field.Text();
}

void TcxCustomTextEdit::EditValueToField(TField &field, const QVariant &value) const
{
    field.SetText(value.toString());
}

namespace {

// A refused text is selected whenever the focus comes back to its editor
// (the window active again after the box that said why), so that the keys
// typed next replace it rather than being added to it.
class TRefusedTextSelector : public QObject {
public:
    explicit TRefusedTextSelector(TcxCustomLineEdit *edit) : QObject(edit), FEdit(edit) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FEdit && event->type() == QEvent::FocusIn && FEdit->TypedTextRefused())
            FEdit->selectAll();
        return false;
    }

private:
    TcxCustomLineEdit *FEdit; // not owned: its child
};

} // namespace

TcxCustomLineEdit::TcxCustomLineEdit(TComponent *owner, TcxTextEditProperties *properties)
    : TcxCustomTextEdit(this, owner, properties)
{
    installEventFilter(new TRefusedTextSelector(this));
    // The colour of an editor is that of its text area.
    setBackgroundRole(QPalette::Base);
    // A person's edit is told as an edit before it is told as a change: the
    // text last told as changed is the one before the edit. The text is read
    // from the editor, as an edit mended meanwhile is told with its old text.
    connect(this, &QLineEdit::textChanged, this, [this] { FTextBefore = std::exchange(FTextNow, text()); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { Edited(text); });
}

void TcxCustomLineEdit::Edited(const QString &text)
{
    const QString before = FTextNow;
    // A line edit shows a pasted line break or tab as a blank: the blank is
    // what it keeps, so that what is sent is what was seen.
    const QString fixed = WithCharCase(OneLineText(text), Properties()->CharCase());
    // The cursor stays after what was typed or pasted, in the text as kept.
    const int tail = int(text.size()) - cursorPosition();
    // A control character is told before it would become a blank.
    QString why = ControlRefusal(before, text);
    if (why.isEmpty())
        why = TakenTextRefusal(before, fixed);
    if (why.isEmpty())
        why = InputRefusal(before, fixed);
    if (!why.isEmpty()) {
        setText(before);
        setCursorPosition(std::max(0, int(before.size()) - tail));
        RefuseInput(why);
        return;
    }
    if (fixed != text) {
        // The head's line breaks count as the blanks they became; the dot
        // keeps a break at its end from being dropped as a last one.
        const int head = int(OneLineText(text.left(cursorPosition()) + u'.').size()) - 1;
        setText(fixed);
        setCursorPosition(std::min(head, int(fixed.size())));
    }
    TextTyped();
}

void TcxCustomLineEdit::SetTakenText(const QRegularExpression *pattern, const QString &takes)
{
    FTaken = pattern;
    FTakes = takes;
}

QString TcxCustomLineEdit::TakenTextRefusal(const QString &before, const QString &text) const
{
    if (!FTaken || FTaken->match(text).hasMatch())
        return {};
    // The characters that cannot stand anywhere; none when those typed
    // only stand where they cannot (a sign after a digit).
    QStringList characters;
    bool added = false;
    for (const QChar c : text) {
        const QString named = QStringLiteral("«%1»").arg(c);
        if (FTaken->match(QString(c)).hasMatch() || characters.contains(named))
            continue;
        characters << named;
        added = added || !before.contains(c);
    }
    // A text shown otherwise than typed (through a display format) may
    // still be shortened or mended.
    if (!added && !FTaken->match(before).hasMatch())
        return {};
    return CharactersNotTakenMessage(Properties()->FieldCaption(), FTakes, characters);
}

void TcxCustomLineEdit::SetEditText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    // A value set from outside shows its beginning, as an edit box does,
    // not its end: a caption wider than its box is read from its start.
    // The person typing keeps her cursor where it is.
    if (!hasFocus())
        setCursorPosition(0);
}

void TcxCustomLineEdit::ApplyProperties()
{
    TcxTextEditProperties *properties = Properties();
    setReadOnly(properties->ReadOnly());
    // The field's length is kept by the editor itself, which tells the
    // person of a text too long; the line edit's own limit would cut a
    // paste without a word.
    setEchoMode(properties->EchoMode() == eemPassword ? QLineEdit::Password : QLineEdit::Normal);
    setAlignment(HorizontalAlignment(properties->Alignment()) | Qt::AlignVCenter);
    QStyle *wanted = properties->HideCursor() ? NoCaretStyle() : QApplication::style();
    if (style() != wanted)
        setStyle(properties->HideCursor() ? wanted : nullptr);
}

void TcxCustomLineEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A refused value keeps the key from the window's default button.
        if (!PostEditValue()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (EditModified()) {
            Reset();
            event->accept();
            return;
        }
        break;
    default:
        // What a key or a paste would put in that the field cannot keep is
        // refused before the edit starts: the form hears of no edit that
        // never was, and asks nothing about it on closing.
        if (const QString inserted = isReadOnly() ? QString() : InsertedBy(event); !inserted.isEmpty()) {
            QString after = text();
            after.replace(hasSelectedText() ? selectionStart() : cursorPosition(), selectedText().size(),
                          inserted);
            const QString fixed = WithCharCase(OneLineText(after), Properties()->CharCase());
            QString why = ControlRefusal(text(), after);
            if (why.isEmpty())
                why = TakenTextRefusal(text(), fixed);
            if (why.isEmpty())
                why = InputRefusal(text(), fixed);
            if (!why.isEmpty()) {
                event->accept();
                RefuseInput(why);
                return;
            }
        }
        if (StartsEditing(event) && !DoEditing()) {
            event->accept();
            return;
        }
        break;
    }
    QLineEdit::keyPressEvent(event);
}

bool TcxCustomLineEdit::focusNextPrevChild(bool next)
{
    if (EditModified() && !PostEditValue()) {
        selectAll();
        return true;
    }
    return QLineEdit::focusNextPrevChild(next);
}

QAction *TcxCustomLineEdit::AddButtonAction(int kind, const QString &caption, const QPixmap &glyph)
{
    QAction *action =
        addAction(ButtonIcon(kind, caption, glyph, palette().color(QPalette::ButtonText)), TrailingPosition);
    action->setText(caption);
    return action;
}

TcxTextEdit::TcxTextEdit(TComponent *owner) : TcxCustomLineEdit(owner, new TcxTextEditProperties)
{
    ApplyProperties();
}

TcxButtonEdit::TcxButtonEdit(TComponent *owner) : TcxCustomLineEdit(owner, new TcxButtonEditProperties)
{
    ApplyProperties();
}

void TcxButtonEdit::ClickButton(int index)
{
    if (index < 0 || index >= Properties()->ButtonCount())
        return;
    if (TcxEditButtonClickEvent handler = Properties()->OnButtonClick)
        handler(this, index);
}

void TcxButtonEdit::ApplyProperties()
{
    TcxCustomLineEdit::ApplyProperties();
    // Buttons are set up one property at a time, each change applied here:
    // the actions there are kept and brought up to date rather than made
    // again, each with a button widget of its own.
    TcxButtonEditProperties *properties = Properties();
    while (int(FButtonActions.size()) > properties->ButtonCount()) {
        QAction *action = FButtonActions.back();
        FButtonActions.pop_back();
        removeAction(action);
        delete action;
    }
    for (int i = 0; i < properties->ButtonCount(); ++i) {
        const TcxEditButton *button = properties->Buttons(i);
        QAction *action = nullptr;
        if (i < int(FButtonActions.size())) {
            action = FButtonActions[size_t(i)];
            const QIcon icon = ButtonIcon(button->Kind(), button->Caption(), button->Glyph(),
                                          palette().color(QPalette::ButtonText));
            if (action->icon().cacheKey() != icon.cacheKey())
                action->setIcon(icon);
            action->setText(button->Caption());
        } else {
            action = AddButtonAction(button->Kind(), button->Caption(), button->Glyph());
            connect(action, &QAction::triggered, this, [this, i] { ClickButton(i); });
            FButtonActions.push_back(action);
        }
        action->setVisible(button->Visible());
    }
    // The first button shown is also clicked by the keys (keyPressEvent):
    // its tip says which, as nothing else on the screen does.
    bool first = true;
    for (int i = 0; i < properties->ButtonCount(); ++i) {
        const QString hint = properties->Buttons(i)->Hint();
        if (first && properties->Buttons(i)->Visible()) {
            first = false;
            FButtonActions[size_t(i)]->setToolTip(hint.isEmpty() ? QStringLiteral("F4")
                                                                 : hint + QStringLiteral(" (F4)"));
        } else {
            FButtonActions[size_t(i)]->setToolTip(hint);
        }
    }
}

void TcxButtonEdit::keyPressEvent(QKeyEvent *event)
{
    // F4 and Alt+Down open what the button offers, as they drop a date's
    // calendar or a list's values down; the click key does the same.
    const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
    const bool clickKey = QKeySequence(pressed) == Properties()->ClickKey();
    if (clickKey || pressed == QKeyCombination(Qt::Key_F4)
        || pressed == QKeyCombination(Qt::AltModifier, Qt::Key_Down)) {
        for (int i = 0; i < Properties()->ButtonCount(); ++i)
            if (Properties()->Buttons(i)->Visible()) {
                ClickButton(i);
                event->accept();
                return;
            }
        if (clickKey) {
            event->accept();
            return;
        }
    }
    TcxCustomLineEdit::keyPressEvent(event);
}

TcxDateEdit::TcxDateEdit(TComponent *owner) : TcxCustomLineEdit(owner, new TcxTextEditProperties)
{
    // One pattern, compiled once, serves every editor of the kind.
    static const QRegularExpression typed(QRegularExpression::anchoredPattern(QStringLiteral("[0-9./-]*")));
    SetTakenText(&typed, QStringLiteral("цифры и точки"));
    QAction *dropDown = AddButtonAction(bkDown, {}, {});
    connect(dropDown, &QAction::triggered, this, [this] { DropDown(); });
    // Nothing drops down from a read-only date, and no button says it would:
    // it looks as a read-only text beside it does.
    const auto showButton = [this, dropDown] { dropDown->setVisible(!Properties()->ReadOnly()); };
    connect(Properties(), &TcxCustomEditProperties::Changed, dropDown, showButton);
    showButton();
    ApplyProperties();
}

TDateTime TcxDateEdit::Date() const
{
    const QVariant value = EditValue();
    return value.isNull() ? NullDate : value.toDouble();
}

void TcxDateEdit::SetDate(TDateTime date)
{
    SetEditValue(date == NullDate ? QVariant() : QVariant(std::floor(date)));
}

void TcxDateEdit::DropDown()
{
    if (Properties()->ReadOnly() || Calendar())
        return;
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    // Only the days a date of the editor may be.
    calendar->setDateRange(DateTimeToQDateTime(FirstEditDate).date(),
                           DateTimeToQDateTime(LastEditDate).date());
    const TDateTime date = Date();
    calendar->setSelectedDate(date == NullDate ? ProgramToday() : DateTimeToQDateTime(date).date());
    connect(calendar, &QCalendarWidget::clicked, this, [this](QDate chosen) { Choose(chosen); });
    connect(calendar, &QCalendarWidget::activated, this, [this](QDate chosen) { Choose(chosen); });
    calendar->move(mapToGlobal(QPoint(0, height())));
    FCalendar = calendar;
    calendar->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void TcxDateEdit::CloseUp()
{
    if (FCalendar)
        FCalendar->close();
}

QCalendarWidget *TcxDateEdit::Calendar() const
{
    // A closed calendar is on its way out.
    return FCalendar && FCalendar->isVisible() ? FCalendar.data() : nullptr;
}

void TcxDateEdit::Choose(QDate date)
{
    CloseUp();
    setFocus(Qt::PopupFocusReason);
    SetDate(QDateToDateTime(date));
}

QVariant TcxDateEdit::TextToValue(const QString &text) const
{
    return DateEditTextToValue(text);
}

QString TcxDateEdit::ValueToText(const QVariant &value, bool) const
{
    return DateEditValueToText(value);
}

QVariant TcxDateEdit::FieldToEditValue(const TField &field) const
{
    return field.IsNull() ? QVariant() : QVariant(std::floor(field.AsDateTime()));
}

void TcxDateEdit::EditValueToField(TField &field, const QVariant &value) const
{
    if (value.isNull()) {
        field.Clear();
        return;
    }
    const TDateTime old = field.IsNull() ? 0 : field.AsDateTime();
    field.SetAsDateTime(value.toDouble() + (old - std::floor(old)));
}

void TcxDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4
        || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        DropDown();
        event->accept();
        return;
    }
    // A date the person has not typed into (today's of a condition just
    // switched on, a default, the stored one) is typed over as a whole:
    // digits put before or inside it would make no date at all.
    const QString typed = event->text();
    if (!Properties()->ReadOnly() && !EditModified() && !hasSelectedText() && !typed.isEmpty()
        && typed.front().isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        selectAll();
    TcxCustomLineEdit::keyPressEvent(event);
}

TcxTimeEdit::TcxTimeEdit(TComponent *owner) : TcxCustomLineEdit(owner, new TcxTextEditProperties)
{
    static const QRegularExpression typed(QRegularExpression::anchoredPattern(QStringLiteral("[0-9:]*")));
    SetTakenText(&typed, QStringLiteral("цифры и двоеточия"));
    ApplyProperties();
}

TDateTime TcxTimeEdit::Time() const
{
    const QVariant value = EditValue();
    return value.isNull() ? 0 : value.toDouble();
}

void TcxTimeEdit::SetTime(TDateTime time)
{
    SetEditValue(time - std::floor(time));
}

QVariant TcxTimeEdit::TextToValue(const QString &text) const
{
    return TimeEditTextToValue(text);
}

void TcxTimeEdit::SetShowSeconds(bool shown)
{
    if (FShowSeconds == shown)
        return;
    FShowSeconds = shown;
    ShowValue();
}

QString TcxTimeEdit::ValueToText(const QVariant &value, bool) const
{
    const QString text = TimeEditValueToText(value);
    return FShowSeconds ? text : text.left(5);
}

QVariant TcxTimeEdit::FieldToEditValue(const TField &field) const
{
    if (field.IsNull())
        return {};
    const TDateTime value = field.AsDateTime();
    return value - std::floor(value);
}

void TcxTimeEdit::EditValueToField(TField &field, const QVariant &value) const
{
    const bool keepsDate = field.DataType() == ftDateTime || field.DataType() == ftTimeStamp;
    const TDateTime date = keepsDate && !field.IsNull() ? std::floor(field.AsDateTime()) : 0;
    if (value.isNull()) {
        // Without a time a date stays at midnight; a time field is emptied.
        if (keepsDate && !field.IsNull())
            field.SetAsDateTime(date);
        else
            field.Clear();
        return;
    }
    field.SetAsDateTime(date + value.toDouble());
}

TcxSpinEdit::TcxSpinEdit(TComponent *owner) : TcxCustomLineEdit(owner, new TcxSpinEditProperties)
{
    static const QRegularExpression typed(QRegularExpression::anchoredPattern(QStringLiteral("[-+]?[0-9]*")));
    SetTakenText(&typed, QStringLiteral("целое число: цифры и знак в начале"));
    ApplyProperties();
}

int TcxSpinEdit::Value() const
{
    return EditValue().toInt();
}

QVariant TcxSpinEdit::TextToValue(const QString &text) const
{
    return SpinEditTextToValue(text, Properties()->MinValue(), Properties()->MaxValue());
}

QString TcxSpinEdit::ValueToText(const QVariant &value, bool editing) const
{
    const QString format = Properties()->DisplayFormat();
    if (editing || format.isEmpty() || value.isNull() || !value.isValid())
        return SpinEditValueToText(value);
    return FormatFloat(format, double(value.toLongLong()));
}

QVariant TcxSpinEdit::FieldToEditValue(const TField &field) const
{
    return field.IsNull() ? QVariant() : QVariant(field.AsInteger());
}

void TcxSpinEdit::EditValueToField(TField &field, const QVariant &value) const
{
    if (value.isNull())
        field.Clear();
    else
        field.SetValue(value.toInt());
}

void TcxSpinEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key != Qt::Key_Up && key != Qt::Key_Down) || event->modifiers() != Qt::NoModifier) {
        TcxCustomLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (Properties()->ReadOnly())
        return;
    // A step is a choice, taken at once; it starts from a typed number.
    qint64 value = Value();
    try {
        value = TextToValue(text()).toInt();
    } catch (const EConvertError &) {
    }
    value += key == Qt::Key_Up ? Properties()->Increment() : -Properties()->Increment();
    if (Properties()->MaxValue() > Properties()->MinValue())
        value = std::clamp<qint64>(value, Properties()->MinValue(), Properties()->MaxValue());
    SetValue(
        int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

TcxCurrencyEdit::TcxCurrencyEdit(TComponent *owner) : TcxCustomLineEdit(owner, new TcxCurrencyEditProperties)
{
    static const QRegularExpression typed(
        QRegularExpression::anchoredPattern(QStringLiteral("[-+]?[0-9 ,.\\x{00A0}\\x{202F}]*")));
    SetTakenText(&typed, QStringLiteral("число: цифры, знак в начале, пробелы и запятую"));
    ApplyProperties();
}

double TcxCurrencyEdit::Value() const
{
    return EditValue().toDouble();
}

QVariant TcxCurrencyEdit::TextToValue(const QString &text) const
{
    return CurrencyEditTextToValue(text, Properties()->Limits());
}

QString TcxCurrencyEdit::ValueToText(const QVariant &value, bool editing) const
{
    QString format = Properties()->DisplayFormat();
    if (format.isEmpty())
        if (const TField *field = DataBinding()->Field())
            format = field->DisplayFormat();
    return CurrencyEditValueToText(value, format, Properties()->DecimalPlaces(), editing);
}

QVariant TcxCurrencyEdit::FieldToEditValue(const TField &field) const
{
    return field.IsNull() ? QVariant() : QVariant(field.AsFloat());
}

void TcxCurrencyEdit::EditValueToField(TField &field, const QVariant &value) const
{
    if (value.isNull())
        field.Clear();
    else
        field.SetValue(value.toDouble());
}

void TcxCurrencyEdit::ApplyProperties()
{
    TcxCustomLineEdit::ApplyProperties();
    ShowValue();
}

TcxMemo::TcxMemo(TComponent *owner) : TcxCustomTextEdit(this, owner, new TcxMemoProperties)
{
    setBackgroundRole(QPalette::Base);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!FSettingText)
            Edited();
    });
    ApplyProperties();
}

QString TcxMemo::EditText() const
{
    QString text = toPlainText();
    if (FCrLf)
        text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void TcxMemo::SetEditText(const QString &text)
{
    // A text of one line says nothing of its line ends: the memo keeps those
    // of the text it had.
    if (text.contains(u'\n'))
        FCrLf = text.contains(QStringLiteral("\r\n"));
    FLastText = text;
    QString plain = text;
    if (FCrLf)
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (plain == toPlainText())
        return;
    QScopedValueRollback setting(FSettingText, true);
    setPlainText(plain);
}

void TcxMemo::Edited()
{
    const QString text = EditText();
    const QString fixed = WithCharCase(text, Properties()->CharCase());
    // The cursor stays after what was typed or pasted.
    const int tail = int(toPlainText().size()) - textCursor().position();
    if (const QString why = InputRefusal(FLastText, fixed); !why.isEmpty()) {
        SetEditText(FLastText);
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::clamp(int(toPlainText().size()) - tail, 0, int(toPlainText().size())));
        setTextCursor(cursor);
        RefuseInput(why);
        return;
    }
    if (fixed != text) {
        SetEditText(fixed);
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::clamp(int(toPlainText().size()) - tail, 0, int(toPlainText().size())));
        setTextCursor(cursor);
    }
    if (fixed == FLastText)
        return;
    FLastText = fixed;
    TextTyped();
}

void TcxMemo::ApplyProperties()
{
    TcxMemoProperties *properties = Properties();
    setReadOnly(properties->ReadOnly());
    const int bars = properties->ScrollBars();
    setVerticalScrollBarPolicy(bars == ssVertical || bars == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(bars == ssHorizontal || bars == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAsNeeded);
    setLineWrapMode(bars == ssHorizontal || bars == ssBoth ? NoWrap : WidgetWidth);
}

void TcxMemo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && EditModified()) {
        Reset();
        event->accept();
        return;
    }
    // As in a one-line editor, what the field cannot keep is refused before
    // the edit starts.
    if (const QString inserted = isReadOnly() ? QString() : InsertedBy(event); !inserted.isEmpty()) {
        const QTextCursor cursor = textCursor();
        QString after = toPlainText();
        after.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                      QString(inserted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        if (FCrLf)
            after.replace(u'\n', QStringLiteral("\r\n"));
        if (const QString why = InputRefusal(FLastText, WithCharCase(after, Properties()->CharCase()));
            !why.isEmpty()) {
            event->accept();
            RefuseInput(why);
            return;
        }
    }
    if (StartsEditing(event) && !DoEditing()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

TcxComboBox::TcxComboBox(TComponent *owner) : TcxCustomEdit(this, owner, new TcxComboBoxProperties)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            ValueChanged();
    });
    ApplyProperties();
}

void TcxComboBox::SetItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void TcxComboBox::SetText(const QString &text)
{
    SetItemIndex(Properties()->Items().indexOf(text));
}

QVariant TcxComboBox::EditValue() const
{
    return currentIndex() < 0 ? QVariant() : QVariant(currentIndex());
}

void TcxComboBox::SetEditValue(const QVariant &value)
{
    SetItemIndex(value.isNull() ? -1 : value.toInt());
}

void TcxComboBox::showPopup()
{
    if (!Properties()->ReadOnly())
        QComboBox::showPopup();
}

QVariant TcxComboBox::FieldToEditValue(const TField &field) const
{
    if (field.IsNull())
        return {};
    if (!field.IsText())
        return field.AsInteger();
    const int index = int(Properties()->Items().indexOf(field.AsString()));
    return index < 0 ? QVariant() : QVariant(index);
}

void TcxComboBox::EditValueToField(TField &field, const QVariant &value) const
{
    const int index = value.isNull() ? -1 : value.toInt();
    if (index < 0)
        field.Clear();
    else if (field.IsText())
        field.SetAsString(Properties()->Items().value(index));
    else
        field.SetValue(index);
}

void TcxComboBox::ApplyProperties()
{
    // Any other property changed: the list stays (compared without reading
    // the items back from the widget; a shared list compares at once).
    const QStringList items = Properties()->Items();
    if (count() == items.size() && items == FShownItems)
        return;
    FShownItems = items;
    {
        QScopedValueRollback filling(FFilling, true);
        const int index = currentIndex();
        // Clearing an empty list still tells the accessibility layer.
        if (count() > 0)
            clear();
        addItems(items);
        setCurrentIndex(index < count() ? index : -1);
    }
    // A bound value can be shown only once its item is there.
    DataBinding()->UpdateDisplayValue();
}

void TcxComboBox::keyPressEvent(QKeyEvent *event)
{
    if (Properties()->ReadOnly()) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TcxComboBox::wheelEvent(QWheelEvent *event)
{
    if (Properties()->ReadOnly()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

TcxCheckBox::TcxCheckBox(TComponent *owner) : TcxCustomEdit(this, owner, new TcxCheckBoxProperties)
{
    connect(this, &QCheckBox::toggled, this, [this] { ValueChanged(); });
}

QVariant TcxCheckBox::FieldToEditValue(const TField &field) const
{
    return field.AsBoolean();
}

void TcxCheckBox::EditValueToField(TField &field, const QVariant &value) const
{
    field.SetValue(value.toBool());
}

void TcxCheckBox::ApplyProperties()
{
    // A read-only box ignores the mouse and the keyboard but keeps its look.
    setAttribute(Qt::WA_TransparentForMouseEvents, Properties()->ReadOnly());
    setFocusPolicy(Properties()->ReadOnly() ? Qt::NoFocus : Qt::StrongFocus);
}

TcxImage::TcxImage(TComponent *owner) : TcxCustomEdit(this, owner, new TcxImageProperties)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

QVariant TcxImage::EditValue() const
{
    return FBytes.isEmpty() ? QVariant() : QVariant(FBytes);
}

void TcxImage::SetEditValue(const QVariant &value)
{
    const QByteArray bytes = value.isNull() ? QByteArray() : value.toByteArray();
    if (bytes == FBytes)
        return;
    FBytes = bytes;
    FPicture = QPixmap();
    if (!bytes.isEmpty())
        FPicture.loadFromData(bytes);
    update();
    ValueChanged();
}

void TcxImage::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EConvertError(QStringLiteral("Не удается открыть файл \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (QImage::fromData(bytes).isNull())
        throw EConvertError(QStringLiteral("Файл \"%1\" не содержит рисунка").arg(fileName));
    SetEditValue(bytes);
}

QVariant TcxImage::FieldToEditValue(const TField &field) const
{
    return field.IsNull() ? QVariant() : QVariant(field.AsBytes());
}

void TcxImage::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (FPicture.isNull())
        return;
    const QRect area = contentsRect();
    const QSize size =
        Properties()->Stretch() ? FPicture.size().scaled(area.size(), Qt::KeepAspectRatio) : FPicture.size();
    QRect target(QPoint(), size);
    target.moveCenter(area.center());
    QPainter painter(this);
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, FPicture);
}

void TcxImage::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Insert && key != Qt::Key_Delete && key != Qt::Key_Backspace) {
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    if (Properties()->ReadOnly())
        return;
    if (key != Qt::Key_Insert) {
        Clear();
        return;
    }
    const QString fileName = UiPort().GetOpenFileName(
        {}, {}, QStringLiteral("Рисунки (*.png *.jpg *.jpeg *.bmp *.gif);;Все файлы (*)"));
    if (fileName.isEmpty())
        return;
    try {
        LoadFromFile(fileName);
    } catch (const EConvertError &error) {
        RefuseValue(error.Message());
    }
}

// ---- page control ----

namespace {

// Ctrl+PgDn and Ctrl+PgUp go through the pages, round at the ends, as a
// desktop program's tabs go; a key the control with the focus leaves comes
// up to the page control.
class TPageKeys final : public QObject {
public:
    explicit TPageKeys(TcxPageControl *pages) : QObject(pages), FPages(pages)
    {
        pages->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != FPages || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool next = key->key() == Qt::Key_PageDown;
        if ((!next && key->key() != Qt::Key_PageUp) || key->modifiers() != Qt::ControlModifier
            || FPages->tabBar()->isHidden() || FPages->count() < 2)
            return false;
        // On a page or on the tabs themselves.
        const bool hadFocus = FPages->isAncestorOf(QApplication::focusWidget());
        const int count = FPages->count();
        for (int step = 1; step < count; ++step) {
            const int index = (FPages->currentIndex() + (next ? step : count - step)) % count;
            if (!FPages->isTabVisible(index) || !FPages->isTabEnabled(index))
                continue;
            FPages->setCurrentIndex(index);
            // The keys go on in the page shown, at its first control, and the
            // focus shows there as after Tab: the person moved it by keys,
            // which the style's focus marks wait for.
            QWidget *page = FPages->currentWidget();
            if (hadFocus && page) {
                QWidget *first = FPages->tabBar();
                for (QWidget *each = page->nextInFocusChain(); each && each != page;
                     each = each->nextInFocusChain())
                    if (page->isAncestorOf(each) && each->isVisibleTo(page) && each->isEnabled()
                        && (each->focusPolicy() & Qt::TabFocus)) {
                        first = each;
                        break;
                    }
                FPages->window()->setAttribute(Qt::WA_KeyboardFocusChange);
                first->setFocus(Qt::TabFocusReason);
                first->update();
            }
            event->accept();
            return true;
        }
        return false;
    }

private:
    TcxPageControl *FPages;
};

} // namespace

TcxPageControl::TcxPageControl(TComponent *owner) : TControl(this, owner)
{
    FHasChangeEvent = true;
    connect(this, &QTabWidget::currentChanged, this, [this] { DoChange(); });
    new TPageKeys(this);
}

TcxTabSheet *TcxPageControl::ActivePage() const
{
    return qobject_cast<TcxTabSheet *>(currentWidget());
}

void TcxPageControl::SetActivePage(TcxTabSheet *page)
{
    if (page && indexOf(page) >= 0)
        setCurrentWidget(page);
}

TcxTabSheet *TcxPageControl::Pages(int index) const
{
    return qobject_cast<TcxTabSheet *>(widget(index));
}

void TcxPageControl::SetHideTabs(bool hide)
{
    tabBar()->setHidden(hide);
    // The pages take the room of the headers at once, not at the next resize.
    QResizeEvent resized(size(), size());
    QCoreApplication::sendEvent(this, &resized);
}

void TcxPageControl::resizeEvent(QResizeEvent *event)
{
    QTabWidget::resizeEvent(event);
    SizePages();
}

void TcxPageControl::showEvent(QShowEvent *event)
{
    QTabWidget::showEvent(event);
    SizePages();
}

int TcxPageControl::FrameHeight() const
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return height() - style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).height();
}

void TcxPageControl::SizePages()
{
    QWidget *current = currentWidget();
    if (!current)
        return;
    QRect area = current->geometry();
    if (!isVisible()) {
        // Qt lays a hidden tab widget out only when it shows; its pages take
        // their size now, so that what is built on them fits at once.
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        area = QRect(QPoint(0, 0),
                     style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).size());
    }
    for (int i = 0; i < count(); ++i) {
        QWidget *page = widget(i);
        const QSize before = page->size();
        if (page->geometry() == area)
            continue;
        page->setGeometry(area);
        // A page never shown keeps its resize for later; what is anchored on
        // it follows now.
        if (!page->isVisible()) {
            QResizeEvent resized(page->size(), before);
            QCoreApplication::sendEvent(page, &resized);
        }
    }
}

TcxTabSheet::TcxTabSheet(TComponent *owner) : TControl(this, owner) {}

void TcxTabSheet::SetPageControl(TcxPageControl *pageControl)
{
    if (FPageControl)
        FPageControl->removeTab(FPageControl->indexOf(this));
    FPageControl = pageControl;
    if (!pageControl)
        return;
    pageControl->addTab(this, Caption());
    // A page behind the shown one takes its size now (see resizeEvent).
    if (QWidget *current = pageControl->currentWidget(); current && current != this)
        setGeometry(current->geometry());
}

bool TcxTabSheet::TabVisible() const
{
    return FPageControl && FPageControl->isTabVisible(FPageControl->indexOf(this));
}

void TcxTabSheet::SetTabVisible(bool visible)
{
    if (FPageControl)
        FPageControl->setTabVisible(FPageControl->indexOf(this), visible);
}

void TcxTabSheet::SetText(const QString &text)
{
    TControl::SetText(text);
    if (FPageControl)
        FPageControl->setTabText(FPageControl->indexOf(this), text);
}

} // namespace vorn

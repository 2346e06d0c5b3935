// The data editors of the forms. Their behaviour sits in a Properties
// object (read-only switch, display format, change handlers), which grid
// columns carry as well, so one switch serves a form's editor and a column.
// An editor works unbound, its value moved in and out by code, or bound to
// a field of a data source's data set through its DataBinding.
//
// Events: Properties.OnChange runs at every change of the editor's text or
// value, each keystroke included; Properties.OnEditValueChanged runs once
// for each value the editor takes: a typed text when it is committed (Enter,
// leaving the editor), a choice (a check box, a list item, a date from the
// calendar), a value set by code. A bound editor writes its field when it
// takes a value; a value that the editor cannot read or the field refuses is
// not taken: the person is told why, the typed text stays and the field
// keeps its value. A change made by code fires the same handlers as the
// person's; the binding showing the field's value fires none.
#pragma once

#include "Control.h"
#include "DataSource.h"
#include "DateTime.h"
#include "EditValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <vector>

class QAction;
class QCalendarWidget;
class QRegularExpression;

namespace vorn {

class TcxCustomEdit;

// The background of an editor shown read-only (the colour value 15527920,
// blue in the high byte) and of an editable one.
inline const QColor clReadOnlyEdit(0xF0, 0xEF, 0xEC);
inline const QColor clEditableEdit(Qt::white);

// The date of an empty date edit.
inline constexpr TDateTime NullDate = -700000.0;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TcxEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TcxEditEchoMode { eemNormal, eemPassword };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TcxEditButtonKind { bkDown, bkEllipsis, bkGlyph, bkText };

using TcxEditButtonClickEvent = std::function<void(TComponent *sender, int buttonIndex)>;
using TcxEditEditingEvent = TEditingEvent;
// Runs before a typed value is taken: setting error refuses it, and
// errorText says why.
using TcxEditValidateEvent =
    std::function<void(TComponent *sender, QVariant &displayValue, QString &errorText, bool &error)>;

class TcxCustomEditProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TcxCustomEditProperties(QObject *parent = nullptr) : QObject(parent) {}
    // A read-only editor refuses typing and choosing, and takes the
    // read-only colour when the switch changes.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);

    TNotifyEvent OnChange;
    TNotifyEvent OnEditValueChanged;
    // Asked by a grid cell typed into in place (sender: the view).
    TcxEditValidateEvent OnValidate;
    // A handler slot by its name ("OnChange", "OnEditValueChanged",
    // "OnButtonClick"; any letter case), or null for a name the properties
    // have no slot of.
    virtual TNotifyEvent *NotifyEvent(QStringView name);
    virtual TcxEditButtonClickEvent *ButtonClickEvent(QStringView name);

signals:
    void Changed();

private:
    bool FReadOnly = false;
};

// Settings of the editors a person types into.
class TcxTextEditProperties : public TcxCustomEditProperties {
    Q_OBJECT
    Q_PROPERTY(int CharCase READ CharCase WRITE SetCharCase)
    Q_PROPERTY(int EchoMode READ EchoMode WRITE SetEchoMode)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool HideCursor READ HideCursor WRITE SetHideCursor)
    Q_PROPERTY(int Alignment READ Alignment WRITE SetAlignment)
public:
    using TcxCustomEditProperties::TcxCustomEditProperties;
    // Typed letters become capitals (or small letters).
    int CharCase() const { return FCharCase; }
    void SetCharCase(int charCase);
    int EchoMode() const { return FEchoMode; }
    void SetEchoMode(int mode);
    // Characters a person may type; 0 is no limit.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int length);
    // No text cursor is drawn.
    bool HideCursor() const { return FHideCursor; }
    void SetHideCursor(bool hide);
    int Alignment() const { return FAlignment; }
    void SetAlignment(int alignment);
    // The field keeps 8-bit Windows-1251 text: a character that code page
    // lacks, typed or pasted, is refused rather than kept as "?".
    bool AnsiText() const { return FAnsiText; }
    void SetAnsiText(bool ansi) { FAnsiText = ansi; }
    // The name by which a refusal of typed text calls the field.
    QString FieldCaption() const { return FFieldCaption; }
    void SetFieldCaption(const QString &caption) { FFieldCaption = caption; }

private:
    int FCharCase = ecNormal;
    int FEchoMode = eemNormal;
    int FMaxLength = 0;
    bool FHideCursor = false;
    int FAlignment = taLeftJustify;
    bool FAnsiText = false;
    QString FFieldCaption;
};

class TcxMemoProperties : public TcxTextEditProperties {
    Q_OBJECT
    Q_PROPERTY(int ScrollBars READ ScrollBars WRITE SetScrollBars)
public:
    using TcxTextEditProperties::TcxTextEditProperties;
    int ScrollBars() const { return FScrollBars; }
    void SetScrollBars(int scrollBars);

private:
    int FScrollBars = ssNone;
};

// One button of a button edit.
class TcxEditButton : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Kind READ Kind WRITE SetKind)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
public:
    explicit TcxEditButton(QObject *parent = nullptr) : QObject(parent) {}
    int Kind() const { return FKind; }
    void SetKind(int kind);
    // Shown on a bkText button; the others show their sign or glyph.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    QString Hint() const { return FHint; }
    void SetHint(const QString &hint);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap &glyph);

signals:
    void Changed();

private:
    int FKind = bkEllipsis;
    QString FCaption;
    QString FHint;
    bool FVisible = true;
    QPixmap FGlyph;
};

// A new button edit has one ellipsis button.
class TcxButtonEditProperties : public TcxTextEditProperties {
    Q_OBJECT
public:
    explicit TcxButtonEditProperties(QObject *parent = nullptr);
    int ButtonCount() const { return int(FButtons.size()); }
    TcxEditButton *Buttons(int index) const { return FButtons.at(size_t(index)); }
    TcxEditButton *AddButton();
    void ClearButtons();
    // The key that clicks the first visible button (Ctrl+Enter).
    QKeySequence ClickKey() const { return FClickKey; }
    void SetClickKey(const QKeySequence &key) { FClickKey = key; }

    // Runs with the editor and the index of the clicked button; read-only
    // editors keep their buttons working.
    TcxEditButtonClickEvent OnButtonClick;
    TcxEditButtonClickEvent *ButtonClickEvent(QStringView name) override;

private:
    std::vector<TcxEditButton *> FButtons;
    QKeySequence FClickKey{Qt::CTRL | Qt::Key_Return};
};

// Up and Down step the value by Increment; the limits apply when MaxValue
// is above MinValue.
class TcxSpinEditProperties : public TcxTextEditProperties {
    Q_OBJECT
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
public:
    using TcxTextEditProperties::TcxTextEditProperties;
    int MinValue() const { return FMinValue; }
    void SetMinValue(int value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value);
    int Increment() const { return FIncrement; }
    void SetIncrement(int increment);
    // The form of FormatFloat the value shows in while not typed into;
    // empty: the plain number.
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString &format);

private:
    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
    QString FDisplayFormat;
};

// Numbers shown with a display format in the form of FormatFloat; with an
// empty one a bound editor shows its field's display format, an unbound one
// groups the digits and shows DecimalPlaces decimals. Right-aligned.
class TcxCurrencyEditProperties : public TcxTextEditProperties {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
    Q_PROPERTY(int DecimalPlaces READ DecimalPlaces WRITE SetDecimalPlaces)
public:
    explicit TcxCurrencyEditProperties(QObject *parent = nullptr);
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString &format);
    int DecimalPlaces() const { return FDecimalPlaces; }
    void SetDecimalPlaces(int places);
    // The digits the field keeps: a typed number beyond them is refused.
    TNumberLimits Limits() const { return FLimits; }
    void SetLimits(const TNumberLimits &limits) { FLimits = limits; }

private:
    QString FDisplayFormat;
    int FDecimalPlaces = 2;
    TNumberLimits FLimits;
};

// A fixed list: only its items can be chosen.
class TcxComboBoxProperties : public TcxCustomEditProperties {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
public:
    using TcxCustomEditProperties::TcxCustomEditProperties;
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList &items);

private:
    QStringList FItems;
};

class TcxCheckBoxProperties : public TcxCustomEditProperties {
    Q_OBJECT
public:
    using TcxCustomEditProperties::TcxCustomEditProperties;
};

// Stretch fits the picture into the editor, keeping its proportions.
class TcxImageProperties : public TcxCustomEditProperties {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
public:
    using TcxCustomEditProperties::TcxCustomEditProperties;
    bool Stretch() const { return FStretch; }
    void SetStretch(bool stretch);

private:
    bool FStretch = true;
};

// Binds an editor to the field DataField of the current record of
// DataSource's data set: shows the field's value, follows moves and changes
// of the data set, and writes the field (editing the record first) when the
// editor takes a value. Unbound while either is missing.
class TcxEditDataBinding : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    explicit TcxEditDataBinding(TcxCustomEdit *edit, QObject *parent);
    TDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource *source);
    QString DataField() const { return FDataField; }
    void SetDataField(const QString &field);
    bool IsBound() const;
    TdxMemData *DataSet() const { return FDataSet; }
    // The bound field of the data set, null when it has none.
    TField *Field() const;

    // Shows the field's value again.
    void UpdateDisplayValue();
    // Writes a value into the field; raises what the data set or the field
    // raises (no such field, a closed data set, a refused value).
    void UpdateDataValue(const QVariant &value);

private:
    void LinkDataSet();

    TcxCustomEdit *FEdit; // not owned: the binding is a child of its widget
    QPointer<TDataSource> FDataSource;
    QPointer<TdxMemData> FDataSet;
    QMetaObject::Connection FSourceConnection;
    QMetaObject::Connection FDataConnection;
    QString FDataField;
    bool FWriting = false;
};

// What every data editor adds to its control: its Properties, its binding
// and its value.
class TcxCustomEdit : public TControl {
public:
    TcxCustomEdit(QWidget *widget, TComponent *owner, TcxCustomEditProperties *properties);
    // The binding goes first: no notice of its data set may reach an editor
    // that is half gone.
    ~TcxCustomEdit() override { delete FDataBinding; }
    TcxCustomEditProperties *Properties() const { return FProperties; }
    TcxEditDataBinding *DataBinding() const { return FDataBinding; }
    // The value the editor holds: the one last taken, not what is typed.
    virtual QVariant EditValue() const = 0;
    // Sets the value as a person's choice would.
    virtual void SetEditValue(const QVariant &value) = 0;
    // Takes what was typed, as Enter and leaving the editor do; false when
    // it was refused. Code that saves a form calls it for the focused editor.
    virtual bool PostEditValue() { return true; }
    // Typed and not yet taken.
    virtual bool EditModified() const { return false; }
    // The typed text was refused and the person told why; typing again
    // clears it.
    virtual bool TypedTextRefused() const { return false; }

    // Runs when the person starts to type into an editor that holds nothing
    // typed yet; a false allow refuses the key.
    TcxEditEditingEvent OnEditing;
    TEditingEvent *EditingEvent(QStringView name) override;

    // The edit style controller whose look the editor shares with the
    // other editors that name it, as a grid view names its style sheet; not
    // owned. The platform's style already draws every editor alike.
    TComponent *StyleController = nullptr;

    // Switching read-only with a colour of its own: the same as SetReadOnly
    // on the properties followed by SetColor, with one palette change
    // instead of two (the read-only colour is never shown).
    void SetReadOnlyColor(bool readOnly, const QColor &color);

protected:
    // Whether the person may start typing, as OnEditing allows.
    bool DoEditing();
    // The key would begin a change of an editable editor that holds nothing
    // typed yet.
    bool StartsEditing(const QKeyEvent *event) const;
    // Whether the key would change the text: a character, a deletion, a
    // paste, a cut or an undo.
    static bool ChangesText(const QKeyEvent *event);
    // The value changed by code or by a person's choice: OnChange, then the
    // value is taken (the bound field written) and OnEditValueChanged runs.
    void ValueChanged();
    // Writes a value into the bound field; on refusal the person is told
    // why and the answer is false.
    bool TakeValue(const QVariant &value);
    void DoPropertiesChange();
    void DoEditValueChanged();
    // Tells the person why a value was not taken.
    void RefuseValue(const QString &why);
    // While the binding shows the field's value no handler runs.
    bool ShowingField() const { return FShowingField; }

    // The editor's value of a field, and writing one into a field.
    virtual QVariant FieldToEditValue(const TField &field) const;
    virtual void EditValueToField(TField &field, const QVariant &value) const;
    // The editor shows its properties (read-only ...).
    virtual void ApplyProperties() = 0;
    // Whether the editor's background follows its read-only switch.
    virtual bool UsesReadOnlyColor() const { return true; }
    void DoExit() override;

private:
    friend class TcxEditDataBinding;
    void ShowFieldValue(const QVariant &value);
    void ApplyReadOnlyColor();

    TcxCustomEditProperties *FProperties;
    TcxEditDataBinding *FDataBinding; // a child of the widget, freed first
    bool FShowingField = false;
    bool FShownReadOnly = false;
};

// The editors a person types into: the value last taken and the typed text.
// Typing marks the text modified and runs OnChange; Enter or leaving the
// editor takes it, Escape puts back the text of the value.
class TcxCustomTextEdit : public TcxCustomEdit {
public:
    using TcxCustomEdit::TcxCustomEdit;
    QString Text() const override { return EditText(); }
    // As typed and taken at once; raises EConvertError for a text that
    // stands for no value of the editor.
    void SetText(const QString &text) override;
    QVariant EditValue() const override { return FValue; }
    void SetEditValue(const QVariant &value) override;
    bool PostEditValue() override;
    bool EditModified() const override { return FModified; }
    bool TypedTextRefused() const override { return FModified && FRefused; }
    void Reset();

protected:
    virtual QString EditText() const = 0;
    // Shows a text without running a handler.
    virtual void SetEditText(const QString &text) = 0;
    // The value a text stands for (raises EConvertError), and the text of a
    // value while the editor has the focus or without it.
    virtual QVariant TextToValue(const QString &text) const { return text; }
    virtual QString ValueToText(const QVariant &value, bool editing) const;
    // The person changed the text.
    void TextTyped();
    // Why the text typed or pasted over the one before cannot be kept by
    // the field (too long, or characters its storage lacks); empty when it
    // can. A text already too long may still be shortened.
    QString InputRefusal(const QString &before, const QString &after) const;
    // Why the text cannot be kept for control characters it holds that the
    // one before did not (line breaks and tabs aside); empty when it can.
    QString ControlRefusal(const QString &before, const QString &after) const;
    // Tells the person why the text was put back as it was.
    virtual void RefuseInput(const QString &why);
    bool Editing() const;
    void DoEnter() override;
    QVariant FieldToEditValue(const TField &field) const override;
    void EditValueToField(TField &field, const QVariant &value) const override;

    // Shows the text of the value, unless the person is typing.
    void ShowValue();

private:
    bool Take(const QVariant &value);

    QVariant FValue;
    bool FModified = false;
    bool FRefused = false;
};

// The one-line editors: a line edit with buttons at its right end.
class TcxCustomLineEdit : public QLineEdit, public TcxCustomTextEdit {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(vorn::TcxCustomEditProperties *Properties READ Properties)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)
public:
    TcxTextEditProperties *Properties() const
    {
        return static_cast<TcxTextEditProperties *>(TcxCustomEdit::Properties());
    }

protected:
    TcxCustomLineEdit(TComponent *owner, TcxTextEditProperties *properties);
    QString EditText() const override { return text(); }
    void SetEditText(const QString &text) override;
    void ApplyProperties() override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab takes what was typed before the focus moves; a refused text keeps
    // the focus, so that the keys typed next mend it.
    bool focusNextPrevChild(bool next) override;
    // A button at the right end drawn as the kind says.
    QAction *AddButtonAction(int kind, const QString &caption, const QPixmap &glyph);
    // The texts the editor takes as typed (the whole text matching the
    // pattern, which outlives the editor) and what they hold in words; a
    // text typed or pasted otherwise is refused and told.
    void SetTakenText(const QRegularExpression *pattern, const QString &takes);

private:
    void Edited(const QString &text);
    QString TakenTextRefusal(const QString &before, const QString &text) const;
    const QRegularExpression *FTaken = nullptr; // not owned
    QString FTakes;
    // The text before its last change and now, whatever changed it.
    QString FTextBefore;
    QString FTextNow;
};

class TcxTextEdit : public TcxCustomLineEdit {
    Q_OBJECT
public:
    explicit TcxTextEdit(TComponent *owner = nullptr);
};

class TcxButtonEdit : public TcxCustomLineEdit {
    Q_OBJECT
public:
    explicit TcxButtonEdit(TComponent *owner = nullptr);
    TcxButtonEditProperties *Properties() const
    {
        return static_cast<TcxButtonEditProperties *>(TcxCustomEdit::Properties());
    }
    // Clicks a button as the person would.
    void ClickButton(int index);

protected:
    void ApplyProperties() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::vector<QAction *> FButtonActions;
};

// A date typed as "dd.mm.yyyy" or chosen from the calendar that drops down
// (the button, Alt+Down or F4). The value is a TDateTime of whole days.
class TcxDateEdit : public TcxCustomLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Date READ Date WRITE SetDate)
public:
    explicit TcxDateEdit(TComponent *owner = nullptr);
    // NullDate while the edit is empty; setting it clears the edit.
    TDateTime Date() const;
    void SetDate(TDateTime date);
    void Clear() { SetEditValue(QVariant()); }
    void DropDown();
    void CloseUp();
    // The calendar of the drop-down while it is open, else null.
    QCalendarWidget *Calendar() const;

protected:
    QVariant TextToValue(const QString &text) const override;
    QString ValueToText(const QVariant &value, bool editing) const override;
    QVariant FieldToEditValue(const TField &field) const override;
    // The field keeps its time of day.
    void EditValueToField(TField &field, const QVariant &value) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Choose(QDate date);

    QPointer<QCalendarWidget> FCalendar;
};

// A time of day typed as "hh:nn:ss"; the value is the fraction of a day.
class TcxTimeEdit : public TcxCustomLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Time READ Time WRITE SetTime)
public:
    explicit TcxTimeEdit(TComponent *owner = nullptr);
    // 0 while the edit is empty; whole days of a value set are dropped.
    TDateTime Time() const;
    void SetTime(TDateTime time);
    // Shown as "hh:nn:ss", or as "hh:nn" without them (seconds typed are
    // kept all the same).
    bool ShowSeconds() const { return FShowSeconds; }
    void SetShowSeconds(bool shown);

protected:
    QVariant TextToValue(const QString &text) const override;
    QString ValueToText(const QVariant &value, bool editing) const override;
    QVariant FieldToEditValue(const TField &field) const override;
    // The field keeps its date.
    void EditValueToField(TField &field, const QVariant &value) const override;

private:
    bool FShowSeconds = true;
};

class TcxSpinEdit : public TcxCustomLineEdit {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
public:
    explicit TcxSpinEdit(TComponent *owner = nullptr);
    TcxSpinEditProperties *Properties() const
    {
        return static_cast<TcxSpinEditProperties *>(TcxCustomEdit::Properties());
    }
    // 0 while the edit is empty.
    int Value() const;
    void SetValue(int value) { SetEditValue(value); }

protected:
    QVariant TextToValue(const QString &text) const override;
    QString ValueToText(const QVariant &value, bool editing) const override;
    QVariant FieldToEditValue(const TField &field) const override;
    void EditValueToField(TField &field, const QVariant &value) const override;
    void keyPressEvent(QKeyEvent *event) override;
};

// A number shown through the display format, and in full while the editor
// has the focus.
class TcxCurrencyEdit : public TcxCustomLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
public:
    explicit TcxCurrencyEdit(TComponent *owner = nullptr);
    TcxCurrencyEditProperties *Properties() const
    {
        return static_cast<TcxCurrencyEditProperties *>(TcxCustomEdit::Properties());
    }
    // 0 while the edit is empty.
    double Value() const;
    void SetValue(double value) { SetEditValue(value); }

protected:
    QVariant TextToValue(const QString &text) const override;
    QString ValueToText(const QVariant &value, bool editing) const override;
    QVariant FieldToEditValue(const TField &field) const override;
    void EditValueToField(TField &field, const QVariant &value) const override;
    void ApplyProperties() override;
};

// Text of several lines; Enter starts a new line, so only leaving the
// editor takes the text.
class TcxMemo : public QPlainTextEdit, public TcxCustomTextEdit {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(vorn::TcxCustomEditProperties *Properties READ Properties)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)
public:
    explicit TcxMemo(TComponent *owner = nullptr);
    TcxMemoProperties *Properties() const
    {
        return static_cast<TcxMemoProperties *>(TcxCustomEdit::Properties());
    }
    QStringList Lines() const { return toPlainText().split(u'\n'); }
    void SetLines(const QStringList &lines) { SetText(lines.join(LineBreak())); }

protected:
    QString EditText() const override;
    void SetEditText(const QString &text) override;
    void ApplyProperties() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Edited();
    QString LineBreak() const { return FCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n"); }
    bool FSettingText = false;
    QString FLastText;
    // The text came with CR LF line ends (as the Windows clients write them):
    // it goes back with them, so that an edit changes only what was typed.
    bool FCrLf = false;
};

// A choice of a fixed list. The value is the item index (null for none), the
// code forms keep; bound to a text field the item's text is written instead.
class TcxComboBox : public QComboBox, public TcxCustomEdit {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(vorn::TcxCustomEditProperties *Properties READ Properties)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)
public:
    explicit TcxComboBox(TComponent *owner = nullptr);
    TcxComboBoxProperties *Properties() const
    {
        return static_cast<TcxComboBoxProperties *>(TcxCustomEdit::Properties());
    }
    // -1 when no item is chosen; an index outside the list chooses none.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    QString Text() const override { return currentText(); }
    // Chooses the item of that text, or none.
    void SetText(const QString &text) override;
    QVariant EditValue() const override;
    void SetEditValue(const QVariant &value) override;
    void showPopup() override;

protected:
    QVariant FieldToEditValue(const TField &field) const override;
    void EditValueToField(TField &field, const QVariant &value) const override;
    void ApplyProperties() override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool FFilling = false;
    // The items as the list was last filled with them.
    QStringList FShownItems;
};

// The value is a boolean; a bound field is written as one. Clicking or the
// space bar is a choice, taken at once.
class TcxCheckBox : public QCheckBox, public TcxCustomEdit {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(vorn::TcxCustomEditProperties *Properties READ Properties)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)
public:
    explicit TcxCheckBox(TComponent *owner = nullptr);
    QString Text() const override { return text(); }
    void SetText(const QString &text) override { setText(text); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    QVariant EditValue() const override { return isChecked(); }
    void SetEditValue(const QVariant &value) override { setChecked(value.toBool()); }

protected:
    QVariant FieldToEditValue(const TField &field) const override;
    void EditValueToField(TField &field, const QVariant &value) const override;
    void ApplyProperties() override;
    bool UsesReadOnlyColor() const override { return false; }
};

// A picture kept as the bytes of its file (PNG, JPEG, BMP ...), as blob
// fields hold it. Insert loads a file chosen through the UI port, Delete
// clears the picture; each is a choice, taken at once.
class TcxImage : public QFrame, public TcxCustomEdit {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(vorn::TcxCustomEditProperties *Properties READ Properties)
    Q_PROPERTY(QVariant EditValue READ EditValue WRITE SetEditValue)
public:
    explicit TcxImage(TComponent *owner = nullptr);
    TcxImageProperties *Properties() const
    {
        return static_cast<TcxImageProperties *>(TcxCustomEdit::Properties());
    }
    // The bytes, null when there is no picture.
    QVariant EditValue() const override;
    void SetEditValue(const QVariant &value) override;
    QPixmap Picture() const { return FPicture; }
    // Raises EConvertError when the file cannot be read or holds no picture.
    void LoadFromFile(const QString &fileName);
    void Clear() { SetEditValue(QVariant()); }

protected:
    QVariant FieldToEditValue(const TField &field) const override;
    void ApplyProperties() override { update(); }
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QByteArray FBytes;
    QPixmap FPicture;
};

class TcxTabSheet;

// OnChange follows every change of the active page.
class TcxPageControl : public QTabWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
public:
    explicit TcxPageControl(TComponent *owner = nullptr);
    TcxTabSheet *ActivePage() const;
    void SetActivePage(TcxTabSheet *page);
    int PageCount() const { return count(); }
    TcxTabSheet *Pages(int index) const;
    // No tab headers: the pages are switched by code only.
    bool HideTabs() const { return tabBar()->isHidden(); }
    void SetHideTabs(bool hide);
    // How much taller the page control is than its pages: its tabs and frame.
    int FrameHeight() const;

protected:
    // Qt sizes only the page it shows; the others follow it here, so that
    // what is anchored on them fits before they are first shown.
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void SizePages();
};

// A page: made a child of its page control with SetPageControl.
class TcxTabSheet : public QWidget, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TcxTabSheet(TComponent *owner = nullptr);
    TcxPageControl *PageControl() const { return FPageControl; }
    void SetPageControl(TcxPageControl *pageControl);
    void SetText(const QString &text) override;
    // Whether the page's tab shows; a page without a page control has none.
    bool TabVisible() const;
    void SetTabVisible(bool visible);

private:
    TcxPageControl *FPageControl = nullptr;
};

} // namespace vorn

/*
 * Builds the editing form of one table from its description: a bar of buttons, tabs or a loaded
 * layout, a row per field and a grid per sub-table. CreateEditorForm sets the table and runs the
 * steps; CreateEditorBody loads the layout first, which calls back into CreateFieldControl for
 * what it places, and then gives the remaining fields rows. Rows stack by their parent's Tag, the
 * top of the next free row, while FTabNumber numbers their panels. Both must advance with the
 * rows, since FitHeightToControls and ShiftDynamicPanels rely on them afterwards.
 */
#include "FormCreator.h"

#include "ClientStoreDynoforms.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "EventsKeeper.h"
#include "Form.h"
#include "FormCreatorXML.h"
#include "FormGeometry.h"
#include "Grid.h"
#include "GridStyles.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "RoleRights.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

bool KeepsAnsiText(const TFieldEditorOptions &field)
{
    return FieldKeepsAnsiText(field.TableID, field.FieldName, field.DataTypeID);
}

// The audit fields a form shows in its status bar instead of rows.
const char *const StatusBarFields[] = {"INPUT_DATE", "RECORD_CHANGED_AT", "CREATED_BY_USER_ID",
                                       "CHANGED_BY_USER_ID"};

// The separator lines of the bars.
constexpr TColor LineColor = 0x5A707A;

// A null list holds nothing, so the optional lists of hidden and read-only fields can be passed
// straight in. Names match whatever their case.
bool InList(const QStringList *list, const QString &name)
{
    return list && list->contains(name, Qt::CaseInsensitive);
}

// Compares the name exactly, unlike InList: a name in another case is not found.
bool HasField(const TTableInfo &table, const QString &name)
{
    return std::any_of(table.Fields.begin(), table.Fields.end(),
                       [&](const TFldInfo &field) { return field.Field_Name == name; });
}

// A borderless panel without caption.
TPanel *MakePanel(TComponent *owner, TControl *parent, const QString &name)
{
    // The owner is where FindComponent later looks the panel up by name; the parent only shows it.
    // The two often differ: a form owns the panels that lie inside its bars and rows.
    auto *panel = new TPanel(owner);
    panel->SetName(name);
    panel->setFrameShape(QFrame::NoFrame);
    panel->SetParent(parent);
    return panel;
}

// A panel takes its colour from its parent unless it differs: hundreds of
// rows in the colour of their tab then cost no palette of their own.
void PaintPanel(TControl *panel, const QColor &color)
{
    if (panel->Color() != color)
        panel->SetColor(color);
}

// Serves for both directions: a wide flat shape separates rows, a shape one pixel wide and 21 high
// separates buttons. The anchors come after the bounds because they keep the distances the line
// has when it gets them.
TShape *MakeLine(TComponent *owner, TControl *parent, int left, int top, int width, int height)
{
    auto *line = new TShape(owner);
    line->SetPenColor(ColorFromTColor(LineColor));
    line->SetParent(parent);
    line->SetBounds(left, top, width, height);
    SetAnchors(line, akLeft | akTop | akRight);
    return line;
}

// An empty pixmap stands for a missing image list and for an index without a bitmap, so a button
// simply gets no glyph.
QPixmap ImageOf(const TImageList *images, int index)
{
    QImage bitmap;
    if (!images || !GetImageListBitmap(*images, index, bitmap))
        return {};
    return GlyphFromBitmap(bitmap);
}

// The right edge of the widest child control: the size of a panel that
// sizes itself to its contents.
int ChildrenRight(const TControl *panel)
{
    // QRect::right() is the last pixel inside, one less than left plus width, hence the 1 added. A
    // button at 0 that is 25 wide has right() 24 and gives 25. A panel without child widgets gives
    // 0.
    int right = 0;
    for (const QObject *child : panel->ClientWidget()->children())
        if (const auto *widget = qobject_cast<const QWidget *>(child))
            right = std::max(right, widget->geometry().right() + 1);
    return right;
}

// A row too narrow for its buttons right of the widest editor has them at
// its right edge: the editor ends before them, and they keep beside it as
// the row grows.
void FitBeforeRowButtons(TControl *editor, TAnchors editorAnchors, TControl *buttons, int editorLeft)
{
    // Buttons that start at or beyond the place right of the widest editor cannot run into it, so
    // the row stays as it is.
    if (buttons->Left() >= editorLeft + RowButtonsLeft)
        return;
    // Here the buttons stand closer. They are tied to the right edge even when the editor is short
    // enough to be left alone by the next check.
    SetAnchors(buttons, akTop | akRight);
    if (!editor || editor->Left() + editor->Width() < buttons->Left())
        return;
    // One pixel stays free between the two: with the editor at 140 and the buttons at 300 the
    // width becomes 159 and the editor ends at 299. Buttons left of the editor would give a
    // negative width, which becomes 0.
    editor->SetWidth(std::max(0, buttons->Left() - 1 - editor->Left()));
    // The anchors keep the distance to the row's edge they were given with.
    if (editorAnchors & akRight)
        SetAnchors(editor, editorAnchors);
}

// Takes the height of the whole virtual desktop, which spans the screens joined to it. Without a
// screen it gives the largest int, a height no form reaches.
int DesktopHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().height() : INT_MAX;
}

} // namespace

TFormCreator::TFormCreator(const TFormCreatorOptions &options) : FOptions(options) {}

// Without a colour scheme the elements fall back to the application's palette: 3 is the button
// colour, any other number the window colour. Elements 1 and 2, used for rows and the tool bar,
// then look the same.
QColor TFormCreator::FormColor(int element) const
{
    if (FOptions.FormColors)
        return FOptions.FormColors->Color(element);
    return QApplication::palette().color(element == 3 ? QPalette::Button : QPalette::Window);
}

// With a container in the options the body is built into it, without bars and without a window of
// its own; otherwise a new form is made and shown. The result is the container or the form, and
// null, after a beep, when the table is not described or a step raised an exception, which is also
// logged.
TControl *TFormCreator::CreateEditorForm(double tableId, const TEditorFormOptions &options)
{
    // The other methods read the table from here instead of taking it as an argument, so it must
    // be set before any of them runs. The numbering of the rows starts over with each form.
    FTableID = tableId;
    FTabNumber = 1;
    // Checked before any control exists, so an undescribed table leaves nothing behind to clean
    // up.
    if (!GetTableInfo(tableId)) {
        UiPort().Beep();
        return nullptr;
    }
    TControl *form = options.Container;
    TForm *newForm = nullptr;
    try {
        if (!form) {
            newForm = new TForm(options.Owner);
            form = newForm;
            // The caller places the form before anything is built on it, because the bars and the
            // rows take their widths from the form as they are made.
            if (options.PlaceForm)
                options.PlaceForm(*newForm);
            if (TEventsKeeper *keeper = EventsKeeper())
                AttachMouseWheelHandlers(newForm, keeper->MouseWheelUpHandler, keeper->MouseWheelDownHandler);
            newForm->SetColor(FormColor(1));
            newForm->lower();
            newForm->SetCaption(GetKeyFieldCaption(tableId));
        }
        // Stays 0 in a container, which gets no bar of its own.
        int barsHeight = 0;
        if (!options.Container)
            barsHeight = CreateButtonsPanel(form, options.ButtonsStyle)->Height();
        // The body comes after the bar, and its scroll box, aligned to fill the form, takes what
        // the bar leaves free.
        TControl *body = CreateEditorBody(form, options.Container, options.ReadOnly, options.HiddenFields,
                                          options.ReadOnlyFields);
        const int bodyHeight = body ? body->Height() : 0;
        if (!options.Container) {
            form->SetHeight(CappedFormHeight(barsHeight, bodyHeight, DesktopHeight()));
        } else if (TControl *parent = options.Container->Parent()) {
            // A parent that owns no components takes the height of the body; one that owns some
            // grows by it. With a body of 200, a parent 300 high becomes 200 in the first case and
            // 500 in the second.
            parent->SetHeight(parent->ComponentCount() == 0 ? bodyHeight : parent->Height() + bodyHeight);
        }
        // A new form shows once it is built: controls made on a hidden form
        // are shown together with it instead of one by one, which is most of
        // the cost of a form of many fields. Nobody sees the difference:
        // nothing runs between the steps.
        if (newForm) {
            // Only a form that is a window of its own is centred; one embedded in another widget
            // stays where it was put. On a free area of 1920 by 1040 starting at 0, a form of 800
            // by 600 moves to 560, 220.
            if (newForm->isWindow())
                if (const QScreen *screen = QGuiApplication::primaryScreen())
                    newForm->move(screen->availableGeometry().center() - newForm->rect().center());
            newForm->Show();
        }
    } catch (const std::exception &error) {
        // The steps raise instead of returning errors, and this is the one place that turns an
        // exception into a null result. Only exceptions derived from std::exception are caught.
        WriteLog(QStringLiteral("TFormCreator::CreateEditorForm"), QString::fromUtf8(error.what()), llError);
        UiPort().Beep();
        // A form nobody owns would be left behind for good.
        if (newForm && !options.Owner)
            delete newForm;
        return nullptr;
    }
    return form;
}

// Needs FTableID set and raises when that table is not described, which CreateEditorForm catches.
// Returns the layout's root control when there is a layout, else the page control. The list of
// hidden fields is also written to: the fields of the status bar are appended to the caller's own
// list.
TControl *TFormCreator::CreateEditorBody(TControl *form, TControl *container, bool readOnly,
                                         QStringList *hiddenFields, const QStringList *readOnlyFields)
{
    const TTableInfo *table = GetTableInfo(FTableID);
    if (!table)
        throw std::runtime_error("Таблица " + FormatFloatGeneral(FTableID).toStdString()
                                 + " не описана");
    // Used only as the last resort for a parent of the rows, when there is no body control at all.
    TControl *target = container ? container : form;

    // The table's id is part of the name, so one form can hold the layouts of several tables, and
    // a second build for the same table finds the existing one. ShiftDynamicPanels looks the
    // layout up by the same name.
    const QString layoutName = QStringLiteral("FormCreatorXML") + FormatFloatGeneral(FTableID);
    auto *layout = form->FindComponent<TFormCreatorXML>(layoutName);
    if (!layout)
        layout = new TFormCreatorXML(form, FTableID);
    // LoadLayout calls this for the controls the layout asks for. It captures the builder itself,
    // so it must not stay set beyond this method.
    layout->OnFieldControl = [this](TFormCreatorXML &owner, TControl *parent, const QString &triggerName,
                                    double referenceId, const QString &fieldName) {
        return CreateFieldControl(owner, parent, triggerName, referenceId, fieldName);
    };
    // The factory is this builder, which is gone once the form is built.
    const auto forgetFactory = qScopeGuard([layout] { layout->OnFieldControl = nullptr; });
    // Set before LoadLayout, because CreateFieldControl reads these three from the layout while it
    // is loading.
    layout->ReadOnlyFields = readOnlyFields;
    layout->ReadOnly = readOnly;
    layout->TabNumber = 1;
    layout->LoadLayout(container);
    // The rows made below go on where the layout stopped counting. If the factory built four
    // fields, the count stands at 5 and the first row added here is DynamicPanel5.
    FTabNumber = layout->TabNumber;

    // A body in a container never gets a status bar; a form gets one only when its table has the
    // creation date field.
    if (!container && HasField(*table, QStringLiteral("INPUT_DATE"))) {
        auto *statusBar = new TdxStatusBar(form);
        statusBar->SetName(QStringLiteral("statusBar"));
        statusBar->SetParent(form);
        SetAlign(statusBar, alBottom);
        statusBar->AddPanel()->AutoHint = false;
        statusBar->SetShowHint(false);
        // Listing the audit fields as hidden keeps the loop below from giving them rows. The check
        // for names already present keeps the caller's list free of duplicates when it is used for
        // a further form.
        if (hiddenFields)
            for (const char *name : StatusBarFields)
                if (!hiddenFields->contains(QLatin1String(name)))
                    hiddenFields->append(QLatin1String(name));
    }

    // The container's name in front keeps the first tabs of several bodies on one form apart. The
    // search for the common parent below uses the same prefix.
    const QString prefix = container ? container->Name() : QString();
    TControl *body = nullptr;
    TcxPageControl *pageControl = nullptr;
    if (layout->HasLayout()) {
        body = layout->RootControl();
    } else {
        // A container holds the pages directly; a form gets a scroll box around them, since the
        // pages can become higher than the form.
        TControl *frame = container;
        if (!container) {
            frame = MakeBodyScrollBox(form);
        }
        pageControl = MakeBodyPages(form, frame);
        pageControl->setTabPosition(QTabWidget::North);
        pageControl->OnChange = ResetScrollBoxPosition;

        // The Tag of a sheet is the top at which its next row goes. It starts at FirstRowTop, and
        // each row or grid added to the sheet moves it down.
        const auto addSheet = [&](const QString &name, const QString &caption) {
            auto *sheet = new TcxTabSheet(form);
            sheet->SetName(name);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pageControl);
            sheet->SetColor(FormColor(1));
            sheet->SetTag(FirstRowTop);
        };
        // This sheet must come first: fields without a group go to it, grids whose group has no
        // tab fall back to page 0, and page 0 gets its final caption at the end of the build.
        addSheet(prefix + QStringLiteral("pnlBody"), GetLangText(QStringLiteral("commons")));
        // One more sheet for each field group of this table. The group's id in the name is what
        // fields and grids find their tab by, so the name must be built in the same way here and
        // there.
        if (TdxMemData *groups = FOptions.FieldGroups) {
            const TField &tableField = groups->FieldByName(u"TABLE_ID");
            const TField &idField = groups->FieldByName(u"TABLES_FIELDS_GROUP_ID");
            const TField &nameField = groups->FieldByName(u"GROUP_NAME");
            for (int row = 0; row < groups->RowCount(); ++row)
                if (groups->RowFloat(row, tableField) == FTableID)
                    addSheet(QStringLiteral("extraSheet")
                                 + FormatFloatGeneral(groups->RowFloat(row, idField)),
                             GetLangText(groups->RowText(row, nameField)));
        }
        body = pageControl;
    }

    // Room for a scroll bar is kept free in two of four cases: in a container without a layout,
    // and on a form with one. In the other two the rows get a scroll width of 0.
    const bool scrollBeside = (container && !layout->HasLayout()) || (layout->HasLayout() && !container);
    const int scrollWidth = scrollBeside ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;

    // Finds the first sheet made above, or a control of that name which a layout brought along.
    // Failing both, the rows go to the first page, then to the body, then to the container or form
    // itself.
    auto *common = form->FindComponent<TControl>(prefix + QStringLiteral("pnlBody"));
    if (!common) {
        auto *pages = dynamic_cast<TcxPageControl *>(body);
        common = pages && pages->PageCount() > 0 ? GetBodyContainer(pages->Pages(0))
                                                 : (body ? GetBodyContainer(body) : target);
    }

    MakeHintStyle(form);

    double keyFieldId = 0;
    for (const TFldInfo &field : table->Fields) {
        // Stands before the checks that skip a field, so a grid meant to come before a field is
        // built even when that field is placed by the layout, hidden, virtual or the key.
        if (GetReferenceShownBeforeField(table, field.Table_Field_ID))
            CreateSubTableGrids(body, form, field.Table_Field_ID);
        // The layout has already built this field; a second editor would carry the same name.
        if (layout->PlacedFields().contains(field.Field_Name))
            continue;
        if (field.Primary_Key_Bool) {
            // The key gets no row. Its id is kept because its caption becomes the title of the
            // first tab.
            keyFieldId = field.Table_Field_ID;
            continue;
        }
        const bool hidden = InList(hiddenFields, field.Field_Name) || !field.Visible_Bool;
        // One reason is enough: the caller's list, the field's own description or a form that is
        // read-only as a whole.
        const bool fieldReadOnly =
            InList(readOnlyFields, field.Field_Name) || !field.User_Can_Edit_Bool || readOnly;
        if (field.Virtual_Bool)
            continue;
        // The tab of the field's group replaces this default only when the body has pages and one
        // of them bears the group's id: a GROUP_ID of 7 looks for "extraSheet7". Otherwise the
        // field stays among the common ones.
        TControl *parent = common;
        if (field.GROUP_ID > 0)
            if (auto *pages = dynamic_cast<TcxPageControl *>(body))
                for (int i = 0; i < pages->PageCount(); ++i)
                    if (pages->Pages(i)->Name().compare(QStringLiteral("extraSheet")
                                                            + FormatFloatGeneral(std::trunc(field.GROUP_ID)),
                                                        Qt::CaseInsensitive)
                        == 0)
                        parent = pages->Pages(i);

        TFieldEditorOptions row;
        row.Parent = parent;
        row.Owner = form;
        row.Hint = field.Field_Description;
        row.ScrollWidth = scrollWidth;
        row.Format = field.Field_Format;
        row.ReadOnly = fieldReadOnly;
        row.Precision = field.Field_Precision;
        row.Size = field.Field_Size;
        row.DataTypeID = field.Data_Type_ID;
        row.Caption = field.Field_Caption;
        row.FieldName = field.Field_Name;
        row.FieldID = field.Table_Field_ID;
        row.TableID = FTableID;
        // Gives the row panel its name, so the number may advance only after a row was really
        // made; the branches below see to that.
        row.TabNumber = FTabNumber;
        // The link is tried first, because a link field is also a number and would otherwise get a
        // plain number editor. A hidden link still gets its panel, invisible, and uses up a
        // number; a hidden field that is no link gets neither.
        if (CreateReferencePanel(row, false, hidden)) {
            ++FTabNumber;
        } else if (!hidden) {
            CreateFieldEditor(row);
            ++FTabNumber;
        }
    }
    // With 0 for the field, this builds the grids that name no field to stand before, below the
    // rows already made.
    CreateSubTableGrids(body, form, 0);

    if (layout->HasLayout()) {
        // Waits until rows and grids exist, so that the layout arranges them together with its own
        // controls.
        layout->Arrange();
    } else {
        // Reads the Tags of the sheets, which are final only now that the last row and grid are
        // in.
        FitHeightToControls(pageControl);
        // If no key field was met, the id is 0 and the tab takes the caption of the form instead.
        pageControl->Pages(0)->SetCaption(GetCaptionText(form, 0, keyFieldId));
    }
    return body;
}

const TMemIniFile &TFormCreator::SettingsFile() const
{
    return FOptions.Settings ? *FOptions.Settings : GetSettingsIniFile();
}

// The setting is kept by field name alone, so fields of the same name in different tables share
// one height. Without a setting the default height applies.
int TFormCreator::MemoRowHeight(const QString &fieldName) const
{
    return SettingsFile().ReadInteger(QStringLiteral("Memos"), QStringLiteral("mem") + fieldName,
                                      DefaultMemoHeight);
}

TMinderBase *TFormCreator::ParentMinderOf(const TComponent *form) const
{
    // A form being built has no minder among its components yet; the minder
    // that builds it is the one it will get.
    const TMinderBase *minder = FindMinder(form);
    if (!minder)
        minder = FOptions.Minder;
    return minder ? minder->ParentMinder() : nullptr;
}

// Null without a data module or without the data set in it; the callers then build no grids.
TdxMemData *TFormCreator::References() const
{
    return FOptions.DataModule
               ? FOptions.DataModule->FindComponent<TdxMemData>(QStringLiteral("mddirTABLES_REFERENCES"))
               : nullptr;
}

// Works in two ways. Normally it adds a numbered row panel with a label and the editor to the
// parent; with Place set, a layout has its own spot and label, and only the editor is made and
// handed back through Place. A data type the switch does not know leaves a row with a label and no
// editor.
void TFormCreator::CreateFieldEditor(const TFieldEditorOptions &field)
{
    const bool inPlace = field.Place != nullptr;
    TControl *row = field.Parent;
    TPanel *rowPanel = nullptr;
    int rowHeight = RowHeight;
    if (!inPlace) {
        rowPanel = MakePanel(field.Owner, field.Parent,
                             QStringLiteral("DynamicPanel") + QString::number(field.TabNumber));
        rowPanel->SetHint(field.FieldName);
        // The parent's Tag is the top of the first free line. The height is provisional until the
        // label has been wrapped.
        rowPanel->SetBounds(0, int(field.Parent->Tag()), field.Parent->Width() - 15, RowHeight);
        PaintPanel(rowPanel, FormColor(1));
        SetAnchors(rowPanel, akLeft | akTop | akRight);
        auto *label = new TLabel(field.Owner);
        label->SetName(QStringLiteral("l") + field.FieldName);
        label->SetCaption(field.Caption);
        label->SetParent(rowPanel);
        label->SetLeft(field.LeftOffset + LabelLeft);
        label->SetTop(2);
        WrapLabel(label);
        if (label->Height() < RowHeight)
            label->SetHeight(RowHeight);
        // A caption that wraps over several lines makes the whole row higher, and the editor's top
        // is worked out from this height.
        rowHeight = label->Height() + 2;
        row = rowPanel;
    }
    // A memo's height comes from the settings and replaces the label's, in a layout as well as in
    // a row.
    if (field.DataTypeID == 2)
        rowHeight = MemoRowHeight(field.FieldName);
    // Moves the start of the next row below this one: a Tag of 8 and a row 23 high put the next
    // row at 31.
    field.Parent->SetTag(field.Parent->Tag() + rowHeight);
    if (rowPanel)
        rowPanel->SetHeight(rowHeight);

    // Taken only now that the row has its final size; the editor, the buttons and their fitting
    // below all work from these values.
    const int rowWidth = row->Width();
    const int editorWidth = EditorWidth(rowWidth);
    const int column = field.LeftOffset + EditorColumn;
    const int top = EditorTop(rowHeight);

    // Collects the triggers that get a button beside this field: type 10, tied to the field, at
    // location 0 or 2. In a layout none are collected, as it asks for its buttons by trigger name
    // through CreateFieldControl.
    std::vector<TSystemTriggerForExecute> triggers;
    if (!inPlace) {
        // A field given without an id is looked up by name; if that finds nothing above 0, the row
        // gets no trigger buttons.
        const double fieldId =
            field.FieldID != 0 ? field.FieldID : GetFieldIDByName(field.FieldName, field.TableID);
        if (const TTableInfo *table = fieldId > 0 ? GetTableInfo(field.TableID) : nullptr)
            for (const TSystemTrigger &trigger : table->SystemTriggers)
                if (trigger.System_Trigger_Type_ID == 10 && trigger.Button_Field_ID == fieldId
                    && (trigger.Button_Location == 2 || trigger.Button_Location == 0)
                    && IsTriggerAllowed(FOptions.DataModule, trigger.System_Trigger_ID)) {
                    TSystemTriggerForExecute entry;
                    entry.IDText = FormatFloatGeneral(trigger.System_Trigger_ID);
                    entry.PictureID = trigger.System_Picture_ID;
                    entry.Text = trigger.System_Trigger;
                    entry.Trigger = trigger;
                    triggers.push_back(std::move(entry));
                }
    }
    // A read-only editor takes the colour of its row and so looks like plain text on it.
    const QColor readOnlyColor = rowPanel ? rowPanel->Color() : FormColor(1);

    TcxCustomEdit *editor = nullptr;
    // The common settings of an editor of the row.
    const auto place = [&](TcxCustomEdit *edit, const QString &prefix, int left, int editTop, int width,
                           int height) {
        // The prefix tells the kind of editor, the rest is the field. Owner-wide searches find the
        // editor by this name, so both parts matter beyond this method.
        edit->SetName(prefix + field.FieldName);
        edit->SetParent(row);
        edit->SetBounds(left, editTop, width, height);
        edit->Properties()->SetReadOnly(field.ReadOnly);
        // Comes after SetReadOnly, which may paint a colour of its own. Check boxes keep theirs.
        if (field.ReadOnly && !dynamic_cast<TcxCheckBox *>(edit))
            edit->SetColor(readOnlyColor);
        edit->SetHint(field.Hint);
        // A refusal of what is typed names the field.
        if (auto *text = qobject_cast<TcxTextEditProperties *>(edit->Properties()))
            text->SetFieldCaption(field.Caption);
        // With two editors in a row the one placed last wins, here and in the local variable used
        // for the fitting below.
        if (field.Place)
            *field.Place = edit;
        editor = edit;
    };
    // An invalid variant and a null one both count as no default, so an editor never receives an
    // empty value as if it had been chosen.
    const bool hasDefault = field.DefaultValue.isValid() && !field.DefaultValue.isNull();
    switch (field.DataTypeID) {
    case 1:
    case 9: {
        auto *edit = new TcxTextEdit(field.Owner);
        const TTextFormat format = TextFormat(field.Format);
        edit->Properties()->SetMaxLength(field.Size);
        edit->Properties()->SetAnsiText(KeepsAnsiText(field));
        edit->Properties()->SetFieldCaption(field.Caption);
        if (format.UpperCase)
            edit->Properties()->SetCharCase(ecUpperCase);
        if (format.Password)
            edit->Properties()->SetEchoMode(eemPassword);
        // A text edit keeps its own height, the platform's 21.
        place(edit, QStringLiteral("edt"), column, top,
              std::clamp(editorWidth, MinEditorWidth, MaxEditorWidth), RowHeight);
        // The editor is anchored to both sides and would follow the form to any width; these
        // limits hold it within the range when the form is resized later. In a layout the layout
        // decides.
        if (!inPlace) {
            edit->setMinimumWidth(MinEditorWidth);
            edit->setMaximumWidth(MaxEditorWidth);
        }
        if (hasDefault)
            edit->SetText(field.DefaultValue.toString());
        break;
    }
    case 2: {
        auto *memo = new TcxMemo(field.Owner);
        memo->Properties()->SetScrollBars(ssVertical);
        memo->Properties()->SetMaxLength(field.Size);
        memo->Properties()->SetAnsiText(KeepsAnsiText(field));
        memo->Properties()->SetFieldCaption(field.Caption);
        // Starts at 1 and leaves 4 pixels below: in a row 60 high the memo is 55 high.
        place(memo, QStringLiteral("mem"), column, 1, editorWidth, rowHeight - 5);
        if (hasDefault)
            memo->SetText(field.DefaultValue.toString());
        // Memo rows are the only field rows that get the resize handler. In a layout there is no
        // row panel to resize.
        if (rowPanel)
            if (TEventsKeeper *keeper = EventsKeeper())
                AttachMouseMoveHandler(rowPanel, keeper->PanelResizeHandler);
        break;
    }
    case 3:
    case 4: {
        TcxTimeEdit *time = nullptr;
        // The time edit is made and placed first so that the date edit, placed after it, ends up
        // as the row's editor and as the control handed back through Place.
        if (field.DataTypeID == 4) {
            time = new TcxTimeEdit(field.Owner);
            place(time, QStringLiteral("dti"), field.LeftOffset + 235, top, 70, RowHeight);
            // The hint set by the common settings is taken away again, so only the date edit shows
            // it.
            time->SetHint(QString());
        }
        auto *date = new TcxDateEdit(field.Owner);
        place(date, QStringLiteral("dat"), column, top, 95, RowHeight);
        // Qt's tab order follows creation, which would lead to the time before the date; this
        // turns it round.
        if (time)
            QWidget::setTabOrder(date, time);
        // A date is a day number whose fraction is the time of day: 45000.75 puts day 45000 into
        // the date edit and 0.75, six in the evening, into the time edit. A field of type 3 drops
        // the fraction.
        if (hasDefault) {
            const double value = field.DefaultValue.toDouble();
            date->SetDate(std::floor(value));
            if (time)
                time->SetTime(value - std::floor(value));
        }
        break;
    }
    case 5: {
        auto *spin = new TcxSpinEdit(field.Owner);
        spin->Properties()->SetMaxValue(64000);
        place(spin, QStringLiteral("spn"), column, top, 50, RowHeight);
        // Without a default a whole number starts empty: a 0 nobody typed
        // would be saved as a year of 0 or a count nobody made.
        if (hasDefault)
            spin->SetValue(field.DefaultValue.toInt());
        break;
    }
    case 6: {
        auto *currency = new TcxCurrencyEdit(field.Owner);
        currency->Properties()->SetAlignment(taRightJustify);
        const TNumberDisplay display = NumberDisplay(field.FieldName, field.Precision, field.Format);
        currency->Properties()->SetDisplayFormat(display.DisplayFormat);
        // A negative number of places means that the display sets none, and the editor keeps its
        // own.
        if (display.DecimalPlaces >= 0)
            currency->Properties()->SetDecimalPlaces(display.DecimalPlaces);
        // Size and precision bound what can be entered, so the limits follow the described column.
        currency->Properties()->SetLimits(NumberLimits(field.Size, field.Precision));
        place(currency, QStringLiteral("cur"), column, top, 170, RowHeight);
        // Unlike the whole number above, an amount without a default starts at 0.
        currency->SetValue(hasDefault ? field.DefaultValue.toDouble() : 0);
        break;
    }
    case 7: {
        auto *check = new TcxCheckBox(field.Owner);
        // The row's label already names the field, so the box has no text of its own.
        check->SetCaption(QString());
        place(check, QStringLiteral("chk"), field.LeftOffset + 132, top, 20, RowHeight);
        break;
    }
    case 8: {
        auto *edit = new TcxButtonEdit(field.Owner);
        TcxEditButton *button = edit->Properties()->Buttons(0);
        button->SetKind(bkEllipsis);
        button->SetHint(GetLangText(QStringLiteral("select")));
        button->SetCaption(GetLangText(QStringLiteral("select")));
        // A read-only field offers nothing to choose, so the button disappears instead of
        // refusing.
        button->SetVisible(!field.ReadOnly);
        edit->Properties()->SetHideCursor(!field.ReadOnly);
        // Only the upper limit is applied here; in a row the minimum width set next takes care of
        // the lower one.
        place(edit, QStringLiteral("bed"), column, top, std::min(editorWidth, MaxEditorWidth), RowHeight);
        if (!inPlace) {
            edit->setMinimumWidth(MinEditorWidth);
            edit->setMaximumWidth(MaxEditorWidth);
        }
        break;
    }
    default:
        break;
    }
    // Only the editors that stretch are cut to the row's right edge. Dates, numbers and check
    // boxes have fixed widths.
    if (editor
        && (field.DataTypeID == 1 || field.DataTypeID == 9 || field.DataTypeID == 2 || field.DataTypeID == 8))
        editor->SetWidth(FitRightEdge(editor->Left(), editor->Width(), rowWidth, field.ScrollWidth));
    // The anchors follow the last change of width, since they keep the distances of that moment. A
    // memo is also tied to the bottom and so grows with a row that is made higher.
    if (editor && !inPlace) {
        switch (field.DataTypeID) {
        case 1:
        case 9:
        case 8:
            SetAnchors(editor, akLeft | akTop | akRight);
            break;
        case 2:
            SetAnchors(editor, akLeft | akTop | akRight | akBottom);
            break;
        default:
            break;
        }
    }

    // One square button per trigger, side by side: three triggers make a panel three times
    // RowHeight wide. The panel has no name, so a search for numbered rows does not meet it.
    if (!inPlace && !triggers.empty()) {
        auto *panel = MakePanel(field.Owner, rowPanel, QString());
        PaintPanel(panel, rowPanel->Color());
        const int width = RowHeight * int(triggers.size());
        const int base = editor ? editor->Left() : 0;
        const int left = RowButtonsAt(base, width, rowWidth, field.ScrollWidth);
        panel->SetBounds(left, EditorTop(rowHeight), width, RowHeight);
        // Must repeat the anchors the editor was given above, because FitBeforeRowButtons sets
        // them anew after it has narrowed the editor.
        const TAnchors anchors = field.DataTypeID == 2 ? akLeft | akTop | akRight | akBottom
                                 : field.DataTypeID == 1 || field.DataTypeID == 9 || field.DataTypeID == 8
                                     ? akLeft | akTop | akRight
                                     : TAnchors();
        FitBeforeRowButtons(editor, anchors, panel, base);
        // A trigger whose button the owner already has is left out, which keeps the names unique.
        // Its place in the panel stays empty, as positions go by index.
        for (size_t n = 0; n < triggers.size(); ++n)
            if (!field.Owner->FindComponent(QStringLiteral("btnUserButton") + triggers[n].IDText))
                MakeUserButton(panel, field.Owner, triggers[n], RowHeight * int(n), 0, RowHeight, RowHeight);
    }
}

// Called back by the layout for a control it wants. The first argument that is filled decides: a
// trigger name makes a button, a field name an editor, a reference id a sub-table grid. Null means
// that nothing was made, for instance because the field is not described.
TComponent *TFormCreator::CreateFieldControl(TFormCreatorXML &layout, TControl *parent,
                                             const QString &triggerName, double referenceId,
                                             const QString &fieldName)
{
    const TTableInfo *table = GetTableInfo(FTableID);
    if (!triggerName.isEmpty()) {
        TcxButton *last = nullptr;
        // Several triggers may share the name; each gets its button at the same spot, and the last
        // one is returned.
        if (table)
            for (const TSystemTrigger &trigger : table->SystemTriggers)
                if (trigger.SYSTEM_TRIGGER_NAME == triggerName && trigger.System_Trigger_Type_ID == 10
                    && (trigger.Button_Location == 2 || trigger.Button_Location == 0)
                    && IsTriggerAllowed(FOptions.DataModule, trigger.System_Trigger_ID)) {
                    TSystemTriggerForExecute entry;
                    entry.IDText = FormatFloatGeneral(trigger.System_Trigger_ID);
                    entry.PictureID = trigger.System_Picture_ID;
                    // Together with a trigger name, the field name serves as the button's text
                    // instead of naming a field.
                    entry.Text = fieldName.isEmpty() ? GetLangText(trigger.System_Trigger) : fieldName;
                    entry.Trigger = trigger;
                    last = MakeUserButton(parent, parent->Owner(), entry, 0, 0, RowHeight, RowHeight);
                    last->SetTag(std::int64_t(trigger.System_Trigger_Type_ID));
                }
        return last;
    }
    if (!fieldName.isEmpty()) {
        const TFldInfo *info = GetFieldInfoByName(fieldName, FTableID);
        if (!info)
            return nullptr;
        const bool hidden = !info->Visible_Bool;
        // Receives the editor through Place from whichever of the two methods below builds it.
        TComponent *placed = nullptr;
        TFieldEditorOptions field;
        field.Parent = parent;
        field.Owner = layout.Owner();
        field.Place = &placed;
        field.Hint = info->Field_Description;
        field.Format = info->Field_Format;
        // Same rule as for the rows, but with the list and the flag that CreateEditorBody left in
        // the layout.
        field.ReadOnly =
            InList(layout.ReadOnlyFields, fieldName) || !info->User_Can_Edit_Bool || layout.ReadOnly;
        // While a layout loads, its own counter is the valid one; FTabNumber takes it over only
        // after loading.
        field.TabNumber = layout.TabNumber;
        field.Precision = info->Field_Precision;
        field.Size = info->Field_Size;
        field.DataTypeID = info->Data_Type_ID;
        field.Caption = info->Field_Caption;
        field.FieldName = info->Field_Name;
        field.FieldID = info->Table_Field_ID;
        field.TableID = FTableID;
        // A hidden link is built all the same and only made invisible, while a hidden field of
        // another kind is not built at all.
        if (CreateReferencePanel(field, false, hidden)) {
            ++layout.TabNumber;
            return placed;
        }
        if (hidden)
            return nullptr;
        CreateFieldEditor(field);
        ++layout.TabNumber;
        return placed;
    }
    if (referenceId > 0 && parent->Owner()) {
        // The grid and its parts are owned by the form and found through it, so the parent's owner
        // must itself be a control.
        auto *form = dynamic_cast<TControl *>(parent->Owner());
        if (!form)
            return nullptr;
        // The grid builder advances this number for the walk in CreateSubTableGrids. Here one
        // known grid is built and the value is dropped.
        int orderNumber = 0;
        // CreateSubTableGrid counts in FTabNumber, so the layout's counter takes its place for the
        // call. Afterwards the advanced number goes back to the layout and the builder's own is
        // restored.
        const int tabNumber = FTabNumber;
        FTabNumber = layout.TabNumber;
        CreateSubTableGrid(parent, form, orderNumber, FormatFloatGeneral(referenceId), ParentMinderOf(form));
        layout.TabNumber = FTabNumber;
        FTabNumber = tabNumber;
        return form->FindComponent(QStringLiteral("DynamicGRDV") + FormatFloatGeneral(referenceId));
    }
    return nullptr;
}

// Style 1 makes a bar at the bottom with OK and cancel; any other style makes a tool bar at the
// top. Both name their buttons btnSave and btnClose, so code that looks for them need not know the
// style.
TControl *TFormCreator::CreateButtonsPanel(TControl *form, int style)
{
    TImageList *images = FOptions.ButtonImages;
    if (style == 1) {
        TPanel *bar = MakePanel(form, form, QStringLiteral("pnlButtons"));
        bar->SetBounds(0, 0, form->Width(), 40);
        bar->SetColor(FormColor(1));
        SetAlign(bar, alBottom);
        MakeLine(form, bar, 8, 3, bar->Width() - 16, 3);
        const auto button = [&](const QString &name, const QString &caption, int left, int result) {
            auto *made = new TcxButton(form);
            made->SetName(name);
            made->SetCaption(caption);
            made->SetParent(bar);
            made->SetBounds(left, 8, 75, 25);
            SetAnchors(made, akTop | akRight);
            made->SetDefaultColor(FormColor(3));
            made->SetHotColor(FormColor(3));
            // On a form shown modally, pressing the button ends it with this result.
            made->SetModalResult(result);
            made->SetNativeStyle(true);
        };
        // On a form 600 wide OK runs from 430 to 505 and cancel from 510 to 585. Anchored to the
        // right, they keep that margin of 15 as the form grows.
        button(QStringLiteral("btnSave"), QStringLiteral("OK"), form->Width() - 170, mrOk);
        button(QStringLiteral("btnClose"), GetLangText(QStringLiteral("cancel")), form->Width() - 90,
               mrCancel);
        return bar;
    }

    TPanel *bar = MakePanel(form, form, QStringLiteral("pnlToolBar"));
    bar->SetBounds(0, 0, form->Width(), 27);
    bar->SetColor(FormColor(2));
    SetAlign(bar, alTop);
    const auto toolButton = [&](TControl *parent, const QString &name, int left, const QString &hint,
                                int image) {
        auto *made = new TcxButton(form);
        made->SetName(name);
        made->SetParent(parent);
        made->SetBounds(left, 1, 25, 24);
        made->SetHint(GetLangText(hint));
        made->SetGlyph(ImageOf(images, image));
        made->SetLayout(blGlyphRight);
        // Takes the parent's colour at this moment, so the parent must be painted before its
        // buttons are made.
        made->SetDefaultColor(parent->Color());
        made->SetNativeStyle(true);
        return made;
    };
    // Positions build on each other: save starts at 5 and is 25 wide, so print starts at 33 and
    // ends at 58, and the bar of the user buttons starts at 75.
    TcxButton *save = toolButton(bar, QStringLiteral("btnSave"), 5, QStringLiteral("save"), 0);
    TcxButton *print = toolButton(bar, QStringLiteral("btnPrint"), save->Left() + save->Width() + 3,
                                  QStringLiteral("print"), 10);

    if (FTableID > 0)
        if (const TTableInfo *table = GetTableInfo(FTableID)) {
            TPanel *userBar = nullptr;
            int count = 0;
            for (const TSystemTrigger &trigger : table->SystemTriggers) {
                // Triggers tied to a field are passed over here because their buttons stand in the
                // field's row.
                if (trigger.System_Trigger_Type_ID != 10 || trigger.Button_Location == 1
                    || trigger.Button_Field_ID > 0
                    || !IsTriggerAllowed(FOptions.DataModule, trigger.System_Trigger_ID))
                    continue;
                // Comes before the test for print triggers, so these are registered with the
                // minder too although they get no button.
                if (FOptions.Minder)
                    FOptions.Minder->AddTriggerForExecute(trigger);
                // Print triggers are offered by the print menu, not as buttons.
                if (trigger.SYSTEM_TRIGGER_NAME.startsWith(QLatin1String("print_"), Qt::CaseInsensitive))
                    continue;
                // Made with the first button, so a table without such triggers has no empty panel
                // on its bar.
                if (!userBar) {
                    userBar = MakePanel(form, bar, QStringLiteral("pnlUserToolBar"));
                    userBar->SetBounds(print->Left() + print->Width() + 17, 1, 20, 27);
                    PaintPanel(userBar, FormColor(2));
                }
                TSystemTriggerForExecute entry;
                entry.IDText = FormatFloatGeneral(trigger.System_Trigger_ID);
                entry.PictureID = trigger.System_Picture_ID;
                entry.Text = GetLangText(trigger.System_Trigger);
                entry.Trigger = trigger;
                // The position goes by the count of buttons made, not by the trigger's place in
                // the list, so skipped triggers leave no gap.
                TcxButton *button =
                    MakeUserButton(userBar, form, entry, ToolBarUserButtonLeft(count++), 0, 25, 24);
                button->SetLayout(blGlyphRight);
                // The bar sizes itself to its buttons.
                userBar->SetWidth(ChildrenRight(userBar));
            }
        }

    // A panel of its own, aligned right, keeps the closing button at the edge whatever the width
    // of the form.
    TPanel *closePanel = MakePanel(form, bar, QStringLiteral("pnlClose"));
    closePanel->SetBounds(0, 0, 38, 26);
    PaintPanel(closePanel, FormColor(2));
    SetAlign(closePanel, alRight);
    MakeLine(form, closePanel, 5, 2, 1, 21);
    // The cross closes the form as a window's own cross does: by the mouse,
    // or by Ctrl+F4. Tab never stops on it, where Enter or Space would close
    // the form of a person walking back to the print button.
    toolButton(closePanel, QStringLiteral("btnClose"), 10, QStringLiteral("close"), 1)
        ->setFocusPolicy(Qt::ClickFocus);
    return bar;
}

// The trigger's id text becomes part of the button's name, by which the row builders see whether
// the owner already has it. The button takes its panel's colour, so the panel has to be painted
// first.
TcxButton *TFormCreator::MakeUserButton(TControl *panel, TComponent *owner,
                                        const TSystemTriggerForExecute &trigger, int left, int top, int width,
                                        int height)
{
    auto *button = new TcxButton(owner);
    button->SetName(QStringLiteral("btnUserButton") + trigger.IDText);
    button->SetParent(panel);
    button->SetBounds(left, top, width, height);
    button->SetHint(trigger.Text);
    button->SetLayout(blGlyphLeft);
    button->SetDefaultColor(panel->Color());
    button->SetNativeStyle(true);
    LoadButtonPicture(button, trigger.PictureID);
    return button;
}

// The picture is only decoration, so no failure stops the build. A picture that could not be
// fetched is logged and the button stays plain; a file that was fetched but cannot be loaded is
// reported to the user.
void TFormCreator::LoadButtonPicture(TcxButton *button, double pictureId)
{
    // No picture id, no picture: nothing to ask the server.
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (pictureId <= 0 || !store || !FOptions.DataModule)
        return;
    QString path;
    try {
        store->GetSystemPicture(*FOptions.DataModule, path, pictureId);
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TFormCreator::LoadButtonPicture"), QString::fromUtf8(error.what()), llError);
        return;
    }
    if (path.isEmpty())
        return;
    try {
        QPixmap picture;
        LoadBitmapFromFile(path, picture);
        button->SetGlyph(picture);
    } catch (const std::exception &) {
        UiPort().ShowMessage(GetLangTextFmt(QStringLiteral("image_not_loaded"), 0, {path}));
    }
}

// Builds the row of a field that links to another table. False means that the field is no link and
// nothing was made, so the caller goes on to CreateFieldEditor; true means that the row exists,
// even if hidden. Only numbers, type 6, can be links.
bool TFormCreator::CreateReferencePanel(const TFieldEditorOptions &field, bool forceDropDown, bool hidden)
{
    if (field.DataTypeID != 6)
        return false;
    // A field that is the master field of no reference is a link only when
    // another field of its table names the table it links to.
    bool dynamicLink = false;
    // A field id of 0 skips this test: the row then counts as a link to the table given in TableID
    // itself.
    if (field.FieldID > 0 && !FindTableReference(field.FieldID, 1)) {
        const TFldInfo *info = GetFieldInfoByName(field.FieldName, field.TableID);
        if (!info || info->Table_ID_Field_ID == 0)
            return false;
        dynamicLink = true;
    }

    const bool inPlace = field.Place != nullptr;
    const QString &name = field.FieldName;
    TControl *row = field.Parent;
    TPanel *rowPanel = nullptr;
    if (!inPlace) {
        rowPanel = MakePanel(field.Owner, field.Parent,
                             QStringLiteral("DynamicPanel") + QString::number(field.TabNumber));
        rowPanel->SetHint(name);
        rowPanel->SetBounds(0, int(field.Parent->Tag()), field.Parent->Width() - 15, RowHeight);
        PaintPanel(rowPanel, FormColor(1));
        SetAnchors(rowPanel, akLeft | akTop | akRight);
        row = rowPanel;
    }

    if (dynamicLink) {
        // The engine builds the link into the panel once it knows the table.
        if (rowPanel)
            rowPanel->SetHeight(0);
        // The panel fills the row, which has no height yet. The number edit beside it is invisible
        // but bears the name a plain number field would have, so the field's value has an editor
        // to live in.
        TPanel *linkPanel = MakePanel(field.Owner, row, QStringLiteral("pnlDynamicLink") + name);
        SetAlign(linkPanel, alClient);
        auto *value = new TcxCurrencyEdit(field.Owner);
        value->SetName(QStringLiteral("cur") + name);
        value->SetParent(row);
        value->SetBounds(0, 0, 0, RowHeight);
        value->SetVisible(false);
        value->Properties()->SetReadOnly(field.ReadOnly);
        if (field.Place)
            *field.Place = value;
        // Returns without moving the parent's Tag: a row of height 0 takes no room, and the next
        // one starts at the same top.
        return true;
    }

    // Stays 0 in a layout, so that the Tag of the layout's control is not moved at the end.
    int rowHeight = 0;
    if (rowPanel) {
        auto *label = new TLabel(field.Owner);
        label->SetName(QStringLiteral("l") + name);
        label->SetCaption(field.Caption);
        label->SetParent(rowPanel);
        label->SetLeft(field.LeftOffset + LabelLeft);
        label->SetTop(4);
        WrapLabel(label);
        if (label->Height() < RowHeight)
            label->SetHeight(RowHeight);
        rowHeight = label->Height() + 2;
        rowPanel->SetHeight(rowHeight);
    }
    const int rowWidth = row->Width();
    // Unlike a field editor's, with no least width.
    const int editorWidth = rowWidth - 140;
    const int editorLeft = field.LeftOffset + EditorColumn;
    const double linkedTableId = field.FieldID != 0 ? GetLinkedTableID(field.FieldID) : field.TableID;

    // 1, 4 and 5 make a drop-down list, 2 and 3 an edit with a button. Any other kind leaves the
    // row with its label and perhaps its buttons but without an editor, which is why the code
    // below allows for a null editor.
    int kind = 1;
    if (!forceDropDown) {
        kind = GetLinkObjectClassID(name, linkedTableId, field.TableID);
        // A link the description leaves without a look is a drop-down list
        // when the parent form has the linked table's rows at hand.
        if (kind == 0 && FOptions.Minder) {
            // Looks in the minder's environment for the linked table's data set as held by the
            // parent minder; only when it is there does the link become a list.
            TEnvironmentElement key;
            key.Index = 0;
            key.Owner = FOptions.Minder->ParentMinder();
            key.TableID = linkedTableId;
            if (FindEnvironmentElement(&FOptions.Minder->Environment(), key))
                kind = 1;
        }
    }

    // The row's buttons: history, the own table's triggers of the field, the
    // linked table's triggers of its links.
    std::vector<TSystemTriggerForExecute> entries;
    const QString fieldIdText = FormatFloatGeneral(field.FieldID);
    const TTableInfo *linkedTable = GetTableInfo(linkedTableId);
    if (field.FieldID > 0) {
        // History is offered when the linked table keeps it and the own table has the companion
        // column: for CLIENT_ID that is H_CLIENT_ID. The "chk_" in front of the id marks the entry
        // as a check box for the loop below.
        if (linkedTable && linkedTable->HISTORY_BOOL
            && GetFieldInfoByName(QStringLiteral("H_") + name, field.TableID)) {
            TSystemTriggerForExecute entry;
            entry.IDText = QStringLiteral("chk_") + fieldIdText;
            entry.Text = GetLangText(QStringLiteral("use_history"));
            entries.push_back(std::move(entry));
        }
        if (const TTableInfo *table = GetTableInfo(field.TableID))
            for (const TSystemTrigger &trigger : table->SystemTriggers)
                if (trigger.System_Trigger_Type_ID == 10 && trigger.Button_Field_ID == field.FieldID
                    && (trigger.Button_Location == 2 || trigger.Button_Location == 0)
                    && IsTriggerAllowed(FOptions.DataModule, trigger.System_Trigger_ID)) {
                    TSystemTriggerForExecute entry;
                    entry.IDText = FormatFloatGeneral(trigger.System_Trigger_ID);
                    entry.PictureID = trigger.System_Picture_ID;
                    entry.Text = GetLangText(trigger.System_Trigger);
                    entry.Trigger = trigger;
                    entries.push_back(std::move(entry));
                }
    }
    // These triggers belong to the linked table, not to the one being edited, and are told by type
    // 14.
    if (linkedTable)
        for (const TSystemTrigger &trigger : linkedTable->SystemTriggers)
            if (trigger.System_Trigger_Type_ID == 14
                && IsTriggerAllowed(FOptions.DataModule, trigger.System_Trigger_ID)) {
                TSystemTriggerForExecute entry;
                // Two fields of a form can link to the same table and so bring the same trigger.
                // The field's id keeps their buttons apart: trigger 31 gives 31_7 for field 7 and
                // 31_9 for field 9.
                entry.IDText = FormatFloatGeneral(trigger.System_Trigger_ID) + u'_' + fieldIdText;
                entry.PictureID = trigger.System_Picture_ID;
                entry.Text = GetLangText(trigger.System_Trigger);
                entry.Trigger = trigger;
                entries.push_back(std::move(entry));
            }

    const QColor readOnlyColor = rowPanel ? rowPanel->Color() : FormColor(1);
    TControl *editor = nullptr;
    if (kind == 1 || kind == 4 || kind == 5) {
        auto *lookup = new TLookupComboBoxEx(field.Owner);
        lookup->SetName(QStringLiteral("dle") + name);
        lookup->SetParent(row);
        if (field.Place)
            *field.Place = lookup;
        // Replaces the wheel's usual effect, so that scrolling the form over a closed list does
        // not change the chosen record.
        AttachMouseWheelHandlers(lookup, LookupComboMouseWheel, LookupComboMouseWheel);
        // One line per record: the list has no header to hide.
        lookup->Properties()->SetDropDownAutoSize(true);
        lookup->Properties()->SetDropDownSizeable(true);
        // Read-only first: the switch paints the editors' own read-only
        // colour, which the row's colour then replaces.
        lookup->Properties()->SetReadOnly(field.ReadOnly);
        if (!inPlace) {
            lookup->setMinimumWidth(MinEditorWidth);
            lookup->setMaximumWidth(MaxEditorWidth);
            // Cut to the row first and then to the maximum; the minimum is left to the setting
            // above.
            const int width =
                std::min(FitRightEdge(editorLeft, editorWidth, rowWidth, field.ScrollWidth), MaxEditorWidth);
            lookup->SetBounds(editorLeft, EditorTop(rowHeight), width, RowHeight);
            SetAnchors(lookup, akLeft | akTop | akRight);
            if (field.ReadOnly)
                lookup->SetColor(readOnlyColor);
        } else {
            // A layout places the editor; it is one line high all the same.
            lookup->SetHeight(RowHeight);
        }
        lookup->SetHint(field.Hint);
        if (hidden)
            lookup->SetVisible(false);
        editor = lookup;
        // The button that opens the linked record stands directly right of the list and is 19
        // high; taking 9 from half the row's height centres it, so in a row 40 high it runs from
        // 11 to 30.
        const TFldInfo *info = field.FieldID > 0 ? GetFieldInfo(field.FieldID) : nullptr;
        if (info && info->SHOW_LINK_BUTTON_BOOL) {
            auto *button = new TcxButton(field.Owner);
            button->SetName(lookup->Name() + QStringLiteral("_btnLookupLink"));
            button->SetParent(row);
            button->SetBounds(lookup->Left() + lookup->Width(), row->Height() / 2 - 9, 20, 19);
            button->SetLayout(blGlyphLeft);
            button->SetNativeStyle(true);
            button->SetCaption(QString());
            // Tab goes from field to field without stopping on the button.
            button->SetTabStop(false);
            SetAnchors(button, akTop | akRight);
            button->SetGlyph(ImageOf(FOptions.ButtonImages, 7));
        }
    } else if (kind == 2 || kind == 3) {
        auto *edit = new TcxButtonEdit(field.Owner);
        TcxButtonEditProperties *properties = edit->Properties();
        // The edit comes with a button of its own; clearing first leaves exactly the one added
        // next.
        properties->ClearButtons();
        TcxEditButton *button = properties->AddButton();
        button->SetKind(bkEllipsis);
        button->SetHint(GetLangText(QStringLiteral("select")));
        button->SetCaption(GetLangText(QStringLiteral("select")));
        // The prefix FillLinkButtonEdit relies on when it shows a record in a link edit and in its
        // history companion.
        edit->SetName(QStringLiteral("bdt") + name);
        edit->SetParent(row);
        if (!inPlace) {
            edit->setMinimumWidth(MinEditorWidth);
            edit->setMaximumWidth(MaxEditorWidth);
            const int width = FitRightEdge(editorLeft, editorWidth, rowWidth, field.ScrollWidth);
            edit->SetBounds(editorLeft, EditorTop(rowHeight),
                            std::clamp(width, MinEditorWidth, MaxEditorWidth), RowHeight);
            SetAnchors(edit, akLeft | akTop | akRight);
        } else {
            edit->SetHeight(RowHeight);
        }
        // Before the colour, as for the list above, so that the row's colour is the one that
        // stays.
        properties->SetReadOnly(field.ReadOnly);
        properties->SetHideCursor(!field.ReadOnly);
        if (field.ReadOnly) {
            edit->SetColor(readOnlyColor);
            button->SetVisible(false);
        }
        edit->SetHint(field.Hint);
        if (hidden)
            edit->SetVisible(false);
        if (field.Place)
            *field.Place = edit;
        editor = edit;
    }

    if (!inPlace && !entries.empty()) {
        // The minder owns the panel: it outlives a form rebuilt for a
        // further record. A parameter form has no minder.
        auto *panel = new TPanel(FOptions.Minder);
        panel->setFrameShape(QFrame::NoFrame);
        panel->SetParent(rowPanel);
        PaintPanel(panel, readOnlyColor);
        // Advances only for controls really made, so an entry that is left out leaves no gap. A
        // history box and two triggers give 70 plus twice RowHeight, which becomes the panel's
        // width.
        int x = 0;
        for (const TSystemTriggerForExecute &entry : entries) {
            const QString buttonName = QStringLiteral("btnUserButton") + entry.IDText;
            // Names have to stay unique within the owner, so a button that exists already is not
            // made again.
            if (field.Owner->FindComponent(buttonName))
                continue;
            if (entry.IDText.contains(QLatin1String("chk_"))) {
                auto *box = new TcxCheckBox(field.Owner);
                box->SetName(buttonName);
                box->SetCaption(GetLangText(QStringLiteral("history")));
                box->SetParent(panel);
                box->SetBounds(x, 0, 70, RowHeight);
                SetAnchors(box, akLeft | akTop);
                box->SetHint(entry.Text);
                x += 70;
            } else {
                TcxButton *button = MakeUserButton(panel, field.Owner, entry, x, 0, RowHeight, RowHeight);
                // Trigger is filled for every entry but the history one, and that one went into
                // the branch above, so it can be read here without a test.
                button->SetTag(std::int64_t(entry.Trigger->System_Trigger_Type_ID));
                x += RowHeight;
            }
        }
        // Without an editor the buttons are placed from the left edge of the row.
        const int base = editor ? editorLeft : 0;
        panel->SetBounds(RowButtonsAt(base, x, rowWidth, field.ScrollWidth), EditorTop(rowHeight), x,
                         RowHeight);
        FitBeforeRowButtons(editor, akLeft | akTop | akRight, panel, base);
    }

    // A hidden row takes no room: the Tag stays, and the next row gets the same top. In a layout
    // the row is the layout's own control, which is then hidden as a whole.
    if (hidden)
        row->SetVisible(false);
    else
        field.Parent->SetTag(field.Parent->Tag() + rowHeight);
    return true;
}

// Reports the wheel as handled while the list is closed, which keeps the value as it is. With the
// list open the event passes on and scrolls it.
void TFormCreator::LookupComboMouseWheel(TComponent *sender, TShiftState, const QPoint &, bool &handled)
{
    if (const auto *lookup = dynamic_cast<const TcxLookupComboBox *>(sender))
        handled = !lookup->DroppedDown();
}

// Builds the grids of the table's references that belong at one place: before the given field, or,
// with 0, after the fields. Does nothing without the references data set.
void TFormCreator::CreateSubTableGrids(TControl *target, TControl *form, double fieldId)
{
    TdxMemData *references = References();
    if (!references || !form)
        return;
    // The walk moves the data set's current row; whoever reads it later finds
    // it where it was, also when building a grid fails.
    struct TRestore {
        TdxMemData *DataSet;
        TBookmark Mark;
        ~TRestore()
        {
            // The row is set back before the controls are enabled again, so whatever is bound to
            // the data set does not see the rows of the walk.
            if (DataSet->BookmarkValid(Mark))
                DataSet->GotoBookmark(Mark);
            DataSet->EnableControls();
        }
    } restore{references, references->GetBookmark()};
    references->DisableControls();

    TMinderBase *parentMinder = ParentMinderOf(form);
    const QString keyFields = QStringLiteral("Master_Table_ID;Reference_Order_Number");
    // Follows the order numbers from 1 and ends at the first one that is not found, so they have
    // to run without a gap. The loop has no step of its own: a skipped reference advances the
    // number here, a built one inside CreateSubTableGrid.
    for (int order = 1;;) {
        // Searches by key on each pass and does not step to a next row, because CreateSubTableGrid
        // moves the data set itself.
        if (!references->Locate(keyFields, QVariantList{FTableID, order}))
            break;
        const double type = references->FieldByName(u"Reference_Type_ID").AsFloat();
        const bool shown = references->FieldByName(u"Show_In_Parent_Form_Bool").AsInteger() != 0;
        const double before = references->FieldByName(u"Show_Before_Field_ID").AsFloat();
        // A grid meant to stand before field 12 is taken only in the call for field 12; one that
        // names no field only in the call with 0. So each reference has one place in the form.
        const bool placedHere = fieldId > 0 ? before == fieldId : !(before > 0);
        if (!(type == 1 || type == 4) || !shown || !placedHere) {
            ++order;
            continue;
        }
        CreateSubTableGrid(target, form, order,
                           FormatFloatGeneral(references->FieldByName(u"Table_Reference_ID").AsFloat()),
                           parentMinder);
    }
}

// Builds the panel, grid, view and buttons of one reference and returns the view, or null when the
// reference is not usable. A panel gets a number only if one is made: the early returns leave
// FTabNumber alone, which keeps the numbered rows without gaps.
TComponent *TFormCreator::CreateSubTableGrid(TControl *target, TControl *form, int &orderNumber,
                                             const QString &referenceId, TMinderBase *parentMinder)
{
    // Must come before any return: the loop in CreateSubTableGrids depends on it and would
    // otherwise meet the same reference forever.
    ++orderNumber;
    const QString viewName = QStringLiteral("DynamicGRDV") + referenceId;
    // The view's name tells whether the grid exists, so a reference already placed by the layout
    // is not built a second time.
    if (TComponent *built = form->FindComponent(viewName))
        return built;
    TdxMemData *references = References();
    const double id = referenceId.toDouble();
    // Also puts the data set on the row from which the group is read further down.
    if (!references || !references->Locate(QStringLiteral("Table_Reference_ID"), id))
        return nullptr;
    const TTableReference *reference = GetTableReferenceByID(id);
    const TTableInfo *foreign = reference ? GetTableInfo(reference->Foreign_Table_ID) : nullptr;
    // A grid whose rows could not be told apart by their master record
    // would show, and save with the record, rows of every record.
    const double keyFieldId = reference && reference->Reference_Type_ID == 4
                                  ? reference->BT_Master_Field_ID
                                  : (reference ? reference->Foreign_Field_ID : 0);
    if (!foreign || !GetFieldInfo(keyFieldId)) {
        WriteLog(
            QStringLiteral("TFormCreator::CreateSubTableGrid"),
            QStringLiteral("the sub-table reference %1 is not fully described; no grid").arg(referenceId),
            llWarning);
        return nullptr;
    }
    // A reference shown inside another one's grid gets no panel. That other grid must already
    // exist, so its reference has to come earlier; if it does not, this one gets a panel of its
    // own.
    if (reference->VIEW_IN_REF_ID > 0 && ShowInHostGrid(form, parentMinder, id, foreign->Table_ID))
        return form->FindComponent(viewName);

    // Raises for a references data set without the column, as a build
    // without it must fail.
    const QVariant group = references->FieldByName(u"GROUP_ID").Value();
    TControl *container = target;
    auto *pages = dynamic_cast<TcxPageControl *>(target);
    // True in a layout, which brings its own place and heading: the panel then has no name, no
    // anchors and no label.
    const bool direct = !pages;
    if (pages) {
        container = nullptr;
        if (!group.isNull() && !VariantToText(group).isEmpty()) {
            const QString sheetName =
                QStringLiteral("extraSheet") + FormatFloatGeneral(std::trunc(group.toDouble()));
            for (int i = 0; i < pages->PageCount(); ++i)
                if (pages->Pages(i)->Name().compare(sheetName, Qt::CaseInsensitive) == 0)
                    container = pages->Pages(i);
        }
        // A group without its tab shows the grid on the first tab rather
        // than nowhere.
        if (!container && pages->PageCount() > 0)
            container = pages->Pages(0);
        if (!container)
            return nullptr;
    }
    // If the tab holds nothing but a scroll box, the panel goes inside that box.
    container = GetBodyContainer(container);

    // The height is remembered per reference, with 168 as the default.
    const int panelHeight =
        SettingsFile().ReadInteger(QStringLiteral("Grids"), QStringLiteral("DynamicGRD") + referenceId, 168);
    TPanel *panel = MakePanel(
        form, container, direct ? QString() : QStringLiteral("DynamicPanel") + QString::number(FTabNumber));
    panel->SetBounds(0, int(container->Tag()), container->Width(), panelHeight);
    if (!direct)
        SetAnchors(panel, akLeft | akTop | akRight);
    PaintPanel(panel, FormColor(1));
    if (TEventsKeeper *keeper = EventsKeeper())
        AttachMouseMoveHandler(panel, keeper->PanelResizeHandler);
    // The grid takes its full height in the stack of rows, as a field's row does.
    container->SetTag(container->Tag() + panelHeight);
    panel->SetVisible(true);

    if (!direct) {
        auto *label = new TLabel(form);
        label->SetName(QStringLiteral("lReference") + referenceId);
        label->SetCaption(foreign->Table_Caption);
        label->SetParent(panel);
        label->SetLeft(LabelLeft);
        label->SetTop(2);
        WrapLabel(label);
        if (label->Height() < RowHeight)
            label->SetHeight(RowHeight);
    }

    const QString gridName = QStringLiteral("DynamicGRD") + referenceId;
    auto *grid = new TcxGrid(form);
    grid->SetName(gridName);
    grid->SetParent(panel);
    // The buttons' bar stands beside the grid: over it, it would hide the
    // row marker and the start of the first column.
    const int barLeft = direct ? 15 : EditorColumn;
    const int gridLeft = barLeft + SubGridBarWidth + 2;
    const int scrollWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // 5 pixels stay free above and below: a panel 168 high holds a grid of 158. On the right, room
    // for a scroll bar and 10 pixels more are left.
    grid->SetBounds(gridLeft, 5, panel->Width() - gridLeft - scrollWidth - 10, panelHeight - 10);
    SetAnchors(grid, akLeft | akTop | akRight | akBottom);
    CreateSubTableView(form, grid, grid->Levels()->Add(), parentMinder, id, foreign->Table_ID);

    TPanel *toolBar = MakePanel(form, panel, gridName + QStringLiteral("ToolBarPanel"));
    // Centred on the panel at first, for 168 from 44 to 125; the height is cut to the buttons at
    // the end.
    toolBar->SetBounds(barLeft, panelHeight / 2 - 40, SubGridBarWidth, 81);
    PaintPanel(toolBar, FormColor(1));
    SetAnchors(toolBar, akLeft);
    int top = 0;
    // Buttons stack in the order of the calls. Each is 21 high but the next starts 20 lower, so
    // neighbours share a border line: three buttons end at 61.
    const auto button = [&](const char *word, int image, const char *hint) {
        auto *made = new TcxButton(form);
        made->SetName(QStringLiteral("btn") + gridName + QLatin1String(word));
        made->SetParent(toolBar);
        made->SetBounds(0, top, 21, 21);
        made->SetHint(GetLangText(QLatin1String(hint)));
        made->SetGlyph(ImageOf(FOptions.ButtonImages, image));
        made->SetLayout(blGlyphRight);
        made->SetDefaultColor(toolBar->Color());
        made->SetNativeStyle(true);
        top += 20;
        return made;
    };
    // Adding and deleting rows are offered only to a person whose roles
    // allow them on the sub-table itself; to others the button says why.
    TdxMemData *roleActions =
        FOptions.DataModule
            ? FOptions.DataModule->FindComponent<TdxMemData>(QStringLiteral("mdUserRolesActions"))
            : nullptr;
    const auto offerBy = [&](TcxButton *made, int action, double tableId) {
        if (!RolesAllow(action, roleActions, tableId)) {
            made->SetEnabled(false);
            made->SetHint(NoRightsText);
        }
    };
    // Two questions are asked: the table's description decides whether the button exists, the
    // person's roles whether it can be pressed.
    if (foreign->User_Can_Insert_Bool)
        offerBy(button("AddButton", 2, "frm_add"), atInsert, foreign->Table_ID);
    // Exactly one of the two is made, so a person who may not change the rows can still open them.
    if (foreign->User_Can_Update_Bool)
        button("EditButton", 3, "change");
    else
        button("ViewButton", 9, "view");
    // The rows a bundle grid deletes are its bundle table's.
    if (foreign->User_Can_Delete_Bool)
        offerBy(button("DelButton", 4, "delete"), atDelete,
                reference->Reference_Type_ID == 4 && reference->Bundle_Table_ID > 0
                    ? reference->Bundle_Table_ID
                    : foreign->Table_ID);
    // Made but hidden, so it exists by name for code that wants to show it. It comes last and is
    // left out of the bar's height.
    if (foreign->User_Can_Update_Bool)
        button("AddExistsButton", 12, "select")->SetVisible(false);
    // The bar sizes itself to the buttons it shows.
    int bottom = 0;
    for (QObject *child : toolBar->ClientWidget()->children())
        if (auto *made = dynamic_cast<TcxButton *>(child); made && made->Visible())
            bottom = std::max(bottom, made->Top() + made->Height());
    toolBar->SetHeight(bottom);

    ++FTabNumber;
    return form->FindComponent(viewName);
}

// Adds the sub-table as a further level to the grid of another reference. False leaves everything
// untouched and tells the caller to build a separate panel: when the host is not shown, when its
// table has no reference to this one, or when its grid is not built yet.
bool TFormCreator::ShowInHostGrid(TControl *form, TMinderBase *parentMinder, double referenceId,
                                  double foreignTableId)
{
    const TTableReference *reference = GetTableReferenceByID(referenceId);
    const TTableReference *host = reference ? GetTableReferenceByID(reference->VIEW_IN_REF_ID) : nullptr;
    if (!host || !host->Show_In_Parent_Form_Bool)
        return false;
    // The reference from the host's table to this one; its two fields join the rows of the two
    // levels.
    const TTableReference *link = GetSubTableReference(host->Foreign_Table_ID, foreignTableId);
    if (!link)
        return false;
    auto *hostView = form->FindComponent<TcxGridDBTableView>(QStringLiteral("DynamicGRDV")
                                                             + FormatFloatGeneral(host->Table_Reference_ID));
    if (!hostView || !hostView->Level() || !hostView->Control())
        return false;
    TcxGridDBBandedTableView *view = CreateSubTableView(form, hostView->Control(), hostView->Level()->Add(),
                                                        parentMinder, referenceId, foreignTableId);
    // The host's field on the master side and this table's field on the detail side decide which
    // rows appear under which host row.
    view->DataController().SetMasterKeyFieldNames(GetFieldNameByID(link->Master_Field_ID));
    view->DataController().SetDetailKeyFieldNames(GetFieldNameByID(link->Foreign_Field_ID));
    // Overrules the shared method, which turns the box on when the grid's panel is high enough.
    view->OptionsView.GroupByBox = false;
    // Shown in its host's grid: each host row opens to its own rows.
    view->Level()->SetShownInMasterRows(true);
    return true;
}

// Shared by grids with a panel of their own and those inside a host. Makes the view on the given
// level and ties it to its data source and rows. The number in the names is that of the reference,
// not of the table, so two references to one table stay apart.
TcxGridDBBandedTableView *TFormCreator::CreateSubTableView(TControl *form, TcxGrid *grid, TcxGridLevel *level,
                                                           TMinderBase *parentMinder, double referenceId,
                                                           double foreignTableId)
{
    const QString id = FormatFloatGeneral(referenceId);
    const TTableInfo *foreign = GetTableInfo(foreignTableId);
    auto *view = grid->CreateView<TcxGridDBBandedTableView>();
    // Holds back redrawing until EndUpdate at the end, so no return may come between the two.
    view->BeginUpdate();
    level->SetGridView(view);
    view->Bands.Add()->SetCaption(foreign ? foreign->Table_Caption : QString());
    view->SetName(QStringLiteral("DynamicGRDV") + id);
    view->OptionsView.ColumnAutoWidth = true;
    // The grid only shows rows; they are added, changed and deleted through the buttons beside it.
    view->OptionsData.Deleting = false;
    view->OptionsData.Inserting = false;
    view->OptionsData.Editing = false;
    // Whole rows are selected, and the selection stays visible when the focus moves to one of the
    // buttons.
    view->OptionsSelection.CellSelect = false;
    view->OptionsSelection.HideSelection = false;
    view->OptionsSelection.HideFocusRectOnExit = false;
    view->OptionsView.GroupByBox = false;
    view->OptionsCustomize.ColumnFiltering = false;
    view->OptionsView.Indicator = true;
    view->OptionsView.IndicatorWidth = 21;
    view->Styles.StyleSheet = FOptions.GridStyleSheet;

    auto *source = new TDataSource(form);
    source->SetName(QStringLiteral("DynamicDS") + id);
    const TTableReference *reference = GetTableReferenceByID(referenceId);
    // A reference of type 4 joins its rows through a bundle table and gets a second data set,
    // which is found by its name and not tied to the view here.
    if (reference && reference->Reference_Type_ID == 4) {
        auto *bundle = new TdxMemData(form);
        bundle->SetName(QStringLiteral("DynamicBMD") + id);
    }
    // If the environment already holds this table's rows for the parent minder, the view shows
    // that same data set and no DynamicMD is made. Code that looks for DynamicMD by name has to
    // allow for that.
    TdxMemData *rows = nullptr;
    if (FOptions.Minder) {
        TEnvironmentElement key;
        key.Owner = parentMinder;
        key.TableID = foreignTableId;
        if (const TEnvironmentElement *shared = FindEnvironmentElement(&FOptions.Minder->Environment(), key))
            rows = shared->DataSet;
    }
    if (!rows) {
        rows = new TdxMemData(form);
        rows->SetName(QStringLiteral("DynamicMD") + id);
    }
    source->SetDataSet(rows);
    view->DataController().SetDataSource(source);
    view->DataController().SetKeyFieldNames(foreign ? foreign->Primary_Key_Field : QString());
    // Grouping by dragged columns is offered only where there is room: from 300 pixels on, so not
    // at the default height of 168. This replaces the value set above.
    view->OptionsView.GroupByBox = grid->Parent() && grid->Parent()->Height() >= 300;
    view->EndUpdate();
    return view;
}

bool TFormCreator::IsTriggerAllowed(TComponent *, double)
{
    return true;
}

// Takes the first field marked as key; empty when the table is not described or has none.
QString TFormCreator::GetKeyFieldCaption(double tableId)
{
    if (const TTableInfo *table = GetTableInfo(tableId))
        for (const TFldInfo &field : table->Fields)
            if (field.Primary_Key_Bool)
                return field.Field_Caption;
    return {};
}

// With an id above 0 the kind decides: 0 gives a field's caption, 1 a table's, any other an empty
// text. Without an id the caption of the control itself is returned, and an empty text when there
// is no control.
QString TFormCreator::GetCaptionText(const TControl *control, int kind, double id)
{
    if (id > 0) {
        if (kind == 0) {
            const TFldInfo *field = GetFieldInfo(id);
            return field ? field->Field_Caption : QString();
        }
        if (kind == 1) {
            const TTableInfo *table = GetTableInfo(id);
            return table ? table->Table_Caption : QString();
        }
        return {};
    }
    return control ? control->Caption() : QString();
}

TScrollBox *TFormCreator::MakeBodyScrollBox(TControl *form)
{
    auto *scrollBox = new TScrollBox(form);
    scrollBox->SetName(QStringLiteral("sbBody"));
    scrollBox->setFrameShape(QFrame::NoFrame);
    scrollBox->verticalScrollBar()->setSingleStep(25);
    scrollBox->SetParent(form);
    SetAlign(scrollBox, alClient);
    return scrollBox;
}

// Aligned to the top, the pages follow the frame's width but not its height. FitHeightToControls
// sets that, and the scroll box scrolls when it exceeds the form.
TcxPageControl *TFormCreator::MakeBodyPages(TControl *form, TControl *frame)
{
    auto *pageControl = new TcxPageControl(form);
    pageControl->SetName(QStringLiteral("pnlPageControl"));
    pageControl->SetParent(frame);
    pageControl->SetWidth(frame->Width() - 20);
    SetAlign(pageControl, alTop);
    return pageControl;
}

void TFormCreator::MakeHintStyle(TComponent *form)
{
    auto *hintStyle = new TcxHintStyleController(form);
    hintStyle->SetName(QStringLiteral("hscHintStyle"));
    hintStyle->IconType = cxhiInformation;
    hintStyle->IconSize = cxisSmall;
    hintStyle->Rounded = true;
    hintStyle->CallOutPosition = cxbpAuto;
    hintStyle->Animate = cxhaAuto;
    // In milliseconds: a hint stays for half a minute, long enough to read a longer field
    // description.
    hintStyle->HintHidePause = 30000;
}

// Rows belong inside a scroll box when it is the only control within the given one. With no child,
// several, or a single one of another kind, the control itself is the container. The answer can
// therefore change once further controls have been added.
TControl *TFormCreator::GetBodyContainer(TControl *control)
{
    if (!control)
        return nullptr;
    TControl *only = nullptr;
    int count = 0;
    for (QObject *child : control->ClientWidget()->children())
        if (auto *childControl = dynamic_cast<TControl *>(child)) {
            only = childControl;
            ++count;
        }
    return count == 1 && dynamic_cast<TScrollBox *>(only) ? only : control;
}

// Needs the caption and the parent set beforehand, because the text is measured in the label's
// present font. The natural width is taken before wrapping: a caption of 200 pixels does not fit
// on one line of 120, and the height is chosen accordingly. Callers raise labels lower than a row
// to RowHeight.
void TFormCreator::WrapLabel(TLabel *label)
{
    const int naturalWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
    label->setWordWrap(true);
    label->setMaximumWidth(120);
    label->SetWidth(120);
    label->SetHeight(WrappedLabelHeight(naturalWidth));
}

void FitHeightToControls(TcxPageControl *pageControl)
{
    if (!pageControl)
        return;
    // The Tag of a page is the bottom of its last row. The pages share one control, so a single
    // height has to serve them all.
    std::vector<int> tops;
    for (int i = 0; i < pageControl->PageCount(); ++i)
        tops.push_back(int(pageControl->Pages(i)->Tag()));
    pageControl->SetHeight(FitHeight(tops));
}

// Moves the rows below the given control's row after that row has changed its height; the row
// itself is not resized here. True means that the rows were shifted, false that the control stands
// in no numbered row or that a layout does the arranging.
bool ShiftDynamicPanels(TControl *control, int change, double tableId)
{
    if (!control || !control->Owner())
        return false;
    TComponent *owner = control->Owner();
    const auto *layout =
        owner->FindComponent<TFormCreatorXML>(QStringLiteral("FormCreatorXML") + FormatFloatGeneral(tableId));
    if (layout && layout->HasLayout())
        return false;
    // Only a control placed directly on its row panel is recognised; one nested deeper finds a
    // parent of another name.
    TControl *row = control->Parent();
    if (!row || !row->Name().startsWith(QLatin1String("DynamicPanel")))
        return false;
    TControl *rows = row->Parent();
    // Keeps the next free top in step with the moved rows, so that a row added later or a new fit
    // of the height starts from the right place.
    if (rows)
        rows->SetTag(rows->Tag() + change);
    // "DynamicPanel" has 12 characters and the number follows it: "DynamicPanel17" gives 17.
    const int number = row->Name().mid(12, 5).toInt();
    // Stops at the first number without a panel, which is why the builders must number their rows
    // without gaps.
    for (int next = number + 1;; ++next) {
        auto *panel = owner->FindComponent<TControl>(QStringLiteral("DynamicPanel") + QString::number(next));
        if (!panel)
            return true;
        // The numbers run on across the tabs, but only rows of the same parent lie below this one.
        // The others are passed over without ending the walk.
        if (panel->Parent() == rows)
            panel->SetTop(panel->Top() + change);
    }
}

} // namespace vorn

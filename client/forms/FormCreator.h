// The builder of record editors: makes, from the database description
// alone, the form of a table (or its body inside a given panel) with its
// button bar, status bar, tabs and one row per field, and names every
// control as the engine, the binder and the change tracer find them.
#pragma once

#include "MinderBase.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace vorn {

class TForm;
class TFormCreatorXML;
class TImageList;
class TLabel;
class TPacker;
class TMemIniFile;
class TScrollBox;
class TcxButton;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxGridLevel;
class TcxGridTableViewStyleSheet;
class TcxPageControl;
class TdxMemData;
struct TFormColors;
struct TTableInfo;

// What the builder works with; the pointers are not owned.
struct TFormCreatorOptions {
    // The central data module: the user buttons' pictures and the trigger check.
    TComponent *DataModule = nullptr;
    // mddirTABLES_FIELDS_GROUPS (TABLES_FIELDS_GROUP_ID, TABLE_ID, GROUP_NAME): one tab per group.
    TdxMemData *FieldGroups = nullptr;
    // Form background, tool bar and button highlight are its first three;
    // null: the platform's own colours.
    const TFormColors *FormColors = nullptr;
    TImageList *ButtonImages = nullptr;
    // The engine of the form (its family's environment comes with it); null
    // for parameter forms.
    TMinderBase *Minder = nullptr;
    // Heights the person chose for long-text rows ("Memos") and sub-table
    // grids ("Grids"); null: the program's settings file.
    TMemIniFile *Settings = nullptr;
    // The look of every sub-table grid ("MainGridBandedStyleScheet").
    TcxGridTableViewStyleSheet *GridStyleSheet = nullptr;
};

// How a record editor is made.
struct TEditorFormOptions {
    // 0 the tool bar of a record editor, 1 an OK and cancel bar.
    int ButtonsStyle = 0;
    // Called right after a new form is made, before it shows (the engine
    // embeds it in its work area).
    std::function<void(TForm &form)> PlaceForm;
    // Every field editor read-only.
    bool ReadOnly = false;
    // Build the body into this panel instead of a new form; no bars then.
    TControl *Container = nullptr;
    // The owner of a new form; null: the caller frees the form.
    TComponent *Owner = nullptr;
    // Fields not shown and fields shown read-only, by name (any letter
    // case). The audit fields go into the hidden list when the form shows
    // them in its status bar.
    QStringList *HiddenFields = nullptr;
    const QStringList *ReadOnlyFields = nullptr;
};

// One field's row (or, given a place, its bare editor).
struct TFieldEditorOptions {
    TControl *Parent = nullptr;
    TComponent *Owner = nullptr;
    // In place: the editor goes straight into the parent and is stored
    // here; no row panel, label or buttons are made.
    TComponent **Place = nullptr;
    QString Hint;
    // Null or invalid: none.
    QVariant DefaultValue;
    int ScrollWidth = 0;
    int LeftOffset = 0;
    QString Format;
    bool ReadOnly = false;
    int TabNumber = 1;
    int Precision = 0;
    int Size = 0;
    int DataTypeID = 0;
    QString Caption;
    QString FieldName;
    // 0: looked up by name in the table; a link row without field id links
    // to TableID itself (parameter forms).
    double FieldID = 0;
    double TableID = 0;
};

// One builder serves one build; nothing built needs it afterwards.
class TFormCreator {
public:
    explicit TFormCreator(const TFormCreatorOptions &options);

    // The record editor of a table: the new form, shown once built, or the
    // container when one is given; null (after a beep) for a table that is
    // not described or a build that failed (a new form without owner is then
    // freed).
    TControl *CreateEditorForm(double tableId, const TEditorFormOptions &options);
    // The body: the page control (or a layout's root control).
    TControl *CreateEditorBody(TControl *form, TControl *container, bool readOnly, QStringList *hiddenFields,
                               const QStringList *readOnlyFields);
    // The row and editor of a field that is no link.
    void CreateFieldEditor(const TFieldEditorOptions &field);
    // What a layout element asks for (see TLayoutFieldControlEvent).
    TComponent *CreateFieldControl(TFormCreatorXML &layout, TControl *parent, const QString &triggerName,
                                   double referenceId, const QString &fieldName);
    // Style 0 the tool bar "pnlToolBar", style 1 the bar "pnlButtons" with
    // OK and cancel.
    TControl *CreateButtonsPanel(TControl *form, int style);

    // The row of a link field (a number field that is the master field of a
    // reference, or that holds a dynamic link's key; with no field id, a
    // link to the table id): a drop-down list "dle" + field, a selection edit
    // "bdt" + field, or for a dynamic link the panel "pnlDynamicLink" + field
    // with the hidden value edit "cur" + field, which takes no height until
    // the engine builds the link. A static link's row carries the buttons of
    // the triggers attached to it and, for a linked table that keeps
    // history, a history check box, in a panel the minder owns. False for a
    // field that is no link: nothing is made. Forced, the link is a
    // drop-down list whatever its kind.
    bool CreateReferencePanel(const TFieldEditorOptions &field, bool forceDropDown, bool hidden);
    // The wheel of a drop-down lookup never steps its choice: the event is
    // handled unless the list is dropped down, so that the list scrolls.
    static void LookupComboMouseWheel(TComponent *sender, TShiftState shift, const QPoint &mousePos,
                                      bool &handled);
    // The grids of the table's sub-table references (type 1 and 4, shown in
    // the parent form), walked by Reference_Order_Number 1, 2, ... up to the
    // first number the table has no reference for: with a field id those
    // placed before that field, with 0 those placed before none. The target
    // is the body's page control or a layout's root control. The references
    // data set ("mddirTABLES_REFERENCES" of the data module) keeps its current
    // row; without it nothing is built.
    void CreateSubTableGrids(TControl *target, TControl *form, double fieldId);
    // The grid of one reference (its id as text) in the target, or its view
    // inside the grid of its host (VIEW_IN_REF_ID). The order number always
    // advances by one, the tab number when a grid panel was made. Returns
    // the view "DynamicGRDV" + id, also when the form had it already; null
    // when nothing was built: the reference, its foreign table or the field
    // that points at the master record (Foreign_Field_ID, BT_Master_Field_ID
    // for a bundle) is not described. Expects the references data set.
    TComponent *CreateSubTableGrid(TControl *target, TControl *form, int &orderNumber,
                                   const QString &referenceId, TMinderBase *parentMinder);
    // Puts the sub-table's view on a level below its host's view when the
    // host reference is shown and its grid is built already, and its
    // foreign table has a sub-table reference to this one's.
    bool ShowInHostGrid(TControl *form, TMinderBase *parentMinder, double referenceId, double foreignTableId);
    // The view of one grid level, its data source and its data set (the
    // family's data set of the foreign table, else a new memory table).
    TcxGridDBBandedTableView *CreateSubTableView(TControl *form, TcxGrid *grid, TcxGridLevel *level,
                                                 TMinderBase *parentMinder, double referenceId,
                                                 double foreignTableId);

    // Whether the user may run a trigger from a button: every trigger.
    static bool IsTriggerAllowed(TComponent *dataModule, double triggerId);
    // Field_Caption of the table's first key field; empty when none.
    static QString GetKeyFieldCaption(double tableId);
    // id > 0: kind 0 the caption of field id, kind 1 of table id; otherwise
    // the control's own caption.
    static QString GetCaptionText(const TControl *control, int kind, double id);
    // The control's only child when that is a scroll box, else the control.
    static TControl *GetBodyContainer(TControl *control);
    // Wraps a caption at 120 pixels (see WrappedLabelHeight).
    static void WrapLabel(TLabel *label);

    double TableID() const { return FTableID; }
    int TabNumber() const { return FTabNumber; }

    // ---- parameter dialogs of system triggers ----
    // The dialog of a parameter-form packet: a modal window (TModalForm,
    // hidden, owned by nobody: the caller frees it) with the bar of the
    // style and one row per parameter, named as record editors name their
    // fields with the parameter's name; null (after a beep) when the build
    // failed.
    TControl *CreateParametersForm(TPacker &packet, int buttonsStyle);
    // The page control with the parameters' rows.
    TControl *CreateParametersBody(TControl *form, TPacker &packet);

private:
    QColor FormColor(int element) const;
    // The balloon hints of a built form, record editor or parameter dialog:
    // an information icon, rounded, shown for half a minute.
    static void MakeHintStyle(TComponent *form);
    // The body of a built form: a frameless scroll box filling the form, and
    // the page control of its tabs across the top of the frame.
    static TScrollBox *MakeBodyScrollBox(TControl *form);
    static TcxPageControl *MakeBodyPages(TControl *form, TControl *frame);
    // The user button of a trigger in the panel.
    TcxButton *MakeUserButton(TControl *panel, TComponent *owner, const TSystemTriggerForExecute &trigger,
                              int left, int top, int width, int height);
    void LoadButtonPicture(TcxButton *button, double pictureId);
    int MemoRowHeight(const QString &fieldName) const;
    TdxMemData *References() const;
    // The parent of the form's minder: the sub-table data sets of the
    // family are found under it.
    TMinderBase *ParentMinderOf(const TComponent *form) const;
    const TMemIniFile &SettingsFile() const;

    TFormCreatorOptions FOptions;
    double FTableID = 0;
    int FTabNumber = 1;
};

// Fits the page control's height to the next-row tops of its tab sheets.
void FitHeightToControls(TcxPageControl *pageControl);

// Moves the rows ("DynamicPanel" + number) below the one that holds the
// control by change pixels, and adds change to their container's next-row
// top; false when nothing could move (no such row, or the table's layout
// arranges its panels itself).
bool ShiftDynamicPanels(TControl *control, int change, double tableId);

} // namespace vorn

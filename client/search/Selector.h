// TSelector: the list window of one table, built at run time from the
// table's description: embedded in the work area as a working list with its
// tool bar, or modal for the choice of a record. Its buttons call the
// handlers of the minder that opened it.
#pragma once

#include "DataFormEngine.h"
#include "Form.h"
#include "MinderBase.h"
#include "TextUtils.h"

#include <QByteArray>
#include <QFlags>
#include <QFont>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QStyle;

namespace vorn {

class TDataSource;
class TForm;
class TPanel;
class TcxPageControl;
struct TConditionPanelPlan;
struct TSearchLinkSources;
class TImageList;
class TLabel;
class TScrollBox;
class TcxDBTreeList;
class TcxGridDBTableView;
class TPacker;
class TcxEditStyleController;
class TcxGrid;
class TSelector;
class TcxGridTableViewStyleSheet;
class TdxMemData;
struct TFormColors;
struct TTableInfo;

// The action handlers a minder hands to every list and search window it
// opens; a slot left empty makes its button or item do nothing.
struct TSelectorHandlers {
    TNotifyEvent OnOpenRecord;
    TNotifyEvent OnNewRecord;
    TNotifyEvent OnDeleteRecords;
    TNotifyEvent OnPrint;
    std::function<void(TComponent *sender, int buttonIndex)> OnFileButtonClick;
    TKeyEvent OnEditKeyDown;
    TKeyEvent OnSearchFormKeyDown;
    TNotifyEvent OnExportToExcel;
    TNotifyEvent OnLookupButtonClick;
    TNotifyEvent OnHideChildGrids;
    std::function<void(TdxMemData &listDataSet)> OnLoadChildGrid;
    std::function<void(const TSystemTrigger &trigger)> OnUserButtonClick;
    // The windows the same minder has open, newest last; empty for a
    // window no minder opened.
    std::function<const std::vector<std::unique_ptr<TSelector>> &()> OpenSelectors;
};

// The rows of a table for a window: by name (mode 0) or by the request
// (mode 1), into the target when one is given; null when the server read
// failed. The minder's GetTableDataSet.
using TGetTableDataSetEvent = std::function<TdxMemData *(
    const QString &tableName, int mode, TdxMemData *target, bool anyOwner, bool copy, TPacker *request)>;

// The buttons asked for less those of actions the table does not allow;
// merging records is for system administrators alone.
TSelectorButtonKinds AllowedButtons(const TTableInfo &table, TSelectorButtonKinds buttons);

// What a selector builds its windows from: the central data module's tables
// and the minder's look and links. None is owned; any may be null.
struct TSelectorSources {
    TdxMemData *FieldsDataSet = nullptr;
    TGetTableDataSetEvent OnGetTableDataSet{};
    TButtonEditLinks *ButtonEditLinks = nullptr;
    TImageList *ButtonImages = nullptr;
    TFormColors *Colors = nullptr;
    TcxGridTableViewStyleSheet *GridStyleSheet = nullptr;
    TcxEditStyleController *StyleController = nullptr;
    TdxMemData *ContextIndexes = nullptr;
    TdxMemData *HistoryTables = nullptr;
    TdxMemData *Directories = nullptr;
    TdxMemData *PreviewFields = nullptr;
    TdxMemData *References = nullptr;
    TdxMemData *Tables = nullptr;
};

// The switches of a list or search window.
enum class TSelectorOption : unsigned {
    // The title and the search options above the window.
    ShowHeader = 0x1,
    // The search by link in a search window's header (with ShowHeader).
    ShowLinkSearch = 0x2,
};
Q_DECLARE_FLAGS(TSelectorOptions, TSelectorOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSelectorOptions)

// How a list or search window runs; a member left as it is leaves its
// part out. The pointers are not owned.
struct TSelectorRunArgs {
    double TableID = 0;
    // Embedded in the parent; modal (over the owner) without one.
    TControl *Parent = nullptr;
    TComponent *Owner = nullptr;
    TSelectorHandlers *Handlers = nullptr;
    // The buttons asked for; the table's rights take some away.
    TSelectorButtonKinds Buttons{};
    TSelectorOptions Options{};
    // The field whose text a choice shows; empty for the table's own.
    QString DisplayFieldName{};
    // A modal run that ends with a choice writes the chosen key and display
    // text here; a list opens on the row of the key it finds here.
    double *RecordId = nullptr;
    QString *DisplayText = nullptr;
    // A choice for a link: a key cell or a link edit makes the window one
    // of selection.
    double *LinkKeyValue = nullptr;
    TControl *LinkEdit = nullptr;
    // A choice of rows: they go into the target (which also makes the
    // window one of selection), keyed by its key field.
    TdxMemData *TargetDataSet = nullptr;
    QString TargetKeyField{};
    int TargetCopyMode = 0;
};

// ShowList's arguments: the run, and a request whose rows the list shows
// (all of the table's when empty).
struct TListWindowArgs {
    TSelectorRunArgs Run{};
    QByteArray Filter{};
};

// ShowSearch's arguments: the run, and the conditions to preset (a packet
// text); without them the selector keeps the ones it has.
struct TSearchWindowArgs {
    TSelectorRunArgs Run{};
    std::optional<QByteArray> PresetConditions{};
    // A chooser of a listed table lists its rows as it opens, as its list
    // window would, with its tool bar; the conditions then narrow them.
    // The text is a search request's packet (empty for all of the table's
    // rows). Without it the list stays empty until the first search.
    std::optional<QByteArray> ListedRows{};
};

class TSelector {
public:
    explicit TSelector(TSelectorSources sources);
    // A modal window is gone already; an embedded one lives on with the
    // work area and frees itself when closed.
    ~TSelector();
    TSelector(const TSelector &) = delete;
    TSelector &operator=(const TSelector &) = delete;

    // Builds and shows the list window of the table: embedded in the parent,
    // or modal without one. True only when a modal run ended with a choice,
    // whose key and display text are then in *RecordId and *DisplayText.
    bool ShowList(const TListWindowArgs &args);

    // The choice of the current row in selection mode ends a modal run.
    void ChooseRecord(TComponent *sender);
    // A window opened for a link edit writes the chosen key into the key
    // cell and shows the record in the edit.
    void ShowChosenInLinkEdit(TControl &edit, double *keyCell, THookData &listHook, double key);
    // The display text of the list's current row.
    QString ChosenDisplayText() const;

    // ---- list window: the list control, its data, choice, window events,
    // child grids and the toolbar ----

    // Ctrl+C and Ctrl+Insert in a list leave "Empty" on the clipboard: the
    // rows of a list are not to be copied out.
    static void GridKeyUp(TComponent *sender, std::uint16_t &key, TShiftState shift);
    // The list control "grdMain" of the table (a tree list for a tree table,
    // else a grid) filling the window, or docked in the parent when one is
    // given, bound to the rows of the request, else of ListFilter (all rows
    // when it is empty). Also what the search window puts its result in.
    TControl *BuildListControl(TForm &window, const TTableInfo &table, double tableId,
                               TControl *parent = nullptr, TPacker *request = nullptr);
    // The data source bound to the rows the data callback gives: those of
    // the request when it has parameters, else the table's by name. Null
    // when the callback gave none; a source made here belongs to the owner.
    TDataSource *GetDataSource(TDataSource *source, const QString &tableName, bool copy, TPacker *request,
                               TComponent *owner, int mode);
    // Outside selection mode: a modal window closes with OK, an embedded
    // one opens the focused record through its open button.
    void ResultDblClick(TComponent *sender);
    void OkButtonClick(TComponent *sender);
    void CancelButtonClick(TComponent *sender);
    void CloseButtonClick(TComponent *sender);
    // The window's size and place per table in the settings ini file.
    void SaveWindowBounds(TComponent *window, TCloseAction &action);
    void RestoreWindowBounds(TComponent *window);
    // A modal list opens with room for its bars and twenty rows, centred on
    // the main window; a saved size and place put back on showing win.
    void FitChooser(TForm &window);
    // What a search window's result area leaves above and below it: the
    // bars, the splitter, and the pages with their tabs and the taller of
    // their condition panels (or the shown page's alone), so that no
    // condition row is cut.
    static int SearchBarsHeight(const TComponent &window, bool shownPageOnly = false);
    // An embedded search window's result area takes what its bars and the
    // conditions of the page shown leave of its height.
    static void FitEmbeddedResultArea(TForm &window);
    // Arranges the conditions of the page in front into the width its
    // scroll box has now: a page brought to the front after the window
    // changed size (or first showed) was laid out for another width.
    static void ArrangeFrontPageConditions(TForm &window, int columnWidth);
    // A chooser's result area grows to twenty rows once they are shown.
    static void FitChooserRows(TForm &window);
    void ListWindowClose(TComponent *window, TCloseAction &action);
    void SearchWindowClose(TComponent *window, TCloseAction &action);
    void RemoveButtonEditLink(const TComponent *control);
    THookData *CreateHookData(TForm &window, double tableId);
    void SetupTreeListColumns(TcxDBTreeList *treeList);
    // The selected nodes or rows into the target; a key the target holds
    // already is never added again.
    void AddChosenTreeNodes(TcxDBTreeList *treeList, TdxMemData *target, int copyMode,
                            const QString &targetKeyName, const QString &sourceKeyName);
    void AddChosenGridRows(TcxGridDBTableView *view, TdxMemData *target, int copyMode,
                           const QString &targetKeyName, const QString &sourceKeyName);
    // The chosen rows of either control into the target; `shown` tells
    // whether the control has a column of a field.
    void AddChosenRows(TdxMemData &rows, const std::vector<int> &chosen, TdxMemData *target, int copyMode,
                       const QString &targetKeyName, const QString &sourceKeyName,
                       const std::function<bool(const QString &)> &shown);
    // The button kinds whose toolbar panels the window has.
    static TSelectorButtonKinds GetToolbarButtons(const TComponent *window);
    void LinkEditChange(TComponent *edit);
    double GetPendingLinkKey(const TComponent *edit) const;
    void SetPendingLinkKey(const TComponent *edit, double value);

    // The collapsible area of sub-table grids below the list.
    void CreateChildGrids(TControl *parent, TForm &form, TSelectorHandlers *handlers, double tableId);
    void CreateChildGridPanels(TScrollBox *box, TForm &form, int &number, double tableId);
    static void FitReferenceLabel(TLabel *label);

    void BuildToolBar(TForm &window, TSelectorButtonKinds kinds, double tableId);
    void BarButtonClick(TComponent *sender);
    // A trigger without role rows is everyone's; one with rows only of
    // the user's roles.
    bool IsUserButtonAllowed(const TSystemTrigger &trigger) const;
    // Reloads the list: a cached reference book from the server (its cache
    // file replaced only after the read succeeded), any other table as the
    // window first loaded it.
    void RefreshTimer(TComponent *sender);
    // The list control of the window: "grd" + table name, else "grdMain".
    TComponent *ListControl() const;
    TDataSource *ListDataSource() const;

    // The window of the last run; a modal one is gone after the call.
    TForm *Window() const { return FWindow; }
    TdxMemData *ListDataSet() const { return FListDataSet; }
    // A modal run is under way.
    bool ModalShowing() const { return FModalShowing; }
    // The buttons of the last run, as the table's rights left them.
    TSelectorButtonKinds Buttons() const { return FButtons; }

private:
    // What ShowList and ShowSearch take the same way: the run's arguments,
    // the table (a beep and null when it is not described), the buttons the
    // table allows, the handlers and whether the window is embedded.
    const TTableInfo *BeginRun(const TSelectorRunArgs &run);
    // Takes the new and open buttons from a window shown modally.
    void OfferNoRecordForms();
    // The section of the settings file that keeps the grid's columns: the
    // table's for its list, one of its own for a chooser.
    QString LayoutSection(const QString &tableName) const;
    void LoadLayout(TcxGrid *grid, const QString &tableName);
    void BuildBottomBar(TForm &window);
    void BuildGrid(TForm &window, double tableId);

    TdxMemData *FFieldsDataSet;
    TGetTableDataSetEvent FOnGetTableDataSet;
    TButtonEditLinks *FButtonEditLinks;
    TImageList *FButtonImages;
    TFormColors *FColors;
    TcxGridTableViewStyleSheet *FGridStyleSheet;
    TcxEditStyleController *FStyleController;
    TdxMemData *FContextIndexes;
    TdxMemData *FHistoryTables;
    TdxMemData *FDirectories;
    TdxMemData *FPreviewFields;
    TdxMemData *FReferences;
    TdxMemData *FTables;
    QPointer<TdxMemData> FListDataSet;

    // The run's state, set by BeginRun and the Show calls.
    QPointer<TForm> FWindow;
    QPointer<TcxGrid> FGrid;
    QString FDisplayFieldName;
    QString FListTableName;
    double FListTableID = 0;
    bool FListNotDirectory = false;
    QByteArray FListFilter;
    QString FKeyField;
    bool FSelectionMode = false;
    bool FMultiSelect = false;
    bool FEmbedded = false;
    bool FShowHeader = false;
    bool FModalShowing = false;
    TSelectorButtonKinds FButtons;
    TSelectorHandlers *FHandlers = nullptr; // not owned
    double *FLinkKeyValue = nullptr;        // not owned
    TControl *FLinkEdit = nullptr;          // not owned
    TdxMemData *FTargetDataSet = nullptr;   // not owned
    QString FTargetKeyField;
    int FTargetCopyMode = 0;

    // ---- The search window: pages of condition panels, their behaviour and
    // the header with the search options.
public:
    // Builds and shows the search window of the table; arguments as for
    // ShowList, with the search by link in the header and preset conditions
    // (a packet text). True only when a modal run ended with OK.
    bool ShowSearch(const TSearchWindowArgs &args);
    // One page of conditions: kind 0 the simple page, 1 the standard page.
    // *top runs down the page's panels; *height gets the page's height.
    void BuildSearchPage(int kind, TcxPageControl *pageControl, double tableId, TForm *owner, int *top,
                         int *height);
    bool IsHistoryChecked() const;
    // The panel of a plain field; null for the "END" half of a range pair.
    TPanel *CreateConditionPanel(const QString &fieldName, const QString &fieldCaption, double tableId,
                                 int panelNumber, TForm *window, TPanel *container,
                                 const QString &fieldFormat, int dataType);
    // The panel of a lookup field; null for any other field.
    TPanel *CreateLookupConditionPanel(TPanel *container, TForm *window, int panelNumber, double fieldId);
    // The record key picked in a condition's link edit; -1 without a link.
    double GetLinkKey(const TControl *edit, double *linkClass = nullptr) const;
    void SetLinkKey(TControl *edit, double linkClass, double recordKey);
    void ConditionCheckChange(TComponent *sender);
    void ConditionTypeChange(TComponent *sender);
    void ConditionEditorEnter(TComponent *sender);
    void ConditionEditorExit(TComponent *sender);
    void ExtSearchChange(TComponent *sender);
    void SearchWindowShow(TComponent *sender);
    void SearchWindowResize(TComponent *sender);
    // A chooser takes the keys in its rows from its opening.
    void FocusChooserRows(TForm &window);
    // Esc leaves a window of its own as its cancel button does; true when
    // it did (the key is then taken).
    bool CancelOnEscape(std::uint16_t &key, TShiftState shift);
    // Switches off the conditions restored from the last search, but those
    // a caller preset.
    static void SwitchOffRestoredConditions(TForm &window);
    // The title and the search options above a list or search window.
    void CreateHeader(TForm *window, bool searchWindow, const QString &suffix, const QString &prefix,
                      bool separator, double tableId);
    // Stretches the header's rule over the room the shown switches leave
    // between the title and the history switch.
    static void ArrangeHeaderRule(TForm *window);
    // Unchecks the conditions of the page in front; false without pages.
    bool UncheckPageConditions(TForm *window);
    double GetConditionUniqueLevel(const QString &conditionName, double tableId) const;

    // For tests: the layout to put back when a condition editor with a
    // layout of its own is left, as if it was active when the selector was
    // made.
    void SetKeyboardLayout(const QString &layout) { FKeyboardLayout = layout; }

    // ---- running a search and the conditions it keeps ----
    // The state of the window's conditions in the settings, and back (with
    // the caller's preset applied).
    void SaveConditions(TComponent *window);
    void LoadConditions(TComponent *window);
    // The search request of the search window's switched-on conditions.
    bool PutConditionsToPacket(TPacker &packet, int &uniqueTotal, TComponent *searchWindow);
    // The clicks of the search and clear buttons.
    void Search(TComponent *sender);
    void ClearConditions(TComponent *sender);
    // An embedded extended search form is in front: the buttons leave it be.
    bool SearchFormPageActive() const { return FSearchFormPageActive; }

    // ---- search by link: the link edit of the header, its popup tree and
    // the pages that keep a chosen link aside ----
    void LinkSearchButtonClick(TComponent *edit, int buttonIndex);
    void LinkSearchKeyDown(TComponent *edit, std::uint16_t &key, TShiftState shift);
    // The standard page's conditions follow the table now searched.
    void LinkSearchChanged(TComponent *edit);
    void LinkPopupDeactivate(TComponent *popup);
    void LinkPopupClose(TComponent *popup, TCloseAction &action);
    // The tree's events; the row is the data set's row of the node.
    void LinkTreeExpanded(TcxDBTreeList *treeList, int row);
    void LinkTreeKeyDown(TComponent *treeList, std::uint16_t &key, TShiftState shift);
    void LinkTreeDblClick(TComponent *treeList);
    void SearchPageChange(TComponent *pageControl);
    // Counts the ids of the link tree's nodes; 0 means "no parent", so it
    // starts at 1.
    double LinkNodeCounter() const { return FLinkNodeCounter; }
    // The link tree is being filled: its events leave the rows be.
    bool LinkTreeLoading() const { return FLinkTreeLoading; }
    // For tests: a level that loads still.
    void SetLinkTreeLoading(bool loading) { FLinkTreeLoading = loading; }
    // The open popup of the link edit; it frees itself when it closes.
    TForm *LinkPopup() const { return FLinkPopup; }

private:
    // The data type of each condition of the page built last, by name.
    std::map<QString, int> FConditionDataTypes;
    QByteArray FPresetConditions;
    // ShowSearch's ListedRows for the window being built.
    std::optional<QByteArray> FListedRows;
    // The layout active when the selector was made, put back when a
    // condition editor with a layout of its own is left.
    QString FKeyboardLayout = GetKeyboardLayoutId();
    bool FSearchFormPageActive = false;
    double FLinkNodeCounter = 1;
    bool FLinkTreeLoading = false;
    QPointer<TForm> FLinkPopup;

    // The description's tables the link tree reads.
    TSearchLinkSources LinkSources() const;
    void RebuildStandardConditions(TForm &window, double tableId);
    // Chooses again the link kept for the window's table, with the
    // conditions kept for the table it searches; a link the tree no longer
    // offers is left out.
    void RestoreSearchLink(TForm &window);

private:
    TcxGrid *BuildSearchResult(TForm &window, TControl *bottom, double tableId);

    // ---- the search window's result in a tree table, and its first
    // request ----
    // The list window's tree list docked in the result area, hidden, bound
    // to the answer of the empty-result request.
    TControl *BuildSearchTree(TForm &window, const TTableInfo &table, TControl *bottom, double tableId);
    // The request of the result before any search: no record, only columns.
    void AddEmptyResultRequest(TPacker &request, double tableId) const;

private:
    void ApplyConditionControls(const TConditionPanelPlan &plan, TForm &window, TPanel &panel);
    TPanel *ConditionPanelFrame(const TConditionPanelPlan &plan, TForm &window, TPanel &container);
    // The comparison lists grow to show their widest item in the program's
    // font: the value column, and the panels with it, move that far right.
    int ComparisonGrowth() const;
    int ConditionColumnWidth() const;
    // Measured by the first condition panel built; -1 until then.
    int FComparisonGrowth = -1;

    // ---- texts the condition panels measure ----
    // Both pages show the same captions and every row the same few labels:
    // each text is laid out once, keyed by the text, the font and the room.
    QString FittedSwitchCaption(const QCheckBox &box, const QString &caption);
    QSize FittedLabelSize(QLabel &label);
    // The height a switch asks for its caption of several lines.
    int FittedSwitchHeight(const QCheckBox &box);
    struct TSwitchCaptionsRoom {
        QFont Font;
        const QStyle *Style = nullptr; // not owned
        int Width = 0;
        bool operator==(const TSwitchCaptionsRoom &) const = default;
    };
    TSwitchCaptionsRoom FSwitchCaptionsRoom;
    std::map<QString, QString> FSwitchCaptions;
    std::map<QString, int> FSwitchTextWidths;
    // Advances of the letters of plain alphabets, below U+0530, once each.
    std::vector<qreal> FSwitchLetterWidths;
    std::map<QString, QSize> FLabelSizes;
    std::map<QString, int> FSwitchHeights;
};

} // namespace vorn

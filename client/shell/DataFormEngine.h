// What the shell calls of the data form engine (TMinder, THookData) and of
// the list windows (TSelectorButtonKind). The engine sits above the shell:
// it implements TDataFormEngine with its TMinder and installs a factory at
// start-up, so the main window, the alerts and the hand-over can open
// records and lists without knowing the engine's classes.
#pragma once

#include "Component.h"
#include "DBDescription.h"

#include <QFlags>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vorn {

class TControl;
class TdxMemData;
class TcxGridTableViewStyleSheet;
struct TFormColors;

// The buttons of a list window.
enum TSelectorButtonKind : std::uint8_t {
    sbkCreate = 0,
    sbkOpen = 1,
    sbkDelete = 2,
    sbkMerge = 3,
    sbkExportToExcel = 4,
    sbkRefresh = 5,
};

// A set of button kinds in one byte, bit n for kind n, as the list windows
// keep it.
class TSelectorButtonKinds {
public:
    constexpr TSelectorButtonKinds() = default;
    constexpr TSelectorButtonKinds(std::initializer_list<TSelectorButtonKind> kinds)
    {
        for (TSelectorButtonKind kind : kinds)
            Include(kind);
    }
    constexpr bool Contains(TSelectorButtonKind kind) const { return kind < 8 && (FBits >> kind) & 1; }
    constexpr void Include(TSelectorButtonKind kind)
    {
        if (kind < 8)
            FBits = std::uint8_t(FBits | (1u << kind));
    }
    constexpr void Exclude(TSelectorButtonKind kind)
    {
        if (kind < 8)
            FBits = std::uint8_t(FBits & ~(1u << kind));
    }
    constexpr std::uint8_t Bits() const { return FBits; }
    friend constexpr bool operator==(TSelectorButtonKinds, TSelectorButtonKinds) = default;

private:
    std::uint8_t FBits = 0;
};

// The list buttons the shell asks for: create, open, delete, merge and
// export to a spreadsheet.
inline constexpr TSelectorButtonKinds ShellListButtons{sbkCreate, sbkOpen, sbkDelete, sbkMerge,
                                                       sbkExportToExcel};

// The component the engine puts on every form it hooks and every list
// window puts on itself, under the name "hdtHookedFormData"; code anywhere
// finds a form's table through it (the alerts do).
class THookData : public TComponent {
public:
    explicit THookData(TComponent *owner = nullptr) : TComponent(owner), Description(CurrentDBDescription())
    {
    }

    // The state of one dynamic link when it was last built.
    struct TDynamicLinkState {
        double TableID = 0;
        double Key = 0;
        double KeyFieldID = 0;
    };

    // In a list window during a search by link: the table searched through.
    double TableID = 0;
    // 0, or the window's own table while a search by link has replaced
    // TableID.
    double BaseTableID = 0;
    // The audit id of a list window's last search reply.
    double AuditID = 0;
    // One entry per dynamic link of the form, in the order first built.
    std::vector<TDynamicLinkState> DynamicLinkStates;
    // The extra FROM text and condition of a search by link.
    QString AdditionalFrom;
    QString AdditionalCondition;
    // The chosen link's node as a path of steps, kept with the window's
    // conditions so that the link is chosen again when it is next opened.
    QString SearchLinkPath;
    // A search by link kept aside while another page of the search window
    // is in front.
    double SavedTableID = 0;
    double SavedSubTableID = 0;
    QString SavedAdditionalFrom;
    QString SavedAdditionalCondition;

    // The table of the window: BaseTableID when set, else TableID.
    double WindowTableID() const { return BaseTableID != 0 ? BaseTableID : TableID; }
    // The description the form was built from. A reload puts a new one in
    // place; this one, and every pointer the form took from it, stays valid
    // for as long as the form lives.
    const std::shared_ptr<const TDBDescription> Description;
};
inline const QString HookDataName = QStringLiteral("hdtHookedFormData");

// Manual parameter types the shell passes.
inline constexpr int ManualParameterText = 1;

// What opening a record is told, and what building its form is told
// besides the packet; a caller sets the members it needs by name. The
// pointers are not owned and may be null.
struct TOpenTableArgs {
    QString TableName;
    bool SelectorOption = false;
    double TableID = 0;
    double RecordKey = 0; // 0 opens a new record
    int ReadOnlyMode = 0; // 1 read-only
    int ButtonsStyle = 0; // 0 tool bar, 1 OK and cancel bar
    TControl *Container = nullptr;
    TComponent *DataModule = nullptr;
    TdxMemData *ParentDataSet = nullptr;
    TcxGridTableViewStyleSheet *StyleSheet = nullptr;
    TFormColors *FormColors = nullptr;
    double *ReturnKey = nullptr;
    TControl *CallingEdit = nullptr;
    const QStringList *ReadOnlyFields = nullptr;
    const QStringList *HiddenFields = nullptr;
    bool ChildRecordMode = false;
    TdxMemData *RecordDataSet = nullptr;
    bool Embedded = false;
    bool KeepSavedRecord = false;
};

// The switches of a list or search window the shell opens.
enum class TDirectoryOption : unsigned {
    // The title and the search options above the window.
    ShowHeader = 0x1,
};
Q_DECLARE_FLAGS(TDirectoryOptions, TDirectoryOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDirectoryOptions)

// What opening the list or search window of a table is told; a caller sets
// the members it needs by name. The pointers are not owned and may be null.
struct TShowDirectoryArgs {
    // The table, by id; by name when the id is 0.
    QString TableName{};
    double TableID = 0;
    TDirectoryOptions Options{};
    TControl *Container = nullptr;
    TComponent *DataModule = nullptr;
    TcxGridTableViewStyleSheet *StyleSheet = nullptr;
    TFormColors *FormColors = nullptr;
    // The buttons asked for; the table's rights take some away.
    TSelectorButtonKinds Buttons{};
    // A search window's choice of rows: they go into the target, keyed by
    // its key field, handed to the window unchanged.
    TdxMemData *TargetDataSet = nullptr;
    QString TargetKeyField{};
    int TargetCopyMode = 0;
};

// The engine of one data form, as the shell sees it. A minder is made with
// no owner; the form it builds or adopts takes it over as a component and
// frees it (see TMinderHandle).
class TDataFormEngine {
public:
    virtual ~TDataFormEngine() = default;

    // The minder as a component: a form takes it over by owning it.
    virtual TComponent &AsComponent() = 0;

    // The context text, sent as "CONTEXT_VALUE" with the minder's saves.
    virtual QString ContextText() const = 0;
    virtual void SetContextText(const QString &text) = 0;
    // A named typed value sent with the saves and context values.
    virtual void AddManualParameter(const QString &name, int typeCode, const QVariant &value) = 0;

    // Opens the record form of a table (record key 0: a new record) in the
    // container and registers it with the bar of open forms. The table is
    // chosen by id when the name is empty. Failures are shown to the user.
    virtual void OpenTable(const TOpenTableArgs &args) = 0;

    // Opens the list or search window of a table in the container.
    virtual void ShowDirectory(const TShowDirectoryArgs &args) = 0;
};

// Makes a minder with no owner and no shared environment.
using TMinderFactory = std::function<std::unique_ptr<TDataFormEngine>()>;

// Frees a minder that no form took over; one that a form owns lives on with
// that form, also when the call that opened the form failed afterwards (the
// form's handlers still point at it).
struct TFreeIfFormless {
    void operator()(TDataFormEngine *minder) const;
};
// The caller's hold on a new minder, given up when it goes out of scope.
using TMinderHandle = std::unique_ptr<TDataFormEngine, TFreeIfFormless>;

// Installs the engine's factory (an empty one uninstalls) and returns the
// previous one.
TMinderFactory SetMinderFactory(TMinderFactory factory);
bool HasMinderFactory();
// A new minder from the installed factory, held by the caller until a form
// takes it over; raises std::logic_error when no engine is installed, so that
// a menu click cannot silently do nothing.
TMinderHandle NewMinder();
// Ends the caller's hold after OpenTable or ShowDirectory, where the call
// site reads better with it said.
inline void HandOverToForm(TMinderHandle minder)
{
    minder.reset();
}

// Keeps what is typed into the open forms when the program must end without
// a server or at the system's request: the engine writes a duplicate of
// every form with changes and answers the files it wrote, none when nothing
// was written.
using TUnsavedWorkKeeper = std::function<QStringList()>;
// Installs the engine's keeper (an empty one uninstalls) and returns the
// previous one.
TUnsavedWorkKeeper SetUnsavedWorkKeeper(TUnsavedWorkKeeper keeper);
// The files the installed keeper wrote; none without a keeper or without
// changes.
QStringList KeepUnsavedWork();
// What the last KeepUnsavedWork could not write: one line a duplicate, its
// file and the reason; none when everything was written.
QStringList UnkeptWork();
// The keeper tells of a duplicate it could not write.
void NoteUnkeptWork(const QString &reason);
// Whether an open form holds changes that KeepUnsavedWork would write: a
// question about losing unsaved data is asked only then.
using TUnsavedWorkProbe = std::function<bool()>;
TUnsavedWorkProbe SetUnsavedWorkProbe(TUnsavedWorkProbe probe);
bool HasUnsavedWork();

} // namespace vorn

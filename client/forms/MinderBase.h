// What the record forms read of the engine of an open data form (its
// minder): the family it belongs to, the data sets that family shares, the
// form, its read-only mode, the keys of its link edits and the triggers
// offered as user buttons. The engine's TMinder derives from it; forms find
// it on a form as the component named "Minder".
#pragma once

#include "Component.h"
#include "Control.h"
#include "CxEditors.h"
#include "DataFormEngine.h"
#include "MemData.h"
#include "TableInfo.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class TMinderBase;

inline const QString MinderName = QStringLiteral("Minder");

// One data set registered in the environment of a minder family.
struct TEnvironmentElement {
    double TableID = 0;
    double Key = 0;
    int Index = 0;
    // The name the data set is known by (its component name).
    QString Alias{};
    // Not owned; reads null once the data set is gone, so an element that
    // outlives its data set cannot be followed into freed memory.
    QPointer<TdxMemData> DataSet{};
    int Flags = 0;
    QVariant KeyValue{};
    int Integer1 = 0;
    int Integer2 = 0;
    int Integer3 = 0;
    int Integer4 = 0;
    // The minder that registered the element; it takes its elements away when it goes.
    const TMinderBase *Owner = nullptr;
};

// The data sets a family of minders shares. Every minder of the family holds
// it, so it lives as long as the last of them, whichever goes first.
using TEnvironment = std::deque<TEnvironmentElement>;

// The first element with the key's index and owner that also matches at
// least one member the key sets: table id (> 0), key (> 0), alias (not
// empty), data set, flags or one of the four integers (not 0). Null when
// none does, or without an environment.
const TEnvironmentElement *FindEnvironmentElement(const TEnvironment *environment,
                                                  const TEnvironmentElement &key);

// The key of the record chosen in a link edit ("bdt" + field name) and how
// the link is presented, one per edit.
struct TCreatedButtonEditLink {
    QPointer<TcxButtonEdit> Edit; // not owned
    // The linked record; 0 none.
    double Key = 0;
    // Link_Object_Class_ID of the link: 1, 2, 4, 5 list window, 3 search window.
    double LinkClass = 0;
    // The table chosen for a link whose table is chosen per record.
    double SecondID = 0;
    // The buttons of the link's record chooser.
    TSelectorButtonKinds Buttons{sbkCreate, sbkOpen, sbkDelete, sbkExportToExcel};
    // A key waiting for the edit's next change.
    double PendingKey = 0;
    // The edit's own handlers, kept when the engine took the events over.
    TNotifyEvent SavedChangeHandler;
    TNotifyEvent SavedExitHandler;
    // SecondID is in use.
    bool PerRecordTable = false;
};
using TButtonEditLinks = std::deque<std::unique_ptr<TCreatedButtonEditLink>>;

// A system trigger offered as a user button ("btnUserButton" + IDText).
struct TSystemTriggerForExecute {
    // System_Trigger_ID as text; "chk_" + field id for a history check box;
    // System_Trigger_ID + "_" + field id for a trigger of a linked table.
    QString IDText;
    double PictureID = 0;
    // The button's hint.
    QString Text;
    // SYSTEM_TRIGGER_NAME, set when a minder registers the trigger.
    QString Name;
    // A copy of the description's trigger, so that the entry stays sound
    // across a reload of the description; none for a history check box.
    std::optional<TSystemTrigger> Trigger;
    // 1 while its button may show; 0 once a command hid it.
    int Visible = 0;
};

class TMinderBase : public TComponent {
public:
    // Named "Minder" and owned by no component until a form takes it over.
    // With a parent minder it is listed among the parent's children. The
    // environment is shared with the family; without one a new one is made
    // and this minder counts as its owner.
    explicit TMinderBase(TMinderBase *parentMinder = nullptr,
                         std::shared_ptr<TEnvironment> environment = nullptr);
    // Leaves the parent's children, lets its own children go (they no longer
    // have a parent) and takes its environment elements away. The
    // environment itself goes with the last minder that holds it.
    ~TMinderBase() override;

    // Null for a root minder, and once the parent is gone.
    TMinderBase *ParentMinder() const { return FParentMinder; }
    const std::vector<TMinderBase *> &Children() const { return FChildren; }

    TEnvironment &Environment() const { return *FEnvironment; }
    const std::shared_ptr<TEnvironment> &SharedEnvironment() const { return FEnvironment; }
    // This minder made the environment (it was created without one).
    bool OwnsEnvironment() const { return FOwnsEnvironment; }
    // Appends the element as owned by this minder (whatever owner it names);
    // the key value is not kept.
    void AddToEnvironment(TEnvironmentElement element);

    // 1 read-only, 0 editable; the engine knows further values.
    int ReadOnlyMode = 0;
    // The form or panel the minder drives; not owned (it owns the minder).
    TControl *Form = nullptr;

    TButtonEditLinks ButtonEditLinks;
    // The first link of the edit, or null.
    TCreatedButtonEditLink *FindButtonEditLink(const TcxButtonEdit *edit) const;
    // Records the key of a link edit. An existing link: key 0 clears its
    // second id when that is in use; a key above -1 replaces the key (-1
    // keeps it); a class above 0 replaces the class. Otherwise a new link
    // is appended with the key and class. The engine also takes the edit's
    // exit event over for a new link.
    virtual TCreatedButtonEditLink *LinkButtonEdit(TcxButtonEdit *edit, double linkClass, double key);

    // The user-button triggers of the minder's windows, in registration order.
    std::deque<TSystemTriggerForExecute> TriggersForExecute;
    void AddTriggerForExecute(const TSystemTrigger &trigger);

private:
    TMinderBase *FParentMinder = nullptr;
    std::vector<TMinderBase *> FChildren; // not owned
    std::shared_ptr<TEnvironment> FEnvironment;
    bool FOwnsEnvironment = false;
};

// The minder of a form: its component named "Minder", when that is one.
TMinderBase *FindMinder(const TComponent *form);

} // namespace vorn

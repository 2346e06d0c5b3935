// The change tracer: which events of which control classes it takes over and
// gives back, the marks of controls and the follow-up of dynamic links, the
// rows its data-set handlers record, the defaults of new rows, the change
// packet of every mode against golden packets, and its temporary ids.
#include "ChangesTracer.h"
#include "EngineGolden.h"

#include "EngineDescription.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DateTime.h"
#include "Form.h"
#include "MinderBase.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ScriptedUiPort.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TestOutput.h"
#include "TextUtils.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

using namespace vorn;
using namespace vorn::test;

namespace {

// The handler a control had before the tracer came, named after its event.
struct TOwn {
    QString Event;
    template <class... A> void operator()(TComponent *, A &&...) const {}
};

// The event slots of a control by name, the editor Properties' ones with
// the prefix "Properties.".
struct TSlots {
    std::map<QString, TNotifyEvent *> Notify;
    TKeyEvent *KeyDown = nullptr;
    TKeyPressEvent *KeyPress = nullptr;
    TEditingEvent *Editing = nullptr;
    TcxEditButtonClickEvent *ButtonClick = nullptr;

    explicit TSlots(TControl &control)
    {
        for (const char *name : {"OnClick", "OnChange", "OnEnter", "OnExit"})
            if (TNotifyEvent *slot = control.NotifyEvent(QString::fromLatin1(name)))
                Notify[QLatin1String(name)] = slot;
        KeyDown = control.KeyEvent(u"OnKeyDown");
        KeyPress = control.KeyPressEvent(u"OnKeyPress");
        Editing = control.EditingEvent(u"OnEditing");
        if (auto *edit = dynamic_cast<TcxCustomEdit *>(&control)) {
            for (const char *name : {"OnChange", "OnEditValueChanged"})
                Notify[QStringLiteral("Properties.") + QLatin1String(name)] =
                    edit->Properties()->NotifyEvent(QString::fromLatin1(name));
            ButtonClick = edit->Properties()->ButtonClickEvent(u"OnButtonClick");
        }
    }
    // Gives every slot a handler of its own.
    void Own()
    {
        for (auto &[name, slot] : Notify)
            *slot = TOwn{name};
        if (KeyDown)
            *KeyDown = TOwn{QStringLiteral("OnKeyDown")};
        if (KeyPress)
            *KeyPress = TOwn{QStringLiteral("OnKeyPress")};
        if (Editing)
            *Editing = TOwn{QStringLiteral("OnEditing")};
        if (ButtonClick)
            *ButtonClick = TOwn{QStringLiteral("Properties.OnButtonClick")};
    }
    // The slots that no longer hold their own handler, and those that hold
    // another slot's.
    QStringList TakenOver() const
    {
        QStringList taken;
        const auto check = [&](const QString &name, const auto *slot) {
            if (!slot)
                return;
            const TOwn *own = slot->template target<TOwn>();
            if (!own)
                taken << name;
            else if (own->Event != name)
                taken << name + QStringLiteral(" holds ") + own->Event;
        };
        for (const auto &[name, slot] : Notify)
            check(name, slot);
        check(QStringLiteral("OnKeyDown"), KeyDown);
        check(QStringLiteral("OnKeyPress"), KeyPress);
        check(QStringLiteral("OnEditing"), Editing);
        check(QStringLiteral("Properties.OnButtonClick"), ButtonClick);
        taken.sort();
        return taken;
    }
};

class ChangesTracer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDBDescription(OrdersDescription());
        AddReferencesTable(Module);
        Form = std::make_unique<TForm>();
        Form->resize(500, 400);
    }
    void TearDown() override
    {
        Tracer.reset();
        Form.reset();
        SetDBDescription(nullptr);
    }

    template <class T> T *Add(const char *name)
    {
        auto *control = new T(Form.get());
        control->SetName(QLatin1String(name));
        control->SetParent(Form.get());
        return control;
    }
    void MakeTracer(TDynamicLinkEvent dynamicLink = {})
    {
        Tracer = std::make_unique<TChangesTracer>(nullptr, Orders, &Module, TExecuteTriggersEvent(), &Binder,
                                                  std::move(dynamicLink), nullptr);
    }
    // The sub-table grids of an order: its lines (new ones get temporary
    // ids) and their parts, with stored rows.
    std::unique_ptr<TdxMemData> LinesDataSet(bool everyColumn = false)
    {
        auto lines = std::make_unique<TdxMemData>();
        lines->SetName(QStringLiteral("DynamicMD17"));
        lines->CreateField(QStringLiteral("LINE_ID"), ftFloat);
        lines->CreateField(QStringLiteral("ORDER_ID"), ftFloat);
        lines->CreateField(QStringLiteral("NAME"), ftString, 40);
        lines->CreateField(QStringLiteral("QTY"), ftInteger);
        lines->CreateField(QStringLiteral("PRICE"), ftFloat);
        if (everyColumn) {
            lines->CreateField(QStringLiteral("DAY"), ftDateTime);
            lines->CreateField(QStringLiteral("MOMENT"), ftDateTime);
            lines->CreateField(QStringLiteral("FLAG"), ftBoolean);
            lines->CreateField(QStringLiteral("REMARK"), ftString, 40);
            lines->CreateField(QStringLiteral("KIND"), ftString, 40);
            lines->CreateField(QStringLiteral("SHIPPED"), ftDateTime);
            lines->CreateField(QStringLiteral("WEIGHT"), ftFloat);
        }
        lines->Open();
        lines->AppendRecord({1.0, 42.0, "A", 1, 10.0});
        lines->AppendRecord({2.0, 42.0, "B", 2, 20.0});
        lines->AppendRecord({3.0, 42.0, "C", 3, 30.0});
        return lines;
    }
    std::unique_ptr<TdxMemData> PartsDataSet()
    {
        auto parts = std::make_unique<TdxMemData>();
        parts->SetName(QStringLiteral("DynamicMD18"));
        parts->CreateField(QStringLiteral("PART_ID"), ftFloat);
        parts->CreateField(QStringLiteral("LINE_ID"), ftFloat);
        parts->CreateField(QStringLiteral("NAME"), ftString, 40);
        parts->Open();
        parts->AppendRecord({21.0, 2.0, "b-part"});
        parts->AppendRecord({31.0, 3.0, "c-part"});
        parts->AppendRecord({32.0, 3.0, "c-part 2"});
        parts->AppendRecord({11.0, 1.0, "a-part"});
        return parts;
    }

    // The changed rows as "key kind", temporary ids as "new".
    static QString Entries(const TTracingDataSet &traced)
    {
        QStringList entries;
        for (const TChangedRow &row : traced.ChangedRows)
            entries << (row.Key < -1000 ? QStringLiteral("new") : FormatFloatGeneral(row.Key)) + u' '
                           + QString::number(row.Kind);
        return entries.join(u", ");
    }

    TComponent Module;
    TButtonEditLinks Links;
    TSowerReaper Binder{&Module, &Links};
    std::unique_ptr<TForm> Form;
    std::unique_ptr<TChangesTracer> Tracer;
    TScriptedUiPort Port;
    TUiPortScope Scope{Port};
};

// ---- which events are taken over ----

struct THookCase {
    const char *Class;
    std::function<TControl *(TComponent *owner)> Make;
    // The slots that hold the tracer's handler while it traces.
    QStringList Hooked;
};

const QStringList EditorHooks{"OnEditing", "OnEnter", "OnExit", "Properties.OnEditValueChanged"};
const QStringList ClickHooks{"OnClick", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress"};

template <class T> std::function<TControl *(TComponent *)> Maker()
{
    return [](TComponent *owner) -> TControl * { return new T(owner); };
}

// An editor is watched through its value (a button edit not through its
// button), a plain edit through its text, and buttons, check boxes and
// labels in windows of their own through clicks and keys. Stopping gives
// every event exactly the handler it had; a second registration changes
// nothing; keeping the handlers keeps the tracer's.
TEST_F(ChangesTracer, TakesOverTheEventsOfEachClassByNameAndGivesThemBack)
{
    const QList<THookCase> cases = {
        {"TcxButtonEdit", Maker<TcxButtonEdit>(), EditorHooks},
        {"TcxTextEdit", Maker<TcxTextEdit>(), EditorHooks},
        {"TcxCheckBox", Maker<TcxCheckBox>(), EditorHooks},
        {"TEdit", Maker<TEdit>(), {"OnChange", "OnEnter", "OnExit"}},
        {"TButton", Maker<TButton>(), ClickHooks},
        {"TCheckBox", Maker<TCheckBox>(), ClickHooks},
        {"TcxButton", Maker<TcxButton>(), ClickHooks},
        {"TStaticText", Maker<TStaticText>(), ClickHooks},
        {"TLabel", Maker<TLabel>(), {}},
        {"TPanel", Maker<TPanel>(), {}},
    };
    MakeTracer();
    std::vector<std::pair<const THookCase *, TSlots>> controls;
    for (const THookCase &c : cases) {
        TControl *control = c.Make(Form.get());
        control->SetName(QStringLiteral("x") + QLatin1String(c.Class));
        control->SetParent(Form.get());
        controls.emplace_back(&c, TSlots(*control));
        controls.back().second.Own();
    }
    Tracer->AddControls(Form.get());
    EXPECT_EQ(Tracer->TracingControls().size(), size_t(cases.size() - 2))
        << "TLabel and TPanel themselves stay out";
    for (auto &[c, eventSlots] : controls) {
        SCOPED_TRACE(c->Class);
        EXPECT_EQ(eventSlots.TakenOver(), QStringList()) << "nothing is taken over before tracing";
    }
    Tracer->StartTracing(nullptr, 1);
    for (auto &[c, eventSlots] : controls) {
        SCOPED_TRACE(c->Class);
        QStringList expected = c->Hooked;
        expected.sort();
        EXPECT_EQ(eventSlots.TakenOver(), expected);
    }

    // Registered again: still one entry each.
    Tracer->AddControls(Form.get());
    Tracer->AddControl(Form->FindComponent<TControl>(QStringLiteral("xTEdit")));
    EXPECT_EQ(Tracer->TracingControls().size(), size_t(cases.size() - 2));

    Tracer->StopTracing(false);
    for (auto &[c, eventSlots] : controls) {
        SCOPED_TRACE(c->Class);
        EXPECT_EQ(eventSlots.TakenOver(), QStringList()) << "each event has its own handler back";
    }
    Tracer->StartTracing(nullptr, 1);
    Tracer->StopTracing(true);
    EXPECT_EQ(controls[3].second.TakenOver(), (QStringList{"OnChange", "OnEnter", "OnExit"}));
    // Freed with its handlers in place, the tracer leaves handlers that do
    // nothing.
    Tracer.reset();
    auto *edit = Form->FindComponent<TEdit>(QStringLiteral("xTEdit"));
    edit->SetText(QStringLiteral("after the tracer"));
    EXPECT_EQ(edit->Text(), "after the tracer");
}

// Registering while tracing takes the events over at once; a removed
// control gets its handlers back; a freed one is passed over.
TEST_F(ChangesTracer, ControlsComeAndGoWhileTracing)
{
    MakeTracer();
    Tracer->StartTracing(nullptr, 1);
    auto *edit = Add<TEdit>("edtTITLE");
    TSlots eventSlots(*edit);
    eventSlots.Own();
    Tracer->AddControl(edit);
    EXPECT_EQ(eventSlots.TakenOver(), (QStringList{"OnChange", "OnEnter", "OnExit"}));
    Tracer->RemoveControl(edit);
    EXPECT_EQ(eventSlots.TakenOver(), QStringList());
    EXPECT_EQ(Tracer->FindControl(edit), nullptr);
    Tracer->RemoveControl(edit); // nothing to remove

    auto *gone = Add<TcxTextEdit>("edtNOTE");
    Tracer->AddControl(gone);
    delete gone;
    Tracer->StopTracing(false);
    QByteArray text;
    TPacker packet(&text);
    EXPECT_TRUE(Tracer->PutChangesToPacket(packet, &Binder, true, cpmAll));
    EXPECT_FALSE(packet.HasParameter(QStringLiteral("NOTE")));
}

// Data sets keep their first index; an index of -1 is the next place. A
// tracer of a minder puts the data sets into the family's environment under
// their tables, one of anything else touches none.
TEST_F(ChangesTracer, DataSetsAreRegisteredOnceAndAMindersGoIntoItsEnvironment)
{
    std::unique_ptr<TdxMemData> lines = LinesDataSet();
    std::unique_ptr<TdxMemData> parts = PartsDataSet();
    TdxMemData third;
    third.SetName(QStringLiteral("mdThird"));

    TMinderBase minder;
    auto *tracer = new TChangesTracer(&minder, Orders, &Module, {}, &Binder, {}, nullptr);
    EXPECT_EQ(tracer->AddDataSet(lines.get(), QStringLiteral("LINE_ID"), Lines, 5, true), 5);
    EXPECT_EQ(tracer->AddDataSet(parts.get(), QStringLiteral("PART_ID"), Parts, 0, true), 0);
    EXPECT_EQ(tracer->AddDataSet(lines.get(), QStringLiteral("LINE_ID"), Lines, 9, true), 5);
    EXPECT_EQ(tracer->AddDataSet(&third, QStringLiteral("ID"), 730, -1, false), 2);
    ASSERT_EQ(minder.Environment().size(), 3u);
    const TEnvironmentElement &element = minder.Environment().front();
    EXPECT_EQ(element.Alias, "DynamicMD17");
    EXPECT_EQ(element.TableID, Lines);
    EXPECT_EQ(element.DataSet, lines.get());
    EXPECT_EQ(element.Index, 0);
    EXPECT_EQ(element.Owner, &minder);

    TMinderBase other;
    other.SetName(QStringLiteral("Other"));
    auto *notAMinders = new TChangesTracer(&other, Orders, &Module, {}, &Binder, {}, nullptr);
    notAMinders->AddDataSet(lines.get(), QStringLiteral("LINE_ID"), Lines, -1, true);
    EXPECT_TRUE(other.Environment().empty());
}

// ---- marks ----

// Typing starts an edit (marked through OnEditing, after the form's own
// handler allowed it); the edit log names each control once; marks made
// while marking is suspended count as no one's.
TEST_F(ChangesTracer, ThePersonsTypingMarksAControlOnce)
{
    auto *title = Add<TcxTextEdit>("edtTITLE");
    auto *note = Add<TcxMemo>("memNOTE");
    bool allow = true;
    int asked = 0;
    title->OnEditing = [&](TComponent *, bool &allowed) {
        ++asked;
        allowed = allow;
    };
    MakeTracer();
    Tracer->AddControls(Form.get());
    QStringList log;
    Tracer->StartTracing(&log, 42);
    Form->show();

    allow = false;
    QTest::keyClick(title, Qt::Key_A);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(title->Text(), "") << "the form's handler refused the edit";
    EXPECT_FALSE(Tracer->IsControlChanged(title));

    allow = true;
    QTest::keyClicks(title, QStringLiteral("ab"));
    EXPECT_EQ(title->Text(), "ab");
    EXPECT_TRUE(Tracer->IsControlChanged(title));
    EXPECT_TRUE(Tracer->FindControl(title)->ChangedSinceEntered);
    EXPECT_TRUE(Tracer->IsChanged());
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(log, QStringList{"edtTITLE - edited"});

    Tracer->SuspendMarking();
    note->SetText(QStringLiteral("by code"));
    EXPECT_FALSE(Tracer->IsControlChanged(note));
    Tracer->ResumeMarking();
    note->SetText(QStringLiteral("by the person"));
    EXPECT_TRUE(Tracer->IsControlChanged(note));
    EXPECT_EQ(log, (QStringList{"edtTITLE - edited", "memNOTE - edited"}));

    // A new start begins with a clean slate.
    Tracer->StopTracing(false);
    Tracer->StartTracing(&log, 42);
    EXPECT_FALSE(Tracer->IsControlChanged(title));
    EXPECT_FALSE(Tracer->IsChanged());
}

// A control with a layout of its own asks for it on entering and for the
// layout of the tracer's start on leaving; leaving clears the mark of the
// visit. The layout is only recorded: the desktop's keyboard stays.
TEST_F(ChangesTracer, AControlsKeyboardLayoutIsAskedForWhileItHasTheFocus)
{
    auto *title = Add<TcxTextEdit>("edtTITLE");
    auto *note = Add<TcxMemo>("memNOTE");
    ActivateKeyboardLayout(GetEnglishLayoutName());
    MakeTracer();
    Tracer->AddControls(Form.get());
    Tracer->SetControlLayout(title, GetRussianLayoutName());
    Tracer->SetControlLayout(Add<TcxTextEdit>("edtUNTRACED"), GetRussianLayoutName()); // not registered
    Tracer->StartTracing(nullptr, 42);
    QStringList entered;
    const auto enter = [](TControl *control) { (*control->NotifyEvent(u"OnEnter"))(control); };
    const auto leave = [](TControl *control) { (*control->NotifyEvent(u"OnExit"))(control); };
    enter(title);
    EXPECT_EQ(GetKeyboardLayoutId(), "00000419");
    title->SetText(QStringLiteral("Заказ"));
    EXPECT_TRUE(Tracer->FindControl(title)->ChangedSinceEntered);
    leave(title);
    EXPECT_EQ(GetKeyboardLayoutId(), "00000409");
    EXPECT_FALSE(Tracer->FindControl(title)->ChangedSinceEntered);
    EXPECT_TRUE(Tracer->IsControlChanged(title));
    enter(note);
    EXPECT_EQ(GetKeyboardLayoutId(), "00000409") << "no layout of its own: none asked for";
}

// Leaving a changed control runs its own exit handler once and sends no
// mouse event anywhere: a made-up button release would click whatever lies
// under the pointer.
TEST_F(ChangesTracer, LeavingAControlClicksNothingUnderThePointer)
{
    auto *title = Add<TcxTextEdit>("edtTITLE");
    auto *button = Add<TButton>("btnUNDER");
    button->setGeometry(0, 0, 500, 400);
    int clicks = 0;
    int exits = 0;
    button->OnClick = [&](TComponent *) { ++clicks; };
    title->OnExit = [&](TComponent *) { ++exits; };
    MakeTracer();
    Tracer->AddControl(title);
    Tracer->StartTracing(nullptr, 42);
    Form->show();
    QCursor::setPos(Form->mapToGlobal(QPoint(250, 200)));

    struct TMouseCount : QObject {
        int Count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            const QEvent::Type type = event->type();
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)
                ++Count;
            return false;
        }
    } mouse;
    qApp->installEventFilter(&mouse);
    (*title->NotifyEvent(u"OnEnter"))(title);
    title->SetText(QStringLiteral("changed"));
    (*title->NotifyEvent(u"OnExit"))(title);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&mouse);

    EXPECT_EQ(exits, 1);
    EXPECT_EQ(mouse.Count, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(Tracer->FindControl(title)->ChangedSinceEntered);
}

// The table of a dynamic link changed while its key is 0: the key control
// gets a temporary id, marked as the tracer's own (it survives a stop and
// start, to be saved, but counts as no change of the form), and the
// follow-up hears the six arguments; a changed key follows with the link's
// table; suspended marking follows nothing.
TEST_F(ChangesTracer, ADynamicLinksFollowUpGetsItsArgumentsAndAnEmptyKeyATemporaryId)
{
    auto *table = Add<TcxButtonEdit>("bdtOBJECT_TABLE_ID");
    auto *key = Add<TcxCurrencyEdit>("curOBJECT_ID");
    auto *title = Add<TcxTextEdit>("edtTITLE");
    struct TCall {
        bool TableFieldChanged, KeyReadOnly;
        double TableIdFieldId, TableId, KeyFieldId, Key;
    };
    std::vector<TCall> calls;
    MakeTracer([&](bool tableFieldChanged, bool keyReadOnly, double tableIdFieldId, double tableId,
                   double keyFieldId, double keyValue) {
        calls.push_back({tableFieldChanged, keyReadOnly, tableIdFieldId, tableId, keyFieldId, keyValue});
    });
    Tracer->AddControls(Form.get());
    Tracer->StartTracing(nullptr, 42);

    title->SetText(QStringLiteral("no link"));
    EXPECT_TRUE(calls.empty());

    Binder.SetLinkKey(table, 0, Parts);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].TableFieldChanged);
    EXPECT_FALSE(calls[0].KeyReadOnly);
    EXPECT_EQ(calls[0].TableIdFieldId, 7010);
    EXPECT_EQ(calls[0].TableId, Parts);
    EXPECT_EQ(calls[0].KeyFieldId, 7011);
    EXPECT_LT(calls[0].Key, 0);
    EXPECT_EQ(key->Value(), calls[0].Key);
    EXPECT_TRUE(Tracer->IsControlChanged(key));
    EXPECT_TRUE(Tracer->FindControl(key)->ChangedByTracer);

    Tracer->StopTracing(false);
    Tracer->StartTracing(nullptr, 42);
    EXPECT_TRUE(Tracer->IsControlChanged(key)) << "the tracer's own mark survives a restart";
    EXPECT_FALSE(Tracer->IsControlChanged(table));
    EXPECT_FALSE(Tracer->IsChanged()) << "the tracer's own key is no change of the person's";

    key->SetValue(5);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[1].TableFieldChanged);
    EXPECT_EQ(calls[1].TableId, Parts);
    EXPECT_EQ(calls[1].Key, 5);
    EXPECT_EQ(calls[1].TableIdFieldId, 7010);
    EXPECT_EQ(calls[1].KeyFieldId, 7011);

    key->Properties()->SetReadOnly(true);
    key->SetValue(6);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[2].KeyReadOnly);

    Tracer->SuspendMarking();
    key->SetValue(7);
    EXPECT_EQ(calls.size(), 3u);
    Tracer->ResumeMarking();

    // A mark false (the start of an edit) follows the link too.
    Tracer->MarkChanged(key, false);
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(ChangesTracer, TemporaryIdsAreNegativeAndNeverRepeat)
{
    std::unordered_set<double> ids;
    for (int i = 0; i < 100000; ++i) {
        const double id = TChangesTracer::GetNewID();
        ASSERT_LT(id, 0);
        ASSERT_NE(id, NoRecordID);
        ASSERT_EQ(id, std::floor(id));
        ASSERT_TRUE(ids.insert(id).second) << "repeated " << id;
    }
}

// ---- rows ----

struct TRowCase {
    const char *Name;
    std::function<void(TdxMemData &lines, TdxMemData &parts)> Act;
    QString LineEntries;
    QString PartEntries;
    bool Changed = true;
};

// What each sequence of row operations leaves in the entries; every
// sequence starts from the stored rows 1, 2 and 3 (parts 21 of line 2, 31
// and 32 of line 3, 11 of line 1).
TEST_F(ChangesTracer, RowSequencesLeaveOneEntryPerRow)
{
    const QList<TRowCase> cases = {
        {"an insert is a new row",
         [](TdxMemData &lines, TdxMemData &) {
             lines.Append();
             lines.FieldByName(u"NAME").SetAsString(QStringLiteral("D"));
             lines.Post();
         },
         "new 0", ""},
        {"a row edited twice is one changed row",
         [](TdxMemData &lines, TdxMemData &) {
             lines.Locate(QStringLiteral("LINE_ID"), 1);
             lines.Edit();
             lines.FieldByName(u"NAME").SetAsString(QStringLiteral("A1"));
             lines.Post();
             lines.Edit();
             lines.FieldByName(u"QTY").SetAsInteger(10);
             lines.Post();
         },
         "1 1", ""},
        {"a row inserted and deleted leaves nothing",
         [](TdxMemData &lines, TdxMemData &) {
             lines.Append();
             lines.Post();
             lines.Delete();
         },
         "", ""},
        {"a row edited and deleted is a deleted row",
         [](TdxMemData &lines, TdxMemData &) {
             lines.Locate(QStringLiteral("LINE_ID"), 1);
             lines.Edit();
             lines.FieldByName(u"NAME").SetAsString(QStringLiteral("A1"));
             lines.Post();
             lines.Delete();
         },
         "1 2", "11 2"},
        {"a deleted parent takes its traced sub-rows with it",
         [](TdxMemData &lines, TdxMemData &) {
             lines.Locate(QStringLiteral("LINE_ID"), 3);
             lines.Delete();
         },
         "3 2", "31 2, 32 2"},
        {"a new row keyed by the person before its post stays new",
         [](TdxMemData &, TdxMemData &parts) {
             parts.Append();
             parts.FieldByName(u"PART_ID").SetAsFloat(50);
             parts.Post();
         },
         "", "50 0"},
        {"a row changed while marking is suspended is no one's",
         [this](TdxMemData &lines, TdxMemData &) {
             Tracer->SuspendMarking();
             lines.Locate(QStringLiteral("LINE_ID"), 2);
             lines.Edit();
             lines.FieldByName(u"NAME").SetAsString(QStringLiteral("B1"));
             lines.Post();
             Tracer->ResumeMarking();
         },
         "", "", false},
    };
    for (const TRowCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TdxMemData> lines = LinesDataSet();
        std::unique_ptr<TdxMemData> parts = PartsDataSet();
        MakeTracer();
        Tracer->AddDataSet(lines.get(), QStringLiteral("LINE_ID"), Lines, -1, true);
        Tracer->AddDataSet(parts.get(), QStringLiteral("PART_ID"), Parts, -1, true);
        Tracer->StartTracing(nullptr, 42);
        c.Act(*lines, *parts);
        EXPECT_EQ(Entries(*Tracer->FindDataSet(lines.get())), c.LineEntries);
        EXPECT_EQ(Entries(*Tracer->FindDataSet(parts.get())), c.PartEntries);
        EXPECT_EQ(Tracer->IsChanged(), c.Changed);
        EXPECT_EQ(Tracer->IsDataSetChanged(lines.get()), !c.LineEntries.isEmpty());
    }
}

struct TDefaultsCase {
    const char *Name;
    QLocale Locale;
};

// A new row gets its table's defaults, whatever the person's decimal
// separator: "12,5" is twelve and a half, "sysdate" today, "SYSDATE" now,
// "NULL" and a default that is no number nothing; a row of a sub-table grid
// (reference 17) gets the form's record id in its foreign column, which no
// default overrides; the key its temporary id.
TEST_F(ChangesTracer, ANewRowGetsTheDefaultsAndTheRecordOfItsForm)
{
    const QLocale saved;
    for (const TDefaultsCase &c : {TDefaultsCase{"comma", QLocale(QLocale::German)},
                                   TDefaultsCase{"dot", QLocale(QLocale::English, QLocale::UnitedStates)}}) {
        SCOPED_TRACE(c.Name);
        QLocale::setDefault(c.Locale);
        std::unique_ptr<TdxMemData> lines = LinesDataSet(true);
        MakeTracer();
        Tracer->AddDataSet(lines.get(), QStringLiteral("LINE_ID"), Lines, -1, true);
        Tracer->StartTracing(nullptr, 42);
        lines->Append();
        const double today = std::floor(NowDays());
        EXPECT_LT(lines->FieldByName(u"LINE_ID").AsFloat(), 0);
        EXPECT_EQ(lines->FieldByName(u"ORDER_ID").AsFloat(), 42);
        EXPECT_EQ(lines->FieldByName(u"QTY").AsInteger(), 3);
        EXPECT_EQ(lines->FieldByName(u"PRICE").AsFloat(), 12.5);
        EXPECT_EQ(lines->FieldByName(u"DAY").AsDateTime(), today);
        EXPECT_NEAR(lines->FieldByName(u"MOMENT").AsDateTime(), NowDays(), 1.0 / 1440);
        EXPECT_TRUE(lines->FieldByName(u"FLAG").AsBoolean());
        EXPECT_TRUE(lines->FieldByName(u"REMARK").IsNull());
        EXPECT_EQ(lines->FieldByName(u"KIND").AsString(), " abc ");
        EXPECT_EQ(lines->FieldByName(u"SHIPPED").AsDateTime(), 45000.5);
        EXPECT_TRUE(lines->FieldByName(u"WEIGHT").IsNull());
        EXPECT_TRUE(lines->FieldByName(u"NAME").IsNull());
        lines->Cancel();
        // A form without a record gives its rows no foreign key.
        Tracer->SetRecordID(NoRecordID);
        lines->Append();
        EXPECT_EQ(lines->FieldByName(u"ORDER_ID").AsFloat(), 99) << "the column's own default";
        lines->Cancel();
    }
    QLocale::setDefault(saved);
}

// ---- the change packet ----

// A packet as readable lines: its parameters by name with type and value,
// then its tables column by column and row by row (the in-memory table's
// own RecId left out); temporary ids as "new1", "new2" in their order.
QString PacketDump(TPacker &packet)
{
    QStringList parameters;
    std::set<int> tables;
    static const QRegularExpression tablePart(QStringLiteral("^TABLE(\\d+)\\.(DATA|STRUCT|FOCUSEDROW)$"));
    for (int i = 0; i < packet.Count(); ++i) {
        const TPackerParameter parameter = *packet.ParameterAt(i);
        if (const QRegularExpressionMatch match = tablePart.match(parameter.Name); match.hasMatch()) {
            tables.insert(match.captured(1).toInt());
            continue;
        }
        parameters << parameter.Name + u' ' + TPacker::TypeToName(parameter.Type) + u' ' + parameter.Value;
    }
    parameters.sort();
    QStringList lines = parameters;
    for (int number : tables) {
        TdxMemData table;
        PacketToMemoryData(packet, table, number);
        QStringList columns;
        for (int i = 0; i < table.FieldCount(); ++i) {
            const TField &field = table.Fields(i);
            if (&field != table.RecIdField())
                columns << field.FieldName() + (field.Visible() ? QString() : QStringLiteral("(hidden)"));
        }
        lines << QStringLiteral("table %1: %2").arg(number).arg(columns.join(u' '));
        for (int row = 0; row < table.RowCount(); ++row) {
            QStringList values;
            for (int i = 0; i < table.FieldCount(); ++i) {
                const TField &field = table.Fields(i);
                if (&field != table.RecIdField())
                    values << (table.RowIsNull(row, field) ? QStringLiteral("null")
                                                           : table.RowText(row, field));
            }
            lines << QStringLiteral("  ") + values.join(QStringLiteral(" | "));
        }
    }
    return NameTemporaryIds(lines.join(u'\n') + u'\n');
}

// A stored order (42) whose title the person changed, with every sequence
// of row operations on its lines and parts: the packet of each mode. A
// deleted row holds only its key; in the modes of all rows the deleted ones
// come last.
TEST_F(ChangesTracer, ThePacketOfEveryModeHoldsWhatItShould)
{
    auto *title = Add<TcxTextEdit>("edtTITLE");
    Add<TcxMemo>("memNOTE")->SetText(QStringLiteral("note\nline two  "));
    Add<TcxSpinEdit>("spnCOUNT")->SetValue(3);
    Add<TcxCheckBox>("chkDONE")->SetChecked(true);
    Add<TButton>("btnHELP");
    std::unique_ptr<TdxMemData> lines = LinesDataSet();
    std::unique_ptr<TdxMemData> parts = PartsDataSet();
    MakeTracer();
    Tracer->AddControls(Form.get());
    EXPECT_EQ(Tracer->AddDataSet(lines.get(), QStringLiteral("LINE_ID"), Lines, -1, true), 0);
    EXPECT_EQ(Tracer->AddDataSet(parts.get(), QStringLiteral("PART_ID"), Parts, -1, true), 1);
    QStringList log;
    Tracer->StartTracing(&log, 42);

    title->SetText(QString::fromUtf8("Новый заказ"));
    lines->Append();
    lines->FieldByName(u"NAME").SetAsString(QStringLiteral("D"));
    lines->Post();
    lines->Locate(QStringLiteral("LINE_ID"), 1);
    lines->Edit();
    lines->FieldByName(u"NAME").SetAsString(QStringLiteral("A1"));
    lines->Post();
    lines->Edit();
    lines->FieldByName(u"QTY").SetAsInteger(10);
    lines->Post();
    lines->Append();
    lines->FieldByName(u"NAME").SetAsString(QStringLiteral("X"));
    lines->Post();
    lines->Delete();
    lines->Locate(QStringLiteral("LINE_ID"), 2);
    lines->Edit();
    lines->FieldByName(u"NAME").SetAsString(QStringLiteral("B2"));
    lines->Post();
    lines->Delete();
    lines->Locate(QStringLiteral("LINE_ID"), 3);
    lines->Delete();
    parts->Append();
    parts->FieldByName(u"PART_ID").SetAsFloat(50);
    parts->FieldByName(u"LINE_ID").SetAsFloat(1);
    parts->FieldByName(u"NAME").SetAsString(QStringLiteral("new part"));
    // Left in insert state: the packing posts it.

    EXPECT_EQ(Entries(*Tracer->FindDataSet(lines.get())), "new 0, 1 1, 2 2, 3 2");
    EXPECT_EQ(log.first(), "edtTITLE - edited");
    EXPECT_TRUE(log.contains(QStringLiteral("DynamicMD17 updated ID =1")));
    EXPECT_TRUE(log.contains(QStringLiteral("DynamicMD17 deleted ID =3")));
    EXPECT_TRUE(log.contains(QStringLiteral("DynamicMD18 deleted ID =31")));

    for (int mode = cpmAll; mode <= cpmOnlyChangedRows; ++mode) {
        SCOPED_TRACE(mode);
        QByteArray text;
        TPacker packet(&text);
        packet.AutoUpdate = false;
        ASSERT_TRUE(Tracer->PutChangesToPacket(packet, &Binder, true, mode));
        // Parsed back from its text, as the server reads it.
        packet.UpdatePacket();
        TPacker read(&text);
        ExpectGolden(QStringLiteral("changes_mode%1").arg(mode), PacketDump(read));
    }
    EXPECT_EQ(Entries(*Tracer->FindDataSet(parts.get())), "21 2, 31 2, 32 2, 50 0");
    EXPECT_EQ(lines->RecNo(), 1) << "a packed data set stands on its first row";
}

// Modes 3 and 4 send only the changed controls of a stored record or of a
// form without one, but every control of a new record (a temporary id);
// without a binder no control goes at all.
TEST_F(ChangesTracer, ANewRecordSendsEveryControlAStoredOneItsChanges)
{
    auto *title = Add<TcxTextEdit>("edtTITLE");
    Add<TcxSpinEdit>("spnCOUNT");
    MakeTracer();
    Tracer->AddControls(Form.get());
    const auto sent = [this](double recordId, int mode, TSowerReaper *binder) {
        Tracer->SetRecordID(recordId);
        QByteArray text;
        TPacker packet(&text);
        EXPECT_TRUE(Tracer->PutChangesToPacket(packet, binder, false, mode));
        QStringList names;
        for (int i = 0; i < packet.Count(); ++i)
            names << packet.ParameterAt(i)->Name;
        return names.join(u' ');
    };
    Tracer->StartTracing(nullptr, 42);
    title->SetText(QStringLiteral("changed"));
    EXPECT_EQ(sent(42, cpmChanges, &Binder), "TITLE");
    EXPECT_EQ(sent(NoRecordID, cpmChanges, &Binder), "TITLE");
    EXPECT_EQ(sent(-5, cpmChanges, &Binder), "TITLE COUNT");
    EXPECT_EQ(sent(-5, cpmChangedControls, &Binder), "TITLE COUNT");
    EXPECT_EQ(sent(42, cpmControls, &Binder), "TITLE COUNT");
    EXPECT_EQ(sent(42, cpmAll, nullptr), "");
    EXPECT_EQ(sent(42, cpmAllRows, &Binder), "");
}

} // namespace

#include "FormCreator.h"

#include "FormsTest.h"

#include "DataSource.h"
#include "FixtureTable.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "FormCreatorXML.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "LookupComboBox.h"
#include "MinderBase.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "WindowGeometry.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>

using namespace vorn;
using namespace vorn::test;

namespace {

// One line per control, indented by its depth in the tree of parents (tab
// sheets in tab order): name, class, bounds, read-only (editors), visible,
// hint, caption; then the form's components that are no controls.
void DumpControls(QWidget *widget, int depth, QStringList &lines);

void DumpControl(TControl *control, int depth, QStringList &lines)
{
    QString readOnly = QStringLiteral("-");
    if (auto *edit = dynamic_cast<TcxCustomEdit *>(control))
        readOnly = edit->Properties()->ReadOnly() ? QStringLiteral("ro") : QStringLiteral("rw");
    const bool captioned = dynamic_cast<TLabel *>(control) || dynamic_cast<TcxTabSheet *>(control)
                           || dynamic_cast<TcxButton *>(control);
    lines << QStringList{QString(depth * 2, u' ')
                             + (control->Name().isEmpty() ? QStringLiteral("()") : control->Name()),
                         control->ClassName(),
                         QStringLiteral("%1,%2,%3,%4")
                             .arg(control->Left())
                             .arg(control->Top())
                             .arg(control->Width())
                             .arg(control->Height()),
                         readOnly,
                         control->Visible() ? QStringLiteral("1") : QStringLiteral("0"),
                         control->Hint(),
                         captioned ? control->Caption() : QString()}
                 .join(u'\t');
    if (auto *pages = dynamic_cast<TcxPageControl *>(control)) {
        for (int i = 0; i < pages->PageCount(); ++i)
            DumpControl(pages->Pages(i), depth + 1, lines);
        return;
    }
    DumpControls(control->Widget(), depth + 1, lines);
}

void DumpControls(QWidget *widget, int depth, QStringList &lines)
{
    for (QObject *child : widget->children()) {
        auto *childWidget = qobject_cast<QWidget *>(child);
        if (!childWidget)
            continue;
        auto *control = dynamic_cast<TControl *>(childWidget);
        if (control && control->Widget() == childWidget)
            DumpControl(control, depth, lines);
        else
            DumpControls(childWidget, depth, lines);
    }
}

QStringList ControlTree(TControl *form)
{
    QStringList lines;
    DumpControls(form->Widget(), 0, lines);
    for (TComponent *component : form->Components())
        if (!dynamic_cast<TControl *>(component))
            lines << QStringLiteral("[%1]\t%2").arg(component->Name(), component->ClassName());
    return lines;
}

class FormCreator : public TFormsTest {
protected:
    // Built as the engine builds it: with the minder's hidden-fields list.
    std::unique_ptr<TControl> Build(double tableId, TEditorFormOptions options = {},
                                    TMinderBase *minder = nullptr)
    {
        if (!options.HiddenFields)
            options.HiddenFields = &Hidden;
        return BuildForm(tableId, options, minder);
    }

    template <class T = TControl> T *Find(TControl *form, const QString &name)
    {
        return form->FindComponent<T>(name);
    }

    QStringList Hidden;
};

// The control tree of every described table's editor, held to the files in
// tests/forms/golden (VORN_UPDATE_GOLDEN=1 writes them anew).
TEST_F(FormCreator, EveryDescribedTableBuildsItsControlTree)
{
    const QDir golden(QStringLiteral(VORN_FORMS_GOLDEN_DIR));
    const bool update = qEnvironmentVariableIntValue("VORN_UPDATE_GOLDEN") == 1;
    QStringList differing;
    for (const TTableInfo &table : CurrentDBDescription()->Tables()) {
        QStringList hidden;
        TEditorFormOptions options;
        options.HiddenFields = &hidden;
        std::unique_ptr<TControl> form = BuildForm(table.Table_ID, options);
        ASSERT_TRUE(form) << table.Table_Name.toStdString();
        const QString text = QStringLiteral("# %1 %2\n").arg(table.Table_Name, table.Table_Caption)
                             + ControlTree(form.get()).join(u'\n') + u'\n';
        QFile file(golden.filePath(QStringLiteral("table_%1.txt").arg(table.Table_ID)));
        if (update) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString expected = QString::fromUtf8(file.readAll());
        if (expected != text) {
            differing << table.Table_Name;
            QFile actual(QDir(TestOutputFolder()).filePath(QFileInfo(file).fileName()));
            if (actual.open(QIODevice::WriteOnly))
                actual.write(text.toUtf8());
        }
    }
    EXPECT_TRUE(differing.isEmpty()) << "control trees differ (written to the test output folder): "
                                     << differing.join(u", ").toStdString();
}

// Every record editor of the fixtures shows whole dates, times, numbers and
// choices, and keeps its controls inside their parents.
TEST_F(FormCreator, EveryEditorShowsItsValueWholeAndStaysInsideItsParent)
{
    QStringList faults;
    for (const TTableInfo &table : CurrentDBDescription()->Tables()) {
        std::unique_ptr<TControl> form = Build(table.Table_ID);
        ASSERT_TRUE(form) << table.Table_Name.toStdString();
        form->Widget()->show();
        QCoreApplication::processEvents();
        CheckWindowGeometry(form->Widget(), table.Table_Name, faults);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// A caption of 250 pixels wraps into three rows of 21, its row 2 higher;
// the editor sits in the middle of the row.
TEST_F(FormCreator, ALongCaptionWrapsAndTheRowGrowsWithIt)
{
    std::unique_ptr<TControl> form = Build(120);
    auto *label = Find<TLabel>(form.get(), "lPAYMENT_DETAILS");
    ASSERT_TRUE(label);
    const int natural = QFontMetrics(label->font()).horizontalAdvance(label->Caption());
    ASSERT_GE(natural, 240);
    ASSERT_LT(natural, 360);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->Width(), 120);
    EXPECT_EQ(label->Height(), 63);
    EXPECT_EQ(label->Parent()->Height(), 65);
    EXPECT_EQ(Find(form.get(), "edtPAYMENT_DETAILS")->Top(), 65 / 2 - 10);
}

// A long text takes the height the person chose, else 85; its memo fills
// the row less 5 from the top 1.
TEST_F(FormCreator, ALongTextRowIsAsHighAsChosenElse85)
{
    std::unique_ptr<TControl> form = Build(120);
    auto *memo = Find<TcxMemo>(form.get(), "memDESCRIPTION");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->Parent()->Height(), 85);
    EXPECT_EQ(memo->Height(), 80);
    EXPECT_EQ(memo->Top(), 1);
    EXPECT_EQ(memo->Properties()->ScrollBars(), ssVertical);
    EXPECT_EQ(memo->Properties()->MaxLength(), 2000);

    Settings.WriteInteger("Memos", "memDESCRIPTION", 120);
    form = Build(120);
    EXPECT_EQ(Find(form.get(), "memDESCRIPTION")->Parent()->Height(), 120);
    EXPECT_EQ(Find(form.get(), "memDESCRIPTION")->Height(), 115);
}

// The next control a Tab key reaches from a control.
TControl *NextInTabOrder(TControl *control)
{
    for (QWidget *next = control->Widget()->nextInFocusChain(); next && next != control->Widget();
         next = next->nextInFocusChain())
        if (auto *found = dynamic_cast<TControl *>(next); found && found->Widget() == next)
            return found;
    return nullptr;
}

// What each data type gets: the editor's class, place and settings.
TEST_F(FormCreator, EachDataTypeGetsItsEditor)
{
    std::unique_ptr<TControl> form = Build(120);
    struct TCase {
        const char *Name;
        const char *Class;
        int Left;
        int Width; // 0: the row's width less 140
    };
    const TCase cases[] = {
        {"edtCLAIM_NUMBER", "TcxTextEdit", 135, 0},
        {"memDESCRIPTION", "TcxMemo", 135, 0},
        {"datEVENT_DATE", "TcxDateEdit", 135, 95},
        {"dtiREPORTED_AT", "TcxTimeEdit", 235, 70},
        {"datREPORTED_AT", "TcxDateEdit", 135, 95},
        {"spnDAYS_IN_HOSPITAL", "TcxSpinEdit", 135, 50},
        {"curCLAIM_AMOUNT", "TcxCurrencyEdit", 135, 170},
        {"chkIS_CLOSED", "TcxCheckBox", 132, 20},
        {"bedSCAN", "TcxButtonEdit", 135, 0},
        {"edtEXTERNAL_CODE", "TcxTextEdit", 135, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TControl *editor = Find(form.get(), c.Name);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->ClassName(), c.Class);
        EXPECT_EQ(editor->Left(), c.Left);
        EXPECT_EQ(editor->Width(), c.Width ? c.Width : editor->Parent()->Width() - 140);
        EXPECT_EQ(editor->Height(), c.Name[0] == 'm' ? 80 : 21);
    }
    // Types 0 and 10 have a row and a caption but no editor; virtual and
    // invisible fields have nothing.
    for (const char *name : {"NO_TYPE", "GEO", "TOTAL_PAID", "INTERNAL_NOTE"})
        for (const char *prefix : {"edt", "mem", "dat", "dti", "spn", "cur", "chk", "bed"})
            EXPECT_FALSE(Find(form.get(), prefix + QString::fromLatin1(name))) << prefix << name;
    EXPECT_TRUE(Find(form.get(), "lNO_TYPE"));
    EXPECT_TRUE(Find(form.get(), "lGEO"));
    EXPECT_FALSE(Find(form.get(), "lTOTAL_PAID"));
    EXPECT_FALSE(Find(form.get(), "lINTERNAL_NOTE"));
    // The date comes before the time in the tab order.
    EXPECT_EQ(NextInTabOrder(Find(form.get(), "datREPORTED_AT")), Find(form.get(), "dtiREPORTED_AT"));
    EXPECT_EQ(Find(form.get(), "dtiREPORTED_AT")->Hint(), "");
    EXPECT_EQ(Find<TcxSpinEdit>(form.get(), "spnDAYS_IN_HOSPITAL")->Properties()->MaxValue(), 64000);
    // A whole number without a default starts empty, not at a 0 nobody typed.
    EXPECT_TRUE(Find<TcxSpinEdit>(form.get(), "spnDAYS_IN_HOSPITAL")->EditValue().isNull());
    EXPECT_EQ(Find<TcxSpinEdit>(form.get(), "spnDAYS_IN_HOSPITAL")->Text(), "");
    EXPECT_EQ(Find<TcxTextEdit>(form.get(), "edtCLAIM_NUMBER")->Properties()->MaxLength(), 20);
    auto *scan = Find<TcxButtonEdit>(form.get(), "bedSCAN");
    ASSERT_EQ(scan->Properties()->ButtonCount(), 1);
    EXPECT_EQ(scan->Properties()->Buttons(0)->Kind(), bkEllipsis);
    EXPECT_EQ(scan->Properties()->Buttons(0)->Hint(), "Выбрать");
    EXPECT_TRUE(scan->Properties()->HideCursor());
}

// Field_Format "UP" makes an upper-case password edit; the letters count only
// as capitals.
TEST_F(FormCreator, FormatUPGivesAnUpperCasePasswordEdit)
{
    std::unique_ptr<TControl> form = Build(120);
    auto *code = Find<TcxTextEdit>(form.get(), "edtACCESS_CODE");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->Properties()->CharCase(), ecUpperCase);
    EXPECT_EQ(code->Properties()->EchoMode(), eemPassword);
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    auto *number = Find<TcxTextEdit>(form.get(), "edtCLAIM_NUMBER");
    EXPECT_EQ(number->Properties()->CharCase(), ecNormal);
    EXPECT_EQ(number->Properties()->EchoMode(), eemNormal);
}

// Number fields: precision 4 shows ",0.00####" with 4 decimals; a money-like
// name without precision up to 8 decimals.
TEST_F(FormCreator, NumberFieldsShowTheirFormat)
{
    std::unique_ptr<TControl> form = Build(120);
    auto *claimed = Find<TcxCurrencyEdit>(form.get(), "curCLAIM_AMOUNT");
    EXPECT_EQ(claimed->Properties()->DisplayFormat(), ",0.00####");
    EXPECT_EQ(claimed->Properties()->DecimalPlaces(), 4);
    EXPECT_EQ(claimed->Properties()->Alignment(), taRightJustify);
    auto *paid = Find<TcxCurrencyEdit>(form.get(), "curPAYMENT_AMOUNT");
    EXPECT_EQ(paid->Properties()->DisplayFormat(), ",0.00######");
    EXPECT_EQ(paid->Properties()->DecimalPlaces(), 8);
    form = Build(30);
    // CONTRACTS.PREMIUM has a format of its own.
    EXPECT_EQ(Find<TcxCurrencyEdit>(form.get(), "curPREMIUM")->Properties()->DisplayFormat(), "# ##0.00");
}

// Three tool-bar triggers of which two print: all three registered with the
// minder, one button; a table with three buttons has them at 5, 31, 57.
TEST_F(FormCreator, ToolBarUserButtonsSitAt5And31And57)
{
    TMinderBase minder;
    std::unique_ptr<TControl> form = Build(120, {}, &minder);
    QStringList registered;
    for (const TSystemTriggerForExecute &trigger : minder.TriggersForExecute)
        registered << trigger.IDText + u':' + trigger.Name;
    EXPECT_EQ(registered, QStringList({"9020:print_claim", "9021:PRINT_ACT", "9022:recalc_claim"}));
    EXPECT_FALSE(Find(form.get(), "btnUserButton9020"));
    EXPECT_FALSE(Find(form.get(), "btnUserButton9021"));
    EXPECT_EQ(Find(form.get(), "btnUserButton9022")->Left(), 5);
    EXPECT_EQ(Find(form.get(), "btnUserButton9022")->Parent()->Name(), "pnlUserToolBar");
    // Off the tool bar (location 1) and on a field's row.
    EXPECT_FALSE(Find(form.get(), "btnUserButton9024"));
    auto *rowButton = Find(form.get(), "btnUserButton9023");
    ASSERT_TRUE(rowButton);
    EXPECT_EQ(rowButton->Parent()->Parent()->Name(), "DynamicPanel8");
    // The row is narrower than the widest editor and its button: the
    // button stands at the row's right edge.
    EXPECT_EQ(rowButton->Parent()->Left(), rowButton->Parent()->Parent()->Width() - 15 - 21);
    EXPECT_EQ(rowButton->Parent()->Width(), 21);
    EXPECT_EQ(rowButton->Hint(), "Проверить сумму");

    form = Build(40);
    QList<int> lefts;
    for (const char *name : {"btnUserButton9030", "btnUserButton9031", "btnUserButton9032"})
        lefts << Find(form.get(), name)->Left();
    EXPECT_EQ(lefts, QList<int>({5, 31, 57}));
    auto *bar = Find(form.get(), "pnlUserToolBar");
    EXPECT_EQ(bar->Left(), 33 + 25 + 17);
    EXPECT_EQ(bar->Width(), 57 + 25);
    // A table without button triggers has no user tool bar.
    form = Build(10);
    EXPECT_FALSE(Find(form.get(), "pnlUserToolBar"));
}

// A table described by its key alone: the bar, an empty first tab under the
// key's caption, a page control 10 + 35 + 10 high.
TEST_F(FormCreator, AKeyOnlyTableHasAPageControl55High)
{
    std::unique_ptr<TControl> form = Build(93);
    ASSERT_TRUE(form);
    auto *pages = Find<TcxPageControl>(form.get(), "pnlPageControl");
    EXPECT_EQ(pages->Height(), 55);
    EXPECT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(pages->Pages(0)->Caption(), "Разделитель");
    EXPECT_TRUE(Find(form.get(), "pnlToolBar"));
    EXPECT_EQ(form->Height(), 27 + 55);
    EXPECT_EQ(form->Caption(), "Разделитель");
}

// The tabs of a table's groups follow the groups' data-set order; a field
// whose group names no tab goes to the first; audit fields of a table with
// INPUT_DATE leave the rows for the status bar.
TEST_F(FormCreator, GroupsBecomeTabsAndAuditFieldsTheStatusBar)
{
    std::unique_ptr<TControl> form = Build(120);
    auto *pages = Find<TcxPageControl>(form.get(), "pnlPageControl");
    QStringList tabs;
    for (int i = 0; i < pages->PageCount(); ++i)
        tabs << pages->Pages(i)->Name() + u'=' + pages->Pages(i)->Caption();
    EXPECT_EQ(tabs, QStringList({"pnlBody=Страховой случай", "extraSheet4=Выплата", "extraSheet3=Событие"}));
    EXPECT_EQ(Find(form.get(), "edtADJUSTER")->Parent()->Parent()->Name(), "pnlBody");
    EXPECT_EQ(Find(form.get(), "memDESCRIPTION")->Parent()->Parent()->Name(), "extraSheet3");
    auto *statusBar = Find<TdxStatusBar>(form.get(), "statusBar");
    ASSERT_TRUE(statusBar);
    EXPECT_EQ(statusBar->PanelCount(), 1);
    EXPECT_EQ(Hidden,
              QStringList({"INPUT_DATE", "RECORD_CHANGED_AT", "CREATED_BY_USER_ID", "CHANGED_BY_USER_ID"}));
    EXPECT_FALSE(Find(form.get(), "datINPUT_DATE"));
    EXPECT_FALSE(Find(form.get(), "curCHANGED_BY_USER_ID"));
    // Rows count on: the first row of a tab at 10, the next below it.
    EXPECT_EQ(Find(form.get(), "DynamicPanel1")->Top(), 10);
    EXPECT_EQ(Find(form.get(), "DynamicPanel2")->Top(), 10 + 23);

    form = Build(10);
    EXPECT_FALSE(Find(form.get(), "statusBar"));
}

// A form never grows beyond the desktop: a long text made 3000 high.
TEST_F(FormCreator, TheFormsHeightIsCappedByTheDesktop)
{
    Settings.WriteInteger("Memos", "memDESCRIPTION", 3000);
    std::unique_ptr<TControl> form = Build(120);
    const int desktop = QGuiApplication::primaryScreen()->virtualGeometry().height();
    ASSERT_LT(desktop, 3000);
    EXPECT_GT(Find(form.get(), "pnlPageControl")->Height(), 3000);
    EXPECT_EQ(form->Height(), desktop);
}

// Built into a panel: the tabs take the panel's name as prefix; no scroll
// box, status bar or bars; the panel's parent takes the body's height.
TEST_F(FormCreator, BuildingIntoAContainerPrefixesItsName)
{
    TForm window;
    window.resize(700, 400);
    window.Show();
    auto *holder = new TPanel(&window);
    holder->SetName("pnlHolder");
    holder->SetParent(&window);
    holder->SetBounds(0, 0, 690, 300);
    auto *container = new TPanel(&window);
    container->SetName("pnlClaim");
    container->SetParent(holder);
    container->SetBounds(0, 0, 680, 200);
    TEditorFormOptions options;
    options.Container = container;
    options.HiddenFields = &Hidden;
    TFormCreator creator(Options());
    EXPECT_EQ(creator.CreateEditorForm(120, options), container);

    auto *common = Find<TcxTabSheet>(container, "pnlClaimpnlBody");
    ASSERT_TRUE(common);
    EXPECT_EQ(Find(container, "pnlPageControl")->Parent(), container);
    for (const char *absent : {"sbBody", "statusBar", "pnlToolBar", "pnlButtons", "btnSave"})
        EXPECT_FALSE(Find(container, absent) || Find(&window, absent)) << absent;
    // No status bar, so the audit fields stay rows.
    EXPECT_TRUE(Find(container, "datINPUT_DATE"));
    // The holder owns no components: it takes the body's height.
    EXPECT_EQ(holder->Height(), Find(container, "pnlPageControl")->Height());
    // Beside rows in a container the scroll bar keeps its room.
    const int scroll = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    auto *number = Find(container, "edtCLAIM_NUMBER");
    EXPECT_EQ(number->Left() + number->Width(), number->Parent()->Width() - 15 - scroll);
}

// Read-only: the whole form, a listed field, a field the user may not edit;
// read-only editors take their row's colour.
TEST_F(FormCreator, ReadOnlyFormsAndFieldsGetReadOnlyEditors)
{
    const QStringList readOnly{"claim_number"};
    TEditorFormOptions options;
    options.ReadOnlyFields = &readOnly;
    std::unique_ptr<TControl> form = Build(120, options);
    auto *number = Find<TcxTextEdit>(form.get(), "edtCLAIM_NUMBER");
    EXPECT_TRUE(number->Properties()->ReadOnly());
    EXPECT_EQ(number->Color(), Colors.Color(1));
    EXPECT_TRUE(Find<TcxCurrencyEdit>(form.get(), "curPAYMENT_AMOUNT")->Properties()->ReadOnly());
    EXPECT_FALSE(Find<TcxTextEdit>(form.get(), "edtACCESS_CODE")->Properties()->ReadOnly());

    options = {};
    options.ReadOnly = true;
    form = Build(120, options);
    for (TComponent *component : form->Components()) {
        if (auto *edit = dynamic_cast<TcxCustomEdit *>(component)) {
            EXPECT_TRUE(edit->Properties()->ReadOnly()) << edit->Name().toStdString();
        }
    }
    auto *scan = Find<TcxButtonEdit>(form.get(), "bedSCAN");
    EXPECT_FALSE(scan->Properties()->Buttons(0)->Visible());
    EXPECT_FALSE(scan->Properties()->HideCursor());
}

// The OK and cancel bar of a dialog: results, not tool-bar buttons.
TEST_F(FormCreator, TheOkAndCancelBarClosesWithResults)
{
    TEditorFormOptions options;
    options.ButtonsStyle = 1;
    std::unique_ptr<TControl> form = Build(10, options);
    auto *ok = Find<TcxButton>(form.get(), "btnSave");
    auto *cancel = Find<TcxButton>(form.get(), "btnClose");
    EXPECT_EQ(ok->ModalResult(), mrOk);
    EXPECT_EQ(ok->Caption(), "OK");
    EXPECT_EQ(cancel->ModalResult(), mrCancel);
    EXPECT_EQ(cancel->Caption(), "Отмена");
    EXPECT_EQ(ok->Left(), 720 - 170);
    EXPECT_EQ(cancel->Left(), 720 - 90);
    EXPECT_EQ(Find(form.get(), "pnlButtons")->Height(), 40);
    EXPECT_FALSE(Find(form.get(), "btnPrint"));
    EXPECT_FALSE(Find(form.get(), "pnlToolBar"));
}

// Shift+Tab from the print button never stops on the form's close cross,
// where Enter or Space closed the contract of a person walking back through
// the tool bar; a click still closes, and the bar's other buttons stay Tab
// stops.
TEST_F(FormCreator, TheToolBarsCloseCrossIsNoTabStop)
{
    std::unique_ptr<TControl> form = Build(120);
    const auto tabStop = [&](const char *name) {
        return bool(Find(form.get(), QString::fromLatin1(name))->Widget()->focusPolicy() & Qt::TabFocus);
    };
    EXPECT_FALSE(tabStop("btnClose"));
    EXPECT_TRUE(Find(form.get(), "btnClose")->Widget()->focusPolicy() & Qt::ClickFocus);
    for (const char *name : {"btnSave", "btnPrint"})
        EXPECT_TRUE(tabStop(name)) << name;
}

TEST_F(FormCreator, AnUndescribedTableBeepsAndBuildsNothing)
{
    EXPECT_FALSE(Build(999));
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 1);
}

// What a layout element asks for: a field in place (a date and time stores
// its date edit), a trigger button, nothing for a hidden or unknown field.
TEST_F(FormCreator, LayoutElementsGetTheirControlsInPlace)
{
    TForm window;
    window.resize(500, 300);
    window.Show();
    auto *body = new TPanel(&window);
    body->SetName("pnlEditor");
    body->SetParent(&window);
    body->SetBounds(0, 0, 480, 100);
    // The builder learns its table from a build.
    TFormCreator builder(Options());
    TEditorFormOptions options;
    options.Container = body;
    ASSERT_TRUE(builder.CreateEditorForm(120, options));
    TForm layoutForm;
    auto *element = new TPanel(&layoutForm);
    element->SetParent(&layoutForm);
    element->SetBounds(0, 0, 300, 40);
    TFormCreatorXML layout(&layoutForm, 120);
    layout.TabNumber = 7;

    TComponent *dateTime = builder.CreateFieldControl(layout, element, {}, 0, "REPORTED_AT");
    ASSERT_TRUE(dateTime);
    EXPECT_EQ(dateTime->Name(), "datREPORTED_AT");
    EXPECT_EQ(dateTime->Owner(), &layoutForm);
    EXPECT_TRUE(layoutForm.FindComponent("dtiREPORTED_AT"));
    EXPECT_FALSE(layoutForm.FindComponent("lREPORTED_AT")); // in place: no label, no row
    EXPECT_EQ(layout.TabNumber, 8);
    EXPECT_EQ(element->Tag(), 21);
    EXPECT_FALSE(builder.CreateFieldControl(layout, element, {}, 0, "INTERNAL_NOTE"));
    EXPECT_FALSE(builder.CreateFieldControl(layout, element, {}, 0, "NO_SUCH_FIELD"));
    EXPECT_EQ(layout.TabNumber, 8);
    auto *button =
        dynamic_cast<TcxButton *>(builder.CreateFieldControl(layout, element, "recalc_claim", 0, ""));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Name(), "btnUserButton9022");
    EXPECT_EQ(button->Tag(), 10);
    EXPECT_EQ(button->Hint(), "Пересчитать выплату");
    // Print triggers are buttons only where a layout asks for them.
    delete button;
    auto *captioned = builder.CreateFieldControl(layout, element, "print_claim", 0, "Печать");
    ASSERT_TRUE(captioned);
    EXPECT_EQ(dynamic_cast<TControl *>(captioned)->Hint(), "Печать");
    EXPECT_FALSE(builder.CreateFieldControl(layout, element, "no_such_trigger", 0, ""));
}

// A picture of the claim editor with its tabs, for a person to look at.
TEST_F(FormCreator, AClaimEditorWithTabsIsDrawn)
{
    std::unique_ptr<TControl> form = Build(120);
    // The scroll box fits its range, shows its scroll bar, and fits again.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    settle();
    auto *pages = Find<TcxPageControl>(form.get(), "pnlPageControl");
    const QString folder = TestOutputFolder();
    for (int i = 0; i < pages->PageCount(); ++i) {
        pages->setCurrentIndex(i);
        settle();
        const QString file = QDir(folder).filePath(QStringLiteral("claim-editor-tab%1.png").arg(i + 1));
        ASSERT_TRUE(form->Widget()->grab().save(file));
        EXPECT_FALSE(QImage(file).isNull());
    }
}

// ---- link rows ----

// CONTRACTS has a link of every kind: how each row looks.
TEST_F(FormCreator, EachLinkKindGetsItsRow)
{
    struct TCase {
        const char *Field;
        const char *Editor; // null: no editor
        const char *Class;
    };
    const TCase cases[] = {
        {"REGION_ID", "dleREGION_ID", "TLookupComboBoxEx"},           // kind 1 (REGIONS)
        {"CLIENT_ID", "bdtCLIENT_ID", "TcxButtonEdit"},               // kind 2 (CLIENTS)
        {"AGENT_ID", "bdtAGENT_ID", "TcxButtonEdit"},                 // kind 3 (AGENTS)
        {"BRANCH_ID", "dleBRANCH_ID", "TLookupComboBoxEx"},           // kind 4 (the field's own)
        {"BENEFICIARY_ID", "dleBENEFICIARY_ID", "TLookupComboBoxEx"}, // kind 5 (the field's own)
        {"MAIN_RISK_ID", nullptr, nullptr},                           // kind 0 (CONTRACT_RISKS)
        {"INSPECTOR_ID", nullptr, nullptr},                           // kind 6 (the field's own)
    };
    std::unique_ptr<TControl> form = Build(30);
    ASSERT_TRUE(form);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Field);
        const QString field = QString::fromLatin1(c.Field);
        auto *label = Find<TLabel>(form.get(), "l" + field);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->Left(), 10);
        EXPECT_EQ(label->Top(), 4);
        TControl *row = label->Parent();
        EXPECT_TRUE(row->Name().startsWith("DynamicPanel"));
        EXPECT_EQ(row->Height(), label->Height() + 2);
        EXPECT_FALSE(Find(form.get(), "cur" + field));
        for (const char *prefix : {"dle", "bdt"})
            if (!c.Editor || QLatin1String(prefix) != QLatin1String(c.Editor, 3)) {
                EXPECT_FALSE(Find(form.get(), prefix + field)) << prefix;
            }
        if (!c.Editor)
            continue;
        TControl *editor = Find(form.get(), QString::fromLatin1(c.Editor));
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->ClassName(), c.Class);
        EXPECT_EQ(editor->Parent(), row);
        EXPECT_EQ(editor->Left(), 135);
        EXPECT_EQ(editor->Top(), row->Height() / 2 - 10);
        EXPECT_EQ(editor->Height(), 21);
        // An editor ends before the row's buttons, else at the row's edge.
        TControl *buttons = nullptr;
        for (QObject *child : row->Widget()->children())
            if (auto *panel = dynamic_cast<TPanel *>(child); panel && panel->Name().isEmpty())
                buttons = panel;
        if (buttons)
            EXPECT_EQ(editor->Left() + editor->Width() + 1, buttons->Left());
        else
            EXPECT_EQ(editor->Width(), std::clamp(row->Width() - 140, 100, 600));
        EXPECT_TRUE(editor->Visible());
        EXPECT_FALSE(dynamic_cast<TcxCustomEdit *>(editor)->Properties()->ReadOnly());
    }
    // A link edit is chosen, not typed: one button, no caret.
    auto *client = Find<TcxButtonEdit>(form.get(), "bdtCLIENT_ID");
    ASSERT_EQ(client->Properties()->ButtonCount(), 1);
    EXPECT_EQ(client->Properties()->Buttons(0)->Kind(), bkEllipsis);
    EXPECT_EQ(client->Properties()->Buttons(0)->Hint(), "Выбрать");
    EXPECT_EQ(client->Properties()->Buttons(0)->Caption(), "Выбрать");
    EXPECT_TRUE(client->Properties()->HideCursor());
    // A drop-down list of a field with SHOW_LINK_BUTTON_BOOL has the button
    // that opens the chosen record, at its right edge.
    auto *region = Find<TLookupComboBoxEx>(form.get(), "dleREGION_ID");
    EXPECT_EQ(region->Hint(), "Регион заключения договора");
    EXPECT_TRUE(region->Properties()->DropDownAutoSize());
    EXPECT_TRUE(region->Properties()->DropDownSizeable());
    auto *open = Find<TcxButton>(form.get(), "dleREGION_ID_btnLookupLink");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->Parent(), region->Parent());
    EXPECT_EQ(QRect(open->Left(), open->Top(), open->Width(), open->Height()),
              QRect(region->Left() + region->Width(), region->Parent()->Height() / 2 - 9, 20, 19));
    EXPECT_FALSE(open->TabStop());
    EXPECT_EQ(open->Caption(), "");
    EXPECT_FALSE(open->Glyph().isNull());
    EXPECT_FALSE(Find(form.get(), "dleBRANCH_ID_btnLookupLink"));
    // A field the person may not edit: a read-only edit without its button.
    auto *version = Find<TcxButtonEdit>(form.get(), "bdtH_PREVIOUS_CONTRACT_ID");
    EXPECT_TRUE(version->Properties()->ReadOnly());
    EXPECT_FALSE(version->Properties()->Buttons(0)->Visible());
    EXPECT_FALSE(version->Properties()->HideCursor());
    EXPECT_EQ(version->Color(), Colors.Color(1));
}

// A dynamic link takes no height until the engine builds it: an empty
// panel, and its value in a hidden currency edit.
TEST_F(FormCreator, ADynamicLinkIsAnEmptyPanelAndAHiddenValue)
{
    std::unique_ptr<TControl> form = Build(30);
    auto *panel = Find(form.get(), "pnlDynamicLinkOBJECT_ID");
    auto *value = Find<TcxCurrencyEdit>(form.get(), "curOBJECT_ID");
    ASSERT_TRUE(panel && value);
    TControl *row = panel->Parent();
    EXPECT_TRUE(row->Name().startsWith("DynamicPanel"));
    EXPECT_EQ(row->Height(), 0);
    EXPECT_EQ(value->Parent(), row);
    EXPECT_FALSE(value->Visible());
    EXPECT_EQ(value->Width(), 0);
    EXPECT_FALSE(Find(form.get(), "lOBJECT_ID"));
    // The next row starts where the dynamic link's row does.
    EXPECT_EQ(Find(form.get(), "memNOTES")->Parent()->Top(), row->Top());
}

// When a field's row is a link row: by the description, and by the caller.
TEST_F(FormCreator, OnlyLinkFieldsGetLinkRows)
{
    // NUMBER, a whole number, made the master field of a reference.
    Table("mddirTABLES_REFERENCES").AppendRecord({1099.0, 2.0, 30.0, 50.0, 302.0, 501.0});
    Load();
    std::unique_ptr<TControl> contract = Build(30);
    ASSERT_TRUE(contract);
    EXPECT_TRUE(Find<TcxSpinEdit>(contract.get(), "spnNUMBER"));
    EXPECT_FALSE(Find(contract.get(), "dleNUMBER") || Find(contract.get(), "bdtNUMBER"));

    struct TCase {
        const char *Title;
        const char *Field;
        double FieldID;
        int DataTypeID;
        double TableID;
        bool Forced;
        bool Link;
        const char *Made; // the control made, when a link
    };
    const TCase cases[] = {
        {"a whole number that links", "NUMBER", 302, 5, 30, false, false, nullptr},
        {"a number without reference or table field", "PREMIUM", 305, 6, 30, false, false, nullptr},
        {"a link field", "CLIENT_ID", 303, 6, 30, false, true, "bdtCLIENT_ID"},
        {"a link field forced into a list", "CLIENT_ID", 303, 6, 30, true, true, "dleCLIENT_ID"},
        {"a dynamic link", "OBJECT_ID", 308, 6, 30, false, true, "curOBJECT_ID"},
        {"no field: a link to the given table", "REGION", 0, 6, 20, false, true, "dleREGION"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        TForm window;
        window.resize(700, 100);
        auto *parent = new TPanel(&window);
        parent->SetParent(&window);
        parent->SetBounds(0, 0, 690, 100);
        parent->SetTag(10);
        TFormCreator builder(Options());
        TFieldEditorOptions field;
        field.Parent = parent;
        field.Owner = &window;
        field.FieldName = QString::fromLatin1(c.Field);
        field.FieldID = c.FieldID;
        field.DataTypeID = c.DataTypeID;
        field.TableID = c.TableID;
        field.Caption = field.FieldName;
        EXPECT_EQ(builder.CreateReferencePanel(field, c.Forced, false), c.Link);
        if (!c.Link) {
            EXPECT_EQ(window.ComponentCount(), 1); // the parent alone
            EXPECT_EQ(parent->Tag(), 10);
            continue;
        }
        EXPECT_TRUE(window.FindComponent(QString::fromLatin1(c.Made)));
    }
}

// Kind 0 is a drop-down list when the parent form has the linked table's
// rows in the family's environment, registered by the parent minder.
TEST_F(FormCreator, AnUnstyledLinkIsAListWhenTheParentFormHasItsRows)
{
    TdxMemData risks;
    struct TCase {
        const char *Title;
        int Index;
        double TableID;
        bool ByParent;
        bool List;
    };
    const TCase cases[] = {
        {"the parent's rows of the linked table", 0, 40, true, true},
        {"another table's rows", 0, 50, true, false},
        {"rows of another index", 1, 40, true, false},
        {"rows the form's own minder registered", 0, 40, false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        TMinderBase parent;
        TMinderBase minder(&parent, parent.SharedEnvironment());
        (c.ByParent ? parent : minder)
            .AddToEnvironment(
                {.TableID = c.TableID, .Index = c.Index, .Alias = "mdRisks", .DataSet = &risks});
        std::unique_ptr<TControl> form = Build(30, {}, &minder);
        EXPECT_EQ(Find(form.get(), "dleMAIN_RISK_ID") != nullptr, c.List);
        // The form's rows go before the minders that own their button panels.
        form.reset();
    }
}

// The buttons of link rows, in the panel the minder owns, 601 right of the
// editor's left (of the row's left without editor); in a row too narrow for
// that, at its right edge, the editor ending before them.
TEST_F(FormCreator, LinkRowsCarryTheirTriggersAndTheHistoryBox)
{
    TMinderBase minder;
    std::unique_ptr<TControl> form = Build(30, {}, &minder);
    struct TCase {
        const char *Field;
        const char *Button;
        int Tag; // -1: the history check box
        int PanelLeft;
        int PanelWidth;
    };
    const TCase cases[] = {
        // The rows are 701 wide: each panel ends 15 short of that.
        {"CLIENT_ID", "btnUserButton9040_303", 14, 701 - 15 - 21, 21},
        {"BENEFICIARY_ID", "btnUserButton9040_312", 14, 701 - 15 - 21, 21},
        {"AGENT_ID", "btnUserButton9004", 10, 701 - 15 - 21, 21},
        {"PREVIOUS_CONTRACT_ID", "btnUserButtonchk_313", -1, 701 - 15 - 70, 70},
        {"MAIN_RISK_ID", "btnUserButton9005", 10, 701 - 15 - 21, 21},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Field);
        TControl *button = Find(form.get(), QString::fromLatin1(c.Button));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->Owner(), form.get());
        TControl *panel = button->Parent();
        EXPECT_EQ(panel->Owner(), &minder);
        TControl *row = Find(form.get(), "l" + QString::fromLatin1(c.Field))->Parent();
        EXPECT_EQ(panel->Parent(), row);
        EXPECT_EQ(QRect(panel->Left(), panel->Top(), panel->Width(), panel->Height()),
                  QRect(c.PanelLeft, row->Height() / 2 - 10, c.PanelWidth, 21));
        EXPECT_EQ(button->Left(), 0);
        if (c.Tag >= 0) {
            EXPECT_EQ(button->ClassName(), "TcxButton");
            EXPECT_EQ(button->Tag(), c.Tag);
            EXPECT_EQ(button->Width(), 21);
        } else {
            auto *box = dynamic_cast<TcxCheckBox *>(button);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->Caption(), "История");
            EXPECT_EQ(box->Hint(), "Использовать историю");
            EXPECT_EQ(box->Width(), 70);
            EXPECT_FALSE(box->Properties()->ReadOnly());
        }
    }
    EXPECT_EQ(Find(form.get(), "btnUserButton9040_303")->Hint(), "Карточка клиента");
    EXPECT_EQ(Find(form.get(), "btnUserButton9004")->Hint(), "Проверить агента");
    // A link without triggers or history has no button panel.
    EXPECT_EQ(Find(form.get(), "lINSPECTOR_ID")->Parent()->Widget()->findChildren<TPanel *>().size(), 0);
    // Row buttons are not the tool bar's.
    EXPECT_TRUE(minder.TriggersForExecute.empty());
    // A wider window moves them with the row's edge; the editor grows up to
    // them and never under them.
    form->SetWidth(form->Width() + 200);
    QCoreApplication::processEvents();
    TControl *client = Find(form.get(), "bdtCLIENT_ID");
    TControl *buttons = Find(form.get(), "btnUserButton9040_303")->Parent();
    EXPECT_EQ(buttons->Left() + buttons->Width(), client->Parent()->Width() - 15);
    EXPECT_LT(client->Left() + client->Width(), buttons->Left());
    form.reset();
}

// A button whose name the form already has is neither made again nor given
// room: the next one takes its place.
TEST_F(FormCreator, AButtonNameTakenTakesNoRoom)
{
    Table("mddirSYSTEM_TRIGGERS")
        .AppendRecord({9099.0, 30.0, "Проверить клиента", "check_client", 10.0, {}, 303.0, 0.0});
    Load();
    TForm window;
    window.resize(720, 500);
    auto *container = new TPanel(&window);
    container->SetName("pnlContract");
    container->SetParent(&window);
    container->SetBounds(0, 0, 700, 480);
    auto *taken = new TComponent(container);
    taken->SetName("btnUserButton9099");
    TEditorFormOptions options;
    options.Container = container;
    TFormCreator creator(Options());
    ASSERT_TRUE(creator.CreateEditorForm(30, options));
    EXPECT_EQ(container->FindComponent("btnUserButton9099"), taken);
    TControl *card = Find(container, "btnUserButton9040_303");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Left(), 0);
    EXPECT_EQ(card->Parent()->Width(), 21);
}

// A hidden link keeps its controls, in an invisible row that takes no room
// but a tab number.
TEST_F(FormCreator, AHiddenLinkKeepsItsControlsInAnInvisibleRow)
{
    std::unique_ptr<TControl> shown = Build(30);
    const QString agentRow = Find(shown.get(), "bdtAGENT_ID")->Parent()->Name();
    const QString objectRow = Find(shown.get(), "curOBJECT_ID")->Parent()->Name();
    const int agentTop = Find(shown.get(), "bdtAGENT_ID")->Parent()->Top();
    EXPECT_GT(Find(shown.get(), "curOBJECT_ID")->Parent()->Top(), agentTop);

    Hidden = {"agent_id"};
    std::unique_ptr<TControl> form = Build(30);
    auto *agent = Find<TcxButtonEdit>(form.get(), "bdtAGENT_ID");
    ASSERT_TRUE(agent);
    EXPECT_FALSE(agent->Visible());
    EXPECT_FALSE(agent->Parent()->Visible());
    EXPECT_TRUE(Find(form.get(), "lAGENT_ID"));
    EXPECT_TRUE(Find(form.get(), "btnUserButton9004"));
    EXPECT_EQ(agent->Parent()->Name(), agentRow);
    EXPECT_EQ(Find(form.get(), "curOBJECT_ID")->Parent()->Name(), objectRow);
    EXPECT_EQ(Find(form.get(), "curOBJECT_ID")->Parent()->Top(), agentTop);
}

// A read-only form: link edits without their button, with the caret; lists
// read-only; both in the read-only colour. The history box stays usable.
TEST_F(FormCreator, ReadOnlyLinkRows)
{
    TEditorFormOptions options;
    options.ReadOnly = true;
    std::unique_ptr<TControl> form = Build(30, options);
    auto *client = Find<TcxButtonEdit>(form.get(), "bdtCLIENT_ID");
    EXPECT_TRUE(client->Properties()->ReadOnly());
    EXPECT_FALSE(client->Properties()->Buttons(0)->Visible());
    EXPECT_FALSE(client->Properties()->HideCursor());
    EXPECT_EQ(client->Color(), Colors.Color(1));
    auto *region = Find<TLookupComboBoxEx>(form.get(), "dleREGION_ID");
    EXPECT_TRUE(region->Properties()->ReadOnly());
    EXPECT_EQ(region->Color(), Colors.Color(1));
    EXPECT_TRUE(Find<TcxCurrencyEdit>(form.get(), "curOBJECT_ID")->Properties()->ReadOnly());
    EXPECT_FALSE(Find<TcxCheckBox>(form.get(), "btnUserButtonchk_313")->Properties()->ReadOnly());
}

// In a layout a link's editor goes straight into the element: no row, no
// label, no buttons; the tab number advances.
TEST_F(FormCreator, LayoutElementsGetLinkEditorsInPlace)
{
    TForm window;
    window.resize(500, 300);
    auto *body = new TPanel(&window);
    body->SetName("pnlEditor");
    body->SetParent(&window);
    body->SetBounds(0, 0, 480, 100);
    TFormCreator builder(Options());
    TEditorFormOptions options;
    options.Container = body;
    ASSERT_TRUE(builder.CreateEditorForm(30, options));
    TForm layoutForm;
    auto *element = new TPanel(&layoutForm);
    element->SetParent(&layoutForm);
    element->SetBounds(0, 0, 300, 40);
    TFormCreatorXML layout(&layoutForm, 30);
    layout.TabNumber = 3;

    TComponent *region = builder.CreateFieldControl(layout, element, {}, 0, "REGION_ID");
    ASSERT_TRUE(region);
    EXPECT_EQ(region->Name(), "dleREGION_ID");
    EXPECT_EQ(dynamic_cast<TControl *>(region)->Parent(), element);
    EXPECT_TRUE(layoutForm.FindComponent("dleREGION_ID_btnLookupLink"));
    EXPECT_FALSE(layoutForm.FindComponent("lREGION_ID"));
    EXPECT_EQ(layout.TabNumber, 4);
    TComponent *client = builder.CreateFieldControl(layout, element, {}, 0, "CLIENT_ID");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->Name(), "bdtCLIENT_ID");
    // One line high, as the row's would be: the layout sets no height.
    EXPECT_EQ(dynamic_cast<TControl *>(client)->Height(), 21);
    EXPECT_EQ(dynamic_cast<TControl *>(region)->Height(), 21);
    EXPECT_FALSE(layoutForm.FindComponent("btnUserButton9040_303"));
    TComponent *object = builder.CreateFieldControl(layout, element, {}, 0, "OBJECT_ID");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Name(), "curOBJECT_ID");
    EXPECT_EQ(layoutForm.FindComponent<TControl>("pnlDynamicLinkOBJECT_ID")->Parent(), element);
    EXPECT_EQ(layout.TabNumber, 6);
    EXPECT_EQ(element->Tag(), 0);
    EXPECT_TRUE(element->Visible());
}

// The wheel never steps a drop-down list's choice; an open list scrolls.
TEST_F(FormCreator, TheWheelLeavesALookupsChoice)
{
    std::unique_ptr<TControl> form = Build(30);
    TdxMemData regions;
    LoadFixtureTable(
        regions, QString::fromUtf8("REGION_ID:float\tREGION_NAME:string\n1\tМосква\n2\tСанкт-Петербург\n"));
    TDataSource source;
    source.SetDataSet(&regions);
    const auto fill = [&](TcxLookupComboBox *lookup) {
        lookup->Properties()->SetListSource(&source);
        lookup->Properties()->SetKeyFieldNames("REGION_ID");
        lookup->Properties()->SetListFieldNames("REGION_NAME");
        lookup->SetEditValue(1.0);
    };
    const auto wheel = [](TcxLookupComboBox *lookup) {
        // To the combo box itself: Qt passes a wheel event that no mouse
        // made to no parent, so its line edit would keep it.
        QWidget *target = lookup;
        const QPoint at(5, 5);
        QWheelEvent event(at, target->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    auto *region = Find<TLookupComboBoxEx>(form.get(), "dleREGION_ID");
    fill(region);
    wheel(region);
    EXPECT_EQ(region->EditValue(), QVariant(1.0));
    // A lookup without the handler would have stepped on.
    TLookupComboBoxEx bare;
    fill(&bare);
    wheel(&bare);
    EXPECT_EQ(bare.EditValue(), QVariant(2.0));

    bool handled = false;
    TFormCreator::LookupComboMouseWheel(region, 0, {}, handled);
    EXPECT_TRUE(handled);
    form->Widget()->show();
    region->showPopup();
    ASSERT_TRUE(region->DroppedDown());
    TFormCreator::LookupComboMouseWheel(region, 0, {}, handled);
    EXPECT_FALSE(handled);
    region->hidePopup();
}

// A picture of the contract editor with a link of every kind, for a person
// to look at; wide enough for the rows' buttons beside editors at their
// widest.
TEST_F(FormCreator, AContractEditorWithEveryLinkKindIsDrawn)
{
    TMinderBase minder;
    std::unique_ptr<TControl> form = BuildForm(30, {}, &minder, {900, 560});
    ASSERT_TRUE(form);
    // What the engine would show: the chosen records.
    Find(form.get(), "bdtCLIENT_ID")->SetText("Иванов Иван");
    Find(form.get(), "bdtAGENT_ID")->SetText("Агентство Восток");
    Find(form.get(), "bdtPREVIOUS_CONTRACT_ID")->SetText("15.03.2024 10:00:00 Иванов Иван, 15");
    Find(form.get(), "bdtH_PREVIOUS_CONTRACT_ID")->SetText("15.03.2024 10:00:00 Иванов Иван, 15");
    Find<TcxCheckBox>(form.get(), "btnUserButtonchk_313")->SetChecked(true);
    TdxMemData list;
    LoadFixtureTable(
        list, QString::fromUtf8("ID:float\tNAME:string\n1\tМосква\n2\tФилиал Северный\n3\tПетров Пётр\n"));
    TDataSource source;
    source.SetDataSet(&list);
    const std::pair<const char *, double> choices[] = {
        {"dleREGION_ID", 1}, {"dleBRANCH_ID", 2}, {"dleBENEFICIARY_ID", 3}};
    for (const auto &[name, key] : choices) {
        auto *lookup = Find<TcxLookupComboBox>(form.get(), QString::fromLatin1(name));
        lookup->Properties()->SetListSource(&source);
        lookup->Properties()->SetKeyFieldNames("ID");
        lookup->Properties()->SetListFieldNames("NAME");
        lookup->SetEditValue(key);
    }
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    settle();
    auto *pages = Find<TcxPageControl>(form.get(), "pnlPageControl");
    const QString folder = TestOutputFolder();
    for (int i = 0; i < pages->PageCount(); ++i) {
        pages->setCurrentIndex(i);
        settle();
        const QString file = QDir(folder).filePath(QStringLiteral("contract-editor-tab%1.png").arg(i + 1));
        ASSERT_TRUE(form->Widget()->grab().save(file));
        EXPECT_FALSE(QImage(file).isNull());
    }
    form.reset();
}

// The references of CONTRACTS as a table of mddirTABLES_REFERENCES, one
// line per reference: id, type, foreign table, its field pointing at the
// master record, Show_Before_Field_ID, VIEW_IN_REF_ID, shown, order number,
// GROUP_ID; "-" for an empty cell. An id written "40:" + id is a reference
// of CONTRACT_RISKS instead. A bundle reference (type 4) goes through
// CONTRACT_AGENTS.
QString ContractReferences(const QStringList &lines)
{
    QString text = QStringLiteral(
        "Table_Reference_ID:float\tReference_Type_ID:float\tMaster_Table_ID:float\tForeign_Table_ID:float\t"
        "Master_Field_ID:float\tForeign_Field_ID:float\tBundle_Table_ID:float\tBT_Master_Field_ID:float\t"
        "BT_Foreign_Field_ID:float\tShow_Before_Field_ID:float\tVIEW_IN_REF_ID:float\t"
        "Show_In_Parent_Form_Bool:integer\tshow_search_by_link_bool:integer\tReference_Order_Number:float\t"
        "GROUP_ID:float\n");
    for (const QString &line : lines) {
        QStringList cells = line.split(u' ');
        for (QString &cell : cells)
            if (cell == u"-")
                cell.clear();
        const bool ofRisks = cells[0].startsWith(u"40:");
        const QString id = ofRisks ? cells[0].mid(3) : cells[0];
        const bool bundle = cells[1] == u"4";
        text += QStringList{id,
                            cells[1],
                            ofRisks ? QStringLiteral("40") : QStringLiteral("30"),
                            cells[2],
                            ofRisks ? QStringLiteral("401") : QStringLiteral("301"),
                            cells[3],
                            bundle ? QStringLiteral("60") : QString(),
                            bundle ? QStringLiteral("602") : QString(),
                            bundle ? QStringLiteral("603") : QString(),
                            cells[4],
                            cells[5],
                            cells[6],
                            QStringLiteral("1"),
                            cells[7],
                            cells[8]}
                    .join(u'\t')
                + u'\n';
    }
    return text;
}

// The grids and the PREMIUM row of a built contract form, tab by tab, each
// tab's in the order of their tops: grids by reference id.
QString GridPlaces(TControl *form)
{
    QStringList places;
    auto *pages = form->FindComponent<TcxPageControl>("pnlPageControl");
    for (int i = 0; pages && i < pages->PageCount(); ++i) {
        std::vector<std::pair<int, QString>> rows;
        for (QObject *child : TFormCreator::GetBodyContainer(pages->Pages(i))->ClientWidget()->children()) {
            auto *panel = dynamic_cast<TControl *>(child);
            if (!panel || !panel->Name().startsWith("DynamicPanel"))
                continue;
            if (panel->Hint() == "PREMIUM")
                rows.emplace_back(panel->Top(), "PREMIUM");
            for (QObject *inner : panel->ClientWidget()->children())
                if (auto *grid = dynamic_cast<TcxGrid *>(inner))
                    rows.emplace_back(panel->Top(), grid->Name().mid(10));
        }
        std::sort(rows.begin(), rows.end());
        for (const auto &row : rows)
            places << row.second;
    }
    return places.join(u' ');
}

struct TWalkCase {
    const char *Name;
    QStringList References;
    const char *Places;
};

class SubTableWalk : public FormCreator, public ::testing::WithParamInterface<TWalkCase> {};

// Which references get a grid, and where: fields of CONTRACTS on the tab of
// group 2 are PREMIUM (305) and the fields after it.
TEST_P(SubTableWalk, BuildsTheGridsOfTheWalk)
{
    Replace("mddirTABLES_REFERENCES", ContractReferences(GetParam().References));
    Load();
    std::unique_ptr<TControl> form = Build(30);
    ASSERT_TRUE(form);
    EXPECT_EQ(GridPlaces(form.get()), GetParam().Places);
}

const TWalkCase WalkCases[] = {
    {"OrdersOneTwoFourBuildOneAndTwo",
     {"1002 1 40 402 305 - 1 1 2", "1004 4 50 501 - - 1 2 2", "1018 1 44 442 - - 1 4 2"},
     "1002 PREMIUM 1004"},
    {"ALinkInTheOrderIsSkippedAndTheWalkGoesOn",
     {"1002 1 40 402 305 - 1 1 2", "1003 2 10 101 - - 0 2 2", "1004 4 50 501 - - 1 3 2"},
     "1002 PREMIUM 1004"},
    {"TwoGridsBeforeOneFieldInOrderNumberOrder",
     {"1004 4 50 501 305 - 1 2 2", "1002 1 40 402 305 - 1 1 2"},
     "1002 1004 PREMIUM"},
    {"NotShownInTheParentFormIsSkipped",
     {"1002 1 40 402 305 - 0 1 2", "1004 4 50 501 - - 1 2 2"},
     "PREMIUM 1004"},
    // Left open by the description's rules; such a grid would show and save
    // the rows of every contract.
    {"AReferenceWhoseKeyFieldIsNotDescribedIsSkipped",
     {"1002 1 40 999 305 - 1 1 2", "1004 4 50 501 - - 1 2 2"},
     "PREMIUM 1004"},
    {"ANestedSubTableWhoseHostComesLaterGetsItsOwnGrid",
     {"1016 1 42 422 - 1002 1 1 2", "1002 1 40 402 - - 1 2 2", "40:1017 1 42 423 - - 1 1 -"},
     "PREMIUM 1016 1002"},
    {"ANestedSubTableGoesIntoItsHostsGrid",
     {"1002 1 40 402 - - 1 1 2", "1016 1 42 422 - 1002 1 2 2", "40:1017 1 42 423 - - 1 1 -"},
     "PREMIUM 1002"},
    {"WithoutTheLinkOfTheHostsTableTheNestedOneGetsItsOwnGrid",
     {"1002 1 40 402 - - 1 1 2", "1016 1 42 422 - 1002 1 2 2"},
     "PREMIUM 1002 1016"},
    {"AGroupWithoutItsTabShowsOnTheFirstTab", {"1002 1 40 402 - - 1 1 7"}, "1002 PREMIUM"},
};

INSTANTIATE_TEST_SUITE_P(FormCreator, SubTableWalk, ::testing::ValuesIn(WalkCases),
                         [](const ::testing::TestParamInfo<TWalkCase> &info) { return info.param.Name; });

// The grids of the fixture's contract form: geometry, names, tool bars by
// rights, data sets, and the covers of a risk on a level of the risks grid.
TEST_F(FormCreator, AContractFormGetsItsSubTableGrids)
{
    std::unique_ptr<TControl> form = Build(30);
    ASSERT_TRUE(form);
    EXPECT_EQ(GridPlaces(form.get()), "1018 1002 PREMIUM 1004");
    // 1016 lives in the risks grid, 1019 comes after the gap in the order.
    for (const char *absent : {"DynamicGRD1016", "DynamicGRD1019", "DynamicGRDV1019", "DynamicGRD1003"})
        EXPECT_FALSE(Find<TComponent>(form.get(), absent)) << absent;

    auto *grid = Find<TcxGrid>(form.get(), "DynamicGRD1002");
    ASSERT_TRUE(grid);
    TControl *panel = grid->Parent();
    EXPECT_EQ(panel->Parent()->Name(), "extraSheet2");
    EXPECT_EQ(panel->Height(), 168);
    EXPECT_EQ(grid->Height(), 158);
    EXPECT_EQ(grid->Top(), 5);
    // The buttons' bar (21 wide) stands at the editors' column, the grid
    // 2 pixels right of it.
    EXPECT_EQ(grid->Left(), 158);
    EXPECT_EQ(grid->Width(),
              panel->Width() - 158 - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 10);
    EXPECT_EQ(panel->Width(), panel->Parent()->Width());
    auto *label = Find<TLabel>(form.get(), "lReference1002");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Parent(), panel);
    EXPECT_EQ(label->Caption(), "Риски договора");
    EXPECT_EQ(label->Left(), 10);

    auto *toolBar = Find(form.get(), "DynamicGRD1002ToolBarPanel");
    ASSERT_TRUE(toolBar);
    EXPECT_EQ(toolBar->Parent(), panel);
    EXPECT_EQ(toolBar->Top(), 44);
    EXPECT_EQ(toolBar->Left(), 135);
    EXPECT_EQ(toolBar->Width(), 21);
    EXPECT_EQ(toolBar->Height(), 61);
    // Beside the grid's row marker, not on it.
    EXPECT_FALSE(QRect(toolBar->Left(), toolBar->Top(), toolBar->Width(), toolBar->Height())
                     .intersects(QRect(grid->Left(), grid->Top(), grid->Width(), grid->Height())));
    struct TButtonCase {
        const char *Name;
        int Top;
        bool Visible;
        const char *HintKey;
    };
    for (const TButtonCase &expected :
         {TButtonCase{"btnDynamicGRD1002AddButton", 0, true, "frm_add"},
          TButtonCase{"btnDynamicGRD1002EditButton", 20, true, "change"},
          TButtonCase{"btnDynamicGRD1002DelButton", 40, true, "delete"},
          TButtonCase{"btnDynamicGRD1002AddExistsButton", 60, false, "select"}}) {
        auto *button = Find<TcxButton>(form.get(), expected.Name);
        ASSERT_TRUE(button) << expected.Name;
        EXPECT_EQ(button->Parent(), toolBar);
        EXPECT_EQ(button->Top(), expected.Top) << expected.Name;
        EXPECT_EQ(button->Visible(), expected.Visible) << expected.Name;
        EXPECT_EQ(button->Hint(), GetLangText(expected.HintKey));
        EXPECT_EQ(button->Width(), 21);
    }
    EXPECT_FALSE(Find(form.get(), "btnDynamicGRD1002ViewButton"));

    // Payments: no rights, a view button alone, on the first tab.
    auto *payments = Find(form.get(), "DynamicGRD1018ToolBarPanel");
    ASSERT_TRUE(payments);
    EXPECT_EQ(payments->Parent()->Parent()->Name(), "pnlBody");
    QStringList buttons;
    for (QObject *child : payments->ClientWidget()->children())
        if (auto *button = dynamic_cast<TcxButton *>(child))
            buttons << button->Name();
    EXPECT_EQ(buttons, QStringList{"btnDynamicGRD1018ViewButton"});
    EXPECT_EQ(payments->Height(), 21);
    EXPECT_EQ(Find(form.get(), "btnDynamicGRD1018ViewButton")->Hint(), GetLangText("view"));

    // The view, its data source and memory table; the bundle's own.
    auto *view = Find<TcxGridDBBandedTableView>(form.get(), "DynamicGRDV1002");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Control(), grid);
    EXPECT_EQ(grid->ActiveView(), view);
    EXPECT_EQ(view->Bands.Count(), 1);
    EXPECT_EQ(view->Bands.Items(0)->Caption(), "Риски договора");
    EXPECT_EQ(view->DataController().KeyFieldNames(), "CONTRACT_RISK_ID");
    EXPECT_EQ(view->DataController().DataSource(), Find<TDataSource>(form.get(), "DynamicDS1002"));
    EXPECT_EQ(view->DataController().DataSet(), Find<TdxMemData>(form.get(), "DynamicMD1002"));
    EXPECT_FALSE(view->OptionsData.Editing);
    EXPECT_FALSE(view->OptionsData.Inserting);
    EXPECT_FALSE(view->OptionsData.Deleting);
    EXPECT_TRUE(view->OptionsView.ColumnAutoWidth);
    EXPECT_TRUE(view->OptionsView.Indicator);
    EXPECT_EQ(view->OptionsView.IndicatorWidth, 21);
    EXPECT_FALSE(view->OptionsView.GroupByBox); // its panel is lower than 300
    EXPECT_FALSE(Find(form.get(), "DynamicBMD1002"));
    EXPECT_TRUE(Find<TdxMemData>(form.get(), "DynamicBMD1004"));
    EXPECT_NE(Find<TdxMemData>(form.get(), "DynamicBMD1004"),
              Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1004")->DataController().DataSet());

    // The covers: a level below the risks, bound by the risk's key.
    auto *covers = Find<TcxGridDBBandedTableView>(form.get(), "DynamicGRDV1016");
    ASSERT_TRUE(covers);
    EXPECT_EQ(covers->Control(), grid);
    EXPECT_EQ(covers->MasterView(), view);
    EXPECT_EQ(covers->Bands.Items(0)->Caption(), "Покрытия рисков");
    EXPECT_EQ(covers->DataController().MasterKeyFieldNames(), "CONTRACT_RISK_ID");
    EXPECT_EQ(covers->DataController().DetailKeyFieldNames(), "CONTRACT_RISK_ID");
    EXPECT_EQ(covers->DataController().DataSet(), Find<TdxMemData>(form.get(), "DynamicMD1016"));
    EXPECT_FALSE(covers->OptionsView.GroupByBox);

    // Tabs count grids as they count rows: the rows after a grid go on.
    auto *next = Find(form.get(), "curPREMIUM")->Parent();
    EXPECT_EQ(next->Name(), "DynamicPanel" + QString::number(panel->Name().mid(12).toInt() + 1));
}

// A grid's height is the person's ("Grids", "DynamicGRD" + id); from 300
// on its panel shows the group-by box.
TEST_F(FormCreator, AGridTakesTheHeightChosenForIt)
{
    Settings.WriteInteger("Grids", "DynamicGRD1002", 320);
    std::unique_ptr<TControl> form = Build(30);
    auto *grid = Find<TcxGrid>(form.get(), "DynamicGRD1002");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->Parent()->Height(), 320);
    EXPECT_EQ(grid->Height(), 310);
    EXPECT_EQ(Find(form.get(), "DynamicGRD1002ToolBarPanel")->Top(), 120);
    EXPECT_TRUE(Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1002")->OptionsView.GroupByBox);
    EXPECT_FALSE(Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1016")->OptionsView.GroupByBox);
    EXPECT_FALSE(Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1004")->OptionsView.GroupByBox);
}

// A second walk over a built form builds nothing; the references data set
// keeps its current row through every walk.
TEST_F(FormCreator, AGridPlacedAlreadyIsNotBuiltTwice)
{
    TdxMemData &references = Table("mddirTABLES_REFERENCES");
    references.Locate("Table_Reference_ID", 1005);
    TFormCreator builder(Options());
    TEditorFormOptions options;
    options.PlaceForm = [](TForm &form) { form.resize(720, 560); };
    std::unique_ptr<TControl> form(builder.CreateEditorForm(30, options));
    ASSERT_TRUE(form);
    EXPECT_EQ(references.FieldByName(u"Table_Reference_ID").AsFloat(), 1005);
    const int components = form->ComponentCount();
    const int tabNumber = builder.TabNumber();
    auto *pages = Find(form.get(), "pnlPageControl");
    builder.CreateSubTableGrids(pages, form.get(), 305);
    builder.CreateSubTableGrids(pages, form.get(), 0);
    EXPECT_EQ(form->ComponentCount(), components);
    EXPECT_EQ(builder.TabNumber(), tabNumber);
    int order = 1;
    EXPECT_EQ(builder.CreateSubTableGrid(pages, form.get(), order, "1002", nullptr),
              Find<TComponent>(form.get(), "DynamicGRDV1002"));
    EXPECT_EQ(order, 2);
    EXPECT_EQ(references.FieldByName(u"Table_Reference_ID").AsFloat(), 1005);
}

// A references data set without GROUP_ID fails the build; its current row
// is put back all the same.
TEST_F(FormCreator, AReferencesDataSetWithoutItsGroupColumnFailsTheBuild)
{
    QStringList lines = ContractReferences({"1002 1 40 402 - - 1 1 -"}).split(u'\n');
    lines[0].replace("\tGROUP_ID:float", "");
    lines[1].chop(1);
    Replace("mddirTABLES_REFERENCES", lines.join(u'\n'));
    TdxMemData &references = Table("mddirTABLES_REFERENCES");
    references.Last();
    const int row = references.RecNo();
    EXPECT_FALSE(Build(30));
    EXPECT_EQ(Port.Calls(TUiCallKind::Beep).size(), 1);
    EXPECT_EQ(references.RecNo(), row);
}

// The family's data set of the foreign table takes the place of a memory
// table of the grid's own.
TEST_F(FormCreator, AGridShowsTheFamilysDataSetOfItsTable)
{
    TMinderBase parent;
    auto *child = new TMinderBase(&parent, parent.SharedEnvironment());
    TdxMemData shared;
    shared.SetName("mdStorage40");
    parent.AddToEnvironment({.TableID = 40, .Alias = "mdStorage40", .DataSet = &shared});
    child->AddToEnvironment({.TableID = 50, .Alias = "mdStorage50", .DataSet = &shared});
    std::unique_ptr<TControl> form = Build(30, {}, child);
    ASSERT_TRUE(form);
    // Elements of the parent count; those of the minder itself do not.
    EXPECT_EQ(Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1002")->DataController().DataSet(), &shared);
    EXPECT_FALSE(Find(form.get(), "DynamicMD1002"));
    EXPECT_TRUE(Find<TdxMemData>(form.get(), "DynamicMD1004"));
    delete child;
}

// A layout's grid element gets the grid straight in its control: no named
// panel, no label, the grid at 15.
TEST_F(FormCreator, ALayoutsGridElementGetsTheGridInPlace)
{
    TForm window;
    window.resize(600, 400);
    auto *body = new TPanel(&window);
    body->SetParent(&window);
    body->SetBounds(0, 0, 580, 100);
    TFormCreator builder(Options());
    TEditorFormOptions options;
    options.Container = body;
    ASSERT_TRUE(builder.CreateEditorForm(30, options));
    TForm layoutForm;
    layoutForm.resize(600, 400);
    auto *element = new TPanel(&layoutForm);
    element->SetParent(&layoutForm);
    element->SetBounds(0, 0, 500, 200);
    TFormCreatorXML layout(&layoutForm, 30);
    layout.TabNumber = 4;

    TComponent *view = builder.CreateFieldControl(layout, element, {}, 1004, {});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Name(), "DynamicGRDV1004");
    auto *grid = layoutForm.FindComponent<TcxGrid>("DynamicGRD1004");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->Left(), 15 + 21 + 2); // right of its buttons' bar
    EXPECT_TRUE(grid->Parent()->Name().isEmpty());
    EXPECT_EQ(grid->Parent()->Parent(), element);
    EXPECT_FALSE(layoutForm.FindComponent("lReference1004"));
    EXPECT_EQ(element->Tag(), 168);
    EXPECT_EQ(layout.TabNumber, 5);
    // Asked again, the element gets the same view.
    EXPECT_EQ(builder.CreateFieldControl(layout, element, {}, 1004, {}), view);
    EXPECT_EQ(layout.TabNumber, 5);
}

// A picture of a contract with its risks, the first risk opened to its
// covers inside its row, and its agents, for a person to look at. The rows are the
// fixture's, put where the engine puts them.
TEST_F(FormCreator, AContractWithItsRisksAndAgentsIsDrawn)
{
    Settings.WriteInteger("Grids", "DynamicGRD1002", 250);
    std::unique_ptr<TControl> form = BuildForm(30, {}, nullptr, {720, 700});
    ASSERT_TRUE(form);
    // The fields' captions of the description, as the engine gives them.
    const auto caption = [](TdxMemData &rows, double tableId) {
        for (int i = 0; i < rows.FieldCount(); ++i)
            if (const TFldInfo *field = GetFieldInfoByName(rows.Fields(i).FieldName(), tableId))
                rows.Fields(i).SetDisplayLabel(field->Field_Caption);
    };
    // The rows of contract 1 of a fixture table, shown with their columns.
    const auto fill = [&](const char *dataSet, const char *file, double tableId) {
        auto *rows = Find<TdxMemData>(form.get(), dataSet);
        ASSERT_TRUE(rows) << dataSet;
        QFile fixture(FixturesDir() + "/tables/" + file);
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QStringList kept;
        int keyColumn = -1;
        for (const QString &line : QString::fromUtf8(fixture.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(u'#'))
                continue;
            const QStringList cells = line.split(u'\t');
            if (keyColumn < 0) {
                keyColumn = int(cells.indexOf(QRegularExpression("CONTRACT_ID:float(:.*)?")));
                kept << line;
            } else if (cells.value(keyColumn) == "1") {
                kept << line;
            }
        }
        LoadFixtureTable(*rows, kept.join(u'\n'));
        caption(*rows, tableId);
        rows->First();
        AddFieldsToCXGridView(Find<TComponent>(form.get(), QString(dataSet).replace("MD", "GRDV")), rows,
                              true, 0);
    };
    fill("DynamicMD1002", "CONTRACT_RISKS.tsv", 40);
    fill("DynamicMD1016", "RISK_COVERS.tsv", 42);
    // The agents of contract 1 (1 and 3), as the server sends them through the bundle.
    auto *agents = Find<TdxMemData>(form.get(), "DynamicMD1004");
    LoadFixtureTable(*agents,
                     "AGENT_ID:float\tAGENT_NAME:string(100)\n1\tСидоров Семён\n3\tМорозов Андрей\n");
    caption(*agents, 50);
    AddFieldsToCXGridView(Find<TComponent>(form.get(), "DynamicGRDV1004"), agents, true, 0);
    for (const char *hidden : {"CONTRACT_RISK_ID", "CONTRACT_ID", "RISK_COVER_ID", "AGENT_ID"})
        for (const char *view : {"DynamicGRDV1002", "DynamicGRDV1016", "DynamicGRDV1004"})
            if (TcxGridDBColumn *column =
                    Find<TcxGridDBTableView>(form.get(), view)->GetColumnByFieldName(hidden))
                column->SetVisible(false);

    auto *grid = Find<TcxGrid>(form.get(), "DynamicGRD1002");
    QAbstractItemModel *covers = Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1016")->Table()->model();
    EXPECT_EQ(covers->rowCount(), 2); // the covers of the first risk
    Find<TdxMemData>(form.get(), "DynamicMD1002")->Next();
    EXPECT_EQ(covers->rowCount(), 0);
    Find<TdxMemData>(form.get(), "DynamicMD1002")->First();

    // The covers show inside the risks grid: the first risk opens to its own.
    auto *risks = Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1002");
    EXPECT_EQ(risks->InRowDetailView(), Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1016"));
    risks->SetRowExpanded(0, true);
    const QAbstractItemModel *shown = risks->Table()->model();
    ASSERT_EQ(shown->rowCount(), 3); // two risks and the covers of the first
    auto *inner = risks->Table()->indexWidget(shown->index(1, 0));
    ASSERT_TRUE(inner);
    auto *coverTable = inner->findChild<QTableView *>();
    ASSERT_TRUE(coverTable);
    QStringList coverNames;
    const int nameColumn =
        Find<TcxGridDBTableView>(form.get(), "DynamicGRDV1016")->GetColumnByFieldName("COVER_NAME")->Index();
    for (int row = 0; row < coverTable->model()->rowCount(); ++row)
        coverNames << coverTable->model()->index(row, nameColumn).data().toString();
    EXPECT_EQ(coverNames, (QStringList{"Строение", "Имущество"}));
    EXPECT_EQ(coverTable->model()->headerData(nameColumn, Qt::Horizontal).toString(), "Покрытие");

    auto *pages = Find<TcxPageControl>(form.get(), "pnlPageControl");
    pages->setCurrentIndex(2);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(grid->isVisible());
    // The opened risk's row shows the covers' header and both covers.
    EXPECT_GE(risks->Table()->rowHeight(1), coverTable->horizontalHeader()->sizeHint().height()
                                                + 2 * coverTable->verticalHeader()->defaultSectionSize());
    const QString file = QDir(TestOutputFolder()).filePath(QStringLiteral("contract-with-sub-tables.png"));
    ASSERT_TRUE(form->Widget()->grab().save(file));
    EXPECT_FALSE(QImage(file).isNull());
    const QString risksFile =
        QDir(TestOutputFolder()).filePath(QStringLiteral("contract-risks-with-covers.png"));
    ASSERT_TRUE(grid->grab().save(risksFile));
    EXPECT_FALSE(QImage(risksFile).isNull());
}

} // namespace

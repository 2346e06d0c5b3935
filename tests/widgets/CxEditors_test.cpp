#include "CxEditors.h"

#include "DesktopLook.h"
#include "DisplayFormat.h"
#include "EditValues.h"
#include "Form.h"
#include "LookupComboBox.h"
#include "Printers.h"
#include "ScriptedUiPort.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "TimeZones.h"
#include "Typing.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCalendarWidget>
#include <QImage>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace vorn;

namespace {

QByteArray PngBytes(QColor color)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool Same(const QVariant &a, const QVariant &b)
{
    return (a.isNull() && b.isNull()) || a == b;
}

QString Show(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("null") : value.toString();
}

// One record of a policy holder with a field for every editor kind, a
// currency list for the lookup, and a window that holds the editors.
class Editors : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRecord.SetName("mdRecord");
        FRecord.CreateField("NAME", ftString, 40);
        FRecord.CreateField("NOTES", ftMemo);
        FRecord.CreateField("BIRTH_DATE", ftDate);
        FRecord.CreateField("START_AT", ftDateTime);
        FRecord.CreateField("AGE", ftInteger);
        FRecord.CreateField("AMOUNT", ftFloat).SetDisplayFormat(",0.00");
        FRecord.CreateField("FILE_NAME", ftString, 255);
        FRecord.CreateField("KIND_ID", ftInteger);
        FRecord.CreateField("ACTIVE", ftBoolean);
        FRecord.CreateField("CURRENCY_ID", ftInteger);
        FRecord.CreateField("PHOTO", ftGraphic);
        FRecord.Open();
        FRecord.AppendRecord({"Иванов", "Первая строка\nВторая строка", QDate(1980, 6, 15),
                              QDateTime(QDate(2024, 3, 5), QTime(8, 30), Qt::UTC), 44, 150000.5, "policy.pdf",
                              1, true, 1, PngBytes(Qt::darkCyan)});
        FRecord.AppendRecord({"Петрова", "", QDate(1990, 1, 2), QVariant(), 34, QVariant(), QVariant(), 3,
                              false, 2, QVariant()});
        FRecord.First();
        FSource.SetDataSet(&FRecord);

        FCurrencies.CreateField("CURRENCY_ID", ftInteger);
        FCurrencies.CreateField("CODE", ftString, 10);
        FCurrencies.CreateField("NAME", ftString, 40);
        FCurrencies.Open();
        FCurrencies.AppendRecord({1, "KZT", "Тенге"});
        FCurrencies.AppendRecord({2, "USD", "Доллар США"});
        FCurrencies.AppendRecord({3, "EUR", "Евро"});
        FCurrencySource.SetDataSet(&FCurrencies);

        FOther = Make<TcxTextEdit>("edtOther");
        FForm->resize(420, 480);
        FForm->Show();
        FForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    }

    template <class T> T *Make(const QString &name, TControl *parent = nullptr)
    {
        auto *control = new T(FForm.get());
        control->SetName(name);
        control->SetParent(parent ? parent : FForm.get());
        control->Widget()->show();
        return control;
    }

    template <class T> T *Bound(const QString &name, const QString &field, TControl *parent = nullptr)
    {
        T *edit = Make<T>(name, parent);
        edit->DataBinding()->SetDataSource(&FSource);
        edit->DataBinding()->SetDataField(field);
        return edit;
    }

    // The person's keys: the text typed over what the editor shows.
    static std::function<void(QWidget *)> Typing(const QString &text)
    {
        return [text](QWidget *widget) {
            QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(widget, text);
        };
    }
    static std::function<void(QWidget *)> Key(Qt::Key key)
    {
        return [key](QWidget *widget) { QTest::keyClick(widget, key); };
    }

    // Every kind of editor, bound to its field of the record. A person types
    // Keys, which change the editor Changes times; a choice is taken at
    // once, typing when Enter is pressed (or the editor is left). The editor
    // then shows Shown (its text, or the chosen value) and the field holds
    // Stored.
    struct TEditorKind {
        QString Name;
        std::function<TcxCustomEdit *()> Make;
        std::function<void(QWidget *)> Keys;
        int Changes;
        bool Choice;
        bool CommitByLeaving;
        QVariant Shown;
        QVariant Stored;
    };

    std::vector<TEditorKind> Kinds()
    {
        return {
            {"edtNAME", [this] { return Bound<TcxTextEdit>("edtNAME", "NAME"); }, Typing("Petrov"), 6, false,
             false, "Petrov", "Petrov"},
            {"memNOTES", [this] { return Bound<TcxMemo>("memNOTES", "NOTES"); }, Typing("Note"), 4, false,
             true, "Note", "Note"},
            {"datBIRTH_DATE", [this] { return Bound<TcxDateEdit>("datBIRTH_DATE", "BIRTH_DATE"); },
             Typing("01.02.2003"), 10, false, false, "01.02.2003", QDate(2003, 2, 1)},
            // The time edit leaves the date of its field as it was.
            {"dtiSTART_AT", [this] { return Bound<TcxTimeEdit>("dtiSTART_AT", "START_AT"); }, Typing("17:45"),
             5, false, false, "17:45", QDateTime(QDate(2024, 3, 5), QTime(17, 45), Qt::UTC)},
            {"spnAGE", [this] { return Bound<TcxSpinEdit>("spnAGE", "AGE"); }, Typing("42"), 2, false, false,
             "42", 42},
            {"curAMOUNT", [this] { return Bound<TcxCurrencyEdit>("curAMOUNT", "AMOUNT"); }, Typing("1234,5"),
             6, false, true, "1234,5", 1234.5},
            {"bedFILE_NAME", [this] { return Bound<TcxButtonEdit>("bedFILE_NAME", "FILE_NAME"); },
             Typing("a.doc"), 5, false, false, "a.doc", "a.doc"},
            {"pkeKIND_ID",
             [this] {
                 auto *combo = Make<TcxComboBox>("pkeKIND_ID");
                 combo->Properties()->SetItems({"совпадение", "вхождение", "в начале", "в конце"});
                 combo->DataBinding()->SetDataSource(&FSource);
                 combo->DataBinding()->SetDataField("KIND_ID");
                 return combo;
             },
             Key(Qt::Key_Down), 1, true, false, 2, 2},
            {"chkACTIVE", [this] { return Bound<TcxCheckBox>("chkACTIVE", "ACTIVE"); }, Key(Qt::Key_Space), 1,
             true, false, false, false},
            {"imgPHOTO", [this] { return Bound<TcxImage>("imgPHOTO", "PHOTO"); }, Key(Qt::Key_Delete), 1,
             true, false, QVariant(), QVariant()},
            {"dleCURRENCY_ID",
             [this] {
                 auto *lookup = Make<TLookupComboBoxEx>("dleCURRENCY_ID");
                 lookup->Properties()->SetListSource(&FCurrencySource);
                 lookup->Properties()->SetKeyFieldNames("CURRENCY_ID");
                 lookup->Properties()->SetListFieldNames("CODE;NAME");
                 lookup->DataBinding()->SetDataSource(&FSource);
                 lookup->DataBinding()->SetDataField("CURRENCY_ID");
                 return lookup;
             },
             Key(Qt::Key_Down), 1, true, false, 2, 2},
        };
    }

    struct TCounts {
        int Changes = 0;
        int Commits = 0;
    };
    static void Count(TcxCustomEdit *edit, TCounts &counts)
    {
        edit->Properties()->OnChange = [&counts](TComponent *) { ++counts.Changes; };
        edit->Properties()->OnEditValueChanged = [&counts](TComponent *) { ++counts.Commits; };
    }

    static QVariant ShownBy(TcxCustomEdit *edit, const TEditorKind &kind)
    {
        return kind.Choice ? edit->EditValue() : QVariant(edit->Text());
    }

    void Commit(TcxCustomEdit *edit, const TEditorKind &kind)
    {
        if (kind.CommitByLeaving)
            FOther->SetFocus();
        else
            QTest::keyClick(edit->Widget(), Qt::Key_Return);
    }

    TScriptedUiPort FPort;
    TUiPortScope FPortScope{FPort};
    TdxMemData FRecord;
    TDataSource FSource;
    TdxMemData FCurrencies;
    TDataSource FCurrencySource;
    // Before the data sets go, so that no editor outlives what it shows.
    std::unique_ptr<TForm> FForm = std::make_unique<TForm>();
    TcxTextEdit *FOther = nullptr;
};

TEST_F(Editors, KeystrokesFireOnChangeAndACommitTakesTheValueOnceIntoTheField)
{
    for (const TEditorKind &kind : Kinds()) {
        SCOPED_TRACE(kind.Name.toStdString());
        TcxCustomEdit *edit = kind.Make();
        TField &field = *edit->DataBinding()->Field();
        const QVariant before = field.Value();
        TCounts counts;
        Count(edit, counts);

        edit->SetFocus();
        kind.Keys(edit->Widget());
        EXPECT_EQ(counts.Changes, kind.Changes);
        EXPECT_EQ(counts.Commits, kind.Choice ? 1 : 0);
        EXPECT_EQ(Show(ShownBy(edit, kind)), Show(kind.Shown));
        if (!kind.Choice) {
            EXPECT_TRUE(Same(field.Value(), before)) << "written before the commit";
            Commit(edit, kind);
        }
        EXPECT_TRUE(Same(field.Value(), kind.Stored)) << Show(field.Value()).toStdString();
        EXPECT_EQ(counts.Commits, 1);

        // Leaving after the commit takes nothing a second time.
        edit->SetFocus();
        FOther->SetFocus();
        EXPECT_EQ(counts.Commits, 1);
        EXPECT_EQ(counts.Changes, kind.Changes);
        EXPECT_TRUE(FPort.Calls().isEmpty());
        FRecord.Cancel();
    }
}

TEST_F(Editors, ARefusedValueKeepsTheTypedTextAndTheField)
{
    for (int i = 0; i < FRecord.FieldCount(); ++i)
        FRecord.Fields(i).OnValidate = [](TField &field) {
            throw EDatabaseError("No changes to " + field.FieldName() + " today");
        };
    for (const TEditorKind &kind : Kinds()) {
        SCOPED_TRACE(kind.Name.toStdString());
        TcxCustomEdit *edit = kind.Make();
        TField &field = *edit->DataBinding()->Field();
        const QVariant before = field.Value();
        TCounts counts;
        Count(edit, counts);
        FPort.ClearCalls();

        edit->SetFocus();
        kind.Keys(edit->Widget());
        if (!kind.Choice)
            Commit(edit, kind);
        EXPECT_EQ(counts.Commits, 0);
        EXPECT_EQ(Show(ShownBy(edit, kind)), Show(kind.Shown));
        EXPECT_TRUE(Same(field.Value(), before)) << Show(field.Value()).toStdString();
        const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Text, "No changes to " + field.FieldName() + " today");
        EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONERROR);
        if (!kind.Choice) {
            EXPECT_TRUE(edit->EditModified());
        }
        FOther->SetFocus();
        FRecord.Cancel();
    }
}

// A speed button takes no focus: the editor being typed in is not left,
// yet the click acts on what is typed (a save stores it), as a click on a
// button that takes the focus does. A value the editor refuses stops the
// click and stays typed.
TEST_F(Editors, ASpeedButtonTakesWhatIsTypedBeforeItActs)
{
    auto *button = Make<TSpeedButton>("btnSave");
    QVariant seen;
    TField *watched = nullptr;
    int clicks = 0;
    button->OnClick = [&](TComponent *) {
        ++clicks;
        seen = watched->Value();
    };
    for (const TEditorKind &kind : Kinds()) {
        if (kind.Choice)
            continue;
        SCOPED_TRACE(kind.Name.toStdString());
        TcxCustomEdit *edit = kind.Make();
        watched = edit->DataBinding()->Field();
        clicks = 0;
        edit->SetFocus();
        kind.Keys(edit->Widget());
        ASSERT_TRUE(edit->EditModified());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(Same(seen, kind.Stored)) << Show(seen).toStdString();
        EXPECT_FALSE(edit->EditModified());
        EXPECT_TRUE(edit->Focused()) << "the button takes no focus";
        FOther->SetFocus();
        FRecord.Cancel();
    }

    // Refused: the box says why, the button does nothing, the text stays.
    auto *age = Bound<TcxSpinEdit>("spnAGE2", "AGE");
    watched = age->DataBinding()->Field();
    watched->OnValidate = [](TField &) { throw EDatabaseError("Возраст не может быть таким"); };
    clicks = 0;
    FPort.ClearCalls();
    age->SetFocus();
    Typing("7")(age->Widget());
    button->Click();
    EXPECT_EQ(clicks, 0);
    ASSERT_EQ(FPort.Calls(TUiCallKind::MessageBox).size(), 1);
    EXPECT_EQ(FPort.Calls(TUiCallKind::MessageBox)[0].Text, "Возраст не может быть таким");
    EXPECT_TRUE(age->EditModified());
    EXPECT_EQ(age->Text(), "7");
    EXPECT_EQ(watched->AsInteger(), 44);

    // Taken once the field allows it; with nothing typed a click only acts.
    watched->OnValidate = nullptr;
    FPort.ClearCalls();
    button->Click();
    button->Click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(seen.toInt(), 7);
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
}

TEST_F(Editors, ReadOnlyEditorsTakeTheReadOnlyColourAndRefuseTyping)
{
    EXPECT_EQ(clReadOnlyEdit.rgb(), qRgb(0xF0, 0xEF, 0xEC)); // 15527920 with red in the low byte
    for (const TEditorKind &kind : Kinds()) {
        SCOPED_TRACE(kind.Name.toStdString());
        TcxCustomEdit *edit = kind.Make();
        const QVariant shown = ShownBy(edit, kind);
        const QColor look = edit->Color();
        TCounts counts;
        Count(edit, counts);

        edit->Properties()->SetReadOnly(true);
        // The check box keeps its look; it takes no focus instead.
        const bool colours = kind.Name != "chkACTIVE";
        EXPECT_EQ(edit->Color(), colours ? clReadOnlyEdit : look);
        if (colours) {
            edit->SetFocus();
            kind.Keys(edit->Widget());
            if (!kind.Choice)
                QTest::keyClick(edit->Widget(), Qt::Key_Return);
            FOther->SetFocus();
            EXPECT_EQ(counts.Changes, 0);
            EXPECT_EQ(counts.Commits, 0);
            EXPECT_EQ(Show(ShownBy(edit, kind)), Show(shown));
        }
        edit->Properties()->SetReadOnly(false);
        EXPECT_EQ(edit->Color(), colours ? clEditableEdit : look);
    }
    EXPECT_FALSE(FRecord.Modified());
}

// Read-only with a colour of its own (a search window's switched-off
// condition): the given colour shows, the editor refuses typing, and the
// switch back by its properties still shows the editable colour.
TEST_F(Editors, ReadOnlyWithAColourOfItsOwnKeepsThatColourUntilSwitchedBack)
{
    const QColor panel(0xD0, 0xE0, 0xF0);
    for (const TEditorKind &kind : Kinds()) {
        SCOPED_TRACE(kind.Name.toStdString());
        TcxCustomEdit *edit = kind.Make();
        const QColor look = edit->Color();
        const bool colours = kind.Name != "chkACTIVE";

        edit->SetReadOnlyColor(true, panel);
        EXPECT_TRUE(edit->Properties()->ReadOnly());
        EXPECT_EQ(edit->Color(), panel);
        // A second switch to read-only changes nothing it shows.
        edit->Properties()->SetReadOnly(true);
        EXPECT_EQ(edit->Color(), panel);

        edit->Properties()->SetReadOnly(false);
        EXPECT_EQ(edit->Color(), colours ? clEditableEdit : panel);
        edit->Properties()->SetReadOnly(true);
        EXPECT_EQ(edit->Color(), colours ? clReadOnlyEdit : panel);

        edit->SetReadOnlyColor(false, look);
        EXPECT_FALSE(edit->Properties()->ReadOnly());
        EXPECT_EQ(edit->Color(), look);
    }
    EXPECT_FALSE(FRecord.Modified());
}

TEST_F(Editors, ABoundEditorFollowsTheDataSetAndKeepsTheTimeOfADateTimeField)
{
    auto *name = Bound<TcxTextEdit>("edtNAME", "NAME");
    auto *amount = Bound<TcxCurrencyEdit>("curAMOUNT", "AMOUNT");
    auto *date = Bound<TcxDateEdit>("datSTART_AT", "START_AT");
    auto *time = Bound<TcxTimeEdit>("dtiSTART_AT", "START_AT");
    TCounts counts;
    Count(name, counts);
    EXPECT_EQ(name->Text(), "Иванов");
    EXPECT_EQ(amount->Text(), "150" + QLocale().groupSeparator() + "000" + QLocale().decimalPoint() + "50")
        << "the field's display format";
    EXPECT_EQ(date->Text(), "05.03.2024");
    EXPECT_EQ(time->Text(), "08:30:00");

    FRecord.Next();
    EXPECT_EQ(name->Text(), "Петрова");
    EXPECT_EQ(amount->Text(), "");
    EXPECT_EQ(date->Date(), NullDate);
    FRecord.Prior();

    // A change by code shows at once; a typed text in another editor stays.
    amount->SetFocus();
    QTest::keyClicks(amount, "7");
    FRecord.Edit();
    FRecord.FieldByName(u"NAME").SetAsString("Сидоров");
    EXPECT_EQ(name->Text(), "Сидоров");
    EXPECT_TRUE(amount->EditModified());
    FRecord.Cancel();
    EXPECT_EQ(name->Text(), "Иванов");
    EXPECT_EQ(counts.Changes, 0) << "showing the field is no change";

    // The date edit keeps the field's time, the time edit its date.
    date->SetFocus();
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(date, "6.3.24");
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(FRecord.State(), dsEdit);
    EXPECT_EQ(FRecord.FieldByName(u"START_AT").Value(), QDateTime(QDate(2024, 3, 6), QTime(8, 30), Qt::UTC));
    EXPECT_EQ(date->Text(), "06.03.2024");
    time->SetTime(QTimeToDateTime(QTime(9, 15)));
    EXPECT_EQ(FRecord.FieldByName(u"START_AT").Value(), QDateTime(QDate(2024, 3, 6), QTime(9, 15), Qt::UTC));

    // Another data set behind the source is followed as well; a field it
    // lacks is refused when written.
    TdxMemData other;
    other.CreateField("NAME", ftString, 40);
    other.Open();
    other.AppendRecord({"Ким"});
    FSource.SetDataSet(&other);
    EXPECT_EQ(name->Text(), "Ким");
    EXPECT_EQ(amount->Text(), "");
    amount->SetValue(5);
    ASSERT_EQ(FPort.Calls(TUiCallKind::MessageBox).size(), 1);
    EXPECT_EQ(FPort.Calls(TUiCallKind::MessageBox)[0].Text, "Поле 'AMOUNT' не найдено");
    FSource.SetDataSet(&FRecord);
}

TEST_F(Editors, CodeSetsValuesAsAPersonChoosesThemAndHandlersAreFoundByName)
{
    auto *date = Make<TcxDateEdit>("datFROM");
    auto *spin = Make<TcxSpinEdit>("spnCOUNT");
    auto *memo = Make<TcxMemo>("memTEXT");
    QStringList log;
    auto note = [&log](const char *what) {
        return [&log, what](TComponent *sender) { log << QString(what) + ":" + sender->Name(); };
    };
    for (TcxCustomEdit *edit : {static_cast<TcxCustomEdit *>(date), static_cast<TcxCustomEdit *>(spin),
                                static_cast<TcxCustomEdit *>(memo)}) {
        *edit->Properties()->NotifyEvent(u"onchange") = note("change");
        *edit->Properties()->NotifyEvent(u"OnEditValueChanged") = note("taken");
    }
    EXPECT_EQ(date->Properties()->NotifyEvent(u"OnButtonClick"), nullptr);

    // What the sower does with an empty date and a whole number.
    date->SetDate(QDateToDateTime(QDate(2024, 5, 1)) + 0.75);
    EXPECT_EQ(date->Text(), "01.05.2024");
    EXPECT_DOUBLE_EQ(date->Date(), QDateToDateTime(QDate(2024, 5, 1)));
    date->SetDate(QDateToDateTime(QDate(2024, 5, 1))); // the same: nothing
    date->Clear();
    EXPECT_EQ(date->Text(), "");
    spin->SetValue(12);
    memo->SetLines({"one", "two"});
    EXPECT_EQ(memo->Text(), "one\ntwo");
    EXPECT_EQ(log, (QStringList{"change:datFROM", "taken:datFROM", "change:datFROM", "taken:datFROM",
                                "change:spnCOUNT", "taken:spnCOUNT", "change:memTEXT", "taken:memTEXT"}));

    // A tracer keeps the handler, chains its own and puts it back.
    TNotifyEvent *slot = spin->Properties()->NotifyEvent(u"OnEditValueChanged");
    const TNotifyEvent saved = *slot;
    *slot = [&](TComponent *sender) {
        log << "traced";
        saved(sender);
    };
    log.clear();
    spin->SetFocus();
    QTest::keyClick(spin, Qt::Key_Up); // a step is taken at once
    *slot = saved;
    spin->SetText("20");
    EXPECT_EQ(spin->Value(), 20);
    EXPECT_EQ(log, (QStringList{"change:spnCOUNT", "traced", "taken:spnCOUNT", "change:spnCOUNT",
                                "taken:spnCOUNT"}));
}

// The person's first key of a change asks OnEditing, which may refuse it;
// keys of a change already begun, moves and a read-only editor ask nothing.
// A text written by a Windows client keeps its CR LF line ends through an
// edit, so that only the typed line changes; one with LF keeps LF.
// A text wider than its box shows its beginning when code sets it, as an
// edit box shows it; the person typing keeps her cursor at her text's end.
TEST_F(Editors, ATextSetFromOutsideShowsItsBeginning)
{
    auto *edit = Make<TcxTextEdit>("edtCAPTION");
    edit->resize(60, edit->sizeHint().height());
    edit->SetText(QStringLiteral("Страхователь (ФИО / наименование)"));
    EXPECT_EQ(edit->cursorPosition(), 0);
    edit->SetFocus();
    QTest::keyClick(edit, Qt::Key_End);
    test::TypeText(edit, QStringLiteral(" и"));
    EXPECT_EQ(edit->Text(), QStringLiteral("Страхователь (ФИО / наименование) и"));
}

TEST_F(Editors, AMemoKeepsTheLineEndsItsTextCameWith)
{
    auto *memo = Make<TcxMemo>("memLINES");
    for (const QString &breakText : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
        SCOPED_TRACE(breakText.size());
        memo->SetText(QStringList{"один", "два", "три"}.join(breakText));
        EXPECT_EQ(memo->Text(), QStringList({"один", "два", "три"}).join(breakText));
        EXPECT_EQ(memo->Lines(), QStringList({"один", "два", "три"}));
        memo->SetFocus();
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "four");
        EXPECT_EQ(memo->Text(), QStringList({"один", "два", "три", "four"}).join(breakText));
    }
}

TEST_F(Editors, TheStartOfAnEditAsksOnEditing)
{
    auto *edit = Make<TcxTextEdit>("edtNAME");
    auto *memo = Make<TcxMemo>("memNOTE");
    auto *link = Make<TcxButtonEdit>("bdtLINK");
    EXPECT_EQ(edit->EditingEvent(u"onediting"), &edit->OnEditing);
    EXPECT_EQ(link->Properties()->ButtonClickEvent(u"OnButtonClick"), &link->Properties()->OnButtonClick);
    EXPECT_EQ(edit->Properties()->ButtonClickEvent(u"OnButtonClick"), nullptr);
    int asked = 0;
    bool allow = false;
    for (TcxCustomEdit *editor : {static_cast<TcxCustomEdit *>(edit), static_cast<TcxCustomEdit *>(memo)})
        editor->OnEditing = [&](TComponent *, bool &allowed) {
            ++asked;
            allowed = allow;
        };
    QTest::keyClick(edit, Qt::Key_X);
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(asked, 1);
    allow = true;
    QTest::keyClicks(edit, "xy");
    EXPECT_EQ(edit->Text(), "xy");
    EXPECT_EQ(asked, 2) << "asked once per change";
    QTest::keyClick(memo, Qt::Key_Z);
    EXPECT_EQ(asked, 3);
    edit->Properties()->SetReadOnly(true);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(asked, 3);
}

TEST_F(Editors, AWrongTextIsRefusedAndEscapePutsBackTheValue)
{
    auto *date = Make<TcxDateEdit>("datFROM");
    auto *spin = Make<TcxSpinEdit>("spnCOUNT");
    spin->Properties()->SetMaxValue(64000);
    date->SetDate(QDateToDateTime(QDate(2024, 5, 1)));
    TCounts counts;
    Count(date, counts);

    date->SetFocus();
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(date, "31.02.2024x"); // the letter is no date's: refused and told
    EXPECT_EQ(date->Text(), "31.02.2024");
    EXPECT_EQ(counts.Changes, 10);
    FOther->SetFocus();
    EXPECT_EQ(date->Text(), "31.02.2024");
    EXPECT_DOUBLE_EQ(date->Date(), QDateToDateTime(QDate(2024, 5, 1)));
    date->SetFocus();
    QTest::keyClick(date, Qt::Key_Escape);
    EXPECT_EQ(date->Text(), "01.05.2024");
    EXPECT_FALSE(date->EditModified());
    EXPECT_EQ(counts.Commits, 0);
    EXPECT_EQ(counts.Changes, 11);

    spin->SetFocus();
    QTest::keyClicks(spin, "70000");
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(spin->Text(), "70000");
    EXPECT_EQ(spin->EditValue(), QVariant());
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0].Text, CharactersNotTakenMessage({}, "цифры и точки", {"«x»"}));
    EXPECT_EQ(boxes[1].Text, "'31.02.2024' — неверная дата");
    // Captioned for a person, not with the program file's name.
    EXPECT_EQ(boxes[1].Caption, QString::fromUtf8("Неверное значение"));
    EXPECT_EQ(boxes[2].Text, "70000 вне допустимого диапазона от 0 до 64000");
}

// Eight digits typed where the editor shows a date the program put in (a
// condition's today, a default, the stored date) replace it, wherever the
// cursor stood; once the person has typed, keys go where the cursor is.
TEST_F(Editors, DigitsTypedOverAShownDateReplaceIt)
{
    struct TCase {
        const char *Name;
        int Cursor; // -1: at the end
        const char *Typed;
        QDate Expected;
    };
    const TCase cases[] = {
        {"cursor at the start", 0, "01012026", QDate(2026, 1, 1)},
        {"cursor inside", 5, "01012026", QDate(2026, 1, 1)},
        {"cursor at the end", -1, "15.03.2027", QDate(2027, 3, 15)},
    };
    auto *date = Make<TcxDateEdit>("dtiSIGNED_AT");
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        date->SetDate(QDateToDateTime(QDate(2026, 12, 16)));
        date->SetFocus();
        date->setCursorPosition(c.Cursor < 0 ? int(date->text().size()) : c.Cursor);
        QTest::keyClicks(date, QLatin1String(c.Typed));
        EXPECT_EQ(date->Text(), QLatin1String(c.Typed));
        FOther->SetFocus();
        EXPECT_DOUBLE_EQ(date->Date(), QDateToDateTime(c.Expected));
    }
    // Typed into by the person: the next keys are inserted where the
    // cursor stands, not typed over what was typed.
    date->SetFocus();
    QTest::keyClicks(date, "0101");
    QTest::keyClicks(date, "2025");
    EXPECT_EQ(date->Text(), "01012025");
    // A read-only date is not touched.
    date->Properties()->SetReadOnly(true);
    date->SetDate(QDateToDateTime(QDate(2026, 12, 16)));
    date->setCursorPosition(0);
    QTest::keyClicks(date, "7");
    EXPECT_EQ(date->Text(), "16.12.2026");
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
}

// An impossible date typed as eight digits: Tab tells at once and keeps the
// focus and the text, so that the keys typed next mend it; left by a click,
// it is told and the focus comes back. The field never takes an empty value
// for it.
TEST_F(Editors, AnImpossibleDateIsToldAtOnceAndKeepsTheFocus)
{
    auto *date = Bound<TcxDateEdit>("datBIRTH_DATE", "BIRTH_DATE");
    TField &field = *date->DataBinding()->Field();
    const QVariant before = field.Value();
    const QString told = QString::fromUtf8("'31022026' — неверная дата");
    struct TLeave {
        const char *Name;
        std::function<void()> Leave;
    };
    const TLeave leaves[] = {
        {"Tab", [date] { QTest::keyClick(date, Qt::Key_Tab); }},
        {"Shift+Tab", [date] { QTest::keyClick(date, Qt::Key_Backtab, Qt::ShiftModifier); }},
        {"a click elsewhere", [this] { FOther->SetFocus(); }},
    };
    for (const TLeave &leave : leaves) {
        SCOPED_TRACE(leave.Name);
        FPort.ClearCalls();
        date->SetFocus();
        date->selectAll();
        QTest::keyClicks(date, "31022026");
        leave.Leave();
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        EXPECT_TRUE(date->hasFocus());
        EXPECT_EQ(date->Text(), "31022026");
        EXPECT_TRUE(date->TypedTextRefused());
        EXPECT_TRUE(Same(field.Value(), before));
        const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].Text, told);

        // Mended where it stands, it is taken and the focus moves on.
        date->selectAll();
        QTest::keyClicks(date, "28022026");
        EXPECT_FALSE(date->TypedTextRefused());
        QTest::keyClick(date, Qt::Key_Tab);
        EXPECT_FALSE(date->hasFocus());
        EXPECT_TRUE(Same(field.Value(), QDate(2026, 2, 28))) << Show(field.Value()).toStdString();
        EXPECT_EQ(FPort.Calls(TUiCallKind::MessageBox).size(), 1);
        FRecord.Cancel();
    }
}

// A box that takes the window's focus while it shows, as a real one does,
// and hands it back when it goes, as a window manager does.
class TFocusTakingBoxes : public TScriptedUiPort {
public:
    explicit TFocusTakingBoxes(QWidget &window) : FWindow(window) { FBox.resize(200, 100); }
    int MessageBox(const QString &text, const QString &caption, int flags) override
    {
        FBox.show();
        QApplication::setActiveWindow(&FBox);
        QCoreApplication::processEvents();
        const int answer = TScriptedUiPort::MessageBox(text, caption, flags);
        FBox.hide();
        QApplication::setActiveWindow(&FWindow);
        QCoreApplication::processEvents();
        return answer;
    }

private:
    QWidget &FWindow;
    QWidget FBox;
};

// After the box that refuses an impossible date, the text it refused is
// selected where it stands: the person types the date again and it
// replaces the refused one, whichever way she tried to leave and whether
// the box took the window's focus or not.
TEST_F(Editors, AfterTheBoxTheRefusedDateIsSelectedAndTypingReplacesIt)
{
    auto *date = Bound<TcxDateEdit>("datBIRTH_DATE", "BIRTH_DATE");
    TFocusTakingBoxes focusTaking(*FForm);
    struct TLeave {
        const char *Name;
        std::function<void()> Leave;
    };
    const TLeave leaves[] = {
        {"Tab", [date] { QTest::keyClick(date, Qt::Key_Tab); }},
        {"a click elsewhere", [this] { FOther->SetFocus(); }},
    };
    for (TScriptedUiPort *port : {&FPort, static_cast<TScriptedUiPort *>(&focusTaking)})
        for (const TLeave &leave : leaves) {
            SCOPED_TRACE(leave.Name);
            SCOPED_TRACE(port == &FPort ? "a box that takes no focus" : "a box that takes the focus");
            TUiPortScope scope(*port);
            date->SetFocus();
            date->selectAll();
            QTest::keyClicks(date, "31022026");
            leave.Leave();
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
            ASSERT_EQ(port->Calls(TUiCallKind::MessageBox).size(), 1);
            port->ClearCalls();
            ASSERT_TRUE(date->hasFocus());
            EXPECT_EQ(date->selectedText(), "31022026");
            QTest::keyClicks(date, "28022026");
            EXPECT_EQ(date->Text(), "28022026");
            QTest::keyClick(date, Qt::Key_Tab);
            EXPECT_FALSE(date->TypedTextRefused());
            FRecord.Cancel();
        }
}

// A birth date whose midnight the machine's clock skipped, typed and left by
// Tab: the editor shows the day typed, the field keeps it, and the record
// shows it again when it is come back to; so does the date of a date-time
// field, whose time stays.
TEST_F(Editors, ADayWhoseMidnightTheLocalClockSkippedIsShownAndKeptAsTyped)
{
    auto *birth = Bound<TcxDateEdit>("datBIRTH_DATE", "BIRTH_DATE");
    auto *start = Bound<TcxDateEdit>("datSTART_AT", "START_AT");
    for (const test::TSkippedMidnight &day : test::SkippedMidnights()) {
        SCOPED_TRACE(std::string(day.Zone) + " " + day.Typed().toStdString());
        test::TLocalTimeZone zone(day.Zone);
        test::ExpectMidnightSkipped(day);
        FRecord.First();
        for (TcxDateEdit *date : {birth, start}) {
            date->SetFocus();
            date->selectAll();
            QTest::keyClicks(date, day.Typed().remove(u'.'));
            QTest::keyClick(date, Qt::Key_Tab);
            EXPECT_EQ(date->Text(), day.Typed());
        }
        FRecord.Post();
        EXPECT_EQ(FRecord.FieldByName(u"BIRTH_DATE").Value(), QVariant(day.Day));
        EXPECT_EQ(FRecord.FieldByName(u"START_AT").Value(),
                  QVariant(QDateTime(day.Day, QTime(8, 30), Qt::UTC)));
        FRecord.Next();
        EXPECT_EQ(birth->Text(), "02.01.1990");
        FRecord.First();
        EXPECT_EQ(birth->Text(), day.Typed());
        EXPECT_EQ(start->Text(), day.Typed());
        EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());
    }
}

TEST_F(Editors, ButtonsRunTheirHandlerByIndexAlsoOnAReadOnlyEdit)
{
    auto *edit = Make<TcxButtonEdit>("bdtCLIENT_ID");
    TcxButtonEditProperties *properties = edit->Properties();
    ASSERT_EQ(properties->ButtonCount(), 1);
    EXPECT_EQ(properties->Buttons(0)->Kind(), bkEllipsis);
    properties->AddButton()->SetKind(bkGlyph);
    QList<int> clicked;
    properties->OnButtonClick = [&](TComponent *sender, int index) {
        EXPECT_EQ(sender, edit);
        clicked << index;
    };
    const QList<QAction *> actions = edit->actions();
    ASSERT_EQ(actions.size(), 2);
    actions[1]->trigger();
    edit->SetFocus();
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier); // the click key: the first visible button
    properties->Buttons(0)->SetVisible(false);
    EXPECT_FALSE(edit->actions()[0]->isVisible());
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    properties->SetReadOnly(true);
    properties->SetHideCursor(true);
    edit->ClickButton(0);
    edit->ClickButton(5); // no such button
    EXPECT_EQ(clicked, (QList<int>{1, 0, 1, 0}));
}

// F4 and Alt+Down open what a link's button offers, as they drop a date's
// calendar down; only Ctrl+Enter did, and nothing said so: the tip of the
// button names the key. A button not shown takes no key.
TEST_F(Editors, F4AndAltDownClickTheFirstButtonShownWhoseTipNamesTheKey)
{
    auto *edit = Make<TcxButtonEdit>("bdtCLIENT_ID");
    TcxButtonEditProperties *properties = edit->Properties();
    properties->Buttons(0)->SetHint("Выбрать");
    properties->AddButton()->SetHint("Очистить");
    QList<int> clicked;
    properties->OnButtonClick = [&](TComponent *, int index) { clicked << index; };
    edit->SetFocus();
    QTest::keyClick(edit, Qt::Key_F4);
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_Down); // the plain arrow opens nothing
    EXPECT_EQ(clicked, (QList<int>{0, 0}));
    EXPECT_EQ(edit->actions()[0]->toolTip(), "Выбрать (F4)");
    EXPECT_EQ(edit->actions()[1]->toolTip(), "Очистить");

    properties->Buttons(0)->SetVisible(false);
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(clicked, (QList<int>{0, 0, 1}));
    EXPECT_EQ(edit->actions()[1]->toolTip(), "Очистить (F4)");
    properties->Buttons(1)->SetVisible(false);
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(clicked.size(), 3);
}

TEST_F(Editors, AButtonFollowsItsPropertiesAndKeepsItsAction)
{
    auto *edit = Make<TcxButtonEdit>("bdtPOLICY_ID");
    TcxEditButton *button = edit->Properties()->Buttons(0);
    const QList<QAction *> actions = edit->actions();
    ASSERT_EQ(actions.size(), 1);
    const qint64 ellipsis = actions[0]->icon().cacheKey();
    button->SetHint("Choose");
    button->SetVisible(false);
    button->SetKind(bkDown);
    EXPECT_EQ(edit->actions(), actions);
    EXPECT_EQ(actions[0]->toolTip(), "Choose");
    EXPECT_FALSE(actions[0]->isVisible());
    EXPECT_NE(actions[0]->icon().cacheKey(), ellipsis);
    edit->Properties()->ClearButtons();
    EXPECT_TRUE(edit->actions().isEmpty());
}

// A window sets its editors' properties one by one: only a value that
// changes is applied to the editor again.
TEST_F(Editors, APropertySetToTheValueItHoldsIsNotAppliedAgain)
{
    auto *edit = Make<TcxButtonEdit>("bdtPOLICY_ID");
    auto *list = Make<TcxComboBox>("cbKind");
    QSignalSpy editChanges(edit->Properties(), &TcxCustomEditProperties::Changed);
    QSignalSpy listChanges(list->Properties(), &TcxCustomEditProperties::Changed);

    edit->Properties()->SetReadOnly(false);
    edit->Properties()->SetCharCase(edit->Properties()->CharCase());
    edit->Properties()->Buttons(0)->SetVisible(true);
    EXPECT_EQ(editChanges.count(), 0);
    edit->Properties()->SetReadOnly(true);
    edit->Properties()->SetReadOnly(true);
    edit->Properties()->Buttons(0)->SetVisible(false);
    EXPECT_EQ(editChanges.count(), 2);
    EXPECT_TRUE(edit->isReadOnly());

    list->Properties()->SetItems({"совпадение", "период"});
    list->Properties()->SetItems({"совпадение", "период"});
    EXPECT_EQ(listChanges.count(), 1);
    EXPECT_EQ(list->count(), 2);
}

TEST_F(Editors, AChoiceFromTheCalendarIsTakenOnce)
{
    auto *date = Bound<TcxDateEdit>("datBIRTH_DATE", "BIRTH_DATE");
    TCounts counts;
    Count(date, counts);
    date->SetFocus();
    QTest::keyClick(date, Qt::Key_F4);
    QCalendarWidget *calendar = date->Calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(1980, 6, 15));
    emit calendar->clicked(QDate(1981, 7, 16));
    QApplication::processEvents();
    EXPECT_EQ(date->Calendar(), nullptr);
    EXPECT_EQ(date->Text(), "16.07.1981");
    EXPECT_EQ(FRecord.FieldByName(u"BIRTH_DATE").Value(), QDate(1981, 7, 16));
    FOther->SetFocus();
    EXPECT_EQ(counts.Changes, 1);
    EXPECT_EQ(counts.Commits, 1);

    date->Properties()->SetReadOnly(true);
    date->DropDown();
    EXPECT_EQ(date->Calendar(), nullptr);
}

// On a machine set to English the calendar still speaks the program's
// language, and a date typed as eight digits reads as a date.
TEST_F(Editors, TheCalendarSpeaksTheProgramsLanguageWhateverTheMachinesLocale)
{
    const QLocale machine;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    InstallProgramLocale();
    ASSERT_TRUE(InstallQtTranslations()) << "Debian's qt6-translations-l10n is missing";
    auto *date = Bound<TcxDateEdit>("datBIRTH_DATE", "BIRTH_DATE");
    date->SetFocus();
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(date, "15122027");
    FOther->SetFocus();
    EXPECT_EQ(date->Text(), "15.12.2027");
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty());

    date->DropDown();
    QCalendarWidget *calendar = date->Calendar();
    ASSERT_NE(calendar, nullptr);
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_TRUE(month->text().toLower().startsWith(QString::fromUtf8("декабр")))
        << month->text().toStdString();
    // The first line of the month's table names the days of the week.
    const QAbstractItemModel *days = calendar->findChild<QTableView *>()->model();
    QStringList names;
    for (int column = 0; column < days->columnCount(); ++column)
        names << days->index(0, column).data().toString().toLower();
    EXPECT_TRUE(names.contains(QString::fromUtf8("пн"))) << names.join(' ').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("mon"))) << names.join(' ').toStdString();
    EXPECT_TRUE(calendar->grab().save(test::TestOutputFolder() + "/calendar-popup.png"));
    date->CloseUp();
    QLocale::setDefault(machine);
}

TEST_F(Editors, TheCurrencyEditShowsItsOwnFormatOrItsFieldsAndTheNumberInFullWhileFocused)
{
    struct TDefaultLocale {
        QLocale Saved;
        ~TDefaultLocale() { QLocale::setDefault(Saved); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString group = QLocale().groupSeparator();
    auto *bound = Bound<TcxCurrencyEdit>("curAMOUNT", "AMOUNT");
    auto *unbound = Make<TcxCurrencyEdit>("curSUM");
    unbound->SetValue(1234.5);
    EXPECT_EQ(bound->Text(), "150" + group + "000,50");
    EXPECT_EQ(unbound->Text(), "1" + group + "234,50");
    EXPECT_EQ(unbound->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    bound->Properties()->SetDisplayFormat("0.0 'тг'");
    EXPECT_EQ(bound->Text(), "150000,5 тг");
    bound->SetFocus();
    EXPECT_EQ(bound->Text(), "150000,5");
    FOther->SetFocus();
    EXPECT_EQ(bound->Text(), "150000,5 тг");
}

TEST_F(Editors, AComboBoxWritesTheIndexIntoANumberAndTheItemIntoAText)
{
    auto *byIndex = Bound<TcxComboBox>("pkeKIND_ID", "KIND_ID");
    auto *byText = Bound<TcxComboBox>("pkeNAME", "NAME");
    for (TcxComboBox *combo : {byIndex, byText})
        combo->Properties()->SetItems({"Иванов", "Петров", "Сидоров", "Ким"});
    // The items came after the binding: the field is shown once they are there.
    EXPECT_EQ(byIndex->ItemIndex(), 1);
    EXPECT_EQ(byText->ItemIndex(), 0);
    byIndex->SetItemIndex(3);
    byText->SetText("Ким");
    EXPECT_EQ(FRecord.FieldByName(u"KIND_ID").Value(), 3);
    EXPECT_EQ(FRecord.FieldByName(u"NAME").Value(), "Ким");
    byText->SetItemIndex(-1);
    EXPECT_TRUE(FRecord.FieldByName(u"NAME").IsNull());
    EXPECT_EQ(byText->EditValue(), QVariant());
}

TEST_F(Editors, APictureIsLoadedThroughTheUiPortAndAFileWithoutOneIsRefused)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath("photo.png");
    const QString text = folder.filePath("notes.txt");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PngBytes(Qt::red));
        QFile other(text);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("not a picture");
    }
    auto *image = Bound<TcxImage>("imgPHOTO", "PHOTO");
    EXPECT_EQ(image->Picture().size(), QSize(24, 16));
    FPort.AnswerFileDialog({picture});
    FPort.AnswerFileDialog({text});
    image->SetFocus();
    QTest::keyClick(image, Qt::Key_Insert);
    EXPECT_EQ(FRecord.FieldByName(u"PHOTO").AsBytes(), PngBytes(Qt::red));
    QTest::keyClick(image, Qt::Key_Insert);
    EXPECT_EQ(FRecord.FieldByName(u"PHOTO").AsBytes(), PngBytes(Qt::red));
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, "Файл \"" + text + "\" не содержит рисунка");
}

// Every editor kind on one panel, bound to the first record; the time and
// button edits read-only, numbers in the Russian regional settings the
// program's users have. The picture goes to the test output folder.
TEST_F(Editors, APanelOfEveryEditorKindIsDrawn)
{
    struct TDefaultLocale {
        QLocale Saved;
        ~TDefaultLocale() { QLocale::setDefault(Saved); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto *panel = Make<TPanel>("pnlRecord");
    panel->SetBounds(0, 0, 420, 480);
    FOther->SetVisible(false);
    const QHash<QString, QString> captions = {
        {"edtNAME", "Фамилия"},     {"memNOTES", "Примечание"},   {"datBIRTH_DATE", "Дата рождения"},
        {"dtiSTART_AT", "Начало"},  {"spnAGE", "Возраст"},        {"curAMOUNT", "Сумма"},
        {"bedFILE_NAME", "Файл"},   {"pkeKIND_ID", "Вид поиска"}, {"chkACTIVE", "Действует"},
        {"imgPHOTO", "Фотография"}, {"dleCURRENCY_ID", "Валюта"},
    };
    int top = 10;
    for (const TEditorKind &kind : Kinds()) {
        auto *label = Make<TLabel>("l" + kind.Name.mid(3), panel);
        ASSERT_TRUE(captions.contains(kind.Name)) << qPrintable(kind.Name);
        label->SetCaption(captions.value(kind.Name));
        label->SetBounds(10, top + 2, 120, 21);
        TcxCustomEdit *edit = kind.Make();
        edit->SetParent(panel);
        const bool tall = kind.Name.startsWith("mem") || kind.Name.startsWith("img");
        edit->SetBounds(135, top, kind.Name.startsWith("chk") ? 20 : 260, tall ? 60 : 21);
        top += (tall ? 60 : 21) + 6;
    }
    FForm->FindComponent<TcxTimeEdit>("dtiSTART_AT")->Properties()->SetReadOnly(true);
    FForm->FindComponent<TcxButtonEdit>("bedFILE_NAME")->Properties()->SetReadOnly(true);
    QApplication::processEvents();

    const QPixmap shot = panel->grab();
    const QString file = test::TestOutputFolder() + "/cx-editors.png";
    ASSERT_TRUE(shot.save(file));
    const QImage image(file);
    ASSERT_EQ(image.size(), shot.size());
    // Inside the frames: the read-only grey and the editable white.
    auto inside = [&](const char *name) {
        const QWidget *widget = FForm->FindComponent<TControl>(name)->Widget();
        return image.pixelColor(widget->geometry().topLeft() + QPoint(4, 4));
    };
    EXPECT_EQ(inside("dtiSTART_AT"), clReadOnlyEdit);
    EXPECT_EQ(inside("bedFILE_NAME"), clReadOnlyEdit);
    EXPECT_EQ(inside("spnAGE"), Qt::white);
    EXPECT_EQ(FForm->FindComponent<TcxCurrencyEdit>("curAMOUNT")->Text(),
              "150" + QLocale().groupSeparator() + "000" + QLocale().decimalPoint() + "50");
}

// Pages behind the shown one take its size at once and follow it, so that
// what is placed on them before they show fits; choosing a page runs OnChange.
TEST(PageControl, PagesBehindTheShownOneTakeItsSizeAndAChoiceRunsOnChange)
{
    TForm form;
    form.resize(400, 300);
    form.Show();
    auto *pages = new TcxPageControl(&form);
    pages->SetParent(&form);
    pages->SetBounds(0, 0, 380, 200);
    auto *first = new TcxTabSheet(&form);
    first->SetCaption("Общие");
    first->SetPageControl(pages);
    int changes = 0;
    pages->OnChange = [&](TComponent *sender) {
        EXPECT_EQ(sender, pages);
        ++changes;
    };
    auto *second = new TcxTabSheet(&form);
    second->SetPageControl(pages);
    EXPECT_EQ(second->Width(), first->Width());
    EXPECT_LT(first->Width(), 380);
    EXPECT_GT(first->Width(), 360);
    pages->SetHeight(260);
    EXPECT_EQ(second->geometry(), first->geometry());
    EXPECT_GT(first->Height(), 200);
    pages->SetActivePage(second);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pages->tabText(0), "Общие");
}

// Ctrl+PgDn turns the page and leaves the focus on the first control of the
// page shown, marked there as after Tab: moved by the keys, the focus once
// showed nowhere until the next Tab.
TEST(PageControl, CtrlPgDnLeavesTheFocusMarkedOnTheNextPagesFirstControl)
{
    TForm form;
    form.resize(400, 300);
    form.Show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *pages = new TcxPageControl(&form);
    pages->SetParent(&form);
    pages->SetBounds(0, 0, 380, 260);
    TcxTabSheet *sheets[2];
    for (TcxTabSheet *&sheet : sheets) {
        sheet = new TcxTabSheet(&form);
        sheet->SetPageControl(pages);
    }
    auto *name = new TcxTextEdit(&form);
    name->SetParent(sheets[0]);
    name->SetBounds(10, 10, 200, 24);
    auto *active = new TcxCheckBox(&form);
    active->SetParent(sheets[1]);
    active->SetCaption("Активен");
    active->SetBounds(10, 10, 200, 24);
    auto *note = new TcxTextEdit(&form);
    note->SetParent(sheets[1]);
    note->SetBounds(10, 40, 200, 24);
    name->SetFocus(); // as a click leaves it: no focus mark asked for yet

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(pages->ActivePage(), sheets[1]);
    ASSERT_TRUE(active->hasFocus());
    const QImage marked = active->grab().toImage();
    note->SetFocus();
    EXPECT_NE(active->grab().toImage(), marked) << "the check box showed no focus";
}

} // namespace

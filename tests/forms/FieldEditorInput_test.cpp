// What the editors of a built record form keep of what a person types or
// pastes: one line in a one-line editor, no more than the field's size, only
// the characters the field's storage holds, numbers the field keeps exactly
// and dates a save can send. What they refuse is told, with the field and
// its limit, and the text before stays.
#include "FormsTest.h"

#include "CxEditors.h"
#include "EditValues.h"
#include "MemData.h"
#include "ServerTextColumns.h"
#include "Typing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr double Claims = 120;

class FieldEditorInput : public TFormsTest {
protected:
    // What other tests' stores were told of the tables is none of these.
    void SetUp() override
    {
        ForgetTextColumns();
        TFormsTest::SetUp();
    }
    void TearDown() override
    {
        ForgetTextColumns();
        TFormsTest::TearDown();
    }

    // The server sent rows of the claims with these column types.
    static void ServerSent(std::initializer_list<std::pair<const char *, TFieldType>> columns)
    {
        TdxMemData rows;
        for (const auto &[name, type] : columns)
            rows.CreateField(QLatin1String(name), type, type == ftString || type == ftWideString ? 20 : 0);
        RememberTextColumns(Claims, rows);
    }
};

enum class THow { Paste, Type, TypeAndEnter };

// An editor of the claims' form given a text that was there before and the
// person's input: what the editor shows after it (which is what a save
// sends) and the box that told of a refusal (none: empty).
struct TInputCase {
    const char *Name;
    const char *Editor;
    QString Before;
    THow How;
    QString Input;
    QString Shown;
    QString Told;
};

void Give(QWidget *editor, THow how, const QString &input)
{
    if (how == THow::Paste) {
        QGuiApplication::clipboard()->setText(input);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        return;
    }
    // A key goes after what the editor shows; a value is typed over it.
    QTest::keyClick(editor, how == THow::Type ? Qt::Key_End : Qt::Key_A,
                    how == THow::Type ? Qt::NoModifier : Qt::ControlModifier);
    TypeText(editor, input);
    if (how == THow::TypeAndEnter)
        QTest::keyClick(editor, Qt::Key_Return);
}

void Check(TControl *form, const TInputCase &c, const TScriptedUiPort &port)
{
    SCOPED_TRACE(c.Name);
    auto *edit = form->FindComponent<TcxCustomTextEdit>(QLatin1String(c.Editor));
    ASSERT_TRUE(edit);
    if (!c.Before.isEmpty())
        edit->SetText(c.Before);
    const QVariant value = edit->EditValue();
    edit->Widget()->setFocus();
    Give(edit->Widget(), c.How, c.Input);
    EXPECT_EQ(edit->Text(), c.Shown);
    const QList<TUiCall> boxes = port.Calls(TUiCallKind::MessageBox);
    if (c.Told.isEmpty()) {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).Text.toStdString();
        return;
    }
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, c.Told);
    // A refused number or date is not taken: the value stays the one before.
    if (c.How == THow::TypeAndEnter) {
        EXPECT_TRUE(SameEditValue(edit->EditValue(), value));
    }
}

TEST_F(FieldEditorInput, WhatAFieldCannotKeepIsRefusedAndTold)
{
    const QString twenty(20, u'7');
    const QString emoji = QString::fromUtf8("😀");
    const TInputCase cases[] = {
        {"a paste of several lines keeps the one line shown",
         "edtCLAIM_NUMBER",
         {},
         THow::Paste,
         "У-1\r\n2026\t7\n",
         "У-1 2026 7",
         {}},
        {"a paste past the field's size", "edtCLAIM_NUMBER", "У-", THow::Paste, QString(25, u'7'), "У-",
         TextTooLongMessage("Номер", 27, 20)},
        {"a key past the field's size", "edtCLAIM_NUMBER", twenty, THow::Type, "8", twenty,
         TextTooLongMessage("Номер", 21, 20)},
        // A one-line text kept as 8-bit text when the server has not said.
        {"an emoji in an 8-bit text", "edtCLAIM_NUMBER", "У-1", THow::Paste, emoji, "У-1",
         UnkeptCharactersMessage("Номер", {"«😀» (U+1F600)"})},
        {"an emoji in a long text", "memDESCRIPTION", {}, THow::Paste, "Упал " + emoji, "Упал " + emoji, {}},
        {"a long text past its size",
         "memDESCRIPTION",
         {},
         THow::Paste,
         QString(2001, u'я'),
         {},
         TextTooLongMessage("Обстоятельства", 2001, 2000)},
        {"a number past the field's digits",
         "curCLAIM_AMOUNT",
         {},
         THow::TypeAndEnter,
         "99999999999999999999999",
         "99999999999999999999999",
         "'99999999999999999999999' — число не помещается в поле: не более 11 цифр до запятой"},
        {"more decimals than the field keeps",
         "curCLAIM_AMOUNT",
         {},
         THow::TypeAndEnter,
         "1,23456",
         "1,23456",
         "'1,23456' — число не помещается в поле: не более 4 цифр после запятой"},
        {"a date a save cannot send",
         "datEVENT_DATE",
         {},
         THow::TypeAndEnter,
         "30.12.1899",
         "30.12.1899",
         "'30.12.1899' — дата вне допустимого диапазона от 31.12.1899 до 31.12.9999"},
        {"the last date there is", "datEVENT_DATE", {}, THow::TypeAndEnter, "31.12.9999", "31.12.9999", {}},
        // A key a number cannot hold is told, not dropped: "-1e5" would
        // become -15 without a word.
        {"a letter typed into a number", "curCLAIM_AMOUNT", "12", THow::Type, "e", "12.00",
         CharactersNotTakenMessage("Заявленная сумма", "число: цифры, знак в начале, пробелы и запятую",
                                   {"«e»"})},
        {"letters pasted into a number", "curCLAIM_AMOUNT", "12", THow::Paste, "-1e5xyz", "12.00",
         CharactersNotTakenMessage("Заявленная сумма", "число: цифры, знак в начале, пробелы и запятую",
                                   {"«e»", "«x»", "«y»", "«z»"})},
        {"a letter typed into a date",
         "datEVENT_DATE",
         {},
         THow::Type,
         "1a",
         "1",
         CharactersNotTakenMessage("Дата события", "цифры и точки", {"«a»"})},
        // A control character would be kept as a blank nobody typed.
        {"a control character in a one-line text", "edtCLAIM_NUMBER", "У-1", THow::Paste, "\a", "У-1",
         ControlCharactersMessage("Номер", {"U+0007"})},
        {"a control character in a long text",
         "memDESCRIPTION",
         {},
         THow::Paste,
         "Упал\x1b",
         {},
         ControlCharactersMessage("Обстоятельства", {"U+001B"})},
    };
    for (const TInputCase &c : cases) {
        Port.ClearCalls();
        std::unique_ptr<TControl> form = BuildForm(Claims);
        ASSERT_TRUE(form);
        form->Widget()->show();
        Check(form.get(), c, Port);
    }
}

// The field types of the rows the server sent say how it keeps each text:
// a Kazakh letter goes into a Unicode column, an emoji not into an 8-bit
// long text.
TEST_F(FieldEditorInput, TheServersRowsTellWhichCharactersAFieldKeeps)
{
    ServerSent({{"CLAIM_NUMBER", ftWideString}, {"EXTERNAL_CODE", ftString}, {"DESCRIPTION", ftMemo}});
    const TInputCase cases[] = {
        {"a Kazakh letter in a Unicode text", "edtCLAIM_NUMBER", {}, THow::Paste, "Қ-1", "Қ-1", {}},
        {"a Kazakh letter in an 8-bit text", "edtEXTERNAL_CODE", "K", THow::Type, "қ", "K",
         UnkeptCharactersMessage("Код во внешней системе", {"«қ» (U+049B)"})},
        {"an emoji in an 8-bit long text",
         "memDESCRIPTION",
         {},
         THow::Paste,
         QString::fromUtf8("Упал 😀"),
         {},
         UnkeptCharactersMessage("Обстоятельства", {"«😀» (U+1F600)"})},
    };
    for (const TInputCase &c : cases) {
        Port.ClearCalls();
        std::unique_ptr<TControl> form = BuildForm(Claims);
        ASSERT_TRUE(form);
        form->Widget()->show();
        Check(form.get(), c, Port);
    }
}

} // namespace

/*
 * Checks the steps that save or test a system trigger: what its type shows and requires, which
 * check fails first and how that is told, and which packets go out. Most tests start from
 * NewTrigger, an edit that passes the checks as type 1, and change only the values they are about.
 * Whole packets are compared through Lines and Sorted, which turn both sides into sorted text so
 * that order does not matter while a missing or extra parameter does.
 */
#include "SystemTriggerSave.h"

#include "Packer.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// A packet as "NAME Type value" lines, sorted: the packer orders its
// parameters by name as it likes.
QStringList Lines(const TPacker &packer)
{
    // Each line carries the type as well as the value, so a number sent as a String does not pass
    // for a Double. Blobs are shown from their bytes, the other types from their text value.
    QStringList lines;
    for (const TPackerParameter &parameter : packer.Parameters())
        // A Blob travels as a String marked as one; here it shows as "Blob".
        lines << parameter.Name + ' '
                     + (parameter.Type == ptBlob ? QString("Blob") : TPacker::TypeToName(parameter.Type))
                     + ' '
                     + (parameter.Type == ptBlob ? QString::fromLatin1(parameter.Bytes()) : parameter.Value);
    lines.sort();
    return lines;
}

// Puts the expected lines through the same sort as Lines, so a test can list them in any readable
// order.
QStringList Sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

// Has a table, a type and a body, which is all that type 1 requires. The key, list, picture and
// button values are left unset on purpose: other tests rely on finding them missing.
TSystemTriggerEdit NewTrigger()
{
    TSystemTriggerEdit edit;
    edit.SystemTrigger = "CHECK_INN";
    edit.SystemTriggerName = "Проверка ИНН";
    edit.TypeId = 1;
    edit.TypeName = "Перед сохранением";
    edit.TableId = 10;
    edit.TableCaption = "Клиенты";
    edit.Body = "begin\n  null;\nend;";
    edit.PrimaryKeyField = "CLIENT_ID";
    return edit;
}

} // namespace

TEST(SystemTriggerSave, EachTypeShowsItsPartsAndRequiresItsValues)
{
    struct Case {
        int Type;
        // The flags stand in the order in which TSystemTriggerTypeView is initialised below, so a
        // new member there must be added here at the same place. Type 12 shows a picture without
        // requiring one, unlike 10 and 14, so NeedsPicture cannot be derived from Picture.
        bool Fields, List, Picture, Tall, DeletesRows, NeedsList, NeedsPicture;
    } cases[] = {
        {1, false, false, false, false, true, false, false},
        {2, true, false, false, false, false, false, false},
        {5, true, false, false, false, false, false, false},
        {7, false, true, false, true, false, true, false},
        {10, false, false, true, true, true, false, true},
        {12, false, false, true, true, true, false, false},
        {14, false, false, true, true, true, false, true},
        {15, false, true, false, true, false, true, false},
    };
    for (const Case &c : cases) {
        const TSystemTriggerTypeView view = SystemTriggerTypeView(c.Type);
        EXPECT_EQ(view, (TSystemTriggerTypeView{c.Fields, c.List, c.Picture, c.Tall, c.DeletesRows,
                                                c.NeedsList, c.NeedsPicture}))
            << "type " << c.Type;
        // pnlSet: cut at the list (top 56) or down to the bound field (top 128, 21 high).
        EXPECT_EQ(SystemTriggerSetHeight(view, 56, 128, 21), c.Tall ? 159 : 56) << "type " << c.Type;

        // A fresh edit for each type keeps the ids set at the end of one round out of the next.
        TSystemTriggerEdit edit = NewTrigger();
        edit.TypeId = c.Type;
        const TSystemTriggerCheck missing = c.NeedsList      ? TSystemTriggerCheck::List
                                            : c.NeedsPicture ? TSystemTriggerCheck::Picture
                                                             : TSystemTriggerCheck::None;
        EXPECT_EQ(FirstFailedSaveCheck(edit), missing) << "type " << c.Type;
        // Both ids are set whatever the type needs, which also shows that a value the type does
        // not ask for is no reason to refuse.
        edit.ListId = 3;
        edit.PictureId = 4;
        EXPECT_EQ(FirstFailedSaveCheck(edit), TSystemTriggerCheck::None) << "type " << c.Type;
    }
}

TEST(SystemTriggerSave, ChecksGoInOrderAndNameTheirControl)
{
    TSystemTriggerEdit edit = NewTrigger();
    // The table, the body and the picture are all missing at the first check, and each step mends
    // just one. The answers therefore show the order: table, type, body, then what the type itself
    // requires.
    edit.TypeId = 10; // a picture is required too
    edit.TableId = 0;
    edit.Body.clear();
    EXPECT_EQ(FirstFailedSaveCheck(edit), TSystemTriggerCheck::Table);
    edit.TableId = 10;
    // The body is still empty here, so getting Type proves that the type is checked before the
    // body.
    edit.TypeId = 0;
    EXPECT_EQ(FirstFailedSaveCheck(edit), TSystemTriggerCheck::Type);
    edit.TypeId = 10;
    EXPECT_EQ(FirstFailedSaveCheck(edit), TSystemTriggerCheck::Body);
    edit.Body = "null;";
    EXPECT_EQ(FirstFailedSaveCheck(edit), TSystemTriggerCheck::Picture);
    // The control is given by its name as text, so renaming one in the form is not caught by the
    // compiler.
    EXPECT_EQ(SystemTriggerCheckControl(TSystemTriggerCheck::Picture), "dleSYSTEM_PICTURE_ID");
    EXPECT_EQ(SystemTriggerCheckControl(TSystemTriggerCheck::List), "dleChildTables");
    EXPECT_EQ(SystemTriggerCheckControl(TSystemTriggerCheck::Body), "memSYSTEM_TRIGGER_BODY");
}

// Each refusal says why in words and names the field by the label the
// person sees beside it.
TEST(SystemTriggerSave, EachRefusalNamesTheFieldToFill)
{
    const std::pair<TSystemTriggerCheck, const char *> cases[] = {
        {TSystemTriggerCheck::Table, "«Таблица»"},    {TSystemTriggerCheck::Type, "«Тип триггера»"},
        {TSystemTriggerCheck::Body, "«Триггер»"},     {TSystemTriggerCheck::List, "«Список»"},
        {TSystemTriggerCheck::Picture, "«Картинка»"},
    };
    // Both parts are checked: the opening words, which say the trigger was not saved, and the
    // label in its quotation marks. A label renamed on the form has to be changed in the message
    // too.
    for (const auto &[check, label] : cases) {
        const QString text = SystemTriggerCheckText(check);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Триггер не сохранен"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(label))) << text.toStdString();
    }
    // An empty text means there is nothing to refuse, so None must not get the opening words
    // either.
    EXPECT_TRUE(SystemTriggerCheckText(TSystemTriggerCheck::None).isEmpty());
}

TEST(SystemTriggerSave, TestPacketGivesEachParameterTypeItsValue)
{
    TSystemTriggerEdit edit = NewTrigger();
    edit.TypeId = 12;
    edit.SupportArrayParams = true;
    // Gives one parameter to each type from 1 to 9, so the number in PARAMETERn is both position
    // and type here. Types 1 and 2 get an empty String, 3 and 4 an empty DateTime, 5 and 7 Integer
    // 0, and 6 Double 0. Type 8 gets a Blob with a FILE entry beside it, and type 9 a name without
    // a value.
    for (int type = 1; type <= 9; ++type)
        edit.Parameters.append({double(type), QString("P%1").arg(type)});
    QByteArray text;
    TPacker packer(&text);
    AddSystemTriggerTest(packer, edit);
    // CLIENT_ID is not a fixed name: it comes from the edit's PrimaryKeyField and is sent with 0.
    EXPECT_EQ(Lines(packer), Sorted({"ALLOW_STRING Double 1",
                                     "CALL_SYSTEM_TRIGGER_TEST String begin\n  null;\nend;",
                                     "CALL_SYSTEM_TRIGGER_TYPE_ID12 Double 12",
                                     "CALL_ON_TABLE_ID Double 10",
                                     "CONTEXT_VALUE String some test context",
                                     "CLIENT_ID Double 0",
                                     "SUPPORT_ARRAY_PARAMS_BOOL String 1",
                                     "PARAMETER1.NAME String P1",
                                     "PARAMETER1.VALUE String ",
                                     "PARAMETER2.NAME String P2",
                                     "PARAMETER2.VALUE String ",
                                     "PARAMETER3.NAME String P3",
                                     "PARAMETER3.VALUE DateTime ",
                                     "PARAMETER4.NAME String P4",
                                     "PARAMETER4.VALUE DateTime ",
                                     "PARAMETER5.NAME String P5",
                                     "PARAMETER5.VALUE Integer 0",
                                     "PARAMETER6.NAME String P6",
                                     "PARAMETER6.VALUE Double 0",
                                     "PARAMETER7.NAME String P7",
                                     "PARAMETER7.VALUE Integer 0",
                                     "PARAMETER8.NAME String P8",
                                     "PARAMETER8.VALUE Blob ",
                                     "PARAMETER8.FILE String ",
                                     "PARAMETER9.NAME String P9"}));
}

TEST(SystemTriggerSave, NewTriggersRowPacket)
{
    QByteArray text;
    TPacker packer(&text);
    // The last argument travels as SET_IN_TABLE_ID, apart from the trigger's own TABLE_ID of 10.
    // An unset button location and field go as empty Strings, not as 0, and no picture or
    // RECORD_CHANGED_AT is sent at all. The body is not part of this packet.
    AddSystemTriggerRow(packer, NewTrigger(), 80);
    EXPECT_EQ(Lines(packer),
              Sorted({"SET_IN_TABLE_ID Double 80", "SYSTEM_TRIGGER_ID Double 0",
                      "SYSTEM_TRIGGER String CHECK_INN", "SYSTEM_TRIGGER_NAME String Проверка ИНН",
                      "SYSTEM_TRIGGER_TYPE_ID Double 1", "SYSTEM_TRIGGER_TYPE String Перед сохранением",
                      "SUPPORT_ARRAY_PARAMS_BOOL String 0", "TABLE_ID Double 10", "TABLE String Клиенты",
                      "PROJECT_NAME String ", "BUTTON_LOCATION String ", "BUTTON_FIELD_ID String "}));
}

TEST(SystemTriggerSave, StoredRowCarriesItsPictureLocationFieldAndMoment)
{
    TSystemTriggerEdit edit = NewTrigger();
    edit.Key = 9002;
    edit.PictureId = 5;
    edit.ButtonLocation = 2;
    edit.ButtonFieldId = 71;
    // The fraction checks that the time of day is sent along with the day.
    edit.RecordChangedAt = 46000.5;
    QByteArray text;
    TPacker packer(&text);
    AddSystemTriggerRow(packer, edit, 80);
    // The name is asked for in mixed case although the packet holds SYSTEM_TRIGGER_ID, so the
    // packer's lookup ignores case.
    EXPECT_EQ(packer.GetDouble("System_Trigger_ID"), 9002);
    EXPECT_EQ(packer.GetDateTime("RECORD_CHANGED_AT"), 46000.5);
    EXPECT_EQ(packer.GetDouble("SYSTEM_PICTURE_ID"), 5);
    // Once set, the location is a Double, while the new trigger above sends an empty String under
    // the same name. The type is checked apart because the value alone would not show this.
    EXPECT_EQ(packer.GetParameterType("BUTTON_LOCATION"), ptDouble);
    EXPECT_EQ(packer.GetDouble("BUTTON_LOCATION"), 2);
    EXPECT_EQ(packer.GetDouble("BUTTON_FIELD_ID"), 71);
}

TEST(SystemTriggerSave, BodyLosesItsTrailingEmptyLines)
{
    EXPECT_EQ(CutTrailingEmptyLines("begin\n  null;\nend;\n\n\n"), "begin\n  null;\nend;");
    // Only the end of the text is cut: the empty line inside the body stays. A body of nothing but
    // line breaks becomes empty.
    EXPECT_EQ(CutTrailingEmptyLines("begin\n\n  null;\nend;"), "begin\n\n  null;\nend;");
    EXPECT_EQ(CutTrailingEmptyLines("\n\n"), "");
}

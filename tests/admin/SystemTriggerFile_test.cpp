/*
 * Checks how a system trigger is written to a file, read back and matched to the ids of the
 * database that loads it. One sample state, CheckInn, is compared in both directions with the same
 * golden file, so a mistake made alike by writer and reader still shows. Packets built by hand
 * cover input the sample does not have, such as numbering with gaps. The remaining tests follow a
 * loaded state further: names become ids through lookup functions, and a stored trigger then
 * refuses a file for another table.
 */
#include "SystemTriggerFile.h"

#include "Packer.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// A missing file is reported but does not stop the test: readAll on an unopened file gives empty
// bytes. The caller then fails as well, either on the comparison or on the EPackerError that empty
// input raises.
QByteArray Golden(const char *name)
{
    QFile file(QStringLiteral(VORN_ADMIN_GOLDEN_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no golden file " << name;
    return file.readAll();
}

// Two chosen fields, three parameters (one without a table), Cyrillic
// names and a body of several lines holding "]]", which ends a CDATA section.
TSystemTriggerFileState CheckInn()
{
    // This state must match check_inn.strg in each value, down to the line breaks in the body.
    // Changing anything here means changing the golden file too.
    TSystemTriggerFileState state;
    state.TableName = "CLIENTS";
    state.SystemTriggerName = "Проверка ИНН";
    state.SystemTrigger = "CHECK_INN";
    state.TypeId = 2;
    state.ButtonLocation = 0;
    state.Body = "begin\n"
                 "  if length(:NEW.INN) <> 12 then\n"
                 "    raise_application_error(-20001, 'ИНН: ' || v(a[1]]));\n"
                 "  end if;\n"
                 "end;";
    state.ButtonField = "INN";
    state.InputCheckingFields = {{1, "INN", "CLIENTS"}, {2, "CLIENT_NAME", "CLIENTS"}};
    state.Parameters = {{"Дата_с", "Дата с", 3, "", ""},
                        {"КЛИЕНТ", "Клиент", 5, "CLIENTS", "select client_id\n  from clients"},
                        {"SUM", "Сумма", 6, "CURRENCIES", ""}};
    return state;
}

// What a reader gets back: the table names of the fields are not read.
TSystemTriggerFileState AsRead(TSystemTriggerFileState state)
{
    // The state came in by value, so clearing the names here leaves the caller's state whole.
    for (TSystemTriggerFileField &field : state.InputCheckingFields)
        field.TableName.clear();
    return state;
}

// Builds a packet from bare name and value pairs, so a test can leave out numbers or parameters.
// The packer writes through a pointer to text, so text is declared first and outlives it, and the
// result is copied out before both go.
QByteArray Packet(const QList<std::pair<QString, QString>> &strings)
{
    QByteArray text;
    TPacker packer(&text);
    for (const auto &[name, value] : strings)
        packer.AddString(name, value, pfRaw);
    return *packer.GetPacket();
}

} // namespace

TEST(SystemTriggerFile, SavedFileEqualsTheHandWrittenOneByteForByte)
{
    // Comparing raw bytes also fixes what reading back would not notice: the order of the
    // parameters, the encoding and the line ends.
    EXPECT_EQ(SystemTriggerFileBytes(CheckInn()), Golden("check_inn.strg"));
}

TEST(SystemTriggerFile, HandWrittenFileReadsBackUnchanged)
{
    EXPECT_EQ(SystemTriggerFileFromBytes(Golden("check_inn.strg")), AsRead(CheckInn()));
}

TEST(SystemTriggerFile, EveryLineEndsInCrLf)
{
    TSystemTriggerFileState state = CheckInn();
    // Mixes the three kinds of line end: CR LF, a lone CR and a lone LF. Each becomes one CR LF in
    // the file and one LF after reading, so "b\rc" is saved as "b\r\nc" and read as "b\nc", and
    // the empty last lines survive.
    state.Body = "a\r\nb\rc\n\n";
    const QByteArray bytes = SystemTriggerFileBytes(state);
    EXPECT_TRUE(bytes.endsWith("</Parameters>\r\n"));
    EXPECT_TRUE(bytes.contains("<![CDATA[a\r\nb\r\nc\r\n\r\n]]>"));
    // Equal counts catch a lone CR or LF anywhere in the file, not just in the body.
    EXPECT_EQ(bytes.count('\r'), bytes.count('\n'));
    EXPECT_EQ(SystemTriggerFileFromBytes(bytes).Body, "a\nb\nc\n\n");
}

TEST(SystemTriggerFile, BodyOutsideTheCodePageSurvives)
{
    // Kazakh letters do not fit a CDATA section read back as 8-bit text;
    // the packet then writes the body in its Unicode form.
    TSystemTriggerFileState state = CheckInn();
    state.Body = "-- Әріптер: ғ қ ң ө ұ ү һ і\nnull;";
    EXPECT_EQ(SystemTriggerFileFromBytes(SystemTriggerFileBytes(state)).Body, state.Body);
}

// Numbered names are read from 1 up to the first number that is absent. Field 3 is missing, so
// PHONE under 4 is dropped, and in the same way the missing param2 drops param3.
TEST(SystemTriggerFile, InputCheckingFieldsStopAtTheFirstGap)
{
    const QByteArray bytes = Packet({{"Table_Name", "CLIENTS"},
                                     {"Input_Checking_Field1", "INN"},
                                     {"Input_Checking_Field2", "CLIENT_NAME"},
                                     {"Input_Checking_Field4", "PHONE"},
                                     {"param1", "A"},
                                     {"param3", "C"}});
    const TSystemTriggerFileState state = SystemTriggerFileFromBytes(bytes);
    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(state.InputCheckingFields.size(), 2);
    EXPECT_EQ(state.InputCheckingFields[0].FieldName, "INN");
    EXPECT_EQ(state.InputCheckingFields[1].FieldName, "CLIENT_NAME");
    ASSERT_EQ(state.Parameters.size(), 1);
    EXPECT_EQ(state.Parameters[0].Name, "A");
}

// The three inputs fail in different ways: plain text, nothing at all, and well-formed XML with a
// foreign root element. All must end in the same exception type, so a caller needs one handler.
TEST(SystemTriggerFile, TextThatIsNoPacketRaisesTheParseError)
{
    for (const QByteArray &bytes : {QByteArray("not a packet\r\n"), QByteArray(), QByteArray("<Other/>")})
        EXPECT_THROW(SystemTriggerFileFromBytes(bytes), EPackerError) << bytes.constData();
}

TEST(SystemTriggerFile, NamesResolveInTheLoadingDatabase)
{
    // The lookup stands for the loading database: the first function turns a table name into an
    // id, the second a field name and a table id into a field id. Both answer 0 for not found, and
    // fields are known only under table 7.
    const TSystemTriggerNameLookup lookup{
        [](const QString &table) { return table == "CLIENTS"      ? 7.0
                                          : table == "CURRENCIES" ? 9.0
                                                                  : 0.0; },
        [](const QString &field, double table) {
            if (table != 7)
                return 0.0;
            return field == "INN" ? 71.0 : field == "CLIENT_NAME" ? 72.0 : 0.0;
        }};
    TSystemTriggerFileIds ids = ResolveSystemTriggerFile(CheckInn(), lookup);
    EXPECT_EQ(ids.TableId, 7);
    EXPECT_EQ(ids.ButtonFieldId, 71);
    EXPECT_EQ(ids.InputCheckingFieldIds, (QList<double>{71, 72}));
    // The list has one id per parameter, in the same order. A parameter without a table keeps its
    // place with 0, so positions still match those in the state.
    EXPECT_EQ(ids.ParameterTableIds, (QList<double>{0, 7, 9}));

    // An unknown table leaves 0, and its fields are sought with table 0.
    TSystemTriggerFileState unknown = CheckInn();
    unknown.TableName = "NO_SUCH_TABLE";
    ids = ResolveSystemTriggerFile(unknown, lookup);
    EXPECT_EQ(ids.TableId, 0);
    EXPECT_EQ(ids.ButtonFieldId, 0);
    EXPECT_EQ(ids.InputCheckingFieldIds, (QList<double>{0, 0}));
}

// Key 0 marks a trigger not yet stored, which may take a file for any table. A stored one needs
// the file's table to equal the shown one, so an unresolved table, 0, is refused as well. A
// refusal is a non-empty text.
TEST(SystemTriggerFile, AnotherTablesFileIsRefusedOnlyByAStoredTrigger)
{
    struct Case {
        double Key, Shown, File;
        bool Refused;
    } cases[] = {
        {0, 0, 7, false},  // a new trigger takes any table
        {0, 5, 7, false},  // a new trigger may change its table
        {12, 7, 7, false}, // the stored trigger's own table
        {12, 7, 5, true},  // another table would move the stored trigger
        {12, 7, 0, true},  // a table this database does not know
    };
    for (const Case &c : cases)
        EXPECT_EQ(!SystemTriggerFileRefusal(c.Key, c.Shown, c.File).isEmpty(), c.Refused)
            << c.Key << " " << c.Shown << " " << c.File;
}

TEST(SystemTriggerFile, DefaultFileName)
{
    EXPECT_EQ(SystemTriggerDefaultFileName("CLIENTS", "Check", 2), "CLIENTS.Check.2.strg");
    // An empty name takes its dot along, so the result has no double dot.
    EXPECT_EQ(SystemTriggerDefaultFileName("CLIENTS", "", 2), "CLIENTS.2.strg");
    EXPECT_EQ(SystemTriggerDefaultFileName("CLIENTS", "Check", 12), "CLIENTS.Check.12.strg");
}

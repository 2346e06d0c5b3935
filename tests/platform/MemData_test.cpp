// Behaviour of the in-memory data set: lookup, navigation, editing with its
// row events, locate, filter, bookmarks and disabled controls.
#include "DataSource.h"
#include "MemData.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;

namespace {

// ID, NAME, AMOUNT with the rows (1, a, 1.5), (2, b, null), (3, c, -2.25).
void Fill(TdxMemData &table)
{
    // The name goes in front of several error texts that the tests compare in full, such as
    // "mdTest: запись не найдена", so changing it here breaks those checks.
    table.SetName("mdTest");
    // Fields have to be created before Open, as CreateField throws on an open data set. They are
    // numbered from 1 because RecId stands ahead of them: ID is Fields(1), NAME is Fields(2),
    // AMOUNT is Fields(3), and FieldCount is 4.
    table.CreateField("ID", ftInteger);
    table.CreateField("NAME", ftString, 20);
    table.CreateField("AMOUNT", ftFloat);
    table.Open();
    // Values are given in the order the fields were created, without one for RecId.
    table.AppendRecord({1, "a", 1.5});
    table.AppendRecord({2, "b", QVariant()});
    table.AppendRecord({3, "c", -2.25});
    // Puts the cursor on ID 1, the record that the navigation, locate and event tests count their
    // moves from.
    table.First();
}

// Records every row event by name.
void Trace(TdxMemData &table, QStringList &events)
{
    // Builds one handler for each event. The name is copied into the handler because the parameter
    // is gone once log returns, while the list is taken by reference so that every handler adds to
    // the caller's one list and the order across events is kept.
    auto log = [&events](const char *name) { return [&events, name](TdxMemData &) { events << name; }; };
    table.BeforeOpen = log("BeforeOpen");
    table.AfterOpen = log("AfterOpen");
    table.BeforeClose = log("BeforeClose");
    table.AfterClose = log("AfterClose");
    table.BeforeInsert = log("BeforeInsert");
    table.AfterInsert = log("AfterInsert");
    table.BeforeEdit = log("BeforeEdit");
    table.AfterEdit = log("AfterEdit");
    table.BeforePost = log("BeforePost");
    table.AfterPost = log("AfterPost");
    table.BeforeCancel = log("BeforeCancel");
    table.AfterCancel = log("AfterCancel");
    table.BeforeDelete = log("BeforeDelete");
    table.AfterDelete = log("AfterDelete");
    table.BeforeScroll = log("BeforeScroll");
    table.AfterScroll = log("AfterScroll");
    table.OnNewRecord = log("OnNewRecord");
}

// Reads ID row by row through RowValue, with rows counted from 0, so the cursor stays where it is
// and a test can check the order of rows and the current record separately. Under a filter only
// the rows shown are listed.
QList<int> Ids(const TdxMemData &table)
{
    QList<int> ids;
    for (int row = 0; row < table.RowCount(); ++row)
        ids << table.RowValue(row, table.FieldByName(u"ID")).toInt();
    return ids;
}

// GoogleTest builds a new fixture for each test, so rows, handlers and filters set by one test do
// not reach the next.
class DataSet : public ::testing::Test {
protected:
    void SetUp() override { Fill(Table); }
    // Reads the current record, so it follows the cursor; Ids goes by row number and does not.
    int Id() const { return Table.FieldByName(u"ID").AsInteger(); }
    TdxMemData Table;
};

} // namespace

TEST_F(DataSet, FieldLookupIgnoresCaseThroughTheIndex)
{
    // The result is compared by address: a lookup must return the data set's own field, not one
    // that merely has the same name.
    EXPECT_EQ(Table.FindField(u"name"), &Table.Fields(2));
    EXPECT_EQ(Table.FindFieldFast(u"Amount"), &Table.Fields(3));
    EXPECT_EQ(Table.FindField(u"recid"), Table.RecIdField());
    // FindField answers a missing name with null, while FieldByName throws, so only the latter can
    // be used without a check.
    EXPECT_EQ(Table.FindField(u"MISSING"), nullptr);
    try {
        Table.FieldByName(u"MISSING");
        // Reached only when FieldByName did not throw. Without it a lookup that wrongly succeeds
        // would skip the catch block and the test would pass.
        FAIL();
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), "mdTest: поле 'MISSING' не найдено");
    }

    TdxMemData other;
    other.CreateField("TABLE_ID", ftInteger);
    other.CreateField(QString::fromUtf8("Имя"), ftString, 10);
    EXPECT_EQ(other.FindField(u"table_id")->FieldName(), "TABLE_ID");
    // Cyrillic case is not in the index's folding; the full comparison finds it.
    EXPECT_EQ(other.FindField(QString::fromUtf8("ИМЯ")), &other.Fields(2));
    // A field added later is found without any refresh, a renamed one by its
    // new name only.
    other.CreateField("ZZ", ftInteger).SetFieldName("AA");
    // The third created field has number 3 and is found as AA, the name it was given after its
    // creation; ZZ is no longer known.
    EXPECT_EQ(other.FindField(u"aa"), &other.Fields(3));
    EXPECT_EQ(other.FindField(u"zz"), nullptr);
    // Names must be unique without regard to case, so table_id clashes with TABLE_ID. The data set
    // is still closed here, which leaves the name as the only reason to refuse.
    EXPECT_THROW(other.CreateField("table_id", ftInteger), EDatabaseError);
    other.Open();
    EXPECT_THROW(other.CreateField("MORE", ftInteger), EDatabaseError);
}

TEST_F(DataSet, Navigation)
{
    QList<int> seen;
    // Eof becomes true only when Next is called on the last record, not on arriving there. That is
    // why ID 3 is still collected before the loop ends.
    for (Table.First(); !Table.Eof(); Table.Next())
        seen << Id();
    EXPECT_EQ(seen, QList<int>({1, 2, 3}));
    EXPECT_EQ(Table.RecNo(), 3); // Next on the last record only sets Eof
    Table.First();
    EXPECT_TRUE(Table.Bof());
    // MoveBy returns how far the cursor really went. From record 1 a move of 5 can cover only 2
    // steps, stops on record 3 and sets Eof.
    EXPECT_EQ(Table.MoveBy(5), 2);
    EXPECT_TRUE(Table.Eof());
    // From record 3 one step back gives -1, the sign showing the direction, and lands on ID 2. The
    // step counts from the last record, not from a place behind it.
    EXPECT_EQ(Table.MoveBy(-1), -1);
    EXPECT_EQ(Id(), 2);
    // Record numbers count from 1, unlike the row numbers that RowValue and CurrentRow use, which
    // count from 0.
    Table.SetRecNo(1);
    EXPECT_EQ(Table.FieldByName(u"NAME").AsString(), "a");

    Table.EmptyTable();
    // An empty data set is at both ends at once, so a loop from First to Eof does not run its
    // body. RecNo is then 0, and reading a field gives null instead of an error.
    EXPECT_TRUE(Table.Bof() && Table.Eof() && Table.IsEmpty());
    EXPECT_EQ(Table.RecNo(), 0);
    EXPECT_TRUE(Table.FieldByName(u"ID").IsNull());
}

// The order in which the row events fire is what the change tracker and the
// forms build on.
TEST(DataSetEvents, FireInThePlatformsOrder)
{
    // State is the state expected after the action. It comes last and defaults to dsBrowse, so
    // only the case that stops in the middle of an insert has to name it.
    struct TCase {
        const char *Name;
        std::function<void(TdxMemData &)> Action;
        QStringList Expected;
        TDataSetState State = dsBrowse;
    };
    // Append and Insert begin with the same five events, so the cases share this list and add what
    // follows. OnNewRecord comes before AfterInsert, which means AfterInsert already sees the
    // values a new record starts with.
    const QStringList append = {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"};
    const TCase cases[] = {
        {"append", [](TdxMemData &t) { t.Append(); }, append, dsInsert},
        {"insert and post",
         [](TdxMemData &t) {
             // The new record is posted without further scroll events: the cursor moved onto it
             // when the insert began, and posting leaves it there.
             t.Insert();
             t.FieldByName(u"ID").SetAsInteger(9);
             t.Post();
         },
         append + QStringList{"BeforePost", "AfterPost"}},
        {"edit and post",
         [](TdxMemData &t) {
             t.Edit();
             t.FieldByName(u"NAME").SetAsString("x");
             t.Post();
         },
         {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
        {"edit and cancel",
         [](TdxMemData &t) {
             t.Edit();
             t.Cancel();
         },
         {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
        {"delete",
         [](TdxMemData &t) { t.Delete(); },
         {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        {"delete while inserting cancels",
         [](TdxMemData &t) {
             // Deleting a record that was never posted only gives up the insert, so BeforeDelete
             // and AfterDelete do not fire. A handler that must notice this has to listen to the
             // cancel events.
             t.Append();
             t.Delete();
         },
         append + QStringList{"BeforeCancel", "AfterCancel"}},
        {"next", [](TdxMemData &t) { t.Next(); }, {"BeforeScroll", "AfterScroll"}},
        {"next past the end",
         [](TdxMemData &t) {
             // Three moves give five events. MoveBy(2) lands on the last record with a single
             // pair, however many records it passes. The first Next only sets Eof but still fires
             // both events. The second Next starts at Eof, so BeforeScroll fires and AfterScroll
             // does not.
             t.MoveBy(2);
             t.Next();
             t.Next();
         },
         {"BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll", "BeforeScroll"}},
        {"moving on posts a modified record",
         [](TdxMemData &t) {
             // The pending edit is posted before BeforeScroll fires, so a scroll handler finds the
             // data set already browsing and the change saved.
             t.Edit();
             t.FieldByName(u"NAME").SetAsString("x");
             t.Next();
         },
         {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
        {"moving on drops an unmodified insert",
         [](TdxMemData &t) {
             // Nothing was typed into the new record, so leaving it cancels instead of posting.
             // The cancel events come first and the scroll pair follows.
             t.Append();
             t.Prior();
         },
         append + QStringList{"BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
        {"locate", [](TdxMemData &t) { t.Locate("ID", 3); }, {"BeforeScroll", "AfterScroll"}},
        {"close and open",
         [](TdxMemData &t) {
             // Handlers stay assigned across Close and Open, and opening fires no scroll events of
             // its own.
             t.Close();
             t.Open();
         },
         {"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TdxMemData table;
        // Filled before Trace attaches the handlers, so the events of building the three rows stay
        // out of the list. A new table for each case also starts each action on ID 1.
        Fill(table);
        QStringList events;
        Trace(table, events);
        c.Action(table);
        EXPECT_EQ(events, c.Expected);
        EXPECT_EQ(table.State(), c.State);
    }
}

// Code that works on any data set finds its row events by name.
TEST(DataSetEvents, AreFoundByName)
{
    TdxMemData table;
    // The result is the address of the handler member itself, so a caller can read the handler or
    // put another in its place. The name is matched without regard to case, and the data set need
    // not be open.
    EXPECT_EQ(table.DataSetEvent(u"AfterInsert"), &table.AfterInsert);
    EXPECT_EQ(table.DataSetEvent(u"beforedelete"), &table.BeforeDelete);
    EXPECT_EQ(table.DataSetEvent(u"OnNewRecord"), &table.OnNewRecord);
    // OnFilterRecord takes an extra accept flag, so its type differs from that of the row events
    // and a pointer to it could not be returned as one of them.
    EXPECT_EQ(table.DataSetEvent(u"OnFilterRecord"), nullptr) << "not a row event";
    EXPECT_EQ(table.DataSetEvent(u"AfterNothing"), nullptr);
}

TEST_F(DataSet, InsertingAndCancelling)
{
    Table.Next(); // on 2
    Table.Insert();
    // The record being inserted is already a row but not yet a record: RowCount goes to 4 while
    // RecordCount stays 3. Code that walks rows during an insert meets the unposted one too.
    EXPECT_EQ(Table.RowCount(), 4);
    EXPECT_EQ(Table.RecordCount(), 3);
    // Insert puts the new row before the current one. ID 2 was at row 1, so the new row takes row
    // 1 and ID 2 moves to row 2.
    EXPECT_EQ(Table.CurrentRow(), 1);
    // Cancelling removes the row and returns to the record that was current before the insert.
    Table.Cancel();
    EXPECT_EQ(Id(), 2);
    Table.Insert();
    // The posted record stays where it was inserted, between 1 and 2, and remains current.
    Table.FieldByName(u"ID").SetAsInteger(7);
    Table.Post();
    EXPECT_EQ(Ids(Table), QList<int>({1, 7, 2, 3}));
    EXPECT_EQ(Id(), 7);
    Table.Append();
    Table.Cancel();
    EXPECT_EQ(Id(), 3); // back on the last record

    // Values set by OnNewRecord do not make the new record modified.
    Table.OnNewRecord = [](TdxMemData &t) { t.FieldByName(u"NAME").SetAsString("default"); };
    Table.Append();
    EXPECT_EQ(Table.FieldByName(u"NAME").AsString(), "default");
    EXPECT_FALSE(Table.Modified());
    // Moving away drops the unmodified record, so the count is still the four posted rows 1, 7, 2
    // and 3. If values from OnNewRecord counted as a change, the record would be posted and there
    // would be five.
    Table.First();
    EXPECT_EQ(Table.RecordCount(), 4);

    // A default expression is the value a new record starts from, and
    // OnNewRecord sees it; records already there keep theirs.
    Table.FieldByName(u"AMOUNT").SetDefaultExpression("0.5");
    // Starts at a value the field cannot have here, so a handler that never ran would fail the
    // check for 0.5.
    double seen = -1;
    Table.OnNewRecord = [&seen](TdxMemData &t) { seen = t.FieldByName(u"AMOUNT").AsFloat(); };
    Table.Insert();
    EXPECT_EQ(seen, 0.5);
    EXPECT_FALSE(Table.Modified());
    Table.Cancel();
    Table.First();
    // This row has had a null AMOUNT since Fill. It must still be null, as the default is applied
    // when a record is created and not when an old one is read.
    EXPECT_TRUE(Table.Locate("ID", 2));
    EXPECT_TRUE(Table.FieldByName(u"AMOUNT").IsNull());

    // Edit on an empty table inserts.
    Table.EmptyTable();
    Table.Edit();
    EXPECT_EQ(Table.State(), dsInsert);
}

TEST_F(DataSet, EditingRules)
{
    // Runs the action and returns the text of the database error it raised, or an empty string if
    // it raised none. An action that wrongly succeeds therefore fails the comparison. Exceptions
    // of other kinds pass through and fail the test.
    auto message = [](const std::function<void()> &action) {
        try {
            action();
        } catch (const EDatabaseError &error) {
            return error.Message();
        }
        return QString();
    };
    TField &name = Table.FieldByName(u"NAME");
    EXPECT_EQ(message([&] { name.SetAsString("x"); }), "mdTest: набор данных не в режиме правки или добавления");
    EXPECT_EQ(message([&] { Table.Post(); }), "mdTest: набор данных не в режиме правки или добавления");

    Table.Edit();
    // NAME holds 20 characters and longer text is cut without an error. The text kept, "a value
    // longer than ", is exactly 20 long, counting the space at its end.
    name.SetAsString("a value longer than twenty characters");
    EXPECT_EQ(name.AsString(), "a value longer than ");
    // RecId refuses a value even in edit mode, so this is a rule of the field and not of the state
    // checked above.
    EXPECT_EQ(message([&] { Table.RecIdField()->SetAsInteger(5); }), "Поле 'RecId' нельзя изменить");
    Table.Cancel();

    // The data set has to be closed before a field can be added to it.
    Table.Close();
    Table.CreateField("SMALL", ftSmallint).SetRequired(true);
    Table.Open();
    Table.Append();
    // The range is checked when the value is set, not at Post: 40000 is over the Smallint limit of
    // 32767 and is refused at once.
    EXPECT_EQ(message([&] { Table.FieldByName(u"SMALL").SetAsInteger(40000); }),
              "40000 — недопустимое значение поля 'SMALL'. Допустимый диапазон: от -32768 до 32767");
    EXPECT_EQ(message([&] { Table.FieldByName(u"SMALL").SetAsString("12a"); }),
              "'12a' — неверное целое число");
    // Both values tried above were refused and left the field null, so Post stops at the required
    // field.
    EXPECT_EQ(message([&] { Table.Post(); }), "Поле 'SMALL' должно быть заполнено");
    // A refused Post leaves the data set in insert mode with the record still open, so the value
    // can be corrected and posted again.
    EXPECT_EQ(Table.State(), dsInsert);
    // Spaces around a number are ignored, whereas the letter in "12a" makes the whole text
    // invalid.
    Table.FieldByName(u"SMALL").SetAsString(" 12 ");
    Table.Post();
    EXPECT_EQ(Table.FieldByName(u"SMALL").AsInteger(), 12);

    Table.EmptyTable();
    EXPECT_EQ(message([&] { Table.Delete(); }), "mdTest: операция невозможна, набор данных пуст");
}

TEST_F(DataSet, BeforeHandlersRefuseByAborting)
{
    // Abort throws EAbort out of the handler and through Delete before the row is removed. The
    // caller receives the exception, and all three records remain.
    Table.BeforeDelete = [](TdxMemData &) { Abort(); };
    EXPECT_THROW(Table.Delete(), EAbort);
    EXPECT_EQ(Table.RecordCount(), 3);

    Table.BeforePost = [](TdxMemData &) { Abort(); };
    Table.Edit();
    Table.FieldByName(u"NAME").SetAsString("x");
    EXPECT_THROW(Table.Post(), EAbort);
    // An aborted Post keeps both the edit state and the typed value, so nothing has to be entered
    // again.
    EXPECT_EQ(Table.State(), dsEdit);
    EXPECT_EQ(Table.FieldByName(u"NAME").AsString(), "x");
    // A handler can be saved, replaced and put back.
    const TDataSetNotifyEvent saved = Table.BeforePost;
    // An event with no handler is simply passed over, so the same Post that was refused now goes
    // through.
    Table.BeforePost = nullptr;
    Table.Post();
    Table.BeforePost = saved;
    EXPECT_EQ(Table.FieldByName(u"NAME").AsString(), "x");
}

TEST_F(DataSet, LocateComparesNumbersAsNumbers)
{
    // Closing drops the rows made by Fill. If (2, b, null) were still there, the search for a null
    // AMOUNT below would find ID 2 and not 3.
    Table.Close();
    Table.CreateField("BIG", ftLargeint);
    Table.CreateField("DAY", ftDate);
    Table.Open();
    // This is 2^60 + 1. A double has 53 significant bits and cannot tell it from 2^60, so a
    // comparison through floating point would stop at the first row, which holds big - 1. Only an
    // exact integer comparison finds ID 2.
    const qint64 big = (qint64(1) << 60) + 1;
    Table.AppendRecord({1, "Alpha", 1.5, big - 1, QDate(2020, 1, 31)});
    Table.AppendRecord({2, "beta", 1234.5, big, QVariant()});
    Table.AppendRecord({3, "Beta", QVariant(), QVariant(), QDate(2021, 2, 1)});

    struct TCase {
        QString Fields;
        QVariant Values;
        TLocateOptions Options;
        int Found; // ID, 0 for none
    };
    // Numeric text is compared by value: "2.0" finds the integer 2, "2.5" is not rounded, and
    // "two" finds nothing but does not throw. Decimals may use a comma or a point. A null value
    // looks for a null field. Strings must match in whole and in case unless an option relaxes
    // that; with case ignored, "BETA" fits rows 2 and 3 and the first one wins. With two fields
    // both values must fit the same row, so 3 with "beta" fails.
    const TCase cases[] = {
        {"ID", 2, 0, 2},
        {"ID", "2", 0, 2},
        {"ID", "2.0", 0, 2},
        {"ID", 2.0, 0, 2},
        {"ID", "2.5", 0, 0},
        {"ID", "two", 0, 0},
        {"AMOUNT", "1234,5", 0, 2},
        {"AMOUNT", "1234.5", 0, 2},
        {"AMOUNT", 1234.5, 0, 2},
        {"AMOUNT", QVariant(), 0, 3},
        {"BIG", QString::number(big), 0, 2},
        {"BIG", big - 1, 0, 1},
        {"DAY", QDate(2021, 2, 1), 0, 3},
        {"DAY", "31.01.2020", 0, 1},
        {"NAME", "beta", 0, 2},
        {"NAME", "BETA", 0, 0},
        {"NAME", "BETA", loCaseInsensitive, 2},
        {"NAME", "Al", 0, 0},
        {"NAME", "Al", loPartialKey, 1},
        {"ID;NAME", QVariantList{3, "Beta"}, 0, 3},
        {"ID; NAME", QVariantList{3, "beta"}, 0, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE((c.Fields + " = " + c.Values.toString()).toStdString());
        // Each search starts from ID 1, so a failed one can be seen to have left the cursor there.
        Table.First();
        EXPECT_EQ(Table.Locate(c.Fields, c.Values, c.Options), c.Found != 0);
        if (c.Found)
            EXPECT_EQ(Id(), c.Found);
        else
            EXPECT_EQ(Id(), 1); // did not move
    }
    EXPECT_EQ(Table.Lookup("ID", 2, "NAME"), QVariant("beta"));
    // A key that is not found gives an empty QVariant and no error.
    EXPECT_EQ(Table.Lookup("ID", 5, "NAME"), QVariant());
    // Mistakes in the call throw, unlike a search without a match: first an unknown field, then
    // two field names with only one value.
    EXPECT_THROW(Table.Locate("NOPE", 1), EDatabaseError);
    EXPECT_THROW(Table.Locate("ID;NAME", 1), EDatabaseError);
}

// The data set and its fields take a value as a number by one rule: every
// number type, the one-byte ones included, finds the row whose key it holds.
TEST_F(DataSet, EveryNumberTypeIsANumberToFieldsAndToLocate)
{
    struct TCase {
        const char *Name;
        QVariant Value;
        bool Number;
    };
    // Each number here equals 2, so each has to find the same row. Text, characters and bytes do
    // not count as numbers for IsNumberVariant even when they spell one; Locate may still convert
    // text such as "2" by its own comparison.
    const TCase cases[] = {
        {"char", QVariant::fromValue(char(2)), true},
        {"qint8", QVariant::fromValue(qint8(2)), true},
        {"quint8", QVariant::fromValue(quint8(2)), true},
        {"short", QVariant::fromValue(short(2)), true},
        {"ushort", QVariant::fromValue(ushort(2)), true},
        {"int", QVariant(2), true},
        {"uint", QVariant(2u), true},
        {"long", QVariant::fromValue(2L), true},
        {"ulong", QVariant::fromValue(2UL), true},
        {"qint64", QVariant(qint64(2)), true},
        {"quint64", QVariant(quint64(2)), true},
        {"float", QVariant(2.0f), true},
        {"double", QVariant(2.0), true},
        {"bool", QVariant(true), false},
        {"text", QVariant(QStringLiteral("2")), false},
        {"character", QVariant(QChar(u'2')), false},
        {"bytes", QVariant(QByteArray("2")), false},
        {"date", QVariant(QDate(2020, 1, 2)), false},
        {"null", QVariant(), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsNumberVariant(c.Value), c.Number);
        if (!c.Number)
            continue;
        // Begins on ID 1 so that Locate has to move to reach ID 2.
        Table.First();
        EXPECT_TRUE(Table.Locate("ID", c.Value));
        EXPECT_EQ(Id(), 2);
        Table.Edit();
        // AMOUNT is null in this row, so 2.0 can only come from the value just set. The Cancel
        // below restores the null for the next type.
        Table.FieldByName(u"AMOUNT").SetValue(c.Value);
        EXPECT_EQ(Table.FieldByName(u"AMOUNT").AsFloat(), 2.0);
        Table.Cancel();
    }
}

TEST_F(DataSet, FilterHidesRowsButSavesThem)
{
    int calls = 0;
    Table.OnFilterRecord = [&calls](TdxMemData &t, bool &accept) {
        ++calls;
        // The handler is called with the row under test as the record its field reads refer to.
        // Here it refuses ID 2.
        accept = t.FieldByName(u"ID").AsInteger() != 2;
    };
    Table.SetFiltered(true);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(Ids(Table), QList<int>({1, 3}));
    EXPECT_EQ(Table.RecordCount(), 2);
    // Locate searches only the rows shown, so a hidden record counts as not found.
    EXPECT_FALSE(Table.Locate("ID", 2));

    TdxMemData copy;
    // Fields are read from the stream first and rows afterwards, each call getting its own
    // complete copy of the bytes. The copy has 3 records although 2 are shown, because saving
    // ignores the filter.
    copy.CreateFieldsFromStream(Table.SaveToBytes());
    copy.LoadFromStream(Table.SaveToBytes());
    EXPECT_EQ(copy.RecordCount(), 3);

    // A record edited so that the filter no longer lets it through goes away.
    Table.Last();
    // The last row shown is ID 3. Once posted as 2 it fails the filter, and the cursor falls back
    // to ID 1, the only row left in view.
    Table.Edit();
    Table.FieldByName(u"ID").SetAsInteger(2);
    Table.Post();
    EXPECT_EQ(Ids(Table), QList<int>({1}));
    EXPECT_EQ(Id(), 1);

    Table.SetFiltered(false);
    // The edited row was hidden and not deleted, so it returns as a second 2 in its old place.
    EXPECT_EQ(Ids(Table), QList<int>({1, 2, 2}));
}

TEST_F(DataSet, MovingTheCurrentRecordKeepsItCurrentAndReordersTheStream)
{
    struct TCase {
        int From; // record number made current
        int To;
        QList<int> Ids;
    };
    // To is the place the record has after the move, counted from 1. Moving record 1 to 3 takes ID
    // 1 out, closes the gap and puts it last: 2, 3, 1. A target outside 1 to 3 changes nothing and
    // raises no error.
    const TCase cases[] = {
        {1, 2, {2, 1, 3}}, {3, 2, {1, 3, 2}}, {1, 3, {2, 3, 1}}, {3, 1, {3, 1, 2}},
        {1, 0, {1, 2, 3}}, // before the first: stays
        {3, 4, {1, 2, 3}}, // past the last: stays
    };
    for (const TCase &c : cases) {
        TdxMemData table;
        Fill(table);
        table.SetRecNo(c.From);
        // Remembers which record was current, since its number changes with the move and only its
        // ID can show that the cursor went with it.
        const int moved = table.FieldByName(u"ID").AsInteger();
        table.MoveCurRecordTo(c.To);
        EXPECT_EQ(Ids(table), c.Ids) << c.From << " to " << c.To;
        EXPECT_EQ(table.FieldByName(u"ID").AsInteger(), moved) << c.From << " to " << c.To;
        TdxMemData copy;
        copy.CreateFieldsFromStream(table.SaveToBytes());
        copy.LoadFromStream(table.SaveToBytes());
        EXPECT_EQ(Ids(copy), c.Ids) << c.From << " to " << c.To;
    }

    // An edit in progress is posted first, and the moved record keeps it.
    Table.Last();
    Table.Edit();
    Table.FieldByName(u"NAME").SetAsString("z");
    Table.MoveCurRecordTo(1);
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_EQ(Ids(Table), QList<int>({3, 1, 2}));
    EXPECT_EQ(Table.FieldByName(u"NAME").AsString(), "z");
    EXPECT_EQ(Table.RecNo(), 1);
}

TEST_F(DataSet, BookmarksSurviveOtherRowsGoing)
{
    Table.Last();
    // A bookmark marks the record and not its position. After ID 1 is deleted below, ID 3 moves
    // from the third place to the second, and the bookmark must still lead to it.
    const TBookmark third = Table.GetBookmark();
    Table.Prior();
    const TBookmark second = Table.GetBookmark();
    Table.First();
    Table.Delete();
    EXPECT_TRUE(Table.BookmarkValid(third));
    Table.GotoBookmark(third);
    EXPECT_EQ(Id(), 3);

    Table.GotoBookmark(second);
    // The cursor passes to the following record, ID 3. The failed GotoBookmark below must leave it
    // there.
    Table.Delete();
    EXPECT_FALSE(Table.BookmarkValid(second));
    try {
        Table.GotoBookmark(second);
        FAIL();
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), "mdTest: запись не найдена");
    }
    EXPECT_EQ(Id(), 3);
    // An empty bookmark is a permitted argument and is simply not valid.
    EXPECT_FALSE(Table.BookmarkValid({}));
}

TEST_F(DataSet, DisabledControlsAreNotNotified)
{
    QSignalSpy events(&Table, &TdxMemData::DataEvent);
    // Calls nest: after two calls to DisableControls the first EnableControls only lowers the
    // count, and the signal comes with the second. Each disable therefore needs its own enable.
    Table.DisableControls();
    Table.DisableControls();
    Table.Last();
    Table.Edit();
    Table.FieldByName(u"NAME").SetAsString("x");
    Table.Post();
    Table.Delete();
    Table.EnableControls();
    EXPECT_TRUE(Table.ControlsDisabled());
    EXPECT_EQ(events.count(), 0);
    Table.EnableControls();
    // The move, the edit and the delete are merged into one general change event. The count is
    // asserted because the next line reads the first entry.
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events[0][0].value<TDataEvent>(), deDataSetChange);

    // Nothing changed: nothing to tell.
    events.clear();
    Table.DisableControls();
    Table.EnableControls();
    EXPECT_EQ(events.count(), 0);

    // Row events still fire while controls are disabled.
    int scrolls = 0;
    Table.AfterScroll = [&scrolls](TdxMemData &) { ++scrolls; };
    Table.DisableControls();
    Table.First();
    Table.EnableControls();
    EXPECT_EQ(scrolls, 1);
}

TEST_F(DataSet, CopiesFieldsAndRowsFromAnotherDataSet)
{
    Table.FieldByName(u"NAME").SetDisplayLabel("Name");
    TdxMemData copy;
    copy.CreateFieldsFromDataSet(Table);
    // Three copied fields and the copy's own RecId make four, so RecId is not copied as a second
    // one.
    EXPECT_EQ(copy.FieldCount(), 4);
    EXPECT_EQ(copy.FieldByName(u"NAME").Size(), 20);
    EXPECT_EQ(copy.FieldByName(u"NAME").DisplayLabel(), "Name");
    // The copy was never opened by the test, so loading opens it.
    copy.LoadFromDataSet(Table);
    EXPECT_EQ(Ids(copy), QList<int>({1, 2, 3}));
    EXPECT_TRUE(copy.Active());
    copy.Last();
    EXPECT_EQ(copy.FieldByName(u"AMOUNT").AsFloat(), -2.25);
    EXPECT_EQ(Table.RecNo(), 1); // the source did not move

    // Columns the source lacks stay empty unless given a value for every
    // row; a string narrower than the source's is cut to its size; rows
    // made in bulk can be edited and emptied as any other.
    TdxMemData narrow;
    narrow.CreateField("ID", ftInteger);
    narrow.CreateField("NAME", ftString, 3);
    narrow.CreateField("NEW_ID", ftFloat);
    narrow.CreateField("GONE", ftBoolean);
    narrow.CreateField("EXTRA", ftString, 10);
    // Columns are matched by name. AMOUNT has no column here and is passed over, while NEW_ID and
    // GONE, which the source lacks, take the given value in every row.
    narrow.LoadFromDataSet(Table, {{QStringLiteral("NEW_ID"), 0.0}, {QStringLiteral("GONE"), false}});
    ASSERT_EQ(narrow.RowCount(), 3);
    for (int row = 0; row < narrow.RowCount(); ++row) {
        EXPECT_EQ(narrow.RowValue(row, narrow.FieldByName(u"NEW_ID")), QVariant(0.0));
        EXPECT_EQ(narrow.RowValue(row, narrow.FieldByName(u"GONE")), QVariant(false));
        EXPECT_TRUE(narrow.RowIsNull(row, narrow.FieldByName(u"EXTRA")));
        EXPECT_LE(narrow.RowText(row, narrow.FieldByName(u"NAME")).size(), 3);
        EXPECT_EQ(narrow.RowText(row, narrow.FieldByName(u"NAME")),
                  Table.RowText(row, Table.FieldByName(u"NAME")).left(3));
    }
    narrow.First();
    narrow.Edit();
    narrow.FieldByName(u"EXTRA").SetAsString(QStringLiteral("edited"));
    narrow.Post();
    EXPECT_EQ(narrow.RowText(0, narrow.FieldByName(u"EXTRA")), "edited");
    narrow.EmptyTable();
    EXPECT_EQ(narrow.RowCount(), 0);
}

TEST(KeyIndex, FindsTheFirstRowOfAKeyAsRowsChange)
{
    TdxMemData rows;
    rows.CreateField("ID", ftFloat);
    rows.CreateField("CODE", ftString, 10);
    rows.Open();
    // Key 7 occurs twice, at rows 0 and 4, and row 2 has a null key. The cases below depend on
    // both.
    for (const auto &[id, code] : std::vector<std::pair<QVariant, QString>>{
             {7, "a"}, {8.5, "b"}, {QVariant(), "c"}, {9, "d"}, {7, "e"}})
        rows.AppendRecord({id, code});
    const TField &id = rows.FieldByName(u"ID");
    const TField &code = rows.FieldByName(u"CODE");
    // Returns the row number counted from 0, or -1 when there is none.
    auto find = [&](const QVariant &key) { return rows.FindRowByKey(id, key); };

    struct TCase {
        QVariant Key;
        int Row;
    };
    // Whole, fractional and text forms of 7 all lead to row 0, the first of the two. A null key
    // finds nothing even though row 2 has a null ID, which differs from Locate, where null finds a
    // null field.
    const TCase cases[] = {
        {7, 0}, {7.0, 0}, {"7", 0},         {qint64(7), 0}, {8.5, 1},           {"8,5", 1},
        {9, 3}, {10, -1}, {QVariant(), -1}, {"", -1},       {QString("x"), -1},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(find(c.Key), c.Row) << c.Key.toString().toStdString();
    EXPECT_EQ(rows.FindRowByKey(code, "c"), 2);

    // The index follows appends, edits of the key, deletes and filters.
    rows.AppendRecord({11, "f"});
    EXPECT_EQ(find(11), 5);
    // Record number 4 is row 3, the one with key 9. After the post the old key must be gone from
    // the index and the new one must lead to the same row.
    rows.SetRecNo(4); // 9 becomes 12
    rows.Edit();
    rows.FieldByName(u"ID").SetAsFloat(12);
    rows.Post();
    EXPECT_EQ(find(9), -1);
    EXPECT_EQ(find(12), 3);
    rows.First();
    rows.Delete(); // the first 7 goes: the other one is found
    // Four steps on: with row 0 gone the IDs are 8.5, null, 12, 7, 11. The second 7 has moved from
    // row 4 to row 3, and 12 from 3 to 2, so stored row numbers cannot outlive a delete.
    EXPECT_EQ(find(7), 3);
    EXPECT_EQ(find(12), 2);
    rows.OnFilterRecord = [](TdxMemData &data, bool &accept) {
        accept = data.FieldByName(u"CODE").AsString() != "e";
    };
    rows.SetFiltered(true);
    // With "e" hidden the rows shown are 8.5, null, 12, 11. The remaining 7 cannot be found, and
    // 11 moves up to row 3.
    EXPECT_EQ(find(7), -1);
    EXPECT_EQ(find(11), 3);
    // The current record never moves.
    rows.Last();
    // Called only for its possible effect on the cursor: 8.5 is in the first row while the cursor
    // is on the last.
    find(8.5);
    EXPECT_EQ(rows.RecNo(), rows.RecordCount());
}

TEST(ComputedFields, CalculatedAndLookupValuesAreWorkedOutNotStored)
{
    // Declared ahead of clients, whose REGION field is given its address, so it is destroyed after
    // them.
    TdxMemData regions;
    regions.CreateField("REGION_ID", ftInteger);
    regions.CreateField("REGION", ftString, 30);
    regions.Open();
    regions.AppendRecord({1, "Алматы"});
    regions.AppendRecord({2, "Астана"});

    TdxMemData clients;
    clients.CreateField("NAME", ftString, 20);
    clients.CreateField("AMOUNT", ftFloat);
    clients.CreateField("REGION_ID", ftInteger);
    // These references are used long after more fields have been created, so a field must keep its
    // address as others are added.
    TField &twice = clients.CreateField("TWICE", ftFloat, 0, fkCalculated);
    TField &label = clients.CreateField("LABEL", ftString, 40, fkCalculated);
    TField &region = clients.CreateField("REGION", ftString, 30, fkLookup);
    // The order is the key field in this data set, the data set to search, the key field there,
    // and the field whose value is shown.
    region.SetLookupDefinition("REGION_ID", &regions, "REGION_ID", "REGION");
    int calculations = 0;
    clients.OnCalcFields = [&](TdxMemData &data) {
        ++calculations;
        // With a null AMOUNT the handler leaves TWICE unset, and it then reads as null, not as
        // zero or as the value of another row.
        const TField &amount = data.FieldByName(u"AMOUNT");
        if (!amount.IsNull())
            data.FieldByName(u"TWICE").SetAsFloat(amount.AsFloat() * 2);
        // Lookup values are in place when the calculation runs.
        data.FieldByName(u"LABEL").SetAsString(data.FieldByName(u"NAME").AsString() + " / "
                                               + data.FieldByName(u"REGION").AsString());
    };
    clients.Open();
    // Values are given only for the three stored fields. The second client has region 3, which is
    // not in the list, so its REGION is null and its label ends after the slash.
    clients.AppendRecord({"Иванов", 10.5, 2});
    clients.AppendRecord({"Петров", QVariant(), 3});

    struct TCase {
        int Row;
        const TField &Field;
        QVariant Value;
    };
    const TCase cases[] = {
        {0, twice, 21.0},       {0, label, "Иванов / Астана"}, {0, region, "Астана"},
        {1, twice, QVariant()}, {1, label, "Петров / "},       {1, region, QVariant()},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(clients.RowValue(c.Row, c.Field), c.Value)
            << c.Row << ' ' << c.Field.FieldName().toStdString();
    EXPECT_TRUE(twice.IsComputed());
    // One calculation serves every computed field of a row until it changes.
    calculations = 0;
    clients.RowValue(0, twice);
    clients.RowValue(0, label);
    EXPECT_EQ(calculations, 1);

    // The values follow edits of the row and of the lookup's list.
    clients.First();
    clients.Edit();
    clients.FieldByName(u"AMOUNT").SetAsFloat(1);
    // The value is worked out from the record being edited, before Post: AMOUNT 1 gives 2.0.
    EXPECT_EQ(twice.Value(), 2.0);
    clients.Post();
    // The last region is number 2, the one the first client refers to. Clients are not touched, so
    // the new name can be seen only if the lookup notices changes in the other data set.
    regions.Last();
    regions.Edit();
    regions.FieldByName(u"REGION").SetAsString("Нур-Султан");
    regions.Post();
    EXPECT_EQ(clients.RowValue(0, region), "Нур-Султан");

    // Computed fields are set only by the calculation, and travel nowhere.
    clients.Edit();
    // Refused although the data set is in edit mode, so the reason is the kind of field and not
    // the state.
    EXPECT_THROW(twice.SetAsFloat(5), EDatabaseError);
    clients.Cancel();
    TdxMemData copy;
    copy.CreateFieldsFromStream(clients.SaveToBytes());
    EXPECT_FALSE(copy.FindField(u"TWICE"));
    EXPECT_FALSE(copy.FindField(u"REGION"));
    // The key behind the lookup is an ordinary stored field, so it is saved even though the REGION
    // text is not.
    EXPECT_TRUE(copy.FindField(u"REGION_ID"));
}

TEST(MasterDetail, TheDetailShowsTheRowsOfTheMastersCurrentRecord)
{
    TdxMemData contracts;
    contracts.CreateField("CONTRACT_ID", ftInteger);
    contracts.Open();
    for (int id : {10, 20, 30})
        contracts.AppendRecord({id});
    contracts.First();
    TDataSource master;
    master.SetDataSet(&contracts);

    TdxMemData risks;
    risks.CreateField("RISK", ftString, 10);
    // The key is a float here and an integer in the master, so the link has to compare the two as
    // numbers.
    risks.CreateField("CONTRACT_ID", ftFloat);
    risks.Open();
    for (const auto &[risk, contract] :
         std::vector<std::pair<QString, int>>{{"fire", 10}, {"flood", 20}, {"theft", 10}, {"storm", 20}})
        risks.AppendRecord({risk, contract});
    risks.SetMasterSource(&master);
    risks.SetMasterFields("CONTRACT_ID");
    risks.SetDetailFields("CONTRACT_ID");

    auto shown = [&] {
        QStringList names;
        for (int row = 0; row < risks.RecordCount(); ++row)
            names << risks.RowText(row, risks.FieldByName(u"RISK"));
        return names.join(' ');
    };
    struct TStep {
        const char *Action;
        std::function<void()> Do;
        QString Shown;
    };
    // Steps build on each other: each begins with the state the one before left behind, so their
    // order matters. The new risk is given no contract and takes 20 from the master. Changing
    // contract 30 to 10 makes the detail show the rows of 10 without a scroll in the master.
    const TStep steps[] = {
        {"first contract", [] {}, "fire theft"},
        {"scroll to the second", [&] { contracts.Next(); }, "flood storm"},
        {"a new risk takes the master's key", [&] { risks.AppendRecord({"hail"}); }, "flood storm hail"},
        {"a contract without risks", [&] { contracts.Next(); }, ""},
        {"the master's key changes",
         [&] {
             contracts.Edit();
             contracts.FieldByName(u"CONTRACT_ID").SetAsInteger(10);
             contracts.Post();
         },
         "fire theft"},
        {"an emptied master shows nothing", [&] { contracts.EmptyTable(); }, ""},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.Action);
        step.Do();
        EXPECT_EQ(shown(), step.Shown);
    }
    // Every row is kept, whatever the master shows.
    risks.SetMasterSource(nullptr);
    // Four risks from the start and the appended "hail". With the master source removed the
    // restriction is gone, and the key that "hail" took is seen to be stored.
    EXPECT_EQ(risks.RecordCount(), 5);
    EXPECT_EQ(risks.Lookup("RISK", "hail", "CONTRACT_ID"), 20.0);
}

namespace {

// The text export writes what a reader of the file needs: stored columns
// only, the rows the filter lets through, tab-separated.
TEST(DataSetTextExport, StoredColumnsOfTheShownRowsSeparatedByTheDelimiter)
{
    TdxMemData rows;
    rows.CreateField("ID", ftFloat);
    rows.CreateField("NAME", ftWideString, 40);
    rows.CreateField("PHOTO", ftBlob);
    rows.CreateField("NOTE", ftMemo);
    rows.CreateField("TWICE", ftFloat, 0, fkCalculated);
    rows.Open();
    rows.AppendRecord({1, QString::fromUtf8("Иванов"), QByteArray("\x01\x02"), "memo"});
    rows.AppendRecord({2.5, QVariant(), QVariant(), QVariant()});
    rows.AppendRecord({3, "hidden", QVariant(), QVariant()});
    // The blob, memo and calculated columns are absent from the heading and from the rows alike. A
    // null NAME still leaves its delimiter, as in "2.5\t", so the columns stay aligned.
    EXPECT_EQ(rows.ExportToTextLines(),
              (QStringList{"ID\tNAME", QString::fromUtf8("1\tИванов"), "2.5\t", "3\thidden"}));
    rows.OnFilterRecord = [](TdxMemData &data, bool &accept) {
        accept = data.FieldByName(u"ID").AsFloat() < 3;
    };
    rows.SetFiltered(true);
    EXPECT_EQ(rows.ExportToTextLines(u';'), (QStringList{"ID;NAME", QString::fromUtf8("1;Иванов"), "2.5;"}));

    TdxMemData empty;
    empty.CreateField("ID", ftFloat);
    empty.Open();
    // The heading line is written even when there are no rows.
    EXPECT_EQ(empty.ExportToTextLines(), QStringList{"ID"});
}

} // namespace

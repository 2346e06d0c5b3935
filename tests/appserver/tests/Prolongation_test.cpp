// The prolongation of contracts as the test server runs it over Ice: each
// contract that ends in the period asked is renewed by the calendar (a year
// from a year after its start, whatever 29.02 does), with a number of its
// own, signed on the server's day and with the note typed in the run's
// parameters; the renewed contract and the versions kept of it stay as they
// were, read back by a search in history.
#include "CompressUtils.h"
#include "IceModules.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ServerTestKit.h"
#include "TimeZones.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace vorn::test {
namespace {

constexpr double ContractsTable = 30;

// A contract's term, as the fixture writes it and a renewal should make it.
struct TTerm {
    const char *Starts, *Ends;
    const char *RenewedStarts, *RenewedEnds;
};

// Terms over the calendar's leap years: a year that holds 29.02, one that
// ends on it, one that ends the day before, one that starts on it, and the
// demo world's own kind (a year and a day).
const TTerm Terms[] = {
    {"01.01.2027", "31.12.2027", "01.01.2028", "31.12.2028"},
    {"01.03.2027", "29.02.2028", "01.03.2028", "28.02.2029"},
    {"01.03.2027", "28.02.2028", "01.03.2028", "28.02.2029"},
    {"01.01.2028", "31.12.2028", "01.01.2029", "31.12.2029"},
    {"29.02.2028", "28.02.2029", "28.02.2029", "27.02.2030"},
    {"05.03.2027", "05.03.2028", "05.03.2028", "04.03.2029"},
};

class ProlongationTest : public TFixtureServerTest {
protected:
    void Prepare() override
    {
        QString contracts = QStringLiteral(
            "CONTRACT_ID:float\tNUMBER:string(20)\tSIGNED_AT:date\tSTARTS_AT:date\tENDS_AT:date\t"
            "BRANCH_ID:float\tPREVIOUS_CONTRACT_ID:float\tPREMIUM:float\tNOTES:widememo\n");
        int key = 0;
        for (const TTerm &term : Terms) {
            ++key;
            // The leap day's contract is of a branch of its own, renewed by a
            // run of its own.
            contracts += QStringLiteral("%1\tАЛ-%2\t15.12.2026\t%3\t%4\t%5\t\t1000\tПервый договор Қ\n")
                             .arg(key)
                             .arg(key, 6, 10, QChar(u'0'))
                             .arg(QLatin1String(term.Starts), QLatin1String(term.Ends))
                             .arg(key == 5 ? 3 : 1);
        }
        // One of the other branch, which the run's branch leaves out.
        contracts += QStringLiteral("%1\tАС-%2\t15.12.2026\t01.01.2027\t31.12.2027\t2\t\t1000\t\n")
                         .arg(key + 1)
                         .arg(key + 1, 6, 10, QChar(u'0'));
        Write("tables/CONTRACTS.tsv", contracts);
        // The versions kept of contract 1: its number and premium, no note.
        Write("tables/CONTRACTS_HISTORY.tsv",
              QStringLiteral(
                  "H__ID:float\tH__DATE:datetime\tCONTRACT_ID:float\tNUMBER:string(20)\tPREMIUM:float\n"
                  "2026121500000011\t15.12.2026 10:00:00\t1\tАЛ-000001\t900\n"
                  "2026121500000012\t15.12.2026 16:30:00\t1\tАЛ-000001\t1000\n"));
        QFile replies(FFixtures.filePath("triggers/replies.tsv"));
        ASSERT_TRUE(replies.open(QIODevice::Append));
        replies.write(QStringLiteral("30\t10\t\tShowMessage\tprolong\t"
                                     "STARTS_AT ENDS_AT PREVIOUS_CONTRACT_ID NUMBER SIGNED_AT NOTES\n")
                          .toUtf8());
        replies.close();

        // The server in UTC on 31.12.2026, whatever the machine's clock says.
        FZone.emplace("UTC");
        qputenv("VORN_SERVER_CLOCK", "2026-12-31T19:30:00Z");
    }
    void Connected() override
    {
        // The server has taken its clock; no later one does.
        qunsetenv("VORN_SERVER_CLOCK");
        FForms = ProxyOf<DynoformsIce::IDynoformsIcePrx>("IceDynoforms");
    }
    void TearDown() override
    {
        TFixtureServerTest::TearDown();
        FZone.reset();
    }

    void Write(const char *file, const QString &text)
    {
        QFile out(FFixtures.filePath(QLatin1String(file)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    }

    QByteArray Call(const char *operation, const QByteArray &packet)
    {
        const auto request = std::make_shared<DynoformsIce::TRemoteMessageIce>(
            false, false, 0, FSession, Ice::ByteSeq(packet.begin(), packet.end()));
        const std::string name = operation;
        const auto reply = name == "GetTableData"      ? FForms->GetTableData(request)
                           : name == "SetTableRecords" ? FForms->SetTableRecords(request)
                                                       : FForms->ExecInputCheckingTriggers(request);
        // This server holds no session key: a reply goes compressed only.
        const QByteArray body(reinterpret_cast<const char *>(reply->Body.data()), qsizetype(reply->Body.size()));
        return reply->IsCompressed ? DecompressAnsiString(body) : body;
    }

    // The run of the prolongation's button with the dialog's values; what
    // the server says.
    QString Prolong(QDate from, QDate till, double branch, const QString &note)
    {
        QByteArray reply = Call("ExecInputCheckingTriggers", PacketOf([&](TPacker &out) {
                                    out.AddDouble("Call_On_Table_ID", ContractsTable);
                                    out.AddDouble("CALL_SYSTEM_TRIGGER_TYPE_ID9010", 10);
                                    out.AddInteger("DIALOG_RES", 0);
                                    out.AddString("Parameter1.Name", "ENDS_FROM");
                                    out.AddDateTime("Parameter1.Value", QDateToDateTime(from));
                                    out.AddString("Parameter2.Name", "ENDS_TILL");
                                    out.AddDateTime("Parameter2.Value", QDateToDateTime(till));
                                    out.AddString("Parameter3.Name", "BRANCH_ID");
                                    out.AddDouble("Parameter3.Value", branch);
                                    out.AddString("Parameter4.Name", "NOTE");
                                    out.AddString("Parameter4.Value", note);
                                }));
        return TPacker(&reply).GetString("ShowMessage");
    }

    std::unique_ptr<TdxMemData> Contracts(bool history = false)
    {
        QByteArray reply = Call("GetTableData", PacketOf([&](TPacker &out) {
                                    out.AddDouble("Search_In_Table_ID", ContractsTable);
                                    if (history)
                                        out.AddInteger("Search_In_History_Bool", 1);
                                }));
        auto rows = std::make_unique<TdxMemData>();
        TPacker packer(&reply);
        PacketToMemoryData(packer, *rows, 0);
        return rows;
    }

    static QString Cell(const TdxMemData &rows, int row, const char16_t *field)
    {
        const TField *column = rows.FindField(field);
        if (!column)
            return QStringLiteral("(no column)");
        return rows.RowIsNull(row, *column) ? QString() : rows.RowText(row, *column);
    }
    static int RowOf(const TdxMemData &rows, const char16_t *field, const QString &value)
    {
        for (int row = 0; row < rows.RowCount(); ++row)
            if (Cell(rows, row, field) == value)
                return row;
        return -1;
    }

    std::optional<TLocalTimeZone> FZone;
    std::shared_ptr<DynoformsIce::IDynoformsIcePrx> FForms;
};

TEST_F(ProlongationTest, RenewsByTheCalendarWithItsOwnNumberTheServersDayAndTheNoteAsked)
{
    const QString note = QStringLiteral("Продлён по письму № 5 — Әлия Құрманова");
    EXPECT_EQ(Prolong(QDate(2027, 12, 1), QDate(2028, 12, 31), 1, note),
              QStringLiteral("Продлено договоров: 5."));
    EXPECT_EQ(Prolong(QDate(2029, 2, 1), QDate(2029, 2, 28), 3, QString()),
              QStringLiteral("Продлено договоров: 1."));

    const auto rows = Contracts();
    const int count = int(std::size(Terms));
    ASSERT_EQ(rows->RowCount(), 2 * count + 1);
    QStringList numbers;
    for (int key = 1; key <= count; ++key) {
        SCOPED_TRACE(key);
        const TTerm &term = Terms[key - 1];
        const int old = RowOf(*rows, u"CONTRACT_ID", QString::number(key));
        const int renewal = RowOf(*rows, u"PREVIOUS_CONTRACT_ID", QString::number(key));
        ASSERT_GE(old, 0);
        ASSERT_GE(renewal, 0);
        EXPECT_EQ(Cell(*rows, renewal, u"STARTS_AT"), QLatin1String(term.RenewedStarts));
        EXPECT_EQ(Cell(*rows, renewal, u"ENDS_AT"), QLatin1String(term.RenewedEnds));
        EXPECT_EQ(Cell(*rows, renewal, u"SIGNED_AT"), "31.12.2026") << "the server's day";
        const QString number = Cell(*rows, renewal, u"NUMBER");
        EXPECT_EQ(number, QStringLiteral("АЛ-%1").arg(Cell(*rows, renewal, u"CONTRACT_ID"), 6, u'0'));
        numbers << number;
        // The contract on the leap day was renewed by the second run, with no note.
        EXPECT_EQ(Cell(*rows, renewal, u"NOTES"), key == 5 ? QString() : note);
        // The renewed contract as it was.
        EXPECT_EQ(Cell(*rows, old, u"NUMBER"), QStringLiteral("АЛ-%1").arg(key, 6, 10, QChar(u'0')));
        EXPECT_EQ(Cell(*rows, old, u"SIGNED_AT"), "15.12.2026");
        EXPECT_EQ(Cell(*rows, old, u"NOTES"), QStringLiteral("Первый договор Қ"));
        EXPECT_EQ(Cell(*rows, old, u"STARTS_AT"), QLatin1String(term.Starts));
        EXPECT_EQ(Cell(*rows, old, u"ENDS_AT"), QLatin1String(term.Ends));
    }
    numbers.removeDuplicates();
    EXPECT_EQ(numbers.size(), count) << "each renewal has a number of its own";
    EXPECT_LT(RowOf(*rows, u"PREVIOUS_CONTRACT_ID", QString::number(count + 1)), 0) << "the other branch's";
    // Asked again, the renewed contracts are not renewed twice.
    EXPECT_TRUE(
        Prolong(QDate(2027, 12, 1), QDate(2028, 11, 30), 1, note).startsWith(QStringLiteral("Договоров")));
}

// A later note on a contract is not shown on the versions kept before it:
// a version shows what it kept, and nothing of the record as it is now.
TEST_F(ProlongationTest, ASearchInHistoryReadsEachVersionAsItWasKept)
{
    ASSERT_EQ(Prolong(QDate(2027, 12, 1), QDate(2027, 12, 31), 1, QStringLiteral("Продлён")),
              QStringLiteral("Продлено договоров: 1."));
    Call("SetTableRecords", PacketOf([&](TPacker &out) {
             out.AddDouble("Set_In_Table_ID", ContractsTable);
             out.AddDouble("CONTRACT_ID", 1);
             out.AddString("NOTES", QStringLiteral("Клиент продлил договор"));
         }));
    const auto present = Contracts();
    EXPECT_EQ(Cell(*present, RowOf(*present, u"CONTRACT_ID", "1"), u"NOTES"),
              QStringLiteral("Клиент продлил договор"));

    const auto versions = Contracts(true);
    ASSERT_EQ(versions->RowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Cell(*versions, row, u"CONTRACT_ID"), "1");
        EXPECT_EQ(Cell(*versions, row, u"NUMBER"), QStringLiteral("АЛ-000001"));
        EXPECT_EQ(Cell(*versions, row, u"PREMIUM"), row == 0 ? "900" : "1000");
        EXPECT_EQ(Cell(*versions, row, u"NOTES"), QString()) << "kept without a note";
        EXPECT_EQ(Cell(*versions, row, u"PREVIOUS_CONTRACT_ID"), QString());
    }
}

} // namespace
} // namespace vorn::test

// The test server keeps references whole, as a database with foreign keys
// does: a save whose record or sub-table row points at a row another person
// deleted meanwhile is refused in words naming what the person sees, and
// nothing of it is kept; a record asked for by a key that has no row is
// answered with the table's columns and no row, as a real server answers.
#include "AppServer.h"
#include "FixtureFolder.h"
#include "Fixtures.h"
#include "IceModules.h"
#include "MemData.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "ServerTestKit.h"
#include "TestAppServer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace vorn::test {
namespace {

constexpr double ClientsTable = 10;
constexpr double ContractsTable = 30;
constexpr double RisksTable = 40;
constexpr double CoversTable = 42;
constexpr double RegionsBook = 5;

// A table as a save's sub-table "Table" + n: its columns and rows.
void AddRows(TPacker &save, int n, double tableId, const QStringList &columns,
             const std::vector<QVariantList> &rows)
{
    TdxMemData table;
    for (const QString &column : columns)
        table.CreateField(column, column == u"COVER_NAME" || column == u"RISK_NAME" ? ftWideString : ftFloat,
                          column == u"COVER_NAME" || column == u"RISK_NAME" ? 100 : 0);
    table.Open();
    for (const QVariantList &row : rows)
        table.AppendRecord(row);
    save.AddDouble(QStringLiteral("Table%1.TableID").arg(n), tableId);
    MemoryDataToPacket(table, nullptr, &save, QString(), true, n);
}

class AppServerReferencesTest : public TFixtureServerTest {
public:
    void Connected() override
    {
        FForms = ProxyOf<DynoformsIce::IDynoformsIcePrx>("IceDynoforms");
        FBooks = ProxyOf<DirectoriesIce::IDirectoriesIcePrx>("IceDirectories");
    }

    // What a call came back with: the reply's body, or the words of the
    // server's refusal.
    struct TAnswer {
        QByteArray Body;
        QString Refusal;
    };
    template <class Error, class Call> static TAnswer Ask(const Call &call)
    {
        try {
            const auto reply = call();
            return {
                QByteArray(reinterpret_cast<const char *>(reply->Body.data()), qsizetype(reply->Body.size())),
                {}};
        } catch (const Error &error) {
            return {{}, QString::fromStdString(error.Message)};
        }
    }
    std::shared_ptr<DynoformsIce::TRemoteMessageIce> FormsMessage(const QByteArray &packet) const
    {
        return std::make_shared<DynoformsIce::TRemoteMessageIce>(false, false, 0, FSession,
                                                                 Ice::ByteSeq(packet.begin(), packet.end()));
    }
    TAnswer Save(const std::function<void(TPacker &)> &fill)
    {
        return Ask<DynoformsIce::BaseException>(
            [&] { return FForms->SetTableRecords(FormsMessage(PacketOf(fill))); });
    }
    void Delete(double tableId, const char *keyField, double key)
    {
        const TAnswer answer = Ask<DynoformsIce::BaseException>([&] {
            return FForms->DelTableRecord(FormsMessage(PacketOf([&](TPacker &out) {
                out.AddDouble("Del_In_Table_Id", tableId);
                out.AddDouble(QLatin1String(keyField), key);
            })));
        });
        ASSERT_TRUE(answer.Refusal.isEmpty()) << answer.Refusal.toStdString();
    }
    // Another person deletes an item of a reference book in its list.
    void DeleteBookItem(double directoryId, const char *keyField, double key)
    {
        const QByteArray packet = PacketOf([&](TPacker &out) {
            out.AddDouble(QLatin1String(keyField), key);
            out.AddDouble("Directory_ID", directoryId);
        });
        const TAnswer answer = Ask<DirectoriesIce::BaseException>([&] {
            return FBooks->DelDirectoryItem(std::make_shared<DirectoriesIce::TRemoteMessageIce>(
                false, false, 0, FSession, Ice::ByteSeq(packet.begin(), packet.end())));
        });
        ASSERT_TRUE(answer.Refusal.isEmpty()) << answer.Refusal.toStdString();
    }
    // The rows of the table a search answers (every row, or those of a key).
    TAnswer Search(double tableId, const QString &keyField = {}, double key = 0)
    {
        return Ask<DynoformsIce::BaseException>([&] {
            return FForms->GetTableData(FormsMessage(PacketOf([&](TPacker &out) {
                out.AddDouble("Search_In_Table_ID", tableId);
                if (keyField.isEmpty())
                    return;
                out.AddInteger(keyField + "_Search_Type", 0);
                out.AddInteger(keyField + "_Search_Data_Type", 6);
                out.AddDouble(keyField + "_Search_Value", key);
            })));
        });
    }
    // A column's texts of every row the table holds, "," between.
    QString Column(double tableId, const char16_t *column)
    {
        TAnswer answer = Search(tableId);
        EXPECT_TRUE(answer.Refusal.isEmpty()) << answer.Refusal.toStdString();
        TdxMemData rows;
        TPacker packer(&answer.Body);
        PacketToMemoryData(packer, rows, 0);
        QStringList texts;
        const TField *field = rows.FindField(column);
        for (int row = 0; field && row < rows.RowCount(); ++row)
            texts << rows.RowText(row, *field);
        return texts.join(u',');
    }

    std::shared_ptr<DynoformsIce::IDynoformsIcePrx> FForms;
    std::shared_ptr<DirectoriesIce::IDirectoriesIcePrx> FBooks;
};

// What another person deleted, and what this save sends then: a contract
// saved with a note and a cover (or a changed risk), a client with a
// region. Where the save points at what is gone it is refused in words,
// and neither the note nor the cover is kept; where it points at a row
// that is there, or at a row of the same save, it goes through.
struct TReferenceCase {
    const char *Name;
    std::function<void(AppServerReferencesTest &)> Meanwhile;
    std::function<void(TPacker &)> Save;
    const char *Refusal; // empty: saved
};

void ContractWithCover(TPacker &out, double risk)
{
    out.AddDouble("Set_In_Table_Id", ContractsTable);
    out.AddDouble("CONTRACT_ID", 1);
    out.AddString("NOTES", QStringLiteral("Покрытие добавлено"));
    AddRows(out, 0, CoversTable, {"RISK_COVER_ID", "CONTRACT_ID", "CONTRACT_RISK_ID", "COVER_NAME"},
            {{-5, 1, risk, QStringLiteral("Ущерб отделке")}});
}

TEST_F(AppServerReferencesTest, ASaveThatPointsAtARowDeletedMeanwhileIsRefusedInWords)
{
    const auto deleteRisk = [](AppServerReferencesTest &test) {
        test.Delete(RisksTable, "CONTRACT_RISK_ID", 12);
    };
    const TReferenceCase cases[] = {
        {"a cover under a deleted risk", deleteRisk, [](TPacker &out) { ContractWithCover(out, 12); },
         "Изменения не сохранены: поле «Риск» таблицы «Покрытия рисков» указывает на запись таблицы «Риски "
         "договора» (№ 12), которой больше нет: её удалили."},
        {"a changed risk deleted meanwhile", deleteRisk,
         [](TPacker &out) {
             out.AddDouble("Set_In_Table_Id", ContractsTable);
             out.AddDouble("CONTRACT_ID", 1);
             out.AddString("NOTES", QStringLiteral("Покрытие добавлено"));
             AddRows(out, 0, RisksTable, {"CONTRACT_RISK_ID", "CONTRACT_ID", "RISK_NAME"},
                     {{12, 1, QStringLiteral("Наводнение")}});
         },
         "Строка № 12 таблицы «Риски договора» не найдена: её удалили, пока запись была открыта. "
         "Изменения не сохранены."},
        {"a client with a deleted region",
         [](AppServerReferencesTest &test) { test.DeleteBookItem(RegionsBook, "REGION_ID", 3); },
         [](TPacker &out) {
             out.AddDouble("Set_In_Table_Id", ClientsTable);
             out.AddDouble("CLIENT_ID", 2);
             out.AddDouble("REGION_ID", 3);
         },
         "Изменения не сохранены: поле «Регион» таблицы «Клиенты» указывает на запись таблицы «Регионы» "
         "(№ 3), которой больше нет: её удалили."},
        {"a cover under a risk that is there", deleteRisk, [](TPacker &out) { ContractWithCover(out, 11); },
         ""},
        {"a cover under a new risk of the same save", deleteRisk,
         [](TPacker &out) {
             ContractWithCover(out, -7);
             AddRows(out, 1, RisksTable, {"CONTRACT_RISK_ID", "CONTRACT_ID", "RISK_NAME"},
                     {{-7, 1, QStringLiteral("Порча отделки")}});
         },
         ""},
    };
    for (const TReferenceCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Start();
        c.Meanwhile(*this);
        const TAnswer answer = Save(c.Save);
        EXPECT_EQ(answer.Refusal.toStdString(), c.Refusal);
        const bool saved = *c.Refusal == 0;
        EXPECT_EQ(Column(CoversTable, u"COVER_NAME").contains(QStringLiteral("Ущерб отделке")),
                  saved && QString::fromUtf8(c.Name).contains(QLatin1String("cover")));
        EXPECT_EQ(Column(ContractsTable, u"NOTES").contains(QStringLiteral("Покрытие добавлено")),
                  saved && QString::fromUtf8(c.Name).contains(QLatin1String("cover")));
        EXPECT_FALSE(Column(RisksTable, u"RISK_NAME").contains(QStringLiteral("Наводнение")))
            << "the deleted risk came back";
        EXPECT_EQ(Column(ClientsTable, u"REGION_ID").toStdString(), "1,2,1,")
            << "the client keeps its region";
    }
}

// A cover saved under a new risk of its save points at the key the risk
// was given, and a risk's covers are the covers of risks that are there.
TEST_F(AppServerReferencesTest, ACoverOfANewRiskPointsAtTheRisksKey)
{
    ASSERT_TRUE(Save([](TPacker &out) {
                    ContractWithCover(out, -7);
                    AddRows(out, 1, RisksTable, {"CONTRACT_RISK_ID", "CONTRACT_ID", "RISK_NAME"},
                            {{-7, 1, QStringLiteral("Порча отделки")}});
                }).Refusal.isEmpty());
    const QStringList risks = Column(RisksTable, u"CONTRACT_RISK_ID").split(u',');
    const QStringList covered = Column(CoversTable, u"CONTRACT_RISK_ID").split(u',');
    for (const QString &risk : covered)
        EXPECT_TRUE(risks.contains(risk)) << risk.toStdString();
}

// A record asked for by a key without a row is answered as a real server
// answers it: the table's columns and no row, never a refusal, so that the
// program tells a deleted record from one it may not see.
TEST_F(AppServerReferencesTest, AKeyWithoutARowIsAnsweredWithTheColumnsAndNoRow)
{
    Delete(ClientsTable, "CLIENT_ID", 2);
    for (const double key : {2.0, 99.0}) {
        SCOPED_TRACE(key);
        TAnswer answer = Search(ClientsTable, QStringLiteral("CLIENT_ID"), key);
        ASSERT_TRUE(answer.Refusal.isEmpty()) << answer.Refusal.toStdString();
        TdxMemData rows;
        TPacker packer(&answer.Body);
        PacketToMemoryData(packer, rows, 0);
        EXPECT_NE(rows.FindField(u"client_id"), nullptr);
        EXPECT_NE(rows.FindField(u"NAME"), nullptr);
        EXPECT_EQ(rows.RowCount(), 0);
    }
}

} // namespace
} // namespace vorn::test

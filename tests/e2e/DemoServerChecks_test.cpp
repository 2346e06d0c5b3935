// What the demo office's server keeps as a real one does, seen in the
// program: the operator's right to view the insurance events carries the
// condition that leaves the refused ones out, of her list and of a record
// named by key; the premium check refuses a negative premium, and so does
// the contract's save, while the form keeps what she typed.
#include "DemoProgram.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

class DemoServerChecks : public DemoWorldTest {};

TEST_F(DemoServerChecks, TheRefusedEventsAreLeftOutOfWhatTheOperatorSees)
{
    const QJsonArray claims{Text("Страховые случаи"), On("frmCLAIMS", {{"picture", "claims"}})};
    Walk("operator", "operator-1", claims, "claims");
    const QString hers = Texts("claims");
    EXPECT_GT(Rows(Lines("claims")), 5) << hers.toStdString();
    EXPECT_FALSE(hers.contains(Text("Отказано"))) << hers.toStdString();
    EXPECT_FALSE(hers.contains(Text("У-000001"))) << "the first event, a refused one";
    Keep("claims");

    // A refused event named by its key opens nothing and says why.
    FArguments = QStringList{"/TABLEID:120", "/ID:1"};
    Walk("operator", "operator-1",
         QJsonArray{Step({{"answer", "OK"}, {"picture", "refused-claim"}}),
                    Step({{"geometry", "after-refusal"}})},
         "after-refusal");
    EXPECT_TRUE(Texts("refused-claim").contains(Text("Нет прав на выполнение данного действия")))
        << Texts("refused-claim").toStdString();
    EXPECT_FALSE(QFile::exists(Picture("frmCLAIMS1"))) << "the refused event opened";
    KeepBox("refused-claim");
}

TEST_F(DemoServerChecks, ANegativePremiumIsRefusedByTheCheckAndBySave)
{
    const char *contract = "frmCONTRACTS1";
    Walk("operator", "operator-1",
         ContractsOf("Ахметов Арман Серикович",
                     {OpenContract(1), On(contract, {{"set", "curPREMIUM"}, {"text", "-500"}}),
                      On(contract, {{"leave", "curPREMIUM"}}),
                      Step({{"answer", "OK"}, {"picture", "premium-refused"}}),
                      On(contract, {{"click", "btnSave"}}),
                      Step({{"answer", "OK"}, {"picture", "save-refused"}}),
                      On(contract, {{"picture", "premium-kept"}})}),
         "premium-kept");

    EXPECT_TRUE(Texts("premium-refused").contains(Text("Премия не может быть отрицательной")))
        << Texts("premium-refused").toStdString();
    EXPECT_FALSE(Texts("premium-refused").contains(Text("соответствует тарифу")));
    EXPECT_TRUE(Texts("save-refused").contains(Text("Премия не может быть отрицательной")))
        << Texts("save-refused").toStdString();
    EXPECT_TRUE(Texts("premium-kept").contains(QStringLiteral("curPREMIUM\t-500")))
        << Texts("premium-kept").toStdString();
    KeepBox("premium-refused");
    KeepBox("save-refused");
}

// The log of a save the server refused, at the program's default settings:
// the refusal itself is there, in the store's words, and the save is logged
// as not done. A payment's form saved into the contract before it says its
// row went into the contract's form, not that it was saved.
TEST_F(DemoServerChecks, ARefusedSaveIsLoggedAsRefused)
{
    const char *contract = "frmCONTRACTS2";
    const char *payment = "frmCONTRACT_PAYMENTS3";
    Walk("admin", "admin-1",
         ContractsOf(
             "Петрова Анна Ивановна",
             {OpenContract(2), On(contract, {{"set", "curPREMIUM"}, {"text", "-500"}}),
              On(contract, {{"leave", "curPREMIUM"}}), Step({{"answer", "OK"}}),
              On(contract, {{"tab", "tabPayments"}}),
              On(contract, {{"row", "CONTRACT_PAYMENT_ID=3"}, {"click", "btnDynamicGRD1014EditButton"}}),
              On(payment, {{"set", "curAMOUNT"}, {"text", "4321"}}), On(payment, {{"click", "btnSave"}}),
              On(contract, {{"click", "btnSave"}}),
              Step({{"answer", "OK"}, {"picture", "contract-save-refused"}}),
              On(contract, {{"picture", "contract-kept"}})}),
         "contract-kept");
    EXPECT_TRUE(Texts("contract-save-refused").contains(Text("Премия не может быть отрицательной")))
        << Texts("contract-save-refused").toStdString();
    ASSERT_FALSE(JournalRequests(FServer->Journal(), "SetTableRecords").isEmpty());

    const QString log = Log();
    const QRegularExpression refusal(QStringLiteral("\\|TClientStoreDynoforms::SetTableRecords\t[^\n]*")
                                     + Text("Премия не может быть отрицательной"));
    EXPECT_TRUE(refusal.match(log).hasMatch()) << log.toStdString();
    EXPECT_TRUE(log.contains(Text("Сохранение\tНе сохранено (CONTRACTS, ключ 2)"))) << log.toStdString();
    EXPECT_TRUE(log.contains(Text("Сохранение\tSaved: CONTRACT_PAYMENTS, ключ 3 (в форме, из которой открыта "
                                  "запись")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(Text("Сохранение\tSaved: CONTRACTS"))) << log.toStdString();
    EXPECT_FALSE(log.contains(Text("Сохранение\tSaved\n"))) << log.toStdString();
}

} // namespace
} // namespace vorn::test

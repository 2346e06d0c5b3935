// What the demo office's server keeps as a real one does, seen in the
// program: the operator's right to view the insurance events carries the
// condition that leaves the refused ones out, of her list and of a record
// named by key; the premium check refuses a negative premium, and so does
// the contract's save, while the form keeps what she typed.
#include "DemoProgram.h"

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

} // namespace
} // namespace vorn::test

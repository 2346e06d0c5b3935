// Two people in the demo office at once: the administrator deletes what the
// operator's open contract rests on (a risk and a payment she changed, the
// region she then chooses, another contract of her list), and the operator
// saves. Each refusal says in words what is gone, by the names she sees;
// she takes the deleted rows out and saves everything else she typed,
// which the contract opened again shows; a contract deleted since her list
// was read is told as deleted.
#include "SecondProgram.h"

#include <QRegularExpression>

namespace vorn::test {
namespace {

constexpr double ContractsTable = 30;
const char *const Client = "Ахметов Арман Серикович";
const char *const Contract = "frmCONTRACTS1";

class DemoDeletedMeanwhileTest : public DemoTwoProgramsTest {
protected:
    // The grid rows a picture's texts list whose cells hold the text.
    QStringList RowsWith(const char *picture, const QString &text) const
    {
        QStringList found;
        for (const QString &line : SecondTexts(picture).split(u'\n'))
            if ((line.startsWith(QLatin1String("row\t")) || line.startsWith(QLatin1String("cells\t")))
                && line.contains(text))
                found << line;
        return found;
    }
    // What an editor showed in a picture of the second program.
    QString SecondShown(const char *picture, const QString &editor) const
    {
        for (const QString &line : SecondTexts(picture).split(u'\n'))
            if (line.startsWith(editor + u'\t'))
                return line.section(u'\t', 1);
        return QStringLiteral("(none)");
    }
    // The box's whole text in a picture of the second program, all its
    // lines up to its buttons.
    QString SecondBox(const char *picture) const
    {
        const QString texts = SecondTexts(picture);
        const qsizetype start = texts.indexOf(QLatin1String("text\t"));
        if (start < 0)
            return {};
        const qsizetype end = texts.indexOf(QLatin1String("\nbutton\t"), start);
        return texts.mid(start + 5, end < 0 ? -1 : end - start - 5).trimmed();
    }
};

// The operator changes contract 1's note, its risks "Пожар" and "Стихийное
// бедствие" and its payment; meanwhile the administrator deletes the fire
// risk and the payment. Her save is refused in words naming the risks' or
// payments' caption; the form names the rows gone and takes them out on
// "Да"; her next save keeps the note and the other risk, and the contract
// opened again shows them, without the deleted rows.
TEST_F(DemoDeletedMeanwhileTest, TheOperatorSavesTheRestAfterHerChangedRowsWereDeleted)
{
    const QString go = FHome.filePath("deleted");
    const QString note = Text("Клиент сообщил новый адрес: ул. Құрманғазы, 12");
    StartSecond(
        "operator", "operator-1",
        ContractsOf(
            Client,
            {OpenContract(1),
             On(Contract, {{"set", "memNOTES"}, {"text", note}}),
             On(Contract, {{"tab", Text("Риски и покрытия")}}),
             On(Contract, {{"row", "CONTRACT_RISK_ID=2"}, {"click", "btnDynamicGRD1010EditButton"}}),
             On("frmCONTRACT_RISKS2", {{"set", "curINSURED_AMOUNT"}, {"text", "2500000"}}),
             On("frmCONTRACT_RISKS2", {{"click", "btnSave"}}),
             On(Contract, {{"row", "CONTRACT_RISK_ID=3"}, {"click", "btnDynamicGRD1010EditButton"}}),
             On("frmCONTRACT_RISKS3", {{"set", "curINSURED_AMOUNT"}, {"text", "4400000"}}),
             On("frmCONTRACT_RISKS3", {{"click", "btnSave"}}),
             On(Contract, {{"tab", Text("Платежи")}}),
             On(Contract, {{"row", "CONTRACT_PAYMENT_ID=1"}, {"click", "btnDynamicGRD1014EditButton"}}),
             On("frmCONTRACT_PAYMENTS1", {{"set", "curAMOUNT"}, {"text", "46400"}}),
             On("frmCONTRACT_PAYMENTS1", {{"click", "btnSave"}}),
             On(Contract, {{"picture", "typed"}}),
             Step({{"await", go}}),
             On(Contract, {{"click", "btnSave"}}),
             Step({{"answer", "OK"}, {"picture", "refused"}}),
             Step({{"answer", "Yes"}, {"picture", "offer"}}),
             On(Contract, {{"picture", "rest"}}),
             On(Contract, {{"click", "btnSave"}})})
            + ContractsOf(Client, {OpenContract(1), On(Contract, {{"picture", "reopened"}}),
                                   On(Contract, {{"tab", Text("Риски и покрытия")}}),
                                   On(Contract, {{"picture", "reopened-risks"}}),
                                   On(Contract, {{"tab", Text("Платежи")}}),
                                   On(Contract, {{"picture", "reopened-payments"}})}));
    ASSERT_TRUE(SecondShows("typed")) << SecondStopped().toStdString() << SecondLog().toStdString();

    Walk("admin", "admin-1",
         ContractsOf(
             Client,
             {OpenContract(1), On(Contract, {{"tab", Text("Риски и покрытия")}}),
              On(Contract, {{"row", "CONTRACT_RISK_ID=2"}, {"click", "btnDynamicGRD1010DelButton"}}),
              Step({{"answer", "Yes"}}), On(Contract, {{"tab", Text("Платежи")}}),
              On(Contract, {{"row", "CONTRACT_PAYMENT_ID=1"}, {"click", "btnDynamicGRD1014DelButton"}}),
              Step({{"answer", "Yes"}}), On(Contract, {{"click", "btnSave"}}),
              On("frmCONTRACTS", {{"picture", "deleted"}})}),
         "deleted");
    ASSERT_EQ(SavesOf(FServer->Journal(), ContractsTable).size(), 1) << Log().toStdString();
    QFile(go).open(QIODevice::WriteOnly);

    ASSERT_TRUE(SecondShows("reopened-payments"))
        << SecondStopped().toStdString() << SecondLog().toStdString();
    EXPECT_TRUE(SecondStopped().isEmpty()) << SecondStopped().toStdString();

    // The refusal names what she sees, never the database's tables.
    const QString refused = SecondBox("refused");
    EXPECT_TRUE(refused.contains(Text("не найдена: её удалили"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(Text("«Риски договора»")) || refused.contains(Text("«Платежи»")))
        << refused.toStdString();
    // The offer names each row gone as its grid shows it: the risk's kind,
    // amount and rate as their columns show them.
    const QString offer = SecondBox("offer");
    EXPECT_TRUE(offer.contains(QRegularExpression(Text("«Риски договора»: Пожар, 2\\D500\\D000,00, 0,3$"),
                                                  QRegularExpression::MultilineOption)))
        << offer.toStdString();
    EXPECT_TRUE(offer.contains(Text("«Платежи»: Взнос наличными"))) << offer.toStdString();
    for (const QString &told : {refused, offer})
        EXPECT_FALSE(told.contains(QRegularExpression(QStringLiteral("CONTRACT_|CLAIM_"))))
            << told.toStdString();

    // Her second save went through; the contract opened again shows what she typed.
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), ContractsTable);
    ASSERT_EQ(saves.size(), 3) << "the administrator's, her refused one and her own";
    EXPECT_EQ(SecondShown("reopened", "memNOTES"), note);
    EXPECT_TRUE(RowsWith("reopened-risks", Text("Пожар")).isEmpty())
        << SecondTexts("reopened-risks").toStdString();
    EXPECT_FALSE(RowsWith("reopened-risks", Text("Стихийное бедствие"))
                     .filter(QRegularExpression(QStringLiteral("4\\D400\\D000")))
                     .isEmpty())
        << SecondTexts("reopened-risks").toStdString();
    EXPECT_TRUE(RowsWith("reopened-payments", Text("Взнос наличными")).isEmpty())
        << SecondTexts("reopened-payments").toStdString();
    KeepSecond("refused", "deleted-rows-refused");
    KeepSecond("offer", "deleted-rows-offer");
    KeepSecond("reopened-risks", "deleted-rows-reopened");
}

// The administrator deletes the region "Алматинская область" and contract
// АЛ-000510 while the operator has contract 1 open beside her list. Her
// save with that region is refused in words, keeping what she chose; with
// another region it goes through. АЛ-000510 opened from her list is told
// as deleted.
TEST_F(DemoDeletedMeanwhileTest, ARegionAndAContractDeletedMeanwhileAreToldAsDeleted)
{
    const QString go = FHome.filePath("deleted");
    StartSecond(
        "operator", "operator-1",
        ContractsOf(Client, {OpenContract(1), On(Contract, {{"picture", "opened"}}), Step({{"await", go}}),
                             On(Contract, {{"set", "dleREGION_ID"}, {"value", 3}}),
                             On(Contract, {{"click", "btnSave"}}),
                             Step({{"answer", "OK"}, {"picture", "region-refused"}}),
                             On(Contract, {{"picture", "region-kept"}}),
                             On(Contract, {{"set", "dleREGION_ID"}, {"value", 6}}),
                             On(Contract, {{"click", "btnSave"}}), Open("frmCONTRACTS", "CONTRACT_ID=510"),
                             Step({{"answer", "OK"}, {"picture", "contract-deleted"}}), OpenContract(1),
                             On(Contract, {{"picture", "region-reopened"}})}));
    ASSERT_TRUE(SecondShows("opened")) << SecondStopped().toStdString() << SecondLog().toStdString();

    Walk("admin", "admin-1",
         QJsonArray{Text("Регионы"), On("frmREGIONS", {{"row", "REGION_ID=3"}, {"click", "btnDel"}}),
                    Step({{"answer", "Yes"}})}
             + ContractsOf(Client, {On("frmCONTRACTS", {{"row", "CONTRACT_ID=510"}, {"click", "btnDel"}}),
                                    Step({{"answer", "Yes"}}), On("frmCONTRACTS", {{"picture", "deleted"}})}),
         "deleted");
    ASSERT_EQ(JournalRequests(FServer->Journal(), "DelDirectoryItem").size(), 1) << Log().toStdString();
    ASSERT_EQ(JournalRequests(FServer->Journal(), "DelTableRecord").size(), 1) << Log().toStdString();
    QFile(go).open(QIODevice::WriteOnly);

    ASSERT_TRUE(SecondShows("region-reopened")) << SecondStopped().toStdString() << SecondLog().toStdString();
    EXPECT_TRUE(SecondStopped().isEmpty()) << SecondStopped().toStdString();

    const QString refused = SecondBox("region-refused");
    EXPECT_TRUE(refused.contains(Text(
        "поле «Регион» таблицы «Договоры» указывает на запись таблицы «Регионы» (№ 3), которой больше нет")))
        << refused.toStdString();
    EXPECT_EQ(SecondShown("region-kept", "dleREGION_ID"), Text("Алматинская область"))
        << "what she chose stays";
    EXPECT_EQ(SecondBox("contract-deleted"), Text("Запись таблицы «Договоры» не найдена: её удалили."));
    EXPECT_EQ(SecondShown("region-reopened", "dleREGION_ID"), Text("Павлодарская область"));
    const QList<QJsonObject> saves = SavesOf(FServer->Journal(), ContractsTable);
    ASSERT_EQ(saves.size(), 2) << "the refused save and the one that went through";
    EXPECT_EQ(JournalNumber(saves[0], "REGION_ID"), 3);
    EXPECT_EQ(JournalNumber(saves[1], "REGION_ID"), 6);
    KeepSecond("region-refused", "deleted-region-refused");
    KeepSecond("contract-deleted", "deleted-contract-told");
}

} // namespace
} // namespace vorn::test

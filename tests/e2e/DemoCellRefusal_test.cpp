// What a cell's own editor cannot keep, typed or pasted into the demo
// office's settlements tree and a template's parameter grid: each is
// refused and told where it was put (and what it can keep, kept), the program goes on once the box is
// answered (and ends cleanly on a signal while it is up), and the cell
// keeps what it held: nothing refused reaches the server.
#include "DemoProgram.h"
#include "EditValues.h"

namespace vorn::test {
namespace {

class DemoCellRefusalTest : public DemoWorldTest {
protected:
    QList<QJsonObject> SettlementSaves() const
    {
        return JournalRequests(FServer->Journal(), "SetDirectoryItems");
    }
};

const QString Settlement = QStringLiteral("Населенный пункт");

// A 101st character typed into a name the tree keeps to 100: told, and
// once the box is answered the editor still holds the hundred typed before
// it, which Enter then saves; nothing refused reaches the server.
TEST_F(DemoCellRefusalTest, ANameTooLongForTheTreeIsToldAndTheProgramGoesOn)
{
    const QString hundred(100, u'Ж');
    Walk("admin", "admin-1",
         QJsonArray{
             Text("Населенные пункты"),
             On("frmSettlements", {{"row", "Settlement_ID=3"}, {"type", "dbt"}, {"text", hundred + u'Ж'}}),
             Step({{"answer", "OK"}, {"picture", "settlement-long-box"}}),
             On("frmSettlements", {{"key", "Enter"}}),
             On("frmSettlements", {{"picture", "settlement-long-after"}})},
         "settlement-long-after");

    EXPECT_EQ(BoxText("settlement-long-box"), TextTooLongMessage(Settlement, 101, 100));
    const QList<QJsonObject> saves = SettlementSaves();
    ASSERT_EQ(saves.size(), 1) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalNumber(saves[0], "Settlement_ID"), 3);
    EXPECT_EQ(JournalParameter(saves[0], "Settlement").toString(), hundred);
    KeepBox("settlement-long-box");
    Keep("settlement-long-after");
}

// An emoji pasted into a name the book keeps as wide text (its rows come
// as widestring): no box, and Enter saves the name as it was pasted.
TEST_F(DemoCellRefusalTest, AnEmojiInASettlementsNameIsKeptAsTheWideBookKeepsIt)
{
    const QString name = Text("Астана 😀");
    Walk("admin", "admin-1",
         QJsonArray{Text("Населенные пункты"),
                    On("frmSettlements", {{"row", "Settlement_ID=3"}, {"type", "dbt"}, {"text", ""}}),
                    On("frmSettlements", {{"paste", "dbt"}, {"text", name}}),
                    On("frmSettlements", {{"key", "Enter"}}),
                    On("frmSettlements", {{"picture", "settlement-emoji-after"}})},
         "settlement-emoji-after");

    const QList<QJsonObject> saves = SettlementSaves();
    ASSERT_EQ(saves.size(), 1) << JournalOperations(FServer->Journal()).join(u' ').toStdString();
    EXPECT_EQ(JournalParameter(saves[0], "Settlement").toString(), name);
    EXPECT_TRUE(Texts("settlement-emoji-after").contains(name))
        << Texts("settlement-emoji-after").toStdString();
    Keep("settlement-emoji-after");
}

// SIGTERM while the box of a refused name is up: the program ends as a
// signal ends it, with code 0, not by a fault.
TEST_F(DemoCellRefusalTest, ASignalWhileACellsRefusalIsToldEndsTheProgramCleanly)
{
    const QString box = Picture("settlement-box-up");
    PlayUntil(
        "admin", "admin-1",
        QJsonArray{
            Text("Населенные пункты"),
            On("frmSettlements", {{"row", "Settlement_ID=3"}, {"type", "dbt"}, {"text", QString(101, u'Ж')}}),
            Step({{"box", "settlement-box-up"}})},
        [&] { return QFile::exists(box) || !Stopped().isEmpty(); }, "the refusal's box");
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    EXPECT_EQ(FProgram->exitStatus(), QProcess::NormalExit) << "log:\n" << Log().right(4000).toStdString();
    EXPECT_TRUE(Log().contains(Text("Программа завершается по требованию системы (SIGTERM)")));
    EXPECT_TRUE(SettlementSaves().isEmpty());
}

// Three hundred characters pasted into a parameter's name in the template
// designer's grid: told, the program goes on, and the parameter keeps its
// name.
TEST_F(DemoCellRefusalTest, ATemplateParametersNameTooLongIsToldAndTheProgramGoesOn)
{
    Walk("admin", "admin-1",
         QJsonArray{Text("Отчеты"),
                    On("frmTemplatesList", {{"row", "QB_Template_ID=1"}, {"click", "btnEditTemplate"}}),
                    On("frmReportDesigner", {{"type", "grdParameters"}, {"text", ""}}),
                    On("frmReportDesigner", {{"paste", "grdParameters"}, {"text", QString(300, u'П')}}),
                    Step({{"answer", "OK"}, {"picture", "parameter-long-box"}}),
                    On("frmReportDesigner", {{"key", "Escape"}}),
                    On("frmReportDesigner", {{"picture", "parameter-long-after"}})},
         "parameter-long-after");

    EXPECT_TRUE(
        BoxText("parameter-long-box").contains(Text("Текст из 300 символов не помещается в поле «Название»")))
        << Texts("parameter-long-box").toStdString();
    EXPECT_FALSE(Texts("parameter-long-after").contains(QString(20, u'П')))
        << Texts("parameter-long-after").toStdString();
    KeepBox("parameter-long-box");
    Keep("parameter-long-after");
}

} // namespace
} // namespace vorn::test

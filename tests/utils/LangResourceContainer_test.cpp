#include "LangResourceContainer.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vorn;

namespace {
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(LangTexts, KeysBeforeAndAfterLoading)
{
    // Until the first load every lookup gives the key itself.
    EXPECT_EQ(GetLangText("attention"), "attention");
    EXPECT_EQ(FindLangResource("attention"), nullptr);

    LoadBuiltInLangResources(1);
    EXPECT_EQ(GetLangText("attention"), U("Внимание"));
    EXPECT_EQ(GetLangText("CONFIRM_EXIT"), U("Вы уверены, что хотите выйти из программы ?"));
    EXPECT_EQ(GetLangText("Confirm_Exit", 7), GetLangText("confirm_exit")); // one language: any id
    EXPECT_EQ(GetLangText("no_such_key"), "no_such_key");
    EXPECT_EQ(GetLangText("s_type_period_from"), "c ");
    EXPECT_EQ(GetLangText("need_reboot"),
              U("Для того чтобы изменения вступили в силу \nнеобходимо перезапустить приложение"));

    const QStringList keys = BuiltInLangKeys();
    ASSERT_EQ(keys.size(), 79);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 79);
    for (int i = 0; i < keys.size(); ++i) {
        const TLangResource *resource = FindLangResource(keys[i]);
        ASSERT_NE(resource, nullptr) << keys[i].toStdString();
        EXPECT_EQ(resource->Id, i + 1);
        EXPECT_FALSE(resource->Texts.value(0).isEmpty());
        EXPECT_NE(resource->Texts.value(0), keys[i]);
    }
    LoadBuiltInLangResources(2); // loading again replaces the content
    EXPECT_EQ(FindLangResource("report_empty_date")->Id, 79);
}

TEST(LangTexts, PlaceholdersAreFilledInOrder)
{
    LoadBuiltInLangResources(1);
    EXPECT_EQ(GetLangTextFmt("s_search_range", 0, {"1", "10"}), U("Диапазон \"1\"-\"10\""));
    EXPECT_EQ(GetLangTextFmt("s_search_range", 0, {"1"}), U("Диапазон \"1\"-\"%1$\""));
    // A text inserted for %0$ that holds %1$ is filled in its turn.
    EXPECT_EQ(GetLangTextFmt("created_by", 0, {"%1$ admin", "01.02.2017"}),
              U(" Создан: 01.02.2017 admin 01.02.2017"));
    EXPECT_EQ(GetLangTextFmt("unknown %0$", 0, {"x"}), "unknown x");
    EXPECT_EQ(GetLangTextFmt("file_is_busy_cant_upload", 0, {"a.xls"}),
              U("Файл \"a.xls\" открыт в другом приложении.\nВыгрузка невозможна.\nЗакройте файл и повторите "
                "операцию."));
}

/*
 * Keeps the built-in Russian interface texts in one process-wide container and looks them up by
 * key. LoadBuiltInLangResources copies the static table into owned resources and an index of raw
 * pointers to them; until it has run, the text lookups give back the key itself. FindLangResource
 * goes through the index, GetLangText picks the text standing at the language's position, and
 * GetLangTextFmt fills the numbered placeholders in it. BuiltInLangKeys reads the static table
 * directly and needs no loading.
 */
#include "LangResourceContainer.h"

#include "StringListFast.h"
#include "TextUtils.h"

#include <memory>

namespace vorn {
namespace {

// Both members point to string literals. The key is read as Latin-1 and the text as UTF-8, so
// Russian letters belong in Text alone.
struct TBuiltInText {
    const char *Key;
    const char *Text;
};

// The table's order gives the ids 1 to 79.
const TBuiltInText BuiltIn[] = {
    {"confirm_exit", "Вы уверены, что хотите выйти из программы ?"},
    {"attention", "Внимание"},
    {"message", "Сообщение"},
    {"no_roles_set", "У пользователя не установлены роли, обратитесь к Администратору"},
    {"need_reboot", "Для того чтобы изменения вступили в силу \nнеобходимо перезапустить приложение"},
    {"trigger_message", "Сообщение триггера"},
    {"limitation", "Ограничение"},
    {"are_you_sure", "Вы уверены ?"},
    {"record_deleting", "Удаление записи"},
    {"edit_child_table_blob_many_to_many",
     "Редактирование дочерней таблицы, содержащей BLOB поля,\nневозможно для связи \"много ко многим\""},
    {"union_only_2_records", "Объединить можно только две записи"},
    {"union", "Объединение"},
    {"data_changed_can_save", "Данные были изменены. Сохранить изменения?"},
    {"no_db_table", "Таблица не найдена в базе данных"},
    {"cant_create_with_no_parent", "Невозможно создать запись без родительской записи"},
    {"max_size_exceed", "Размер файла превышает максимально допустимый размер для этого поля."},
    {"cant_del_sys_rec", "Невозможно удалить системную запись"},
    {"file_is_busy", "Файл %0$ занят другим приложением, закройте его и повторите попытку снова."},
    {"file_is_busy_cant_upload",
     "Файл \"%0$\" открыт в другом приложении.\nВыгрузка невозможна.\nЗакройте файл и повторите операцию."},
    {"want_delete_records", "Вы действительно хотите удалить %0$ запись(ей)?"},
    {"image_not_loaded", "Не подгрузилась картинка %0$"},
    {"frm_add", "Добавление"},
    {"cancel", "Отмена"},
    {"save", "Сохранить"},
    {"save_and_close", "Сохранить и закрыть"},
    {"save_and_clear", "Сохранить и очистить"},
    {"system_trigger_success", "Системный триггер составлен верно"},
    {"print", "Печать"},
    {"close", "Закрыть"},
    {"commons", "Общие"},
    {"panel_for_grid", "Панель для грида %0$"},
    {"change", "Изменить"},
    {"view", "Просмотр"},
    {"select", "Выбрать"},
    {"delete", "Удалить"},
    {"create", "Создать"},
    {"refresh", "Обновить"},
    {"open", "Открыть"},
    {"open_from_file", "Открыть из файла"},
    {"merge", "Объединить"},
    {"s_select", "&Выбрать"},
    {"s_find", "&Найти"},
    {"s_clear", "&Очистить"},
    {"s_record_select", "%0$  -  Выбор"},
    {"s_record_search", "%0$  -  Поиск"},
    {"s_search_by_link", " Поиск по связи "},
    {"s_search_in_history", "Искать в истории"},
    {"s_search_ext_systems", "Поиск во внешних системах"},
    {"s_search_tree", "Показать дочерние записи"},
    {"s_search_type_standard", "Стандартный поиск"},
    {"s_search_type_extended", "Расширенный поиск"},
    {"s_search_context", "Контекстный поиск (%0$)"},
    {"s_search_range", "Диапазон \"%0$\"-\"%1$\""},
    {"s_type_equal", "совпадение"},
    {"s_type_in", "вхождение"},
    {"s_type_beg", "в начале"},
    {"s_type_end", "в конце"},
    {"s_type_period", "период"},
    {"s_type_geq", "больше либо равно"},
    {"s_type_leq", "меньше либо равно"},
    {"s_type_contain", "содержит"},
    {"s_type_cross", "пересекается"},
    {"s_type_any", "любой указанный"},
    {"s_type_noone", "не указанный"},
    {"no_list_field", "Для таблицы %0$ не найден ListFieldName!!!"},
    {"s_type_period_from", "c "},
    {"s_type_period_till", "по "},
    {"s_not_enough_params", "Недостаточно критериев для поиска!"},
    {"s_timeout_exceed", "Превышено время ожидания данных"},
    {"s_error_receiving", "Ошибка получения данных"},
    {"s_nothing_found", "По Вашему запросу ничего не найдено"},
    {"s_lists", "Списки"},
    {"export_to_excel", "Экспорт в MS Excel"},
    {"file_is_saved", "Файл сохранен"},
    {"use_history", "Использовать историю"},
    {"history", "История"},
    {"created_by", " Создан: %0$ %1$"},
    {"changed_by", " Изменен: %0$ %1$"},
    {"report_empty_date", "Поле \"%0$\" не может быть пустым"},
};
// Ids follow from the position, so an entry put in the middle shifts the id of each entry after
// it. The build stops here when the number of entries changes and this count does not.
static_assert(std::size(BuiltIn) == 79);

// Filled and read on the main thread (and on the loading thread before the
// main window exists), so it takes no lock.
struct TLangResourceContainer {
    // Owns the resources. Each has its own allocation, so the pointers in Index stay valid while
    // the vector grows.
    std::vector<std::unique_ptr<TLangResource>> Resources;
    // The position of a language here is also the position of its text in TLangResource::Texts.
    std::vector<TSupportedLanguage> Languages;
    // Holds raw pointers into Resources, so it is cleared before they are destroyed.
    TStringListFast<TLangResource *> Index;
};

TLangResourceContainer &Container()
{
    // Built on the first call. The language guards this construction against concurrent callers,
    // but not the later use of the contents.
    static TLangResourceContainer container;
    return container;
}

} // namespace

// Loading under another id destroys the old resources, so a pointer from FindLangResource must not
// be kept across it. Loading again under the same id leaves such pointers valid.
void LoadBuiltInLangResources(int languageId)
{
    TLangResourceContainer &c = Container();
    // Every loading of the reference books asks for the table again; it is
    // only ever the built-in one, so the same language leaves it as it is.
    if (c.Languages.size() == 1 && c.Languages.front().Id == double(languageId)
        && c.Resources.size() == std::size(BuiltIn))
        return;
    c.Languages = {{double(languageId), QStringLiteral("RUSSIAN"), QStringLiteral("ru")}};
    c.Index.SetSorted(false);
    c.Index.Clear();
    c.Resources.clear();
    for (std::size_t i = 0; i < std::size(BuiltIn); ++i) {
        auto resource = std::make_unique<TLangResource>();
        // "confirm_exit" has i = 0 and gets id 1; "report_empty_date" has i = 78 and gets id 79.
        resource->Id = double(i + 1);
        resource->Key = QString::fromLatin1(BuiltIn[i].Key);
        resource->Texts = {QString::fromUtf8(BuiltIn[i].Text)};
        // The pointer is taken before the move below leaves the local variable null; the object
        // itself keeps its address.
        c.Index.Add(resource->Key, resource.get());
        c.Resources.push_back(std::move(resource));
    }
    // Sorting is turned on only after the last Add, so the entries can be added in table order.
    c.Index.SetSorted(true);
}

// The result still belongs to the container. A missing key is an ordinary outcome here: the
// negative index becomes null, and GetLangText turns that into the key.
const TLangResource *FindLangResource(const QString &key)
{
    const TLangResourceContainer &c = Container();
    const qsizetype index = c.Index.IndexOf(UpperCaseAscii(key));
    return index < 0 ? nullptr : c.Index.Objects(index);
}

QString GetLangText(const QString &key, double languageId)
{
    const TLangResourceContainer &c = Container();
    const TLangResource *resource = c.Languages.empty() ? nullptr : FindLangResource(key);
    if (!resource)
        return key;
    // With a single language the id is not compared, so the default languageId of 0 works whatever
    // id the table was loaded under.
    if (c.Languages.size() == 1)
        return resource->Texts.value(0);
    // An unknown id falls through to the key. A known language for which the resource has no text
    // gives an empty string instead, because value does not fail past the end.
    for (std::size_t i = 0; i < c.Languages.size(); ++i)
        if (c.Languages[i].Id == languageId)
            return resource->Texts.value(qsizetype(i));
    return key;
}

QString GetLangTextFmt(const QString &key, double languageId, const QStringList &arguments)
{
    QString text = GetLangText(key, languageId);
    // Each round works on the result of the one before. For "s_search_range" with the arguments 1
    // and 5, round 0 replaces "%0$" by 1 and round 1 replaces "%1$" by 5, so the text ends in
    // "1"-"5". An argument with no matching placeholder changes nothing.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        text = ReplaceAll(text, '%' + QString::number(i) + '$', arguments[i]);
    return text;
}

QStringList BuiltInLangKeys()
{
    QStringList keys;
    for (const TBuiltInText &t : BuiltIn)
        keys << QString::fromLatin1(t.Key);
    return keys;
}

} // namespace vorn

/*
 * Loads the server list from an XML file, renews that file from a locator and deals out its
 * servers one at a time. The constructor does the loading: it parses the file, falls back on the
 * default locators if that fails, tries the locators until one delivers a valid list, and then
 * parses the replaced file. Errors below it travel as exceptions and end, in the parsing and
 * updating methods, as a log entry and a false result. After that, each request for a connection
 * uses up the groups and their members, so a list is good for one pass until it is parsed again.
 */
#include "ServerConnectionList.h"

#include "CodePage.h"
#include "Log.h"
#include "StringUtils.h"
#include "SystemSettings.h"
#include "UiPort.h"

#include <curl/curl.h>
#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace vorn {
namespace {

// A server list is a few kilobytes; anything far larger is not one.
constexpr qsizetype MaxServerListSize = 4 * 1024 * 1024;
// A locator that does not answer must not hold up the start for long.
constexpr long LocatorConnectTimeoutSeconds = 15;
// Limits the whole transfer, connecting included, for one locator; locators are tried in turn, so
// their waits add up.
constexpr long LocatorTimeoutSeconds = 60;

// An absent attribute reads as empty text, which WholeNumber then refuses: a priority or port that
// is read must be present.
QString Attribute(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// The platform's text-to-integer conversion: a whole number or an error.
int WholeNumber(const QString &text)
{
    bool ok = false;
    // " 4061 " gives 4061; an empty text, "80.5", "0x50" and a number beyond the range of int all
    // fail.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw std::runtime_error(QString::fromUtf8("«%1» — не целое число").arg(text).toStdString());
    return value;
}

// Files written by the program on Windows are in its 8-bit code page
// whatever their declaration says; lists served by the locators are
// usually UTF-8. pugixml reads UTF-8, so the text is made UTF-8 first.
QByteArray ToUtf8(const QByteArray &text)
{
    // A byte order mark settles the encoding before any declaration is looked at; its three bytes
    // are cut off.
    if (text.startsWith("\xEF\xBB\xBF"))
        return text.mid(3);
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']*)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 turns each byte into one character, so the declaration can be searched before the
    // encoding is known.
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(text.left(200)));
    const QString encoding = match.hasMatch() ? match.captured(1).toLower() : QString();
    const bool ansi = encoding == QLatin1String("windows-1251") || encoding == QLatin1String("cp1251");
    // Without an 8-bit declaration, valid UTF-8 passes unchanged. Bytes such as CF F0 are not
    // valid UTF-8, so a text holding them is converted from the 8-bit code page even if it
    // declares UTF-8.
    if (!ansi && IsValidUtf8(text.constData(), text.size()))
        return text;
    return AnsiToUnicode(text).toUtf8();
}

// Parses into the lists, or raises; the document root is returned for the
// callers that check it.
QString Parse(const QByteArray &text, const QByteArray &serverType, QString &version,
              TServerConnectionGroupList &groups, TServerLocatorList &locators,
              QStringList *otherTypes = nullptr)
{
    const QByteArray utf8 = ToUtf8(text);
    pugi::xml_document document;
    // The declaration may still name the old encoding after the conversion, so pugixml is told the
    // real one.
    const pugi::xml_parse_result parsed =
        document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw std::runtime_error(QString::fromUtf8("это не XML (%1, позиция %2)")
                                     .arg(QString::fromUtf8(parsed.description()))
                                     .arg(qlonglong(parsed.offset))
                                     .toStdString());
    const pugi::xml_node root = document.document_element();
    version = Attribute(root, "version");
    // The paths start at "remote", so a text with another root yields empty lists and no error;
    // the returned root name lets a caller notice.
    for (const pugi::xpath_node &node : document.select_nodes("/remote/locators/locator")) {
        auto locator = std::make_unique<TServerLocator>();
        locator->URL = Attribute(node.node(), "url");
        locator->Priority = WholeNumber(Attribute(node.node(), "priority"));
        locators.Add(std::move(locator));
    }
    for (const pugi::xpath_node &node : document.select_nodes("/remote/servergroups/servergroup")) {
        auto group = std::make_unique<TServerConnectionGroup>(serverType);
        group->Name = UnicodeToAnsi(Attribute(node.node(), "name"));
        group->Priority = WholeNumber(Attribute(node.node(), "priority"));
        for (const pugi::xpath_node &server : node.node().select_nodes("./server")) {
            const QString type = Attribute(server.node(), "type");
            // An empty serverType matches no server, and the port of a server passed over here is
            // never read.
            if (serverType.isEmpty() || UnicodeToAnsi(type) != serverType) {
                if (otherTypes && !otherTypes->contains(type))
                    *otherTypes << type;
                continue;
            }
            auto connection = std::make_unique<TServerConnection>();
            connection->ServerType = AnsiToUnicode(serverType);
            connection->Name = Attribute(server.node(), "name");
            connection->Host = Attribute(server.node(), "host");
            connection->Port = WholeNumber(Attribute(server.node(), "port"));
            group->Add(std::move(connection));
        }
        // A group is kept even when no server in it matched; GetNextConnection steps over it.
        groups.Add(std::move(group));
    }
    return QString::fromUtf8(root.name());
}

size_t AppendBody(char *data, size_t size, size_t count, void *context)
{
    auto *body = static_cast<QByteArray *>(context);
    const size_t bytes = size * count;
    // curl takes a count smaller than the one it offered as a failure and aborts, so an oversized
    // body ends the download with an error.
    if (body->size() + qsizetype(bytes) > MaxServerListSize)
        return 0;
    body->append(data, qsizetype(bytes));
    return bytes;
}

} // namespace

void TServerConnectionGroup::Add(std::unique_ptr<TServerConnection> connection)
{
    // A server that is refused is destroyed when the parameter goes out of scope.
    if (!ServerType.isEmpty() && UnicodeToAnsi(connection->ServerType) == ServerType)
        FMembers.push_back(std::move(connection));
}

TServerConnection *TServerConnectionGroup::PickNext()
{
    // The member handed out last is retired only now; until then it stays in FMembers and
    // Remaining subtracts it. With two servers, Remaining is 1 after the first call and 0 after
    // the second, and the third call returns null.
    if (FCurrent) {
        for (auto it = FMembers.begin(); it != FMembers.end(); ++it)
            if (it->get() == FCurrent) {
                FHandedOut.push_back(std::move(*it));
                FMembers.erase(it);
                // The erase invalidates the iterator, so the loop must end here.
                break;
            }
        FCurrent = nullptr;
    }
    const int n = Count();
    if (n == 0)
        return nullptr;
    // The bound is exclusive and a multiple of n, so each index is equally likely: for n = 3 the
    // draw is 0 to 29, and 17 gives index 2. An n of zero must have returned before this.
    const int index = int(QRandomGenerator::global()->bounded(10 * n)) % n;
    FCurrent = FMembers[size_t(index)].get();
    return FCurrent;
}

void ParseServerList(const QByteArray &text, const QByteArray &serverType, QString &version,
                     TServerConnectionGroupList &groups, TServerLocatorList &locators)
{
    // The root name is dropped, so a foreign root is no error here.
    Parse(text, serverType, version, groups, locators);
}

bool IsValidServerList(const QByteArray &text, QString *error)
{
    QString version;
    TServerConnectionGroupList groups;
    TServerLocatorList locators;
    try {
        // Every server is checked, whatever its type.
        const QString root = Parse(text, {}, version, groups, locators);
        if (root != QLatin1String("remote"))
            throw std::runtime_error("the root element is not \"remote\"");
        // Parse was given no server type and so skipped every server; this second pass reads all
        // the ports. The load needs no check, as the same text has just parsed. One bad port
        // rejects the list here, while ParseFile looks only at the ports of its own type.
        pugi::xml_document document;
        const QByteArray utf8 = ToUtf8(text);
        document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
        for (const pugi::xpath_node &server :
             document.select_nodes("/remote/servergroups/servergroup/server"))
            WholeNumber(Attribute(server.node(), "port"));
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QByteArray FetchServerList(const QString &url)
{
    CURL *curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("the download library could not be started");
    const QByteArray address = url.toUtf8();
    QByteArray body;
    // Starts out empty so that the test after the transfer can tell whether curl wrote a message.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Keeps curl from using signals for its timeouts, which would be unsuitable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is held to the same two schemes as the first address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Makes an HTTP status of 400 or above an error, so that an error page is not returned as a
    // list.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, LocatorConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, LocatorTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    // Freed before the result is checked, so the exception below leaks no handle.
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        throw std::runtime_error(errorText[0] ? errorText : curl_easy_strerror(result));
    return body;
}

QStringList ServerListLocatorsSetting()
{
    TSystemSettings *settings = SystemSettings();
    if (!settings)
        return {};
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    // Skipping empty parts makes an empty setting give no locators instead of one empty address.
    return settings->GetValue(QStringLiteral("ServerListLocators")).split(separators, Qt::SkipEmptyParts);
}

TServerConnectionList::TServerConnectionList(const QString &fileName, const QString &serverType,
                                             const QStringList &defaultLocators, TServerListFetch fetch)
    : FileName(fileName), ServerType(serverType), FDefaultLocators(defaultLocators),
      FFetch(fetch ? std::move(fetch) : TServerListFetch(&FetchServerList))
{
    // A file that fails halfway may already have supplied locators; the defaults are added behind
    // them, and the count below covers both.
    if (!ParseFile()) {
        AddDefaultLocators();
        // The box names the file read and says what follows: a fresh copy
        // from a locator, or nothing where no locator is known.
        const QString followUp =
            FLocators.Count() > 0
                ? QString::fromUtf8("Будет загружен новый список серверов.")
                : QString::fromUtf8("Загрузить новый список неоткуда: ни в файле, ни в настройке "
                                    "«ServerListLocators» нет адреса, где он лежит.");
        UiPort().ShowMessage(ReadError + u'\n' + followUp);
    }
    // The refresh is tried even after a good read. If no locator delivers, the lists from the
    // first parse stay in use.
    if (UpdateFromLocators() && !ParseFile())
        UiPort().ShowMessage(ReadError);
}

bool TServerConnectionList::ParseFile()
{
    // Clearing destroys the groups still listed along with the servers handed out from them, so no
    // caller may be holding such a server when the file is parsed again.
    FGroups.Clear();
    FLocators.Clear();
    OtherServerTypes.clear();
    ReadError.clear();
    try {
        QFile file(FileName);
        if (!QFileInfo::exists(FileName))
            throw std::runtime_error("файла нет");
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // Checked before reading, so an oversized file is never loaded into memory.
        if (file.size() > MaxServerListSize)
            throw std::runtime_error("файл слишком велик для списка серверов");
        Parse(file.readAll(), UnicodeToAnsi(ServerType), Version, FGroups, FLocators, &OtherServerTypes);
        return true;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        WriteLog(QStringLiteral("ParseFile"),
                 "Ошибка обработки XML файла " + FileName
                     + (text.isEmpty() ? QStringLiteral(": Неизвестная ошибка") : ": " + text),
                 llInfo);
        ReadError = QString::fromUtf8("Не удалось прочитать список серверов «%1»: %2.")
                        .arg(QDir::toNativeSeparators(FileName),
                             text.isEmpty() ? QString::fromUtf8("неизвестная ошибка") : text);
    }
    return false;
}

void TServerConnectionList::AddDefaultLocators()
{
    for (const QString &url : FDefaultLocators) {
        auto locator = std::make_unique<TServerLocator>();
        locator->URL = url;
        // Lower numbers go first: a locator from the file with priority 0 is tried before these,
        // and one with priority 1 wins the tie because it was listed earlier.
        locator->Priority = 1;
        FLocators.Add(std::move(locator));
    }
}

bool TServerConnectionList::UpdateFromLocators()
{
    // Next retires the locator that failed, so none is tried twice; after a complete failure the
    // list is empty until it is filled again.
    for (TServerLocator *locator = FLocators.First(); locator; locator = FLocators.Next())
        if (UpdateFromLocator(*locator))
            return true;
    return false;
}

bool TServerConnectionList::UpdateFromLocator(const TServerLocator &locator)
{
    try {
        const QByteArray body = FFetch(locator.URL);
        // A list that would not read must not replace one that does: the
        // file is replaced whole, and only by a list that parses.
        QString error;
        if (!IsValidServerList(body, &error))
            throw std::runtime_error(("the answer is no server list: " + error).toStdString());
        QSaveFile file(FileName);
        // QSaveFile writes to a temporary file and puts it in place at commit. A failed open or a
        // short write skips the commit, and the existing file stays as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        return true;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        WriteLog(QStringLiteral("UpdateFromLocator"),
                 "Ошибка загрузки файла с " + locator.URL + " в файл " + FileName
                     + (text.isEmpty() ? QStringLiteral(": Неизвестная ошибка") : ": " + text),
                 llInfo);
    } catch (...) {
        WriteLog(QStringLiteral("UpdateFromLocator"),
                 "Ошибка загрузки файла с " + locator.URL + " в файл " + FileName + ": Неизвестная ошибка",
                 llInfo);
    }
    return false;
}

TServerConnection *TServerConnectionList::GetNextConnection()
{
    TServerConnectionGroup *group = FGroups.First();
    // A group stays current until its servers are used up. With two servers in the first group and
    // one in the second, calls one and two draw on the first, call three on the second, and call
    // four returns null.
    while (group && group->Remaining() == 0)
        group = FGroups.Next();
    return group ? group->PickNext() : nullptr;
}

} // namespace vorn

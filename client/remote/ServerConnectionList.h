// The list of application servers the client may connect to: read from the
// server-list file, refreshed from the locators named in it, and handed out
// one server after another, most preferred group first, in random order
// within a group.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vorn {

struct TServerConnection {
    QString Name;
    QString ServerType;
    QString Host;
    int Port = 0;
};

struct TServerLocator {
    QString URL;
    int Priority = 0;
};

// A group of servers of one type; members are handed out at random, each once.
class TServerConnectionGroup {
public:
    explicit TServerConnectionGroup(QByteArray serverType) : ServerType(std::move(serverType)) {}

    QByteArray Name;
    int Priority = 0;
    const QByteArray ServerType;

    // Only a server of the group's (non-empty) type is taken.
    void Add(std::unique_ptr<TServerConnection> connection);
    int Count() const { return int(FMembers.size()); }
    // Members not yet handed out.
    int Remaining() const { return Count() - (FCurrent ? 1 : 0); }
    // Drops the member handed out last and picks another at random.
    TServerConnection *PickNext();
    TServerConnection *Current() const { return FCurrent; }

private:
    TServerConnection *FCurrent = nullptr;
    std::vector<std::unique_ptr<TServerConnection>> FMembers;
    // Members handed out stay alive as long as the group: the connect
    // procedure holds on to the one it tries.
    std::vector<std::unique_ptr<TServerConnection>> FHandedOut;
};

// Entries taken in priority order: First gives the current entry (choosing
// one when there is none), Next drops it and chooses anew.
template <class T> class TPriorityList {
public:
    void Add(std::unique_ptr<T> item) { FItems.push_back(std::move(item)); }
    void Clear()
    {
        FItems.clear();
        FCurrent = nullptr;
    }
    int Count() const { return int(FItems.size()); }
    T *At(int index) const { return FItems.at(size_t(index)).get(); }
    T *First()
    {
        if (!FCurrent)
            FCurrent = Choose();
        return FCurrent;
    }
    T *Next()
    {
        for (auto it = FItems.begin(); it != FItems.end(); ++it)
            if (it->get() == FCurrent) {
                FTaken.push_back(std::move(*it));
                FItems.erase(it);
                break;
            }
        FCurrent = Choose();
        return FCurrent;
    }

private:
    // The lowest priority wins, the first listed among equals; while the
    // kept priority is negative every later entry replaces it, as the
    // program has always chosen.
    T *Choose() const
    {
        T *chosen = nullptr;
        for (const auto &item : FItems)
            if (!chosen || chosen->Priority < 0 || item->Priority < chosen->Priority)
                chosen = item.get();
        return chosen;
    }

    std::vector<std::unique_ptr<T>> FItems;
    std::vector<std::unique_ptr<T>> FTaken;
    T *FCurrent = nullptr;
};

using TServerConnectionGroupList = TPriorityList<TServerConnectionGroup>;
using TServerLocatorList = TPriorityList<TServerLocator>;

// Fetches a locator's address; returns the body or raises std::exception.
using TServerListFetch = std::function<QByteArray(const QString &url)>;

class TServerConnectionList {
public:
    // Reads the file, refreshes it from the locators and reads it again.
    // defaultLocators are used when the file cannot be read; a box then names
    // the file and why, and whether a fresh copy will be fetched. fetch
    // defaults to an HTTP download.
    TServerConnectionList(const QString &fileName, const QString &serverType,
                          const QStringList &defaultLocators = {}, TServerListFetch fetch = {});

    // The next server to try; null when none is left.
    TServerConnection *GetNextConnection();

    bool ParseFile();
    bool UpdateFromLocators();
    bool UpdateFromLocator(const TServerLocator &locator);
    void AddDefaultLocators();

    QString Version;
    QString FileName;
    QString ServerType;
    // Why the file was not read at the last try, naming it; empty once read.
    QString ReadError;
    // The types of the servers the file names that are not ServerType, in
    // the order of the file: a list read whole that offers no server of the
    // type asked for tells the person what it does offer.
    QStringList OtherServerTypes;

    TServerConnectionGroupList &Groups() { return FGroups; }
    TServerLocatorList &Locators() { return FLocators; }

private:
    TServerConnectionGroupList FGroups;
    TServerLocatorList FLocators;
    QStringList FDefaultLocators;
    TServerListFetch FFetch;
};

// Reads a server-list text into the lists; raises std::runtime_error on a
// text that is no XML or holds a number that is not a whole number. What
// was read before the error stays in the lists.
void ParseServerList(const QByteArray &text, const QByteArray &serverType, QString &version,
                     TServerConnectionGroupList &groups, TServerLocatorList &locators);

// Whether a downloaded text is a server list the program can use: well-formed,
// rooted in "remote", every number whole.
bool IsValidServerList(const QByteArray &text, QString *error = nullptr);

// The HTTP(S) download of a locator's address, bounded in time.
QByteArray FetchServerList(const QString &url);

// The locators of the setting "ServerListLocators": addresses separated by
// blanks, commas, semicolons or line breaks; none by default.
QStringList ServerListLocatorsSetting();

} // namespace vorn

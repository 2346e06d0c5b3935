// The store of the reference-book service: the server's message texts, the
// description of the database, and the reference books, which it keeps in
// the "Directories" folder and fetches only when the server's list says that
// they changed since their files were written.
#pragma once

#include "ClientStore.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace vorn {

class TComponent;
class TdxMemData;

class TClientStoreDirectories : public TClientStore<TClientStoreDirectories, TClientDirectories> {
public:
    TClientStoreDirectories(TReconnectProc reconnect, TSessionHeaderProc header,
                            TConnectionInformation *session, TCryptoOperator *crypto);

    // Runs before logon: no session header, nothing encrypted.
    bool GetMessages(TdxMemData &messages, TdxMemData &languages);
    // The description's tables ("mddirTABLES" ... "mddirTABLES_FIELDS_GROUPS")
    // into the owner's tables of those names.
    bool GetDBDescription(TComponent &owner);
    // Reference books into the owner's tables "mddir" + table name, from the
    // cache or the server, then the client-side description rebuilt. Id 0
    // asks the server for the list and loads every book; an id above 0 loads
    // that book from the server; a negative id every listed book from the
    // server. An empty list is an error: the program ends with a failure.
    bool GetDirectories(TComponent &owner, double directoryId);
    bool GetDirectory(TdxMemData &dataSet, bool extended, double directoryId);
    // The save packet is replaced by the reply packet.
    bool SetDirectoryItems(QByteArray &packet);
    bool DelDirectoryItem(QByteArray &packet);

    const QString &DirectoriesDir() const { return FDirectoriesDir; }

    // What the layers above this one do for the store. The shell rebuilds
    // the client-side description from the owner's tables; the connection
    // manager shows the server's name in the title.
    using TDescriptionLoadProc = std::function<void(TComponent &owner)>;
    using TServerTitleProc = std::function<void(const QString &serverName)>;
    static void SetDescriptionLoadProc(TDescriptionLoadProc proc);
    static void SetServerTitleProc(TServerTitleProc proc);

    // The exit code with which an empty reference-book list ends the program;
    // the failed logons have 1 to 4.
    static constexpr int NoRolesExitCode = 5;

private:
    QString FileOf(const QString &idText) const;

    QString FDirectoriesDir;
};

} // namespace vorn

// The store of the table-data service: rows of any table read into data
// sets, records saved, deleted and merged, input-checking triggers, blobs,
// system pictures cached in the "Pictures" folder, and the user's rights.
#pragma once

#include "ClientStore.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <stdexcept>

namespace vorn {

class TComponent;
class TPacker;
class TdxMemData;

// The reply of a key search that found no row, kept per table: a record form
// opened for a new record asks exactly this again and again.
struct TEmptyDataSetCacheItem {
    double TableID = 0;
    QByteArray Data; // the reply packet, decrypted and decompressed
};

// Raised out of an operation whose caller asked to learn of a time-out
// itself (a long search or save); the message is the system's own text.
class ETimeoutException : public std::runtime_error {
public:
    explicit ETimeoutException(const QString &message)
        : std::runtime_error(message.toStdString()), Message(message)
    {
    }
    QString Message;
};

class TClientStoreDynoforms : public TClientStore<TClientStoreDynoforms, TClientDynoforms> {
public:
    TClientStoreDynoforms(TReconnectProc reconnect, TSessionHeaderProc header,
                          TConnectionInformation *session, TCryptoOperator *crypto);

    // Rows of a search into the data set; adds "CAN_COMPRESS" and "AuditID"
    // to the caller's packer. A key search for a new record (key 0 or less)
    // that found nothing is answered from the cache the next time.
    bool GetTableData(TPacker &request, TdxMemData &dataSet);
    bool GetQuickSearchResult(const QString &searchText, TdxMemData &dataSet, double tableId,
                              bool useHistory);
    // The save packet is replaced by the reply packet. refused, when given,
    // tells whether a failure was the server's refusal of the save (its
    // database said no, in words the person has been shown).
    bool SetTableRecords(QByteArray &packet, bool raiseOnTimeOut, bool *refused = nullptr);
    bool DelTableRecord(QByteArray &packet);
    bool UnionTableRecords(QByteArray &packet);
    // Without a reply text the reply is not read.
    bool ExecInputCheckingTriggers(const QByteArray &request, QByteArray *reply);
    bool SetBlob(QByteArray &packet);
    // After success the packer holds the reply ("BLOB").
    bool GetBlob(TPacker &packer);
    bool HandleCustomAuditEvent(const QString &eventType, const QString &eventText, double auditId);
    // The path of the picture's file in the picture folder, fetched when it
    // is not there yet; empty when the picture is not available.
    void GetSystemPicture(TComponent &owner, QString &path, double pictureId);
    // The user's roles, role actions, menu access, fields of actions and
    // action conditions into the owner's tables; false at the first failure.
    bool GetUserRights(TComponent &owner);

    const QString &PicturesDir() const { return FPicturesDir; }
    const std::deque<TEmptyDataSetCacheItem> &EmptyDataSetCache() const { return FEmptyDataSetCache; }

private:
    QString FPicturesDir;
    std::deque<TEmptyDataSetCacheItem> FEmptyDataSetCache;
};

// The file name a system picture is cached under: "sp", the id, and the
// extension of the server's file name, reduced to letters and digits so that
// no name from the server can leave the picture folder.
QString SystemPictureFileName(double pictureId, const QString &serverFileName);

} // namespace vorn

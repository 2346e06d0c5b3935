// The parameter packet: named, typed parameters written to and read from the
// XML text that is the body of every request and reply.
#pragma once

#include "DateTime.h"
#include "StringListFast.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

class QIODevice;

namespace vorn {

enum TPackerType : int {
    ptString = 0,
    ptInteger = 1,
    ptDouble = 2,
    ptDateTime = 3,
    ptBlob = 4,
    ptUnknown = 5, // also the type of a parameter that is not there
};

enum TPackerFlag : std::uint8_t {
    pfCData = 1, // the value travels in a CDATA section
    pfRaw = 2,   // the value travels as escaped UTF-8 text
};

// A packet that could not be read; the text starts with "Ошибка обработки пакета - ".
class EPackerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPackerParameter {
public:
    virtual ~TPackerParameter() = default;

    int Type = ptString;
    QString Name;    // upper case (a-z folded)
    QString Value;   // every type but Blob; a Blob of a non-Unicode packer keeps its bytes here too
    QByteArray Data; // Blob bytes, and CDATA values read from a text
    std::uint8_t Flags = 0;

    // The bytes of a Blob: Data when not empty, else Value in Windows-1251.
    QByteArray Bytes() const;
};

class TPacker {
public:
    // Bound to the caller's buffer, which it parses at once. A parse error does
    // not escape: it is kept and raised by every lookup until a new packet is bound.
    explicit TPacker(QByteArray *packet);
    ~TPacker();
    TPacker(const TPacker &) = delete;
    TPacker &operator=(const TPacker &) = delete;

    bool AutoUpdate = true; // rewrite the text after every change
    bool Compress = false;  // zlib-compress Blob and 8-bit String values of more than 512 bytes
    bool Unicode = true;    // Strings as Base64 of UTF-16LE; follows every text read

    // Binds to packet and replaces every parameter by those read from it.
    // Raises EPackerError when the text cannot be read (parameters read
    // before the fault stay).
    void SetPacket(QByteArray *packet);
    // Writes the text of all parameters into the bound buffer.
    void UpdatePacket();
    // Rewrites the text when something changed; the bound buffer.
    QByteArray *GetPacket();

    void AddParameter(std::unique_ptr<TPackerParameter> parameter);
    void AddString(const QString &name, const QString &value, int flags = 0);
    void AddInteger(const QString &name, int value);
    void AddDouble(const QString &name, double value);
    void AddDateTime(const QString &name, TDateTime value);
    void AddBlob(const QString &name, const QByteArray &bytes);
    // The stream's bytes from its position to its end; flags 0 or pfCData.
    void AddBlobStream(const QString &name, QIODevice &stream, int flags = 0);
    void AddEmpty(const QString &name, int type);

    QString GetString(const QString &name);
    int GetInteger(const QString &name);
    double GetDouble(const QString &name);
    TDateTime GetDateTime(const QString &name);
    QByteArray GetBlob(const QString &name);
    void GetBlobStream(const QString &name, QIODevice &stream);
    bool HasParameter(const QString &name);
    bool IsParameterEmpty(const QString &name);
    int GetParameterType(const QString &name);

    void DeleteParameter(const QString &name);
    int Count() const { return int(FParameters.Count()); }
    TPackerParameter *ParameterAt(int index) const;
    TPackerParameter *FindParameter(const QString &name);
    int IndexOf(const QString &name);
    void Clear();

    bool Modified() const { return FModified; }
    const QString &DeferredError() const { return FDeferredError; }

    static QString TypeToName(int type);
    static int TypeFromName(const QString &upperName);

private:
    void Read();
    int IndexOfUpper(const QString &upperName);
    void Fail(const QString &reason);
    void Changed();
    void WriteParameter(QByteArray &out, const TPackerParameter &parameter) const;

    TStringListFast<std::unique_ptr<TPackerParameter>> FParameters;
    std::uint32_t FLastUnsortTick = 0;
    bool FModified = false;
    bool FLoading = false;
    QString FDeferredError;
    QByteArray *FPacket = nullptr;
};

// "&" -> "&amp;", then ">" -> "&gt;", then "<" -> "&lt;".
QString EscapeXmlText(const QString &text);
// "]]" -> "]!]" and back.
QString EscapeCData(const QString &text);
QString UnescapeCData(const QString &text);

// True for the names of parameters that carry secrets (passwords, the
// session PIN, keys): their values never reach the log.
bool IsSecretParameterName(const QString &name);
// The packet text with the content of every secret parameter replaced by "***".
QByteArray MaskPacketSecrets(const QByteArray &packet);

// Test hook: the millisecond tick count of the 30 ms re-sort rule; null
// restores the system's.
void SetPackerTickSource(std::uint32_t (*tick)());

} // namespace vorn

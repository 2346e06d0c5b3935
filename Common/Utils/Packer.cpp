#include "Packer.h"

#include "CodePage.h"
#include "CompressUtils.h"
#include "Log.h"
#include "StringUtils.h"
#include "TextUtils.h"
#include "XmlNodeText.h"

#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>

namespace vorn {
namespace {

std::atomic<std::uint32_t (*)()> TickSource{nullptr};

std::uint32_t Tick()
{
    if (const auto tick = TickSource.load())
        return tick();
    // Read by every lookup while parameters are being added: the coarse clock
    // costs a fraction of the precise one, and its steps of a few
    // milliseconds are finer than the system tick the 30 ms rule counts in.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::uint32_t(now.tv_sec * 1000ULL + now.tv_nsec / 1000000);
}

constexpr qsizetype CompressAbove = 512;
const QString ProcessingError = QString::fromUtf8("Ошибка обработки пакета - ");

// Characters that a well-formed XML text cannot carry, or that its parser
// turns into others (CR becomes LF).
bool IsXmlHostile(char16_t c)
{
    return c < 0x20 && c != '\t' && c != '\n';
}

bool HasXmlHostile(const QString &text)
{
    for (QChar c : text)
        if (IsXmlHostile(c.unicode()) || c.isSurrogate())
            return true;
    return false;
}

bool HasXmlHostile(const QByteArray &bytes)
{
    for (char c : bytes)
        if (IsXmlHostile(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// A CDATA section written from this escaped text reads back whole: it holds no
// section end and does not end in "]" (which would join the closing "]]>").
bool IsSafeCData(const QByteArray &escaped)
{
    return !escaped.contains("]]>") && !escaped.endsWith(']');
}

bool IsCodePageText(const QString &text)
{
    for (QChar c : text)
        if (UnicodeToAnsiChar(c) == '?' && c != QLatin1Char('?'))
            return false;
    return true;
}

// Type and name go into single-quoted attributes: nothing in them may end
// the attribute or start markup, and the parser would turn white space into
// spaces.
const char *AttributeReference(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\'':
        return "&apos;";
    case '"':
        return "&quot;";
    case '\t':
        return "&#9;";
    case '\n':
        return "&#10;";
    case '\r':
        return "&#13;";
    default:
        return nullptr;
    }
}

const char *TextReference(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '\r': // the parser would turn it into LF
        return "&#13;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

// Every character either table replaces is below '@', so one test of a mask
// passes over letters and digits.
constexpr std::uint64_t MayNeedReference = 1ULL << '&' | 1ULL << '<' | 1ULL << '>' | 1ULL << '\''
                                           | 1ULL << '"' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\r';
constexpr qsizetype LongestReference = 6; // "&apos;"

char AnsiChar(QChar c)
{
    return c.unicode() < 0x80 ? char(c.unicode()) : UnicodeToAnsiChar(c);
}

// The writer fills a parameter's start tag through a cursor into room made
// once: the pieces are a few bytes each, and a packet has thousands.
template <std::size_t N> char *Put(char *cursor, const char (&literal)[N])
{
    std::memcpy(cursor, literal, N - 1);
    return cursor + N - 1;
}

char *Put(char *cursor, std::string_view text)
{
    std::memcpy(cursor, text.data(), text.size());
    return cursor + text.size();
}

// Text in Windows-1251, each character that needs it replaced by its
// reference; room for LongestReference bytes a character.
template <const char *(*Reference)(char)> char *PutAnsi(char *cursor, QStringView text)
{
    for (QChar c : text) {
        const char a = AnsiChar(c);
        const char *reference =
            std::uint8_t(a) < 64 && (MayNeedReference >> std::uint8_t(a) & 1) ? Reference(a) : nullptr;
        if (reference)
            cursor = Put(cursor, std::string_view(reference));
        else
            *cursor++ = a;
    }
    return cursor;
}

void AppendEscapedText(QByteArray &out, const QByteArray &text)
{
    for (char c : text) {
        if (const char *reference = TextReference(c))
            out += reference;
        else
            out += c;
    }
}

// A flag attribute, read as a whole number; set when it is 1.
bool ReadFlag(const pugi::xml_attribute &attribute)
{
    if (!attribute)
        return false;
    const char *value = attribute.value();
    if (value[0] && !value[1] && (value[0] == '0' || value[0] == '1'))
        return value[0] == '1'; // the written forms, without a conversion
    bool ok = false;
    const int number = QByteArray(value).trimmed().toInt(&ok);
    if (!ok)
        throw EPackerError(std::string("Attribute ") + attribute.name() + " is not a whole number: " + value);
    return number == 1;
}

bool IsBlank(const char *text)
{
    for (; *text; ++text)
        if (!std::strchr(" \t\n\v\f\r", *text))
            return false;
    return true;
}

// The type code of a "Type" text: its letter case does not count.
int TypeFromAnsi(const char *text)
{
    const auto is = [text](const char *upper) {
        const char *c = text;
        for (; *upper; ++c, ++upper)
            if ((*c >= 'a' && *c <= 'z' ? char(*c - 32) : *c) != *upper)
                return false;
        return *c == 0;
    };
    if (is("STRING"))
        return ptString;
    if (is("INTEGER"))
        return ptInteger;
    if (is("DOUBLE"))
        return ptDouble;
    if (is("DATETIME"))
        return ptDateTime;
    return ptUnknown;
}

// The element's text: straight from the parser's buffer when it is a single
// text node (the usual case), else gathered into storage.
QByteArrayView ContentOf(const pugi::xml_node &node, QByteArray &storage)
{
    const pugi::xml_node first = node.first_child();
    if (!first)
        return {};
    if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return QByteArrayView(first.value());
    storage = GetXmlNodeBytes(node);
    return storage;
}

// Base64 of UTF-16LE decoded straight into the text's own storage.
QString Utf16FromBase64(QByteArrayView base64)
{
    QString text((Base64DecodedBound(base64.size()) + 1) / 2, Qt::Uninitialized);
    const qsizetype bytes =
        DecodeBase64To(base64.data(), base64.size(), reinterpret_cast<char *>(text.data()));
    text.resize(bytes / 2);
    return text;
}

std::string_view TypeText(int type)
{
    switch (type) {
    case ptString:
    case ptBlob:
        return "String";
    case ptInteger:
        return "Integer";
    case ptDouble:
        return "Double";
    case ptDateTime:
        return "DateTime";
    default:
        return "Unknown";
    }
}

// Room for the text of a parameter in its usual forms, so that the buffer is
// reserved once.
qsizetype TextSizeEstimate(const TPackerParameter &p)
{
    const auto base64 = [](qsizetype bytes) { return (bytes + 2) / 3 * 4 * 78 / 76 + 2; };
    constexpr qsizetype Markup = 64;
    switch (p.Type) {
    case ptString:
        return Markup + p.Name.size() + base64(2 * p.Value.size());
    case ptBlob:
        return Markup + p.Name.size() + base64(std::max(p.Data.size(), p.Value.size()));
    default:
        return Markup + p.Name.size() + p.Value.size();
    }
}

bool ReadNumber(QString text, double &value)
{
    text.replace(',', '.');
    bool ok = false;
    value = text.toDouble(&ok);
    if (!ok)
        value = 0;
    return ok;
}

QString TrueFalse(const QString &value)
{
    if (value == QLatin1String("True"))
        return QStringLiteral("1");
    if (value == QLatin1String("False"))
        return QStringLiteral("0");
    return value;
}

// One Parameter element; unicode tells the packet's String form. Compressed
// values inflate from one budget of the whole packet, so that many values
// together cannot exhaust memory any more than one can.
std::unique_ptr<TPackerParameter> ReadParameter(const pugi::xml_node &node, bool unicode,
                                                qint64 &inflateBudget)
{
    // The first of each attribute counts, in one pass over them.
    pugi::xml_attribute type, name, blobFlag, cdataFlag, rawFlag, compressedFlag;
    const struct {
        const char *Name;
        pugi::xml_attribute *Slot;
    } wanted[] = {{"Type", &type},       {"Name", &name},   {"Blob", &blobFlag},
                  {"CData", &cdataFlag}, {"raw", &rawFlag}, {"Compressed", &compressedFlag}};
    for (pugi::xml_attribute attribute : node.attributes()) {
        const char *n = attribute.name();
        for (const auto &w : wanted) {
            if (n[0] == w.Name[0] && std::strcmp(n, w.Name) == 0) {
                if (!*w.Slot)
                    *w.Slot = attribute;
                break;
            }
        }
    }
    if (!type)
        throw EPackerError("Parameter without the attribute Type");
    if (!name)
        throw EPackerError("Parameter without the attribute Name");
    auto parameter = std::make_unique<TPackerParameter>();
    parameter->Type = TypeFromAnsi(type.value());
    parameter->Name = UpperCaseAscii(AnsiToUnicode(name.value(), qsizetype(std::strlen(name.value()))));
    const bool blob = ReadFlag(blobFlag);
    const bool cdata = ReadFlag(cdataFlag);
    const bool raw = ReadFlag(rawFlag);
    const bool compressed = ReadFlag(compressedFlag);
    if (parameter->Type == ptString && blob)
        parameter->Type = ptBlob;

    QByteArray storage;
    const bool text = parameter->Type == ptString || parameter->Type == ptBlob;
    if (!text) {
        const QByteArrayView content = ContentOf(node, storage);
        parameter->Value = AnsiToUnicode(content.data(), content.size());
    } else if (raw) {
        parameter->Value = QString::fromUtf8(ContentOf(node, storage));
        parameter->Flags = pfRaw;
    } else if (cdata) {
        const pugi::xml_node first = node.first_child();
        const QByteArray section = first ? GetXmlNodeBytes(first) : GetXmlNodeBytes(node);
        parameter->Flags = pfCData;
        if (parameter->Type == ptString)
            parameter->Data = UnicodeToAnsi(UnescapeCData(QString::fromUtf8(section)));
        else
            parameter->Data = QByteArray(section).replace("]!]", "]]");
        parameter->Type = ptBlob;
    } else if (parameter->Type == ptString && unicode) {
        parameter->Value = Utf16FromBase64(ContentOf(node, storage));
    } else {
        const QByteArrayView content = ContentOf(node, storage);
        QByteArray bytes = DecodeBase64Bytes(content.data(), content.size());
        if (compressed) {
            bytes = DecompressRawString(bytes, inflateBudget);
            inflateBudget -= bytes.size();
        }
        if (unicode)
            parameter->Data = std::move(bytes);
        else
            parameter->Value = AnsiToUnicode(bytes);
    }
    return parameter;
}

} // namespace

QByteArray TPackerParameter::Bytes() const
{
    return Data.isEmpty() ? UnicodeToAnsi(Value) : Data;
}

TPacker::TPacker(QByteArray *packet)
{
    FParameters.SetDuplicates(TDuplicates::Accept);
    // Names are upper-cased before they enter the list and before every
    // lookup, so comparing code units gives the order of the Latin-folding
    // comparison without folding each character.
    FParameters.SetCaseSensitive(true);
    FLoading = true;
    try {
        SetPacket(packet);
    } catch (const std::exception &e) {
        FDeferredError = QString::fromUtf8(e.what());
    }
    FLoading = false;
}

TPacker::~TPacker() = default;

QString TPacker::TypeToName(int type)
{
    const std::string_view text = TypeText(type);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

int TPacker::TypeFromName(const QString &upperName)
{
    if (upperName == QLatin1String("STRING"))
        return ptString;
    if (upperName == QLatin1String("INTEGER"))
        return ptInteger;
    if (upperName == QLatin1String("DOUBLE"))
        return ptDouble;
    if (upperName == QLatin1String("DATETIME"))
        return ptDateTime;
    return ptUnknown;
}

// ---------------------------------------------------------------- lookups

int TPacker::IndexOf(const QString &name)
{
    return IndexOfUpper(UpperCaseAscii(name));
}

int TPacker::IndexOfUpper(const QString &upperName)
{
    if (!FDeferredError.isEmpty())
        throw EPackerError(FDeferredError.toStdString());
    // After 30 ms without additions the list is sorted once, so a burst of
    // additions costs no sorting and later lookups halve.
    if (!FParameters.Sorted() && FParameters.Count() > 0 && std::uint32_t(Tick() - FLastUnsortTick) > 30)
        FParameters.SetSorted(true);
    return int(FParameters.IndexOf(upperName));
}

TPackerParameter *TPacker::FindParameter(const QString &name)
{
    const int index = IndexOf(name);
    return index < 0 ? nullptr : FParameters.Objects(index).get();
}

TPackerParameter *TPacker::ParameterAt(int index) const
{
    return index < 0 || index >= Count() ? nullptr : FParameters.Objects(index).get();
}

void TPacker::Clear()
{
    FParameters.Clear();
    FParameters.SetSorted(false);
}

// ---------------------------------------------------------------- adding

void TPacker::Changed()
{
    FModified = true;
    if (AutoUpdate)
        UpdatePacket();
}

void TPacker::AddParameter(std::unique_ptr<TPackerParameter> parameter)
{
    if (!parameter)
        return;
    parameter->Name = UpperCaseAscii(std::move(parameter->Name));
    const int index = IndexOfUpper(parameter->Name);
    if (index >= 0) {
        TPackerParameter &existing = *FParameters.Objects(index);
        existing.Type = parameter->Type;
        existing.Name = parameter->Name;
        existing.Value = std::move(parameter->Value);
        existing.Data = std::move(parameter->Data);
        existing.Flags = parameter->Flags;
    } else {
        if (FParameters.Sorted()) {
            FParameters.SetSorted(false);
            FLastUnsortTick = Tick();
        }
        const QString key = parameter->Name;
        FParameters.Add(key, std::move(parameter));
    }
    Changed();
}

namespace {
std::unique_ptr<TPackerParameter> MakeParameter(const QString &name, int type, QString value = {},
                                                QByteArray data = {}, int flags = 0)
{
    auto parameter = std::make_unique<TPackerParameter>();
    parameter->Name = name;
    parameter->Type = type;
    parameter->Value = std::move(value);
    parameter->Data = std::move(data);
    parameter->Flags = std::uint8_t(flags & (pfCData | pfRaw));
    return parameter;
}
} // namespace

void TPacker::AddString(const QString &name, const QString &value, int flags)
{
    AddParameter(MakeParameter(name, ptString, value, {}, flags));
}

void TPacker::AddInteger(const QString &name, int value)
{
    AddParameter(MakeParameter(name, ptInteger, QString::number(value)));
}

void TPacker::AddDouble(const QString &name, double value)
{
    AddParameter(MakeParameter(name, ptDouble, FormatFloatGeneral(value)));
}

void TPacker::AddDateTime(const QString &name, TDateTime value)
{
    AddParameter(MakeParameter(name, ptDateTime,
                               value > 0 && std::isfinite(value) ? FormatFloatGeneral(value) : QString()));
}

void TPacker::AddBlob(const QString &name, const QByteArray &bytes)
{
    if (Unicode)
        AddParameter(MakeParameter(name, ptBlob, {}, bytes));
    else
        AddParameter(MakeParameter(name, ptBlob, AnsiToUnicode(bytes)));
}

void TPacker::AddBlobStream(const QString &name, QIODevice &stream, int flags)
{
    const QByteArray bytes = stream.readAll();
    if (Unicode)
        AddParameter(MakeParameter(name, ptBlob, {}, bytes, flags));
    else
        AddParameter(MakeParameter(name, ptBlob, AnsiToUnicode(bytes), {}, flags));
}

void TPacker::AddEmpty(const QString &name, int type)
{
    AddParameter(MakeParameter(name, type));
}

// ---------------------------------------------------------------- reading values

QString TPacker::GetString(const QString &name)
{
    const TPackerParameter *p = FindParameter(name);
    if (!p)
        return {};
    return p->Value.isEmpty() && !p->Data.isEmpty() ? AnsiToUnicode(p->Data) : p->Value;
}

int TPacker::GetInteger(const QString &name)
{
    const TPackerParameter *p = FindParameter(name);
    if (!p)
        return 0;
    bool ok = false;
    const int value = TrueFalse(p->Value).toInt(&ok, 10);
    return ok ? value : 0;
}

double TPacker::GetDouble(const QString &name)
{
    const TPackerParameter *p = FindParameter(name);
    double value = 0;
    if (p)
        ReadNumber(TrueFalse(p->Value), value);
    return value;
}

TDateTime TPacker::GetDateTime(const QString &name)
{
    const TPackerParameter *p = FindParameter(name);
    double value = 0;
    if (p)
        ReadNumber(p->Value, value);
    return value;
}

QByteArray TPacker::GetBlob(const QString &name)
{
    const TPackerParameter *p = FindParameter(name);
    return p ? p->Bytes() : QByteArray();
}

void TPacker::GetBlobStream(const QString &name, QIODevice &stream)
{
    if (const TPackerParameter *p = FindParameter(name))
        stream.write(p->Bytes());
}

bool TPacker::HasParameter(const QString &name)
{
    return IndexOf(name) >= 0;
}

bool TPacker::IsParameterEmpty(const QString &name)
{
    const TPackerParameter *p = FindParameter(name);
    if (!p)
        return true;
    return p->Type == ptBlob ? p->Data.isEmpty() && p->Value.isEmpty() : p->Value.isEmpty();
}

int TPacker::GetParameterType(const QString &name)
{
    const TPackerParameter *p = FindParameter(name);
    return p ? p->Type : ptUnknown;
}

void TPacker::DeleteParameter(const QString &name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return;
    FParameters.Delete(index);
    Changed();
}

// ---------------------------------------------------------------- writing

void TPacker::WriteParameter(QByteArray &out, const TPackerParameter &p) const
{
    const bool blob = p.Type == ptBlob;
    enum { Plain, Raw, CData } form = Plain;
    QByteArray content; // the escaped content of the Raw and CData forms
    if (p.Type == ptString && (p.Flags & pfRaw)) {
        // Only values that read back unchanged travel in the raw form;
        // others take the plain form, which every reader accepts.
        if (!HasXmlHostile(p.Value)) {
            form = Raw;
            AppendEscapedText(content, p.Value.toUtf8());
        }
    } else if (p.Type == ptString && (p.Flags & pfCData)) {
        // Read back, a CDATA String becomes 8-bit text: it must fit the code page.
        if (!HasXmlHostile(p.Value) && IsCodePageText(p.Value) && !p.Value.contains(QLatin1String("]!]"))) {
            content = EscapeCData(p.Value).toUtf8();
            if (IsSafeCData(content))
                form = CData;
        }
    } else if (blob && (p.Flags & pfCData)) {
        const QByteArray bytes = p.Bytes();
        if (!HasXmlHostile(bytes) && !bytes.contains("]!]")) {
            content = QByteArray(bytes).replace("]]", "]!]");
            if (IsSafeCData(content))
                form = CData;
        }
    }

    const bool text = p.Type == ptString || blob;
    QByteArray plain;
    bool compressed = false;
    if (text && form == Plain && !(p.Type == ptString && Unicode)) {
        plain = blob ? p.Bytes() : UnicodeToAnsi(p.Value);
        if (Compress && plain.size() > CompressAbove) {
            plain = CompressRawString(plain);
            compressed = true;
        }
    }

    // The start tag, and the value of a number, through a cursor.
    constexpr qsizetype StartTagRoom = 128;
    const qsizetype start = out.size();
    out.resize(start + StartTagRoom + LongestReference * (p.Name.size() + (text ? 0 : p.Value.size())));
    char *o = out.data() + start;
    o = Put(o, "<Parameter Type='");
    o = Put(o, TypeText(p.Type));
    o = Put(o, "' Name='");
    o = PutAnsi<AttributeReference>(o, p.Name);
    if (compressed)
        o = Put(o, "' Compressed='1");
    if (blob)
        o = Put(o, "' Blob='1");
    if (form == Raw)
        o = Put(o, "' raw='1");
    else if (form == CData)
        o = Put(o, "' xml:space='preserve' CData='1");
    o = Put(o, "'>");
    if (!text) {
        // Number texts need no escaping; anything else read into these types
        // is escaped, so it cannot break the text.
        o = PutAnsi<TextReference>(o, p.Value);
        o = Put(o, "</Parameter>");
        out.truncate(o - out.constData());
        return;
    }
    out.truncate(o - out.constData());
    if (form == Raw) {
        out += content;
    } else if (form == CData) {
        out += "<![CDATA[";
        out += content;
        out += "]]>";
    } else if (p.Type == ptString && Unicode) {
        AppendBase64Lines(out, reinterpret_cast<const char *>(p.Value.constData()), p.Value.size() * 2);
    } else {
        AppendBase64Lines(out, plain.constData(), plain.size());
    }
    out += "</Parameter>";
}

void TPacker::UpdatePacket()
{
    qsizetype size = 1024;
    for (qsizetype i = 0; i < FParameters.Count(); ++i)
        size += TextSizeEstimate(*FParameters.Objects(i));
    QByteArray out;
    out.reserve(std::max<qsizetype>(size, 102400));
    out += Unicode ? "<Parameters unicode='1'>" : "<Parameters>";
    for (qsizetype i = 0; i < FParameters.Count(); ++i)
        WriteParameter(out, *FParameters.Objects(i));
    out += "</Parameters>";
    if (FPacket)
        *FPacket = out;
    if (IsLogLevelOn(llPacket))
        WriteLog("TPacker::UpdatePacket", AnsiToUnicode(MaskPacketSecrets(out)), llPacket);
}

QByteArray *TPacker::GetPacket()
{
    if (FModified)
        UpdatePacket();
    FModified = false;
    return FPacket;
}

// ---------------------------------------------------------------- reading the text

void TPacker::SetPacket(QByteArray *packet)
{
    FModified = false;
    FPacket = packet;
    FDeferredError.clear(); // a new packet is a fresh start
    Clear();
    if (!FPacket || FPacket->isEmpty())
        return;
    if (IsLogLevelOn(llPacket))
        WriteLog("TPacker::SetPacket", AnsiToUnicode(MaskPacketSecrets(*FPacket)), llPacket);
    try {
        Read();
    } catch (const std::exception &e) {
        Fail(QString::fromUtf8(e.what()));
    } catch (...) {
        Fail({});
    }
}

void TPacker::Fail(const QString &reason)
{
    const QString text = reason.isEmpty() ? QString::fromUtf8("Неизвестная ошибка обработки пакета")
                                          : ProcessingError + reason;
    WriteLog(text, AnsiToUnicode(MaskPacketSecrets(*FPacket)), llError);
    throw EPackerError(text.toStdString());
}

void TPacker::Read()
{
    pugi::xml_document document;
    // Each byte is one character of the 8-bit code page: the parser hands the
    // bytes on unchanged. White space alone inside an element is kept; between
    // elements it is dropped.
    const pugi::xml_parse_result result =
        document.load_buffer(FPacket->constData(), size_t(FPacket->size()),
                             pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result)
        throw EPackerError(std::string(result.description()) + " at offset " + std::to_string(result.offset));
    pugi::xml_node root;
    for (pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_element) {
            if (root)
                throw EPackerError("More than one top-level element");
            root = node;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            if (!IsBlank(node.value()))
                throw EPackerError("Text outside the root element");
        }
    }
    if (!root)
        throw EPackerError("No root element");
    if (std::strcmp(root.name(), "Parameters") != 0)
        throw EPackerError("Wrong root node - " + AnsiToUnicode(QByteArray(root.name())).toStdString());
    {
        bool ok = false;
        Unicode = QByteArray(root.attribute("unicode").value()).trimmed().toInt(&ok) == 1 && ok;
    }

    qsizetype count = 0;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling())
        ++count;
    FParameters.Reserve(count);
    qint64 inflateBudget = MaxInflatedSize();
    for (pugi::xml_node node : root.children()) {
        if (node.type() == pugi::node_pcdata && IsBlank(node.value()))
            continue;
        if (node.type() != pugi::node_element)
            throw EPackerError("Text outside a parameter");
        std::unique_ptr<TPackerParameter> parameter = ReadParameter(node, Unicode, inflateBudget);
        const QString key = parameter->Name;
        FParameters.Add(key, std::move(parameter));
    }
    FParameters.SetSorted(true);
}

// ---------------------------------------------------------------- escapes and secrets

QString EscapeXmlText(const QString &text)
{
    return ReplaceAll(ReplaceAll(ReplaceAll(text, "&", "&amp;"), ">", "&gt;"), "<", "&lt;");
}

QString EscapeCData(const QString &text)
{
    return ReplaceAll(text, "]]", "]!]");
}

QString UnescapeCData(const QString &text)
{
    return ReplaceAll(text, "]!]", "]]");
}

bool IsSecretParameterName(const QString &name)
{
    const QString upper = UpperCaseAscii(name.trimmed());
    static const QStringList Exact = {"PASS",        "PIN",        "PARAMETER", "PARAMETER2",
                                      "SESSION_KEY", "SESSIONKEY", "KEY_BLOB",  "KEYBLOB"};
    return Exact.contains(upper) || upper.contains(QLatin1String("PASSWORD"))
           || upper.contains(QLatin1String("PRIVATE")) || upper.endsWith(QLatin1String("PWD"));
}

QByteArray MaskPacketSecrets(const QByteArray &packet)
{
    QByteArray out;
    qsizetype copied = 0, at = 0;
    while ((at = packet.indexOf('<', at)) >= 0) {
        const qsizetype nameStart = at + 1;
        if (nameStart >= packet.size() || packet[nameStart] == '/' || packet[nameStart] == '!'
            || packet[nameStart] == '?') {
            ++at;
            continue;
        }
        // The start tag, quotes respected.
        qsizetype end = nameStart;
        char quote = 0;
        for (; end < packet.size(); ++end) {
            const char c = packet[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= packet.size())
            break;
        const QByteArray tag = packet.mid(at, end - at);
        qsizetype nameAttribute = -1;
        for (qsizetype i = tag.indexOf("Name="); i >= 0; i = tag.indexOf("Name=", i + 1))
            if (i > 0
                && (tag[i - 1] == ' ' || tag[i - 1] == '\t' || tag[i - 1] == '\n' || tag[i - 1] == '\r')) {
                nameAttribute = i;
                break;
            }
        at = end + 1;
        if (nameAttribute < 0 || tag.endsWith('/'))
            continue;
        const qsizetype valueStart = nameAttribute + 6;
        if (valueStart > tag.size())
            continue;
        const char q = tag[valueStart - 1];
        const qsizetype valueEnd = tag.indexOf(q, valueStart);
        if ((q != '\'' && q != '"') || valueEnd < 0)
            continue;
        if (!IsSecretParameterName(AnsiToUnicode(tag.mid(valueStart, valueEnd - valueStart))))
            continue;
        qsizetype elementEnd = nameStart;
        while (elementEnd < packet.size() && !QByteArrayView(" \t\r\n/>").contains(packet[elementEnd]))
            ++elementEnd;
        const QByteArray closing = "</" + packet.mid(nameStart, elementEnd - nameStart);
        qsizetype contentEnd = packet.indexOf(closing, at);
        if (contentEnd < 0)
            contentEnd = packet.size();
        out += packet.mid(copied, at - copied);
        out += "***";
        copied = at = contentEnd;
    }
    out += packet.mid(copied);
    return out;
}

void SetPackerTickSource(std::uint32_t (*tick)())
{
    TickSource = tick;
}

} // namespace vorn

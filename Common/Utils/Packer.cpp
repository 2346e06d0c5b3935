#include "Packer.h"

#include "CodePage.h"
#include "CompressUtils.h"
#include "Log.h"
#include "StringUtils.h"
#include "SystemQueries.h"
#include "TextUtils.h"
#include "XmlNodeText.h"

#include <QIODevice>

#include <atomic>
#include <cmath>
#include <cstring>

namespace vorn {
namespace {

std::atomic<std::uint32_t (*)()> TickSource{nullptr};

std::uint32_t Tick()
{
    const auto tick = TickSource.load();
    return tick ? tick() : GetTickCount();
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
// the attribute or start markup.
void AppendAttribute(QByteArray &out, const QByteArray &value)
{
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

void AppendEscapedText(QByteArray &out, const QByteArray &text)
{
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '\r': // the parser would turn it into LF
            out += "&#13;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

bool ReadFlag(const pugi::xml_node &node, const char *name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return false;
    bool ok = false;
    const int value = QByteArray(attribute.value()).trimmed().toInt(&ok);
    if (!ok)
        throw EPackerError(std::string("Attribute ") + name + " is not a whole number: " + attribute.value());
    return value == 1;
}

QString FromUtf16Le(const QByteArray &bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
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

} // namespace

QByteArray TPackerParameter::Bytes() const
{
    return Data.isEmpty() ? UnicodeToAnsi(Value) : Data;
}

TPacker::TPacker(QByteArray *packet)
{
    FParameters.SetDuplicates(TDuplicates::Accept);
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
    switch (type) {
    case ptString:
    case ptBlob:
        return QStringLiteral("String");
    case ptInteger:
        return QStringLiteral("Integer");
    case ptDouble:
        return QStringLiteral("Double");
    case ptDateTime:
        return QStringLiteral("DateTime");
    default:
        return QStringLiteral("Unknown");
    }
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
    if (!FDeferredError.isEmpty())
        throw EPackerError(FDeferredError.toStdString());
    // After 30 ms without additions the list is sorted once, so a burst of
    // additions costs no sorting and later lookups halve.
    if (!FParameters.Sorted() && FParameters.Count() > 0 && std::uint32_t(Tick() - FLastUnsortTick) > 30)
        FParameters.SetSorted(true);
    return int(FParameters.IndexOf(UpperCaseAscii(name)));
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
    parameter->Name = UpperCaseAscii(parameter->Name);
    const int index = IndexOf(parameter->Name);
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

    out += "<Parameter Type='";
    out += TypeToName(p.Type).toLatin1();
    out += "' Name='";
    AppendAttribute(out, UnicodeToAnsi(p.Name));
    if (compressed)
        out += "' Compressed='1";
    if (blob)
        out += "' Blob='1";
    if (form == Raw)
        out += "' raw='1";
    else if (form == CData)
        out += "' xml:space='preserve' CData='1";
    out += "'>";
    if (!text) {
        // Number texts need no escaping; anything else read into these types
        // is escaped, so it cannot break the text.
        AppendEscapedText(out, UnicodeToAnsi(p.Value));
    } else if (form == Raw) {
        out += content;
    } else if (form == CData) {
        out += "<![CDATA[";
        out += content;
        out += "]]>";
    } else if (p.Type == ptString && Unicode) {
        AppendBase64Lines(out, reinterpret_cast<const char *>(p.Value.utf16()), p.Value.size() * 2);
    } else {
        AppendBase64Lines(out, plain.constData(), plain.size());
    }
    out += "</Parameter>";
}

void TPacker::UpdatePacket()
{
    QByteArray out;
    out.reserve(102400);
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
            if (!QByteArray(node.value()).trimmed().isEmpty())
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

    for (pugi::xml_node node : root.children()) {
        if (node.type() == pugi::node_pcdata && QByteArray(node.value()).trimmed().isEmpty())
            continue;
        if (node.type() != pugi::node_element)
            throw EPackerError("Text outside a parameter");
        const pugi::xml_attribute typeAttribute = node.attribute("Type");
        const pugi::xml_attribute nameAttribute = node.attribute("Name");
        if (!typeAttribute)
            throw EPackerError("Parameter without the attribute Type");
        if (!nameAttribute)
            throw EPackerError("Parameter without the attribute Name");
        auto parameter = std::make_unique<TPackerParameter>();
        parameter->Type = TypeFromName(UpperCaseAscii(AnsiToUnicode(QByteArray(typeAttribute.value()))));
        parameter->Name = UpperCaseAscii(AnsiToUnicode(QByteArray(nameAttribute.value())));
        const bool blob = ReadFlag(node, "Blob");
        const bool cdata = ReadFlag(node, "CData");
        const bool raw = ReadFlag(node, "raw");
        const bool compressed = ReadFlag(node, "Compressed");
        if (parameter->Type == ptString && blob)
            parameter->Type = ptBlob;

        const bool text = parameter->Type == ptString || parameter->Type == ptBlob;
        if (!text) {
            parameter->Value = AnsiToUnicode(GetXmlNodeBytes(node));
        } else if (raw) {
            parameter->Value = QString::fromUtf8(GetXmlNodeBytes(node));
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
        } else {
            QByteArray bytes;
            const pugi::xml_node first = node.first_child();
            if (first && !first.next_sibling() && first.type() == pugi::node_pcdata) {
                const char *value = first.value();
                bytes = DecodeBase64Bytes(value, qsizetype(std::strlen(value)));
            } else {
                bytes = DecodeBase64Bytes(GetXmlNodeBytes(node));
            }
            if (parameter->Type == ptString && Unicode) {
                parameter->Value = FromUtf16Le(bytes);
            } else {
                if (compressed)
                    bytes = DecompressRawString(bytes);
                if (Unicode)
                    parameter->Data = std::move(bytes);
                else
                    parameter->Value = AnsiToUnicode(bytes);
            }
        }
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

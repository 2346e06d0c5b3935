// A string builder whose operations chain: b.Add("a").Add(x).Put(0, "[").
#pragma once

#include "CodePage.h"

#include <QString>

namespace vorn {

// Gathers text in one QString that Add extends and Put inserts into; both return the builder
// itself, so a chain edits one text.
class TMyStringBuilder {
public:
    TMyStringBuilder() = default;
    explicit TMyStringBuilder(const QString &text) : FText(text) {}

    TMyStringBuilder &Add(const QString &text)
    {
        FText += text;
        return *this;
    }
    TMyStringBuilder &Add(const char16_t *text)
    {
        FText += QString::fromUtf16(text);
        return *this;
    }
    // 8-bit text in Windows-1251.
    TMyStringBuilder &Add(const char *ansi)
    {
        FText += AnsiToUnicode(QByteArray(ansi));
        return *this;
    }
    TMyStringBuilder &Add(QChar c)
    {
        FText += c;
        return *this;
    }
    TMyStringBuilder &Put(qsizetype index, const QString &text)
    {
        // An index past the end first pads the text with spaces.
        FText.insert(index, text);
        return *this;
    }
    TMyStringBuilder &Put(qsizetype index, const QString &text, int count)
    {
        // On "x", Put(0, "ab", 2) gives "ababx"; a count below 1 inserts nothing.
        FText.insert(index, text.repeated(count));
        return *this;
    }

    qsizetype Length() const { return FText.size(); }
    void Clear() { FText.clear(); }
    // Refers to the builder's own text, which later calls change: copy it to keep a result.
    const QString &ToString() const { return FText; }

private:
    QString FText;
};

} // namespace vorn

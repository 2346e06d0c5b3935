// Names for the cases of parameterised tests. GoogleTest takes only Latin
// letters, digits and underscores in a case's name, and CTest lists each
// case by it, so a failing case can be named and run again alone
// (--gtest_filter, ctest -R).
#pragma once

#include <QString>

#include <cctype>
#include <string>
#include <string_view>

namespace vorn::test {

// Free text as a case name: Latin letters and digits kept, Russian and
// Kazakh letters spelt in Latin ones, a minus before a digit "minus", every
// other run of characters one underscore; "none" for text that keeps
// nothing.
inline std::string CaseName(std::string_view text)
{
    static const char *const lower[] = {"a",  "b",  "v",  "g",    "d", "e", "zh", "z", "i",  "y", "k",
                                        "l",  "m",  "n",  "o",    "p", "r", "s",  "t", "u",  "f", "kh",
                                        "ts", "ch", "sh", "shch", "",  "y", "",   "e", "yu", "ya"};
    std::string name;
    bool gap = false;
    const auto put = [&](const std::string &letters) {
        if (letters.empty())
            return;
        if (gap && !name.empty())
            name += '_';
        gap = false;
        name += letters;
    };
    const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QChar c = whole[i];
        const char16_t u = c.unicode();
        if (u < 128 && c.isLetterOrNumber())
            put(std::string(1, char(u)));
        else if (u == '-' && i + 1 < whole.size() && whole[i + 1].isDigit()) {
            gap = true;
            put("minus");
        } else if (u >= 0x0430 && u <= 0x044F)
            put(lower[u - 0x0430]);
        else if (u >= 0x0410 && u <= 0x042F) {
            std::string letters = lower[u - 0x0410];
            if (!letters.empty())
                letters[0] = char(std::toupper(letters[0]));
            put(letters);
        } else if (u == 0x0451 || u == 0x0401)
            put(u == 0x0451 ? "yo" : "Yo");
        else if (c.isLetter())
            put(c.toLower() == c ? "x" : "X"); // a letter of another alphabet
        else
            gap = true;
    }
    return name.empty() ? std::string("none") : name;
}

inline std::string CaseName(const char *text)
{
    return CaseName(std::string_view(text));
}

inline std::string CaseName(const QString &text)
{
    return CaseName(std::string_view(text.toStdString()));
}

// A number as a case name: "12", "2_5", "minus5".
inline std::string CaseName(double number)
{
    return CaseName(QString::number(number).toStdString());
}

} // namespace vorn::test

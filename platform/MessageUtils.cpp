/*
 * Turns message numbers into the words of a message box and passes the box to UiPort(). A number
 * is looked up first in the server's table, then among the built-in texts, and otherwise becomes a
 * phrase naming it. Captions skip the built-in texts and fall back on the icon flags. The box
 * methods return what UiPort() returns, and one shared instance is reached through MessageUtils(),
 * which gives null until SetMessageUtils() has run.
 */
#include "MessageUtils.h"

#include "MemData.h"
#include "UiPort.h"

#include <atomic>

namespace vorn {
namespace {
std::atomic<TMessageUtils *> TheMessageUtils{nullptr};
}

QString MessageNumberText(double number)
{
    // Fifteen significant digits hide binary rounding noise, so 0.1 stays "0.1"; from 1e15 up the
    // text turns to exponent form.
    return QString::number(number, 'g', 15);
}

QString OwnMessageText(double number)
{
    // The numbers the program itself asks for: the texts of its questions
    // and of the stores' error boxes.
    static const struct {
        double Number;
        const char *Text;
    } texts[] = {
        {-1, "Ошибка"},
        {-100, "Неизвестная ошибка"},
        {-101, "Данные были изменены. Сохранить изменения?"},
        {-109, "Удалить выбранную запись?"},
        {100, "Ошибка безопасности"},
        {10000, "Ошибка базы данных"},
        {999999, "Ошибка"},
    };
    for (const auto &own : texts)
        if (own.Number == number)
            return QString::fromUtf8(own.Text);
    return {};
}

bool TMessageUtils::HasServerMessage(double number, QString &text) const
{
    // Looked up without moving the table's current record.
    if (FMessages && FMessages->Active() && FMessages->FindField(u"Message_ID")
        && FMessages->FindField(u"Message")) {
        const QVariant found = FMessages->Lookup("Message_ID", number, "Message");
        // A valid but empty value still counts as found, so the built-in text does not replace it.
        if (found.isValid()) {
            text = found.toString();
            return true;
        }
    }
    return false;
}

bool TMessageUtils::HasMessage(double number, QString &text) const
{
    if (HasServerMessage(number, text))
        return true;
    text = OwnMessageText(number);
    if (!text.isEmpty())
        return true;
    // The text is filled in even when the result is false; GetMessageText relies on this and
    // ignores the result.
    text = QStringLiteral("Сообщение № ") + MessageNumberText(number);
    return false;
}

QString TMessageUtils::GetMessageText(double number) const
{
    QString text;
    HasMessage(number, text);
    return text;
}

QString TMessageUtils::CaptionText(double number, int flags) const
{
    // A caption is the server's word or the kind of box: the program's own
    // texts are a box's body, and before the table is loaded a caption
    // naming, say, a database error would outshout what went wrong.
    QString text;
    if (HasServerMessage(number, text))
        return text;
    // The mask keeps only the icon bits: yes/no buttons with a question icon, 0x24, give 0x20 and
    // so "Вопрос".
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QStringLiteral("Ошибка");
    case MB_ICONQUESTION:
        return QStringLiteral("Вопрос");
    case MB_ICONWARNING:
        return QStringLiteral("Внимание");
    default:
        return QStringLiteral("Сообщение");
    }
}

int TMessageUtils::ShowMessageBox(int flags, double textNumber, double captionNumber) const
{
    return UiPort().MessageBox(GetMessageText(textNumber), CaptionText(captionNumber, flags), flags);
}

int TMessageUtils::ShowTextBox(const QString &text, int flags, double captionNumber) const
{
    return UiPort().MessageBox(text, CaptionText(captionNumber, flags), flags);
}

QString TMessageUtils::ComposeText(const QString &detail, double mainNumber, double secondNumber) const
{
    QString body;
    const bool known = HasMessage(mainNumber, body);
    // Kept so that the detail step can tell whether the body is still only the phrase for an
    // unknown number: 555 with detail "X" and no second message gives just "X".
    const QString unknownMain = known ? QString() : body;
    if (!known && mainNumber > 20000)
        body.clear();
    // Zero or a negative number means no second message, so built-in texts such as -1 cannot be
    // used here.
    if (secondNumber > 0)
        body += "    \n" + GetMessageText(secondNumber);
    if (!detail.isEmpty()) {
        if (!known && body == unknownMain)
            body.clear();
        body += body.isEmpty() ? detail : "    \n" + detail;
    }
    return body;
}

int TMessageUtils::ShowComposedBox(const QString &detail, int flags, double mainNumber, double secondNumber,
                                   double captionNumber) const
{
    return UiPort().MessageBox(ComposeText(detail, mainNumber, secondNumber),
                               CaptionText(captionNumber, flags), flags);
}

TMessageUtils *MessageUtils()
{
    return TheMessageUtils;
}

void SetMessageUtils(TMessageUtils *utils)
{
    // The previous instance is not deleted; its lifetime stays with the caller.
    TheMessageUtils = utils;
}

} // namespace vorn

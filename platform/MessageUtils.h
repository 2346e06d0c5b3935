// Message boxes whose caption and text come from the server's numbered
// messages (the data set "mdMESSAGES" of the central data module).
#pragma once

#include <QString>

namespace vorn {

class TdxMemData;

class TMessageUtils {
public:
    // The table is the data module's, with the fields "Message_ID" and
    // "Message"; it may be empty or not yet loaded.
    explicit TMessageUtils(TdxMemData *messages) : FMessages(messages) {}

    // The message's text from the server's table; where the table lacks it,
    // the program's own text for that number (OwnMessageText); a number it
    // knows no words for is named in words ("Сообщение № 555"), never shown
    // bare.
    QString GetMessageText(double number) const;
    // A box's caption: the message's text, or, when the table lacks it, a
    // word for the kind of box ("Ошибка", "Вопрос", "Внимание",
    // "Сообщение") by its icon; a caption never shows a number.
    QString CaptionText(double number, int flags) const;
    int ShowMessageBox(int flags, double textNumber, double captionNumber) const;
    int ShowTextBox(const QString &text, int flags, double captionNumber) const;
    // Main message, "    \n" and the second message (when above 0), "    \n"
    // and the detail; a main number the table lacks is dropped when it is
    // above 20000 or a detail follows.
    int ShowComposedBox(const QString &detail, int flags, double mainNumber, double secondNumber,
                        double captionNumber) const;
    QString ComposeText(const QString &detail, double mainNumber, double secondNumber) const;

private:
    // True when the server's table or the program's own texts hold the
    // number; else the text names the number in words.
    bool HasMessage(double number, QString &text) const;
    // True when the server's table holds the number.
    bool HasServerMessage(double number, QString &text) const;

    TdxMemData *FMessages;
};

// The process-wide instance, made by the start-up right after the data module.
TMessageUtils *MessageUtils();
void SetMessageUtils(TMessageUtils *utils);

// A message number as the platform writes it: "-109", "10000", "1.5".
QString MessageNumberText(double number);
// The program's own Russian text of a message the boxes ask for by number,
// for a server whose message table lacks it; empty for a number it does
// not know.
QString OwnMessageText(double number);

} // namespace vorn

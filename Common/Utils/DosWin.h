// Single-byte routines for Russian text: DOS (CP866) <-> Windows-1251,
// classification and case of Windows-1251 characters, the Russian key of a
// Latin key, Latin look-alikes, and a Cyrillic-only check. Texts are
// Windows-1251 bytes unless said otherwise.
#pragma once

#include <QByteArray>
#include <QString>

namespace vorn {

QByteArray StrCoder(const QByteArray &dos);     // CP866 -> 1251 by the first table
QByteArray StrCoder2Dos(const QByteArray &win); // 1251 -> CP866 by the second table
QByteArray DosWin(const QByteArray &dos);       // CP866 -> 1251; blank text gives ""
QByteArray WinToDos(const QByteArray &win);     // 1251 -> CP866; blank gives "", "[..." unchanged

bool RusK(char c);  // Cyrillic letter (Ё, ё, 0xC0-0xFF)
bool RusKZ(char c); // Cyrillic capital
bool RusKm(char c); // Cyrillic small letter
bool NumK(char c);  // digit
bool EngK(char c);  // 0x41-0x7A
bool NumKs(const QByteArray &text);

char UpRusCh(char c);
char DownRusCh(char c);
QByteArray UpperStr(const QByteArray &text);
// Every character through DownRusCh; an empty text gives the single byte 0x1B.
QByteArray UpSt(const QByteArray &text);
QByteArray UpSOne(const QByteArray &text);
QByteArray InvertStr(const QByteArray &text);
// mode 0: all blanks; 1: leading blanks; 2: every blank after the first non-blank.
QByteArray DelSp(const QByteArray &text, int mode);
// Latin letters that look Cyrillic become Cyrillic (A, B, C, E, H, K, M, O, P, T, X, y).
QByteArray GetRSChar(const QByteArray &text);
// The character on the same key of the Russian layout.
char GetEngRuskey(char c);
// True when every character is a Cyrillic letter; otherwise message names the first other one.
bool GetRusText(const QByteArray &text, QString &message);

} // namespace vorn

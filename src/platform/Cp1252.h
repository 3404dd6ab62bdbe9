#pragma once

// Cp1252: conversion between text and Windows code page 1252, the single-byte
// encoding of what goes to search engines and of the files in the original
// formats.

#include <QByteArray>
#include <QString>

// Windows code page 1252, the single-byte encoding of everything that crosses
// to engines and to files of the original formats. Qt has no codec for it.
namespace Cp1252 {

// Bytes to text: every byte maps to a character; the five bytes that the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 ... as
// Windows does.
QString toUnicode(const QByteArray& bytes);
QString toUnicode(const char* data, qsizetype size);
QChar toUnicode(unsigned char byte);

// Text to bytes: a character without a byte in the code page becomes '?'.
QByteArray fromUnicode(const QString& text);

// The byte of one character, or -1 when the code page has none.
int byteOf(char32_t ch);

// Whether every character of the text has a byte in the code page.
bool canEncode(const QString& text);

// Text files of the original formats (settings files, project text files):
// code page 1252 when every character fits, otherwise UTF-8 with a
// byte-order mark, so that no character is ever lost on disk.
QByteArray encodeText(const QString& text);
// Reads such a file: UTF-8 after a byte-order mark, UTF-8 without one where
// the bytes are valid UTF-8 (a file made in an editor), else code page 1252.
QString decodeText(const QByteArray& bytes);

}  // namespace Cp1252

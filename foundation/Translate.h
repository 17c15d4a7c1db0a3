#pragma once
// The message translation table. Every user-visible text is written in
// English in the program and passes through TranslateText just before it is
// shown; a text without a translation is shown in English.
//
// Language file: UTF-8 text, one pair a line, the English text and its
// translation separated by a tab. "\t", "\n", "\r" and "\\" stand for a tab,
// a line feed, a carriage return and a backslash. Empty lines and lines
// starting with "#" are skipped. The pairs are read in order and the first
// pair with an empty English text or an empty translation (a line without a
// tab included) ends the table. A text that occurs twice is translated by
// its later pair.

#include <cstdint>
#include <string_view>

// Reads the pairs of a language file (a POSIX path) into the table. False
// when the file cannot be read; the table is then left as it was.
bool LoadTranslations(const char* path);

// Reads pairs from language-file content already in memory.
void LoadTranslationsFromText(std::string_view content);

// The translation of the text, or the text itself. Never null. The pointer
// stays valid until ClearTranslations.
const char* TranslateText(const char* text);

// Frees every entry; afterwards every text comes back unchanged.
void ClearTranslations();

// h = (h << 4) ^ c over the bytes of the text, each taken as a signed value.
// The bucket of a text is the low 8 bits.
uint32_t HashText(const char* text);

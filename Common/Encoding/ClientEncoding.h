#pragma once
// The client's and the server's text encodings, chosen by index, and text
// decoding in them. The client's text class reads its characters through
// the client's encoding; the message layer (QoRPC/TextEncoding.h) converts
// message fields between the two.

#include <cstdint>
#include <string>
#include <string_view>

// Encoding indices 1..10 (Mac Roman, Windows Latin 1, ISO Latin 1, NextStep
// Latin, ASCII, Unicode, UTF-8, non-lossy ASCII, Shift JIS, Mac Japanese).
// The platform encoding of an index, or -1 for any other index.
int64_t EncodingFromIndex(int index);

// With skipSevenBit, fields holding only 7-bit characters are not converted.
void SetClientEncodingIndex(int index, bool skipSevenBit);
void SetServerEncodingIndex(int index);
int GetClientEncodingIndex();
int GetServerEncodingIndex();
bool SkipsSevenBitTexts();

// Text in the encoding of an index to and from code points; false when the
// index is unknown or the text cannot be converted.
bool DecodeInEncoding(int index, std::string_view bytes, std::u32string& out);
bool EncodeInEncoding(int index, std::u32string_view text, std::string& out);

// ---- Text in the client's encoding, by whole characters ----------------------
//
// The server's texts are bytes of the client's encoding in fixed fields. In
// Shift JIS the second byte of a double-byte character lies in 0x40-0x7E or
// 0x80-0xFC, so it may be the backslash, "]", "_", "@" or an ASCII letter
// (ソ is 83 5C, ダ 83 5F, カ 83 4A and ニ 83 6A). Such text is never searched
// for an ASCII byte, case-folded, cut to a byte count or compared without
// case byte by byte: it goes through the helpers below, which step by whole
// characters. A byte that begins no character of the encoding (a damaged or
// foreign field) stands as a character of its own; the rest of the text is
// still read as characters. Bytes below 0x40 are never part of a longer
// character in any of the encodings.

// The bytes of the character that begins at text[at] in the encoding of an
// index: 2 for a Shift JIS pair, 1 to 4 for UTF-8, 1 for a byte that begins
// no whole character and in the single-byte encodings. 0 at the end.
size_t CharacterLengthIn(int index, std::string_view text, size_t at);
// The same in the client's encoding.
size_t ClientCharacterLength(std::string_view text, size_t at);

// The code points of a text in the encoding of an index, character by
// character: every byte of a character that does not decode, and every byte
// that begins none, reads as U+FFFD.
std::u32string DecodeByCharacters(int index, std::string_view bytes);
// The code points of a C text read in the client's encoding, as
// DecodeByCharacters reads them.
std::u32string DecodeClientText(const char* text);

// The byte offset after the first `n` characters (the text's size when it
// has no more).
size_t ClientCharactersOffset(std::string_view text, size_t n);
// The byte offset of the first (from `from`, a character's start) or the
// last character `c`, an ASCII character; npos when none.
size_t FindClientCharacter(std::string_view text, char c, size_t from = 0);
size_t FindLastClientCharacter(std::string_view text, char c);
// The byte offset of the first place (from `from`, a character's start)
// where `piece` occurs in `text` beginning and ending between characters;
// npos when none (`from` for an empty piece).
size_t FindClientText(std::string_view text, std::string_view piece, size_t from = 0);

// The text without its leading (trailing) characters that are in `set`, a
// set of ASCII characters.
std::string_view ClientTextTrimmedLeft(std::string_view text, std::string_view set);
std::string_view ClientTextTrimmedRight(std::string_view text, std::string_view set);

// The text with its ASCII letters lower-cased (upper-cased); the bytes of
// longer characters stay as they are.
std::string ClientTextLowered(std::string_view text);
std::string ClientTextUppered(std::string_view text);
// The order of two texts ignoring the case of their ASCII letters: the
// lowered bytes compared as signed characters, a text that begins the other
// first; negative, 0 or positive. 0 exactly when the two are the same text
// but for the case of ASCII letters.
int CompareClientTextsNoCase(std::string_view a, std::string_view b);
bool SameClientTextNoCase(std::string_view a, std::string_view b);

// The longest beginning of a text in the client's encoding that ends on a
// whole character and takes at most `mostBytes` bytes, for a fixed field
// of the server's.
std::string ClientTextWithin(std::string_view text, size_t mostBytes);
// Copies ClientTextWithin(text, room) to `field` and returns its length; the
// bytes after it (the terminator, the padding) are the caller's.
size_t PutClientText(void* field, size_t room, std::string_view text);

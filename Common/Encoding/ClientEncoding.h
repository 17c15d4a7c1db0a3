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

// The code points of a C text read in the client's encoding; bytes that do
// not decode are taken one by one as Latin-1 characters.
std::u32string DecodeClientText(const char* text);

// The longest beginning of a text in the client's encoding that ends on a
// whole character and takes at most `mostBytes` bytes, for a fixed field
// of the server's. A text that does not decode is cut at the byte.
std::string ClientTextWithin(const std::string& text, size_t mostBytes);

#pragma once
// Text encodings of message fields. Texts travel in fixed-size fields; the
// message layer converts them in place between the server's encoding and the
// client's just before sending and just after receiving, but only when the
// two encoding indices differ.

#include <cstdint>
#include <string>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/StdStr/StdStr.h"

enum : int { kToServer = 0, kFromServer = 1 };

// Converts one text field of `capacity` bytes in place. 0, or -1 when the text
// cannot be represented (the field is then unchanged).
int ConvertTextField(char* field, uint32_t capacity, int direction);
// Converts the text fields of a message of `length` bytes that the table of
// its type lists for the direction; fields that do not lie wholly inside the
// message are left alone.
void ConvertMessageTexts(uint8_t* message, uint32_t length, int type, int direction);
// The same conversion for a whole string (at most 299 bytes result).
int ConvertString(CStdStr& text, int direction);
// A character above 126 in the first 300 characters.
bool HasEightBitCharacters(const char* text);
// Reads the text in the client's (which = 0) or server's (which = 1) encoding,
// gives its length in characters and writes it back as UTF-16 (host order)
// into the same buffer, within capacity bytes. 0, or -1 when it cannot.
int TextLength(char* text, uint32_t capacity, int32_t& length, int which);

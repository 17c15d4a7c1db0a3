#pragma once
// Reading JSON elements by name or index without touching the item tree:
// a child look-up that tolerates a missing parent, and readers that print
// an element and strip one pair of enclosing quotes from the printed text.
// Names are looked up without regard to case.

#include <cjson/cJSON.h>

#include <string>

// Null for a null object or a missing child.
cJSON* JsonGetChild(const cJSON* object, const char* name);
// The printed child without its enclosing quotes; empty when missing.
std::string JsonGetString(const cJSON* object, const char* name);
// The printed element at `index` without its quotes; empty past the end.
std::string JsonGetArrayString(const cJSON* array, int index);
// Null for an empty array or past the end.
cJSON* JsonGetArrayItem(const cJSON* array, int index);
// The leading decimal number of the value's text, as atoi reads it.
int JsonGetInt(const cJSON* object, const char* name);
int JsonGetArrayInt(const cJSON* array, int index);
// True when the upper-cased text begins with "+", "1", "T" or "Y".
bool JsonGetBool(const cJSON* object, const char* name);
// A text of two or more characters enclosed in the same quote character
// (double or single) loses both; any other text is returned unchanged.
std::string JsonStripQuotes(const std::string& text);

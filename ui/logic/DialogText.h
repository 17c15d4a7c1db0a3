#pragma once
// Texts of the list dialogs: what a typed text keeps in a record's field, and
// how a text too wide for its cell is shortened.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/CoreHelper.h"

namespace viewer {

// The typed text as a field of `fieldSize` bytes holds it: at most
// fieldSize - 1 bytes, cut at a UTF-8 character boundary.
std::string FieldText(const std::string& typed, size_t fieldSize);

// The width of a text in pixels, as the cell's font measures it.
using TextWidth = std::function<int(const std::string&)>;

// A text that fits when margin + its width is smaller than the cell width
// comes back whole; otherwise its last character becomes an ellipsis and
// characters before the ellipsis go one at a time until it fits or one
// character is left before it. Characters are UTF-8 sequences.
std::string ShortenToCell(const std::string& text, int margin, int cellWidth,
                          const TextWidth& width);

// The box of the deferred warnings: its texts, a blank line between them,
// then for each first line of the texts left out how many more there were
// ("Image doesn't exist!", a line break and "117 more are not listed
// here."). While the whole does not `fit` (the box shows a limited height,
// and a text past it was cut off unseen), the last texts held are left out
// too, down to the first one, so that the box ends on a whole text and
// counts the rest.
std::string DeferredWarningText(std::vector<std::string> texts,
                                std::vector<CMacCoreHelper::LeftOut> leftOut,
                                const std::function<bool(const std::string&)>& fits = {});

}  // namespace viewer

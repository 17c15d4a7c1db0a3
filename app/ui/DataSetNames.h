#pragma once
// The one-string dialog that asks a data set's or an entry's name: the
// dialog of that layout with its edit field 1, started with the name's
// text. OK copies the field back and answers true; Cancel answers false
// and leaves the name as it was. Names end up in 32-byte records: the
// field takes at most 31 bytes of UTF-8, whole characters only, and at most
// 31 bytes come back, cut before a character that would not fit whole.

#include <QWidget>
#include <string>

#include "ui/kit/Pane.h"

namespace viewer::dataset {

inline constexpr size_t kMaxNameBytes = 31;

bool AskForOneString(kit::PaneIDT dialogId, QWidget* parent, std::string& name);

}  // namespace viewer::dataset

/*
 * Builds a list of named sheet and plate sizes and finds them by name. The constructor passes its
 * table through Add, which converts each size to unit 7, micrometres, and Find hands out copies,
 * so callers do not depend on the list's lifetime.
 */
#include "Common/JobTicket/MediaSize.h"

#include "Common/Convert/Convert.h"
#include "Common/Encoding/ClientEncoding.h"

// Converts from the unit the size was stored in, so the caller need not know it.
double CMediaSize::GetWidth(int32_t unit) const {
  double v;
  ConvertDouble(width_, v, unit_, unit);
  return v;
}

double CMediaSize::GetHeight(int32_t unit) const {
  double v;
  ConvertDouble(height_, v, unit_, unit);
  return v;
}

CMediaSizeList::CMediaSizeList() : list_(10) {
  static const struct {
    const char* name;
    double width, height;
  } kSizes[] = {
      {"Sheet (Auto/User-defined)", 0, 0},
      {"Plate Heidelberg QM/PM 46", 340, 505},
      {"Plate Heidelberg GTO52", 400, 511},
      {"Plate Heidelberg SM52", 459, 525},
      {"Plate Heidelberg MO/SORD", 550, 650},
      {"Plate Heidelberg SM72", 624, 714},
      {"Plate Heidelberg SM74", 605, 745},
      {"254x381mm (10 x 15 in)", 254, 381},
      {"279x457mm (11 x 18 in)", 279, 457},
      {"279x470mm (11 x 18 1/2 in)", 279, 470},
      {"298x457mm (11 13/16 x 18 in)", 298, 457},
      {"324x459mm (12 3/4 x 18 1/16 in)", 324, 459},
      {"330x492mm (13 x 19 3/8 in)", 330, 492},
      {"335x485mm (13 3/16 x19 1/16 in)", 335, 485},
      {"335x485mm (13 3/16 x 19 1/16 in)", 335, 485},
      {"340x505mm (19 3/8 x 19 7/8i n)", 340, 505},
      {"340x505mm (19 3/8 x 19 7/8 in)", 340, 505},
      {"370x450mm (14 5/8 x 17 6/8 in)", 370, 450},
      {"368x451mm (14 1/2 x 17 3/4 in)", 368, 451},
      {"394x467mm (15 1/2 x 18 3/4 in)", 394, 467},
      {"394x476mm (15 1/2 x 18 3/4 in)", 394, 476},
      {"400x511mm (15 3/4 x 20 1/8 in)", 400, 511},
      {"459x525mm (18 1/16 x20 11/16in)", 459, 525},
      {"459x525mm (18 1/16 x20 11/16 in)", 459, 525},
  };
  // The table is in millimetres, unit 1: a width of 340 is stored as 340000. Some sizes appear
  // under two spellings, because Find compares whole names, spaces included.
  for (const auto& s : kSizes) Add(s.name, s.width, s.height, 1);
}

// The list holds plain pointers made by Add, so the entries must be deleted here.
CMediaSizeList::~CMediaSizeList() {
  while (!list_.IsEmpty()) delete static_cast<CMediaSize*>(list_.RemoveHead());
}

void CMediaSizeList::Add(const char* name, double width, double height, int32_t unit) {
  double w, h;
  ConvertDouble(width, w, unit, 7);
  ConvertDouble(height, h, unit, 7);
  list_.AddTail(new CMediaSize(name, w, h, 7));
}

namespace {

// A, B, ... as a, b, ...: whole characters of the client's encoding.
std::string Lowered(const char* text) {
  return ClientTextLowered(text ? text : "");
}

}  // namespace

// A null name is looked up as an empty text. The cast is there because GetNext is called on a
// non-const list; the entries are not changed.
int CMediaSizeList::Find(const char* name, CMediaSize& out) const {
  const std::string wanted = Lowered(name);
  for (POSITION p = list_.GetHeadPosition(); p;) {
    auto* entry = static_cast<CMediaSize*>(const_cast<CObList&>(list_).GetNext(p));
    if (Lowered(entry->GetName().c_str()) == wanted) {
      out = *entry;
      return 0;
    }
  }
  return -1;
}

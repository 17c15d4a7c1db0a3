#pragma once
// The fixed list of known sheet and plate sizes that an output step's media
// size can be picked from by name. Sizes are kept in micrometres.

#include <cstdint>

#include "Common/Lists/ObList.h"
#include "Common/StdStr/StdStr.h"

class CMediaSize {
 public:
  CMediaSize() = default;
  CMediaSize(const char* name, double width, double height, int32_t unit)
      : name_(name), width_(width), height_(height), unit_(unit) {}

  const CStdStr& GetName() const { return name_; }
  double GetWidth(int32_t unit) const;
  double GetHeight(int32_t unit) const;
  int32_t GetUnit() const { return unit_; }

 private:
  CStdStr name_;
  double width_ = 0.0;
  double height_ = 0.0;
  int32_t unit_ = 7;
};

class CMediaSizeList {
 public:
  CMediaSizeList();
  ~CMediaSizeList();
  CMediaSizeList(const CMediaSizeList&) = delete;
  CMediaSizeList& operator=(const CMediaSizeList&) = delete;

  // Appends an entry given in `unit`, stored in micrometres.
  void Add(const char* name, double width, double height, int32_t unit);
  // The first entry whose name equals `name` without regard to case: copied
  // to `out`, 0. -1 when none matches (`out` unchanged).
  int Find(const char* name, CMediaSize& out) const;
  int GetCount() const { return list_.GetCount(); }

 private:
  CObList list_;
};

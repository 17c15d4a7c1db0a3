#pragma once
// A settings store whose writes fail on demand, for the paths that report a
// failed save.

#include "foundation/DataBase.h"

// A store whose writes fail once armed.
class FailingStore : public CDataBase {
 public:
  using CDataBase::CDataBase;
  bool WriteRecord(const void* source, int32_t size, RecordType type, int32_t id) override {
    if (failWrites) return false;
    return CDataBase::WriteRecord(source, size, type, id);
  }
  bool failWrites = false;
};

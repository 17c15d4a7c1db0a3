#pragma once
// CConnection: one configured input (a RIP page buffer folder, a TIFF, LEN,
// PDI or RAS hot folder, or the empty input). The foundation only stores
// inputs and asks them a few questions; the input kinds implement them.

#include <cstdint>

class CAccessManager;

class CConnection {
 public:
  virtual ~CConnection() = default;
  // The input kind's extra file extension; none (null) for every kind but
  // TIFF.
  virtual const char* GetExtraExtension() const { return nullptr; }
  // Size in bytes of the input's stored record; the store reads and writes
  // that many bytes less 4, taken from the object after its leading table
  // reference.
  virtual int32_t GetRecordSize() const = 0;
  // A new access manager for this input; the caller owns it.
  virtual CAccessManager* NewAccessManager() = 0;
};

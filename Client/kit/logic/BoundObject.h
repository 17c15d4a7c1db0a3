#pragma once
// What a table or outline row shows: a model object answering values by
// key, as bound columns and sort descriptors read them. Values are text,
// numbers or switches; they compare within their kind (texts as the user
// reads them: case-insensitive, digits by number).

#include <cstdint>
#include <string>
#include <vector>

namespace ckit {

struct CellValue {
  enum class Kind { kNone, kText, kNumber, kBool };
  Kind kind = Kind::kNone;
  std::string text;
  double number = 0;
  bool flag = false;
  // The text as it sorts (platform::textenc::SortLetters), made at the first
  // comparison and kept, since a sort compares each row's value many times.
  // Texts are made by Text(), never changed afterwards.
  mutable std::string sortLetters;
  mutable bool sortLettersMade = false;

  static CellValue Text(std::string value);
  static CellValue Number(double value);
  static CellValue Bool(bool value);
  // Negative, zero or positive; none sorts first, then by kind.
  int Compare(const CellValue& other) const;
  bool operator==(const CellValue& other) const { return Compare(other) == 0; }
};

class BoundObject {
 public:
  virtual ~BoundObject() = default;
  virtual CellValue ValueForKey(const std::string& key) const = 0;
  // Answers whether the object took the value (an edited cell).
  virtual bool SetValueForKey(const std::string& key, const CellValue& value);
};

struct SortDescriptor {
  std::string key;
  bool ascending = true;
};

// Orders a before b by the descriptors in turn (stable for equal rows).
bool SortsBefore(const BoundObject& a, const BoundObject& b,
                 const std::vector<SortDescriptor>& descriptors);

}  // namespace ckit

#include "colour/ColorLibrary.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "colour/ColourRecords.h"
#include "foundation/DataBase.h"
#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "foundation/Xml.h"

namespace {

constexpr size_t kSignatureAt = 0, kIdAt = 4, kNameAt = 8, kAliasAt = 72, kRedAt = 88,
                 kGreenAt = 92, kBlueAt = 96;
constexpr size_t kV2NameAt = 4, kV2AliasAt = 68, kV2RedAt = 84, kV2GreenAt = 88, kV2BlueAt = 92;
constexpr size_t kV1NameAt = 4, kV1NameSize = 32, kV1RedAt = 36, kV1GreenAt = 40, kV1BlueAt = 44;
constexpr size_t kOptionsSize = 8, kRecentSize = 4;
constexpr RecordType kOptionsType = MakeRecordType("VTCO");

bool InUnitRange(float v) {
  return v >= 0.0f && v <= 1.0f;
}

struct DefaultColour {
  const char* name;
  const char* alias;
  float red, green, blue;
};
// "Gray" is black, as it always was; callers expect these exact values.
constexpr DefaultColour kDefaultColours[] = {
    {"Cyan", "C", 0, 1, 1},      {"Cyan", "cyn", 0, 1, 1},  {"Magenta", "M", 1, 0, 1},
    {"Magenta", "mag", 1, 0, 1}, {"Yellow", "Y", 1, 1, 0},  {"Yellow", "yel", 1, 1, 0},
    {"Black", "K", 0, 0, 0},     {"Black", "blk", 0, 0, 0}, {"Red", "R", 1, 0, 0},
    {"Green", "G", 0, 1, 0},     {"Blue", "B", 0, 0, 1},    {"White", "W", 1, 1, 1},
    {"Gray", "Grey", 0, 0, 0},
};

}  // namespace

// ---------------------------------------------------------------------------
// NamedColor

void NamedColor::SetName(const char* text) {
  CopyTextBounded(name, sizeof name, text ? text : "");
}
void NamedColor::SetAlias(const char* text) {
  CopyTextBounded(alias, sizeof alias, text ? text : "");
}

bool NamedColor::IsValid() const {
  return signature == kSignature && InUnitRange(red) && InUnitRange(green) && InUnitRange(blue) &&
         std::memchr(name, 0, sizeof name) != nullptr &&
         std::memchr(alias, 0, sizeof alias) != nullptr;
}

bool NamedColor::Equals(const NamedColor& other) const {
  return id == other.id && red == other.red && green == other.green && blue == other.blue;
}

void NamedColor::Store(std::span<uint8_t, kRecordSize> out) const {
  RecordWriter w(out);
  w.U32(kSignatureAt, signature);
  w.I32(kIdAt, id);
  w.Text(kNameAt, kNameSize, name);
  w.Text(kAliasAt, kAliasSize, alias);
  w.F32(kRedAt, red);
  w.F32(kGreenAt, green);
  w.F32(kBlueAt, blue);
}

bool NamedColor::Restore(std::span<const uint8_t, kRecordSize> in) {
  RecordReader r(in);
  signature = r.U32(kSignatureAt);
  id = r.I32(kIdAt);
  r.Text(kNameAt, kNameSize, name);
  r.Text(kAliasAt, kAliasSize, alias);
  red = r.F32(kRedAt);
  green = r.F32(kGreenAt);
  blue = r.F32(kBlueAt);
  return StoredTextFits(in, kNameAt, kNameSize) && StoredTextFits(in, kAliasAt, kAliasSize);
}

bool NamedColor::RestoreV2(std::span<const uint8_t, kRecordSizeV2> in) {
  RecordReader r(in);
  *this = NamedColor();
  r.Text(kV2NameAt, kNameSize, name);
  r.Text(kV2AliasAt, kAliasSize, alias);
  red = r.F32(kV2RedAt);
  green = r.F32(kV2GreenAt);
  blue = r.F32(kV2BlueAt);
  return StoredTextFits(in, kV2NameAt, kNameSize) && StoredTextFits(in, kV2AliasAt, kAliasSize);
}

bool NamedColor::RestoreV1(std::span<const uint8_t, kRecordSizeV1> in) {
  RecordReader r(in);
  *this = NamedColor();
  r.Text(kV1NameAt, kV1NameSize, name);  // 31 bytes at most: fits
  red = r.F32(kV1RedAt);
  green = r.F32(kV1GreenAt);
  blue = r.F32(kV1BlueAt);
  return true;
}

// ---------------------------------------------------------------------------
// The list

const NamedColor& ColorLibrary::GetColor(int32_t index) const {
  if (index < 0 || index >= GetCount()) return defaultColor_;
  return *colors_[static_cast<size_t>(index)];
}

bool ColorLibrary::InsertColor(int32_t index, const NamedColor& colour) {
  if (!InsertNumberedCopy(colors_, index, colour,
                          [this](NamedColor& copy) { return TakeListNumber(copy.id, nextId_); }))
    return false;
  ++changes_;
  return true;
}

void ColorLibrary::ReplaceColor(int32_t index, const NamedColor& colour) {
  if (index < 0 || index >= GetCount()) return;
  *colors_[static_cast<size_t>(index)] = colour;
  ++changes_;
}

bool ColorLibrary::RemoveColor(int32_t index) {
  if (index < 0 || index >= GetCount()) return false;
  const int32_t id = colors_[static_cast<size_t>(index)]->id;
  for (int32_t slot = 0; slot < recentCount_;) {
    if (recentIds_[slot] == id)
      RemoveRecent(slot);
    else
      ++slot;
  }
  colors_.erase(colors_.begin() + index);
  ++changes_;
  return true;
}

void ColorLibrary::SortByName() {
  std::stable_sort(colors_.begin(), colors_.end(), [](const auto& a, const auto& b) {
    return CompareText(a->name, b->name, false) < 0;
  });
  ++changes_;
}

bool ColorLibrary::FindByName(const char* text, NamedColor& out) const {
  if (text == nullptr) return false;
  for (const auto& c : colors_) {
    if (CompareText(c->name, text, true) == 0 || CompareText(c->alias, text, true) == 0) {
      out = *c;
      return true;
    }
  }
  return false;
}

namespace {

// Index of the first colour whose name and alias equal the texts ignoring
// the case of a-z, or -1.
int32_t IndexOfNameAndAlias(const std::vector<std::unique_ptr<NamedColor>>& colours,
                            const char* name, const char* alias) {
  if (name == nullptr || alias == nullptr) return -1;
  for (size_t i = 0; i < colours.size(); ++i) {
    const NamedColor& c = *colours[i];
    if (CompareText(c.name, name, true) == 0 && CompareText(c.alias, alias, true) == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

bool ColorLibrary::FindByNameAndAlias(const char* name, const char* alias, NamedColor& out) const {
  const int32_t i = IndexOfNameAndAlias(colors_, name, alias);
  if (i < 0) return false;
  out = *colors_[static_cast<size_t>(i)];
  return true;
}

int32_t ColorLibrary::FindByRGB(const NamedColor& colour) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    const NamedColor& c = *colors_[static_cast<size_t>(i)];
    if (c.red == colour.red && c.green == colour.green && c.blue == colour.blue) return i;
  }
  return -1;
}

int32_t ColorLibrary::FindIndexById(int32_t id) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (colors_[static_cast<size_t>(i)]->id == id) return i;
  return -1;
}

const NamedColor* ColorLibrary::FindById(int32_t id) const {
  const int32_t i = FindIndexById(id);
  return i < 0 ? nullptr : colors_[static_cast<size_t>(i)].get();
}

// ---------------------------------------------------------------------------
// Recent colours

int32_t ColorLibrary::GetRecentId(int32_t slot) const {
  return (slot < 0 || slot >= recentCount_) ? -1 : recentIds_[slot];
}

const NamedColor& ColorLibrary::GetRecent(int32_t slot) const {
  if (slot < 0 || slot >= recentCount_) return noneColor_;
  const NamedColor* c = FindById(recentIds_[slot]);
  return c ? *c : noneColor_;
}

bool ColorLibrary::AddRecent(const NamedColor& colour) {
  const int32_t id = colour.id;
  const int32_t n = recentCount_;
  if (n == 0) {
    recentIds_[0] = id;
    recentCount_ = 1;
  } else if (recentIds_[0] != id) {
    int32_t k = 1;
    while (k < n && recentIds_[k] != id) ++k;
    // Slots 0 .. k-1 move down one place; when the id was not in the list
    // (k == n) a full list pushes its oldest id into the spare ninth slot.
    for (int32_t i = k; i > 0; --i) recentIds_[i] = recentIds_[i - 1];
    recentIds_[0] = id;
    if (k == n && n < kMaxRecent) ++recentCount_;
  }
  return Save();
}

bool ColorLibrary::RemoveRecent(int32_t slot) {
  if (slot < 0 || slot >= recentCount_) return false;
  for (int32_t i = slot; i + 1 < recentCount_; ++i) recentIds_[i] = recentIds_[i + 1];
  --recentCount_;
  recentIds_[recentCount_] = -1;
  return true;
}

// ---------------------------------------------------------------------------
// Storage

bool ColorLibrary::AppendDefaultColors() {
  for (const auto& d : kDefaultColours) {
    NamedColor c;
    c.SetName(TranslateText(d.name));
    c.SetAlias(TranslateText(d.alias));
    c.red = d.red;
    c.green = d.green;
    c.blue = d.blue;
    if (!InsertColor(GetCount(), c)) return false;
  }
  return true;
}

// Reads the open file's recent slots and colours; true when a colour was
// read. The caller closes the file.
bool ColorLibrary::ReadColors() {
  uint8_t recent[kRecentSize];
  recentCount_ = 0;
  while (recentCount_ < kMaxRecent &&
         store_->ReadRecentColor(std::span<uint8_t, kRecentSize>(recent), recentCount_)) {
    recentIds_[recentCount_] = RecordReader(recent).I32(0);
    ++recentCount_;
  }

  NamedColor colour;
  uint8_t bytes[NamedColor::kRecordSize];
  // 1 appended, 0 skipped (a text without terminator or an invalid colour),
  // -1 out of memory.
  auto append = [&](bool textsFit) -> int {
    if (!textsFit || !colour.IsValid()) return 0;
    return InsertColor(GetCount(), colour) ? 1 : -1;
  };
  for (int32_t id = 0;
       store_->ReadNamedColor(std::span<uint8_t, NamedColor::kRecordSize>(bytes), id); ++id) {
    if (append(colour.Restore(std::span<const uint8_t, NamedColor::kRecordSize>(bytes))) < 0)
      return false;
  }
  if (GetCount() > 0) return true;

  // Older records get new ids.
  for (int32_t id = 0; store_->ReadNamedColorV2(
           std::span<uint8_t, NamedColor::kRecordSizeV2>(bytes, NamedColor::kRecordSizeV2), id);
       ++id) {
    if (append(colour.RestoreV2(std::span<const uint8_t, NamedColor::kRecordSizeV2>(
            bytes, NamedColor::kRecordSizeV2))) < 0)
      return false;
  }
  if (GetCount() > 0) return true;
  for (int32_t id = 0; store_->ReadNamedColorV1(
           std::span<uint8_t, NamedColor::kRecordSizeV1>(bytes, NamedColor::kRecordSizeV1), id);
       ++id) {
    if (append(colour.RestoreV1(std::span<const uint8_t, NamedColor::kRecordSizeV1>(
            bytes, NamedColor::kRecordSizeV1))) < 0)
      return false;
  }
  return GetCount() > 0;
}

bool ColorLibrary::Load(CDataBaseBase* store) {
  store_ = store;
  colors_.clear();
  ++changes_;
  recentCount_ = 0;
  bool read = false;
  if (store_ != nullptr && store_->OpenColorFile()) {
    read = ReadColors();
    // Only reading: the file stays as it is whatever it held. A file without
    // a usable colour keeps its options and recent records for a later
    // version that can read its colours.
    store_->CloseColorFile(false);
  }
  if (!read) {
    colors_.clear();
    recentCount_ = 0;
    if (!AppendDefaultColors()) return false;
  }
  if (store_ == nullptr) return false;

  uint8_t options[kOptionsSize];
  if (!store_->ReadColorHeader(std::span<uint8_t, kOptionsSize>(options))) return false;
  RecordReader r(options);
  if (r.U32(0) != kOptionsSignature) return false;
  useLibraryColors_ = r.U8(4);
  addNewColors_ = r.U8(5);
  return true;
}

bool ColorLibrary::Save() {
  if (store_ == nullptr) return true;
  // Opening for replacement drops the old records only when the whole new
  // content is written; any failure keeps the previous library.
  if (!store_->OpenColorFile(true)) return false;
  uint8_t options[kOptionsSize];
  {
    RecordWriter w(options);
    w.U32(0, kOptionsSignature);
    w.U8(4, useLibraryColors_);
    w.U8(5, addNewColors_);
  }
  bool ok = store_->WriteRecord(options, kOptionsSize, kOptionsType, 0);
  uint8_t bytes[NamedColor::kRecordSize];
  for (int32_t i = 0; ok && i < GetCount(); ++i) {
    colors_[static_cast<size_t>(i)]->Store(std::span<uint8_t, NamedColor::kRecordSize>(bytes));
    ok = store_->WriteNamedColor(std::span<const uint8_t, NamedColor::kRecordSize>(bytes), i);
  }
  for (int32_t j = 0; ok && j < recentCount_; ++j) {
    uint8_t recent[kRecentSize];
    RecordWriter(recent).I32(0, recentIds_[j]);
    ok = store_->WriteRecentColor(std::span<const uint8_t, kRecentSize>(recent), j);
  }
  if (!ok) {
    store_->CloseColorFile(true);
    return false;
  }
  return store_->CloseColorFile(false);
}

bool ColorLibrary::DeleteFile() {
  if (store_ == nullptr) return true;
  return store_->DeleteColorFile();
}

// ---------------------------------------------------------------------------
// Text import

bool ColorLibrary::ParseColourValues(const char* text, double& r, double& g, double& b, double& k) {
  if (text == nullptr) return false;
  {
    const char* cursor = text;
    int32_t v[4];
    if (ParsePSInteger(cursor, v[0]) && ParsePSInteger(cursor, v[1]) &&
        ParsePSInteger(cursor, v[2])) {
      bool whole = *cursor == '\0';
      if (!whole)
        whole = ParsePSInteger(cursor, v[3]) && *cursor == '\0';
      else
        v[3] = -1;
      if (whole) {
        r = v[0] / 255.0;
        g = v[1] / 255.0;
        b = v[2] / 255.0;
        k = v[3] / 255.0;
        return true;
      }
    }
  }
  const char* cursor = text;
  double v[4];
  if (!(ParsePSReal(cursor, v[0]) && ParsePSReal(cursor, v[1]) && ParsePSReal(cursor, v[2])))
    return false;
  if (*cursor == '\0') {
    v[3] = -1.0;
  } else if (!(ParsePSReal(cursor, v[3]) && *cursor == '\0')) {
    return false;
  }
  r = v[0];
  g = v[1];
  b = v[2];
  k = v[3];
  return true;
}

namespace {

// "Pantone 185 C" -> "P185C": for a name that starts with "Pantone " (any
// case) followed by a number; empty otherwise or when it would not fit.
std::string PantoneAlias(const char* name) {
  constexpr size_t kPrefix = 8;
  if (std::strlen(name) <= kPrefix) return {};
  std::string prefix(name, kPrefix);
  if (CompareText(prefix.c_str(), "Pantone ", true) != 0) return {};
  const char* cursor = name + kPrefix;
  int32_t number = 0;
  if (!ParsePSInteger(cursor, number)) return {};
  std::string alias = "P";
  for (const char* p = name + kPrefix; *p != '\0'; ++p)
    if (*p != ' ') alias += *p;
  if (alias.size() > NamedColor::kAliasSize - 1) return {};
  return alias;
}

}  // namespace

bool ColorLibrary::ImportText(const char* text) {
  if (text == nullptr) return false;
  // Lines of 64 characters or more cannot be read.
  constexpr int32_t kLineSize = 64;
  const char* cursor = text;
  char line[kLineSize];
  while (true) {
    if (!ReadTextLine(cursor, line, kLineSize)) return false;
    std::string name, alias;
    bool explicitAlias = false;
    double r, g, b, k;
    if (const char* tab = std::strchr(line, '\t')) {
      name.assign(line, static_cast<size_t>(tab - line));
      if (!ParseColourValues(tab + 1, r, g, b, k)) {
        const char* second = std::strchr(tab + 1, '\t');
        if (second == nullptr || second - (tab + 1) > 14) return false;
        if (!ParseColourValues(second + 1, r, g, b, k)) return false;
        alias.assign(tab + 1, static_cast<size_t>(second - (tab + 1)));
        explicitAlias = true;
      }
    } else {
      name = line;
      if (!ReadTextLine(cursor, line, kLineSize)) return false;
      if (!ParseColourValues(line, r, g, b, k)) {
        if (std::strlen(line) > 15) return false;
        alias = line;
        explicitAlias = true;
        if (!ReadTextLine(cursor, line, kLineSize) || !ParseColourValues(line, r, g, b, k))
          return false;
      }
    }
    if (!explicitAlias) alias = PantoneAlias(name.c_str());
    if (k >= 0.0) {
      r = std::max(0.0, 1.0 - (r + k));
      g = std::max(0.0, 1.0 - (g + k));
      b = std::max(0.0, 1.0 - (b + k));
    }
    NamedColor colour;
    colour.SetName(name.c_str());
    colour.SetAlias(alias.c_str());
    colour.red = static_cast<float>(r);
    colour.green = static_cast<float>(g);
    colour.blue = static_cast<float>(b);
    // A component outside 0..1 would be dropped silently the next time the
    // library is loaded: refuse it now, while the user can still see why.
    if (!colour.IsValid() || !InsertColor(GetCount(), colour)) return false;
    if (*cursor == '\0') return true;
  }
}

bool ColorLibrary::ImportTextFile(const char* path) {
  if (path == nullptr || !FileExists(path)) return false;
  const int64_t size = GetFileSize(path);
  if (size <= 0 || size > kMaxImportBytes) return false;
  std::string text(static_cast<size_t>(size), '\0');
  CFileStream file;
  if (!file.Open(path, CFileStream::kRead)) return false;
  const int32_t got = file.Read(text.data(), static_cast<int32_t>(size));
  file.CloseIfOpen();
  if (got != size) return false;
  return ImportText(text.c_str());
}

// ---------------------------------------------------------------------------
// XML exchange

namespace {

const CParamValuePair* OwnColourAttribute(const CXMLTag& tag, const char* name) {
  for (const CParamValuePair* pair : tag.Attributes())
    if (pair->GetName() != nullptr && std::strcmp(pair->GetName(), name) == 0) return pair;
  return nullptr;
}

const CXMLTag* Child(const CXMLTag& tag, const char* name) {
  for (const CXMLTag* child : tag.Children())
    if (!child->IsEndTag() && child->GetName() != nullptr &&
        std::strcmp(child->GetName(), name) == 0)
      return child;
  return nullptr;
}

// A colour's name and alias with a to z folded to lower case, as the
// library compares them.
std::string FoldedKey(const NamedColor& colour) {
  std::string key = std::string(colour.name) + '\0' + colour.alias;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

bool ColorLibrary::ExportXML(const char* path) const {
  CXMLTagList document;
  CXMLTag* root = document.AddTag("Root", 0);
  if (root == nullptr) return false;
  for (const auto& c : colors_) {
    CXMLTag* element = root->Children().AddTag("Color", 1);
    if (element == nullptr || !element->Attributes().AddText("Name", c->name) ||
        !element->Attributes().AddText("Alias", c->alias))
      return false;
    CXMLTag* value = element->Children().AddTag("Value", 2);
    if (value == nullptr || !value->Attributes().AddReal("Red", c->red) ||
        !value->Attributes().AddReal("Green", c->green) ||
        !value->Attributes().AddReal("Blue", c->blue))
      return false;
  }
  return document.WriteFile(path);
}

namespace {

// The "Color" elements below the root, in order, into the library; `handled`
// counts those replaced or appended. False at the first element that lacks
// an attribute or holds a value the library cannot keep.
bool ImportColourElements(ColorLibrary& library, const CXMLTag& root, int32_t& handled) {
  // The library's colours by name and alias (a to z folded), in order: the
  // n-th element of a name and alias replaces the n-th of them, found by its
  // place (ids need not be unique: a replaced colour carries the id it was
  // given). A colour the import appends never matches a later element: it
  // was appended because those before it were all taken.
  std::unordered_map<std::string, std::vector<int32_t>> stored;
  for (int32_t i = 0; i < library.GetCount(); ++i)
    stored[FoldedKey(library.GetColor(i))].push_back(i);
  std::unordered_map<std::string, size_t> seen;  // elements of each key met so far
  for (const CXMLTag* element : root.Children()) {
    if (element->IsEndTag() || element->GetName() == nullptr ||
        std::strcmp(element->GetName(), "Color") != 0)
      continue;
    const CParamValuePair* name = OwnColourAttribute(*element, "Name");
    const CParamValuePair* alias = OwnColourAttribute(*element, "Alias");
    const CXMLTag* value = Child(*element, "Value");
    if (!name || !alias || !value || !name->GetValue() || !alias->GetValue()) return false;
    const CParamValuePair* red = OwnColourAttribute(*value, "Red");
    const CParamValuePair* green = OwnColourAttribute(*value, "Green");
    const CParamValuePair* blue = OwnColourAttribute(*value, "Blue");
    double rgb[3] = {0.0, 0.0, 0.0};
    if (!red || !green || !blue || !red->ReadReal(rgb[0]) || !green->ReadReal(rgb[1]) ||
        !blue->ReadReal(rgb[2]))
      return false;
    NamedColor colour;
    colour.SetName(name->GetValue());  // longer texts are cut to their fields
    colour.SetAlias(alias->GetValue());
    colour.red = static_cast<float>(rgb[0]);
    colour.green = static_cast<float>(rgb[1]);
    colour.blue = static_cast<float>(rgb[2]);
    // Refused like a colour that loading would drop (components outside 0..1).
    if (!colour.IsValid()) return false;
    const std::string key = FoldedKey(colour);
    const size_t n = seen[key]++;
    const auto found = stored.find(key);
    const int32_t same = found != stored.end() && n < found->second.size() ? found->second[n] : -1;
    if (same >= 0) {
      colour.id = library.GetColor(same).id;
      library.ReplaceColor(same, colour);
    } else if (!library.InsertColor(library.GetCount(), colour)) {
      return false;
    }
    ++handled;
  }
  return true;
}

}  // namespace

bool ColorLibrary::ImportXML(const char* path) {
  CXMLTagList document;
  if (!document.ReadFile(path)) return false;
  CXMLTag* after = nullptr;
  CXMLTag* root = document.FindTag(after, "Root");
  if (root == nullptr) return false;
  int32_t handled = 0;
  const bool done = ImportColourElements(*this, *root, handled);
  // One save for the file, on every way out, so that the colours handled
  // before a fault stay: a save after each colour rewrote the whole library
  // each time (10,000 colours took minutes).
  if (handled > 0) Save();
  return done;
}

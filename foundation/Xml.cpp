#include "foundation/Xml.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "platform/textenc/TextEncoding.h"

namespace {

constexpr const char kHeader[] = "<?xml version='1.0' encoding='UTF-8'?>";

// Elements nest at most this deep; deeper files are refused rather than
// recursed into.
constexpr int32_t kMaxNesting = 256;

// A heap copy of text, or null. Never null for a null text: that is an empty
// copy.
char* CopyOf(const char* text) {
  return DuplicateText(text ? text : "");
}

// Replaces *slot by a copy of text; keeps the old text when memory runs out.
bool ReplaceText(char*& slot, const char* text) {
  char* copy = CopyOf(text);
  if (!copy) return false;
  delete[] slot;
  slot = copy;
  return true;
}

bool SameText(const char* a, const char* b) {
  return a && b && CompareText(a, b, false) == 0;
}

// ---- UTF-8 ----

// Length of the valid UTF-8 character at p (1 to 4), 0 when the bytes there
// are not one. The character's code point goes to code.
int Utf8Character(const unsigned char* p, uint32_t& code) {
  const unsigned char c = p[0];
  if (c < 0x80) {
    code = c;
    return 1;
  }
  int length;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    length = 2, code = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, code = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, code = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | code >> 18));
    out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Characters an XML 1.0 document may hold.
bool IsXmlCharacter(uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// ---- Writing ----

// True for a name xmllint accepts: a letter, "_", ":" or non-ASCII character
// first, then also digits, "-" and ".".
bool IsXmlName(const char* name) {
  if (!name || !*name) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  bool first = true;
  while (*p) {
    uint32_t code = 0;
    const int length = Utf8Character(p, code);
    if (length == 0) return false;
    const bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
                        code == '_' || code == ':' || (code >= 0xC0 && IsXmlCharacter(code));
    const bool other = (code >= '0' && code <= '9') || code == '-' || code == '.';
    if (!letter && !(other && !first)) return false;
    first = false;
    p += length;
  }
  return true;
}

// An attribute value between double quotes. Markup characters become
// references; tab, line feed and carriage return too, so that a reader's
// attribute normalisation leaves them alone. Every other byte is written as
// held, with no character set conversion: a name kept in Latin-1 or Mac
// Roman reads back byte for byte (such a file is not UTF-8, as its header
// says, and other XML readers refuse it).
void AppendEscaped(std::string& out, const char* value) {
  if (!value) return;
  for (const char* p = value; *p; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out.push_back(*p);
        break;
    }
  }
}

bool WriteElement(std::string& out, const CXMLTag& tag) {
  if (!IsXmlName(tag.GetName())) return false;
  const CParamValuePairList& attributes = tag.Attributes();
  for (int32_t i = 0; i < attributes.GetCount(); ++i) {
    const CParamValuePair* pair = attributes[i];
    if (!pair || !IsXmlName(pair->GetName())) return false;
    for (int32_t j = 0; j < i; ++j)
      if (attributes[j] && SameText(attributes[j]->GetName(), pair->GetName())) return false;
  }
  const int32_t depth = tag.GetDepth();
  out += "\r\n";
  out.append(depth > 0 ? static_cast<size_t>(depth) : 0, '\t');
  out += '<';
  out += tag.GetName();
  for (const CParamValuePair* pair : attributes) {
    out += ' ';
    out += pair->GetName();
    out += "=\"";
    AppendEscaped(out, pair->GetValue());
    out += '"';
  }
  const CXMLTagList& children = tag.Children();
  if (children.GetCount() == 0) {
    out += "/>";
    return true;
  }
  out += '>';
  for (const CXMLTag* child : children)
    if (!child || !WriteElement(out, *child)) return false;
  out += "\r\n";
  out.append(depth > 0 ? static_cast<size_t>(depth) : 0, '\t');
  out += "</";
  out += tag.GetName();
  out += '>';
  return true;
}

// ---- Reading ----

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// A character reference or one of the five predefined entities at p (which
// is at "&"); appends the character and moves p past it. False, leaving p
// alone, for anything else: such an "&" is kept as written.
bool DecodeReference(const char*& p, std::string& out) {
  static const struct {
    const char* name;
    char character;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const auto& e : kEntities) {
    const size_t length = std::strlen(e.name);
    if (std::strncmp(p, e.name, length) == 0) {
      out.push_back(e.character);
      p += length;
      return true;
    }
  }
  if (p[1] != '#') return false;
  const bool hex = p[2] == 'x';
  const char* digits = p + (hex ? 3 : 2);
  uint32_t code = 0;
  const char* end = digits;
  while (end - digits < 8 &&
         ((*end >= '0' && *end <= '9') ||
          (hex && ((*end >= 'a' && *end <= 'f') || (*end >= 'A' && *end <= 'F')))))
    ++end;
  if (end == digits || *end != ';') return false;
  const auto result = std::from_chars(digits, end, code, hex ? 16 : 10);
  if (result.ec != std::errc() || result.ptr != end || !IsXmlCharacter(code)) return false;
  AppendUtf8(out, code);
  p = end + 1;
  return true;
}

class Parser {
 public:
  explicit Parser(const char* text) : p_(text) {}

  bool Document(CXMLTagList& list) {
    p_ = SkipBlanks(p_);
    if (*p_ == '\0' || *p_ == '>') return false;
    ++p_;  // normally "<"
    const char* word = p_;
    while (*p_ != '\0' && !IsBlank(*p_) && *p_ != '<' && *p_ != '>') ++p_;
    if (p_ - word != 4 || std::strncmp(word, "?xml", 4) != 0) return false;
    while (*p_ != '>') {
      if (*p_ == '\0' || *p_ == '<') return false;
      ++p_;
    }
    ++p_;
    for (;;) {
      if (*p_ == '\0') return true;
      if (*p_ == '>') return false;
      if (*p_ != '<') {
        ++p_;  // text between top-level elements is ignored
        continue;
      }
      auto tag = std::make_unique<CXMLTag>();
      if (!Element(*tag, 0)) return false;
      if (!list.Add(tag.get())) return false;
      tag.release();
    }
  }

 private:
  // A name running up to a blank, ">" or "/"; "<" or the end of the text
  // fail.
  bool Name(std::string& name) {
    const char* start = p_;
    while (*p_ != '\0' && *p_ != '<' && *p_ != '>' && *p_ != '/' && !IsBlank(*p_)) ++p_;
    if (*p_ == '\0' || *p_ == '<') return false;
    name.assign(start, p_);
    return true;
  }

  bool Element(CXMLTag& tag, int32_t depth) {
    if (depth >= kMaxNesting) return false;
    tag.SetDepth(depth);
    p_ = SkipBlanks(p_);
    if (*p_ != '<') return false;
    p_ = SkipBlanks(p_ + 1);
    if (*p_ == '\0' || *p_ == '<' || *p_ == '>') return false;
    std::string name;
    if (*p_ == '/') {
      tag.SetEndTag(true);
      p_ = SkipBlanks(p_ + 1);
      if (*p_ == '\0' || *p_ == '<' || *p_ == '>') return false;
      if (!Name(name) || !tag.SetName(name.c_str())) return false;
      p_ = SkipBlanks(p_);
      if (*p_ != '>') return false;
      ++p_;
      return true;
    }
    if (!Name(name) || !tag.SetName(name.c_str())) return false;
    for (;;) {
      p_ = SkipBlanks(p_);
      if (*p_ == '\0' || *p_ == '<') return false;
      if (*p_ == '/') {
        p_ = SkipBlanks(p_ + 1);
        if (*p_ == '\0' || *p_ == '<') return false;
        ++p_;  // normally ">"
        return true;
      }
      if (*p_ == '>') {
        ++p_;
        break;
      }
      auto pair = std::make_unique<CParamValuePair>();
      if (!Attribute(*pair) || !tag.Attributes().Add(pair.get())) return false;
      pair.release();
    }
    for (;;) {
      p_ = SkipBlanks(p_);
      if (*p_ == '\0' || *p_ == '>') return false;
      auto child = std::make_unique<CXMLTag>();
      if (!Element(*child, depth + 1)) return false;
      if (child->IsEndTag() && SameText(child->GetName(), tag.GetName())) return true;
      if (!tag.Children().Add(child.get())) return false;
      child.release();
    }
  }

  bool Attribute(CParamValuePair& pair) {
    p_ = SkipBlanks(p_);
    const char* start = p_;
    while (*p_ != '=') {
      if (*p_ == '\0' || *p_ == '<' || *p_ == '>') return false;
      ++p_;
    }
    const char* end = p_;
    while (end > start && IsBlank(end[-1])) --end;  // blanks before "="
    if (!pair.SetName(std::string(start, end).c_str())) return false;
    ++p_;
    while (*p_ != '"') {
      if (*p_ == '\0' || *p_ == '<' || *p_ == '>') return false;
      ++p_;
    }
    ++p_;
    std::string value;
    while (*p_ != '"') {
      if (*p_ == '\0') return false;
      if (*p_ == '&' && DecodeReference(p_, value)) continue;
      value.push_back(*p_++);
    }
    ++p_;
    return pair.SetValue(value.c_str());
  }

  const char* p_;
};

// Visits the elements of a subtree in document order; stops when visit
// answers true.
template <typename Visit>
CXMLTag* WalkTags(CXMLTag* tag, Visit& visit) {
  if (visit(tag)) return tag;
  for (CXMLTag* child : tag->Children())
    if (child)
      if (CXMLTag* found = WalkTags(child, visit)) return found;
  return nullptr;
}

// A match that honours the "after" argument: matches up to and including
// after are skipped, and after becomes null once passed.
template <typename T>
bool TakeMatch(T* candidate, T*& after) {
  if (!after) return true;
  if (candidate == after) after = nullptr;
  return false;
}

}  // namespace

// ---- CParamValuePair ----

CParamValuePair::~CParamValuePair() {
  delete[] name_;
  delete[] value_;
}

bool CParamValuePair::SetName(const char* name) {
  return ReplaceText(name_, name);
}

bool CParamValuePair::SetValue(const char* value) {
  return ReplaceText(value_, value);
}

bool CParamValuePair::SetInteger(int32_t value) {
  char text[16];
  IntegerToText(text, value);
  return SetValue(text);
}

namespace {

// The shortest text of a number (std::to_chars) without the "+" of an
// exponent, which the number reader refuses.
template <typename Number>
void ShortestText(char (&text)[40], Number value) {
  const auto result = std::to_chars(text, text + sizeof text - 1, value);
  *result.ptr = '\0';
  char* plus = std::strchr(text, '+');
  if (plus) std::memmove(plus, plus + 1, std::strlen(plus));
}

}  // namespace

bool CParamValuePair::SetReal(double value) {
  // The shortest text that reads back as the same double ("0.128", "2.5",
  // "3").
  char text[40];
  ShortestText(text, value);
  return SetValue(text);
}

bool CParamValuePair::SetFloat(float value) {
  if (!std::isfinite(value)) return false;
  // The shortest text of the float, read back as a double and narrowed the
  // way the importers take it; where that lands on another float (a text
  // next to a rounding boundary), the double's own text.
  char text[40];
  ShortestText(text, value);
  double back = 0.0;
  const char* cursor = text;
  if (!ParsePSReal(cursor, back) || static_cast<float>(back) != value)
    ShortestText(text, static_cast<double>(value));
  return SetValue(text);
}

bool CParamValuePair::SetBool(uint8_t flag) {
  return SetValue(flag == 1 ? "true" : "false");
}

bool CParamValuePair::GetBool() const {
  return value_ && std::strcmp(value_, "true") == 0;
}

int32_t CParamValuePair::GetInteger() const {
  int32_t value = 0;
  const char* cursor = value_;
  if (!cursor || !ParsePSInteger(cursor, value)) return 0;
  return value;
}

bool CParamValuePair::ReadReal(double& out) const {
  double value = 0.0;
  const char* cursor = value_;
  if (!cursor || !ParsePSReal(cursor, value) || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// ---- CParamValuePairList ----

namespace {

template <typename Set>
CParamValuePair* AddPair(CParamValuePairList& list, const char* name, Set set) {
  auto pair = std::make_unique<CParamValuePair>();
  if (!pair->SetName(name) || !set(*pair) || !list.Add(pair.get())) return nullptr;
  return pair.release();
}

}  // namespace

CParamValuePair* CParamValuePairList::AddText(const char* name, const char* text) {
  return AddPair(*this, name, [text](CParamValuePair& p) { return p.SetValue(text); });
}

CParamValuePair* CParamValuePairList::AddInteger(const char* name, int32_t value) {
  return AddPair(*this, name, [value](CParamValuePair& p) { return p.SetInteger(value); });
}

CParamValuePair* CParamValuePairList::AddReal(const char* name, double value) {
  return AddPair(*this, name, [value](CParamValuePair& p) { return p.SetReal(value); });
}

CParamValuePair* CParamValuePairList::AddFloat(const char* name, float value) {
  return AddPair(*this, name, [value](CParamValuePair& p) { return p.SetFloat(value); });
}

CParamValuePair* CParamValuePairList::AddBool(const char* name, uint8_t flag) {
  return AddPair(*this, name, [flag](CParamValuePair& p) { return p.SetBool(flag); });
}

// ---- CXMLTagList ----

CXMLTagList::~CXMLTagList() {
  CXMLTagList::Clear();
}

void CXMLTagList::Clear() {
  CTVDList<CXMLTag*>::Clear();
}

CXMLTag* CXMLTagList::AddTag(const char* name, int32_t depth) {
  auto tag = std::make_unique<CXMLTag>();
  tag->SetDepth(depth);
  if (!tag->SetName(name) || !Add(tag.get())) return nullptr;
  return tag.release();
}

CXMLTag* CXMLTagList::FindTag(CXMLTag*& after, const char* name) {
  for (CXMLTag* top : *this) {
    if (!top) continue;
    if (CXMLTag* found = top->FindTag(after, name)) return found;
  }
  return nullptr;
}

bool CXMLTagList::WriteText(std::string& out) const {
  out = kHeader;
  if (GetCount() != 1 || !(*this)[0]) return false;
  return WriteElement(out, *(*this)[0]);
}

bool CXMLTagList::WriteFile(const char* path) const {
  std::string text;
  if (!path || !WriteText(text)) return false;
  // A document the reader would refuse is not saved: it would replace a file
  // that loads with one that never will.
  if (static_cast<int64_t>(text.size()) > kMaxXMLFileSize) return false;
  return WriteFileReplacing(path, text.data(), static_cast<int64_t>(text.size()));
}

bool CXMLTagList::ReadFile(const char* path) {
  CFileStream stream;
  if (!path || !stream.Open(path, CFileStream::kRead)) return false;
  const int64_t size = stream.GetSize();
  if (size < 1 || size > kMaxXMLFileSize) {
    stream.Close();
    return false;
  }
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (!text) {
    stream.Close();
    return false;
  }
  const int32_t read = stream.Read(text.get(), static_cast<int32_t>(size));
  stream.Close();
  if (read <= 0) return false;
  text[read] = '\0';
  return ParseText(text.get());
}

namespace {

bool SameCharset(const std::string& name, const char* other) {
  return CompareText(name.c_str(), other, true) == 0;
}

// The character set the XML declaration at the start of the text names
// ("encoding='ISO-8859-1'"), or an empty text when it names none.
std::string DeclaredEncoding(const char* text) {
  const char* p = SkipBlanks(text);
  if (*p == '\0') return {};
  ++p;  // normally "<"
  if (std::strncmp(p, "?xml", 4) != 0) return {};
  const char* end = std::strchr(p, '>');
  if (!end) return {};
  const std::string declaration(p + 4, end);
  for (size_t at = declaration.find("encoding"); at != std::string::npos;
       at = declaration.find("encoding", at + 1)) {
    if (at > 0 && !IsBlank(declaration[at - 1])) continue;
    size_t i = at + 8;
    while (i < declaration.size() && IsBlank(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') continue;
    ++i;
    while (i < declaration.size() && IsBlank(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) continue;
    const size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string::npos) return {};
    return declaration.substr(i + 1, close - i - 1);
  }
  return {};
}

enum class TextCharset { kAsIs, kConverted, kRefused };

// A text whose declaration names another character set than UTF-8, as read
// from a file of another program, converted to UTF-8; a text that names
// UTF-8 or none is kept byte for byte (older files of ours hold their
// names' bytes as they were typed). A text of 16 or 32 bits a character
// cannot be parsed as bytes and is refused, as is one whose character set
// is unknown or whose bytes are not valid in it.
TextCharset AsUtf8(const char* text, bool markedUtf8, std::string& converted) {
  const std::string charset = DeclaredEncoding(text);
  if (charset.empty() || SameCharset(charset, "UTF-8") || SameCharset(charset, "UTF8"))
    return TextCharset::kAsIs;
  // A text that its byte-order mark says is UTF-8 cannot be of the set its
  // declaration names.
  if (markedUtf8) return TextCharset::kRefused;
  if (charset.size() > 40) return TextCharset::kRefused;
  for (char c : charset)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.' || c == ':'))
      return TextCharset::kRefused;
  for (const char* wide :
       {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4", "UNICODE"})
    if (CompareText(charset.substr(0, std::strlen(wide)).c_str(), wide, true) == 0)
      return TextCharset::kRefused;
  if (!platform::textenc::ConvertNamedToUtf8(charset.c_str(), text, converted) ||
      converted.find('\0') != std::string::npos)
    return TextCharset::kRefused;
  return TextCharset::kConverted;
}

}  // namespace

bool CXMLTagList::ParseText(const char* text) {
  // Editors of other systems begin a UTF-8 file with a byte-order mark.
  static constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
  const bool marked = std::strncmp(text, kUtf8Mark, 3) == 0;
  if (marked) text += 3;
  std::string converted;
  switch (AsUtf8(text, marked, converted)) {
    case TextCharset::kRefused:
      return false;
    case TextCharset::kConverted:
      text = converted.c_str();
      break;
    case TextCharset::kAsIs:
      break;
  }
  Parser parser(text);
  return parser.Document(*this);
}

// ---- CXMLTag ----

CXMLTag::~CXMLTag() {
  delete[] name_;
}

bool CXMLTag::SetName(const char* name) {
  return ReplaceText(name_, name);
}

bool CXMLTag::IsEndOf(const CXMLTag& other) const {
  return endTag_ && SameText(name_, other.name_);
}

CXMLTag* CXMLTag::FindTag(CXMLTag*& after, const char* name) {
  auto visit = [&](CXMLTag* tag) {
    return SameText(tag->GetName(), name) && TakeMatch(tag, after);
  };
  return WalkTags(this, visit);
}

CParamValuePair* CXMLTag::FindAttribute(CParamValuePair*& after, const char* name,
                                        const char* value) {
  CParamValuePair* found = nullptr;
  auto visit = [&](CXMLTag* tag) {
    for (CParamValuePair* pair : tag->Attributes()) {
      if (!pair) continue;
      if (name && !SameText(pair->GetName(), name)) continue;
      if (value && !SameText(pair->GetValue(), value)) continue;
      if (TakeMatch(pair, after)) {
        found = pair;
        return true;
      }
    }
    return false;
  };
  WalkTags(this, visit);
  return found;
}

CParamValuePair* CXMLTag::FindText(CParamValuePair*& after, const char* name, char* buffer,
                                   int32_t& size) {
  CParamValuePair* pair = FindAttribute(after, name);
  if (!pair) return nullptr;
  const char* value = pair->GetValue() ? pair->GetValue() : "";
  const size_t length = TextLength(value);
  if (size == -1 || (size > 0 && static_cast<size_t>(size) > length))
    CopyText(buffer, value);
  else if (size > 0)
    CopyTextBounded(buffer, static_cast<size_t>(size), value);
  size = static_cast<int32_t>(length);
  return pair;
}

CParamValuePair* CXMLTag::FindReal(CParamValuePair*& after, const char* name, double& out) {
  CParamValuePair* pair = FindAttribute(after, name);
  const char* cursor = pair ? pair->GetValue() : nullptr;
  double value = 0.0;
  if (cursor && ParsePSReal(cursor, value)) out = value;
  return pair;
}

CParamValuePair* CXMLTag::FindInteger(CParamValuePair*& after, const char* name, int32_t& out) {
  CParamValuePair* pair = FindAttribute(after, name);
  const char* cursor = pair ? pair->GetValue() : nullptr;
  int32_t value = 0;
  if (cursor && ParsePSInteger(cursor, value)) out = value;
  return pair;
}

CParamValuePair* CXMLTag::FindBool(CParamValuePair*& after, const char* name, uint8_t& out) {
  CParamValuePair* pair = FindAttribute(after, name);
  if (pair) out = pair->GetBool() ? 1 : 0;
  return pair;
}

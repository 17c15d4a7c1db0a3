#pragma once
// The small XML dialect of the Viewer's data-set files (dot-gain sets,
// spectral data and light sources, named colours): elements with attributes,
// no text content, no comments.
//
// A document is a CXMLTagList of top-level elements; every element holds its
// attributes (CParamValuePairList) and its children (another CXMLTagList).
// Lists own what they hold.
//
// Files look like this (CR LF before each element, one tab per depth level):
//   <?xml version='1.0' encoding='UTF-8'?>
//   <Root>
//   	<Color Name="a" Enable="true"/>
//   </Root>
// Attribute values are written with "&", "<", ">" and '"' as character
// references and read back decoded, so any text survives the round trip;
// files whose values hold those characters unescaped still read.

#include <cstdint>
#include <string>

#include "foundation/TVDArray.h"

class CXMLTag;

// The largest file the reader takes and the writer writes, in bytes.
inline constexpr int64_t kMaxXMLFileSize = 1048576;

// One attribute: a name and a value, both owned heap texts (null when unset).
class CParamValuePair {
 public:
  CParamValuePair() = default;
  CParamValuePair(const CParamValuePair&) = delete;
  CParamValuePair& operator=(const CParamValuePair&) = delete;
  virtual ~CParamValuePair();

  // Each setter replaces the text by a heap copy of the new one; on
  // allocation failure it answers false and keeps the old text.
  bool SetName(const char* name);
  virtual bool SetValue(const char* value);
  bool SetInteger(int32_t value);
  // Written with as many digits as it takes to read back the same double.
  bool SetReal(double value);
  // Written with as many digits as it takes to read back the same float
  // ("0.002", "0.12837917"); false, the old text kept, for a value that is
  // not finite, which no reader takes back.
  bool SetFloat(float value);
  // "true" when flag is 1, "false" for any other value.
  bool SetBool(uint8_t flag);

  const char* GetName() const { return name_; }
  const char* GetValue() const { return value_; }
  // True exactly when the value is "true".
  bool GetBool() const;
  // The value read as a PostScript number; 0 when it does not parse.
  int32_t GetInteger() const;
  // The value read as a PostScript number into out; false, out kept, when
  // it does not parse or is not finite.
  bool ReadReal(double& out) const;

 private:
  char* name_ = nullptr;
  char* value_ = nullptr;
};

// The attributes of an element, in document order.
class CParamValuePairList : public CTVDList<CParamValuePair*> {
 public:
  // Append an attribute; the new pair, or null (nothing added) when memory
  // runs out.
  CParamValuePair* AddText(const char* name, const char* text);
  CParamValuePair* AddInteger(const char* name, int32_t value);
  CParamValuePair* AddReal(const char* name, double value);
  CParamValuePair* AddFloat(const char* name, float value);  // null when not finite
  CParamValuePair* AddBool(const char* name, uint8_t flag);
};

// An ordered list of elements: a document's top-level elements or an
// element's children.
class CXMLTagList : public CTVDList<CXMLTag*> {
 public:
  ~CXMLTagList() override;
  void Clear() override;

  // A new element with a copy of name at the given depth (0 for top-level
  // elements, the parent's depth + 1 below), appended; null when memory runs
  // out.
  CXMLTag* AddTag(const char* name, int32_t depth);

  // The first element called name in document order (parents before their
  // children). With after set to an earlier result, matches up to and
  // including it are skipped (after becomes null once passed), so repeating
  // the call with the previous result visits every match.
  CXMLTag* FindTag(CXMLTag*& after, const char* name);

  // Writes the document. It must have exactly one top-level element, and
  // element and attribute names must be XML names, unique within their
  // element, and the text must fit kMaxXMLFileSize; otherwise nothing is
  // written. The file is replaced only once the new one is complete and
  // flushed to disk. True when it was written completely.
  bool WriteFile(const char* path) const;
  // The document as it is written to a file; false when it cannot be written
  // (see WriteFile).
  bool WriteText(std::string& out) const;

  // Reads a file of 1 to kMaxXMLFileSize bytes and appends its elements. On a parse
  // failure the top-level elements completed before it stay in the list.
  // A file whose declaration names another character set than UTF-8
  // ("ISO-8859-1") is read converted to UTF-8; one that names UTF-8 or none
  // is read byte for byte; one of 16 or 32 bits a character, of a character
  // set not known, or not valid in the one it names is refused.
  bool ReadFile(const char* path);
  // The same on a NUL-terminated text.
  bool ParseText(const char* text);
};

// One element.
class CXMLTag {
 public:
  CXMLTag() = default;
  CXMLTag(const CXMLTag&) = delete;
  CXMLTag& operator=(const CXMLTag&) = delete;
  ~CXMLTag();

  bool SetName(const char* name);
  const char* GetName() const { return name_; }
  int32_t GetDepth() const { return depth_; }
  void SetDepth(int32_t depth) { depth_ = depth; }
  // The element was read from a closing tag that did not close its parent.
  bool IsEndTag() const { return endTag_; }
  void SetEndTag(bool endTag) { endTag_ = endTag; }
  // True when this is an end tag with other's name.
  bool IsEndOf(const CXMLTag& other) const;

  CParamValuePairList& Attributes() { return attributes_; }
  const CParamValuePairList& Attributes() const { return attributes_; }
  CXMLTagList& Children() { return children_; }
  const CXMLTagList& Children() const { return children_; }

  // The first element called name in this subtree, this element first; after
  // continues a search as in CXMLTagList::FindTag.
  CXMLTag* FindTag(CXMLTag*& after, const char* name);

  // The first attribute in this subtree (own attributes in order, then the
  // children's subtrees) whose name equals name and, when value is given,
  // whose value equals it. Without a name only the value is compared; with
  // neither every attribute matches.
  CParamValuePair* FindAttribute(CParamValuePair*& after, const char* name,
                                 const char* value = nullptr);

  // Finds the attribute called name and copies its value into buffer: all of
  // it when size is -1 or larger than its length, else the first size - 1
  // bytes (whole characters) and a NUL. size is set to the full length.
  CParamValuePair* FindText(CParamValuePair*& after, const char* name, char* buffer, int32_t& size);
  // Find the attribute called name and store its value in out when it parses
  // (a flag is true exactly when the value is "true").
  CParamValuePair* FindReal(CParamValuePair*& after, const char* name, double& out);
  CParamValuePair* FindInteger(CParamValuePair*& after, const char* name, int32_t& out);
  CParamValuePair* FindBool(CParamValuePair*& after, const char* name, uint8_t& out);

 private:
  int32_t depth_ = -1;
  bool endTag_ = false;
  char* name_ = nullptr;
  CParamValuePairList attributes_;
  CXMLTagList children_;
};

/*
 * Checks the string class and the two list classes at their edges: counts past the end or below
 * zero, null pointers, null positions and empty lists. The object list is fed small integers cast
 * to pointers, so its elements own no memory and need no cleanup. Values turns a walked list back
 * into a vector, so one comparison covers both order and length. Each test builds its own strings
 * and lists and depends on no other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Lists/ObList.h"
#include "Common/StdStr/StdStr.h"

namespace {

// GetNext returns the element at p and moves p on; p turns null after the tail, which ends the
// walk. An empty list has a null head and gives an empty vector.
std::vector<int> Values(const CObList& list) {
  std::vector<int> out;
  for (POSITION p = list.GetHeadPosition(); p;) {
    out.push_back(
        static_cast<int>(reinterpret_cast<intptr_t>(const_cast<CObList&>(list).GetNext(p))));
  }
  return out;
}

void* Obj(intptr_t v) {
  return reinterpret_cast<void*>(v);
}

}  // namespace

TEST(CStdStr, FormatCutsAtFormatLengthPlus1022) {
  const std::string longText(2000, 'x');
  CStdStr s;
  s.Format("%s", longText.c_str());
  // The format "%s" is 2 characters long, so the 2000 are cut to 2 + 1022 = 1024.
  EXPECT_EQ(s.size(), 1024u);
  s.Format("ab%d", 7);
  EXPECT_EQ(s, "ab7");
}

TEST(CStdStr, CompareNoCase) {
  EXPECT_EQ(CStdStr("Job").CompareNoCase("JOB"), 0);
  EXPECT_LT(CStdStr("Job").CompareNoCase("Jobs"), 0);
  EXPECT_GT(CStdStr("Jobz").CompareNoCase("JOBA"), 0);
}

TEST(CStdStr, SelfOverlappingAssignmentAndNull) {
  CStdStr s("prefix-suffix");
  // The source lies inside the string's own buffer, so its text must survive until it has been
  // copied. Index 7 is just past "prefix-".
  s.AssignSz(s.c_str() + 7);
  EXPECT_EQ(s, "suffix");
  CStdStr n(static_cast<const char*>(nullptr));
  EXPECT_TRUE(n.empty());
  const CStdStr& same = s;
  s = same;
  EXPECT_EQ(s, "suffix");
}

TEST(CStdStr, SubstringsAtTheirEdges) {
  const CStdStr s("abcdef");
  // Counts below zero give an empty string and counts past the end stop there. A negative start
  // becomes 0 with the count kept whole, so Mid(-5, 2) is "ab".
  struct Case {
    CStdStr got;
    const char* want;
  } cases[] = {
      {s.Left(3), "abc"},      {s.Left(99), "abcdef"}, {s.Left(-1), ""},    {s.Right(2), "ef"},
      {s.Right(99), "abcdef"}, {s.Right(-2), ""},      {s.Mid(2, 2), "cd"}, {s.Mid(-5, 2), "ab"},
      {s.Mid(4, 99), "ef"},    {s.Mid(6, 1), ""},      {s.Mid(9, 1), ""},   {s.Mid(1, -3), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CStdStr, ReplaceTrimAndBuffer) {
  CStdStr s("a.b.c");
  // Inserted text is not searched again, otherwise replacing "." with ".." would never end.
  EXPECT_EQ(s.Replace(".", ".."), 2);
  EXPECT_EQ(s, "a..b..c");
  EXPECT_EQ(s.Replace("", "x"), 0);
  EXPECT_EQ(s.Replace(nullptr, "x"), 0);
  // A null replacement deletes each match.
  EXPECT_EQ(s.Replace("..", nullptr), 2);
  EXPECT_EQ(s, "abc");

  EXPECT_EQ(CStdStr(" \t job \n").Trimmed(), "job");
  CStdStr status("[[online]]");
  status.TrimLeftChars("[");
  status.TrimRightChars("]");
  EXPECT_EQ(status, "online");

  CStdStr b("ab");
  char* p = b.GetBuffer(5);
  EXPECT_EQ(b.size(), 5u);
  // Growing from 2 to 5 characters keeps "ab" and fills the new ones with zeros.
  EXPECT_EQ(p[2], '\0');
  EXPECT_EQ(CStdStr("a/b/c").ReverseFind('/'), 3);
  EXPECT_EQ(CStdStr("abc").ReverseFind('/'), -1);
  EXPECT_EQ(CStdStr("abc:d").FindOneOf(":/"), 3);
}

TEST(CObList, FindIndexInsertAndRemove) {
  CObList list(10);
  EXPECT_EQ(list.FindIndex(0), nullptr);
  list.AddTail(Obj(1));
  EXPECT_EQ(list.FindIndex(0), list.GetHeadPosition());
  EXPECT_EQ(list.FindIndex(1), nullptr);
  EXPECT_EQ(list.FindIndex(-1), nullptr);

  list.AddTail(Obj(2));
  // A null position means the head for InsertBefore and the tail for InsertAfter, so 1, 2 becomes
  // 0, 1, 2, 3 before the 9 goes in behind index 1.
  list.InsertBefore(nullptr, Obj(0));
  list.InsertAfter(nullptr, Obj(3));
  list.InsertAfter(list.FindIndex(1), Obj(9));
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 9, 2, 3}));
  EXPECT_EQ(list.Find(Obj(9)), list.FindIndex(2));
  // The search starts after the given position, so the only 9 is not found again.
  EXPECT_EQ(list.Find(Obj(9), list.FindIndex(2)), nullptr);
  list.RemoveAt(list.FindIndex(2));
  EXPECT_EQ(list.RemoveHead(), Obj(0));
  EXPECT_EQ(list.RemoveTail(), Obj(3));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
  POSITION p = list.GetTailPosition();
  EXPECT_EQ(list.GetPrev(p), Obj(2));
  EXPECT_EQ(list.GetPrev(p), Obj(1));
  EXPECT_EQ(p, nullptr);
}

TEST(CObList, AddListsKeepOrderAndEmptiedListFreesBlocks) {
  CObList other(10), list(2);
  for (intptr_t v : {1, 2, 3}) other.AddTail(Obj(v));
  list.AddTail(Obj(9));
  // The added list goes in front as a whole, giving 1, 2, 3, 9 and not 3, 2, 1, 9.
  list.AddHead(other);
  list.AddTail(other);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 9, 1, 2, 3}));
  EXPECT_EQ(list.BlockCount(), 4);  // seven nodes in blocks of two

  while (!list.IsEmpty()) list.RemoveTail();
  EXPECT_EQ(list.BlockCount(), 0);
  list.AddTail(Obj(5));
  EXPECT_EQ(list.BlockCount(), 1);
  CObList empty;
  EXPECT_EQ(list.AddHead(empty), nullptr);
}

// A block holds at most 65535 nodes: a larger block size must not carve
// more nodes than the block has room for.
TEST(CObList, BlockSizeBeyondSixteenBitsStaysInsideItsBlock) {
  // Cut to sixteen bits, 70000 would turn into 4464.
  for (int blockSize : {65535, 70000}) {
    CObList list(blockSize);
    for (intptr_t v : {1, 2}) list.AddTail(Obj(v));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2})) << blockSize;
    EXPECT_EQ(list.BlockCount(), 1) << blockSize;
  }
}

TEST(CStringList, CopiesTextsAndFindsExactly) {
  CStringList list(10), other(10);
  other.AddTail("a");
  other.AddTail("b");
  list.AddTail("Job");
  list.AddHead(other);
  list.InsertAfter(list.FindIndex(2), "tail");
  EXPECT_EQ(list.GetCount(), 4);
  POSITION p = list.GetHeadPosition();
  std::string joined;
  while (p) joined += list.GetNext(p) + ",";
  EXPECT_EQ(joined, "a,b,Job,tail,");
  EXPECT_EQ(list.Find("job"), nullptr);
  EXPECT_EQ(list.Find("Job"), list.FindIndex(2));
  EXPECT_EQ(list.RemoveHead(), "a");
  EXPECT_EQ(list.RemoveTail(), "tail");
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

#pragma once
// The client's doubly linked lists. CObList holds object pointers (not owned)
// in nodes carved from CPlex blocks with a free list; CStringList holds texts
// in nodes allocated one by one. Positions are node handles, null for none.
// An emptied list holds no memory.

#include <cstdint>

#include "Common/StdStr/StdStr.h"

struct __POSITION {};
using POSITION = __POSITION*;

class CObject;

// A block of nodes: a small header followed by the elements.
struct CPlex {
  CPlex* next;
  uint16_t count;
  uint16_t reserved;

  void* data() { return this + 1; }
  // Allocates a block of `max` elements of `elementSize` bytes and pushes it
  // at the front of the chain `head`.
  static CPlex* Create(CPlex*& head, uint16_t max, uint16_t elementSize);
  void FreeDataChain();
};

// The linking both lists share: every node starts with its two links, and a
// position is the address of its node.
class CLinkedList {
 public:
  int GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(head_); }
  POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(tail_); }
  // The position of the element at `index`, null when there is none.
  POSITION FindIndex(int index) const;

 protected:
  struct Link {
    Link* next;
    Link* prev;
  };

  CLinkedList() = default;
  ~CLinkedList() = default;
  CLinkedList(const CLinkedList&) = delete;
  CLinkedList& operator=(const CLinkedList&) = delete;

  // Put a new node into the chain and count it; a null position inserts at
  // the head (before) or the tail (after).
  POSITION LinkHead(Link* node);
  POSITION LinkTail(Link* node);
  POSITION LinkBefore(POSITION position, Link* node);
  POSITION LinkAfter(POSITION position, Link* node);
  // Takes the node at `position` out of the chain and uncounts it.
  Link* Unlink(POSITION position);
  // The node at `position`; moves `position` to the next or previous node.
  static Link* Step(POSITION& position, bool forward);
  static Link* At(POSITION position) { return reinterpret_cast<Link*>(position); }
  // Forgets every node (their memory is the caller's).
  void Forget();

  Link* head_ = nullptr;
  Link* tail_ = nullptr;
  int count_ = 0;
};

class CObList : public CLinkedList {
 public:
  explicit CObList(int blockSize = 10);
  ~CObList();

  void RemoveAll();
  POSITION AddHead(void* object);
  POSITION AddTail(void* object);
  POSITION AddHead(const CObList& other);
  void AddTail(const CObList& other);
  void* RemoveHead();
  void* RemoveTail();
  POSITION InsertBefore(POSITION position, void* object);
  POSITION InsertAfter(POSITION position, void* object);
  void RemoveAt(POSITION position);

  void*& GetHead() { return Data(head_); }
  void*& GetTail() { return Data(tail_); }
  void*& GetNext(POSITION& position) { return Data(Step(position, true)); }
  void*& GetPrev(POSITION& position) { return Data(Step(position, false)); }
  void*& GetAt(POSITION position) { return Data(At(position)); }
  void SetAt(POSITION position, void* object) { Data(At(position)) = object; }
  POSITION Find(const void* object, POSITION start = nullptr) const;
  // Number of node blocks held; 0 once the list has been emptied.
  int BlockCount() const;

 private:
  struct CNode : Link {
    void* data;
  };
  static void*& Data(Link* node) { return static_cast<CNode*>(node)->data; }
  CNode* NewNode(void* object);

  CNode* free_ = nullptr;
  CPlex* blocks_ = nullptr;
  int blockSize_;
};

class CStringList : public CLinkedList {
 public:
  // Nodes are allocated one by one: the block size is not used.
  explicit CStringList(int blockSize = 10);
  ~CStringList();

  void RemoveAll();
  POSITION AddHead(const char* text);
  POSITION AddTail(const char* text);
  POSITION AddHead(const CStringList& other);
  void AddTail(const CStringList& other);
  CStdStr RemoveHead();
  CStdStr RemoveTail();
  POSITION InsertBefore(POSITION position, const char* text);
  POSITION InsertAfter(POSITION position, const char* text);
  void RemoveAt(POSITION position);

  CStdStr& GetNext(POSITION& position) { return Data(Step(position, true)); }
  CStdStr& GetPrev(POSITION& position) { return Data(Step(position, false)); }
  CStdStr& GetAt(POSITION position) { return Data(At(position)); }
  // Case-sensitive comparison with the node texts.
  POSITION Find(const char* text, POSITION start = nullptr) const;

 private:
  struct CNode : Link {
    CStdStr data;
  };
  static CStdStr& Data(Link* node) { return static_cast<CNode*>(node)->data; }
  static CNode* NewNode(const char* text);
};

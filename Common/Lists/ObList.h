#pragma once
// The client's doubly linked lists. CObList holds object pointers (not owned)
// in nodes carved from CPlex blocks with a free list; CStringList holds texts
// in nodes allocated one by one. Positions are node handles, null for none.
// An emptied list holds no memory.

#include "Common/StdStr/StdStr.h"

#include <cstdint>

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

class CObList {
 public:
  explicit CObList(int blockSize = 10);
  ~CObList();
  CObList(const CObList&) = delete;
  CObList& operator=(const CObList&) = delete;

  int GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }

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

  POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(head_); }
  POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(tail_); }
  void*& GetHead() { return head_->data; }
  void*& GetTail() { return tail_->data; }
  void*& GetNext(POSITION& position);
  void*& GetPrev(POSITION& position);
  void*& GetAt(POSITION position);
  void SetAt(POSITION position, void* object);
  POSITION FindIndex(int index) const;
  POSITION Find(const void* object, POSITION start = nullptr) const;
  // Number of node blocks held; 0 once the list has been emptied.
  int BlockCount() const;

 private:
  struct CNode {
    CNode* next;
    CNode* prev;
    void* data;
  };
  CNode* NewNode(CNode* prev, CNode* next);
  void FreeNode(CNode* node);
  static CNode* Node(POSITION p) { return reinterpret_cast<CNode*>(p); }

  CNode* head_ = nullptr;
  CNode* tail_ = nullptr;
  int count_ = 0;
  CNode* free_ = nullptr;
  CPlex* blocks_ = nullptr;
  int blockSize_;
};

class CStringList {
 public:
  explicit CStringList(int blockSize = 10);
  ~CStringList();
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;

  int GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }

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

  POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(head_); }
  POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(tail_); }
  CStdStr& GetNext(POSITION& position);
  CStdStr& GetPrev(POSITION& position);
  CStdStr& GetAt(POSITION position);
  POSITION FindIndex(int index) const;
  // Case-sensitive comparison with the node texts.
  POSITION Find(const char* text, POSITION start = nullptr) const;

  struct CNode {
    CNode* next;
    CNode* prev;
    CStdStr data;
  };

 private:
  CNode* NewNode(CNode* prev, CNode* next);
  void FreeNode(CNode* node);
  static CNode* Node(POSITION p) { return reinterpret_cast<CNode*>(p); }

  CNode* head_ = nullptr;
  CNode* tail_ = nullptr;
  int count_ = 0;
  CNode* free_ = nullptr;    // stays empty: nodes are allocated singly
  CPlex* blocks_ = nullptr;  // stays empty
  int blockSize_;
};

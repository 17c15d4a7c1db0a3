#include "Common/Lists/ObList.h"

#include <cstdlib>
#include <new>

CPlex* CPlex::Create(CPlex*& head, uint16_t max, uint16_t elementSize) {
  void* memory = std::malloc(sizeof(CPlex) + static_cast<size_t>(max) * elementSize);
  if (!memory) throw std::bad_alloc();
  CPlex* block = static_cast<CPlex*>(memory);
  block->count = max;
  block->reserved = 0;
  block->next = head;
  head = block;
  return block;
}

void CPlex::FreeDataChain() {
  CPlex* block = this;
  while (block) {
    CPlex* next = block->next;
    std::free(block);
    block = next;
  }
}

// ---- CObList ---------------------------------------------------------------

CObList::CObList(int blockSize) : blockSize_(blockSize > 0 ? blockSize : 10) {}

CObList::~CObList() { RemoveAll(); }

void CObList::RemoveAll() {
  head_ = tail_ = nullptr;
  count_ = 0;
  free_ = nullptr;
  if (blocks_) blocks_->FreeDataChain();
  blocks_ = nullptr;
}

CObList::CNode* CObList::NewNode(CNode* prev, CNode* next) {
  if (!free_) {
    CPlex* block = CPlex::Create(blocks_, static_cast<uint16_t>(blockSize_),
                                 static_cast<uint16_t>(sizeof(CNode)));
    // Link the new nodes into the free list in address order.
    CNode* nodes = static_cast<CNode*>(block->data());
    for (int i = blockSize_ - 1; i >= 0; --i) {
      nodes[i].next = free_;
      free_ = &nodes[i];
    }
  }
  CNode* node = free_;
  free_ = free_->next;
  node->prev = prev;
  node->next = next;
  node->data = nullptr;
  ++count_;
  return node;
}

void CObList::FreeNode(CNode* node) {
  node->next = free_;
  free_ = node;
  if (--count_ == 0) RemoveAll();
}

POSITION CObList::AddHead(void* object) {
  CNode* node = NewNode(nullptr, head_);
  node->data = object;
  if (head_) head_->prev = node; else tail_ = node;
  head_ = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CObList::AddTail(void* object) {
  CNode* node = NewNode(tail_, nullptr);
  node->data = object;
  if (tail_) tail_->next = node; else head_ = node;
  tail_ = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CObList::AddHead(const CObList& other) {
  for (CNode* n = other.tail_; n; n = n->prev) AddHead(n->data);
  return other.count_ ? GetHeadPosition() : nullptr;
}

void CObList::AddTail(const CObList& other) {
  for (CNode* n = other.head_; n; n = n->next) AddTail(n->data);
}

void* CObList::RemoveHead() {
  void* object = head_->data;
  RemoveAt(GetHeadPosition());
  return object;
}

void* CObList::RemoveTail() {
  void* object = tail_->data;
  RemoveAt(GetTailPosition());
  return object;
}

POSITION CObList::InsertBefore(POSITION position, void* object) {
  if (!position) return AddHead(object);
  CNode* old = Node(position);
  CNode* node = NewNode(old->prev, old);
  node->data = object;
  if (old->prev) old->prev->next = node; else head_ = node;
  old->prev = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CObList::InsertAfter(POSITION position, void* object) {
  if (!position) return AddTail(object);
  CNode* old = Node(position);
  CNode* node = NewNode(old, old->next);
  node->data = object;
  if (old->next) old->next->prev = node; else tail_ = node;
  old->next = node;
  return reinterpret_cast<POSITION>(node);
}

void CObList::RemoveAt(POSITION position) {
  CNode* node = Node(position);
  if (node == head_) head_ = node->next; else node->prev->next = node->next;
  if (node == tail_) tail_ = node->prev; else node->next->prev = node->prev;
  FreeNode(node);
}

void*& CObList::GetNext(POSITION& position) {
  CNode* node = Node(position);
  position = reinterpret_cast<POSITION>(node->next);
  return node->data;
}

void*& CObList::GetPrev(POSITION& position) {
  CNode* node = Node(position);
  position = reinterpret_cast<POSITION>(node->prev);
  return node->data;
}

void*& CObList::GetAt(POSITION position) { return Node(position)->data; }

void CObList::SetAt(POSITION position, void* object) { Node(position)->data = object; }

POSITION CObList::FindIndex(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  CNode* node = head_;
  while (index-- > 0) node = node->next;
  return reinterpret_cast<POSITION>(node);
}

POSITION CObList::Find(const void* object, POSITION start) const {
  CNode* node = start ? Node(start)->next : head_;
  for (; node; node = node->next) {
    if (node->data == object) return reinterpret_cast<POSITION>(node);
  }
  return nullptr;
}

int CObList::BlockCount() const {
  int n = 0;
  for (CPlex* b = blocks_; b; b = b->next) ++n;
  return n;
}

// ---- CStringList -------------------------------------------------------------

CStringList::CStringList(int blockSize) : blockSize_(blockSize) {}

CStringList::~CStringList() { RemoveAll(); }

void CStringList::RemoveAll() {
  CNode* node = head_;
  while (node) {
    CNode* next = node->next;
    delete node;
    node = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

CStringList::CNode* CStringList::NewNode(CNode* prev, CNode* next) {
  CNode* node = new CNode{next, prev, CStdStr()};
  ++count_;
  return node;
}

void CStringList::FreeNode(CNode* node) {
  delete node;
  if (--count_ == 0) RemoveAll();
}

POSITION CStringList::AddHead(const char* text) {
  CNode* node = NewNode(nullptr, head_);
  node->data.AssignSz(text);
  if (head_) head_->prev = node; else tail_ = node;
  head_ = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CStringList::AddTail(const char* text) {
  CNode* node = NewNode(tail_, nullptr);
  node->data.AssignSz(text);
  if (tail_) tail_->next = node; else head_ = node;
  tail_ = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CStringList::AddHead(const CStringList& other) {
  for (CNode* n = other.tail_; n; n = n->prev) AddHead(n->data.c_str());
  return other.count_ ? GetHeadPosition() : nullptr;
}

void CStringList::AddTail(const CStringList& other) {
  for (CNode* n = other.head_; n; n = n->next) AddTail(n->data.c_str());
}

CStdStr CStringList::RemoveHead() {
  CStdStr text = head_->data;
  RemoveAt(GetHeadPosition());
  return text;
}

CStdStr CStringList::RemoveTail() {
  CStdStr text = tail_->data;
  RemoveAt(GetTailPosition());
  return text;
}

POSITION CStringList::InsertBefore(POSITION position, const char* text) {
  if (!position) return AddHead(text);
  CNode* old = Node(position);
  CNode* node = NewNode(old->prev, old);
  node->data.AssignSz(text);
  if (old->prev) old->prev->next = node; else head_ = node;
  old->prev = node;
  return reinterpret_cast<POSITION>(node);
}

POSITION CStringList::InsertAfter(POSITION position, const char* text) {
  if (!position) return AddTail(text);
  CNode* old = Node(position);
  CNode* node = NewNode(old, old->next);
  node->data.AssignSz(text);
  if (old->next) old->next->prev = node; else tail_ = node;
  old->next = node;
  return reinterpret_cast<POSITION>(node);
}

void CStringList::RemoveAt(POSITION position) {
  CNode* node = Node(position);
  if (node == head_) head_ = node->next; else node->prev->next = node->next;
  if (node == tail_) tail_ = node->prev; else node->next->prev = node->prev;
  FreeNode(node);
}

CStdStr& CStringList::GetNext(POSITION& position) {
  CNode* node = Node(position);
  position = reinterpret_cast<POSITION>(node->next);
  return node->data;
}

CStdStr& CStringList::GetPrev(POSITION& position) {
  CNode* node = Node(position);
  position = reinterpret_cast<POSITION>(node->prev);
  return node->data;
}

CStdStr& CStringList::GetAt(POSITION position) { return Node(position)->data; }

POSITION CStringList::FindIndex(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  CNode* node = head_;
  while (index-- > 0) node = node->next;
  return reinterpret_cast<POSITION>(node);
}

POSITION CStringList::Find(const char* text, POSITION start) const {
  if (!text) text = "";
  CNode* node = start ? Node(start)->next : head_;
  for (; node; node = node->next) {
    if (node->data == text) return reinterpret_cast<POSITION>(node);
  }
  return nullptr;
}

/*
 * Keeps elements in doubly linked chains whose nodes double as position handles. The shared base
 * only rewires links and counts: each list makes a node, passes it to a Link method, and gets it
 * back from Unlink to recycle or delete. Object nodes come from a free list refilled a block at a
 * time, while text nodes are allocated and deleted singly. A position stays usable until its node
 * is removed or the list is cleared.
 */
#include "Common/Lists/ObList.h"

#include <cstdlib>
#include <new>

CPlex* CPlex::Create(CPlex*& head, uint16_t max, uint16_t elementSize) {
  // One allocation holds the header and, straight after it, the elements. They are left
  // uninitialised, and a failed allocation throws with the chain unchanged.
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

// ---- CLinkedList -----------------------------------------------------------

POSITION CLinkedList::LinkHead(Link* node) {
  node->prev = nullptr;
  node->next = head_;
  if (head_)
    head_->prev = node;
  else
    tail_ = node;
  head_ = node;
  ++count_;
  return reinterpret_cast<POSITION>(node);
}

POSITION CLinkedList::LinkTail(Link* node) {
  node->prev = tail_;
  node->next = nullptr;
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  ++count_;
  return reinterpret_cast<POSITION>(node);
}

POSITION CLinkedList::LinkBefore(POSITION position, Link* node) {
  if (!position) return LinkHead(node);
  Link* old = At(position);
  node->prev = old->prev;
  node->next = old;
  // The old node's prev still names the former neighbour here, so it has to change last. Inserting
  // X before B in A-B sets A's next to X, then B's prev to X.
  if (old->prev)
    old->prev->next = node;
  else
    head_ = node;
  old->prev = node;
  ++count_;
  return reinterpret_cast<POSITION>(node);
}

POSITION CLinkedList::LinkAfter(POSITION position, Link* node) {
  if (!position) return LinkTail(node);
  Link* old = At(position);
  node->prev = old;
  node->next = old->next;
  if (old->next)
    old->next->prev = node;
  else
    tail_ = node;
  old->next = node;
  ++count_;
  return reinterpret_cast<POSITION>(node);
}

CLinkedList::Link* CLinkedList::Unlink(POSITION position) {
  // The position must be a node of this list, not null. A sole node is both head and tail, so both
  // tests hold and both ends become null.
  Link* node = At(position);
  if (node == head_)
    head_ = node->next;
  else
    node->prev->next = node->next;
  if (node == tail_)
    tail_ = node->prev;
  else
    node->next->prev = node->prev;
  --count_;
  return node;
}

CLinkedList::Link* CLinkedList::Step(POSITION& position, bool forward) {
  Link* node = At(position);
  // Moving on before returning lets a caller remove the returned node and continue from the
  // position.
  position = reinterpret_cast<POSITION>(forward ? node->next : node->prev);
  return node;
}

POSITION CLinkedList::FindIndex(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  Link* node = head_;
  while (index-- > 0) node = node->next;
  return reinterpret_cast<POSITION>(node);
}

void CLinkedList::Forget() {
  head_ = tail_ = nullptr;
  count_ = 0;
}

// ---- CObList ---------------------------------------------------------------

namespace {

// A block's element count is 16 bits wide.
int BlockSize(int wanted) {
  // The range 1 to 65535 keeps the 16-bit cast in NewNode lossless: a request for 70000 gives
  // 65535, one for 0 gives 10.
  if (wanted <= 0) return 10;
  return wanted > 0xFFFF ? 0xFFFF : wanted;
}

}  // namespace

CObList::CObList(int blockSize) : blockSize_(BlockSize(blockSize)) {}

CObList::~CObList() {
  RemoveAll();
}

void CObList::RemoveAll() {
  // The nodes live inside the blocks and need no destructor, so freeing the chain releases them
  // all; the objects they point to are untouched.
  Forget();
  free_ = nullptr;
  if (blocks_) blocks_->FreeDataChain();
  blocks_ = nullptr;
}

CObList::CNode* CObList::NewNode(void* object) {
  if (!free_) {
    CPlex* block = CPlex::Create(blocks_, static_cast<uint16_t>(blockSize_),
                                 static_cast<uint16_t>(sizeof(CNode)));
    // Link the new nodes into the free list in address order.
    CNode* nodes = static_cast<CNode*>(block->data());
    // Going from the last node down leaves nodes[0] at the front: with three nodes, 2, 1 and 0 are
    // pushed and 0 is handed out first.
    for (int i = blockSize_ - 1; i >= 0; --i) {
      nodes[i].next = free_;
      free_ = &nodes[i];
    }
  }
  CNode* node = free_;
  free_ = static_cast<CNode*>(free_->next);
  node->data = object;
  return node;
}

POSITION CObList::AddHead(void* object) {
  return LinkHead(NewNode(object));
}

POSITION CObList::AddTail(void* object) {
  return LinkTail(NewNode(object));
}

POSITION CObList::AddHead(const CObList& other) {
  // Walking backwards keeps the other list's order: putting a, b before c adds b, then a, giving
  // a, b, c.
  for (Link* n = other.tail_; n; n = n->prev) AddHead(Data(n));
  return other.count_ ? GetHeadPosition() : nullptr;
}

void CObList::AddTail(const CObList& other) {
  for (Link* n = other.head_; n; n = n->next) AddTail(Data(n));
}

void* CObList::RemoveHead() {
  // Read before RemoveAt, which frees the node's block when this was the last element. The list
  // must not be empty.
  void* object = Data(head_);
  RemoveAt(GetHeadPosition());
  return object;
}

void* CObList::RemoveTail() {
  void* object = Data(tail_);
  RemoveAt(GetTailPosition());
  return object;
}

POSITION CObList::InsertBefore(POSITION position, void* object) {
  return LinkBefore(position, NewNode(object));
}

POSITION CObList::InsertAfter(POSITION position, void* object) {
  return LinkAfter(position, NewNode(object));
}

void CObList::RemoveAt(POSITION position) {
  Link* node = Unlink(position);
  node->next = free_;
  free_ = static_cast<CNode*>(node);
  if (count_ == 0) RemoveAll();
}

POSITION CObList::Find(const void* object, POSITION start) const {
  // The search begins after the start position, so passing the previous hit finds the next
  // duplicate.
  for (Link* node = start ? At(start)->next : head_; node; node = node->next) {
    if (Data(node) == object) return reinterpret_cast<POSITION>(node);
  }
  return nullptr;
}

int CObList::BlockCount() const {
  int n = 0;
  for (CPlex* b = blocks_; b; b = b->next) ++n;
  return n;
}

// ---- CStringList -------------------------------------------------------------

CStringList::CStringList(int) {}

CStringList::~CStringList() {
  RemoveAll();
}

void CStringList::RemoveAll() {
  // Each text needs its destructor run, so the nodes are deleted one by one through their full
  // type.
  for (Link* node = head_; node;) {
    Link* next = node->next;
    delete static_cast<CNode*>(node);
    node = next;
  }
  Forget();
}

CStringList::CNode* CStringList::NewNode(const char* text) {
  auto* node = new CNode{};
  node->data.AssignSz(text);
  return node;
}

POSITION CStringList::AddHead(const char* text) {
  return LinkHead(NewNode(text));
}

POSITION CStringList::AddTail(const char* text) {
  return LinkTail(NewNode(text));
}

POSITION CStringList::AddHead(const CStringList& other) {
  for (Link* n = other.tail_; n; n = n->prev) AddHead(Data(n).c_str());
  return other.count_ ? GetHeadPosition() : nullptr;
}

void CStringList::AddTail(const CStringList& other) {
  for (Link* n = other.head_; n; n = n->next) AddTail(Data(n).c_str());
}

CStdStr CStringList::RemoveHead() {
  // Copied first because RemoveAt deletes the node together with its text.
  CStdStr text = Data(head_);
  RemoveAt(GetHeadPosition());
  return text;
}

CStdStr CStringList::RemoveTail() {
  CStdStr text = Data(tail_);
  RemoveAt(GetTailPosition());
  return text;
}

POSITION CStringList::InsertBefore(POSITION position, const char* text) {
  return LinkBefore(position, NewNode(text));
}

POSITION CStringList::InsertAfter(POSITION position, const char* text) {
  return LinkAfter(position, NewNode(text));
}

void CStringList::RemoveAt(POSITION position) {
  delete static_cast<CNode*>(Unlink(position));
}

POSITION CStringList::Find(const char* text, POSITION start) const {
  if (!text) text = "";
  for (Link* node = start ? At(start)->next : head_; node; node = node->next) {
    if (Data(node) == text) return reinterpret_cast<POSITION>(node);
  }
  return nullptr;
}

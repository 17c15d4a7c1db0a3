/*
 * Keeps numbered lists of texts in one process-wide object, made on demand and dropped by Release.
 * Each method takes the model lock for its own call only, so a reference from Instance must not be
 * used after Release. List and text numbers count from 1 and are shifted to vector indexes here.
 */
#include "Common/SystemLists/SystemLists.h"

#include <memory>

#include "Common/Messages/ModelLock.h"

namespace {
std::unique_ptr<CSystemLists>& Process() {
  static std::unique_ptr<CSystemLists> lists;
  return lists;
}
}  // namespace

CSystemLists& CSystemLists::Instance() {
  CModelLock lock;
  if (!Process()) Process() = std::make_unique<CSystemLists>();
  return *Process();
}

CSystemLists* CSystemLists::Existing() {
  CModelLock lock;
  return Process().get();
}

void CSystemLists::Release() {
  CModelLock lock;
  Process().reset();
}

CSystemLists::CSystemLists() : lists_(7) {}

void CSystemLists::ClearList(uint32_t n) {
  CModelLock lock;
  if (n == 0 || n > lists_.size()) return;
  lists_[n - 1].clear();
}

uint32_t CSystemLists::AddString(const char* text, uint32_t n) {
  CModelLock lock;
  // In a new object, list 0 or 12 both become 8: nextListNumber_ goes to 9, the vector grows from
  // 7 to 8 and the text lands at index 7.
  if (n == 0 || n >= nextListNumber_) n = nextListNumber_++;
  if (lists_.size() < n) lists_.emplace_back();
  if (lists_.size() >= n) lists_[n - 1].emplace_back(text ? text : "");
  return n;
}

std::optional<std::string> CSystemLists::GetString(uint32_t n, uint32_t i) const {
  CModelLock lock;
  if (n == 0 || i == 0 || n > lists_.size() || i > lists_[n - 1].size()) return std::nullopt;
  return lists_[n - 1][i - 1];
}

std::optional<std::string> CSystemLists::GetJoinedText(uint32_t n) const {
  CModelLock lock;
  if (n == 0 || n > lists_.size()) return std::nullopt;
  std::string block;
  for (const std::string& text : lists_[n - 1]) {
    block += text;
    block += '\0';
  }
  block.append(2, '\0');
  return block;
}

uint32_t CSystemLists::ListCount() const {
  CModelLock lock;
  return static_cast<uint32_t>(lists_.size());
}

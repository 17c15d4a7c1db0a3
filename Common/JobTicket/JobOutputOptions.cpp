/*
 * Completes a job's output options from another set and carries the six values through a 24-byte
 * block that WriteBlock and ReadBlock must lay out alike.
 */
#include "Common/JobTicket/JobOutputOptions.h"

#include "Common/QoRPC/Rpc.h"

void CJobOutputOptions::FillUnset(const CJobOutputOptions& other) {
  // Only unset values are taken over: 3 copies stay 3 whatever the other set holds, while 0 copies
  // take its number.
  if (copies == 0) copies = other.copies;
  if (fromPage == 0) fromPage = other.fromPage;
  if (toPage == 0) toPage = other.toPage;
  if (allPages == kNotSet) allPages = other.allPages;
  if (collate == kNotSet) collate = other.collate;
  if (reverseOrder == kNotSet) reverseOrder = other.reverseOrder;
}

void CJobOutputOptions::WriteBlock(uint8_t* block) const {
  rpc::Put32(block + 0, copies);
  rpc::Put32(block + 4, static_cast<uint32_t>(allPages));
  rpc::Put32(block + 8, fromPage);
  rpc::Put32(block + 12, toPage);
  // Reverse order comes before collate in the block.
  rpc::Put32(block + 16, static_cast<uint32_t>(reverseOrder));
  rpc::Put32(block + 20, static_cast<uint32_t>(collate));
}

void CJobOutputOptions::ReadBlock(const uint8_t* block) {
  copies = rpc::Get32(block + 0);
  allPages = static_cast<int32_t>(rpc::Get32(block + 4));
  fromPage = rpc::Get32(block + 8);
  toPage = rpc::Get32(block + 12);
  reverseOrder = static_cast<int32_t>(rpc::Get32(block + 16));
  collate = static_cast<int32_t>(rpc::Get32(block + 20));
}

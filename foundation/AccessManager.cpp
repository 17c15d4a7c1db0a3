/*
 * Answers what one site's users may see from the loaded access list, and builds the path under
 * which that list is kept.
 */
#include "foundation/AccessManager.h"

#include "foundation/Text.h"

std::string CAccessManager::GetListPath(bool) const {
  return siteListPath_;
}

bool CAccessManager::IsAccessible(const char* name) const {
  const int32_t i = FindEntry(name);
  return i >= 0 && GetEntryFlag(i) != 0;
}

bool CAccessManager::LoadSiteAccess(int32_t siteId) {
  return input_ != nullptr && SelectSite(*input_, siteId);
}

bool CAccessManager::HasListPermission(int which) const {
  return (which == 0 ? allFlag : topLevelFlag) != 0;
}

void CAccessManager::SetSiteListPath(const char* kindName, int32_t siteId) {
  // Room for eight hex digits and the terminator.
  char hex[9];
  HexToText(hex, static_cast<uint32_t>(siteId));
  siteListPath_ = std::string(kindName) + ":VTSites:" + hex;
}

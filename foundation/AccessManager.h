#pragma once
// CAccessManager: the access list of one input, per site. The input kinds
// implement it; the site records only ask whether a site's list for an input
// grants both of its list-wide permissions (kept as records -1 and -2 of the
// list file).

#include <cstdint>

class CAccessManager {
 public:
  virtual ~CAccessManager() = default;
  // Loads the site's access list for the input; false when it cannot be had.
  virtual bool LoadSiteAccess(int32_t siteId) = 0;
  // One of the two list-wide permissions (which = 0 or 1) of the loaded list.
  virtual bool HasListPermission(int which) const = 0;
};

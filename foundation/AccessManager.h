#pragma once
// CAccessManager: the access list of one input, per site: which page setups
// (sub-folders of a hot folder, or the RIP's page setups) the users of a site
// may see, the all flag (every page setup, records -1 of the list file) and
// the top-level flag (files outside any page setup, record -2). The input
// kinds implement it; the site records ask whether a site's list grants both
// list-wide permissions, the folder scan asks about each sub-folder.

#include <cstdint>
#include <string>

#include "foundation/HeldAccessBase.h"

class CConnection;

class CAccessManager : public CHeldAccessBase {
 public:
  // The site list path, whatever the argument.
  std::string GetListPath(bool ownList) const override;
  virtual bool Load() { return LoadList(true); }
  virtual bool Save() { return SaveList(true); }
  // Binds the manager to the input and loads the site's list.
  virtual bool SelectSite(CConnection& input, int32_t siteId) = 0;
  // The flag of the first entry of exactly that name; false when none.
  virtual bool IsAccessible(const char* name) const;

  // The input the manager is for, so that a site record can ask about it by
  // site id alone (not owned).
  void BindInput(CConnection* input) { input_ = input; }
  // SelectSite on the bound input; false without one.
  virtual bool LoadSiteAccess(int32_t siteId);
  // The all flag (which = 0) or the top-level flag (1) of the loaded list.
  virtual bool HasListPermission(int which) const;

 protected:
  // The kind's name, ":VTSites:" and the site id in eight hex digits.
  void SetSiteListPath(const char* kindName, int32_t siteId);

  std::string siteListPath_;
  CConnection* input_ = nullptr;
};

#pragma once
// The Client's user preferences: one reader and one writer per key, over
// client::PreferenceStore (<user config>/orrindel-client/preferences.json).
// Three groups of defaults are registered in memory: the login and general
// keys, the Viewer's keys and the swatch sheet's keys. The program registers
// all three at start-up (RegisterStartupDefaults), so that no key is read
// before its default is known; nothing is written by registering.

#include <cstdint>
#include <string>
#include <vector>

class QVLPreferenceController {
 public:
  static constexpr const char* kDefaultPaginationFilter = "%p. %j(%c).tif[f]";

  static void RegisterLoginDefaults();
  static void RegisterViewerDefaults();
  static void RegisterSwatchDefaults();
  static void RegisterStartupDefaults();

  // RMLogin_UserName
  static std::string PreferenceUserName();
  static bool SetPreferenceUserName(const std::string& value);
  // RMLogin_Password
  static std::string PreferencePassword();
  static bool SetPreferencePassword(const std::string& value);
  // RMLogin_ServerName
  static std::string PreferenceServerName();
  static bool SetPreferenceServerName(const std::string& value);
  // RMLogin_ServerIP
  static std::string PreferenceServerIP();
  static bool SetPreferenceServerIP(const std::string& value);
  // RMLogin_AutoLogin
  static bool PreferenceAutoLogin();
  static bool SetPreferenceAutoLogin(bool value);
  // RMLogin_SavePassword
  static bool PreferenceSavePassword();
  static bool SetPreferenceSavePassword(bool value);
  // RMGeneral_LastWorkflowView
  static int64_t PreferenceGeneralLastWorkflowView();
  static bool SetPreferenceGeneralLastWorkflowView(int64_t value);
  // RMViewer_CustomPath
  static bool PreferenceViewerUseCustomPath();
  static bool SetPreferenceViewerUseCustomPath(bool value);
  // RMViewer_WorkspacePath
  static std::string PreferenceViewerWorkspacePath();
  static bool SetPreferenceViewerWorkspacePath(const std::string& value);
  // RMViewer_DiskSpaceLimit
  static int64_t PreferenceViewerDiskSpaceLimit();
  static bool SetPreferenceViewerDiskSpaceLimit(int64_t value);
  // RMViewer_Downsample
  static int64_t PreferenceViewerDownsample();
  static bool SetPreferenceViewerDownsample(int64_t value);
  // RMViewer_DefaultView
  static int64_t PreferenceViewerDefaultView();
  static bool SetPreferenceViewerDefaultView(int64_t value);
  // RMViewer_PageDimension
  static int64_t PreferenceViewerPageDimension();
  static bool SetPreferenceViewerPageDimension(int64_t value);
  // RMViewer_ImageResolution
  static int64_t PreferenceViewerImageResolution();
  static bool SetPreferenceViewerImageResolution(int64_t value);
  // RMViewer_ScreenFrequency
  static int64_t PreferenceViewerScreenFrequency();
  static bool SetPreferenceViewerScreenFrequency(int64_t value);
  // RMViewer_PaginationFilter
  static std::string PreferenceViewerPaginationFilter();
  static bool SetPreferenceViewerPaginationFilter(const std::string& value);
  // RMViewer_PaginationFilterListKey
  static std::vector<std::string> PreferenceViewerPaginationFilterList();
  static bool SetPreferenceViewerPaginationFilterList(const std::vector<std::string>& value);
  // RMSwatch_ShowZAxisKey
  static bool PreferenceShowZAxis();
  static bool SetPreferenceShowZAxis(bool value);
  // RMSwatch_AxisColorZ
  static int64_t PreferenceZAxisColor();
  static bool SetPreferenceZAxisColor(int64_t value);
  // RMSwatch_AxisColorVertical
  static int64_t PreferenceVerticalAxisColor();
  static bool SetPreferenceVerticalAxisColor(int64_t value);
  // RMSwatch_AxisColorHorizontal
  static int64_t PreferenceHorizontalAxisColor();
  static bool SetPreferenceHorizontalAxisColor(int64_t value);
  // RMSwatch_StepColorVertical
  static int64_t PreferenceVerticalStep();
  static bool SetPreferenceVerticalStep(int64_t value);
  // RMSwatch_StepColorHorizontal
  static int64_t PreferenceHorizontalStep();
  static bool SetPreferenceHorizontalStep(int64_t value);
  // RMSwatch_StepColorSpot
  static int64_t PreferenceSpotStep();
  static bool SetPreferenceSpotStep(int64_t value);
  // QVL_RMSwatch_PageLayout
  static int64_t PreferencePageLayout();
  static bool SetPreferencePageLayout(int64_t value);
};

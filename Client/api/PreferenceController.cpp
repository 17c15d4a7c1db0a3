/*
 * Gives each client setting a typed pair of accessors over one key of PreferenceStore. No value is
 * kept here: a getter asks the store each time, and a setter hands its value on and returns the
 * store's own result. Registering a default, reading and writing all go through the same key
 * constant, which is what ties the three together. RegisterStartupDefaults covers all the keys and
 * belongs before the first read that counts on a default. No accessor checks ranges or keeps
 * related settings in step; that is left to the callers.
 */
#include "Client/api/PreferenceController.h"

#include "Client/api/PreferenceStore.h"

using client::PreferenceStore;
using client::PreferenceValue;

namespace {
// These strings are the names the store knows the values by. Renaming a constant is harmless, but
// changing its string makes the accessors look under another name, and a value stored under the
// old one is no longer found.
constexpr const char* kUserNameKey = "RMLogin_UserName";
constexpr const char* kPasswordKey = "RMLogin_Password";
constexpr const char* kServerNameKey = "RMLogin_ServerName";
constexpr const char* kServerIPKey = "RMLogin_ServerIP";
constexpr const char* kAutoLoginKey = "RMLogin_AutoLogin";
constexpr const char* kSavePasswordKey = "RMLogin_SavePassword";
constexpr const char* kGeneralLastWorkflowViewKey = "RMGeneral_LastWorkflowView";
// The string lacks the "Use" of the constant's name. This key holds the on/off switch; the path
// itself is under the next key.
constexpr const char* kViewerUseCustomPathKey = "RMViewer_CustomPath";
constexpr const char* kViewerWorkspacePathKey = "RMViewer_WorkspacePath";
constexpr const char* kViewerDiskSpaceLimitKey = "RMViewer_DiskSpaceLimit";
constexpr const char* kViewerDownsampleKey = "RMViewer_Downsample";
constexpr const char* kViewerDefaultViewKey = "RMViewer_DefaultView";
constexpr const char* kViewerPageDimensionKey = "RMViewer_PageDimension";
constexpr const char* kViewerImageResolutionKey = "RMViewer_ImageResolution";
constexpr const char* kViewerScreenFrequencyKey = "RMViewer_ScreenFrequency";
constexpr const char* kViewerPaginationFilterKey = "RMViewer_PaginationFilter";
// The trailing "Key" is part of the stored string here and in kShowZAxisKey, unlike in the other
// keys, so it must not be trimmed to match them.
constexpr const char* kViewerPaginationFilterListKey = "RMViewer_PaginationFilterListKey";
constexpr const char* kShowZAxisKey = "RMSwatch_ShowZAxisKey";
constexpr const char* kZAxisColorKey = "RMSwatch_AxisColorZ";
constexpr const char* kVerticalAxisColorKey = "RMSwatch_AxisColorVertical";
constexpr const char* kHorizontalAxisColorKey = "RMSwatch_AxisColorHorizontal";
// The three step keys say "StepColor" in their strings although the accessors speak of steps only.
// Search for the string, not the constant's name, when looking for a stored value.
constexpr const char* kVerticalStepKey = "RMSwatch_StepColorVertical";
constexpr const char* kHorizontalStepKey = "RMSwatch_StepColorHorizontal";
constexpr const char* kSpotStepKey = "RMSwatch_StepColorSpot";
// The one key with a "QVL_" prefix; the prefix counts as part of the name.
constexpr const char* kPageLayoutKey = "QVL_RMSwatch_PageLayout";

}  // namespace

void QVLPreferenceController::RegisterLoginDefaults() {
  PreferenceStore::RegisterDefault(kUserNameKey, PreferenceValue::Text("User"));
  PreferenceStore::RegisterDefault(kPasswordKey, PreferenceValue::Text(""));
  PreferenceStore::RegisterDefault(kServerNameKey, PreferenceValue::Text("DIR Everore"));
  PreferenceStore::RegisterDefault(kServerIPKey, PreferenceValue::Text(""));
  PreferenceStore::RegisterDefault(kAutoLoginKey, PreferenceValue::Bool(false));
  PreferenceStore::RegisterDefault(kSavePasswordKey, PreferenceValue::Bool(false));
  // The last workflow view is registered with the log-in keys despite its "RMGeneral" prefix, so
  // registering only the other two groups leaves it without a default.
  PreferenceStore::RegisterDefault(kGeneralLastWorkflowViewKey, PreferenceValue::Integer(-1));
}

void QVLPreferenceController::RegisterViewerDefaults() {
  PreferenceStore::RegisterDefault(kViewerUseCustomPathKey, PreferenceValue::Bool(false));
  PreferenceStore::RegisterDefault(kViewerWorkspacePathKey, PreferenceValue::Text(""));
  // A bare integer with no unit attached. Neither this default nor the accessors scale it, so
  // whoever writes the limit and whoever reads it must agree on the unit.
  PreferenceStore::RegisterDefault(kViewerDiskSpaceLimitKey, PreferenceValue::Integer(1024));
  PreferenceStore::RegisterDefault(kViewerDownsampleKey, PreferenceValue::Integer(2));
  PreferenceStore::RegisterDefault(kViewerDefaultViewKey, PreferenceValue::Integer(2));
  PreferenceStore::RegisterDefault(kViewerPageDimensionKey, PreferenceValue::Integer(1));
  PreferenceStore::RegisterDefault(kViewerImageResolutionKey, PreferenceValue::Integer(1));
  PreferenceStore::RegisterDefault(kViewerScreenFrequencyKey, PreferenceValue::Integer(1));
  // The same constant is used for the chosen filter and as the second entry of the list below, so
  // the default choice is always found in the default list. Change one and the other must follow.
  PreferenceStore::RegisterDefault(kViewerPaginationFilterKey,
                                   PreferenceValue::Text(kDefaultPaginationFilter));
  PreferenceStore::RegisterDefault(kViewerPaginationFilterListKey,
                                   PreferenceValue::List({"Default", kDefaultPaginationFilter}));
}

void QVLPreferenceController::RegisterSwatchDefaults() {
  PreferenceStore::RegisterDefault(kShowZAxisKey, PreferenceValue::Bool(true));
  // The three axes start with different colour numbers, 5, 1 and 2, while the three steps below
  // all start at 5.
  PreferenceStore::RegisterDefault(kZAxisColorKey, PreferenceValue::Integer(5));
  PreferenceStore::RegisterDefault(kVerticalAxisColorKey, PreferenceValue::Integer(1));
  PreferenceStore::RegisterDefault(kHorizontalAxisColorKey, PreferenceValue::Integer(2));
  PreferenceStore::RegisterDefault(kVerticalStepKey, PreferenceValue::Integer(5));
  PreferenceStore::RegisterDefault(kHorizontalStepKey, PreferenceValue::Integer(5));
  PreferenceStore::RegisterDefault(kSpotStepKey, PreferenceValue::Integer(5));
  PreferenceStore::RegisterDefault(kPageLayoutKey, PreferenceValue::Integer(1));
}

void QVLPreferenceController::RegisterStartupDefaults() {
  // No key is in two groups, so the order of these calls does not matter. Together they cover all
  // 25 keys: 7, 10 and 8. A new key needs a line in one of the groups to get a default at
  // start-up.
  RegisterLoginDefaults();
  RegisterViewerDefaults();
  RegisterSwatchDefaults();
}

std::string QVLPreferenceController::PreferenceUserName() {
  return PreferenceStore::Text(kUserNameKey);
}
// The result is the store's answer to the write. It is the only sign of a failure given here, so a
// caller that must know whether the value was taken has to look at it.
bool QVLPreferenceController::SetPreferenceUserName(const std::string& value) {
  return PreferenceStore::SetText(kUserNameKey, value);
}

// Does not consult the save-password setting: the text is returned whether that is on or off, and
// the caller decides whether to use it.
std::string QVLPreferenceController::PreferencePassword() {
  return PreferenceStore::Text(kPasswordKey);
}
bool QVLPreferenceController::SetPreferencePassword(const std::string& value) {
  return PreferenceStore::SetText(kPasswordKey, value);
}

std::string QVLPreferenceController::PreferenceServerName() {
  return PreferenceStore::Text(kServerNameKey);
}
// The server's name and its IP are two keys written by two calls. Changing the server takes both,
// and one write can succeed while the other fails.
bool QVLPreferenceController::SetPreferenceServerName(const std::string& value) {
  return PreferenceStore::SetText(kServerNameKey, value);
}

std::string QVLPreferenceController::PreferenceServerIP() {
  return PreferenceStore::Text(kServerIPKey);
}
// The text is passed on as it is, with no test that it has the form of an address.
bool QVLPreferenceController::SetPreferenceServerIP(const std::string& value) {
  return PreferenceStore::SetText(kServerIPKey, value);
}

bool QVLPreferenceController::PreferenceAutoLogin() {
  return PreferenceStore::Bool(kAutoLoginKey);
}
// Turning auto-login on does not turn save-password on here. That rule is in
// login::AdjustCheckboxStates, so a caller stores both of its results with two calls.
bool QVLPreferenceController::SetPreferenceAutoLogin(bool value) {
  return PreferenceStore::SetBool(kAutoLoginKey, value);
}

bool QVLPreferenceController::PreferenceSavePassword() {
  return PreferenceStore::Bool(kSavePasswordKey);
}
// Changes the flag only. Switching it off leaves the password's key as it was; emptying that takes
// a SetPreferencePassword call of its own.
bool QVLPreferenceController::SetPreferenceSavePassword(bool value) {
  return PreferenceStore::SetBool(kSavePasswordKey, value);
}

// The registered default is -1, so a caller must be ready for a negative number before using this
// as an index or a lookup key.
int64_t QVLPreferenceController::PreferenceGeneralLastWorkflowView() {
  return PreferenceStore::Integer(kGeneralLastWorkflowViewKey);
}
bool QVLPreferenceController::SetPreferenceGeneralLastWorkflowView(int64_t value) {
  return PreferenceStore::SetInteger(kGeneralLastWorkflowViewKey, value);
}

// The switch and the path are independent. PreferenceViewerWorkspacePath returns its text even
// while this is false, so ask this first.
bool QVLPreferenceController::PreferenceViewerUseCustomPath() {
  return PreferenceStore::Bool(kViewerUseCustomPathKey);
}
bool QVLPreferenceController::SetPreferenceViewerUseCustomPath(bool value) {
  return PreferenceStore::SetBool(kViewerUseCustomPathKey, value);
}

std::string QVLPreferenceController::PreferenceViewerWorkspacePath() {
  return PreferenceStore::Text(kViewerWorkspacePathKey);
}
// Whether the folder exists is not tested, and the custom-path switch is not turned on by setting
// a path.
bool QVLPreferenceController::SetPreferenceViewerWorkspacePath(const std::string& value) {
  return PreferenceStore::SetText(kViewerWorkspacePathKey, value);
}

int64_t QVLPreferenceController::PreferenceViewerDiskSpaceLimit() {
  return PreferenceStore::Integer(kViewerDiskSpaceLimitKey);
}
// Zero and negative limits are handed on like any other, so bounds have to be applied before this
// call or after the read.
bool QVLPreferenceController::SetPreferenceViewerDiskSpaceLimit(int64_t value) {
  return PreferenceStore::SetInteger(kViewerDiskSpaceLimitKey, value);
}

int64_t QVLPreferenceController::PreferenceViewerDownsample() {
  return PreferenceStore::Integer(kViewerDownsampleKey);
}
// The default is 2, but 0 would be passed on just as readily; code that divides by the value read
// back cannot rely on it being positive.
bool QVLPreferenceController::SetPreferenceViewerDownsample(int64_t value) {
  return PreferenceStore::SetInteger(kViewerDownsampleKey, value);
}

// A plain number rather than an enumeration. Code that turns it into one should test the range
// first, since the setter accepts any int64_t.
int64_t QVLPreferenceController::PreferenceViewerDefaultView() {
  return PreferenceStore::Integer(kViewerDefaultViewKey);
}
bool QVLPreferenceController::SetPreferenceViewerDefaultView(int64_t value) {
  return PreferenceStore::SetInteger(kViewerDefaultViewKey, value);
}

// Page dimension, image resolution and screen frequency each default to 1 and are stored apart;
// setting one leaves the other two as they are.
int64_t QVLPreferenceController::PreferenceViewerPageDimension() {
  return PreferenceStore::Integer(kViewerPageDimensionKey);
}
bool QVLPreferenceController::SetPreferenceViewerPageDimension(int64_t value) {
  return PreferenceStore::SetInteger(kViewerPageDimensionKey, value);
}

int64_t QVLPreferenceController::PreferenceViewerImageResolution() {
  return PreferenceStore::Integer(kViewerImageResolutionKey);
}
bool QVLPreferenceController::SetPreferenceViewerImageResolution(int64_t value) {
  return PreferenceStore::SetInteger(kViewerImageResolutionKey, value);
}

int64_t QVLPreferenceController::PreferenceViewerScreenFrequency() {
  return PreferenceStore::Integer(kViewerScreenFrequencyKey);
}
bool QVLPreferenceController::SetPreferenceViewerScreenFrequency(int64_t value) {
  return PreferenceStore::SetInteger(kViewerScreenFrequencyKey, value);
}

std::string QVLPreferenceController::PreferenceViewerPaginationFilter() {
  return PreferenceStore::Text(kViewerPaginationFilterKey);
}
// Does not add the filter to the list, nor test that it is there. After setting "X" on fresh
// defaults, the list still holds "Default" and kDefaultPaginationFilter only, so a new filter
// needs a write to both.
bool QVLPreferenceController::SetPreferenceViewerPaginationFilter(const std::string& value) {
  return PreferenceStore::SetText(kViewerPaginationFilterKey, value);
}

// The vector belongs to the caller: editing it changes nothing in the store until it is passed to
// the setter.
std::vector<std::string> QVLPreferenceController::PreferenceViewerPaginationFilterList() {
  return PreferenceStore::List(kViewerPaginationFilterListKey);
}
bool QVLPreferenceController::SetPreferenceViewerPaginationFilterList(
    const std::vector<std::string>& value) {
  // The whole list goes under one key. To add an entry, read the list, append and write it all
  // back; two callers doing so at once can lose one of the entries. Order and duplicates are
  // passed on untouched.
  return PreferenceStore::SetList(kViewerPaginationFilterListKey, value);
}

bool QVLPreferenceController::PreferenceShowZAxis() {
  return PreferenceStore::Bool(kShowZAxisKey);
}
// Hiding the axis does not touch its colour, so showing it again brings back the colour that was
// set.
bool QVLPreferenceController::SetPreferenceShowZAxis(bool value) {
  return PreferenceStore::SetBool(kShowZAxisKey, value);
}

int64_t QVLPreferenceController::PreferenceZAxisColor() {
  return PreferenceStore::Integer(kZAxisColorKey);
}
// The three axis colours are not compared with one another, so two axes can be given the same
// number although their defaults differ.
bool QVLPreferenceController::SetPreferenceZAxisColor(int64_t value) {
  return PreferenceStore::SetInteger(kZAxisColorKey, value);
}

int64_t QVLPreferenceController::PreferenceVerticalAxisColor() {
  return PreferenceStore::Integer(kVerticalAxisColorKey);
}
bool QVLPreferenceController::SetPreferenceVerticalAxisColor(int64_t value) {
  return PreferenceStore::SetInteger(kVerticalAxisColorKey, value);
}

int64_t QVLPreferenceController::PreferenceHorizontalAxisColor() {
  return PreferenceStore::Integer(kHorizontalAxisColorKey);
}
bool QVLPreferenceController::SetPreferenceHorizontalAxisColor(int64_t value) {
  return PreferenceStore::SetInteger(kHorizontalAxisColorKey, value);
}

int64_t QVLPreferenceController::PreferenceVerticalStep() {
  return PreferenceStore::Integer(kVerticalStepKey);
}
// Steps are whole numbers. A double passed here is converted silently and loses its fraction, so
// 2.5 is stored as 2.
bool QVLPreferenceController::SetPreferenceVerticalStep(int64_t value) {
  return PreferenceStore::SetInteger(kVerticalStepKey, value);
}

int64_t QVLPreferenceController::PreferenceHorizontalStep() {
  return PreferenceStore::Integer(kHorizontalStepKey);
}
bool QVLPreferenceController::SetPreferenceHorizontalStep(int64_t value) {
  return PreferenceStore::SetInteger(kHorizontalStepKey, value);
}

int64_t QVLPreferenceController::PreferenceSpotStep() {
  return PreferenceStore::Integer(kSpotStepKey);
}
// Separate from the vertical and horizontal steps: a caller that wants one step for all three has
// to make three calls.
bool QVLPreferenceController::SetPreferenceSpotStep(int64_t value) {
  return PreferenceStore::SetInteger(kSpotStepKey, value);
}

int64_t QVLPreferenceController::PreferencePageLayout() {
  return PreferenceStore::Integer(kPageLayoutKey);
}
// As with the other settings, nobody is notified from here; a view that is already open has to be
// refreshed by the caller.
bool QVLPreferenceController::SetPreferencePageLayout(int64_t value) {
  return PreferenceStore::SetInteger(kPageLayoutKey, value);
}

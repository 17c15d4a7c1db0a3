#pragma once
// The names of the features behind the controls of the windows, tool bars,
// palettes and dialogs, as their help tags show them, and whether help tags
// are shown at all.
//
// A control carries a number that names its feature: its pane id (number
// fields and colour swatches, group 0), the id of its graphic (icon, bevel
// and toggle buttons, group 1) or its value message (push buttons, and the
// buttons above when group 1 has no name, group 2). The same number may mean
// different features in different groups.

#include <cstdint>
#include <string>

enum class FeatureGroup : int32_t { kPaneId = 0, kGraphicId = 1, kMessage = 2 };

// The translated name, or an empty text when the group does not list the key
// (or the group is not 0 to 2). Translated on every call.
std::string GetFeatureName(int32_t key, int32_t group);
std::string GetFeatureName(int32_t key, FeatureGroup group);

// The versions of the system that help tags and drawing depend on: the tag
// service needs a toolbox version above 0x140, and the system versions
// 0x1000 to 0x100F never showed tags reliably. A failed query counts as 0.
struct SystemVersions {
  uint32_t toolbox = 0x0160;
  uint32_t system = 0x1040;
};

bool HelpTagsAvailable();
// Tests replace the versions; the defaults are those of this system.
void SetSystemVersions(const SystemVersions& versions);
SystemVersions GetSystemVersions();
// The system is older than the one that redisplays a shown tag on every move.
bool HelpTagsShownOnce();

#pragma once
// What the Client drags and copies: jobs and inks as JSON arrays of their
// dictionaries under the Client's own types, with text for other programs.

#include <QMimeData>
#include <memory>
#include <optional>
#include <string>

namespace ckit {

inline constexpr const char* kJobDataType = "application/x-com.quarvel.jobdata";
inline constexpr const char* kInkDataType = "application/x-com.quarvel.inkdata";

// `jsonArray` is the dictionaries' JSON array; `plainText` what a text
// editor receives.
std::unique_ptr<QMimeData> MakeDragData(const char* type, const std::string& jsonArray,
                                        const std::string& plainText);
// The JSON array under `type`, or nothing when the data has none.
std::optional<std::string> DragDataJson(const QMimeData* data, const char* type);

}  // namespace ckit

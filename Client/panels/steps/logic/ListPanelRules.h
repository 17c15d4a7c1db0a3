#pragma once
// The rules of the copy, page filter, preflight, action-list and export
// panels that are more than a menu filled and a name stored, free of Qt.

#include <cstdint>
#include <optional>
#include <string>

class CWorkflowDB;
class CWorkflowStep;

namespace copystep {

// The title the target menu selects: the name of the workflow with the
// stored target id when there is one, else the stored target name.
std::string TargetTitle(const CWorkflowStep& step, const CWorkflowDB& workflows);

}  // namespace copystep

namespace pagefilter {

// A typed first page stored; a last page below it becomes the first page
// too. The last page to show.
int32_t StoreFirstPage(CWorkflowStep& step, int32_t first);
// A typed last page below the first becomes the first page; stored. The
// last page to show.
int32_t StoreLastPage(CWorkflowStep& step, int32_t first, int32_t last);

}  // namespace pagefilter

namespace pdfchecker {

// The profiles are the action's last string record.
int ProfileRecord(int recordCount);

}  // namespace pdfchecker

namespace inkkey {

// The store-ink-duct switch is offered when the action's flag word has bit
// 18 or 19 set.
bool ShowsStoreInkDuct(uint32_t actionFlags);

}  // namespace inkkey

namespace printjob {

inline constexpr int kMissingConfigRecord = -20012;

// The record of the chosen printer's configurations: its position (from 0)
// + 2, or the last record when there is no printer (`printerIndex` -1);
// -20012 when the action has fewer records.
int ConfigRecord(int printerIndex, int recordCount);

}  // namespace printjob

namespace exportstep {

// The server path a chosen folder is stored as: the mounted share's host
// and the folder's path below the volumes folder; none for a folder on a
// local disk.
std::optional<std::string> ServerPathOfFolder(const std::string& folderPath);

// The export action's parameter blob should hold exactly one string record
// (its default path); another count sounds the alert.
bool DefaultRecordsAreSound(int recordCount);

}  // namespace exportstep

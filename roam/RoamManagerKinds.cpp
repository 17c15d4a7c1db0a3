/*
 * Makes the job's roam manager in two steps: the status alone can settle or refuse the choice, and
 * otherwise the input's kind decides.
 */
#include "roam/RoamManagerKinds.h"

#include "foundation/JobRecords.h"
#include "roam/RoamManager.h"

std::unique_ptr<CRoamManager> NewRoamManagerForJob(int32_t jobStatus, InputKind inputKind,
                                                   CWorkSpaceManager* workSpace) {
  switch (jobStatus) {
    case kJobActiveInRIP:
    case kJobHeld:
      return std::make_unique<CRIPRoamManager>(workSpace);
    // These leave only the first switch: an approved job (6) of kind kTIFF goes on to get a
    // CTIFFRoamManager.
    case kJobInInputFolder:
    case kJobApproved:
    case kJobRejected:
      break;
    default:
      return nullptr;
  }
  switch (inputKind) {
    case InputKind::kRIP:
      return std::make_unique<CRIPRoamManager>(workSpace);
    case InputKind::kTIFF:
      return std::make_unique<CTIFFRoamManager>(workSpace);
    case InputKind::kLEN:
      return std::make_unique<CLENRoamManager>(workSpace);
    case InputKind::kPDI:
      return std::make_unique<CPDIRoamManager>(workSpace);
    case InputKind::kRAS:
      return std::make_unique<CRASRoamManager>(workSpace);
    // Null here too, so a null result doesn't tell whether status or kind ruled the job out.
    default:
      return nullptr;
  }
}

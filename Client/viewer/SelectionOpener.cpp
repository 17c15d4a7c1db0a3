/*
 * Builds the callback that hands a selection to the Viewer or the desktop by its type, with a
 * fresh QVLJobFileViewer for each call.
 */
#include "Client/viewer/SelectionOpener.h"

#include "Client/viewer/JobFileViewer.h"

JobCommands::Opener ViewerSelectionOpener(CJobsDB* jobsDB, int32_t productType,
                                          std::function<bool(const std::string& url)> openFile) {
  // jobsDB is captured as a bare pointer, so the database must outlive the returned opener.
  return [jobsDB, productType, openFile = std::move(openFile)](
             uint32_t type, const std::vector<const Job*>& jobs) {
    QVLJobFileViewer viewer(jobsDB, jobs);
    viewer.torvendaleProductType = productType;
    if (type == CJobViewer::kTIFFType) return viewer.openTIFFs();
    if (type == CJobViewer::kPageBufferType) return viewer.openPGBs();
    return viewer.openFiles(openFile);
  };
}

/*
 * Ties each input kind to the page buffer class that reads its files. NewDownSampleManager picks
 * the manager, and the base manager calls its CreatePageBuffer when it opens a source file rather
 * than a cached copy; the caller owns the fresh reader.
 */
#include "roam/DownSampleKinds.h"

#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"

std::unique_ptr<CPageBuffer> CRIPDownSampleManager::CreatePageBuffer() const {
  return std::make_unique<CRIPPageBuffer>();
}
std::unique_ptr<CPageBuffer> CTIFFDownSampleManager::CreatePageBuffer() const {
  return std::make_unique<CTIFFPageBuffer>();
}
std::unique_ptr<CPageBuffer> CLENDownSampleManager::CreatePageBuffer() const {
  return std::make_unique<CLENPageBuffer>();
}
std::unique_ptr<CPageBuffer> CPDIDownSampleManager::CreatePageBuffer() const {
  return std::make_unique<CPDIPageBuffer>();
}
std::unique_ptr<CPageBuffer> CRASDownSampleManager::CreatePageBuffer() const {
  return std::make_unique<CRASPageBuffer>();
}

// A null workSpace is accepted: ReleaseCacheFiles, run by the kinds' destructors, then returns at
// once. Otherwise it must outlive the manager.
std::unique_ptr<CDownSampleManager> NewDownSampleManager(DownSampleKind kind,
                                                         CWorkSpaceManager* workSpace) {
  switch (kind) {
    case DownSampleKind::kRIP:
      return std::make_unique<CRIPDownSampleManager>(workSpace);
    case DownSampleKind::kTIFF:
      return std::make_unique<CTIFFDownSampleManager>(workSpace);
    case DownSampleKind::kLEN:
      return std::make_unique<CLENDownSampleManager>(workSpace);
    case DownSampleKind::kPDI:
      return std::make_unique<CPDIDownSampleManager>(workSpace);
    case DownSampleKind::kRAS:
      return std::make_unique<CRASDownSampleManager>(workSpace);
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return nullptr;
}

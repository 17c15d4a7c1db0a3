// The class families of the input kinds: what each factory answers, in one
// table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "inputs/AccessManagers.h"
#include "inputs/CleanMerge.h"
#include "inputs/JobManager.h"
#include "inputs/ScanManagers.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "roam/DownSampleKinds.h"

namespace {

template <class T, class U>
bool Is(const U* object) {
  return object != nullptr && typeid(*object) == typeid(T);
}

template <class JobManager, class PageBuffer, class Writer, class DownSample, class Scan,
          class Clean, class Merge, class Access, class Held>
void ExpectFamily(InputKind kind, const char* kindName, bool kindFlag) {
  SCOPED_TRACE(kindName);
  std::unique_ptr<CJobManager> jobs = NewJobManager(kind, nullptr);
  EXPECT_TRUE(Is<JobManager>(jobs.get()));
  EXPECT_STREQ(jobs->GetKindName(), kindName);
  std::unique_ptr<CPageBuffer> page = jobs->NewPageBuffer();
  EXPECT_TRUE(Is<PageBuffer>(page.get()));
  EXPECT_EQ(page->GetKindFlag(), kindFlag);
  std::unique_ptr<CPageBuffer> same(page->NewPageBuffer());
  EXPECT_TRUE(Is<PageBuffer>(same.get()));
  std::unique_ptr<CPageBufferWriter> writer(page->NewWriter());
  EXPECT_TRUE(Is<Writer>(writer.get()));
  EXPECT_TRUE(Is<DownSample>(jobs->NewDownSampleManager().get()));
  const auto scans = NewScanManagers(kind, 2);
  ASSERT_EQ(scans.size(), 2u);
  EXPECT_TRUE(Is<Scan>(scans[1].get()));
  const auto clean = jobs->NewCleanManager();
  EXPECT_TRUE(Is<Clean>(clean.get()));
  EXPECT_TRUE(Is<PageBuffer>(clean->NewPageBuffer().get()));
  const auto merge = jobs->NewMergeManager();
  EXPECT_TRUE(Is<Merge>(merge.get()));
  EXPECT_TRUE(Is<PageBuffer>(merge->NewPageBuffer().get()));
  EXPECT_TRUE(Is<Access>(NewAccessManager(kind).get()));
  EXPECT_TRUE(Is<Held>(NewHeldManager(kind).get()));
}

TEST(Families, EveryKindsFactoriesAnswerItsClasses) {
  ExpectFamily<CRIPJobManager, CRIPPageBuffer, CRIPPageBufferWriter, CRIPDownSampleManager,
               CRIPScanManager, CRIPCleanManager, CRIPMergeManager, CPGBAccessManager,
               CPGBHeldManager>(InputKind::kRIP, "VTPGB", false);
  ExpectFamily<CTIFFJobManager, CTIFFPageBuffer, CTIFFPageBufferWriter, CTIFFDownSampleManager,
               CTIFFScanManager, CTIFFCleanManager, CTIFFMergeManager, CTIFFAccessManager,
               CNULLHeldManager>(InputKind::kTIFF, "VTTIFF", false);
  ExpectFamily<CLENJobManager, CLENPageBuffer, CLENPageBufferWriter, CLENDownSampleManager,
               CLENScanManager, CLENCleanManager, CLENMergeManager, CLENAccessManager,
               CNULLHeldManager>(InputKind::kLEN, "VTLEN", false);
  ExpectFamily<CPDIJobManager, CPDIPageBuffer, CPDIPageBufferWriter, CPDIDownSampleManager,
               CPDIScanManager, CPDICleanManager, CPDIMergeManager, CPDIAccessManager,
               CNULLHeldManager>(InputKind::kPDI, "VTPDI", true);
  ExpectFamily<CRASJobManager, CRASPageBuffer, CRASPageBufferWriter, CRASDownSampleManager,
               CRASScanManager, CRASCleanManager, CRASMergeManager, CRASAccessManager,
               CNULLHeldManager>(InputKind::kRAS, "VTRAS", false);

  // The empty kind has a job manager and list managers, and nothing else.
  std::unique_ptr<CJobManager> none = NewJobManager(InputKind::kEmpty, nullptr);
  EXPECT_TRUE(Is<CNULLJobManager>(none.get()));
  EXPECT_STREQ(none->GetKindName(), "VTUNKNOWN");
  EXPECT_EQ(none->NewCleanManager(), nullptr);
  EXPECT_EQ(none->NewMergeManager(), nullptr);
  EXPECT_TRUE(Is<CNULLAccessManager>(NewAccessManager(InputKind::kEmpty).get()));
  EXPECT_TRUE(Is<CNULLHeldManager>(NewHeldManager(InputKind::kEmpty).get()));
}

}  // namespace

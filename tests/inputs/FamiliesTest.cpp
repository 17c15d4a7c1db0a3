// The class families of the input kinds: what each factory answers, in one
// table.

#include <gtest/gtest.h>

#include <initializer_list>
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
#include "roam/RoamManager.h"
#include "roam/RoamManagerKinds.h"

namespace {

// Checks that the factories of each input kind answer with the classes of that kind's own family.
// ExpectFamily takes the expected classes as template arguments and starts from the kind: it asks
// the free factories directly, and follows the job manager to its page buffer, writer, clean and
// merge managers. Is compares the class of each object that comes back. The test calls this once
// per real kind and then looks at the empty kind by itself.
template <class T, class U>
bool Is(const U* object) {
  // The null test comes first because typeid on a dereferenced null pointer throws. The comparison
  // is exact: an object of a class derived from T does not pass, as it would with dynamic_cast.
  return object != nullptr && typeid(*object) == typeid(T);
}

// The classes cannot be deduced from the arguments, so callers must list all ten in this order.
template <class JobManager, class Roam, class PageBuffer, class Writer, class DownSample,
          class Scan, class Clean, class Merge, class Access, class Held>
void ExpectFamily(InputKind kind, const char* kindName, bool kindFlag) {
  SCOPED_TRACE(kindName);
  // Jobs in the input, approved and rejected folders are shown by the
  // kind's roam manager, active and held ones as page buffers, the others
  // not at all.
  for (int32_t status :
       std::initializer_list<int32_t>{kJobInInputFolder, kJobApproved, kJobRejected})
    EXPECT_TRUE(Is<Roam>(NewRoamManagerForJob(status, kind, nullptr).get())) << status;
  // CRIPRoamManager is expected here whatever the kind, not the Roam argument.
  for (int32_t status : std::initializer_list<int32_t>{kJobActiveInRIP, kJobHeld})
    EXPECT_TRUE(Is<CRIPRoamManager>(NewRoamManagerForJob(status, kind, nullptr).get())) << status;
  for (int32_t status :
       std::initializer_list<int32_t>{kJobMediaSaving, kJobNoStatus, kJobOutput, 8, -1})
    EXPECT_EQ(NewRoamManagerForJob(status, kind, nullptr), nullptr) << status;
  std::unique_ptr<CJobManager> jobs = NewJobManager(kind, nullptr);
  EXPECT_TRUE(Is<JobManager>(jobs.get()));
  EXPECT_STREQ(jobs->GetKindName(), kindName);
  std::unique_ptr<CPageBuffer> page = jobs->NewPageBuffer();
  EXPECT_TRUE(Is<PageBuffer>(page.get()));
  EXPECT_EQ(page->GetKindFlag(), kindFlag);
  // A page buffer must also produce another of its own class, not just the one the job manager
  // made.
  std::unique_ptr<CPageBuffer> same(page->NewPageBuffer());
  EXPECT_TRUE(Is<PageBuffer>(same.get()));
  std::unique_ptr<CPageBufferWriter> writer(page->NewWriter());
  EXPECT_TRUE(Is<Writer>(writer.get()));
  // The temporary owner lives until the end of the full expression, so the raw pointer is still
  // good inside Is.
  EXPECT_TRUE(Is<DownSample>(jobs->NewDownSampleManager().get()));
  const auto scans = NewScanManagers(kind, 2);
  // Guards the access to element 1. A failed ASSERT returns from this function only, which is why
  // it has to be void; the test goes on with the next kind.
  ASSERT_EQ(scans.size(), 2u);
  EXPECT_TRUE(Is<Scan>(scans[1].get()));
  const auto clean = jobs->NewCleanManager();
  EXPECT_TRUE(Is<Clean>(clean.get()));
  // Clean and merge managers create page buffers on their own, so their choice must agree with
  // that of the job manager.
  EXPECT_TRUE(Is<PageBuffer>(clean->NewPageBuffer().get()));
  const auto merge = jobs->NewMergeManager();
  EXPECT_TRUE(Is<Merge>(merge.get()));
  EXPECT_TRUE(Is<PageBuffer>(merge->NewPageBuffer().get()));
  EXPECT_TRUE(Is<Access>(NewAccessManager(kind).get()));
  EXPECT_TRUE(Is<Held>(NewHeldManager(kind).get()));
}

// One call per kind. PDI alone expects a true kind flag, and RIP alone a held manager other than
// CNULLHeldManager.
TEST(Families, EveryKindsFactoriesAnswerItsClasses) {
  ExpectFamily<CRIPJobManager, CRIPRoamManager, CRIPPageBuffer, CRIPPageBufferWriter,
               CRIPDownSampleManager, CRIPScanManager, CRIPCleanManager, CRIPMergeManager,
               CPGBAccessManager, CPGBHeldManager>(InputKind::kRIP, "VTPGB", false);
  ExpectFamily<CTIFFJobManager, CTIFFRoamManager, CTIFFPageBuffer, CTIFFPageBufferWriter,
               CTIFFDownSampleManager, CTIFFScanManager, CTIFFCleanManager, CTIFFMergeManager,
               CTIFFAccessManager, CNULLHeldManager>(InputKind::kTIFF, "VTTIFF", false);
  ExpectFamily<CLENJobManager, CLENRoamManager, CLENPageBuffer, CLENPageBufferWriter,
               CLENDownSampleManager, CLENScanManager, CLENCleanManager, CLENMergeManager,
               CLENAccessManager, CNULLHeldManager>(InputKind::kLEN, "VTLEN", false);
  ExpectFamily<CPDIJobManager, CPDIRoamManager, CPDIPageBuffer, CPDIPageBufferWriter,
               CPDIDownSampleManager, CPDIScanManager, CPDICleanManager, CPDIMergeManager,
               CPDIAccessManager, CNULLHeldManager>(InputKind::kPDI, "VTPDI", true);
  ExpectFamily<CRASJobManager, CRASRoamManager, CRASPageBuffer, CRASPageBufferWriter,
               CRASDownSampleManager, CRASScanManager, CRASCleanManager, CRASMergeManager,
               CRASAccessManager, CNULLHeldManager>(InputKind::kRAS, "VTRAS", false);

  // The empty kind has a job manager and list managers, and nothing else.
  EXPECT_EQ(NewRoamManagerForJob(kJobInInputFolder, InputKind::kEmpty, nullptr), nullptr);
  std::unique_ptr<CJobManager> none = NewJobManager(InputKind::kEmpty, nullptr);
  EXPECT_TRUE(Is<CNULLJobManager>(none.get()));
  EXPECT_STREQ(none->GetKindName(), "VTUNKNOWN");
  EXPECT_EQ(none->NewCleanManager(), nullptr);
  EXPECT_EQ(none->NewMergeManager(), nullptr);
  EXPECT_TRUE(Is<CNULLAccessManager>(NewAccessManager(InputKind::kEmpty).get()));
  EXPECT_TRUE(Is<CNULLHeldManager>(NewHeldManager(InputKind::kEmpty).get()));
}

}  // namespace

// The page tables' call-backs: the main window's outline list and icon
// table, and the separations window's table and page list that the icon
// table switches between.

#include "app/ui/VeltraneUI.h"
#include "inputs/JobManager.h"
#include "roam/Thumbnails.h"
#include "ui/MainWindowLayout.h"
#include "views/qt/PageTableViews.h"

namespace {

namespace mp = viewer::mainpane;
namespace vl = viewer::layout;
using pagetables::CIconPageListView;
using pagetables::CListPageListView;
using pagetables::CSepsTableView;

// Fills and refreshes the page tables of the main window and the separations window. The main
// window's panes are taken as present, while the separations panes are looked up on each call and
// may be null. Filling goes through the icon table, which receives the logic of both separations
// panes along with the jobs.
constexpr kit::PaneIDT kSeparationsList = 12;
constexpr kit::PaneIDT kSeparationsTable = 22;

// Gives null when the window is absent, has no such pane, or holds a pane of another type, so
// callers need only one test.
template <class T>
T* SeparationsPane(kit::WindowBase* window, kit::PaneIDT id) {
  return window ? dynamic_cast<T*>(window->FindPaneOrNull(id)) : nullptr;
}

}  // namespace

void CVeltraneUI::FillPageTables(CJobManager* jobs, bool thumbnails) {
  kit::WindowBase* separations = FindWindow(vl::kSeparationsWindow);
  auto* table = SeparationsPane<CSepsTableView>(separations, kSeparationsTable);
  auto* list = SeparationsPane<CListPageListView>(separations, kSeparationsList);
  mainWindow_->FindPaneAs<CListPageListView>(mp::kOutlinePageList)
      .Logic()
      .FillFromJobManager(jobs, true);
  auto& icons = mainWindow_->FindPaneAs<CIconPageListView>(mp::kIconPageTable);
  pagetables::ThumbnailSource source;
  if (thumbnails) {
    // Thumbnails are drawn from the current job list only.
    source = [this, jobs](int32_t job, int32_t page) -> const CBitmap* {
      // Manager and view are fetched on each request, not captured, so the source follows later
      // changes to them.
      CThumbnailManager* manager = GetThumbnails();
      IInputJobList* view = GetJobListView();
      // The captured list is compared with the current one before it is dereferenced; a source
      // left from a replaced list gives no image.
      if (!manager || !view || !jobs || jobs != GetCurrentJobs()) return nullptr;
      if (job < 0 || job >= jobs->GetJobCount()) return nullptr;
      SJobEntry& entry = *jobs->GetJob(job);
      if (page < 0 || page >= entry.GetPageCount()) return nullptr;
      return manager->GetThumbnail(*view, entry, entry.GetPage(page));
    };
  }
  // With thumbnails off this installs an empty source in place of any earlier one.
  icons.SetThumbnailSource(std::move(source));
  icons.Logic().FillFromJobManager(jobs, table ? &table->Logic() : nullptr,
                                   list ? &list->Logic() : nullptr);
}

void CVeltraneUI::RefreshPageTables(bool separationsToo) {
  kit::WindowBase* separations = FindWindow(vl::kSeparationsWindow);
  auto* table = SeparationsPane<CSepsTableView>(separations, kSeparationsTable);
  auto* list = SeparationsPane<CListPageListView>(separations, kSeparationsList);
  auto& outline = mainWindow_->FindPaneAs<CListPageListView>(mp::kOutlinePageList);
  outline.Logic().UpdateRows();
  // The flag governs only the row update; the separations panes are repainted below either way.
  if (separationsToo) {
    if (table) table->Logic().UpdateRows();
    if (list) list->Logic().UpdateRows();
  }
  // Absent separations panes are null here, and the cast skips them.
  for (QWidget* pane :
       {static_cast<QWidget*>(&outline), mainWindow_->FindPane(mp::kIconPageTable).Widget(),
        static_cast<QWidget*>(table), static_cast<QWidget*>(list)})
    if (auto* view = dynamic_cast<kit::TableView*>(pane)) view->viewport()->update();
}

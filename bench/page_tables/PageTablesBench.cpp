// The page tables over a large job list: 2,000 pages of 8 separations
// (18,000 rows). The outline list's fill and row update and the separations
// table's fill, beside their peer, Qt's own item model filled with the same
// tree of texts; and the icon table drawing 2,000 thumbnails, beside the
// peer, QPainter drawing the same thumbnails, frames and texts straight
// into an image of the same size. The ratios to the peers are the figures.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <memory>
#include <vector>

#include "bench/kit/OffscreenMain.h"
#include "foundation/Bitmap.h"
#include "tests/views/JobListFixture.h"
#include "views/qt/PageTableViews.h"

namespace {

using namespace pagetablestest;

// Must stay a multiple of 100, since BigJobList makes whole jobs of 100 pages and the thumbnail
// lookups index by that size, and of 20, since the painter peer draws full screens of 20 without a
// bounds check on the last.
constexpr int kPages = 2000;

// Builds 20 jobs of 100 pages, page numbers starting again at 1 in each job. `chosen` sets the
// shown flag of every page alike, so a list is either wholly chosen or wholly unchosen.
std::unique_ptr<CJobManager> BigJobList(bool chosen) {
  auto jobs = std::make_unique<CNULLJobManager>(nullptr);
  std::vector<Ink> inks = kProcessInks;
  // These four spots bring a page to the eight separations that the item counts below rely on: 9
  // rows a page with its own row, 8 without.
  for (const char* spot : {"Orange", "Green", "Violet", "Varnish"})
    inks.push_back({spot, 90, 90, 90});
  for (int j = 0; j < kPages / 100; ++j) {
    std::vector<SPageEntry> pages;
    for (int p = 0; p < 100; ++p) {
      pages.push_back(Page(p + 1, inks));
      pages.back().shown = chosen ? 1 : 0;
    }
    AddJob(*jobs, "Job", std::move(pages));
  }
  return jobs;
}

void OutlineFill(benchmark::State& state) {
  auto jobs = BigJobList(state.range(0) != 0);
  tables::CListPageListTable list;
  for (auto _ : state) {
    list.FillFromJobManager(jobs.get(), true);
    benchmark::DoNotOptimize(list.CountRows());
  }
  state.SetItemsProcessed(state.iterations() * kPages * 9);
}

void OutlineUpdateRows(benchmark::State& state) {
  auto jobs = BigJobList(true);
  tables::CListPageListTable list;
  // Filled once outside the timed loop, so that only the row update is measured.
  list.FillFromJobManager(jobs.get(), true);
  for (auto _ : state) {
    list.UpdateRows();
    benchmark::DoNotOptimize(list.CountRows());
  }
  state.SetItemsProcessed(state.iterations() * kPages * 9);
}

void SeparationsFill(benchmark::State& state) {
  auto jobs = BigJobList(true);
  tables::CSepsView table;
  for (auto _ : state) {
    table.SetJobManager(jobs.get());
    benchmark::DoNotOptimize(table.CountRows());
  }
  // Counts separations alone, 16,000 a pass, where the outline counts 18,000 with the page rows.
  state.SetItemsProcessed(state.iterations() * kPages * 8);
}

// The peer: Qt's item model with one parent per page and a child per
// separation, texts as the list shows them.
void QtItemModelFill(benchmark::State& state) {
  auto jobs = BigJobList(true);
  for (auto _ : state) {
    // Built and destroyed within each iteration, so the peer's time includes freeing all its
    // items.
    QStandardItemModel model;
    QStandardItem* root = model.invisibleRootItem();
    std::string text;
    for (int32_t j = 0; j < jobs->GetJobCount(); ++j)
      for (int32_t p = 0; p < jobs->GetJob(j)->GetPageCount(); ++p) {
        jobs->GetPageDescription(text, j, p);
        auto* page = new QStandardItem(QString::fromStdString(text));  // the model owns it
        const SPageEntry& entry = jobs->GetJob(j)->GetPage(p);
        for (int32_t s = 0; s < entry.GetSeparationCount(); ++s) {
          jobs->GetSeparationDescription(text, j, p, s, true);
          page->appendRow(new QStandardItem(QString::fromStdString(text)));
        }
        // The page joins the model only after its children are attached; the other way round, the
        // model would signal an insertion for every separation.
        root->appendRow(page);
      }
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kPages * 9);
}

constexpr QSize kIconPane(240, 830);  // ten rows of two thumbnails

std::vector<std::unique_ptr<CBitmap>> Thumbnails() {
  std::vector<std::unique_ptr<CBitmap>> thumbnails;
  for (int i = 0; i < kPages; ++i) {
    auto bitmap = std::make_unique<CBitmap>();
    // Odd pages get a shorter picture, so both full and partly filled boxes are drawn.
    bitmap->Allocate(64, i % 2 ? 40 : 64, 4);
    // The unsigned product wraps harmlessly and gives each page different pixels.
    for (int k = 0; k < bitmap->Width() * bitmap->Height(); ++k)
      bitmap->Pixels()[k] = uint32_t(i * 2654435761u + k);
    thumbnails.push_back(std::move(bitmap));
  }
  return thumbnails;
}

void IconTableDraw(benchmark::State& state) {
  auto jobs = BigJobList(false);
  const auto thumbnails = Thumbnails();
  pagetables::CIconPageListView icons(nullptr, 328);
  icons.resize(kIconPane);
  icons.SetThumbnailSource([&](int32_t job, int32_t page) -> const CBitmap* {
    // Turns job and page into the flat index: job 3, page 7 is thumbnail 307. The view gets a bare
    // pointer, so `thumbnails` is declared before `icons` and outlives it.
    return thumbnails[size_t(job * 100 + page)].get();
  });
  icons.Logic().FillFromJobManager(jobs.get(), nullptr, nullptr);
  QImage image(kIconPane, QImage::Format_RGB32);
  for (auto _ : state) {
    // Steps a screen at a time through 1,000 rows of 83 pixels: 100 stops, the last at 82,170,
    // which together pass every thumbnail once.
    for (int top = 0; top < kPages / 2 * 83; top += kIconPane.height()) {
      icons.verticalScrollBar()->setValue(top);
      // Paints at once into the image; no event loop runs here to deliver a scheduled repaint.
      icons.viewport()->render(&image);
    }
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}

void QtPainterThumbnails(benchmark::State& state) {
  auto jobs = BigJobList(false);
  const auto thumbnails = Thumbnails();
  QImage image(kIconPane, QImage::Format_RGB32);
  std::string text;
  for (auto _ : state) {
    for (int first = 0; first < kPages; first += 20) {
      // Scoped to one screen, so it ends before the next painter opens on the same image.
      QPainter painter(&image);
      painter.fillRect(image.rect(), Qt::white);
      for (int i = first; i < first + 20; ++i) {
        const CBitmap& t = *thumbnails[size_t(i)];
        // Cells are 120 by 83 pixels. With `first` 20, page 23 falls in column 1, row 1, and its
        // box starts at (149, 87).
        const QRect box((i % 2) * 120 + 29, ((i - first) / 2) * 83 + 4, 64, 64);
        painter.fillRect(box, QColor(0xE0, 0xE0, 0xE0));
        // The QImage wraps the bitmap's own memory without copying, taking rows as packed at four
        // bytes a pixel.
        painter.drawImage(
            QRect(box.left(), box.top(), t.Width(), t.Height()),
            QImage(t.Bytes(), t.Width(), t.Height(), t.Width() * 4, QImage::Format_RGB32));
        painter.drawRect(box);
        jobs->GetPageDescription(text, i / 100, i % 100);
        // The baseline lies 12 pixels under the box, at 79 in the first row, still inside the
        // 83-pixel cell.
        painter.drawText(box.left() - 8, box.bottom() + 12, QString::fromStdString(text));
      }
    }
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}

}  // namespace

// Run with the pages unchosen and then chosen, as the two fills may differ in cost.
BENCHMARK(OutlineFill)->ArgName("chosen")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OutlineUpdateRows)->Unit(benchmark::kMillisecond);
BENCHMARK(SeparationsFill)->Unit(benchmark::kMillisecond);
BENCHMARK(QtItemModelFill)->Unit(benchmark::kMillisecond);
BENCHMARK(IconTableDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(QtPainterThumbnails)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Qt needs an application object before any widget is constructed, so the stock benchmark main
  // would not do.
  return bench::RunOffscreenBenchmarks(argc, argv);
}

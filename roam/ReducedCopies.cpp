// The factor list of a page and the reduced copies of a view that keeps no
// cache.
#include "roam/ReducedCopies.h"

#include <algorithm>

#include "pagebuffer/PageBuffer.h"

namespace {

constexpr int64_t kSmallestSide = 512;

struct Level {
  int64_t width;
  int64_t height;
  bool Small() const { return width < kSmallestSide && height < kSmallestSide; }
};

Level Reduced(const Level& parent, int32_t step) {
  return {(parent.width + step - 1) / step, (parent.height + step - 1) / step};
}

}  // namespace

std::vector<int32_t> PlanFactorList(int32_t width, int32_t height, bool linearZoomSteps) {
  std::vector<int32_t> factors{1};
  Level root{std::max(width, 0), std::max(height, 0)};
  Level last{0, 0};
  bool haveLast = false;
  auto chain = [&](int32_t firstStep) {
    Level level = root;
    int32_t factor = 1;
    int32_t step = firstStep;
    for (;;) {
      level = Reduced(level, step);
      factor *= step;
      step = 2;
      if (!level.Small()) {
        factors.push_back(factor);
        if (factor > (1 << 24)) return;
        continue;
      }
      if (!haveLast) {
        haveLast = true;
        last = level;
        factors.push_back(factor);
      } else if (level.width > last.width && level.height > last.height) {
        factors.push_back(factor);
      }
      return;
    }
  };
  chain(2);
  if (linearZoomSteps) {
    chain(3);
    chain(5);
    chain(7);
  }
  std::sort(factors.begin(), factors.end());
  factors.erase(std::unique(factors.begin(), factors.end()), factors.end());
  return factors;
}

bool CDrawnLevelsOnly::StartForFile(const ReducedCopiesSource& source) {
  if (!twin_) return false;
  source_ = source;
  width_ = twin_->GetWidth(false);
  height_ = twin_->GetHeight(false);
  factors_ = PlanFactorList(width_, height_, source.linearZoomSteps);
  return true;
}

int32_t CDrawnLevelsOnly::GetFactor(int32_t index) const {
  if (index < 0 || index >= GetFactorCount()) return 0;
  return factors_[static_cast<size_t>(index)];
}

bool CDrawnLevelsOnly::IsLevelReady(int32_t index) const {
  return index >= 0 && index < GetFactorCount() && factors_[static_cast<size_t>(index)] <= 4;
}

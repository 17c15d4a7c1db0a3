#pragma once
// Reads the rows of a page file's first channel back through the page
// buffer of its format, for tests that compare results with netpbm.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inputs/JobManager.h"
#include "pagebuffer/PageBuffer.h"

// The 1-bit rows of channel 0 of a page file (PGB unless another reader is
// given) in byte order, as PBM holds them: ceil(width / 8) bytes each.
inline std::vector<uint8_t> ReadRows(const std::string& hfs, int32_t width, int32_t height,
                                     std::unique_ptr<CPageBuffer> page = nullptr) {
  if (!page) page = CRIPJobManager(nullptr).NewPageBuffer();
  OpenRequest request;
  request.path = hfs.c_str();
  request.flags = OpenFlags::kPageOperation;
  std::vector<uint8_t> rows;
  if (!page->Open(request)) return rows;
  EXPECT_EQ(page->GetWidth(false), width);
  EXPECT_EQ(page->GetHeight(false), height);
  const int64_t stride = page->ComputeBytesInLine();
  const int32_t rowBytes = (width + 7) / 8;
  const int32_t band = page->Description().bandHeight;
  for (int32_t y = 0; y < height; ++y) {
    if (y % band == 0) {
      EXPECT_TRUE(page->LoadBand(y / band, false, false));
    }
    const uint8_t* data = page->GetBandData(0, false, false) + (y % band) * stride;
    std::vector<uint8_t> row(data, data + stride);
    if (!page->Description().highByteFirst) {
      for (size_t i = 0; i + 4 <= row.size(); i += 4) {
        std::swap(row[i], row[i + 3]);
        std::swap(row[i + 1], row[i + 2]);
      }
    }
    // Bits past the last pixel are the page's, not the picture's.
    if (width % 8 != 0) row[static_cast<size_t>(rowBytes - 1)] &= uint8_t(0xFF << (8 - width % 8));
    rows.insert(rows.end(), row.begin(), row.begin() + rowBytes);
  }
  page->CloseFile();
  return rows;
}

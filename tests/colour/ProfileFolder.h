/*
 * Points the display profile search at an empty folder before each test and puts the earlier list
 * of folders back afterwards. A test fills the folder by copying the system's sRGB profile or by
 * having Little CMS build one, so what the search finds is what the test wrote. The process id in
 * the folder's name keeps test programs running side by side from deleting each other's files.
 */
#pragma once
// A display profile folder of the test's own, searched instead of the
// system folders while the fixture lives.

#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "colour/ColorTransform.h"

inline const char* const kSystemSRGB = "/usr/share/color/icc/colord/sRGB.icc";

class ProfileFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetDisplayProfileFolders();
    folder_ =
        std::filesystem::path(testing::TempDir()) / ("profiles_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "sub");
    SetDisplayProfileFolders({folder_.string()});
  }
  void TearDown() override {
    SetDisplayProfileFolders(saved_);
    std::filesystem::remove_all(folder_);
  }
  // CopySRGB throws if this file is missing, so ask here first.
  bool HaveSystemSRGB() const { return std::filesystem::exists(kSystemSRGB); }
  void CopySRGB(const std::string& name) {
    std::filesystem::copy_file(kSystemSRGB, folder_ / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // An sRGB profile made here, with the given description and class.
  void MakeProfile(const std::string& file, const char* description, cmsProfileClassSignature cls) {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(p, cls);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    ASSERT_TRUE(cmsSaveProfileToFile(p, (folder_ / file).c_str()));
    cmsCloseProfile(p);
  }

  std::vector<std::string> saved_;
  std::filesystem::path folder_;
};

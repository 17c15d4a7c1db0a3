/*
 * Wraps one dlopen handle and keeps the text of the last failed load.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

bool DynamicLibrary::Open(const std::string& posixPath) {
  // Closing first means that a failed Open leaves no library open.
  Close();
  error_.clear();
  handle_ = dlopen(posixPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : "cannot load";
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  // Clears an older error, so that a later dlerror speaks of this look-up.
  dlerror();
  return dlsym(handle_, name);
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace platform

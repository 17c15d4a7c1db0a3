#pragma once
// Binding a shared library at run time: open it by path, look its functions
// up by name, close it again. The instrument support loads the vendor's
// library this way, so the Viewer runs (without the instrument) where the
// library is not installed.

#include <string>

namespace platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the library at a POSIX path, binding every symbol at once; false
  // when it cannot be loaded (LastError tells why). A library already open
  // is closed first.
  bool Open(const std::string& posixPath);
  bool IsOpen() const { return handle_ != nullptr; }
  // The address of an exported symbol, null when absent or nothing is open.
  void* Symbol(const char* name) const;
  // Unloads the library; symbols taken from it are no longer valid.
  void Close();
  const std::string& LastError() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace platform

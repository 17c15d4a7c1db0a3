#pragma once
// A read-only mapping of an open file's bytes, for readers that take parts
// of a large file again and again (the stored bands of a page) without the
// kernel copying them into a buffer each time. The mapping holds what the
// file held when it was made; a reader checks the file's size before it
// reads a part through it, as a file cut short under a mapping would fault.

#include <cstdint>

namespace platform {

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps the whole file open on fd for reading; false (nothing mapped) for
  // an empty file or one the system does not map.
  bool Map(int fd);
  void Unmap();
  const uint8_t* Data() const { return data_; }
  int64_t Size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
};

}  // namespace platform

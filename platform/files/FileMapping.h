#pragma once
// A read-only mapping of an open file's bytes, for readers that take parts
// of a large file again and again (the stored bands of a page) without the
// kernel copying them into a buffer each time. The mapping holds what the
// file held when it was made; a reader checks the file's size before it
// reads a part through it.
//
// A file cut short between that check and the read (a page copied over in
// place, a hot folder's file rewritten) would fault the reader. Every live
// mapping is guarded: a read past the file's new end reads zeros instead,
// and the mapping is marked cut. A reader that took bytes through the
// mapping asks WasCut() after using them and fails what it read if so, as
// the bytes may be zeros and not the file's.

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
  // an empty file, one the system does not map, or when no more mappings
  // can be guarded.
  bool Map(int fd);
  void Unmap();
  const uint8_t* Data() const { return data_; }
  int64_t Size() const { return size_; }
  // Whether a read through the mapping went past the file's end since it
  // was made (and read zeros there). Safe on any thread.
  bool WasCut() const;

 private:
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int32_t guard_ = -1;  // the mapping's entry in the table of guarded ranges
};

}  // namespace platform

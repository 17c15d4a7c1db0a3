#include "pagebuffer/StreamPageBuffer.h"

CStreamPageBuffer::~CStreamPageBuffer() {
  file.CloseIfOpen();
}

bool CStreamPageBuffer::OpenFile(CConnection*, const char* filePath) {
  if (!file.Open(filePath, CFileStream::kRead)) return ShowWarning("Image doesn't exist!");
  return true;
}

bool CStreamPageBuffer::CloseFile() {
  file.CloseIfOpen();
  return true;
}

#pragma once
// MD5 message digest (RFC 1321), for the authentication block of LEN files.

#include <cstdint>

struct SMD5Context {
  uint32_t state[4];
  uint64_t length;  // bytes added so far
  uint8_t pending[64];
};

void MD5Init(SMD5Context& context);
void MD5Update(SMD5Context& context, const void* bytes, int64_t n);
void MD5Final(SMD5Context& context, uint8_t digest[16]);

#pragma once
// What the processor offers beyond the build's baseline, read once. The
// routes written for these instructions are chosen at run time; the others
// serve every processor.

namespace processor {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// 512-bit vectors with byte operations and byte permutes (AVX-512 F, BW and
// VBMI).
inline bool HasByteVectors() {
  static const bool has = (__builtin_cpu_init(), true) && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}

// The byte shuffle of 128-bit vectors (SSSE3).
inline bool HasByteShuffle() {
  static const bool has = (__builtin_cpu_init(), true) && __builtin_cpu_supports("ssse3");
  return has;
}

// The population count instruction (POPCNT).
inline bool HasPopulationCount() {
  static const bool has = (__builtin_cpu_init(), true) && __builtin_cpu_supports("popcnt");
  return has;
}
#endif

}  // namespace processor

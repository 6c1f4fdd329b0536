// What the processor and the system offer the hashes' fast paths, asked once. Only this folder
// includes it.
#pragma once

struct TProcessorFeatures {
  bool Ssse3 = false;
  bool Sse41 = false;
  // The vector instructions, with the system saving the registers they use.
  bool Avx = false;
  bool Avx2 = false;
  bool Avx512f = false;
  bool Avx512vl = false;
  bool Sha = false;
};

// The features, read on first use. Not through __builtin_cpu_supports: that links a constructor
// that asks the processor at every start, and under a hypervisor each question costs microseconds
// that every check of one small file would pay.
const TProcessorFeatures& ProcessorFeatures();

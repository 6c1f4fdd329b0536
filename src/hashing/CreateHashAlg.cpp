#include "HashAlgBlake3_U.h"
#include "HashAlgEvp_U.h"
#include "HashAlgSHA1_U.h"
#include "HashAlgXxhash_U.h"

std::unique_ptr<THashAlg> CreateHashAlg(THashAlgorithm Algorithm)
{
  switch (AlgorithmInfo(Algorithm).Maker) {
  case TMaker::Sha1Engine:
    return std::make_unique<THashAlgSHA1>();
  case TMaker::Libcrypto:
    return std::make_unique<THashAlgEvp>(Algorithm);
  case TMaker::Blake3:
    return std::make_unique<THashAlgBLAKE3>();
  case TMaker::Xxhash:
  case TMaker::Crc32:
    return std::make_unique<THashAlgXxhash>(Algorithm);
  }
  return std::make_unique<THashAlgSHA1>();
}

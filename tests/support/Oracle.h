// An independent SHA-1 for comparisons: OpenSSL's, linked into the tests only.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string OracleSha1Hex(const void* data, std::size_t size)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_sha1(), nullptr);
  std::string text;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    const unsigned char byte = digest[i];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

inline std::string OracleSha1Hex(const std::string& bytes)
{
  return OracleSha1Hex(bytes.data(), bytes.size());
}

// Independent digests for comparisons: OpenSSL's one-shot EVP_Digest, linked into the tests only.
#pragma once

#include <openssl/evp.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The digest in upper-case hexadecimal digits; Name as libcrypto knows it ("SHA256", "BLAKE2B-512").
inline std::string OracleHex(const char* name, const void* data, std::size_t size)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EVP_Digest(data, size, digest, &length, md, nullptr);
  EVP_MD_free(md);
  std::string text;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    const unsigned char byte = digest[i];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

inline std::string OracleSha1Hex(const void* data, std::size_t size)
{
  return OracleHex("SHA1", data, size);
}

inline std::string OracleSha1Hex(const std::string& bytes)
{
  return OracleSha1Hex(bytes.data(), bytes.size());
}

// b3sum's digests of the files, in order, in upper case as the program writes them; none when
// b3sum cannot be run. Names are quoted for the shell and must hold no quote.
inline std::vector<std::string> OracleB3sumHex(const std::vector<std::string>& files)
{
  std::string command = "b3sum --no-names";
  for (const std::string& file : files)
    command += " '" + file + "'";
  std::vector<std::string> digests;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return digests;
  char line[128];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string digest(line, 64);
    for (char& c : digest)
      c = char(std::toupper(static_cast<unsigned char>(c)));
    digests.push_back(digest);
  }
  ::pclose(pipe);
  return digests;
}

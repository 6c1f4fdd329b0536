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

// The digests a checksum tool prints for the files, in order, in lower case: Command is given the
// files' names behind it and prints "<hex>  <name>", "<hex>" or "TAG (<name>) = <hex>" for each.
// None when the tool cannot be run. Names are quoted for the shell and must hold no quote.
inline std::vector<std::string> OracleToolHex(const std::string& command, const std::vector<std::string>& files)
{
  std::string line = command;
  for (const std::string& file : files)
    line += " '" + file + "'";
  std::vector<std::string> digests;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe)
    return digests;
  char text[4096];
  while (std::fgets(text, sizeof text, pipe)) {
    std::string out(text);
    const std::size_t equals = out.rfind(" = ");
    if (equals != std::string::npos)
      out = out.substr(equals + 3);
    out = out.substr(0, out.find_first_of(" \n"));
    for (char& c : out)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    digests.push_back(out);
  }
  ::pclose(pipe);
  return digests;
}

// b3sum's digests of the files, in order, in upper case as the program writes them.
inline std::vector<std::string> OracleB3sumHex(const std::vector<std::string>& files)
{
  std::vector<std::string> digests = OracleToolHex("b3sum --no-names", files);
  for (std::string& digest : digests)
    for (char& c : digest)
      c = char(std::toupper(static_cast<unsigned char>(c)));
  return digests;
}

#include "HashAlgEvp_U.h"

#include "FileBlocks.h"

#include <blake2.h>
#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <array>
#include <new>
#include <string>
#include <vector>

namespace {

#define VELMORA_TEXT_OF(x) #x
#define VELMORA_TEXT(x) VELMORA_TEXT_OF(x)

// libcrypto, opened by the first digest that needs it: a check of a SHA-1 list, which needs none,
// starts without loading it (a quarter of the shell's start).
struct TLibcrypto {
  decltype(&EVP_MD_fetch) MdFetch = nullptr;
  decltype(&EVP_MD_CTX_new) ContextNew = nullptr;
  decltype(&EVP_MD_CTX_free) ContextFree = nullptr;
  decltype(&EVP_DigestInit_ex2) Init = nullptr;
  decltype(&EVP_DigestUpdate) Update = nullptr;
  decltype(&EVP_DigestFinal_ex) Final = nullptr;
  bool Loaded = false;
};

template <typename Function>
void resolve(void* library, const char* name, Function& function)
{
  function = reinterpret_cast<Function>(::dlsym(library, name));
}

const TLibcrypto& libcrypto()
{
  static const TLibcrypto loaded = [] {
    TLibcrypto lib;
    // The version the program was built against, by its fixed name.
    void* library = ::dlopen("libcrypto.so." VELMORA_TEXT(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
      return lib;
    // Readied before any other call, with no cleanup of its own at exit: threads that hashed may
    // still end after that cleanup would have run, and what libcrypto keeps for each is let go of
    // as each ends.
    decltype(&OPENSSL_init_crypto) initialise = nullptr;
    resolve(library, "OPENSSL_init_crypto", initialise);
    if (initialise == nullptr || initialise(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
      return lib;
    resolve(library, "EVP_MD_fetch", lib.MdFetch);
    resolve(library, "EVP_MD_CTX_new", lib.ContextNew);
    resolve(library, "EVP_MD_CTX_free", lib.ContextFree);
    resolve(library, "EVP_DigestInit_ex2", lib.Init);
    resolve(library, "EVP_DigestUpdate", lib.Update);
    resolve(library, "EVP_DigestFinal_ex", lib.Final);
    lib.Loaded = lib.MdFetch && lib.ContextNew && lib.ContextFree && lib.Init && lib.Update && lib.Final;
    return lib;
  }();
  return loaded;
}

// Fetched once for the program: a fetch looks the algorithm up in libcrypto's providers.
const EVP_MD* digestOf(THashAlgorithm algorithm)
{
  static const std::array<EVP_MD*, AlgorithmValueCount> fetched = [] {
    std::array<EVP_MD*, AlgorithmValueCount> mds{};
    if (!libcrypto().Loaded)
      return mds;
    for (const THashAlgorithmInfo& info : AllAlgorithms()) {
      if (info.Maker == TMaker::Libcrypto)
        mds[static_cast<std::size_t>(info.Algorithm)] =
            libcrypto().MdFetch(nullptr, std::string(info.MakerName).c_str(), nullptr);
    }
    return mds;
  }();
  return fetched[static_cast<std::size_t>(algorithm)];
}

// A digest computation that frees its context however it ends. BLAKE2b's shorter digests are not
// a truncation of its own, and libcrypto 3.0 cannot set the size: those come from libb2 (half as
// fast here as libcrypto's BLAKE2b-512, which stays for the usual size).
class TEvpDigest {
public:
  explicit TEvpDigest(THashAlgorithm algorithm)
      : FShortBlake2b(IsBlake2b(algorithm) && algorithm != THashAlgorithm::BLAKE2b ? AlgorithmInfo(algorithm).DigestBytes
                                                                                     : 0)
  {
    if (FShortBlake2b > 0) {
      FGood = blake2b_init(&FBlake2b, static_cast<std::size_t>(FShortBlake2b)) == 0;
      return;
    }
    const EVP_MD* md = digestOf(algorithm);
    if (md == nullptr)
      return;
    FContext = libcrypto().ContextNew();
    FGood = FContext != nullptr && libcrypto().Init(FContext, md, nullptr) == 1;
  }
  ~TEvpDigest()
  {
    if (FContext != nullptr)
      libcrypto().ContextFree(FContext);
  }
  TEvpDigest(const TEvpDigest&) = delete;
  TEvpDigest& operator=(const TEvpDigest&) = delete;

  bool Update(const void* data, std::size_t size)
  {
    if (FShortBlake2b > 0)
      FGood = FGood && blake2b_update(&FBlake2b, static_cast<const std::uint8_t*>(data), size) == 0;
    else
      FGood = FGood && libcrypto().Update(FContext, data, size) == 1;
    return FGood;
  }
  bool Final(THashDigest& digest)
  {
    THashDigest out{};
    unsigned int size = 0;
    if (!FGood)
      return false;
    if (FShortBlake2b > 0 ? blake2b_final(&FBlake2b, out.data(), static_cast<std::size_t>(FShortBlake2b)) != 0
                          : libcrypto().Final(FContext, out.data(), &size) != 1)
      return false;
    digest = out;
    return true;
  }

private:
  int FShortBlake2b;
  blake2b_state FBlake2b{};
  EVP_MD_CTX* FContext = nullptr;
  bool FGood = false;
};

} // namespace

THashAlgEvp::THashAlgEvp(THashAlgorithm Algorithm, TComponent* AOwner) : THashAlg(AOwner), FAlgorithm(Algorithm)
{
  FDigestSize = 8 * AlgorithmInfo(Algorithm).DigestBytes;
}

THashDigest THashAlgEvp::HashText(const std::u16string& Text)
{
  const std::vector<std::uint8_t> bytes = TextBytes(Text);
  TEvpDigest digest(FAlgorithm);
  THashDigest result{};
  if (!digest.Update(bytes.data(), bytes.size()) || !digest.Final(result))
    throw std::bad_alloc();
  return result;
}

bool THashAlgEvp::HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress)
{
  TEvpDigest digest(FAlgorithm);
  return ReadFileBlocks(FileName, Progress,
                        [&digest](const std::uint8_t* Block, std::size_t Size) { return digest.Update(Block, Size); }) &&
         digest.Final(Digest);
}


// A chain of folders whose bottom lies deeper than the system takes a path whole (PATH_MAX), made and
// removed through descriptors: no single call can name its bottom by one path.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <system_error>
#include <vector>

class TDeepTree {
public:
  // Under Root, a chain of folders with names of about 200 bytes, as deep as it takes for the path of the
  // file FileName at its bottom to pass PATH_MAX by a few names; the file holds Bytes.
  TDeepTree(const std::string& root, const std::string& fileName, const std::string& bytes) : FFileName(fileName)
  {
    FFolders.push_back(open(AT_FDCWD, root));
    try {
      build(root, bytes);
    } catch (...) {
      remove();
      throw;
    }
  }

  ~TDeepTree() { remove(); }

  TDeepTree(const TDeepTree&) = delete;
  TDeepTree& operator=(const TDeepTree&) = delete;

  // The file's whole path, longer than PATH_MAX.
  const std::string& FilePath() const { return FPath; }
  // The top folder of the chain, right under Root.
  const std::string& Top() const { return FTop; }

private:
  void build(const std::string& root, const std::string& bytes)
  {
    FPath = root;
    while (FPath.size() <= PATH_MAX + 2 * 201) {
      const std::string name = "level-" + std::to_string(FNames.size()) + "-" + std::string(190, 'd');
      if (::mkdirat(FFolders.back(), name.c_str(), 0755) != 0)
        throw std::system_error(errno, std::generic_category(), "mkdirat");
      FNames.push_back(name);
      FFolders.push_back(open(FFolders.back(), name));
      FPath += "/" + name;
    }
    FTop = root + "/" + FNames.front();
    FPath += "/" + FFileName;
    const int file = ::openat(FFolders.back(), FFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
      throw std::system_error(errno, std::generic_category(), "openat");
    const bool written = ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(file);
    if (!written)
      throw std::system_error(errno, std::generic_category(), "write");
  }

  // Bottom up, whatever part of the chain was made.
  void remove()
  {
    if (FFolders.size() > FNames.size())
      ::unlinkat(FFolders.back(), FFileName.c_str(), 0);
    for (std::size_t level = FNames.size(); level > 0; --level) {
      if (level < FFolders.size())
        ::close(FFolders[level]);
      ::unlinkat(FFolders[level - 1], FNames[level - 1].c_str(), AT_REMOVEDIR);
    }
    ::close(FFolders.front());
  }

  static int open(int folder, const std::string& name)
  {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      throw std::system_error(errno, std::generic_category(), "openat");
    return fd;
  }

  std::string FFileName;
  std::vector<std::string> FNames;
  // The root's descriptor, then one for each folder of the chain.
  std::vector<int> FFolders;
  std::string FPath;
  std::string FTop;
};

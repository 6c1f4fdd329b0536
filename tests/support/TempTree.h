// Files and folders for a test, written from a short description under a temporary folder.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// A path relative to the tree's root and the file's bytes; a path that ends in '/' names a folder.
struct TTreeEntry {
  TTreeEntry(std::string path, std::string bytes = {}) : Path(std::move(path)), Bytes(std::move(bytes)) {}

  std::string Path;
  std::string Bytes;
};

// Writes the entries in order under Root, making every missing parent folder; an existing file is replaced.
inline void WriteTree(const std::filesystem::path& root, const std::vector<TTreeEntry>& entries)
{
  for (const TTreeEntry& entry : entries) {
    const std::filesystem::path target = root / entry.Path;
    if (!entry.Path.empty() && entry.Path.back() == '/') {
      std::filesystem::create_directories(target);
      continue;
    }
    std::filesystem::create_directories(target.parent_path());
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(entry.Bytes.data(), static_cast<std::streamsize>(entry.Bytes.size()));
    file.close();
    if (!file)
      throw std::runtime_error("cannot write " + target.string());
  }
}

// A new, empty folder under the system's temporary folder, removed with all it holds.
class TTempTree {
public:
  TTempTree()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    FRoot = pattern;
  }
  ~TTempTree()
  {
    // Tests take permissions away; give them back so that nothing is left behind.
    reopen(FRoot);
    std::error_code ignored;
    std::filesystem::remove_all(FRoot, ignored);
  }
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  std::string Root() const { return FRoot.string(); }
  std::string Path(const std::string& relative) const { return (FRoot / relative).string(); }
  void Write(const std::vector<TTreeEntry>& entries) const { WriteTree(FRoot, entries); }
  // One file; returns its full path.
  std::string Write(const std::string& relative, const std::string& bytes) const
  {
    WriteTree(FRoot, {{relative, bytes}});
    return Path(relative);
  }

private:
  static void reopen(const std::filesystem::path& folder)
  {
    std::error_code error;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      if (it->symlink_status(error).type() == std::filesystem::file_type::directory)
        reopen(it->path());
  }

  std::filesystem::path FRoot;
};

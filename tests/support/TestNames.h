// Readable names for the rows of a parameterised test.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

// "Add Files menu" becomes "AddFilesMenu", "Ctrl+O" becomes "CtrlO": test names allow letters and digits only.
inline std::string TestNameOf(std::string_view text)
{
  std::string name;
  bool wordStart = true;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // An apostrophe joins its word: "list's" stays one word.
    if (c == '\'')
      continue;
    if (!std::isalnum(byte)) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
    wordStart = false;
  }
  return name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P over rows that carry their description in Name.
struct TRowName {
  template <typename Info>
  std::string operator()(const Info& info) const
  {
    return TestNameOf(info.param.Name);
  }
};

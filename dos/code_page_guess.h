// The code page of an archive whose system did not say: a guess from all its
// names together, by the universal charset detector (libuchardet), taken
// only when every name reads in the code page guessed (in 1252, as letters).
#pragma once

#include <string>
#include <vector>

#include "dos/code_page.h"

namespace dos {

struct CodePageGuess {
  CodePage code_page = CodePage::cp437;
  bool sure = false;  // false: nothing pointed elsewhere, 437 taken
};

// `names`: the stored bytes of the names that are not ASCII.
CodePageGuess guess_code_page(const std::vector<std::string>& names);

}  // namespace dos

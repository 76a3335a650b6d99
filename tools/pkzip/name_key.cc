#include "tools/pkzip/name_key.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "dos/code_page.h"

namespace pkzip {
namespace {

// The path's parts joined by "/", without empty and "." parts.
std::string plain_path(std::string_view name) {
  std::string path;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!path.empty()) path += '/';
      path += part;
    }
    start = end + 1;
  }
  return path;
}

// NFC, simple case folding, NFC again (folding may undo a composition).
std::string folded(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return utf8;
  icu::UnicodeString text = nfc->normalize(icu::UnicodeString::fromUTF8(utf8), status);
  if (U_FAILURE(status)) return utf8;
  icu::UnicodeString simple;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    simple.append(static_cast<UChar32>(u_foldCase(text.char32At(i), U_FOLD_CASE_DEFAULT)));
  }
  text = nfc->normalize(simple, status);
  if (U_FAILURE(status)) return utf8;
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string name_key(std::string_view name) {
  const std::string path = plain_path(name);
  if (dos::is_ascii(path)) {
    std::string lower = path;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  // Bytes that are not UTF-8 stand for themselves: no reading of them is surer.
  if (!dos::is_valid_utf8(path)) return path;
  return folded(path);
}

}  // namespace pkzip

#include "tools/lha/output.h"

namespace lha {

void Output::line(std::string_view text) { console_.line(text); }

void Output::progress(std::string_view text) { console_.show(text); }

}  // namespace lha

// What DEL asks before it deletes a file: whether the file is one a guard
// keeps (the archive of the conversion under way), and then the guard's own
// delete of it. An interpreter given no guard deletes as asked.
#pragma once

#include <string>
#include <string_view>

#include "dos/view.h"

namespace dos {

class DeleteGuard {
 public:
  virtual ~DeleteGuard() = default;
  // True when the guard deletes `target` itself, however it is spelt.
  virtual bool guards(const View& view, std::string_view target) = 0;
  // Its delete: "" when deleted, else the line that says why it is kept.
  virtual std::string delete_guarded(const View& view, std::string_view target) = 0;
};

}  // namespace dos

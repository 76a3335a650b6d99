// The tools hold their open folders and files in the DOS view's descriptor
// owner, by the name they have always used for it.
#pragma once

#include "dos/unique_fd.h"

namespace tools {

using UniqueFd = dos::UniqueFd;

}  // namespace tools

// Every test binary sets the executable's fork hooks before its tests run,
// so that a child a test forks keeps the DOS view's tables, the run's
// journal and the folder's lock as one of the executable's would. Linked as
// an object into every test binary (cmake/Testing.cmake), so it is never
// left out.
#include <gtest/gtest.h>

#include "bundle/fork_hooks.h"

namespace {

class ForkHooksEnvironment : public testing::Environment {
 public:
  void SetUp() override { bundle::set_fork_hooks(); }
};

[[maybe_unused]] testing::Environment* const kForkHooks =
    testing::AddGlobalTestEnvironment(new ForkHooksEnvironment);

}  // namespace

// The host as the folder cache reads it: stat, readdir, and an inotify
// queue of notices, which a fork hands over to the child as a queue of its
// own (dos/directory_source.h).
#pragma once

#include <memory>

#include "dos/directory_source.h"

namespace dos {

// A source of its own over the host.
std::unique_ptr<DirectorySource> make_host_directory_source();
// This thread's source over the host, the one directory_cache(names) reads. No
// other cache may read it: each would take notices the other needs.
DirectorySource& host_directory_source();
// The descriptor of this thread's queue of notices, if this process has
// one (a bundled program's child keeps it open), else -1.
int directory_notices_descriptor();

}  // namespace dos

#pragma once

#include "platform/storage/StorageItems.h"

namespace mq::platform {

// The application's own folders, created (private to the user) on first use.
// Without MQ_DATA_DIR: local and temporary under the application's data
// location, local cache under its cache location. With MQ_DATA_DIR=D they
// are D/local, D/temp and D/cache, read anew on every call, so tests can
// give each case its own folder.
class ApplicationData {
public:
    static StorageFolder LocalFolder();
    static StorageFolder TemporaryFolder();
    static StorageFolder LocalCacheFolder();
};

} // namespace mq::platform

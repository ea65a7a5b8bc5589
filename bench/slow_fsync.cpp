// A disk whose flush is slow, for the measurements (LD_PRELOAD): fsync and
// fdatasync take VORMIX1_SLOW_FSYNC_MS (200 unless set) before the system's
// own call, as on an NFS home or a USB stick; everything else is as it is.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int (*system_call(const char* name))(int)
{
    return reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, name));
}

void take_the_disks_time()
{
    const char* set = std::getenv("VORMIX1_SLOW_FSYNC_MS");
    long ms = set != nullptr ? std::atol(set) : 200;
    if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
}

} // namespace

extern "C" int fsync(int fd)
{
    take_the_disks_time();
    return system_call("fsync")(fd);
}

extern "C" int fdatasync(int fd)
{
    take_the_disks_time();
    return system_call("fdatasync")(fd);
}

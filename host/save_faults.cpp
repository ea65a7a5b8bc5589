// For tests and benchmarks: the plan of the save's faults (host/save_faults.h),
// which the test programs set and the host's file code asks before each call.
#include "host/save_faults.h"

#include <unistd.h>

save_fault_plan save_faults; // faults the tests ask for; none unless they do

static save_fault* fault_of(save_call call)
{
    switch (call) {
    case call_write: return &save_faults.write;
    case call_fsync: return &save_faults.fsync;
    case call_rename: return &save_faults.rename;
    case call_link: return &save_faults.link;
    case call_open: return &save_faults.open;
    case call_create: return &save_faults.create;
    case call_lock: return &save_faults.lock;
    default: return &save_faults.read;
    }
}

// One byte told, one awaited; then the meeting is over.
static void meet(save_call call)
{
    save_meeting* meeting = &save_faults.meeting;
    if (meeting->tell <= 0 || meeting->call != call) return;
    if (meeting->pass-- > 0) return;
    char byte = 1;
    if (write(meeting->tell, &byte, 1) == 1) (void)read(meeting->answer, &byte, 1);
    meeting->tell = 0;
}

int save_fault_now(save_call call)
{
    meet(call);
    save_fault* fault = fault_of(call);
    if (fault->pass > 0) {
        fault->pass--;
        return 0;
    }
    if (fault->fail == 0) return 0;
    fault->fail--;
    return fault->error;
}

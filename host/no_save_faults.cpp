// The installed program's answer to the save's fault plan (host/save_faults.h):
// no call fails on purpose, and the plan itself is not in the program.
#include "host/save_faults.h"

int save_fault_now(save_call)
{
    return 0;
}

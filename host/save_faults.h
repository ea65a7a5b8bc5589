// For tests and benchmarks: the save's calls made to fail on purpose. The
// plan lives in host/save_faults.cpp, linked into the test programs only; the
// installed program links host/no_save_faults.cpp, where no call ever fails.
#pragma once

// Of the calls of one kind, the next `pass` succeed, then the next `fail` fail
// with `error`, then all succeed.
struct save_fault {
    int pass;  // calls still to succeed
    int fail;  // calls then to fail
    int error; // the errno they fail with
};
// Before the call of the kind after `pass` such calls, the save writes one
// byte to `tell` and waits for one from `answer`: a test's other process acts
// there, at a moment it can count on. tell 0: no meeting.
struct save_meeting {
    int call;   // a save_call
    int pass;   // such calls before the meeting
    int tell;   // a pipe's writing end; 0 (a plan left zero): none
    int answer; // a pipe's reading end
};
struct save_fault_plan {
    save_fault write;  // write(2) of the data file, its .bak and the rescue file
    save_fault fsync;  // fsync(2) of those files
    save_fault rename; // rename(2) of a new file over the data file or its .bak
    save_fault link;   // link(2) of the data file to its .bak
    save_fault read;   // read(2) of the data file by the load
    save_fault open = {};   // open(2) of a file that is there, by the save
    save_fault create = {}; // open(2) of a new file beside the data file or its .bak
    save_fault lock = {};   // the lock against a second editor, at the load
    save_meeting meeting = {}; // where the save waits for another process
};
extern save_fault_plan save_faults; // all zero: no faults

enum save_call { call_write, call_fsync, call_rename, call_link, call_read, call_open, call_create, call_lock };

// The error this call of the kind is to fail with, 0 for none; asked by the
// host's file code before each such call.
int save_fault_now(save_call call);

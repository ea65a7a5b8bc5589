// The Windows file code's decisions over what the system's calls answered,
// apart from the calls: what only a real Windows answers (NTFS's security,
// EFS, streams, file servers) can be put to them. Private to the host's files.
#pragma once

#include <wchar.h>

// The SECURITY_INFORMATION flags that give the file taking its place an old
// file's access list, from the old descriptor's SECURITY_DESCRIPTOR_CONTROL.
unsigned long access_list_parts(unsigned short control);

// The errno of an access list that could not be read or given (a Win32
// code): one that a write over the old file serves, since the new file
// would keep the folder's rights.
int access_list_refusal(unsigned long code);

// The attributes CreateFileW makes a new file with that is to take the place
// of one with old_attributes (FILE_ATTRIBUTE_*), and whether it is then
// asked to compress, made with new_attributes.
unsigned long creation_attributes(unsigned long old_attributes);
bool compression_asked(unsigned long old_attributes, unsigned long new_attributes);

// For a new file made to take the place of one with old_attributes, made
// with new_attributes: 0, or EACCES where the old one is encrypted and the
// new one is not (a write over the old file keeps it encrypted).
int encryption_refusal(unsigned long old_attributes, unsigned long new_attributes);
// The errno of a creation asked for encryption that failed with code.
int encrypted_creation_refusal(unsigned long code);

// The index-th stream that a file's FILE_STREAM_INFO list (size bytes)
// names and the file taking its place gets: a named data stream; its name
// (":name:$DATA", no NUL) into name and length units. False past the last.
bool copied_stream(const void* list, unsigned long size, int index, const wchar_t** name, int* length);
// The list refused with code: 0 where the file system keeps no streams,
// else the errno of streams that cannot be carried.
int stream_list_refusal(unsigned long code);
// What a stream's copy that failed with error (an errno; 0: none failed)
// makes of the new file's step, in host/file.cpp where the streams are
// copied: a stream that is not the checked file's (ECANCELED) and a full disk
// stay what they are, never a refusal that a write in place would serve.
int stream_copy_refusal(int error);

// The name follow_links keeps for a file named by the full path named that
// the system reached as reached (GetFinalPathNameByHandleW's answer), where
// named's drive is of drive_type (GetDriveTypeW's; DRIVE_UNKNOWN for no
// drive letter): nullptr for the name as typed, else the path reached
// without its \\?\ prefix. Both buffers may be changed.
const wchar_t* name_kept(wchar_t* reached, wchar_t* named, unsigned drive_type);

// What a lock against other editors came to: 0 where it was taken, EAGAIN
// where another editor holds it, else the errno of the system's refusal code.
int lock_outcome(bool locked, unsigned long code);

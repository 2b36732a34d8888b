// What replacing a user file needs of the system: finding the file a path
// really names, what stands there, and a temporary file of a name of its own
// beside it that nobody else can be writing.
#pragma once
#include <cstdio>

// What stands at the path that is about to be replaced.
struct PlatformFileTarget {
  int exists;     // something is there
  int regular;    // and it is a plain file
  int read_only;  // a plain file that no one may write (every write bit clear)
  unsigned mode;  // its permission bits, kept by the new file
};

// The file path names once every symbolic link on the way is followed (a
// link to a link, relative targets, a link whose target is not there yet).
// 0, or an errno value (ELOOP, ENAMETOOLONG ...); out is then empty.
int platform_file_follow_links(const char* path, char* out, int size);

// What stands at path (links are not followed: give a followed path). 0, or
// an errno value other than "not there".
int platform_file_target(const char* path, PlatformFileTarget* target);

// Creates a new, empty file of a name no file held in the folder of path and
// opens it for writing; its name goes to temp_out. With keep set the file
// gets keep->mode, else the permissions a new file gets. Null on failure,
// with the errno value in *error.
FILE* platform_file_create_beside(const char* path, char* temp_out, int size, const PlatformFileTarget* keep,
                                  int* error);

// Puts from in the place of to in one step and, with sync_folder, pushes the
// folder's entry to the disk. 0, or an errno value.
int platform_file_rename(const char* from, const char* to, int sync_folder);

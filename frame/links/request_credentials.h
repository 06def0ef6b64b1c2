// The credentials of a request text in every form the frame reads one: as given, and as the link reader
// decodes a link (its "&nbsp;" and "&quot;" replaced, its "%XX" escapes decoded, its quotes and escaping
// backslashes gone as the argument parser reads values), and as often decoded again as escapes are left. The
// logon in each form is where the FTP path reader takes it (shared/credentials/user_information.h).
//
// Without Qt: the program masks its arguments with it before anything else is loaded.
//
// Threads: any thread.
#pragma once

#include <string>
#include <vector>

// Masks in place every run of bytes of a NUL-terminated argument that stands for the user information of a
// URL in any of those forms (an escape's three bytes for the character it decodes to): each becomes the one
// fixed mask (MaskSpans), for the program's own argument bytes, which every user of the machine reads in
// /proc/PID/cmdline.
void MaskRequestCredentials(char* argument);

// A program's first step: copies its arguments as they were given, then masks each in argv's own bytes.
std::vector<std::string> TakeProgramArguments(int argc, char** argv);

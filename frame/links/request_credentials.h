// The credentials of a request text in every form the frame reads one: as given, and as the link reader
// decodes a link (its "&nbsp;" and "&quot;" replaced, its "%XX" escapes decoded, its quotes and escaping
// backslashes gone as the argument parser reads values).
//
// Threads: any thread.
#pragma once

// Masks with 'x', in place and keeping its length, every byte of a NUL-terminated argument that stands for
// the user information of a URL in any of those forms (an escape's three bytes for the character it decodes
// to): for the program's own argument bytes, which every user of the machine reads in /proc/PID/cmdline.
void MaskRequestCredentials(char* argument);

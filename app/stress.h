// The disk commands of the Network menu: the stress test (STRESS), which fills a directory
// with small files named $$nnnnnn.CHK down to a free-space threshold and removes them again,
// cycle after cycle until Esc, and the file of a chosen size (CREAFILE, TmpFile.TEST in the
// current directory).
#ifndef TAVIX_APP_STRESS_H_
#define TAVIX_APP_STRESS_H_

#include <cstdint>

#include "rt/os/system.h"

namespace tavix::app {

// The free space the stress test leaves on a disk at least: a tenth of its size, and never
// less than 100 MB, so that a shared server is never filled.
uint64_t StressReserve(const rt::os::DiskSpace& disk);

// Runs the stress test after the operator's confirmation. Says which file system the current
// directory is on ("disco fisso locale" when it is not a network one). The threshold entered
// is raised to StressReserve of the test directory's disk, and a file is made only when the
// free space after it stays above the threshold. Only the files the test made are appended to
// or deleted: a $$nnnnnn.CHK it finds is reported and left alone. Everything it made is removed
// when the operator presses Esc, when the program ends on an error, and on SIGINT, SIGTERM and
// SIGHUP.
void STRESS();

// Asks for a size and appends "1234567890" repeated size / 10 times and CR LF to TmpFile.TEST
// in the current directory when the disk has more free bytes than the size, then says "Creato
// file:TmpFile.TEST". A TmpFile.TEST this program did not make is reported and left alone. A
// write that fails or is stopped with Esc (or by a signal) leaves the file as it was before.
void CREAFILE();

}  // namespace tavix::app

#endif  // TAVIX_APP_STRESS_H_

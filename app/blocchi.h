// The file and record lock test of the Network menu (BLOCCHI): two or more workstations share
// the scratch table _BLKTEST.DBF of the current directory; the first creates and fills it, the
// others join, and each locks records chosen by the operator, holding a lock while its message
// is on the screen so that the others can see it refused.
#ifndef TAVIX_APP_BLOCCHI_H_
#define TAVIX_APP_BLOCCHI_H_

namespace tavix::app {

// Runs the test. A _BLKTEST.DBF or _BLKTEST.NTX that is not the test's own (another structure
// or key) is reported and left alone, and the test does not run. When the table or its index
// cannot be opened (the open routines show why) the test ends there. At the end the window and
// the work area are closed (the now empty area stays selected) and the table and index are
// deleted, unless another station still has them open. Returns true.
bool BLOCCHI();

}  // namespace tavix::app

#endif  // TAVIX_APP_BLOCCHI_H_

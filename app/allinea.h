// The archive alignment (Edit menu, "Allineamento archivi in base a FILE.DBF"): every table the
// dictionary FILE.DBF names is brought to the structure recorded for it (rt/dict/alignment.h),
// with the progress in a small window and every table that could not be aligned, or whose
// index files could not follow, named in an alert.
#ifndef TAVIX_APP_ALLINEA_H_
#define TAVIX_APP_ALLINEA_H_

namespace tavix::app {

struct AllineaOptions {
  bool pause = true;  // the one-second waits of the window (tests leave them out)
};

// False when the operator declines; true otherwise, after the window has closed.
bool ALLINEA(const AllineaOptions& options = {});

}  // namespace tavix::app

#endif  // TAVIX_APP_ALLINEA_H_

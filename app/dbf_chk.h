// The structure comparison (File menu, "comparazione struttura dbf"): every table the
// dictionary FILE.DBF names is compared, field by field and by name, with the structure it has
// now; each difference is shown in a scrolling window and appended to FILE.ERR, the history of
// the comparisons. Nothing is changed in the tables or in the dictionary.
#ifndef TAVIX_APP_DBF_CHK_H_
#define TAVIX_APP_DBF_CHK_H_

namespace tavix::app {

// False, after the alert "NO FILE.DBF: Impossibile eseguire il confronto", when there is no
// dictionary (FILE.ERR untouched); true otherwise, after a key ends the window.
bool DBF_CHK();

}  // namespace tavix::app

#endif  // TAVIX_APP_DBF_CHK_H_

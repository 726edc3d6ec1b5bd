// Test helpers for the table routines and the browses: tables with records in a temporary
// directory, a fixture that resets the runtime around each test, a terminal that records the
// tones it sounds, and the second workstation's lock offsets.
#ifndef TAVIX_LIB_DB_DB_TESTUTIL_H_
#define TAVIX_LIB_DB_DB_TESTUTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/win/screen_testutil.h"
#include "rt/base/value.h"
#include "rt/os/child_testutil.h"
#include "rt/os/temp_dir_testutil.h"
#include "rt/rdd/dbf_header.h"

namespace tavix::lib::testutil {

// A recording terminal that also keeps the frequency of every tone.
class ToneRecorder : public WaitRecorder {
 public:
  void Tone(double frequency, int duration_ms) override {
    frequencies.push_back(frequency);
    WaitRecorder::Tone(frequency, duration_ms);
  }
  // The screen at each wait without time limit (the operator's turn), before the key.
  bool Read(int64_t deadline_ms, rt::term::InputChunk& out) override {
    if (deadline_ms == kForever) {
      turns.push_back(Snapshot());
    }
    return WaitRecorder::Read(deadline_ms, out);
  }
  // How many tones of `frequency` were sounded.
  int Count(double frequency) const;
  std::vector<double> frequencies;
  std::vector<WaitRecorder::Frame> turns;

 private:
  WaitRecorder::Frame Snapshot() const;
};

// The byte another workstation locks to hold record `recno` (the default lock scheme).
std::string RecordLockCommand(std::string_view id, int64_t recno);

// A fixture with a temporary directory that is also the current directory, the runtime reset
// (settings, work areas, error block, key handlers, network-error flag, clipboard kept in the
// process) and a tone-recording 53 x 132 headless terminal.
class TableTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates `name` in the directory with `fields` and one record per entry of `records`
  // (field values in order; NIL keeps the blank). Returns its path.
  std::string CreateTable(std::string_view name, const std::vector<rt::rdd::FieldSpec>& fields,
                          const std::vector<std::vector<rt::base::Value>>& records);
  // A table NAME C(10), NUM N(5) with `n` records NAME "R<i>", NUM i.
  std::string NumberedTable(std::string_view name, int n);
  // Opens `path` shared in the current area, or fails the test.
  void Open(const std::string& path, std::string_view alias = {});
  // Starts the second workstation.
  std::unique_ptr<rt::os::ChildProcess> StartChild();
  // The virtual clock of the terminal, in ms.
  int64_t Now() const;

  rt::os::ScopedTempDir dir_;
  ToneRecorder* tones_ = nullptr;

 private:
  std::string saved_cwd_;
};

}  // namespace tavix::lib::testutil

#endif  // TAVIX_LIB_DB_DB_TESTUTIL_H_

"""The network tests as operators run them on two workstations: two tavix programs, each in a
tmux session of its own, on one data directory. The lock test shows the second program the
refusal for the record the first holds while the first shows its alert; the opportunistic-lock
test runs master and slave to the end with both result rows kept. The disk stress test runs on
a stand-in disk (TAVIX_TEST_DISK) that its files use up: it stops at the threshold and leaves
none of its files behind after Esc and after SIGTERM."""

import os
import shutil
import signal
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ARGS = harness.parse_args()
FILE_BYTES = 4 * 4800 + 2  # a stress file: "ciao" x 4800 and CR LF


def dbf_rows(path):
    """The records of a DBF as lists of stripped field texts (deleted ones included)."""
    with open(path, "rb") as f:
        data = f.read()
    count, header_len, record_len = struct.unpack("<IHH", data[4:12])
    fields = []
    pos = 32
    while data[pos] != 0x0D:
        length = data[pos + 16] + (256 * data[pos + 17] if data[pos + 11:pos + 12] == b"C" else 0)
        fields.append(length)
        pos += 32
    rows = []
    for i in range(count):
        rec = data[header_len + i * record_len:header_len + (i + 1) * record_len]
        at, row = 1, []
        for length in fields:
            row.append(rec[at:at + length].decode("cp437").strip())
            at += length
        rows.append(row)
    return rows


class Diagnostics(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="tavix-diag-")
        self.addCleanup(shutil.rmtree, self.data, True)

    def start(self, env=None):
        s = harness.Session([ARGS.tavix], cwd=self.data, env=env)
        self.addCleanup(s.close)
        s.wait_for("TAVIX v.12.0")
        return s

    def network(self, s, downs):
        """Chooses an entry of the Network menu: `downs` entries below the first."""
        s.send("Alt-n")
        s.wait_for("Test su OPLOCK per Samba")
        s.send(*(["Down"] * downs + ["Enter"]))

    def files(self, pattern_start, pattern_end):
        return sorted(n for n in os.listdir(self.data)
                      if n.startswith(pattern_start) and n.endswith(pattern_end))

    def wait_until(self, check, what, timeout=10.0):
        end = time.monotonic() + timeout
        while True:
            value = check()
            if value:
                return value
            if time.monotonic() > end:
                self.fail("%s did not happen" % what)
            time.sleep(0.05)

    def test_lock_test_second_station_is_refused_the_record_the_first_holds(self):
        a = self.start()
        self.network(a, 1)
        a.wait_for("NON ESISTE: creo il file di test _BLKTEST.DBF")
        a.send("Enter")
        table = os.path.join(self.data, "_BLKTEST.DBF")
        # Some records in (98 header bytes, 36 a record): Esc makes the current pass the last.
        # The first station creates the table: until then there is nothing to measure.
        self.wait_until(lambda: os.path.exists(table) and os.path.getsize(table) > 98 + 20 * 36,
                        "the filling")
        a.send("Esc")
        a.wait_for("INTERRUZIONE")
        a.send("Enter")
        a.wait_for("numero record da bloccare")
        a.send("Enter")  # record 10
        a.wait_for("Il Record:        10 e' stato bloccato")

        b = self.start()
        self.network(b, 1)
        b.wait_for("numero record da bloccare")
        self.assertNotIn("NON ESISTE", b.text())
        b.send("Enter")
        b.wait_for("IMPOSSIBILE BLOCCARE il Record:        10")
        b.wait_for("risulta già bloccato da un'altra macchina")
        self.assertIn("Il Record:        10 e' stato bloccato", a.text())  # still holding it

        # The first releases; the second gets the record on its next try.
        a.send("Enter")
        a.wait_for("numero record da bloccare")
        b.send("Enter")
        b.wait_for("numero record da bloccare")
        b.send("Enter")
        b.wait_for("Il Record:        10 e' stato bloccato")
        b.send("Enter")
        b.wait_for("numero record da bloccare")
        b.type("0")
        b.send("Enter")
        b.wait_gone("numero record da bloccare")
        # The first still has the files open: they stay until it leaves.
        self.assertEqual(self.files("_BLKTEST", ""), ["_BLKTEST.DBF", "_BLKTEST.ntx"])
        a.type("0")
        a.send("Enter")
        a.wait_gone("numero record da bloccare")
        self.wait_until(lambda: not self.files("_BLKTEST", ""), "the scratch files removed")
        for s in (a, b):
            s.send("Alt-x")
            self.assertEqual(s.exit_code(), 0)

    def test_oplock_master_and_slave_both_keep_their_timing(self):
        a = self.start({"stat_id": "STAZ1"})
        self.network(a, 2)
        a.wait_for("Master: Fare partire una seconda stazione")
        self.assertIn("Crea NetPerf.dbf e NetPerf2.dbf", a.text())
        b = self.start({"stat_id": "STAZ2"})
        self.network(b, 2)
        for s, station in ((a, "STAZ1"), (b, "STAZ2")):
            s.wait_for("Started " + station)
            lines = s.wait_for(" Ended ", timeout=240)
            ended = next(l for l in lines if " Ended " in l)
            seconds = ended.split(" Ended ")[1].split()[0]
            self.assertRegex(seconds, r"^\d+\.\d\d$")
        rows = dbf_rows(os.path.join(self.data, "netPerf2.dbf"))
        self.assertEqual(sorted(r[0] for r in rows), ["STAZ1", "STAZ2"])
        for station, day, start, end, elapsed in rows:
            self.assertRegex(day, r"^\d{8}$")
            self.assertRegex(start, r"^\d\d:\d\d:\d\d$")
            self.assertRegex(end, r"^\d\d:\d\d:\d\d$")
            self.assertGreaterEqual(int(elapsed), 0)
        # The last to close the load table removed it and its index.
        self.wait_until(lambda: self.files("netPerf", ".dbf") == ["netPerf2.dbf"],
                        "the load table removed")
        self.assertEqual(self.files("netperf", ".ntx"), [])
        for s in (a, b):
            s.send("x")
            s.wait_gone("test oplock per samba")
            s.send("Alt-x")
            self.assertEqual(s.exit_code(), 0)

    def stress(self, s, allocaz=None):
        """Starts the stress test on the current directory."""
        s.send("Alt-n")
        s.wait_for("Test su OPLOCK per Samba")
        s.send("s")
        s.wait_for("ATTENZIONE: esegue un test di scritture ripetute")
        s.send("S")
        lines = s.wait_for("INFO")
        if any("disco fisso locale" in l for l in lines):
            s.send("Enter")
        s.wait_for("Path temporanea:")
        if allocaz is not None:
            s.type(str(allocaz))
        s.send("Enter", "Enter")
        s.type(".")
        s.send("Enter")

    def test_stress_stops_at_the_threshold_and_leaves_nothing_after_esc_or_sigterm(self):
        # A 1 GB stand-in disk keeps 100 MB free: room for five files above that.
        free = 100000000 + 5 * FILE_BYTES + 100
        s = self.start({"TAVIX_TEST_DISK": "1000000000:%d" % free})
        self.stress(s)
        # Each cycle makes one file fewer, since $$000000.CHK is appended to and never removed
        # by the loop, until it alone holds the five files' worth: the loop then only turns.
        first = os.path.join(self.data, "$$000000.CHK")

        def settled():
            return (self.files("$$", ".CHK") == ["$$000000.CHK"]
                    and os.path.getsize(first) == 5 * FILE_BYTES)

        self.wait_until(settled, "the loop settled at the threshold")
        s.wait_for("HD free size:         100,000,100")
        time.sleep(0.2)
        self.assertTrue(settled())
        s.send("Esc")
        s.wait_for("INTERRUZIONE")
        s.send("Enter")
        s.wait_gone("Stressa il file system")
        self.assertEqual(self.files("$$", ".CHK"), [])

        s.send("Alt-x")
        self.assertEqual(s.exit_code(), 0)

        # SIGTERM while files of 6 bytes are being made: the handler removes them first.
        s = self.start({"TAVIX_TEST_DISK": "1000000000:%d" % (100000000 + 100000 * 6)})
        self.stress(s, allocaz=1)
        self.wait_until(lambda: len(self.files("$$", ".CHK")) >= 50, "files being made")
        os.kill(s.program_pid(), signal.SIGTERM)
        self.assertEqual(s.exit_code(), 128 + signal.SIGTERM)
        self.assertEqual(self.files("$$", ".CHK"), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])

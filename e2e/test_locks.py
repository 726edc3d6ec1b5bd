"""`tavix-db locks --json` read back with Python's json module while this process holds a
shared open (flock), the append lock and two record locks on the table, the way another xBase
program would."""

import fcntl
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ARGS = harness.parse_args()
RECORD_BASE = 1_000_000_000


class Locks(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="tavix-locks-")
        self.addCleanup(shutil.rmtree, self.data, True)
        r = harness.run_tool(ARGS.tavix_db, self.data, "create", "T.DBF", "NAME:C:10")
        self.assertEqual(r.returncode, 0, r.stderr)

    def locks(self):
        r = harness.run_tool(ARGS.tavix_db, self.data, "locks", "T", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)

    def test_json_names_this_process(self):
        self.assertEqual(self.locks(), {"table": "T.DBF",
                                        "scheme": 1, "opens": [], "file_lock": None,
                                        "append_lock": None, "records": []})
        with open(os.path.join(self.data, "T.DBF"), "r+b") as f:
            fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
            for offset in (RECORD_BASE, RECORD_BASE + 2, RECORD_BASE + 4):
                fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, offset)
            got = self.locks()
        me = {"pid": os.getpid(), "program": got["opens"][0]["program"]}
        self.assertTrue(me["program"].startswith("python"), got)
        self.assertEqual(got["opens"], [dict(mode="shared", via="flock", **me)])
        self.assertIsNone(got["file_lock"])
        self.assertEqual(got["append_lock"], me)
        self.assertEqual(got["records"], [dict(record=2, last=2, **me), dict(record=4, last=4, **me)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
